#pragma once
// The interface unit's two analogue inputs: CMeasureBase holds the channel ranges and couplings
// (one set for the whole program, shared by the oscilloscope and the meter); CScope sets the
// timebase and trigger, and reads sweeps, roll samples and sample blocks scaled to volts.
#include "hardware/basedevice.h"

#include <array>
#include <atomic>
#include <vector>

class CArchive;
class CComboBox;
class CScopeBuffer;

class CMeasureBase : public CVerDevice
{
public:
    static constexpr int kChannels = 4;
    static constexpr int kRanges = 15;
    static constexpr int kMeasureRanges = 9;  // the scope and meter use indices 0..8
    enum Coupling : int { couplingDC = 0, couplingAC = 1, couplingGND = 2 };
    static constexpr DWORD changeGain = 2;

    // Range A in bits 0..6, AC of A in bit 7, range B in bits 8..14, AC of B in bit 15.
    virtual WORD GetGainWord(int rangeA, int couplingA, int rangeB, int couplingB);

    static double RangeValue(int index);    // full scale in volts
    static double VoltsPerDiv(int index);

    // Channels 0..3; any other channel reads 0.
    int GetRangeIndex(int channel) const;
    int GetCoupling(int channel) const;
    double GetRangeValue(int channel) const { return RangeValue(GetRangeIndex(channel)); }
    void SetRangeIndex(int channel, int index);
    void SetCoupling(int channel, int coupling);
    bool RangeUp(int channel);
    bool RangeDown(int channel);

    // Revision of the unit the object was made for.
    BYTE GetRevision() const { return m_revision; }
    // Raw sample to volts in the channel's range.
    double ScaleSample(int channel, double raw) const;

protected:
    CMeasureBase(CVerface* iface, BYTE revision);
    // The current ranges and couplings of A and B, read under the lock.
    struct Channels {
        int rangeA, couplingA, rangeB, couplingB;
    };
    Channels CurrentChannels();
    // Stores without raising a bit.
    void StoreChannels(const Channels& c);
    // Checks values read from a stored record; refuses them with the archive's exception.
    static void CheckStoredChannel(LONG range, LONG coupling);

    const BYTE m_revision;
};

// One timebase of the unit: time per division, the divider and sample count it sends, the mode.
struct ScopeTimebase {
    double timePerDiv;
    WORD divider;
    WORD samples;
    BYTE mode;  // 0 fast, 1 slow (divider in 0.1 ms)
};

class CScope : public CMeasureBase
{
public:
    static constexpr int kTimebases = 22;
    static constexpr int kDefaultRecordingSize = 8192;
    static constexpr DWORD changeTimebase = 1;
    static constexpr DWORD changeTrigger = 4;
    static constexpr DWORD changeLevel = 8;
    static constexpr DWORD changeAll = 0x0F;
    enum Status : BYTE { statusIdle = 0, statusWaiting = 1, statusAcquiring = 2, statusComplete = 3 };

    explicit CScope(CVerface* iface);

    // The two channel buffers of the program's scope recording.
    static CScopeBuffer& Buffer(int channel);
    // The table of this object's unit generation.
    const ScopeTimebase& GetTimebase(int index) const;

    // Setters of the user interface.
    void SetTimebase(int index);
    void SetPreTrigger(int percent);
    void SetTriggerSlope(int slope);
    void SetTriggerSource(int source);
    void SetTriggerLevel(int percent);
    bool TriggerLevelUp();
    bool TriggerLevelDown();
    int GetSelectedTimebase() const;
    int GetAppliedTimebase() const;
    int GetTriggerSource() const { return m_triggerSource.load(); }
    int GetTriggerSlope() const;
    int GetPreTrigger() const;
    int GetTriggerLevel() const;
    int GetRecordingSize() const;
    BYTE GetSweepMode() const;
    bool GetOverflow(int channel) const { return m_overflow[channel & 1].load(); }
    bool m_bSingleShot = false;
    bool m_bHold = false;

    WORD GetGainWord(int rangeA, int couplingA, int rangeB, int couplingB) override;

    // Direct operations: the caller holds the communication lock.
    void SetRanges(int rangeA, int couplingA, int rangeB, int couplingB);
    void SendGain();
    void ApplyTimebase();
    void SendTimebase(const ScopeTimebase& tb);
    void SendTrigger(int sampleCount);
    void SendTriggerLevel();
    void SendTriggerWith(int source, int slope, signed char level, WORD count);
    void Arm();
    void Halt();
    BYTE ReadStatus();
    void ReadSweep();
    bool ReadRollSamples();
    bool ReadRollSamplesTo(CScopeBuffer& a, CScopeBuffer& b);
    void ReadSamples(int channel, double* dest, int n, double low, double high, bool* overflow);
    void ReadSamplesToArrays(int n, double* a, double* b);
    void ReadSampleBlock(int n, double* destA, double rangeA, double* destB, double rangeB);

    // Timebase arithmetic of this unit generation; every divider is at least 1.
    int ComputeDivider(double rate, int n) const;
    int SampleDivider(double rate, int divider) const;
    void ComputeTimebase(double rate, int& samples, int& divider, bool& slow) const;
    double GetSamplePeriod(int divider) const;

    // n raw samples as they come over the wire (8-bit below revision 2, big-endian 16-bit from
    // it) to volts in a range; true when one of them is at full scale.
    static bool ConvertBlock(const BYTE* wire, int n, int revision, double rangeValue, double* out);

    static BYTE TriggerMode(int source, int slope);
    static signed char LevelByte(int percent);

    // Combo boxes of the instruments: kinds 0 and 1 list ranges 0..8 and select the range of
    // channel A or B; kind 2 lists all 15 and selects none.
    static void FillScopeRangeCombo(CComboBox* combo, int kind, bool perDivision);
    void FillTimebaseCombo(CComboBox* combo) const;

    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;
    std::unique_ptr<CDeviceSettings> SaveSettings() override;
    void RestoreSettings(std::unique_ptr<CDeviceSettings> settings) override;

private:
    // Sends the sample-block command of the unit's generation.
    void SendSampleBlock(int n, BYTE mask);
    // Reads n raw samples of one channel in one read.
    void ReadRaw(int n, int* raw);
    void ReadRawInterleaved(int n, int* a, int* b);
    int RawFullScale() const { return m_revision < 2 ? 127 : 511; }
    bool IsFullScale(int raw) const { return m_revision < 2 ? (raw == 127 || raw == -128) : (raw == 511 || raw == -512); }

    const ScopeTimebase* m_table;
    std::vector<BYTE> m_wire;  // the bytes of one channel's block; used under the communication lock
    std::atomic<int> m_triggerSource{0};
    // written by the worker's reads, read by the instruments' windows
    std::array<std::atomic<bool>, 2> m_overflow{};
};
