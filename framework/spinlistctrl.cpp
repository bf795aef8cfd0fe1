/*
 * Shows a number right-aligned in a display font, with a child spin button at its right. Layout
 * measures the font and derives the text column, the size and the place of the spin button;
 * painting and value changes both end in DrawValue, which relies on those measurements. A step of
 * the spin button arrives as WM_VSCROLL, passes through OnSpin, is drawn at once and is then
 * reported to the parent. The live controls share one private font file through a counter, which
 * ties its loading to the first control and its removal to the last.
 */
#include "framework/spinlistctrl.h"

#include "framework/backbufferdc.h"
#include "framework/dib.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"
#include "platform/resources/resources.h"

#include <algorithm>
#include <cmath>
#include <string_view>

IMPLEMENT_DYNCREATE(CSpinListCtrl, CObject)  // the window base has no class record of its own

namespace {

constexpr const char16_t* kFontFile = u"SEG7.FON";
int g_fontUsers = 0;  // controls alive; interface thread only
bool g_fontAdded = false;

// Clears the whole array and copies at most one character less than it holds, so the name stays
// terminated even when an archive supplies a longer one.
void SetFace(LOGFONT& lf, std::u16string_view face)
{
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    std::copy_n(face.begin(), std::min<size_t>(face.size(), std::size(lf.lfFaceName) - 1), lf.lfFaceName);
}

}  // namespace

const char16_t* CSpinListCtrl::DisplayFace() { return g_fontAdded ? u"Seg7" : u"Courier New"; }
int CSpinListCtrl::FontUsers() { return g_fontUsers; }

CSpinListCtrl::CSpinListCtrl()
{
    // Only the step from 0 to 1 loads the file; later controls reuse the outcome kept in
    // g_fontAdded.
    if (g_fontUsers++ == 0) g_fontAdded = ::AddFontResourceEx(kFontFile, FR_PRIVATE | FR_NOT_ENUM, nullptr) > 0;
    m_font.lfHeight = 21;
    m_font.lfWeight = FW_NORMAL;
    m_font.lfCharSet = OEM_CHARSET;
    m_font.lfPitchAndFamily = FIXED_PITCH;
    // Has to follow the load, since DisplayFace chooses by its outcome.
    SetFace(m_font, DisplayFace());
}

CSpinListCtrl::~CSpinListCtrl()
{
    // The spin button is a child window, so it goes while its parent still exists.
    if (m_spin && m_spin->m_hWnd) m_spin->DestroyWindow();
    m_spin.reset();
    if (m_hWnd) DestroyWindow();
    if (--g_fontUsers == 0 && g_fontAdded) {
        ::RemoveFontResourceEx(kFontFile, FR_PRIVATE | FR_NOT_ENUM, nullptr);
        // Lets DisplayFace fall back to Courier New until another first control loads the file
        // again.
        g_fontAdded = false;
    }
}

BOOL CSpinListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id)) return FALSE;
    m_spin = std::make_unique<CSpinButtonCtrl>();
    // Made without WS_VISIBLE; it first appears when Layout places it.
    if (!m_spin->Create(WS_CHILD, rect, this, SpinId)) {
        // The control still counts as created without its spin button. A null m_spin marks that
        // state, and the other methods test for it.
        m_spin.reset();
        return TRUE;
    }
    SetSpinAccel(0, nullptr);
    return TRUE;
}

// Resets the value to the minimum but neither redraws nor touches the spin button, whose
// whole-number range is set through SetSpinRange.
void CSpinListCtrl::SetRange(double minimum, double maximum, int decimals, int digits)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_decimals = std::clamp(decimals, 0, MaxDecimals);
    m_digits = std::clamp(digits, 0, MaxDigits);
    m_value = minimum;
}

void CSpinListCtrl::SetSpinRange(int lower, int upper, int position)
{
    if (!m_spin) return;
    // The message packs both limits into one parameter, upper in the low word and lower in the
    // high word, so each is cut to 16 bits.
    m_spin->SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
    m_spin->SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0));
}

void CSpinListCtrl::SetSpinAccel(int count, const UDACCEL* table)
{
    if (!m_spin) return;
    static const UDACCEL kDefault[] = {{0, 1}, {1, 10}};
    // The caller's count is ignored together with a null table.
    if (!table) {
        table = kDefault;
        count = 2;
    }
    m_spin->SetAccel(count, table);
}

void CSpinListCtrl::SetValue(double value, int spinPosition)
{
    // Stored before the window test, so a value set before Create is still there for the first
    // paint.
    m_value = value;
    if (m_spin) m_spin->SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(spinPosition), 0));
    if (!m_hWnd) return;
    CClientDC dc(this);
    DrawValue(&dc, value);
}

