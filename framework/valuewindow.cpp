/*
 * Draws a panel with a caption row on top and one number below it, and stores both in an archive.
 * Painting measures the layout first if it is marked dirty, then draws the caption and hands the
 * rest to DrawContent, which the value panel fills through a back buffer. Resizing, a new caption
 * and loading only mark the layout dirty, so the measuring waits until a device context is at
 * hand. A new value skips WM_PAINT and is drawn directly while the window is visible.
 */
#include "framework/valuewindow.h"

#include "framework/backbufferdc.h"
#include "framework/uihelpers.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/oledrag.h"

#include <algorithm>
#include <cmath>
#include <string_view>

IMPLEMENT_DYNAMIC(CCaptionWindow, CObject)  // the window base has no class record of its own
IMPLEMENT_SERIAL(CValueWindow, CCaptionWindow, 1)

namespace {

// The order and width of these fields are the archive format, and LoadFont reads them back in the
// same order. A change here needs the same change there.
void StoreFont(CArchive& ar, const LOGFONT& f)
{
    ar << static_cast<LONG>(f.lfHeight) << static_cast<LONG>(f.lfWidth) << static_cast<LONG>(f.lfEscapement)
       << static_cast<LONG>(f.lfOrientation) << static_cast<LONG>(f.lfWeight);
    ar << f.lfItalic << f.lfUnderline << f.lfStrikeOut << f.lfCharSet << f.lfOutPrecision << f.lfClipPrecision
       << f.lfQuality << f.lfPitchAndFamily;
    ar << CString(f.lfFaceName);
}

// Everything is read into locals and f is assigned last, so an archive exception halfway leaves
// the caller's font as it was.
void LoadFont(CArchive& ar, LOGFONT& f)
{
    LONG height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    ar >> height >> width >> escapement >> orientation >> weight;
    LOGFONT g{};
    ar >> g.lfItalic >> g.lfUnderline >> g.lfStrikeOut >> g.lfCharSet >> g.lfOutPrecision >> g.lfClipPrecision >>
        g.lfQuality >> g.lfPitchAndFamily;
    CString face;
    ar >> face;
    // a font the panel can draw: its size bounded, its face cut to the field
    constexpr LONG most = CCaptionWindow::MaxFontHeight;
    g.lfHeight = std::clamp(height, -most, most);
    g.lfWidth = std::clamp(width, -most, most);
    // Angles are in tenths of a degree, so 3600 is a full turn: 3700 becomes 100.
    g.lfEscapement = escapement % 3600;
    g.lfOrientation = orientation % 3600;
    g.lfWeight = std::clamp<LONG>(weight, 0, 1000);
    // One place is left for the ending zero, which is already there because g starts zeroed.
    const int n = std::min(face.GetLength(), static_cast<int>(std::size(g.lfFaceName)) - 1);
    std::copy(face.GetString(), face.GetString() + n, g.lfFaceName);
    f = g;
}

}  // namespace

// ---- the caption panel -------------------------------------------------------------------------

CCaptionWindow::CCaptionWindow()
{
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the whole cell.
    m_captionFont.lfHeight = -20;
    m_captionFont.lfWeight = FW_BOLD;
    m_captionFont.lfCharSet = ANSI_CHARSET;
    m_captionFont.lfPitchAndFamily = DEFAULT_PITCH;
    std::u16string_view face = u"Arial";
    std::copy(face.begin(), face.end(), m_captionFont.lfFaceName);
}

