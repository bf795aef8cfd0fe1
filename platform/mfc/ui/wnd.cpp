// Command targets, update handlers and the window object.
#include "platform/mfc/ui/wnd.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/treectrl.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/mfc/ui/qt/paint_bridge.h"
#include "platform/gdi/cdc.h"
#include "platform/win32/library.h"

#include <QApplication>
#include <QCursor>

#include <unordered_map>
#include <vector>

using namespace mfcui;

// ---- command targets -------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The zero entry ends the table: the search loops run until they meet an entry whose pfn is
    // null, so a table without it would be read past its end.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    // A null pfnGetBaseMap marks the root of the chain. Searches climb from the most derived
    // class's map and stop here.
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// A class's map chain and the entry it gives for a message, code and id. The maps are constant;
// only registered messages (0xC000 and up) take their numbers at run time and are not kept.
struct EntryKey
{
    // The address of the first map stands for the class, so objects of one class share their
    // cached answers.
    const AFX_MSGMAP* map;
    UINT message, code, id;
    bool operator==(const EntryKey&) const = default;
};

struct EntryKeyHash
{
    size_t operator()(const EntryKey& k) const
    {
        size_t h = std::hash<const void*>()(k.map);
        // Multiplying after each field makes the order count, so message 1 with code 2 does not
        // hash like message 2 with code 1.
        for (UINT v : {k.message, k.code, k.id}) h = (h ^ v) * 0x100000001B3ull;
        return h;
    }
};

// Walks from the most derived map towards the base, and within a map from top to bottom, so a
// derived class's entry hides a base entry for the same message. The result points into the maps'
// own tables and is valid as long as they are; null means that no class in the chain handles the
// message.
const AFX_MSGMAP_ENTRY* SearchMaps(const AFX_MSGMAP* first, UINT message, UINT code, UINT id)
{
    for (const AFX_MSGMAP* map = first; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->pRegistered) {
                // An entry for a registered message holds a pointer to the number, which is read
                // at each search. Code and id play no part for it, and it is never compared as an
                // ordinary entry, hence the continue below.
                if (message >= 0xC000 && *e->pRegistered == message) return e;
                continue;
            }
            // An entry covers a range of ids: one with nID 100 and nLastID 110 takes id 105.
            // Callers looking for plain window messages pass 0 for both code and id.
            if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
        }
    }
    return nullptr;
}

}  // namespace

// Answers from two caches before it searches: a small array indexed by message, then a hash table.
// A null answer is cached like any other, so messages without a handler, which are sent on to
// default processing, are also cheap to look up.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    const AFX_MSGMAP* first = GetMessageMap();
    if (message >= 0xC000) return SearchMaps(first, message, code, id);
    // every message a window gets walks its class's chain of maps otherwise; per thread, so no lock
    thread_local std::unordered_map<EntryKey, const AFX_MSGMAP_ENTRY*, EntryKeyHash> t_found;
    // The count of freed libraries that this thread's caches were last checked against. Each
    // thread compares and clears its own copy at its next lookup, so no thread touches another's
    // cache.
    thread_local unsigned long t_librariesFreed = 0;
    // a plug-in's maps go with its library, and another may be loaded where they were
    const unsigned long freed = win32::LibrariesFreed();
    const bool libraryWent = freed != t_librariesFreed;
    // Both caches must be emptied before either is consulted. A new library's map could have the
    // address of an old one, and its key would then match an entry whose memory is gone.
    if (libraryWent) {
        t_found.clear();
        t_librariesFreed = freed;
    }
    const EntryKey key{first, message, code, id};
    // the last answers for each message in front of the table: a window's messages repeat
    struct Recent
    {
        EntryKey key{nullptr, 0, 0, 0};
        const AFX_MSGMAP_ENTRY* entry = nullptr;
    };
    // One slot for each index, with the newest answer replacing the older. WM_PAINT (0x000F) gives
    // slot 15, and WM_TIMER (0x0113) gives (0x113 ^ 0x11) & 15 = 2. Messages that share a slot
    // push each other out and are then found in the table.
    thread_local Recent t_recent[16];
    Recent& recent = t_recent[(message ^ (message >> 4)) & 15];
    if (libraryWent)
        for (Recent& r : t_recent) r = Recent{};
    // An unused slot holds a null map and zeros, which would equal a key built from a null map;
    // testing key.map keeps that from passing as an answer. The entry returned may be null,
    // meaning a search already found no handler.
    if (recent.key == key && key.map) return recent.entry;
    const AFX_MSGMAP_ENTRY* e;
    if (auto it = t_found.find(key); it != t_found.end()) {
        e = it->second;
    } else {
        // Dropping the whole table costs only repeated searches. The recent slots stay usable,
        // because they hold pointers into the message maps and not into this table.
        if (t_found.size() >= 16384) t_found.clear();  // notification codes and ids are many: bounded
        e = SearchMaps(first, message, code, id);
        t_found.emplace(key, e);
    }
    recent = {key, e};
    return e;
}

