/*
 * Runs the press, state change and command of the two-state controls. The button-down handlers
 * first call TrackToggle, which holds the press and tells whether it ended on the control; only
 * then does the state change. A check box or hyperlink flips and calls its sink, while a radio
 * button only turns on and posts a message to the view.
 */
#include "instruments/hottoggle.h"

#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"

CHotToggle::CHotToggle()
{
    // Placeholders until a derived constructor calls InitType with its own type.
    m_type = 0;
    m_id = 0;
    m_flags |= 0x10000;
    m_width = 24;
    m_height = 22;
}

void CHotToggle::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_toggle.Serialize(ar);
}

BOOL CHotToggle::TrackToggle(CDC* dc, CWnd* view)
{
    m_pressed = 1;
    Invalidate();
    const BOOL released = TrackPress(dc, view);
    m_pressed = 0;
    // Only a cancelled press repaints here; after a completed one the caller repaints, once the
    // new state is set.
    if (!released) Invalidate();
    return released;
}

BOOL CHotToggle::OnLButtonDown(CDC* dc, CWnd* view)
{
    if (!TrackToggle(dc, view)) return FALSE;
    m_toggle.state = m_toggle.state ? 0 : 1;
    Invalidate();
    if (m_pSink) m_pSink->OnHotspotCommand(this);
    return TRUE;
}

CHotCheck::CHotCheck() { InitType(kHotCheck); }

void CHotCheck::Draw(GGraphics* g, CVISkinManager* skin) { skin->DrawCheckBox(g, m_rect, m_bHover, m_pressed, m_toggle.state); }

CHotRadio::CHotRadio() { InitType(kHotRadio); }

BOOL CHotRadio::OnLButtonDown(CDC* dc, CWnd* view)
{
    if (!TrackToggle(dc, view)) return FALSE;
    if (m_toggle.state) {
        Paint(dc, TRUE);
        return TRUE;
    }
    m_toggle.state = 1;
    Paint(dc, TRUE);
    // Posted, not sent, so the command is handled after this method has returned.
    view->PostMessage(WM_COMMAND, static_cast<WPARAM>(static_cast<UINT>(m_id)), 0);
    return TRUE;
}

void CHotRadio::Draw(GGraphics* g, CVISkinManager* skin) { skin->DrawRadio(g, m_rect, m_bHover, m_pressed, m_toggle.state); }

CHotHyperlink::CHotHyperlink() { InitType(kHotHyperlink); }

void CHotHyperlink::Serialize(CArchive& ar)
{
    CHotToggle::Serialize(ar);
    m_link.Serialize(ar);
}

void CHotHyperlink::RecalcRect()
{
    const SIZE s = MeasureTextOnScreen(m_link.font, m_link.text);
    m_width = s.cx;
    m_height = s.cy;
    // The base works from the width and height, so both must be measured first.
    CHotspot::RecalcRect();
}

BOOL CHotHyperlink::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}

void CHotHyperlink::SetHotCursor(HCURSOR) { ::SetCursor(::LoadCursor(nullptr, IDC_HAND)); }

void CHotHyperlink::Draw(GGraphics* g, CVISkinManager* skin)
{
    // white whatever the state
    const CHotLabelInfo info(m_link.font, 0x00FFFFFF);
    skin->DrawLabelText(g, m_rect.left, m_rect.top, &m_link.text, &info);
}
