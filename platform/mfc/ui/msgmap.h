/*
 * Turns window messages, commands, notifications and update requests into member calls by way of
 * static tables. A map macro leaves one entry per handler, holding a match key and a small
 * function that casts the target and unpacks an AfxMsgCall into the handler's own parameters.
 * Commands, updates and notifications share the path through CCmdTarget::OnCmdMsg, where one
 * untyped pExtra carries a CCmdUI or an AFX_NOTIFY, so sender and entry must agree on its type. A
 * handler's outcome comes back in up to three ways: the returned LRESULT, the handled flag, or the
 * result pointer of a notification.
 */
#pragma once
// Command targets and message maps in the framework's style.
//
// A class declares DECLARE_MESSAGE_MAP() and lists its handlers between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP. Each entry binds a message (or a command id range with a notification code) to a
// member; the member's signature is checked at compile time, and a map falls back to its base
// class's map.
#include "platform/mfc/ui/geometry.h"
#include "platform/mfc/ui/object_base.h"
#include "platform/mfc/ui/user.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;
class CMenu;
class CScrollBar;

// Command codes of OnCmdMsg besides the controls' own notification codes.
constexpr int CN_COMMAND = 0;
// Entries keep codes as UINT, so this one is stored as 0xFFFFFFFF; a lookup has to convert its int
// code the same way to match.
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Added to the original message number, so a control's own handler cannot be confused with one for
// its children: WM_COMMAND (0x0111) becomes 0xBD11 and WM_NOTIFY (0x004E) becomes 0xBC4E.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Bundles both pointers of a notification, because OnCmdMsg has a single pExtra to carry them.
struct AFX_NOTIFY
{
    // The handler writes the notification's answer through this pointer; the thunk's own return
    // value of 0 is not that answer.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// One call through a map entry.
struct AfxMsgCall
{
    UINT message = 0;
    // Reflected notifications use these two for pointers instead of pExtra: wParam holds the
    // LRESULT* and lParam the NMHDR*.
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;           // the command id for command entries
    void* pExtra = nullptr; // CCmdUI* for update entries, AFX_NOTIFY* for notifications
    // Starts TRUE because plain thunks leave it alone, so running one counts as handling the call.
    BOOL handled = TRUE;    // "_EX" handlers may answer that they did not handle it
};

// The entry macros fill this structure by position, so a field that is moved or inserted means
// changing each of those macros and the terminator in END_MESSAGE_MAP.
struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;            // WM_..., WM_COMMAND for commands, WM_NOTIFY for notifications
    UINT nCode;               // control or notification code; CN_UPDATE_COMMAND_UI for update handlers
    UINT nID;                 // first command or control id
    // Equal to nID in entries for a single id, so one range test serves both kinds; 0 in entries
    // that do not depend on an id.
    UINT nLastID;             // last id of a range
    // The table stores the variable's address, not its value, because a registered message gets
    // its number at run time, possibly after the table was built.
    const UINT* pRegistered;  // a registered message's variable, or null
    // A plain function pointer, so the thunk behind it can capture nothing; what the handler needs
    // must arrive in the AfxMsgCall. Null marks the end of a table.
    LRESULT (*pfn)(CCmdTarget*, AfxMsgCall&);
};

struct AFX_MSGMAP
{
    // A function instead of a pointer to the map: the base's table is a local static built on
    // first call, so maps do not depend on the order in which source files are initialised.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // No length is stored; a walk over the entries must stop at the all-zero one that
    // END_MESSAGE_MAP adds.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled in place of running the handler when OnCmdMsg is only asked whether one exists.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget = nullptr;
    const AFX_MSGMAP_ENTRY* pEntry = nullptr;
};

struct AFX_DISPMAP;
struct IDispatch;
struct AfxDispatchImpl;

// Thunks receive a CCmdTarget* and static_cast it down to the class that owns the map. That cast
// does not compile from a virtual base, so classes with maps must not inherit this one virtually.
class CCmdTarget : public CObject
{
public:
    CCmdTarget() = default;
    ~CCmdTarget() override;