// Routes a command, a control notification or an update request through this object's maps. It
// walks the chain itself instead of calling FindMessageEntry, because a handler may decline and
// the search must then go on from the next entry. With info given it only reports who would handle
// the command and runs nothing.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info)
{
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    // For a WM_NOTIFY notification OnNotify packs the message number in the high word and the low
    // half of the code in the low word. The update request is ruled out first, so that its value
    // is never taken apart this way.
    if (nCode != CN_UPDATE_COMMAND_UI && HIWORD(static_cast<DWORD>(nCode)) == WM_NOTIFY) {
        message = WM_NOTIFY;
        code = LOWORD(static_cast<DWORD>(nCode));
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // notification codes are negative: the command word keeps their low half only
            UINT entryCode = message == WM_NOTIFY ? LOWORD(e->nCode) : e->nCode;
            if (e->pRegistered || e->nMessage != message || entryCode != code || nID < e->nID || nID > e->nLastID)
                continue;
            // The query form used by CCmdUI::DoUpdate: the first matching entry answers it, and
            // the handler is not called.
            if (info) {
                info->pTarget = this;
                info->pEntry = e;
                return TRUE;
            }
            AfxMsgCall c;
            c.message = message;
            c.nID = nID;
            c.pExtra = pExtra;
            // Cleared before the call so that only this handler's own wish to continue counts. If
            // the handler sets it, the function returns FALSE at once, without trying further
            // entries in this object, and the caller may route the update elsewhere.
            if (nCode == CN_UPDATE_COMMAND_UI) static_cast<CCmdUI*>(pExtra)->m_bContinueRouting = FALSE;
            e->pfn(this, c);
            if (nCode == CN_UPDATE_COMMAND_UI) return !static_cast<CCmdUI*>(pExtra)->m_bContinueRouting;
            if (!c.handled) continue;  // an "_EX" handler passed it on
            return TRUE;
        }
    }
    return FALSE;
}

void CCmdTarget::BeginWaitCursor()
{
    // Qt needs its application object before a cursor can be overridden, so that comes first. The
    // override cursors form a stack: each call here needs its own EndWaitCursor.
    EnsureApp();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCmdTarget::EndWaitCursor()
{
    // The test lets a surplus call pass without effect when no override is in force.
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CCmdTarget::RestoreWaitCursor()
{
    // Sets the wait cursor only when no override is left, so calling it repeatedly does not deepen
    // the stack and needs no extra EndWaitCursor.
    if (!QApplication::overrideCursor()) BeginWaitCursor();
}

// ---- update handlers -------------------------------------------------------------------------

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu) {
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        // The focus has to leave the control before it is disabled; otherwise it would rest on a
        // window that takes no keyboard input. With no parent or no next tab stop the control is
        // disabled all the same.
        if (!on && CWnd::GetFocus() == m_pOther) {
            if (CWnd* next = m_pOther->GetParent() ? m_pOther->GetParent()->GetNextDlgTabItem(m_pOther) : nullptr)
                next->SetFocus();
        }
        m_pOther->EnableWindow(on);
    }
    // Tells DoUpdate that the handler has decided the state, so the automatic enabling by presence
    // of a command handler does not overrule it.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    // A menu item knows only checked and unchecked, so a nonzero value checks it. A button
    // receives the value unchanged, which lets 2 select the indeterminate state; a control that
    // does not report itself as a button is left alone.
    if (m_pMenu) {
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
}

void CCmdUI::SetRadio(BOOL on)
{
    if (m_pMenu) {
        // The group given is this one item, first and last being the same index, so neighbouring
        // items keep their marks. When switching off, the index to mark lies outside that group,
        // and the next line removes the check explicitly.
        m_pMenu->CheckMenuRadioItem(m_nIndex, m_nIndex, on ? m_nIndex : static_cast<UINT>(-1), MF_BYPOSITION);
        if (!on) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
    } else {
        SetCheck(on ? 1 : 0);
    }
}

void CCmdUI::SetText(LPCTSTR text)
{
    if (m_pMenu) {
        // ModifyMenu replaces the item's flags along with its text, so the grey, disabled and
        // checked bits are read first and passed back in.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    } else if (m_pOther) {
        CString old;
        m_pOther->GetWindowText(old);
        // Update handlers run again and again while a window is idle; setting an unchanged text
        // each time would make the control repaint for nothing.
        if (old != CString(text)) m_pOther->SetWindowText(text);
    }
}

// Offers this item to the target's update handler. If none takes it and the caller asked for it,
// the item is enabled exactly when the target has a handler for the command itself. An id with an
// ON_COMMAND entry but no update entry is thus enabled, and one with neither is disabled. The
// return value tells only whether an update handler took it.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and invalid ids
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // m_bEnableChanged covers a handler that called Enable and then asked for routing to continue:
    // handled is FALSE then, yet its choice must stand.
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info));
    }
    return handled;
}

// ---- window objects --------------------------------------------------------------------------

namespace {
// The messages being handled on this thread, innermost last, since a handler may send further
// messages. Default and the reflecting handlers read the top one. A push may move the records, so
// a pointer or reference to one must not be used after a nested message could have been sent.
thread_local std::vector<MSG> t_msgStack;
}

CWnd* AfxWndFromHandle(HWND h) { return CWnd::FromHandle(h); }

CDC* AfxDCFromHandle(HDC h) { return h ? CDC::FromHandle(h) : nullptr; }

