/*
 * Shows the readings of the hand-held multimeter. OnEvent lets only step and close events through;
 * OnPollEvent then reads the device with the reader of its variant and notes in m_newData whether
 * there is something to show. OnUpdateUI copies that reading into the display and turns the switch
 * picture. The device belongs to the interface and is looked up afresh through Device(), because
 * OnInstrumentEvent destroys it.
 */
#include "cards/interface/meters/metrahitvi.h"

#include "hardware/verface.h"
#include "instruments/hotknob.h"
#include "platform/gdi/cdc.h"
#include "platform/win32/kernel.h"

CHotMetraLcd::CHotMetraLcd()
{
    SetCharCount(6);
    m_width = m_height = 100;
    RecalcRect();
}

BOOL CHotMetraLcd::OnLButtonDown(CDC* dc, CWnd* view)
{
    if (m_valueText[0] == 0 || m_overflow) return FALSE;
    return CHotValueDisplayBase::OnLButtonDown(dc, view);
}

void CHotMetraLcd::GetValueRect(RECT* r)
{
    *r = m_rect;
    r->top += kValueInset;
    r->bottom -= kValueInset;
}

// Takes the line of the lower text but ends 10 pixels before the value's right edge: with that
// edge at 200 the text ends at 190.
void CHotMetraLcd::GetSideTextRect(RECT* r)
{
    RECT lower, v;
    GetLowerTextRect(&lower);
    GetValueRect(&v);
    *r = RECT{lower.left, lower.top, v.right - 10, lower.bottom};
}

// Variant 3, for example, gives 10; a variant outside 1 to 4 gives 0.
int CMetraHitVI::SwitchPositions(int variant)
{
    static constexpr int kPositions[4] = {9, 7, 10, 9};
    return variant >= 1 && variant <= 4 ? kPositions[variant - 1] : 0;
}

CMetraHit* CMetraHitVI::Device() const
{
    return m_iface ? dynamic_cast<CMetraHit*>(m_iface->GetSubDevice(CVerface::subMetraHit)) : nullptr;
}

CHotspot* CMetraHitVI::CreateCustomElement(DWORD kind, DWORD flags, const RECT* rect)
{
    if (kind != 100) return nullptr;
    auto* lcd = new CHotMetraLcd;
    lcd->m_id = 100;
    lcd->m_flags = flags;
    if (rect) {
        lcd->m_rect = *rect;
        lcd->m_width = lcd->m_rect.Width();
        lcd->m_height = lcd->m_rect.Height();
    }
    // Kept for OnUpdateUI, until ClearLayout drops it.
    m_lcd = lcd;
    return lcd;
}

BOOL CMetraHitVI::OnLayoutLoaded()
{
    for (CHotspot* h : GetHotspots())
        if (auto* k = dynamic_cast<CHotBitmapKnob*>(h)) m_switch = k;
    // Bitmaps 5201 to 5204 belong to variants 1 to 4, each split into as many frames as the switch
    // has positions.
    if (m_switch) m_switch->SetBitmap(5200 + m_variant, static_cast<DWORD>(SwitchPositions(m_variant)));
    // a meter that never answers blanks 3 s after the face opened
    m_lastGood = win32::GetTickCount();
    return CVIWindow::OnLayoutLoaded();
}

void CMetraHitVI::ClearLayout()
{
    m_lcd = nullptr;
    m_switch = nullptr;
    CVIWindow::ClearLayout();
}

bool CMetraHitVI::OnEvent(int code, CStreamIO* stream)
{
    // one reading per ordinary step; the meter's value passes of the interface are not ours
    if (code != kStepEvent && code != kCloseEvent) return false;
    return CVIWindow::OnEvent(code, stream);
}

BOOL CMetraHitVI::OnPollEvent(CStreamIO* stream)
{
    CMetraHit* meter = Device();
    if (!meter || !stream || !stream->IsOpen()) return FALSE;
    bool fresh = false;
    switch (m_variant) {
    case 1:
        fresh = meter->ReadValue();
        break;
    case 2:
        fresh = meter->ReadStatus();
        break;
    case 3:
        fresh = meter->ReadDisplay();
        break;
    case 4:
        fresh = meter->ReadText();
        break;
    default:
        break;
    }
    const DWORD now = win32::GetTickCount();
    if (fresh) m_lastGood = now;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // is 512 ms. An empty display is not blanked again.
    if (!meter->GetReading().display.IsEmpty() && now - m_lastGood.load() > kBlankAfterMs) {
        meter->ClearTexts();
        // Blanking counts as new data, or OnUpdateUI would leave the old value standing.
        fresh = true;
    }
    m_newData = fresh;
    return fresh ? TRUE : FALSE;
}

void CMetraHitVI::OnUpdateUI(WPARAM code)
{
    if (code != static_cast<WPARAM>(kStepEvent) || !m_newData.load()) return;
    CMetraHit::Reading r;
    {
        // the closing step destroys the device under this lock
        CSingleLock l(m_iface ? &m_iface->GetCommLock() : nullptr, m_iface != nullptr);
        CMetraHit* meter = Device();
        if (!meter) return;
        // Copied so that the drawing below needs neither the lock nor the device.
        r = meter->GetReading();
    }
    if (m_lcd) {
        m_lcd->SetValueText(r.display.GetString());
        m_lcd->m_sideText = r.modeText;
        m_lcd->m_lowerText = r.unitText;
        m_lcd->m_overflow = r.overload;
        RedrawHotspot(m_lcd, TRUE);
    }
    // A negative kind leaves the switch where it is; the test comes before the cast, which would
    // make it a huge frame number.
    if (m_switch && r.kind >= 0 && static_cast<DWORD>(r.kind) != m_switch->GetFrame()) {
        m_switch->SetFrame(static_cast<DWORD>(r.kind));
        RedrawHotspot(m_switch, TRUE);
    }
}

void CMetraHitVI::OnInstrumentEvent(CStreamIO*)
{
    // the last step runs under the communication lock
    if (m_iface) m_iface->DestroySubDevice(CVerface::subMetraHit);
}

void CMetraHitVI::DrawSkinElement(CDC* dc, RECT r) { dc->FillSolidRect(&r, RGB(75, 75, 75)); }
