#pragma once
// The power meter (volts of A, amperes of B over its shunt, their product) and the temperature
// meter on input A (a KTY84 sensor or 0.1 V per degree).
#include "cards/interface/meters/metervi.h"

class CHotStatus;

class CPowerMeterVI : public CVIWindow
{
public:
    explicit CPowerMeterVI(CVerMeter* meter) : m_meter(meter) {}
    ~CPowerMeterVI() override;

    BOOL OnLayoutLoaded() override;
    void ClearLayout() override;
    void OnUpdateUI(WPARAM code) override;
    CHotspot* CreateHotspot(int, int, DWORD type) override;
    CHotVerValueDisplay* GetDisplay(int index) const { return m_displays[index]; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMeterCommand(UINT id);
    void RedrawDisplays();
    void ShowShunt();

    CVerMeter* const m_meter;
    CHotVerValueDisplay* m_displays[3] = {};
    CHotLabel* m_shuntLabel = nullptr;
    bool m_user = false;
};

namespace meters {
// The program-wide choices of the temperature meter.
int TemperatureUnitCommand();  // 201 degrees Celsius, 202 Fahrenheit
int TemperatureModeCommand();  // 204 KTY84, 205 0.1 V per degree
double TemperatureOffset();
void SetTemperatureUnitCommand(int command);
void SetTemperatureModeCommand(int command);
void SetTemperatureOffset(double celsius);
// The temperature in degrees Celsius of a KTY84 at u volts; false off the sensor's curve.
bool Kty84Celsius(double u, double& celsius);
}  // namespace meters

class CTemperatureLcd : public CHotValueDisplayBase
{
public:
    CTemperatureLcd() = default;
    CString ComputeValueText() const;
    void PrepareTexts() override;

    int m_unit = 0;  // 0 degrees Celsius, 1 Fahrenheit
    int m_mode = 0;  // 0 KTY84, 1 0.1 V per degree
};

class CTemperatureVI : public CMeterBaseVI
{
public:
    static constexpr DWORD kStateVersion = 2;
    using CMeterBaseVI::CMeterBaseVI;

    // The display takes the place of frame 100 before the instrument starts the meter.
    BOOL OnInitInstrument() override;
    void ClearLayout() override;
    void OnUpdateUI(WPARAM code) override;
    void Serialize(CArchive& ar) override;
    CTemperatureLcd* GetDisplay() const { return m_lcd; }

protected:
    bool OnMeterCommand(UINT id) override;
    void ApplyUnit(int command);
    void ApplyMode(int command);

    CTemperatureLcd* m_lcd = nullptr;
};

// The temperature offset in degrees Celsius, -100 to 100.
class CCalibrateTempDlg : public CDialog
{
public:
    explicit CCalibrateTempDlg(double offset, CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    double m_offset;
};
