/*
 * Turns a static control into a clickable link and opens its target through the shell. Subclassing
 * prepares the underlined font, fits the window to its text and sets up the tooltip. Mouse
 * handling then runs on the hover, pressed and cancelled flags together with the mouse capture,
 * and a click that was not cancelled ends in FollowLink. That calls ShellOpenUrl, which falls back
 * to the registered command for .htm files, with the target quoted as a single argument.
 */
#include "framework/hyperlink.h"

#include "framework/runprogram.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/shell.h"
#include "platform/registry/registry.h"
#include "resources/praxium/ids/framework_app.h"

#include <vector>

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CHyperLink::CHyperLink()
    : m_crLinkColour(RGB(0, 0, 238)), m_crVisitedColour(RGB(85, 26, 139)), m_crHoverColour(::GetSysColor(COLOR_HIGHLIGHT))
{
}

CHyperLink::~CHyperLink() { m_Font.DeleteObject(); }

COLORREF CHyperLink::GetTextColour() const
{
    // Hover wins over visited, so a followed link still lights up under the mouse.
    return m_bOverControl ? m_crHoverColour : m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

HBRUSH CHyperLink::CtlColor(CDC* dc, UINT)
{
    dc->SetTextColor(GetTextColour());
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

void CHyperLink::PreSubclassWindow()
{
    // Without SS_NOTIFY a static control is transparent to hit testing, and its mouse messages
    // would go to the parent.
    ModifyStyle(0, SS_NOTIFY);
    CString text;
    GetWindowText(text);
    // Text and target stand in for each other: a missing target is taken from the caption, a
    // missing caption from the target.
    if (m_strURL.IsEmpty()) m_strURL = text;
    if (text.IsEmpty()) SetWindowText(m_strURL);

    LOGFONTW lf{};
    HFONT base = GetFontHandle();
    if (!base) base = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    ::GetObjectW(base, sizeof(lf), &lf);
    // Only the underline differs from the control's own font, or from the default GUI font when it
    // has none.
    lf.lfUnderline = m_bUnderline ? 1 : 0;
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(&lf);
    SetFont(static_cast<HFONT>(m_Font.GetSafeHandle()));

    // Measures the text with m_Font, so the font has to exist by now.
    PositionWindow();
    m_hLinkCursor = ::LoadCursor(nullptr, IDC_HAND);

    CRect r;
    GetClientRect(&r);
    m_ToolTip.Create(this);
    m_ToolTip.AddTool(this, m_strURL, &r, 1);
}

void CHyperLink::SetURL(const CString& target)
{
    m_strURL = target;
    if (m_hWnd) {
        PositionWindow();
        m_ToolTip.UpdateTipText(m_strURL, this, 1);
    }
}

void CHyperLink::SetVisited(bool visited)
{
    m_bVisited = visited;
    if (m_hWnd) Invalidate();
}

void CHyperLink::PositionWindow()
{
    // Also reached from SetURL, where the font is already made; with auto-size off the window
    // keeps its place and size.
    if (!m_hWnd || !m_bAdjustToFit) return;
    CRect wr;
    GetWindowRect(&wr);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&wr);
    CString text;
    GetWindowText(text);
    CSize ext;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_Font);
        ext = dc.GetTextExtent(text);
        // The old font goes back before the device context is released, so m_Font does not stay
        // selected in it.
        dc.SelectObject(old);
    }
    const DWORD style = GetStyle();
    CRect r = wr;
    if (style & SS_CENTERIMAGE) {
        // Keeps the middle line fixed: top 10, bottom 40 and a text height of 16 give centre 25,
        // then top 17 and bottom 33.
        int centre = (wr.top + wr.bottom) / 2;
        r.top = centre - ext.cy / 2;
        r.bottom = r.top + ext.cy;
    } else {
        r.bottom = r.top + ext.cy;
    }
    // The alignment decides which edge stays put: the centre, the right edge or, for other styles,
    // the left edge.
    const DWORD kind = style & SS_TYPEMASK;
    if (kind == SS_CENTER) {
        int centre = (wr.left + wr.right) / 2;
        r.left = centre - ext.cx / 2;
        r.right = r.left + ext.cx;
    } else if (kind == SS_RIGHT) {
        r.left = wr.right - ext.cx;
    } else {
        r.right = wr.left + ext.cx;
    }
    SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    CRect client(0, 0, r.Width(), r.Height());
    m_ToolTip.DelTool(this, 1);
    m_ToolTip.AddTool(this, m_strURL, &client, 1);
}

void CHyperLink::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CString text;
    GetWindowText(text);
    CFont* old = dc.SelectObject(&m_Font);
    dc.SetTextColor(GetTextColour());
    dc.SetBkMode(TRANSPARENT);
    const DWORD style = GetStyle();
    const DWORD kind = style & SS_TYPEMASK;
    UINT format = DT_SINGLELINE | DT_NOPREFIX | (kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT) |
                  ((style & SS_CENTERIMAGE) ? DT_VCENTER : DT_TOP);
    dc.DrawText(text, &r, format);
    dc.SelectObject(old);
}

