#pragma once
// The faces of the external hand-held multimeter (sub-device 8): one instrument per meter family,
// each with its reader, its rotary-switch picture and its display, blanked when the meter has
// been silent for 3 s.
#include "hardware/metrahit.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/viwindow.h"

#include <atomic>

class CHotBitmapKnob;

// Six characters on a dark panel; copies its value only when there is one and it does not
// overflow. Digits and texts sit 5 pixels lower than the panel's top and end 5 pixels higher
// than its bottom. The six digits fill the panel's width, so the mode text shares the line below
// them with the unit, at its right end.
class CHotMetraLcd : public CHotValueDisplayBase
{
public:
    static constexpr int kValueInset = 5;
    CHotMetraLcd();
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void GetValueRect(RECT* r) override;
    void GetSideTextRect(RECT* r) override;
    bool m_overflow = false;
};

class CMetraHitVI : public CVIWindow
{
public:
    static constexpr DWORD kBlankAfterMs = 3000;
    static constexpr UINT kFirstId = 10069;
    // Positions of the rotary switch by variant 1..4.
    static int SwitchPositions(int variant);

    CMetraHitVI(CVerface* iface, int variant) : m_iface(iface), m_variant(variant) {}

    BOOL OnLayoutLoaded() override;
    void ClearLayout() override;
    void OnUpdateUI(WPARAM code) override;
    bool OnEvent(int code, CStreamIO* stream) override;
    BOOL OnPollEvent(CStreamIO* stream) override;
    void OnInstrumentEvent(CStreamIO* stream) override;
    CHotspot* CreateCustomElement(DWORD kind, DWORD param, const RECT* rect) override;
    void DrawSkinElement(CDC* dc, RECT r) override;

    CHotMetraLcd* GetDisplay() const { return m_lcd; }
    CHotBitmapKnob* GetSwitch() const { return m_switch; }
    int GetVariant() const { return m_variant; }

private:
    CMetraHit* Device() const;

    CVerface* const m_iface;
    const int m_variant;
    std::atomic<bool> m_newData{false};
    std::atomic<DWORD> m_lastGood{0};
    CHotMetraLcd* m_lcd = nullptr;
    CHotBitmapKnob* m_switch = nullptr;
};