    // Automation (dispatch.h): the object answers IDispatch through its dispatch map once
    // EnableAutomation ran.
    void EnableAutomation();
    IDispatch* GetIDispatch(BOOL addRef);
    static CCmdTarget* FromIDispatch(IDispatch* dispatch);
    // The last reference to the dispatch interface went; objects made for scripts delete here.
    virtual void OnFinalRelease() {}
    virtual const AFX_DISPMAP* GetDispatchMap() const;
    static const AFX_DISPMAP* GetThisDispatchMap();

    // Routes a command (nCode CN_COMMAND or a control code), an update request (CN_UPDATE_COMMAND_UI
    // with a CCmdUI* in pExtra) or a notification (MAKELONG(code, WM_NOTIFY) with an AFX_NOTIFY*).
    // With pHandlerInfo only reports whether a handler exists. True when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Looks an entry up in this object's map chain.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

protected:
    // Static so that a derived map can name it as its base without an object; the virtual below
    // gives the map of the object's real class, where a search through a base pointer has to
    // start.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

private:
    AfxDispatchImpl* m_pDispatch = nullptr;
    friend struct AfxDispatchImpl;
};

// What an update handler changes: a menu item, a toolbar button, a control.
class CCmdUI
{
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CMenu* m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    // A handler raises this through ContinueRouting to say that it ran but others should still be
    // asked.
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;

    virtual ~CCmdUI() = default;
    // The setters are virtual so that the same update handler can act on different kinds of item,
    // or on a probe such as CTestCmdUI, without knowing which.
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 clear, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks the target for an update; without a handler and with disableIfNoHandler, the item is
    // disabled unless a command handler exists. True when a handler ran.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// An update probe that only records whether the command is enabled.
class CTestCmdUI : public CCmdUI
{
public:
    // Starts TRUE: a handler that sets only a check mark or text and does not call Enable leaves
    // the command counted as enabled.
    BOOL m_bEnabled = TRUE;
    // Handlers call this through a CCmdUI*, so the base's default argument still applies there; a
    // call on a CTestCmdUI itself has to pass the value.
    void Enable(BOOL on) override
    {
        m_bEnabled = on;
        // The override replaces the base's Enable, so it has to raise the flag itself; otherwise a
        // decision by the handler would look like none was made.
        m_bEnableChanged = TRUE;
    }
    // Empty, so handlers that also set checks, radio marks or text can run against the probe,
    // which has no item to change.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}
};

// ---- declaring and defining maps -------------------------------------------------------------

#define DECLARE_MESSAGE_MAP()                                    \
protected:                                                       \
    static const AFX_MSGMAP* GetThisMessageMap();                \
    const AFX_MSGMAP* GetMessageMap() const override;            \
                                                                 \
private:

// Opens a function and a static array and leaves both open for the entries, so END_MESSAGE_MAP
// must follow. The two aliases let entry macros name the classes without being told them. As the
// thunks are written inside a member function, they may call private and protected handlers. The
// definitions are not inline, so a map belongs in one source file. A template base with a comma in
// its arguments needs an alias, since the comma would split the macro's arguments.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                  \
    {                                                                                  \
        using ThisClass = theClass;                                                    \
        using TheBaseClass = baseClass;                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the terminator, which also keeps a map without handlers from being an empty array, then
// links the table to the base. If the named base declares no map of its own, the name resolves to
// the nearest one it inherits.
#define END_MESSAGE_MAP()                                                                    \
    {0, 0, 0, 0, nullptr, nullptr}                                                           \
    }                                                                                        \
    ;                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                      \
    }

// The cast every thunk makes from the target to the class whose map holds the entry.
#define AFX_THIS static_cast<ThisClass*>(t)
// The lambda captures nothing and so converts to the pfn pointer. A body must return a value, and
// its commas must stand inside parentheses, because a bare one would split the macro argument. The
// void casts quiet warnings in thunks that use neither parameter.
#define AFX_THUNK(body) [](CCmdTarget* t, AfxMsgCall& c) -> LRESULT { (void)t; (void)c; body }

// Platform-internal helpers the thunks use (window handles to wrapper objects, DCs from handles).
CWnd* AfxWndFromHandle(HWND h);
CDC* AfxDCFromHandle(HDC h);
CMenu* AfxMenuFromHandle(HMENU h);

// For entries matched by message alone, so code and ids stay 0. The trailing comma belongs to the
// macro, which is why maps list their entries without separators.
#define AFX_MSG_ENTRY(msg, body) {msg, 0, 0, 0, nullptr, AFX_THUNK(body)},