// The window procedure of windows with an attached object. It records the message for Default,
// hands it to the object's WindowProc, turns exceptions into a result and, after WM_NCDESTROY,
// separates the object from the window. A window without an object gets default processing.
LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = W(hwnd);
    CWnd* obj = w ? w->cwnd : nullptr;
    if (!obj) return ::DefWindowProc(hwnd, msg, wParam, lParam);
    // made in place: a copy of the whole record costs more than the rest of a short message
    MSG& m = t_msgStack.emplace_back();
    // The record must be complete before WindowProc runs, since a nested message may grow the
    // vector and leave this reference dangling.
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    LRESULT r = 0;
    try {
        r = obj->WindowProc(msg, wParam, lParam);
    } catch (const CUserException&) {
        // A user exception ends the handling quietly, which is why it is caught ahead of
        // CException and its report. For WM_CREATE the result is -1, which makes the creation
        // fail; 0 would let a half-built window live on.
        r = msg == WM_CREATE ? -1 : 0;
    } catch (const CException& e) {
        // a handler's failure ends the handling of this message, not the program
        e.ReportError();
        r = msg == WM_CREATE ? -1 : 0;
    } catch (const std::exception& e) {
        CException::Report(CString(e.what()), MB_ICONERROR);
        r = msg == WM_CREATE ? -1 : 0;
    }
    // Reached after a normal return and after each caught exception, so pushes and pops stay
    // paired. It comes before PostNcDestroy, which therefore no longer sees this message as the
    // current one.
    t_msgStack.pop_back();
    if (msg == WM_NCDESTROY) {
        // The record is looked up again, because the handlers may have changed or removed it. If
        // the object was detached or replaced meanwhile, nothing here applies to it.
        Window* still = W(hwnd);
        if (still && still->cwnd == obj) {
            still->cwnd = nullptr;
            // The former procedure goes back in place before the object lets go, since after that
            // no object stands behind AfxWndProc for this window.
            if (obj->m_pfnSuper) still->proc = obj->m_pfnSuper;
            obj->m_hWnd = nullptr;
            // The application must not keep a pointer to its main window's object past this point;
            // losing that window also ends the message loop.
            bool wasMain = AfxGetApp() && AfxGetApp()->m_pMainWnd == obj;
            if (wasMain) {
                AfxGetApp()->m_pMainWnd = nullptr;
                ::PostQuitMessage(0);
            }
            // Must be the last use of obj: an override commonly deletes the object here. The links
            // from the window and the application are already cleared, so neither is left pointing
            // at freed memory.
            obj->PostNcDestroy();
        }
    }
    return r;
}

CWnd::~CWnd()
{
    // Only the attached object takes its window down. The temporary wrappers made by FromHandle
    // are never stored in cwnd, so destroying one leaves the window alone. Derived parts are
    // already gone here, so virtual calls during this destruction reach CWnd's versions and not a
    // derived class's.
    if (m_hWnd && W(m_hWnd) && W(m_hWnd)->cwnd == this) {
        // the object goes first: take the window down with it
        HWND h = m_hWnd;
        ::DestroyWindow(h);
    }
}

// Gives only an object attached by the program, and null for a window that has at most a temporary
// wrapper. Reflection and the search for frames rely on this, as a wrapper has no handlers of the
// program's own classes.
CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    Window* w = W(hwnd);
    return w ? w->cwnd : nullptr;
}

// The wrapper of a window without a permanent object has the class of its control, so that the
// usual casts of GetDlgItem's result to the control's class hold.
static std::unique_ptr<CWnd> MakeWrapper(Builtin kind)
{
    switch (kind) {
    case Builtin::Button: return std::make_unique<CButton>();
    case Builtin::Edit: return std::make_unique<CEdit>();
    case Builtin::Static: return std::make_unique<CStatic>();
    case Builtin::ListBox: return std::make_unique<CListBox>();
    case Builtin::ComboBox: return std::make_unique<CComboBox>();
    case Builtin::ScrollBar: return std::make_unique<CScrollBar>();
    case Builtin::UpDown: return std::make_unique<CSpinButtonCtrl>();
    case Builtin::Progress: return std::make_unique<CProgressCtrl>();
    case Builtin::Trackbar: return std::make_unique<CSliderCtrl>();
    case Builtin::Tab: return std::make_unique<CTabCtrl>();
    case Builtin::TreeView: return std::make_unique<CTreeCtrl>();
    case Builtin::Animate: return std::make_unique<CAnimateCtrl>();
    default: return std::make_unique<CWnd>();
    }
}

// Returns the attached object if there is one, otherwise a wrapper made on first use and kept in
// the window's record. Repeated calls give the same pointer, but it belongs to that record:
// callers must not delete it or keep it beyond the window's life.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    Window* w = W(hwnd);
    if (!w) return nullptr;
    if (w->cwnd) return w->cwnd;
    if (!w->temp) {
        w->temp = MakeWrapper(w->cls->builtin);
        // Only the handle is set, not w->cwnd. The wrapper can thus call functions on the window,
        // but the window's messages do not pass through it.
        w->temp->m_hWnd = hwnd;
    }
    return w->temp.get();
}

// Links object and window in both directions but leaves the window procedure as it is;
// SubclassWindow is the call that also redirects messages. A window takes one object at a time, so
// a second Attach fails.
BOOL CWnd::Attach(HWND hwnd)
{
    Window* w = W(hwnd);
    if (!w || w->cwnd) return FALSE;
    w->cwnd = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (Window* w = W(h)) {
        // The window's link is cleared only if it leads to this object; a temporary wrapper must
        // not cut off the real one. The window itself lives on, and its handle goes back to the
        // caller.
        if (w->cwnd == this) w->cwnd = nullptr;
    }
    m_hWnd = nullptr;
    return h;
}