void CHyperLink::OnMouseMove(UINT, CPoint pt)
{
    CRect r;
    GetClientRect(&r);
    if (m_bPressed) {
        // leaving the link while the button is down cancels the click
        if (!r.PtInRect(pt)) m_bCancelled = true;
        return;
    }
    // Capture is taken on entry so that moves outside the window still arrive here; the first of
    // them ends the hover state. Without capture the link would stay highlighted after the mouse
    // left.
    if (!m_bOverControl) {
        m_bOverControl = true;
        Invalidate();
        SetCapture();
        OnMouseEnter();
    } else if (!r.PtInRect(pt)) {
        m_bOverControl = false;
        ::ReleaseCapture();
        Invalidate();
    }
}

void CHyperLink::OnLButtonDown(UINT, CPoint)
{
    m_bPressed = true;
    // Each press starts afresh, since the flag may still be set from an earlier cancelled click.
    m_bCancelled = false;
    if (GetCapture() != this) SetCapture();
}

void CHyperLink::OnLButtonUp(UINT, CPoint pt)
{
    // A release without a press that began on this link is not a click.
    if (!m_bPressed) return;
    m_bPressed = false;
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(pt)) m_bCancelled = true;
    m_bOverControl = false;
    ::ReleaseCapture();
    if (CWnd* parent = GetParent()) {
        CRect wr;
        GetWindowRect(&wr);
        parent->ScreenToClient(&wr);
        // OnPaint draws the text with a transparent background, so the parent is asked to erase
        // and repaint the area beneath.
        parent->InvalidateRect(&wr, TRUE);
    }
    Invalidate();
    // Comes last because FollowLink may show a message box; by then the capture is released and
    // the press state is cleared.
    if (!m_bCancelled) FollowLink();
}

BOOL CHyperLink::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_hLinkCursor) {
        ::SetCursor(m_hLinkCursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

UINT CHyperLink::ErrorStringId(INT_PTR result)
{
    // These are ShellExecute result codes, where values up to 32 mean failure; related codes share
    // one text.
    switch (result) {
    case 0:
    case 8: return IDS_HYPERLINK_OUT_OF_MEMORY;
    case 2:
    case 32: return IDS_HYPERLINK_NOT_FOUND;
    case 3: return IDS_HYPERLINK_PATH_NOT_FOUND;
    case 5: return IDS_HYPERLINK_ACCESS_DENIED;
    case 11: return IDS_HYPERLINK_BAD_FORMAT;
    case 26: return IDS_HYPERLINK_SHARING;
    case 27:
    case 31: return IDS_HYPERLINK_NO_ASSOCIATION;
    case 28:
    case 29:
    case 30: return IDS_HYPERLINK_DDE;
    default: return IDS_HYPERLINK_UNKNOWN;
    }
}

void CHyperLink::FollowLink()
{
    INT_PTR result = ShellOpenUrl(m_strURL, SW_SHOWNORMAL);
    if (result > 32) {
        SetVisited(true);
        return;
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
    CString reason, message;
    reason.LoadString(ErrorStringId(result));
    message.LoadString(IDS_HYPERLINK_FAILED);
    message.Replace(u"%1", reason);
    AfxMessageBox(message, MB_ICONEXCLAMATION | MB_OK);
}

CString QuoteCommandLineArgument(const CString& argument)
{
    const std::u16string& a = argument.str();
    // An empty argument is still quoted, otherwise it would vanish from the command line.
    if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos) return argument;
    std::u16string out = u"\"";
    size_t slashes = 0;
    for (char16_t c : a) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            // Backslashes count as escapes only before a quote, so there they are doubled and one
            // more escapes the quote itself: a"b becomes "a\"b". Before other characters they are
            // copied unchanged.
            out.append(slashes * 2 + 1, u'\\');
        } else {
            out.append(slashes, u'\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, u'\\');
    out += u'"';
    return CString(out);
}

namespace {

// The default value of a key under HKEY_CLASSES_ROOT, read whole; false when it cannot be.
bool ReadClassesDefault(const CString& key, CString& value)
{
    HKEY k = nullptr;
    if (win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    bool ok = win32::RegQueryValueEx(k, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    // The first query only yields type and size. If the value grows before the second one, that
    // call fails and the function returns false.
    std::vector<BYTE> data(size + 2, 0);
    if (ok) ok = win32::RegQueryValueEx(k, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    win32::RegCloseKey(k);
    if (!ok) return false;
    std::u16string s(size / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // The stored size usually includes the terminating zero, which must not end up inside the
    // string.
    if (auto z = s.find(u'\0'); z != std::u16string::npos) s.resize(z);
    value = CString(std::move(s));
    return !value.IsEmpty();
}

}  // namespace

INT_PTR ShellOpenUrl(const CString& target, int show)
{
    INT_PTR result = ShellExecute(nullptr, u"open", target, nullptr, nullptr, show);
    if (result > 32) return result;
    CString htmlClass, command;
    // The default value of .htm names a document class, whose open command is read next. If either
    // is missing, the caller gets the shell's original error code.
    if (!ReadClassesDefault(u".htm", htmlClass)) return result;
    if (!ReadClassesDefault(htmlClass + CString(u"\\shell\\open\\command"), command)) return result;
    // The quoted placeholder is tried first so that no opening quote is left behind: "C:\b.exe"
    // "%1" is cut to "C:\b.exe". Whatever follows the placeholder is dropped too.
    int cut = command.Find(u"\"%1\"");
    if (cut < 0) cut = command.Find(u"%1");
    if (cut >= 0) command = command.Left(cut);
    command.TrimRight();
    // the target stays one argument of the browser, whatever blanks or quotes it holds
    command += CString(u" ") + QuoteCommandLineArgument(target);
    return RunCommandLineAsShell(command);
}
