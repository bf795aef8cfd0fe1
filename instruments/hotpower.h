#pragma once
// The on/off switch of an instrument: a skinned button with an indicator that shows whether the
// instrument is on. Instruments also set the state themselves when the device reports it.
#include "instruments/interactiverecords.h"
#include "instruments/hotspot.h"

class CHotPowerButton : public CHotspot
{
public:
    CHotPowerButton();

    BOOL IsOn() const { return m_power.state != 0; }
    void SetOn(BOOL on) { m_power.state = on ? 1 : 0; }
    BOOL IsPressed() const { return m_pressed != 0; }
    // The indicator this button draws with instead of the skin's; null for the skin's.
    const PowerIndicatorRecord* GetOwnIndicator() const { return m_own.get(); }

    // Ignored while disabled; a press that leaves the button changes nothing.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Serialize(CArchive& ar) override;
    // Clears the alternate flag and the state; true when either was set.
    BOOL Reset() override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    PowerButtonFields m_power;
    BYTE m_alternate = 0;  // the round indicator's third state
    BYTE m_pressed = 0;

private:
    std::unique_ptr<PowerIndicatorRecord> m_own;
};
