/*
 * Renames a list entry in place by laying an edit control over its row. StartEdit selects the row,
 * creates the field, records it in the shared g_state and subclasses it; EndEdit undoes this and,
 * on accept, replaces the entry's text. Enter or Escape in the field becomes a WM_COMMAND to the
 * list, whose WindowProc calls EndEdit, and the queue filter turns presses elsewhere into those
 * same two keys. An edit still open is cancelled before another starts.
 */
#include "framework/checklistboxedit.h"

namespace {

// One in-place edit at a time, program-wide.
struct EditState
{
    HWND edit = nullptr;
    CCheckListBoxEdit* list = nullptr;
    WNDPROC editProc = nullptr;
    QueueMessageFilter next;
    bool filtering = false;
};
EditState g_state;

LRESULT InPlaceProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    WNDPROC own = g_state.editProc;
    if (h == g_state.edit) {
        // Claims every key, so that a dialog around the list does not take Enter and Escape for
        // its own buttons.
        if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
        if (msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            ::SendMessage(::GetParent(h), WM_COMMAND,
                          MAKEWPARAM(IDC_INPLACE_EDIT, wp == VK_RETURN ? INPLACE_ACCEPT : INPLACE_CANCEL),
                          reinterpret_cast<LPARAM>(h));
            // Handling the command normally destroys this field, so the key must not be passed on
            // to its old procedure.
            return 0;
        }
        if (msg == WM_CHAR && (wp == u'\r' || wp == 0x1B)) return 0;
    }
    return own ? ::CallWindowProc(own, h, msg, wp, lp) : ::DefWindowProc(h, msg, wp, lp);
}

bool FilterWhileEditing(MSG& m)
{
    HWND edit = g_state.edit;
    if (edit && m.hwnd != edit) {
        switch (m.message) {
        case WM_LBUTTONDOWN:
            ::SendMessage(edit, WM_KEYDOWN, VK_RETURN, 0);
            break;
        case WM_ACTIVATE:
        case WM_NCLBUTTONDOWN:
        case WM_SYSCOMMAND:
        case WM_INITMENU:
        case WM_RBUTTONDOWN:
            ::SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        default:
            break;
        }
    }
    return g_state.next ? g_state.next(m) : false;
}

}  // namespace

HWND CCheckListBoxEdit::EditField() { return g_state.edit; }

void CCheckListBoxEdit::StartEdit(int y)
{
    if (g_state.edit) g_state.list->EndEdit(false);
    int count = GetCount();
    if (count <= 0) return;
    int topIndex = static_cast<int>(SendMessage(LB_GETTOPINDEX));
    RECT top;
    if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(topIndex), reinterpret_cast<LPARAM>(&top)) == LB_ERR) return;
    int row = top.bottom - top.top;
    if (row <= 0 || y < 0) return;
    // With rows 16 high and entry 3 at the top, y = 40 gives 40 / 16 + 3 = entry 5.
    int index = y / row + topIndex;
    if (index >= count) return;
    SetCurSel(index);
    // Selecting an entry can scroll the list, so the top entry is read again before the field is
    // placed.
    topIndex = static_cast<int>(SendMessage(LB_GETTOPINDEX));
    // For entry 5 with entry 3 on top and rows of 16, t is 34 and b is 49. The field then starts
    // at 31 and is 19 high, covering the row (32 to 48) with a small overlap above and below.
    int t = (index - topIndex) * row + 2, b = t + row - 1;
    HWND edit = ::CreateWindowEx(0, u"EDIT", nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL, top.left,
                                 t - 3, top.right - top.left, b - t + 4, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(IDC_INPLACE_EDIT)), nullptr, nullptr);
    if (!edit) return;
    g_state.edit = edit;
    g_state.list = this;
    g_state.next = AfxSetQueueMessageFilter(&FilterWhileEditing);
    g_state.filtering = true;
    CString text;
    GetText(index, text);
    ::SetWindowText(edit, text);
    ::SetFocus(edit);
    HFONT font = GetFontHandle();
    if (!font) font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    ::SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessage(edit, EM_SETSEL, 0, -1);
    ::ShowWindow(edit, SW_SHOW);
    g_state.editProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InPlaceProc)));
}

void CCheckListBoxEdit::EndEdit(bool accept)
{
    if (g_state.list != this || !g_state.edit) return;
    HWND edit = g_state.edit;
    // The entry being edited is taken to be the selected one, since StartEdit selected it.
    int sel = GetCurSel();
    if (g_state.filtering) {
        AfxSetQueueMessageFilter(std::move(g_state.next));
        g_state.filtering = false;
    }
    g_state.next = nullptr;
    if (accept && sel >= 0) {
        CString text = GetWindowTextString(edit);
        // The new text goes in at sel and pushes the old entry to sel + 1, which is then deleted.
        // If the insertion fails, the old entry stays.
        if (InsertString(sel, text) >= 0) DeleteString(static_cast<UINT>(sel + 1));
    }
    // Cleared before the window is destroyed, so that messages sent during the destruction find no
    // edit to end again.
    g_state.edit = nullptr;
    g_state.list = nullptr;
    ::SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_state.editProc));
    g_state.editProc = nullptr;
    ::DestroyWindow(edit);
    if (sel >= 0) SetCurSel(sel);
    ::SetFocus(m_hWnd);
}

LRESULT CCheckListBoxEdit::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        StartEdit(GET_Y_LPARAM(lp));
        return 0;
    case WM_CHAR:
        if (wp == 5) {
            int sel = GetCurSel();
            RECT r;
            // An entry scrolled out above the view has a negative top, which StartEdit refuses.
            if (sel >= 0 && SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
                StartEdit(r.top);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wp) == IDC_INPLACE_EDIT && HIWORD(wp) == INPLACE_ACCEPT) {
            int sel = GetCurSel();
            // EndEdit replaces the entry with a new one, so its check mark is read first and set
            // again afterwards.
            int check = GetCheck(sel);
            EndEdit(true);
            if (sel >= 0) SetCheck(sel, check);
            return 0;
        }
        if (LOWORD(wp) == IDC_INPLACE_EDIT && HIWORD(wp) == INPLACE_CANCEL) {
            EndEdit(false);
            return 0;
        }
        break;
    case WM_DESTROY:
        // the edit field goes with the list: the program-wide state must not outlive it
        EndEdit(false);
        break;
    default:
        break;
    }
    return CCheckListBox::WindowProc(msg, wp, lp);
}