// The handler gets both parameters raw, and what it returns becomes the result of the message.
#define ON_MESSAGE(msg, fn) AFX_MSG_ENTRY(msg, return AFX_THIS->fn(c.wParam, c.lParam);)
// 0xC000 is where the range of registered messages begins; here it only marks the kind of entry,
// and the number to compare is read through the variable's address.
#define ON_REGISTERED_MESSAGE(var, fn) \
    {0xC000, 0, 0, 0, &(var), AFX_THUNK(return AFX_THIS->fn(c.wParam, c.lParam);)},
// Messages posted to a thread have no sender waiting for an answer, so the handler's return value
// is dropped and it may be void.
#define ON_THREAD_MESSAGE(msg, fn) AFX_MSG_ENTRY(msg, AFX_THIS->fn(c.wParam, c.lParam); return 0;)
#define ON_REGISTERED_THREAD_MESSAGE(var, fn) \
    {0xC000, 0, 0, 0, &(var), AFX_THUNK(AFX_THIS->fn(c.wParam, c.lParam); return 0;)},

// commands and control notifications
#define ON_COMMAND(id, fn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(AFX_THIS->fn(); return 0;)},
// The handler's BOOL goes into handled, so returning FALSE reports the command as not handled even
// though the handler ran.
#define ON_COMMAND_EX(id, fn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(c.handled = AFX_THIS->fn(c.nID); return 0;)},
// One handler serves the whole range and gets the actual id: with 100 to 102, command 101 calls
// fn(101).
#define ON_COMMAND_RANGE(id, idLast, fn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK(AFX_THIS->fn(c.nID); return 0;)},
#define ON_COMMAND_EX_RANGE(id, idLast, fn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK(c.handled = AFX_THIS->fn(c.nID); return 0;)},
// pExtra is cast back from void*, so the sender must have stored a CCmdUI*, converting a derived
// pointer to that type first.
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                       \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
     AFX_THUNK(AFX_THIS->fn(static_cast<CCmdUI*>(c.pExtra)); return 0;)},
// Unlike the command ranges, the handler is not passed the id; it tells the commands apart by
// m_nID of the CCmdUI.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn)                                                              \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
     AFX_THUNK(AFX_THIS->fn(static_cast<CCmdUI*>(c.pExtra)); return 0;)},
// Same message as a command but keyed by the control's notification code; the handler takes no
// arguments, so use the range form when it must know which control sent it.
#define ON_CONTROL(code, id, fn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(AFX_THIS->fn(); return 0;)},
#define ON_CONTROL_RANGE(code, id, idLast, fn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK(AFX_THIS->fn(c.nID); return 0;)},
// The handler returns nothing to the thunk and answers through pResult; pExtra must point to an
// AFX_NOTIFY for the whole call.
#define ON_NOTIFY(code, id, fn)                                                                              \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(         \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra); AFX_THIS->fn(n->pNMHDR, n->pResult); return 0;)},
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                                                      \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK(          \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra); AFX_THIS->fn(c.nID, n->pNMHDR, n->pResult); return 0;)},
// Two separate answers: the returned BOOL says whether the notification was handled, and *pResult
// holds the value for the control. The id comes first in the parameters, as in the range forms.
#define ON_NOTIFY_EX(code, id, fn)                                                                           \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(         \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra); c.handled = AFX_THIS->fn(c.nID, n->pNMHDR, n->pResult); return 0;)},
#define ON_NOTIFY_EX_RANGE(code, id, idLast, fn)                                                                   \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK(          \
         auto* n = static_cast<AFX_NOTIFY*>(c.pExtra); c.handled = AFX_THIS->fn(c.nID, n->pNMHDR, n->pResult); return 0;)},
// notifications a control handles itself (reflected from its parent)
#define ON_CONTROL_REFLECT(code, fn) \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK(AFX_THIS->fn(); return 0;)},
#define ON_CONTROL_REFLECT_EX(code, fn) \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK(c.handled = AFX_THIS->fn(); return 0;)},
// The parameters reach the handler in the same order as with ON_NOTIFY, although they travel in
// lParam and wParam. No id is stored, since the control is itself the target.
#define ON_NOTIFY_REFLECT(code, fn)                                                                  \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK(                   \
         AFX_THIS->fn(reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.wParam)); return 0;)},
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                               \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK(                   \
         c.handled = AFX_THIS->fn(reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.wParam)); return 0;)},