// Attaches the object and puts AfxWndProc in front of the window's procedure, which is kept in
// m_pfnSuper so that unhandled messages still reach it. FALSE means that the handle is unknown,
// that the window already has an object, or that it vanished on the way.
BOOL CWnd::SubclassWindow(HWND hwnd)
{
    Window* w = W(hwnd);
    if (!w || !Attach(hwnd)) return FALSE;
    PreSubclassWindow();
    // If AfxWndProc is already in place, m_pfnSuper must stay unset. Saving AfxWndProc there would
    // make default processing call back into the same object without end.
    if (w->proc != &AfxWndProc) {
        m_pfnSuper = w->proc;
        w->proc = &AfxWndProc;
        // a frame recomputed before the new procedure saw it is asked for once more
        if (w->ncCalc) {
            RelayoutFrame(w);
            // Recomputing the frame can run handlers that destroy the window, so w must not be
            // used again until the handle has been looked up.
            if (!W(hwnd)) return FALSE;
        }
    }
    // a control that paints itself takes over from the toolkit widget
    if (w->control && FindMessageEntry(WM_PAINT, 0, 0)) {
        w->customPaint = true;
        if (w->control->widget) w->control->widget->hide();
        RelayoutFrame(w);
        ::InvalidateRect(hwnd, nullptr, TRUE);
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND h = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    Window* w = W(m_hWnd);
    // With no saved procedure the current one stays; should that be AfxWndProc, it falls back to
    // default processing once Detach has removed the object.
    if (w && m_pfnSuper) w->proc = m_pfnSuper;
    m_pfnSuper = nullptr;
    return Detach();
}

// Called before creation so that an override can change the structure; returning FALSE cancels the
// window. Without a class name a default one is supplied, whose string stays valid because
// AfxRegisterWndClass keeps it. CS_DBLCLKS is needed to receive double clicks, and a system colour
// used as a brush is passed as its index plus one, so that colour 0 differs from no brush.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                                           reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    return TRUE;
}

// Creates the window with this object behind it. The object is linked while ::CreateWindowEx runs,
// through the hook set around that call, so it can already answer WM_CREATE. After a failure the
// object may have deleted itself in PostNcDestroy, so none of its members may be used then.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU idOrMenu, LPVOID param)
{
    CREATESTRUCT cs;
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        // No window exists whose end would trigger this call, so it is made by hand to let
        // self-deleting objects free themselves. Only a constant may be returned afterwards.
        PostNcDestroy();
        return FALSE;
    }
    // The hook has to surround just this one creation: set any later it would miss the first
    // messages, and left in place it could apply to a window created afterwards.
    AfxHookWindowCreate(this);
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                              cs.cy, cs.hwndParent, cs.hMenu, nullptr, cs.lpCreateParams);
    AfxUnhookWindowCreate();
    if (!h) {
        // a window that failed in WM_CREATE has already been through PostNcDestroy
        return FALSE;
    }
    if (W(h) && W(h)->control && FindMessageEntry(WM_PAINT, 0, 0)) {
        Window* w = W(h);
        w->customPaint = true;
        if (w->control->widget) w->control->widget->hide();
        RelayoutFrame(w);
        ::InvalidateRect(h, nullptr, TRUE);
    }
    // TRUE only if the new window is really linked to this object.
    return m_hWnd == h;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& r, CWnd* parent,
                    UINT id, LPVOID param)
{
    // The rectangle holds edges while the window call wants a size: left 10, top 20, right 110,
    // bottom 50 becomes 100 by 30 at (10, 20). For a child window the menu argument carries the
    // control id.
    return CreateEx(exStyle, className, windowName, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* param)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    // The object may delete itself during this call, so the result is returned without touching a
    // member again.
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const { return ::SendMessage(m_hWnd, msg, wParam, lParam); }
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const { return ::PostMessage(m_hWnd, msg, wParam, lParam); }

// Sends the message to each child and, if deep, to their children in turn, going through
// FromHandle so that children without an object are descended into as well.
void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep)
{
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c;) {
        // Fetched before sending, because a handler may destroy c and its place among its siblings
        // would be lost. The same possibility is why c is tested again before descending.
        HWND next = ::GetWindow(c, GW_HWNDNEXT);
        ::SendMessage(c, msg, wParam, lParam);
        if (deep && ::IsWindow(c)) CWnd::FromHandle(c)->SendMessageToDescendants(msg, wParam, lParam, deep);
        c = next;
    }
}

// The message map comes first, and default processing runs only if OnWndMsg reports the message as
// not handled.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window's default is its earlier procedure, which is what keeps a subclassed
    // control behaving like that control.
    if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats default processing with the message as it arrived, taken from the top of the stack.
// Arguments that a handler changed before calling its base version are not seen here. Outside any
// message it does nothing and returns 0.
LRESULT CWnd::Default()
{
    const MSG* m = GetCurrentMessage();
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

const MSG* CWnd::GetCurrentMessage() { return t_msgStack.empty() ? nullptr : &t_msgStack.back(); }

// For code that calls a handler without going through AfxWndProc: it gives Default and the
// reflecting functions a message to work with. Each call must be matched by PopCurrentMessage, or
// later handlers would see a stale message.
void CWnd::PushCurrentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG& m = t_msgStack.emplace_back();
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
}

