#pragma once
// The interface unit's multimeter: it measures both analogue inputs over a block of samples and
// gives per channel the average, rectified average, peak, peak-to-peak, RMS and instantaneous
// value. The result records belong to the whole program.
#include "hardware/scope.h"

#include <array>

class CVerMeter : public CMeasureBase
{
public:
    enum Value : int { valAverage = 0, valRectified, valPeak, valPeakToPeak, valRms, valInstant, kValues };
    using Result = std::array<double, kValues>;
    static constexpr DWORD changeMode = 1;
    static constexpr DWORD changeOption = 4;
    static constexpr DWORD changeStart = 0x1000;
    static constexpr DWORD changeStop = 0x2000;
    static constexpr BYTE kStatusReady = 2;
    static constexpr BYTE kStatusIdle = 0;
    static constexpr BYTE kStatusFailed = 128;
    static constexpr int kOptionFirmware = 239;

    explicit CVerMeter(CVerface* iface);

    // The program-wide result of channel 0 or 1, published whole by the worker.
    static Result GetResult(int channel);
    // True while the results are a measurement of the connected unit: from the first block of
    // values read until the measurement stops, a new one starts or the link is lost.
    static bool HasResult();
    // Zero results, no overflow, no measurement.
    static void ClearResults();
    static bool GetOverflow(int channel);
    static double GetShunt(int channel);
    static void SetShunt(int channel, double ohms);

    void AddUser();
    void RemoveUser();
    LONG GetUserCount() const { return m_users.load(); }
    BYTE GetLastStatus() const { return m_lastStatus.load(); }
    void SetOption(bool on);
    void SetMode(WORD mode);
    void SetSampleCount(WORD n);
    WORD GetSampleCount() const;

    // Direct operations: the caller holds the communication lock.
    void SetRanges(int rangeA, int couplingA, int rangeB, int couplingB);
    void SendGain();
    void SendMode();
    void SendOption();
    void StartMeasuring();
    void StopMeasuring();
    // The status byte; a failed read counts as 128 while the link is still open.
    BYTE ReadStatus();
    void ReadValues(Result& a, Result& b);
    void FetchValues();
    // Steps the channel's range when its RMS value leaves 0.3..0.75 of the range; false when it
    // stays.
    bool AutoRange(int channel);

    void Poll() override;
    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;
    std::unique_ptr<CDeviceSettings> SaveSettings() override;
    void RestoreSettings(std::unique_ptr<CDeviceSettings> settings) override;

private:
    bool m_option = false;
    std::atomic<BYTE> m_lastStatus{0};
    std::atomic<LONG> m_users{0};
    WORD m_mode = 10;
    WORD m_samples = 2048;
};