BOOL CCaptionWindow::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(WS_EX_CLIENTEDGE, nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void CCaptionWindow::SetCaption(const CString& caption)
{
    m_caption = caption;
    m_layoutDirty = true;
    if (m_hWnd) Invalidate();
}

// The margin is measured even without a caption, because the value panel uses it to set its digits
// off from the edge. The three extra pixels of the row make room for the line Paint draws along
// its bottom.
void CCaptionWindow::UpdateLayout(CDC* dc)
{
    CFont font;
    font.CreateFontIndirect(&m_captionFont);
    CFont* old = dc->SelectObject(&font);
    CSize size = dc->GetTextExtent(CString(u"\u00c4g"));
    // The font is local and must be out of the device context before it is destroyed at the end of
    // the function.
    dc->SelectObject(old);
    m_margin = size.cx / 4;
    m_captionHeight = m_caption.IsEmpty() ? 0 : size.cy + 3;
    m_layoutDirty = false;
}

void CCaptionWindow::Paint(CDC* dc)
{
    // This has to come before any drawing, since the caption height divides the panel. The call is
    // virtual, so a value panel works out its digit height here too.
    if (m_layoutDirty) UpdateLayout(dc);
    CRect rc;
    GetClientRect(&rc);
    if (!m_caption.IsEmpty()) {
        CFont font;
        font.CreateFontIndirect(&m_captionFont);
        CFont* old = dc->SelectObject(&font);
        UINT align = dc->SetTextAlign(TA_CENTER);
        dc->SetTextColor(m_captionTextColor);
        dc->SetBkColor(m_captionBackground);
        CRect row(0, 0, rc.Width(), m_captionHeight);
        // With TA_CENTER the x position is the middle of the text. ETO_OPAQUE fills the whole row
        // with the background colour, so the row needs no separate erasing.
        dc->ExtTextOut(rc.Width() / 2, 0, ETO_OPAQUE, &row, m_caption, nullptr);
        dc->MoveTo(0, m_captionHeight - 1);
        dc->LineTo(rc.Width(), m_captionHeight - 1);
        dc->SetTextAlign(align);
        dc->SelectObject(old);
    }
    DrawContent(dc);
}

LRESULT CCaptionWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SIZE:
        // the digits follow the size: everything is drawn anew
        m_layoutDirty = true;
        Invalidate(FALSE);
        break;
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_LBUTTONDBLCLK: OnDoubleClick(); return 0;
    case WM_CONTEXTMENU:
        // Without a menu of its own the panel passes the message on to the base class.
        if (m_contextMenu) {
            TrackContextMenu(this, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), m_contextMenu);
            return 0;
        }
        break;
    default: break;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

void CCaptionWindow::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(1) << static_cast<LONG>(m_margin) << static_cast<LONG>(m_captionHeight);
        StoreFont(ar, m_captionFont);
        ar << static_cast<DWORD>(m_captionTextColor) << static_cast<DWORD>(m_captionBackground);
        ar << m_caption;
        ar << static_cast<LONG>(m_userValue);
        return;
    }
    // All fields are read into locals first, so an exception from the archive leaves the members
    // untouched.
    DWORD version = 0, text = 0, back = 0;
    LONG margin = 0, captionHeight = 0, user = 0;
    LOGFONT font{};
    CString caption;
    ar >> version >> margin >> captionHeight;
    LoadFont(ar, font);
    ar >> text >> back >> caption >> user;
    m_margin = std::clamp<LONG>(margin, 0, MaxLayoutExtent);
    m_captionHeight = std::clamp<LONG>(captionHeight, 0, MaxLayoutExtent);
    m_captionFont = font;
    // Only the three colour bytes are kept; the top byte of a COLORREF would select another kind
    // of colour value.
    m_captionTextColor = text & 0xFFFFFF;
    m_captionBackground = back & 0xFFFFFF;
    m_caption = caption;
    m_userValue = user;
    // The loaded margin and caption height hold only until the next paint, which measures them
    // again from the font.
    m_layoutDirty = true;
}

// ---- the value panel ---------------------------------------------------------------------------

CValueWindow::CValueWindow()
    : m_valueFontHeight(m_captionFont.lfHeight), m_valueBackground(m_captionBackground),
      m_valueTextColor(m_captionTextColor)
{
}

BOOL CValueWindow::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CCaptionWindow::Create(style, rect, parent, id)) return FALSE;
    // the tip covers the whole panel
    if (m_tip.Create(this)) m_tip.AddTool(this, m_toolTip);
    return TRUE;
}

void CValueWindow::SetToolTip(const CString& text)
{
    m_toolTip = text;
    // Before the window exists the text is only stored, and Create hands it to the tooltip.
    if (m_hWnd) m_tip.UpdateTipText(m_toolTip, this);
}

void CValueWindow::UpdateLayout(CDC* dc)
{
    CCaptionWindow::UpdateLayout(dc);
    CRect rc;
    GetClientRect(&rc);
    // The base class has just set the caption height used here. A client height of 60 with a
    // caption row of 26 leaves 34 for the digits, and a very low panel still gets 10. Without
    // automatic height the caption font's height applies.
    m_valueFontHeight = m_autoHeight ? std::max(10, rc.Height() - m_captionHeight) : m_captionFont.lfHeight;
}

CString CValueWindow::FormatValue() const
{
    CString text;
    // 2.5e10 shows as "2.5e+10", while 1e10 itself still takes the fixed form. Large negative
    // numbers take the fixed form as well.
    if (m_value > 1e10) text.Format(u"%lg", m_value);
    else text.Format(u"%.*lf", std::clamp(m_decimals, 0, MaxDecimals), m_value);
    // A number that is too long is left out rather than cut, since a cut number would read as a
    // different one. 123456.789 with 15 decimals needs 22 characters and shows nothing.
    if (text.GetLength() > MaxShownLength) text.Empty();
    return text;
}

