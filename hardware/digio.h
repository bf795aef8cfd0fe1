#pragma once
// The interface unit's 16-bit digital port (sub-device 1): the inputs and outputs read and
// written directly, and the pattern engine that plays a list of output words while it samples
// the inputs.
#include "hardware/basedevice.h"
#include "platform/mfc/collections.h"

#include <atomic>
#include <memory>
#include <vector>

class CArchive;

// One step of a pattern: an output word held for a number of sample steps.
class CDigData : public CObject
{
    DECLARE_SERIAL(CDigData)

public:
    CDigData() = default;
    CDigData(DWORD value, DWORD repeat) : m_value(value), m_repeat(repeat) {}
    CDigData(const CDigData&) = default;
    CDigData& operator=(const CDigData&) = default;

    void Serialize(CArchive& ar) override;
    // "row<TAB>bits, most significant first<TAB>value in hex<TAB>repeat count in five places"
    CString FormatRow(int row) const;

    DWORD m_value = 0;
    DWORD m_repeat = 1;
};

class CDigIO : public CVerDevice
{
public:
    static constexpr DWORD changeOutputs = 1;

    explicit CDigIO(CVerface* iface);
    ~CDigIO() override;

    // The program-wide output word; the worker writes it in its next pass.
    static void SetOutputWord(WORD word);
    static WORD GetOutputWord();
    void SetOutputs(WORD word);

    // Direct operations: the caller holds the communication lock.
    WORD ReadInputs();
    void WriteOutputs(WORD word);
    void ReadSamples(int count, WORD* destination);
    void ReadAllSamples();
    void SendPattern();
    virtual bool Start();
    virtual void Stop();

    // The pattern and the sample buffer.
    void AddStep(DWORD value, DWORD repeat);
    void ClearPattern();
    int GetStepCount() const { return static_cast<int>(m_pattern.GetSize()); }
    CDigData* GetStep(int index) const;
    int GetTotalSteps() const;
    void SetSampleCapacity(int n);
    int GetSampleCapacity() const { return static_cast<int>(m_samples.size()); }
    int GetSampleCount() const { return m_sampleCount; }
    const WORD* GetSamples() const { return m_samples.data(); }
    void AppendSample(WORD word);
    void ResetPosition() { m_sampleCount = 0; }
    bool IsPatternChanged() const { return m_patternChanged.load(); }
    void MarkPatternChanged() { m_patternChanged = true; }

    WORD m_stepTime = 10;  // 0.1 ms per pattern step
    DWORD m_value = 500;
    WORD m_triggerMask = 0;
    WORD m_triggerValue = 0;
    DWORD m_rollMode = 0;

    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;

private:
    void DeleteSteps(CTypedPtrArray<CObArray, CDigData*>& steps);
    std::atomic<bool> m_patternChanged{true};
    int m_sampleCount = 0;
    std::vector<WORD> m_samples;
    CTypedPtrArray<CObArray, CDigData*> m_pattern;
};
