#pragma once
// The interface unit's function generator (sub-device 3). Most settings belong to the class and
// survive the card object within one run; the offset and the last divider record are the
// object's own. Below revision 2 the unit has the old generator (32 MHz clock with dividers, an
// 8-bit wave table), from revision 2 the new one (80 MHz, a frequency word, a 16-bit table).
#include "hardware/basedevice.h"
#include "platform/mfc/cstring.h"

class CArchive;

class CFuncGen : public CVerDevice
{
public:
    static constexpr DWORD changeOutput = 0x01;
    static constexpr DWORD changeFrequency = 0x02;
    static constexpr DWORD changeAmplitude = 0x04;
    static constexpr DWORD changeOffset = 0x08;
    static constexpr DWORD changeWaveform = 0x10;
    static constexpr DWORD changeAmplitudeRange = 0x40;
    static constexpr DWORD changeAll = 0xFFFF;
    static constexpr int kFormulaWaveform = 6;
    static constexpr int kMaxWaveform = 9;
    static constexpr int kFrequencyRanges = 7;
    static constexpr int kAmplitudeRanges = 3;
    static constexpr int kTablePoints = 8192;

    struct FrequencyRange {
        double min, max, step;
    };
    static const FrequencyRange& GetFrequencyRange(int index);

    // The class-wide settings.
    struct Settings {
        bool outputOn = false;
        int waveform = 0;
        int frequencyRange = 0;
        double frequency = 1.0;
        int reserved = 0;
        int amplitude = 0;
        int amplitudeRange = 0;
        bool formulaChanged = true;
        CString formula;
    };
    struct Dividers {
        WORD first = 0, second = 0;
        BYTE fine = 0;
    };

    explicit CFuncGen(CVerface* iface);

    Settings GetSettings();
    int GetOffset();

    void SetOutputOn(bool on);
    void ToggleOutput();
    void SetWaveform(int type);
    void SetFrequency(double hz);
    bool SetFrequencyRange(int index);
    bool FrequencyUp();
    bool FrequencyDown();
    void SetAmplitude(int percent);
    bool AmplitudeUp();
    bool AmplitudeDown();
    void SetAmplitudeRange(int index);
    void SetOffset(int percent);
    bool OffsetUp();
    bool OffsetDown();
    // Upper case, compiled; a valid formula is stored and marked for sending (no change bit: the
    // caller picks waveform 6). An invalid one stays out, with the compiler's message if asked.
    bool SetFormula(const CString& text, bool report);

    void GetDividers(WORD* first, WORD* second, BYTE* fine);
    int GetRangeDivisor();
    double GetVoltsPerCount();
    // The frequency of a divider setting at this unit's revision.
    double FrequencyFromDivider(WORD a, WORD b, BYTE fine) const;
    static double FrequencyFromDivider(int revision, WORD a, WORD b, BYTE fine);
    // frequency in: wanted; out: produced. The divider record is returned in the out parameters.
    void ComputeDivider(double& frequency, BYTE& fine, WORD& divider, WORD& prescaler) const;
    static void ComputeDivider(int revision, double& frequency, BYTE& fine, WORD& divider, WORD& prescaler);

    // Direct senders: the caller holds the communication lock.
    void SendFrequency(double hz);
    void SendWaveform(int type);
    // values from -1 to 1
    void SendWaveTable(int count, const double* values);
    // count samples of two bytes each, as the caller lays them out
    void SendSamples(int count, const BYTE* samples);
    void SendSampleDivider(WORD value);

    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;
    std::unique_ptr<CDeviceSettings> SaveSettings() override;
    void RestoreSettings(std::unique_ptr<CDeviceSettings> settings) override;

private:
    int Revision() const;
    // One command in one block, then its "!".
    void Send(std::initializer_list<BYTE> bytes);
    // A table command: the header in a block, "!", the body in one write, "!".
    void SendTable(BYTE opcode, int count, const BYTE* body, UINT bodyBytes);
    template <class F>
    void Change(DWORD bits, F&& store);
    // store: a direct call keeps what it sent; a pass sends a snapshot and must not put it
    // back over a setter that ran since.
    void SendWaveformOf(int type, const CString& formula, bool formulaChanged, bool store);
    bool StepFrequency(int direction);

    int m_offset = 50;
    Dividers m_dividers;
};