void CWnd::PopCurrentMessage()
{
    if (!t_msgStack.empty()) t_msgStack.pop_back();
}

// Sorts a message into one of three paths: commands go to OnCommand, notifications to OnNotify,
// and the rest to the handler found in the maps. If there is no entry, the control concerned may
// answer by reflection. FALSE leaves the message to default processing, and result is then not
// set.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            if (result) *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The null test belongs here, since OnNotify reads the header without checking it.
        if (hdr && OnNotify(wParam, lParam, &r)) {
            if (result) *result = r;
            return TRUE;
        }
        return FALSE;
    }
    UINT lookup = message;
    // The colour messages share one map entry, kept under WM_CTLCOLOREDIT. WM_CTLCOLORSTATIC
    // (0x0138) is thus looked up as 0x0133, while the call record keeps the real number so that
    // the handler can tell the kinds apart.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) lookup = WM_CTLCOLOREDIT;
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(lookup, 0, 0);
    if (!e) return ReflectToChild(message, wParam, lParam, result);
    AfxMsgCall c;
    c.message = message;
    c.wParam = wParam;
    c.lParam = lParam;
    r = e->pfn(this, c);
    if (result) *result = r;
    return TRUE;
}

// Messages about a control that the control may answer itself, when the parent does not.
BOOL CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT r = 0;

    HWND child = nullptr;
    switch (message) {
    case WM_DRAWITEM:
        child = lParam ? reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
        // For a menu item hwndItem holds a menu handle, not a window, so there is no control to
        // ask.
        if (child && reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->CtlType == 1 /*ODT_MENU*/) child = nullptr;
        break;
    case WM_MEASUREITEM:
        // This structure carries no window handle, so the control is found by its id among this
        // window's children.
        if (lParam && reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlType != 1)
            child = ::GetDlgItem(m_hWnd, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID));
        break;
    case WM_HSCROLL:
    // lParam is the scroll bar control. It is null for the window's own scroll bars, and then
    // nothing is reflected.
    case WM_VSCROLL: child = reinterpret_cast<HWND>(lParam); break;
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) child = reinterpret_cast<HWND>(lParam);
    }
    if (child) {
        CWnd* c = FromHandlePermanent(child);
        // Only an attached object is asked. The test against this keeps a window named as its own
        // child from sending the message back to itself.
        if (c && c != this && c->OnChildNotify(message, wParam, lParam, &r)) {
            if (result) *result = r;
            return TRUE;
        }
    }
    return FALSE;
}

// Handles a command from a menu, an accelerator or a control. A control gets the first chance to
// answer its own notification; after that the command is routed through OnCmdMsg. BN_CLICKED and
// CN_COMMAND are both 0, so a button click and a menu item with the same id reach the same
// ON_COMMAND handler.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    HWND ctrl = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    if (!ctrl) {
        // a menu or accelerator command runs only while its update handler allows it
        CTestCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // A disabled command counts as handled, so it is neither run nor passed on to default
        // processing.
        if (!state.m_bEnabled) return TRUE;
        code = CN_COMMAND;
    } else {
        if (ReflectLastMsg(ctrl)) return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // The control itself comes first; the parent's maps are tried only if it has no handler or its
    // handler passes the notification on.
    if (ReflectLastMsg(hdr->hwndFrom, result)) return TRUE;
    AFX_NOTIFY n{result, hdr};
    // OnCmdMsg has one int for the code, so message and code share it: NM_CLICK, which is -2,
    // becomes 0x004EFFFE. The handler receives n as its extra data and writes its answer through
    // the result pointer in it.
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), MAKELONG(static_cast<WORD>(hdr->code), WM_NOTIFY), &n, nullptr);
}

// Offers the message now being handled to the child, taking it from the top of the stack instead
// of from arguments. It must therefore be called while that WM_COMMAND or WM_NOTIFY is current. A
// child without an attached object, or no current message, gives FALSE.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result)
{
    CWnd* c = FromHandlePermanent(child);
    const MSG* m = GetCurrentMessage();
    if (!c || !m) return FALSE;
    return c->OnChildNotify(m->message, m->wParam, m->lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks for the control's own handler of a message that was sent to its parent. Such entries are
// filed under WM_REFLECT_BASE plus the message, which keeps them apart from messages sent to the
// control directly. For commands and notifications the handler can still pass the message on, and
// the parent is then asked.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    AfxMsgCall c;
    if (message == WM_COMMAND) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
        if (!e) return FALSE;
        c.message = message;
        e->pfn(this, c);
        return c.handled;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The full code is compared here, unlike in OnCmdMsg, because the header is at hand and
        // nothing had to be packed.
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_NOTIFY, hdr->code, 0);
        if (!e) return FALSE;
        LRESULT dummy = 0;
        c.message = message;
        // The handler gets the place for its result in wParam. The dummy gives it somewhere to
        // write when the caller wants no result.
        c.wParam = reinterpret_cast<WPARAM>(result ? result : &dummy);
        c.lParam = lParam;
        e->pfn(this, c);
        return c.handled;
    }
    // The remaining messages, such as drawing, scrolling and colours, count as handled once an
    // entry exists, and the handler's return value becomes the result.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + message, 0, 0);
    if (!e) return FALSE;
    c.message = message;
    c.wParam = wParam;
    c.lParam = lParam;
    LRESULT r = e->pfn(this, c);
    if (result) *result = r;
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Lets the window a message is meant for, and then its parents, look at it before it is
// dispatched. The first attached object to return TRUE ends the walk, and the message then counts
// as used.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg)
{
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(msg)) return TRUE;
        // Tested after the call above, so the stop window itself still has its turn.
        if (h == stop) break;
        Window* r = W(h);
        // ::GetParent gives the owner of a popup, so without this test the walk would pass from a
        // dialog into the window that owns it. The record can also be missing if the handler
        // destroyed the window.
        if (!r || !r->parent) break;  // stop at the top-level window
    }
    return FALSE;
}