void CSpinListCtrl::Layout(BOOL resize)
{
    // m_font may have changed since the last call, so the font is built anew before measuring.
    m_displayFont.DeleteObject();
    m_displayFont.CreateFontIndirect(&m_font);
    CDC info;
    info.CreateCompatibleDC(nullptr);
    CFont* old = info.SelectObject(&m_displayFont);
    CSize zero = info.GetTextExtent(CString(u"0"));
    // An extent of zero means the face cannot be measured. Falling back also changes m_font, so
    // later drawing uses the same face as this measurement.
    if (zero.cx == 0 || zero.cy == 0) {
        SetFace(m_font, u"Courier New");
        // A font still selected into a device context cannot be deleted, so the old one goes back
        // first.
        info.SelectObject(old);
        m_displayFont.DeleteObject();
        m_displayFont.CreateFontIndirect(&m_font);
        old = info.SelectObject(&m_displayFont);
        zero = info.GetTextExtent(CString(u"0"));
    }
    info.SelectObject(old);
    m_charWidth = zero.cx;
    m_textLeft = 1;
    // One character more than the digits; DrawValue leaves half a character free at the right.
    // Three digits of 12 pixels give 4 * 12 = 48, and the text ends at 48 - 6 = 42.
    int textWidth = m_charWidth * (m_digits + 1);
    m_pictureWidth = m_pictureHeight = 0;
    if (m_picture) {
        CDib picture;
        if (picture.LoadResourceBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(m_picture))) {
            m_pictureWidth = picture.GetBitmapInfo().bmWidth;
            m_pictureHeight = picture.GetBitmapInfo().bmHeight;
            m_textLeft += m_pictureWidth + 1;
            textWidth += m_pictureWidth;
        }
    }
    m_textTop = 4;
    // Four pixels above and below the text, or the picture's height if that is larger: text 21
    // high needs 29, a picture 32 high makes it 32.
    m_height = std::max(static_cast<int>(zero.cy) + 8, m_pictureHeight);
    m_width = textWidth;
    if (m_spin && m_spin->m_hWnd) {
        m_textRight = textWidth;
        int bar = ::GetSystemMetrics(SM_CXVSCROLL);
        m_spin->SetWindowPos(nullptr, textWidth, 1, bar, m_height - 2, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        m_width += bar;
    }
    if (resize && m_hWnd) {
        SetWindowPos(nullptr, 0, 0, m_width, m_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Invalidate();
    }
}

void CSpinListCtrl::DrawValue(CDC* dc, double value)
{
    CRect client;
    GetClientRect(&client);
    CRect area(m_textLeft, client.top + 1, m_textRight, client.bottom - 1);
    // Kept before the early return, so the value counts even when there is nothing to draw on.
    m_value = value;
    if (!dc || area.IsRectEmpty()) return;
    // Serialize deletes the font after loading, and this builds it from the loaded description.
    if (!m_displayFont.GetSafeHandle()) m_displayFont.CreateFontIndirect(&m_font);
    CBackBufferDC buffer(dc, area);
    buffer.FillSolid(m_background);
    CFont* old = buffer.SelectObject(&m_displayFont);
    buffer.SetTextColor(m_textColor);
    buffer.SetBkMode(TRANSPARENT);
    buffer.SetTextAlign(TA_RIGHT);
    CString text;
    text.Format(u"%.*lf", std::clamp(m_decimals, 0, MaxDecimals), value);
    // With TA_RIGHT the x position is the right edge, so the last digit stays in place as the
    // number grows.
    buffer.TextOut(m_textRight - m_charWidth / 2, m_textTop, text);
    buffer.SelectObject(old);
}

void CSpinListCtrl::Paint(CDC* dc)
{
    DrawValue(dc, m_value);
    if (m_picture) {
        CDib picture;
        if (picture.LoadResourceBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(m_picture))) {
            CDC memory;
            memory.CreateCompatibleDC(dc);
            CBitmap* old = memory.SelectObject(&picture);
            // The colour of the bitmap's top left pixel is left out of the copy and shows the
            // background.
            const BITMAP& bm = picture.GetBitmapInfo();
            ::TransparentBlt(dc->GetSafeHdc(), 0, 0, bm.bmWidth, bm.bmHeight, memory.GetSafeHdc(), 0, 0, bm.bmWidth,
                             bm.bmHeight, memory.GetPixel(0, 0));
            memory.SelectObject(old);
        }
    }
    CRect frame;
    GetClientRect(&frame);
    // The frame encloses number and spin button only; the offset is the picture width found by the
    // last Layout.
    frame.left += m_pictureWidth;
    dc->FrameRect(&frame, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
}

void CSpinListCtrl::OnSpin(UINT code, int position)
{
    // Other scroll codes, such as the one that ends a scroll, bring no new number.
    if (code != SB_THUMBPOSITION) return;
    // The position is read as an unsigned word, hence 0 to 65535.
    double number = static_cast<double>(static_cast<WORD>(position));
    if (number == m_value && !m_alwaysNotify) return;
    {
        // The block releases the device context before the parent is called.
        CClientDC dc(this);
        DrawValue(&dc, number);
    }
    // Sent, not posted: the parent handles it before this returns and already finds the new number
    // in GetValue.
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0), 0);
}