// Needs a measured layout, because the caption height, margin and digit height all come from
// UpdateLayout. Paint and SetValue both see to that before calling.
void CValueWindow::DrawContent(CDC* dc)
{
    CRect area;
    GetClientRect(&area);
    area.top = m_captionHeight;
    if (area.IsRectEmpty()) return;
    CBackBufferDC buffer(dc, area);
    int height = std::clamp(m_valueFontHeight, -MaxFontHeight, MaxFontHeight);
    // The font is kept between draws and made again only when the height changes. The handle test
    // covers the first draw, when no font exists yet.
    if (!m_valueFont.GetSafeHandle() || m_valueFontMadeFor != height) {
        m_valueFont.DeleteObject();
        LOGFONT lf = m_captionFont;
        lf.lfHeight = height;
        m_valueFont.CreateFontIndirect(&lf);
        m_valueFontMadeFor = height;
    }
    CFont* old = buffer.SelectObject(&m_valueFont);
    buffer.SetTextColor(m_valueTextColor);
    buffer.SetBkColor(m_valueBackground);
    int x = area.right - m_margin;
    UINT align = TA_RIGHT;
    if (m_alignment == 0) {
        x = m_margin;
        align = TA_LEFT;
    } else if (m_alignment == 1) {
        x = area.Width() / 2;
        align = TA_CENTER;
    }
    buffer.SetTextAlign(align);
    // The opaque rectangle clears the area, so an empty text still wipes the old digits.
    buffer.ExtTextOut(x, m_captionHeight, ETO_OPAQUE, &area, FormatValue(), nullptr);
    // The font must not stay selected, or a later DeleteObject on it would fail.
    buffer.SelectObject(old);
}

void CValueWindow::SetValue(double value)
{
    if (value == m_value || !m_hWnd) return;
    m_value = value;
    // A hidden panel keeps the new value and shows it with its next paint.
    if (!IsWindowVisible()) return;
    CClientDC dc(this);
    if (m_layoutDirty) UpdateLayout(&dc);
    DrawContent(&dc);
}

LRESULT CValueWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_LBUTTONDOWN) {
        CString text;
        // GetValueText is virtual: a derived panel that returns text turns the click into a drag.
        // The click ends here either way and does not reach the base class.
        GetValueText(text);
        if (!text.IsEmpty()) AfxDragTextCopy(text);
        return 0;
    }
    return CCaptionWindow::WindowProc(msg, wp, lp);
}

void CValueWindow::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CCaptionWindow::Serialize(ar);
        ar << static_cast<DWORD>(1) << m_value << static_cast<LONG>(m_decimals) << static_cast<LONG>(m_valueFontHeight)
           << static_cast<LONG>(m_autoHeight) << static_cast<LONG>(m_alignment) << static_cast<DWORD>(m_valueBackground)
           << static_cast<DWORD>(m_valueTextColor);
        return;
    }
    // a refused record leaves the panel as it was, caption part included
    const int margin = m_margin, captionHeight = m_captionHeight, user = m_userValue;
    // These copies are needed because the caption part may load completely and change the members
    // before the value part fails.
    const LOGFONT font = m_captionFont;
    const COLORREF captionText = m_captionTextColor, captionBack = m_captionBackground;
    const CString caption = m_caption;
    DWORD version = 0, back = 0, text = 0;
    double value = 0;
    LONG decimals = 0, fontHeight = 0, autoHeight = 0, alignment = 0;
    try {
        CCaptionWindow::Serialize(ar);
        ar >> version >> value >> decimals >> fontHeight >> autoHeight >> alignment >> back >> text;
        // Thrown inside the try block, so a value that is not finite takes the same way back as a
        // short archive.
        if (!std::isfinite(value)) AfxThrowArchiveException(CArchiveException::badIndex);
    } catch (...) {
        m_margin = margin;
        m_captionHeight = captionHeight;
        m_userValue = user;
        m_captionFont = font;
        m_captionTextColor = captionText;
        m_captionBackground = captionBack;
        m_caption = caption;
        throw;
    }
    m_value = value;
    m_decimals = std::clamp<LONG>(decimals, 0, MaxDecimals);
    // This height too stands only until the next UpdateLayout, which replaces it.
    m_valueFontHeight = std::clamp<LONG>(fontHeight, -MaxFontHeight, MaxFontHeight);
    m_autoHeight = autoHeight ? TRUE : FALSE;
    m_alignment = std::clamp<LONG>(alignment, 0, 2);
    m_valueBackground = back & 0xFFFFFF;
    m_valueTextColor = text & 0xFFFFFF;
}