// ---- data and relations ------------------------------------------------------------------------

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp)
{
    // Bits are removed before others are added, so a bit named in both ends up set: 0110 with 0010
    // removed and 0001 added gives 0101. If nothing changes the result is FALSE, and the swp flags
    // are not applied either.
    DWORD s = GetStyle(), n = (s & ~remove) | add;
    if (s == n) return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG>(n));
    if (swp) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp)
{
    // Works like ModifyStyle, on the extended style word.
    DWORD s = GetExStyle(), n = (s & ~remove) | add;
    if (s == n) return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(n));
    if (swp) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp);
    return TRUE;
}

void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
void CWnd::GetWindowText(CString& text) const { text = GetWindowTextString(m_hWnd); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
void CWnd::SetFont(HFONT font, BOOL redraw) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
HFONT CWnd::GetFontHandle() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
HICON CWnd::SetIcon(HICON icon, BOOL big) { return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big, reinterpret_cast<LPARAM>(icon))); }
HICON CWnd::GetIcon(BOOL big) const { return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big)); }

// Like the other lookups that go through FromHandle, this may return a temporary wrapper, and
// gives null if there is no such window.
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd* CWnd::SetParent(CWnd* p) { return FromHandle(::SetParent(m_hWnd, p ? p->m_hWnd : nullptr)); }

CWnd* CWnd::GetOwner() const
{
    Window* w = W(m_hWnd);
    if (!w) return nullptr;
    // An owner set by SetOwner takes precedence over the real parent or owner. The count comes
    // first because indexing the map would insert an empty entry.
    if (HWND o = reinterpret_cast<HWND>(w->longs.count(-1000) ? w->longs[-1000] : 0)) return FromHandle(o);
    return FromHandle(w->parent ? w->parent->h : w->owner);
}

void CWnd::SetOwner(CWnd* owner)
{
    // The handle is stored, not the object, so GetOwner finds whatever object the window has at
    // that time. Passing null stores 0, which makes GetOwner fall back to the parent or owner.
    if (Window* w = W(m_hWnd)) w->longs[-1000] = reinterpret_cast<LONG_PTR>(owner ? owner->m_hWnd : nullptr);
}

CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

CWnd* CWnd::GetParentOwner() const
{
    HWND h = m_hWnd;
    // Follows parent links only and does not cross to an owner, so the walk ends at the top-level
    // window. A window without a parent gives itself.
    while (Window* w = W(h)) {
        if (!w->parent) break;
        h = w->parent->h;
    }
    return FromHandle(h);
}

// Starts at the parent, so a frame never finds itself. Only attached objects are considered,
// because a temporary wrapper is never a frame.
CFrameWnd* CWnd::GetParentFrame() const
{
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        if (auto* f = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h))) return f;
        if (!W(h) || !W(h)->parent) break;
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    CFrameWnd* f = dynamic_cast<CFrameWnd*>(FromHandlePermanent(m_hWnd));
    if (!f) f = GetParentFrame();
    // Goes from frame to enclosing frame until there is none further out. A window that is neither
    // a frame nor inside one gives null.
    while (f) {
        CFrameWnd* up = f->GetParentFrame();
        if (!up) break;
        f = up;
    }
    return f;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::GetDlgItem(int id, HWND* out) const
{
    if (out) *out = ::GetDlgItem(m_hWnd, id);
}
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
CWnd* CWnd::GetNextWindow(UINT flag) const { return FromHandle(::GetWindow(m_hWnd, flag)); }
CWnd* CWnd::GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }
// Callers have to be ready for null here.
CWnd* CWnd::GetDesktopWindow() { return nullptr; }
CWnd* CWnd::FindWindow(LPCTSTR className, LPCTSTR windowName) { return FromHandle(::FindWindow(className, windowName)); }
CWnd* CWnd::WindowFromPoint(POINT pt) { return FromHandle(::WindowFromPoint(pt)); }

// ---- state and geometry ------------------------------------------------------------------------

BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
void CWnd::MoveWindow(LPCRECT r, BOOL repaint)
{
    if (r) ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
{
    // The special positions are handle constants cast to CWnd pointers and point at no object, so
    // they have to be recognised before after is dereferenced. Null gives a null handle, which is
    // HWND_TOP.
    HWND a = after == reinterpret_cast<const CWnd*>(HWND_TOPMOST)     ? HWND_TOPMOST
             : after == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST) ? HWND_NOTOPMOST
             : after == reinterpret_cast<const CWnd*>(HWND_BOTTOM)    ? HWND_BOTTOM
             : after                                                  ? after->m_hWnd
                                                                      : nullptr;
    return ::SetWindowPos(m_hWnd, a, x, y, cx, cy, flags);
}
void CWnd::GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
void CWnd::GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* wp) const { return ::GetWindowPlacement(m_hWnd, wp); }
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* wp) { return ::SetWindowPlacement(m_hWnd, wp); }
void CWnd::ClientToScreen(LPPOINT pt) const { ::ClientToScreen(m_hWnd, pt); }
// Converts the rectangle as two corner points, relying on left and top, then right and bottom,
// lying next to each other as the members of a POINT do.
void CWnd::ClientToScreen(LPRECT r) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&r->right));
}
void CWnd::ScreenToClient(LPPOINT pt) const { ::ScreenToClient(m_hWnd, pt); }
void CWnd::ScreenToClient(LPRECT r) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r->right));
}
void CWnd::MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const
{
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, pts, count);
}
// The rectangle is passed as an array of two points. A null target means screen coordinates.
void CWnd::MapWindowPoints(CWnd* to, LPRECT r) const
{
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<POINT*>(r), 2);
}

// Centres a child in its parent's client area, in the parent's coordinates, and other windows on
// the screen over a visible parent or else in the work area. alternateOwner replaces the parent in
// either case.
void CWnd::CenterWindow(CWnd* alternateOwner)
{
    CRect me;
    GetWindowRect(&me);
    CRect area;
    HWND parent = ::GetParent(m_hWnd);
    bool child = GetStyle() & WS_CHILD;
    if (alternateOwner) parent = alternateOwner->m_hWnd;
    if (child && parent) {
        ::GetClientRect(parent, &area);
    } else {
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
        if (parent && ::IsWindowVisible(parent)) ::GetWindowRect(parent, &area);
    }
    // Half the spare room is added to the area's edge: an area starting at 100 and 800 wide puts a
    // window 300 wide at 100 + 250 = 350.
    int x = area.left + (area.Width() - me.Width()) / 2;
    int y = area.top + (area.Height() - me.Height()) / 2;
    CRect work;
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // A child is left out because its position is relative to its parent, while the work area is
    // in screen coordinates. For the others the left and top limits are applied last: with a work
    // area from 0 to 1000 and a window 1200 wide, the inner step gives -200 and the outer one 0,
    // so the title bar stays reachable.
    if (!child) {
        x = std::max<LONG>(work.left, std::min<LONG>(x, work.right - me.Width()));
        y = std::max<LONG>(work.top, std::min<LONG>(y, work.bottom - me.Height()));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
BOOL CWnd::FlashWindow(BOOL invert) { return ::FlashWindow(m_hWnd, invert); }
void CWnd::SetRedraw(BOOL redraw) { SendMessage(WM_SETREDRAW, redraw); }
BOOL CWnd::LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
void CWnd::UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT r, BOOL erase) { ::InvalidateRect(m_hWnd, r, erase); }
void CWnd::ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT r, void* region, UINT flags) { return ::RedrawWindow(m_hWnd, r, region, flags); }
BOOL CWnd::GetUpdateRect(LPRECT r, BOOL erase) { return ::GetUpdateRect(m_hWnd, r, erase); }

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, ms, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO si, BOOL redraw)
{
    ::SetScrollInfo(m_hWnd, bar, si, redraw);
    // The system call returns the scroll position, which may well be 0 and would read as failure,
    // so it is not passed on.
    return TRUE;
}
BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask)
{
    // Overwrites the mask the caller put into the structure; what to fetch is chosen by the mask
    // argument alone.
    si->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, si);
}
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) { ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw); }
void CWnd::GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, bar, minPos, maxPos); }
void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
int CWnd::GetScrollLimit(int bar)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, bar, &si)) return 0;
    // The last position the thumb can reach, which a page size pulls in from the end of the range:
    // 0 to 99 with a page of 10 gives 99 - 9 = 90. Without a page the full range remains, and a
    // page larger than the range gives nMin.
    return std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->GetSafeHmenu() : nullptr); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
int CWnd::GetCheckedRadioButton(int first, int last)
{
    for (int id = first; id <= last; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id)) return id;
    // 0 stands for no button checked, so 0 should not be used as the id of a button in the group.
    return 0;
}
void CWnd::SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
int CWnd::GetDlgItemText(int id, CString& text) const
{
    text = GetWindowTextString(::GetDlgItem(m_hWnd, id));
    return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const { return ::GetDlgItemInt(m_hWnd, id, translated, isSigned); }
LRESULT CWnd::SendDlgItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp) const { return ::SendDlgItemMessage(m_hWnd, id, msg, wp, lp); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const
{
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}
CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const
{
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}

// Moves data between controls and members, in the direction given by save. A failed field stops
// the exchange midway, so fields handled before it have already been transferred. Other exceptions
// pass through to the caller.
BOOL CWnd::UpdateData(BOOL save)
{
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;  // the failing field has already been reported and has the focus
    }
    return TRUE;
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler)
{
    // One object serves the whole loop; DoUpdate clears the enable mark for each control. With
    // m_pOther set, its functions act on the control and not on a menu.
    CCmdUI state;
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        state.m_pOther = CWnd::FromHandle(c);
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(c));
        // Labels without an id of their own are skipped, whether their id reads as -1 or as its
        // 16-bit form 0xFFFF.
        if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(IDC_STATIC) || state.m_nID == 0xFFFF) continue;
        // buttons are disabled without a handler; other controls are left alone then
        BOOL disable = disableIfNoHandler && (::SendMessage(c, WM_GETDLGCODE, 0, 0) & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
        state.DoUpdate(target, disable);
    }
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) { return ::MessageBox(m_hWnd, text, caption, type); }

