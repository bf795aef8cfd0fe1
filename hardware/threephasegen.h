#pragma once
// The interface unit's three-phase generator (sub-device 4), also a three-channel DC source. Its
// settings belong to the class and survive the card object within one run.
#include "hardware/basedevice.h"
#include "platform/mfc/cstring.h"

#include <array>

class CArchive;

class C3PhaseGen : public CVerDevice
{
public:
    static constexpr DWORD changeOutput = 0x0001;
    static constexpr DWORD changeByte = 0x0002;
    static constexpr DWORD changeFrequency = 0x0004;
    static constexpr DWORD changeAmplitudes = 0x0008;
    static constexpr DWORD changeAngles = 0x0010;
    static constexpr DWORD changeWaveform = 0x0020;
    static constexpr DWORD changeDcMode = 0x0080;
    static constexpr DWORD changePolarities = 0x0100;
    static constexpr DWORD changeAll = 0x7FFF;
    static constexpr int kFormulaWaveform = 6;
    static constexpr int kTablePoints = 257;

    // What the settings are; one set for the class.
    struct Settings {
        bool outputOn = false;
        bool dcMode = false;
        std::array<BYTE, 3> polarity{};
        int waveform = 0;
        int byteSetting = 30;  // opcode 67
        int frequency = 1;
        std::array<int, 3> amplitude{};
        int angle2 = 120;
        int angle3 = 240;
        CString formula;
    };

    explicit C3PhaseGen(CVerface* iface);

    // A copy taken under the lock.
    Settings GetSettings();

    void SetOutputOn(bool on);
    void ToggleOutput();
    void SetByteSetting(int value);
    void SetFrequency(int hz);
    void SetAmplitudes(int a1, int a2, int a3);
    // 100 % stands for 14 V.
    void SetAllVolts(double volts);
    void SetPhaseAngles(int angle2, int angle3);
    void SetWaveform(int type);
    void SetDcMode(bool on);
    void SetDcPreset(int amplitude, bool on);
    void ResetSettings();

    // Direct operations: the caller holds the communication lock.
    void SetPolarities(BYTE p1, BYTE p2, BYTE p3);
    void SendPolarities();
    void SendDefaults();
    void SendWaveform(int type);
    // The 257-point table of a formula of X over one period; false when it does not compile or
    // cannot be evaluated.
    static bool BuildWaveTable(const CString& formula, std::array<BYTE, 2 * kTablePoints>& table);

    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;
    std::unique_ptr<CDeviceSettings> SaveSettings() override;
    void RestoreSettings(std::unique_ptr<CDeviceSettings> settings) override;

private:
    void Send(std::initializer_list<BYTE> bytes);
    // Stores under the lock and raises the bits.
    template <class F>
    void Change(DWORD bits, F&& store);
};
