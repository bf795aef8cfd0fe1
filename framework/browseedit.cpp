/*
 * Puts a button into the non-client strip at the right of an edit control and runs a file or
 * folder choice when it is pressed. OnChangeLayout sets the button's width and forces a frame
 * calculation, in which the window procedure cuts that width off the client area. The window
 * procedure also paints the button, follows the mouse over it by means of the capture, and calls
 * OnBrowse on release. The mode decides which dialog opens and which picture is drawn. Choices and
 * drops are reported to the parent through Notify; the parent may destroy the control meanwhile,
 * so the window handle is tested before work goes on.
 */
#include "framework/browseedit.h"

#include "framework/filepath.h"
#include "framework/uihelpers.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/globaldata.h"
#include "platform/mfc/ui/ncdrop.h"
#include "platform/mfc/ui/shell.h"
#include "platform/resources/chain.h"
#include "resources/praxium/ids/framework_tools.h"

#include <algorithm>
#include <vector>

namespace {

// Strip pixels of this colour are left out in both the enabled and the disabled drawing, so the
// button face shows through.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

// The folder part of a path, with its separator ("/a/" of "/a/x.txt"); empty without one.
CString FolderPart(const CString& path)
{
    int slash = path.ReverseFind(u'/');
    return slash < 0 ? CString() : path.Left(slash + 1);
}

// The file's name without folder and extension.
CString TitlePart(const CString& path)
{
    // Without a slash ReverseFind gives -1, and adding 1 starts at the beginning. "/a/x.tar.gz"
    // yields "x.tar", while ".cfg" yields an empty title.
    CString name = path.Mid(path.ReverseFind(u'/') + 1);
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? name : name.Left(dot);
}

// Several paths as one text: the first whole, the others after "; ", without the first one's
// folder when they begin with it.
CString JoinPaths(const std::vector<CString>& paths)
{
    CString text, folder;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i == 0) {
            text = paths[0];
            folder = FolderPart(paths[0]);
            continue;
        }
        text += u"; ";
        const CString& p = paths[i];
        // "/a/x.txt" and "/a/y.txt" become "/a/x.txt; y.txt", while "/b/z.txt" stays whole. The
        // length test keeps a path equal to the folder from shrinking to nothing.
        if (!folder.IsEmpty() && p.GetLength() > folder.GetLength() && p.Left(folder.GetLength()) == folder)
            text += p.Mid(folder.GetLength());
        else
            text += p;
    }
    return text;
}

}  // namespace

// ---- CFECFileDialog ------------------------------------------------------------------------

void CFECFileDialog::OnFileNameChange()
{
    CString spec = GetCurrentSpec(), folder = GetCurrentFolder();
    // With a name buffer of 260 characters, a selection of 250 and a folder of 20 make 270, so
    // both are kept here.
    if (static_cast<DWORD>(spec.GetLength() + folder.GetLength()) > m_ofn.nMaxFile) {
        m_ownFiles = spec;
        m_ownFolder = folder;
        m_bOwnBuffers = true;
    } else {
        // Once the selection fits again the kept copy must go, or DoModal could confirm an
        // outdated one.
        m_ownFiles.Empty();
        m_ownFolder.Empty();
        m_bOwnBuffers = false;
    }
}

INT_PTR CFECFileDialog::DoModal()
{
    m_ownFiles.Empty();
    m_ownFolder.Empty();
    m_bOwnBuffers = false;
    INT_PTR result = CFileDialog::DoModal();
    // A selection too long for the buffer comes back as a cancel with this error code, and the
    // kept copy turns it into a confirmation. A cancel by the user carries no such error and stays
    // a cancel.
    if (result == IDCANCEL && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL && m_bOwnBuffers && !m_ownFiles.IsEmpty())
        return IDOK;
    return result;
}

// ---- CBrowseEdit ---------------------------------------------------------------------------

CBrowseEdit::CBrowseEdit() { LoadDefaultImage(); }
CBrowseEdit::~CBrowseEdit() = default;

