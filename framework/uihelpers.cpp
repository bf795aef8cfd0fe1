// Small user-interface helpers.
#include "framework/uihelpers.h"

#include "framework/filepath.h"
#include "framework/lineparser.h"
#include "platform/mfc/ui/appex.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/framewndex.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/menu.h"
#include "platform/win32/paths.h"
#include "resources/praxium/ids/framework_ui.h"

#include <cstdlib>

bool PumpMessages()
{
    MSG msg;
    // The peek leaves the message in the queue, because AfxPumpMessage fetches and dispatches it
    // itself.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // A quit message seen here has only been peeked at, so it is still queued for the outer
        // loop.
        if (msg.message == WM_QUIT) return false;
        if (!AfxPumpMessage()) {
            // the loop saw the quit message: leave it for the thread's own loop
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
    }
    return true;
}

UINT GetModifierFlags()
{
    // A key that is down has the top bit of its state set, which makes the value negative. Ctrl
    // and Shift together give 8 + 4 = 12.
    UINT f = 0;
    if (::GetKeyState(VK_CONTROL) < 0) f |= 8;
    if (::GetKeyState(VK_SHIFT) < 0) f |= 4;
    if (::GetKeyState(VK_MENU) < 0) f |= 0x10;
    return f;
}

bool IsKeyDown(int vk, bool async) { return (async ? ::GetAsyncKeyState(vk) : ::GetKeyState(vk)) < 0; }

bool IsMouseButtonDown()
{
    return ::GetAsyncKeyState(VK_LBUTTON) < 0 || ::GetAsyncKeyState(VK_RBUTTON) < 0 || ::GetAsyncKeyState(VK_MBUTTON) < 0;
}

bool MoveCursorByKey(UINT vk, POINT& pos)
{
    int dx = 0, dy = 0;
    switch (vk) {
    case VK_LEFT: dx = -1; break;
    case VK_UP: dy = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_DOWN: dy = 1; break;
    default: return false;
    }
    // With Ctrl held, Left takes x from 200 to 190, without it to 199. The computed point is
    // stored in pos even where the screen edge stops the cursor itself.
    int step = IsKeyDown(VK_CONTROL) ? 10 : 1;
    ::GetCursorPos(&pos);
    pos.x += dx * step;
    pos.y += dy * step;
    ::SetCursorPos(pos.x, pos.y);
    return true;
}

void SelectAllAndFocus(CWnd* wnd, int childId)
{
    // A null window or an id that the window does not have ends in a null target, and nothing
    // happens.
    CWnd* target = childId ? (wnd ? wnd->GetDlgItem(childId) : nullptr) : wnd;
    if (!target) return;
    target->SendMessage(EM_SETSEL, 0, -1);
    target->SetFocus();
}

void MoveControlDown(CWnd* dialog, int id, int distance)
{
    CWnd* c = dialog ? dialog->GetDlgItem(id) : nullptr;
    if (!c) return;
    CRect r;
    c->GetWindowRect(&r);
    // The rectangle comes in screen coordinates, but a child window is placed in its parent's
    // client coordinates, hence the conversion before the move.
    dialog->ScreenToClient(&r);
    c->SetWindowPos(nullptr, r.left, r.top + distance, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- the prompt dialog -------------------------------------------------------------------------

CLineInputDialog::CLineInputDialog(UINT captionId, UINT promptId, const CString& text, CWnd* parent)
    : CDialog(IDD_LINE_INPUT, parent), m_strText(text), m_nCaptionId(captionId), m_nPromptId(promptId)
{
}

// Runs in both directions: the base OnInitDialog puts m_strText into the edit, and the base OnOK
// reads the edit back into it.
void CLineInputDialog::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, IDC_LINE_INPUT_EDIT, m_strText); }