LRESULT CSpinListCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SIZE:
        CWnd::WindowProc(msg, wp, lp);
        // Places the parts without resizing, since a resize from here would raise WM_SIZE again.
        Layout(FALSE);
        Invalidate();
        return 0;
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_VSCROLL: OnSpin(LOWORD(wp), HIWORD(wp)); return 0;
    default: return CWnd::WindowProc(msg, wp, lp);
    }
}

void CSpinListCtrl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order and the widths of these writes are the format; the loading branch below must
        // read the same sequence.
        ar << m_minimum << m_maximum << m_value;
        ar << static_cast<LONG>(m_digits) << static_cast<LONG>(m_decimals) << static_cast<LONG>(m_charWidth)
           << static_cast<DWORD>(m_reserved) << static_cast<LONG>(m_textTop);
        ar << static_cast<LONG>(m_font.lfHeight) << static_cast<LONG>(m_font.lfWidth)
           << static_cast<LONG>(m_font.lfEscapement) << static_cast<LONG>(m_font.lfOrientation)
           << static_cast<LONG>(m_font.lfWeight);
        ar << m_font.lfItalic << m_font.lfUnderline << m_font.lfStrikeOut << m_font.lfCharSet << m_font.lfOutPrecision
           << m_font.lfClipPrecision << m_font.lfQuality << m_font.lfPitchAndFamily;
        ar << CString(m_font.lfFaceName);
        ar << static_cast<DWORD>(m_textColor) << static_cast<DWORD>(m_background);
        return;
    }
    // Everything is read into locals first, so a read that throws or a number refused below leaves
    // the control unchanged.
    double minimum = 0, maximum = 0, value = 0;
    LONG digits = 0, decimals = 0, charWidth = 0, textTop = 0;
    DWORD reserved = 0, text = 0, back = 0;
    LONG h = 0, w = 0, esc = 0, ori = 0, weight = 0;
    LOGFONT f{};
    CString face;
    ar >> minimum >> maximum >> value >> digits >> decimals >> charWidth >> reserved >> textTop;
    ar >> h >> w >> esc >> ori >> weight;
    ar >> f.lfItalic >> f.lfUnderline >> f.lfStrikeOut >> f.lfCharSet >> f.lfOutPrecision >> f.lfClipPrecision >>
        f.lfQuality >> f.lfPitchAndFamily;
    ar >> face >> text >> back;
    for (double d : {minimum, maximum, value})
        if (!std::isfinite(d)) AfxThrowArchiveException(CArchiveException::badIndex);
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = value;
    m_digits = std::clamp<LONG>(digits, 0, MaxDigits);
    m_decimals = std::clamp<LONG>(decimals, 0, MaxDecimals);
    m_charWidth = std::clamp<LONG>(charWidth, 0, MaxFontHeight);
    m_reserved = reserved;
    m_textTop = std::clamp<LONG>(textTop, 0, MaxFontHeight);
    // Negative heights are valid: they ask for a character height instead of a cell height.
    f.lfHeight = std::clamp<LONG>(h, -MaxFontHeight, MaxFontHeight);
    f.lfWidth = std::clamp<LONG>(w, -MaxFontHeight, MaxFontHeight);
    // Angles are in tenths of a degree, so whole turns drop out: 3700 becomes 100.
    f.lfEscapement = esc % 3600;
    f.lfOrientation = ori % 3600;
    f.lfWeight = std::clamp<LONG>(weight, 0, 1000);
    SetFace(f, std::u16string_view(face.GetString(), static_cast<size_t>(face.GetLength())));
    m_font = f;
    // Keeps the three colour bytes and clears the top byte, which in a COLORREF selects other
    // kinds of colour.
    m_textColor = text & 0xFFFFFF;
    m_background = back & 0xFFFFFF;
    // The old font no longer matches m_font. Column and size are not archived, so a Layout must
    // follow for them to fit.
    m_displayFont.DeleteObject();
}