void CBrowseEdit::LoadDefaultImage()
{
    m_image.reset();
    m_sizeImage = CSize(0, 0);
    UINT id = GetGlobalData()->Is32BitIcons() ? IDB_BROWSE_BUTTONS : IDB_BROWSE_BUTTONS16;
    auto dib = std::make_unique<CDib>();
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_BITMAP);
    if (!module || !dib->LoadResourceBitmap(module, MAKEINTRESOURCE(id))) {
        // The drawing code falls back to this label when there is no picture; the image size stays
        // zero, which leads to the minimum button width.
        m_strLabel = u"...";
        return;
    }
    m_image = std::move(dib);
    m_sizeImage = CSize(16, 16);
}

BOOL CBrowseEdit::Create(DWORD browseFlags, DWORD exStyle, LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id)
{
    if (!CreateEx(exStyle, u"EDIT", text, style, rect, parent, id)) return FALSE;
    if (!ApplyFlags(browseFlags)) {
        DestroyWindow();
        return FALSE;
    }
    if (parent && parent->GetFontHandle()) SetFont(parent->GetFontHandle(), FALSE);
    ::DragAcceptFiles(m_hWnd, TRUE);
    // Comes after ApplyFlags because the frame calculation and the button rectangle depend on the
    // mode.
    OnChangeLayout();
    return TRUE;
}

bool CBrowseEdit::ApplyFlags(DWORD flags)
{
    m_nFlags = flags;
    // BES_OPENFILE wins over BES_RELATIVE, and with neither a folder is chosen: 0x1002 means
    // saving, 0x0008 a folder.
    if (flags & BES_OPENFILE) m_nMode = ModeOpenFile;
    else if (flags & BES_RELATIVE) m_nMode = ModeSaveFile;
    else m_nMode = ModeFolder;
    if (m_nMode == ModeFolder || m_pFileDialog) return true;
    CString filter;
    filter.LoadString(IDS_ALL_FILES_FILTER);
    bool open = m_nMode == ModeOpenFile;
    // This dialog is not the one OnBrowse shows. It holds options that callers can change through
    // GetFileDialog, and OnBrowse builds a new dialog each time.
    m_pFileDialog = std::make_unique<CFECFileDialog>(open, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter, this);
    DWORD& f = m_pFileDialog->GetOFN().Flags;
    f |= open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT;
    if (flags & BES_MULTISELECT) f |= OFN_ALLOWMULTISELECT;
    if (flags & BES_NOSHORTCUTS) f |= OFN_NODEREFERENCELINKS;
    return true;
}

DWORD CBrowseEdit::GetBrowseFlags() const
{
    DWORD flags = m_nFlags;
    if (m_pFileDialog) {
        DWORD f = m_pFileDialog->m_ofn.Flags;
        // These two bits follow the dialog's present options, which may have changed since
        // creation; the other flags are returned as given.
        flags &= ~(BES_MULTISELECT | BES_NOSHORTCUTS);
        if (f & OFN_ALLOWMULTISELECT) flags |= BES_MULTISELECT;
        if (f & OFN_NODEREFERENCELINKS) flags |= BES_NOSHORTCUTS;
    }
    return flags;
}

void CBrowseEdit::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    ::DragAcceptFiles(m_hWnd, TRUE);
    // Modes 1 to 3 get a picture. None (0) and custom (4) both end up as a custom button labelled
    // "...".
    if (m_nMode >= ModeOpenFile && m_nMode <= ModeFolder) {
        LoadDefaultImage();
        OnChangeLayout();
    } else {
        EnableBrowseButton(TRUE, u"...");
    }
}

void CBrowseEdit::EnableBrowseButton(BOOL enable, LPCTSTR label)
{
    if (!m_hWnd || !label) AfxThrowInvalidArgException();
    // In custom mode OnBrowse opens no dialog, so the parent has to act on BEN_BROWSE.
    m_nMode = enable ? ModeCustom : ModeNone;
    m_strLabel = label;
    // The picture takes precedence when drawing, so it has to go for the label to appear.
    m_image.reset();
    m_sizeImage = CSize(0, 0);
    OnChangeLayout();
}

