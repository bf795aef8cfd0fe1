/*
 * An on/off button that flips its state on a completed click and tells its sink, leaving the
 * drawing to the skin.
 */
#include "instruments/hotpower.h"

#include "instruments/viskinmanager.h"

CHotPowerButton::CHotPowerButton()
{
    InitType(kHotPowerButton);
    m_width = 36;
    m_height = 36;
}

void CHotPowerButton::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_power.Serialize(ar, m_flags, m_own);
}

BOOL CHotPowerButton::Reset()
{
    const BOOL changed = m_alternate || m_power.state;
    m_alternate = 0;
    m_power.state = 0;
    return changed;
}

BOOL CHotPowerButton::OnLButtonDown(CDC* dc, CWnd* view)
{
    if (IsDisabled()) return FALSE;
    m_pressed = 1;
    Invalidate();
    const BOOL released = TrackPress(dc, view);
    m_pressed = 0;
    if (!released) {
        Invalidate();
        return FALSE;
    }
    // Flipped before the sink is called, so a handler that reads IsOn() gets the new state.
    m_power.state = m_power.state ? 0 : 1;
    if (m_pSink) m_pSink->OnHotspotPowerCommand(this);
    Invalidate();
    return TRUE;
}

void CHotPowerButton::Draw(GGraphics* g, CVISkinManager* skin)
{
    // m_alternate reaches only the round style, and it is passed on inverted.
    if (m_power.style == 0) skin->DrawPowerButton(g, m_rect, m_own.get(), m_bHover, m_pressed, m_power.state);
    else skin->DrawPowerButtonRound(g, m_rect, m_own.get(), m_bHover, m_pressed, m_power.state, !m_alternate);
}
