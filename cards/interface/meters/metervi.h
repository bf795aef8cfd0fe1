#pragma once
// The meters of the interface unit's two inputs: voltmeters with digit display or gauge,
// ammeters (volts over a shunt), decibel meters and the moving-iron meter. They share the
// meter sub-device, whose first user starts the measurement and whose last stops it.
#include "cards/interface/meters/meterdisplays.h"
#include "instruments/viwindow.h"
#include "platform/mfc/ui/dialog.h"

class CHotLabel;
class CHotStatus;
class CHotBitmapKnob;

namespace meters {
// The last quantity command (201..206) of each channel, for the whole program.
int LastQuantityCommand(int channel);
void SetLastQuantityCommand(int channel, int command);
// "10 Ohm", "1.5 kOhm".
CString ShuntText(double ohms);
}  // namespace meters

class CMeterBaseVI : public CVIWindow
{
public:
    explicit CMeterBaseVI(CVerMeter* meter) : m_meter(meter) {}
    ~CMeterBaseVI() override;

    BOOL OnLayoutLoaded() override;
    void OnInstrumentEvent(CStreamIO* stream) override;
    CHotspot* CreateHotspot(int, int, DWORD type) override;
    CVerMeter* GetMeter() const { return m_meter; }

protected:
    void AddMeterUser();
    void RemoveMeterUser();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A control's command; true when taken.
    virtual bool OnMeterCommand(UINT id) { return false; }

    CVerMeter* const m_meter;

private:
    std::atomic<bool> m_user{false};
};

class CMeterVI : public CMeterBaseVI
{
public:
    CMeterVI(CVerMeter* meter, bool channelA) : CMeterBaseVI(meter), m_channelA(channelA) {}
    // The controls go: so do the pointers to them.
    void ClearLayout() override;

    BOOL OnLayoutLoaded() override;
    void OnUpdateUI(WPARAM code) override;
    CHotspot* CreateCustomElement(DWORD kind, DWORD param, const RECT* rect) override;

    CHotGauge* GetGauge() const { return m_gauge; }
    CHotVerValueDisplay* GetDisplay() const { return m_display; }
    bool IsChannelA() const { return m_channelA; }
    // The channel the display shows: 0 A, 1 B.
    int ShownChannel() const { return !m_display || m_display->m_channelA ? 0 : 1; }

protected:
    bool OnMeterCommand(UINT id) override;
    // Binds gauge and display to the instrument's channel and its remembered settings.
    void BindDisplays();
    void SelectQuantity(UINT command, bool redraw);
    void StepRange(bool up, bool withGauge);
    void ToggleAnalog();
    void UpdateLamp(int id, bool on);

    const bool m_channelA;
    CHotGauge* m_gauge = nullptr;
    CHotVerValueDisplay* m_display = nullptr;
};

class CAmpereMeterVI : public CMeterVI
{
public:
    using CMeterVI::CMeterVI;
    BOOL OnLayoutLoaded() override;
    void ClearLayout() override;

protected:
    bool OnMeterCommand(UINT id) override;
    void ShowShunt();
    CHotLabel* m_shuntLabel = nullptr;
};

class CDBMeterVI : public CMeterVI
{
public:
    using CMeterVI::CMeterVI;
    BOOL OnLayoutLoaded() override;
    void OnUpdateUI(WPARAM code) override;
};

// The gauge in percent of a square law: full scale at 4 r^2 = 0.1 (r the RMS of input A).
class CMovingIronVI : public CMeterVI
{
public:
    explicit CMovingIronVI(CVerMeter* meter) : CMeterVI(meter, true) {}
    BOOL OnLayoutLoaded() override;
    void OnUpdateUI(WPARAM code) override;
};

// The shunt in ohm: above 0, at most 1000000.
class CSelectShuntDlg : public CDialog
{
public:
    explicit CSelectShuntDlg(double shunt, CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    double m_shunt;
};