void CBrowseEdit::SetFileMode(UINT filterId, LPCTSTR defExt, BOOL open)
{
    // These values are used at the next OnBrowse. A filter id of 0 leaves just the all-files
    // entry.
    m_nFilterId = filterId;
    m_strDefExt = defExt ? defExt : u"";
    m_nMode = open ? ModeOpenFile : ModeSaveFile;
}

void CBrowseEdit::OnChangeLayout()
{
    // A 16-pixel picture gives 24, a label with image size 0 gives the minimum of 20. The width
    // must be set before the frame change below, since WM_NCCALCSIZE subtracts it.
    m_nButtonWidth = std::max(20, static_cast<int>(m_sizeImage.cx) + 8);
    if (!m_hWnd) return;
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_nMode == ModeNone) {
        m_rectButton = CRect();
        return;
    }
    CRect window;
    GetWindowRect(&window);
    ScreenToClient(&window);
    // The rectangle is in client coordinates although it lies outside the client area: for a
    // borderless window 200 wide and a button of 24, the client area ends at 176 and the button
    // spans 176 to 200.
    m_rectButton = CRect(window.right - m_nButtonWidth, window.top, window.right, window.bottom);
}

// Expects screen coordinates, as hit-test and non-client messages carry them; positions from
// client messages have to be converted first.
bool CBrowseEdit::OverButton(POINT screen) const
{
    if (m_nMode == ModeNone || !m_hWnd) return false;
    POINT p = screen;
    ScreenToClient(&p);
    return m_rectButton.PtInRect(p) != FALSE;
}

// The button is not part of the client area, so RDW_FRAME is needed to get it painted;
// RDW_UPDATENOW shows a press at once.
void CBrowseEdit::RedrawButton() { RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); }