// BN_CLICKED is 0, the same value as CN_COMMAND, so this builds the same key as ON_COMMAND for
// that id; a map holding both for one id has two entries that a lookup cannot tell apart.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_BN_SETFOCUS(id, fn) ON_CONTROL(BN_SETFOCUS, id, fn)
#define ON_BN_KILLFOCUS(id, fn) ON_CONTROL(BN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)

// window messages with their parameters unpacked
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, return AFX_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c.lParam));)
// These macros take no function name: the class must have a member with exactly the name used
// here, or the map does not compile.
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, AFX_THIS->OnDestroy(); return 0;)
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, AFX_THIS->OnNcDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, AFX_THIS->OnClose(); return 0;)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, AFX_THIS->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND() \
    AFX_MSG_ENTRY(WM_ERASEBKGND, return AFX_THIS->OnEraseBkgnd(AfxDCFromHandle(reinterpret_cast<HDC>(c.wParam)));)
// Width and height are unsigned words, unlike the coordinates of WM_MOVE and the mouse messages.
#define ON_WM_SIZE() \
    AFX_MSG_ENTRY(WM_SIZE, AFX_THIS->OnSize(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); return 0;)
// The coordinates are signed, as a window can lie left of or above its origin: lParam 0x0010FFF6
// gives x = -10 and y = 16, where LOWORD would give 65526.
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, AFX_THIS->OnMove(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)); return 0;)
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, AFX_THIS->OnTimer(static_cast<UINT_PTR>(c.wParam)); return 0;)
// Signed coordinates matter here too: while the mouse is captured, the pointer can be left of or
// above the client area.
#define AFX_MOUSE_ENTRY(msg, fn) \
    AFX_MSG_ENTRY(msg, AFX_THIS->fn(static_cast<UINT>(c.wParam), CPoint(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam))); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
// The high word is a signed distance, so 0xFF88 must become -120 and not 65416. The point is in
// screen coordinates, unlike that of the button and move messages.
#define ON_WM_MOUSEWHEEL()                                                                                      \
    AFX_MSG_ENTRY(WM_MOUSEWHEEL, return AFX_THIS->OnMouseWheel(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam)), \
                                                               CPoint(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)));)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, AFX_THIS->OnMouseLeave(); return 0;)
// Splits lParam into repeat count and flags, which moves the flag bits down by 16: 0x401E0001
// gives a count of 1 and flags 0x401E, so the "was already down" bit 30 is tested as 0x4000.
#define AFX_KEY_ENTRY(msg, fn)                                                                                 \
    AFX_MSG_ENTRY(msg, AFX_THIS->fn(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); return 0;)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSCHAR() AFX_KEY_ENTRY(WM_SYSCHAR, OnSysChar)
#define ON_WM_SETFOCUS() \
    AFX_MSG_ENTRY(WM_SETFOCUS, AFX_THIS->OnSetFocus(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam))); return 0;)
#define ON_WM_KILLFOCUS() \
    AFX_MSG_ENTRY(WM_KILLFOCUS, AFX_THIS->OnKillFocus(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam))); return 0;)
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, return AFX_THIS->OnGetDlgCode();)
// The result is passed on because TRUE stops further processing; otherwise the cursor just set
// could be replaced.
#define ON_WM_SETCURSOR()                                                                                   \
    AFX_MSG_ENTRY(WM_SETCURSOR, return AFX_THIS->OnSetCursor(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam)), \
                                                              LOWORD(c.lParam), HIWORD(c.lParam));)
#define ON_WM_SHOWWINDOW() \
    AFX_MSG_ENTRY(WM_SHOWWINDOW, AFX_THIS->OnShowWindow(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam)); return 0;)