// ---- modal loops -------------------------------------------------------------------------------

namespace mfcui {
// Called at most once in each modal loop, when that loop first finds its queue empty.
std::function<void(HWND)> g_modalHook;
}

void AfxSetModalHook(std::function<void(HWND)> hook) { g_modalHook = std::move(hook); }

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(int result)
{
    // Stored before the flag is cleared, because RunModalLoop returns this value once it sees the
    // flag gone. A further call changes only the result.
    m_nModalResult = result;
    // The loop may be waiting for a message and would not notice the cleared flag, so an empty one
    // is posted to wake it.
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        ::PostMessage(m_hWnd, WM_NULL, 0, 0);
    }
}

// Runs messages until EndModalLoop is called or the window is gone, and returns the result given
// there, or -1 when the program is quitting. The object's members are used after the window may
// have been destroyed, so the object itself must outlive the loop.
int CWnd::RunModalLoop(DWORD flags)
{
    // A copy, because m_hWnd is cleared when the window is destroyed and the loop must still be
    // able to ask about that window.
    HWND self = m_hWnd;
    bool idle = true;
    bool shown = !(flags & MLF_SHOWONIDLE);
    bool hooked = false;
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    MSG msg;
    while (ContinueModal() && ::IsWindow(self)) {
        // Idle work runs only while no message waits. Clearing idle at the end limits it to one
        // round, after which the loop goes on to wait in AfxPumpMessage. With MLF_SHOWONIDLE the
        // window first appears here, once the messages already queued have been handled.
        while (idle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!shown) {
                ::ShowWindow(self, SW_SHOWNORMAL);
                ::UpdateWindow(self);
                shown = true;
            }
            if (!(flags & MLF_NOKICKIDLE)) ::SendMessage(self, WM_KICKIDLE, 0, 0);
            if (!hooked && g_modalHook) {
                hooked = true;
                g_modalHook(self);
            }
            idle = false;
            // The idle message and the hook may have ended the loop or destroyed the window. Going
            // on to pump would then wait for a message that might never come.
            if (!ContinueModal() || !::IsWindow(self)) break;
        }
        if (!ContinueModal() || !::IsWindow(self)) break;
        // The pump took the quit message out of the queue, so it is posted again for the loops
        // outside this one; otherwise only this loop would end.
        if (!AfxPumpMessage()) {
            ::PostQuitMessage(0);
            m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
            return -1;
        }
        if (AfxIsIdleMessage(&msg)) idle = true;
        else idle = true;
    }
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    return m_nModalResult;
}

// ---- default handlers --------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These defaults pass the current message on through Default and ignore their arguments. An
// override that calls its base version with changed values therefore does not change what default
// processing sees.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*)
{
    const MSG* m = GetCurrentMessage();
    // Once a class has its own entry for this message, OnWndMsg no longer reflects it to the
    // scroll bar. Reflecting here gives the control its chance when that handler calls the base
    // version.
    if (!m || !ReflectToChild(m->message, m->wParam, m->lParam, nullptr)) Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*)
{
    const MSG* m = GetCurrentMessage();
    if (!m || !ReflectToChild(m->message, m->wParam, m->lParam, nullptr)) Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis)
{
    const MSG* m = GetCurrentMessage();
    // Reflects as OnHScroll does, but with the structure passed in by the caller in place of the
    // original lParam.
    if (!m || !ReflectToChild(m->message, m->wParam, reinterpret_cast<LPARAM>(dis), nullptr)) Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis)
{
    const MSG* m = GetCurrentMessage();
    if (!m || !ReflectToChild(m->message, m->wParam, reinterpret_cast<LPARAM>(mis), nullptr)) Default();
}
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    // The base map is given as a function and not as a pointer, so it is obtained only when a
    // search climbs that far.
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// ---- classes of the framework ------------------------------------------------------------------

LPCTSTR AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon)
{
    // Holds the names handed out so far. Each string has its own allocation that is never
    // replaced, so the pointers returned stay valid until the program ends.
    static std::map<std::u16string, std::unique_ptr<std::u16string>> names;
    CString name;
    // The name is built from the arguments, so equal arguments lead to the same class and
    // different ones to different classes.
    name.Format(u"Afx:%x:%p:%p:%p", style, static_cast<void*>(cursor), static_cast<void*>(background),
                static_cast<void*>(icon));
    auto it = names.find(name.str());
    if (it != names.end()) return it->second->c_str();
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = &::DefWindowProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    // A class that already exists is as good as a new one, because its name spells out the same
    // style, cursor, brush and icon.
    if (!::RegisterClass(&wc) && ::GetLastUiError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    auto stored = std::make_unique<std::u16string>(name.str());
    // Taken before the pointer is moved into the map; the move hands over ownership and leaves the
    // characters where they are.
    LPCTSTR p = stored->c_str();
    names[name.str()] = std::move(stored);
    return p;
}

BOOL AfxRegisterClass(WNDCLASS* wc)
{
    WNDCLASS existing;
    // A class already registered under this name counts as success. Its settings are not compared
    // with those in wc, so the first registration stays in force.
    if (::GetClassInfo(nullptr, wc->lpszClassName, &existing)) return TRUE;
    return ::RegisterClass(wc) != 0;
}