BOOL CLineInputDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString caption;
    // Caption id 0 falls back to the application's name.
    if (m_nCaptionId) caption.LoadString(m_nCaptionId);
    else if (AfxGetApp()) caption = AfxGetApp()->m_pszAppName;
    SetWindowText(caption);
    CWnd* prompt = GetDlgItem(IDC_LINE_INPUT_PROMPT);
    if (m_nPromptId && prompt) {
        CString text;
        text.LoadString(m_nPromptId);
        prompt->SetWindowText(text);
        // measure the text at the control's width; a longer text pushes the rest down
        CRect r;
        prompt->GetWindowRect(&r);
        ScreenToClient(&r);
        // The width is fixed to the control's and the height starts at 0; DT_CALCRECT draws
        // nothing and fills in the height that the wrapped text needs.
        CRect need(0, 0, r.Width(), 0);
        {
            CClientDC dc(prompt);
            // The control's own font has to be selected, or the text would be measured in the
            // default font of the device context. The old one goes back before the context is
            // released.
            HGDIOBJ old = ::SelectObject(dc, prompt->GetFontHandle());
            ::DrawText(dc, text, text.GetLength(), &need, DT_CALCRECT | DT_WORDBREAK);
            ::SelectObject(dc, old);
        }
        // The dialog only grows. A prompt 13 high whose text needs 39 gives 26: the prompt and the
        // dialog get 26 taller, and the edit and both buttons move down by 26.
        int grow = need.Height() - r.Height();
        if (grow > 0) {
            prompt->SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            for (int id : {IDC_LINE_INPUT_EDIT, IDOK, IDCANCEL}) MoveControlDown(this, id, grow);
            CRect me;
            GetWindowRect(&me);
            SetWindowPos(nullptr, 0, 0, me.Width(), me.Height() + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return TRUE;
}

// On Cancel the caller's text stays as it was.
bool PromptForText(UINT captionId, UINT promptId, CString& text)
{
    CLineInputDialog dlg(captionId, promptId, text);
    if (dlg.DoModal() != IDOK) return false;
    text = dlg.m_strText;
    return true;
}

// ---- menus, files, folders -----------------------------------------------------------------------

void TrackContextMenu(CWnd* wnd, int x, int y, UINT menuId, int defaultItem)
{
    CMenu menu;
    if (!menu.LoadMenu(menuId)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    // One coordinate of -1 is enough to replace both by the cursor position.
    if (x == -1 || y == -1) {
        POINT p;
        ::GetCursorPos(&p);
        x = p.x, y = p.y;
    }
    // TRUE means that defaultItem is a position in the pop-up, not a command id.
    if (defaultItem >= 0) popup->SetDefaultItem(static_cast<UINT>(defaultItem), TRUE);
    // inside an extended frame its context-menu manager shows the menu; the commands still go to
    // the window
    CContextMenuManager* manager = AfxGetContextMenuManager();
    if (manager && wnd && dynamic_cast<CFrameWndEx*>(wnd->GetTopLevelFrame()))
        manager->ShowPopupMenu(popup->m_hMenu, x, y, wnd, TRUE);
    else
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, wnd);
    // Destroying the loaded menu takes its pop-up along, so this has to wait until the tracking
    // call has returned.
    menu.DestroyMenu();
}

// Turns the shell folder ids that callers pass into paths, mostly below HOME. An id outside the
// table gives the same empty result as 0.
static CString SpecialFolder(int id)
{
    const char* home = std::getenv("HOME");
    CString h = home ? CString::FromUtf8(home) : CString(u"/");
    switch (id) {
    case 0: return CString();               // the desktop: everything below the root
    case 0x05: return h + u"/Documents";    // personal documents
    case 0x10: return h + u"/Desktop";      // the desktop folder itself
    case 0x11: return u"/";                 // "my computer"
    case 0x1A: return h + u"/.config";      // application data
    case 0x28: return h;                    // the profile
    default: return CString();
    }
}

bool BrowseForFolder(CWnd* owner, CString& path, UINT titleId, int rootFolder, bool hideNewFolder)
{
    CString title;
    if (titleId) title.LoadString(titleId);
    CString initial;
    if (!path.IsEmpty()) {
        // shortened at its last separator until an existing folder is left
        CString p = path;
        // With only /data existing, /data/gone/x is cut to /data/gone and then to /data, which is
        // preselected. If no separator is left or the rest becomes empty, nothing is preselected.
        for (;;) {
            if (IsDirectory(p)) {
                initial = p;
                break;
            }
            // Both kinds of separator count, and the later one is the place to cut.
            int cut = std::max(p.ReverseFind(u'\\'), p.ReverseFind(u'/'));
            if (cut < 0) break;
            p = p.Left(cut);
            if (p.IsEmpty()) break;
        }
    }
    auto chosen = AfxChooseFolder(owner ? owner->m_hWnd : nullptr, title, initial, SpecialFolder(rootFolder), !hideNewFolder);
    // Cancelling or an empty result leaves the caller's path untouched.
    if (!chosen || chosen->IsEmpty()) return false;
    path = *chosen;
    return true;
}

void FillComboBox(CComboBox* combo, const CString& text, char16_t separator)
{
    if (!combo) return;
    CLineParser p;
    p.Parse(text, separator);
    // The old entries go first, so the box ends up with exactly the parsed fields, in their order.
    combo->ResetContent();
    for (INT_PTR i = 0; i < p.GetSize(); ++i) combo->AddString(p[i]);
}

void FillComboBox(CComboBox* combo, UINT stringId, char16_t separator)
{
    CString text;
    text.LoadString(stringId);
    FillComboBox(combo, text, separator);
}