// The position is a signed 16-bit value, so a handler for longer ranges has to ask the scroll bar
// for its position. The reinterpret_cast lets a map compile with CScrollBar only declared, but it
// adjusts no address, so CWnd must sit at the start of CScrollBar.
#define AFX_SCROLL_ENTRY(msg, fn)                                                                             \
    AFX_MSG_ENTRY(msg, AFX_THIS->fn(LOWORD(c.wParam), static_cast<SHORT>(HIWORD(c.wParam)),                       \
                                    reinterpret_cast<CScrollBar*>(AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam)))); \
                  return 0;)
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
#define ON_WM_GETMINMAXINFO() \
    AFX_MSG_ENTRY(WM_GETMINMAXINFO, AFX_THIS->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c.lParam)); return 0;)
// A menu asked for by keyboard comes with lParam -1, which unpacks to the point (-1, -1); the
// handler must then choose a position itself. Other points are screen coordinates.
#define ON_WM_CONTEXTMENU()                                                                        \
    AFX_MSG_ENTRY(WM_CONTEXTMENU, AFX_THIS->OnContextMenu(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam)), \
                                                            CPoint(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam))); \
                  return 0;)
// Returns TRUE on the handler's behalf to tell the system that the item was drawn.
#define ON_WM_DRAWITEM()                                                                                    \
    AFX_MSG_ENTRY(WM_DRAWITEM, AFX_THIS->OnDrawItem(static_cast<int>(c.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); \
                  return TRUE;)
#define ON_WM_MEASUREITEM()                                                                             \
    AFX_MSG_ENTRY(WM_MEASUREITEM,                                                                       \
                  AFX_THIS->OnMeasureItem(static_cast<int>(c.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); \
                  return TRUE;)
#define ON_WM_INITMENUPOPUP()                                                                            \
    AFX_MSG_ENTRY(WM_INITMENUPOPUP, AFX_THIS->OnInitMenuPopup(AfxMenuFromHandle(reinterpret_cast<HMENU>(c.wParam)), \
                                                              LOWORD(c.lParam), HIWORD(c.lParam));            \
                  return 0;)
// The command is passed unmasked, and the system uses its low four bits: a handler must compare
// (id & 0xFFF0), so that 0xF012 is recognised as SC_MOVE, 0xF010.
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, AFX_THIS->OnSysCommand(static_cast<UINT>(c.wParam), c.lParam); return 0;)
#define ON_WM_CAPTURECHANGED() \
    AFX_MSG_ENTRY(WM_CAPTURECHANGED, AFX_THIS->OnCaptureChanged(AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam))); return 0;)
#define ON_WM_ACTIVATE()                                                                                   \
    AFX_MSG_ENTRY(WM_ACTIVATE, AFX_THIS->OnActivate(LOWORD(c.wParam), AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam)), \
                                                    HIWORD(c.wParam));                                          \
                  return 0;)
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, AFX_THIS->OnEnable(static_cast<BOOL>(c.wParam)); return 0;)
// The first argument is a hit-test code, not key flags, and the point is in screen coordinates.
#define ON_WM_NCLBUTTONDBLCLK()                                                                        \
    AFX_MSG_ENTRY(WM_NCLBUTTONDBLCLK, AFX_THIS->OnNcLButtonDblClk(static_cast<UINT>(c.wParam),              \
                                                                  CPoint(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam))); \
                  return 0;)
#define ON_WM_HELPINFO() AFX_MSG_ENTRY(WM_HELP, return AFX_THIS->OnHelpInfo(reinterpret_cast<HELPINFO*>(c.lParam));)
// The answer must reach the system: FALSE objects to ending the session.
#define ON_WM_QUERYENDSESSION() AFX_MSG_ENTRY(WM_QUERYENDSESSION, return AFX_THIS->OnQueryEndSession();)
// The entry is filed under WM_CTLCOLOREDIT alone, so the other colour messages reach it only if
// they are looked up under that number, while c.message must keep the real one. The control type
// is the distance from WM_CTLCOLORMSGBOX (0x0132): edit, 0x0133, gives 1 and static, 0x0138, gives
// 6. The returned brush handle becomes the message's result.
#define ON_WM_CTLCOLOR()                                                                                      \
    {WM_CTLCOLOREDIT, 0, 0, 0, nullptr, AFX_THUNK(return reinterpret_cast<LRESULT>(AFX_THIS->OnCtlColor(         \
                                                     AfxDCFromHandle(reinterpret_cast<HDC>(c.wParam)),          \
                                                     AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam)),        \
                                                     c.message - WM_CTLCOLORMSGBOX));)},