void CBrowseEdit::EndPress()
{
    // The flags are cleared before the release because ReleaseCapture sends WM_CAPTURECHANGED
    // immediately, and that handler would otherwise reset and redraw as well.
    m_bPressed = m_bHighlighted = m_bCaptured = false;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CBrowseEdit::OnDrawBrowseButton(CDC* dc, CRect rect, BOOL pressed, BOOL highlighted)
{
    HDC h = dc->GetSafeHdc();
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    if (highlighted && !pressed) face = RGB(229, 241, 251);  // the toolkit's hover tint
    HBRUSH faceBrush = ::CreateSolidBrush(face);
    ::FillRect(h, &rect, faceBrush);
    ::DeleteObject(faceBrush);
    RECT edge = rect;
    ::DrawEdge(h, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, pressed ? BF_RECT | BF_FLAT : BF_RECT);
    int shift = pressed ? 1 : 0;
    if (m_image) {
        // The pictures stand side by side, 16 pixels wide, so saving (index 1) uses columns 16 to
        // 31 of the strip.
        int index = m_nMode == ModeOpenFile ? 0 : m_nMode == ModeSaveFile ? 1 : m_nMode == ModeFolder ? 2 : 3;
        int x = rect.left + (rect.Width() - m_sizeImage.cx) / 2 + shift;
        int y = rect.top + (rect.Height() - m_sizeImage.cy) / 2 + shift;
        HDC mem = ::CreateCompatibleDC(h);
        HGDIOBJ old = ::SelectObject(mem, static_cast<HBITMAP>(m_image->m_hObject));
        if (IsWindowEnabled()) {
            ::TransparentBlt(h, x, y, m_sizeImage.cx, m_sizeImage.cy, mem, index * 16, 0, 16, 16, kMaskColour);
        } else {
            // a quarter of the selection colour over the picture, as a disabled image list draws
            COLORREF blend = ::GetSysColor(COLOR_HIGHLIGHT);
            for (int py = 0; py < 16; ++py)
                for (int px = 0; px < 16; ++px) {
                    COLORREF c = ::GetPixel(mem, index * 16 + px, py);
                    if (c == kMaskColour || c == CLR_INVALID) continue;
                    // Three parts picture to one part selection colour: 200 mixed with 100 gives
                    // (600 + 100) / 4 = 175.
                    auto mix = [](int a, int b) { return (a * 3 + b) / 4; };
                    ::SetPixelV(h, x + px, y + py,
                                RGB(mix(GetRValue(c), GetRValue(blend)), mix(GetGValue(c), GetGValue(blend)),
                                    mix(GetBValue(c), GetBValue(blend))));
                }
        }
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    } else if (!m_strLabel.IsEmpty()) {
        RECT r = rect;
        ::InflateRect(&r, -1, -2);
        ::OffsetRect(&r, shift, -2 + shift);
        HGDIOBJ oldFont = ::SelectObject(h, ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetTextColor(h, ::GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        ::SetBkMode(h, TRANSPARENT);
        ::DrawText(h, m_strLabel, m_strLabel.GetLength(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(h, oldFont);
    }
}

// Sends synchronously, so the record can live on the stack, and copies back the text the parent
// may have replaced. Without a parent the answer is 0, the same as unhandled. No member is touched
// after SendMessage, since the control may be gone by then.
LRESULT CBrowseEdit::Notify(UINT code, CString& text)
{
    CWnd* parent = GetParent();
    if (!parent) return 0;
    BROWSEEDITNOTIFY nm;
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.pEdit = this;
    nm.text = text;
    LRESULT r = parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    text = nm.text;
    return r;
}

void CBrowseEdit::OnBrowse()
{
    // Kept in a local because the parent or the dialog's message loop may destroy the control;
    // IsWindow then tells whether to go on.
    HWND self = m_hWnd;
    CString text;
    GetWindowText(text);
    if (GetParent()) {
        CString answer = text;
        // A non-zero answer ends the browse here: the parent's text is shown, no dialog opens and
        // no BEN_AFTERBROWSE follows.
        if (Notify(BEN_BROWSE, answer)) {
            SetWindowText(answer);
            return;
        }
        if (!::IsWindow(self)) return;
    }
    if (m_nMode == ModeOpenFile || m_nMode == ModeSaveFile) {
        CString compare = text;
        CString title = TitlePart(text);
        title.Trim();
        // With a blank title, as in "/a/", whatever path is chosen counts as a change. Otherwise
        // choosing the text already shown sets nothing and notifies nobody.
        if (title.IsEmpty()) compare.Empty();
        CString filter, all;
        if (m_nFilterId) filter.LoadString(m_nFilterId);
        all.LoadString(AFX_IDS_ALLFILTER);
        // The all-files entry comes last and closes the list with "||", so a filter resource must
        // end in a single "|".
        filter += all + u"|*.*||";
        bool open = m_nMode == ModeOpenFile;
        DWORD flags = OFN_HIDEREADONLY | OFN_EXPLORER | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
        // the owned dialog's options carry the multiple selection and the shortcut rule
        if (m_pFileDialog) flags |= m_pFileDialog->m_ofn.Flags & (OFN_ALLOWMULTISELECT | OFN_NODEREFERENCELINKS);
        CFECFileDialog dlg(open, m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strDefExt), nullptr, flags, filter,
                           this);
        // The record holds a pointer into m_strInitialFolder, which therefore must not change
        // while the dialog is open.
        if (!m_strInitialFolder.IsEmpty()) dlg.m_ofn.lpstrInitialDir = m_strInitialFolder;
        if (dlg.DoModal() == IDOK && ::IsWindow(self)) {
            std::vector<CString> chosen = dlg.GetFiles();
            if (!(flags & OFN_ALLOWMULTISELECT) && chosen.size() > 1) chosen.resize(1);
            // Done before the comparison below, because after an earlier choice the edit already
            // shows the relative form.
            if (m_nFlags & BES_RELATIVE)
                for (CString& p : chosen) MakeRelativePath(p, m_strInitialFolder);
            CString path = JoinPaths(chosen);
            if (!path.IsEmpty() && path != compare) {
                SetWindowText(path);
                // Text set from code does not count as a user edit, so the modify flag is set by
                // hand after it.
                SetModify(TRUE);
                OnAfterUpdate();
                if (GetParent()) Notify(BEN_AFTERBROWSE, path);
            }
        }
        if (!::IsWindow(self)) return;
        if (CWnd* parent = GetParent()) parent->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    } else if (m_nMode == ModeFolder) {
        CString path = text;
        if (BrowseForFolder(this, path, 0, 0, !m_bAllowNewFolder)) {
            // "/a" becomes "/a/" and "/a/" stays. Testing for empty first avoids reading index -1.
            if ((m_nFlags & BES_FOLDERSLASH) && (path.IsEmpty() || path[path.GetLength() - 1] != u'/')) path += u"/";
            // Here the parent is told before the edit changes, and through a copy, so what it
            // writes into the text is dropped.
            CString sent = path;
            Notify(BEN_AFTERBROWSE, sent);
            if (!::IsWindow(self)) return;
            SetWindowText(path);
        } else {
            CString empty;
            Notify(BEN_AFTERBROWSE, empty);
            if (!::IsWindow(self)) return;
        }
    }
    SetFocus();
}

void CBrowseEdit::OnAfterUpdate()
{
    CWnd* owner = GetOwner();
    if (!owner) owner = GetParent();
    if (!owner) return;
    WPARAM id = static_cast<WPARAM>(GetDlgCtrlID());
    // Posted rather than sent, so the owner handles both after the current message; the
    // BEN_AFTERBROWSE that OnBrowse sends arrives earlier.
    owner->PostMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
    owner->PostMessage(WM_COMMAND, MAKEWPARAM(id, EN_UPDATE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CBrowseEdit::OnDropFiles(HDROP drop)
{
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    if (!(GetBrowseFlags() & BES_MULTISELECT)) count = std::min(count, 1u);
    bool resolve = m_nMode == ModeOpenFile && !(GetBrowseFlags() & BES_NOSHORTCUTS);
    std::vector<CString> paths;
    for (UINT i = 0; i < count; ++i) {
        // read whole: a path has no length limit here
        UINT length = ::DragQueryFile(drop, i, nullptr, 0);
        // The length leaves out the terminating null, which DragQueryFile writes as well; the
        // extra character holds it and the resize removes it.
        std::u16string buffer(length + 1, u'\0');
        ::DragQueryFile(drop, i, buffer.data(), length + 1);
        buffer.resize(length);
        CString path(buffer);
        // A shortcut whose target cannot be resolved keeps its own path.
        if (resolve && AfxIsShortcut(path))
            if (auto target = AfxResolveShortcut(path)) path = *target;
        paths.push_back(path);
    }
    ::DragFinish(drop);
    // DragFinish has released the drop handle, so from here on the copied paths are used.
    CString text = JoinPaths(paths);
    HWND self = m_hWnd;
    LRESULT taken = GetParent() ? Notify(BEN_DROPFILES, text) : 0;
    // On a zero answer the edit takes the text as Notify returned it, with the parent's changes.
    if (!taken && ::IsWindow(self)) SetWindowText(text);
}

LRESULT CBrowseEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Non-client mouse messages carry screen coordinates. For client messages this same value is
    // in client coordinates and must pass through clientToScreen.
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    auto clientToScreen = [&] {
        POINT p = screen;
        ClientToScreen(&p);
        return p;
    };
    switch (message) {
    case WM_NCCALCSIZE: {
        LRESULT r = CEdit::WindowProc(message, wParam, lParam);
        if (m_nMode != ModeNone) {
            // When wParam is FALSE, lParam points to a single RECT, which lies where rgrc[0] does,
            // so one cast serves both forms.
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            // Stops at the left edge so that the client width cannot turn negative: left 0, right
            // 15 and a button of 24 give 0, not -9.
            p->rgrc[0].right = std::max(p->rgrc[0].left, p->rgrc[0].right - m_nButtonWidth);
        }
        return r;
    }
    case WM_NCHITTEST:
        // Posing as a caption makes clicks on the strip arrive as WM_NC messages. The handlers
        // below keep them from the default handling, which would start moving the window.
        if (OverButton(screen)) return HTCAPTION;
        break;
    case WM_NCPAINT: {
        LRESULT r = CEdit::WindowProc(message, wParam, lParam);
        if (m_nMode != ModeNone && !m_rectButton.IsRectEmpty()) {
            // the button in window coordinates
            CRect window;
            GetWindowRect(&window);
            POINT origin{0, 0};
            ClientToScreen(&origin);
            CRect rect = m_rectButton;
            // A window device context counts from the window's corner: with a 2-pixel border,
            // client x 176 becomes 178.
            rect.OffsetRect(origin.x - window.left, origin.y - window.top);
            CWindowDC dc(this);
            // Keeps an override of OnDrawBrowseButton from painting outside the button.
            HRGN clip = ::CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
            ::SelectClipRgn(dc.GetSafeHdc(), clip);
            OnDrawBrowseButton(&dc, rect, m_bPressed, m_bHighlighted);
            ::SelectClipRgn(dc.GetSafeHdc(), nullptr);
            ::DeleteObject(clip);
        }
        return r;
    }
    case WM_NCMOUSEMOVE:
        if (!m_bCaptured && OverButton(screen)) {
            // The hover takes the capture so that leaving the button is noticed; further moves
            // then arrive as WM_MOUSEMOVE.
            if (::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
            if (!m_bHighlighted) {
                m_bHighlighted = true;
                RedrawButton();
            }
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_bCaptured) {
            bool over = OverButton(clientToScreen());
            // While the mouse button is held, leaving the browse button raises it and coming back
            // presses it again; the press ends on release.
            if (over != m_bPressed) {
                m_bPressed = over;
                RedrawButton();
            }
            return 0;
        }
        if (m_bHighlighted && ::GetCapture() == m_hWnd) {
            if (!OverButton(clientToScreen())) {
                m_bHighlighted = false;
                ::ReleaseCapture();
                RedrawButton();
            }
            return 0;
        }
        break;
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN: {
        // A press on the button comes as a client message when the hover holds the capture, and as
        // a non-client one otherwise.
        POINT p = message == WM_LBUTTONDOWN ? clientToScreen() : screen;
        if (m_nMode != ModeNone && OverButton(p)) {
            SetFocus();
            m_bPressed = m_bCaptured = true;
            ::SetCapture(m_hWnd);
            RedrawButton();
            return 0;
        }
        if (message == WM_LBUTTONDOWN && m_bHighlighted && ::GetCapture() == m_hWnd) {
            // a click beside the button while the hover held the mouse
            m_bHighlighted = false;
            ::ReleaseCapture();
            RedrawButton();
        }
        break;
    }
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
        if (m_bCaptured) {
            bool over = OverButton(message == WM_LBUTTONUP ? clientToScreen() : screen);
            EndPress();
            RedrawButton();
            // The capture and pressed look end first, because OnBrowse may run a modal dialog and
            // the control may be gone when it returns.
            if (over) OnBrowse();
            return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK:
        if (OverButton(screen)) return 0;
        break;
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
        // Swallowed so that the edit's context menu does not open over the button; the client pair
        // below does the same while the capture is held.
        if (m_nMode != ModeNone && OverButton(screen)) return 0;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        if (m_nMode != ModeNone && ::GetCapture() == m_hWnd && OverButton(clientToScreen())) return 0;
        break;
    case WM_CANCELMODE:
        if (IsWindowEnabled() && ::GetCapture() == m_hWnd) ::ReleaseCapture();
        m_bPressed = m_bHighlighted = m_bCaptured = false;
        RedrawButton();
        break;
    case WM_CAPTURECHANGED:
        // Setting the capture again on this same window, as a press after a hover does, names the
        // window itself and must not end the press.
        if (reinterpret_cast<HWND>(lParam) != m_hWnd && (m_bHighlighted || m_bCaptured)) {
            m_bPressed = m_bHighlighted = m_bCaptured = false;
            RedrawButton();
        }
        break;
    case WM_SYSKEYDOWN:
        // Alt with the Down or Right key browses from the keyboard.
        if (m_nMode != ModeNone && (wParam == VK_DOWN || wParam == VK_RIGHT)) {
            OnBrowse();
            return 0;
        }
        break;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    default: break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
