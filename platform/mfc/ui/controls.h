/*
 * Gives the numeric vocabulary of the standard controls and classes that turn method calls into
 * those messages. A wrapper's Create names the window class; after that most methods pack their
 * arguments into wParam and lParam, send one message to the window and cast the answer back, so
 * the state lives in the control. CScrollBar calls the scroll functions for its position and range
 * instead. List and combo boxes also receive: their OnChildNotify takes draw and measure requests
 * and hands them to virtual methods. A window has to exist before the other methods are of use.
 */
#pragma once
// The standard controls: their styles, messages and notifications, and the framework's thin
// wrapper classes. A wrapper holds no data of its own, so a window handle can be viewed through any
// of them.
#include "platform/mfc/ui/wnd.h"

#include <functional>

// ---- buttons ---------------------------------------------------------------------------------
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                BS_USERBUTTON = 0x8, BS_AUTORADIOBUTTON = 0x9, BS_PUSHBOX = 0xA, BS_OWNERDRAW = 0xB,
                BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_ICON = 0x40, BS_BITMAP = 0x80, BS_LEFT = 0x100,
                BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_TOP = 0x400, BS_BOTTOM = 0x800, BS_VCENTER = 0xC00,
                BS_PUSHLIKE = 0x1000, BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;
// These numbers, like those of the other controls here, are the platform's own and must not be
// changed.
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
// The first three are values of the check state, while PUSHED and FOCUS are bits added to it in
// the answer to BM_GETSTATE. A checked button held down gives 1 + 4 = 5, so mask before comparing.
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
// Notification codes travel in the high word of WM_COMMAND's wParam. They are unique only within
// one kind of control: 5 is BN_DOUBLECLICKED, LBN_KILLFOCUS and CBN_EDITCHANGE, so a handler has
// to know which control sent it.
constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// ---- edits -----------------------------------------------------------------------------------
constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                ES_NOHIDESEL = 0x100, ES_OEMCONVERT = 0x400, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000,
                ES_NUMBER = 0x2000;
// EM_LIMITTEXT and EM_SETLIMITTEXT are two names for the same number, so a switch cannot have a
// case for both.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8,
               EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
               EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5,
               EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9, EM_SETREADONLY = 0x00CF,
               EM_GETLIMITTEXT = 0x00D5, EM_SETPASSWORDCHAR = 0x00CC;
constexpr WORD EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
               EN_ERRSPACE = 0x500, EN_MAXTEXT = 0x501, EN_HSCROLL = 0x601, EN_VSCROLL = 0x602;

// ---- statics ---------------------------------------------------------------------------------
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8,
                SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD,
                SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12,
                SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                SS_RIGHTJUST = 0x400, SS_SUNKEN = 0x1000, SS_ENDELLIPSIS = 0x4000, SS_PATHELLIPSIS = 0x8000,
                SS_WORDELLIPSIS = 0xC000;
// STM_SETIMAGE takes one of the IMAGE_ kinds in wParam and the handle in lParam; STM_SETICON takes
// the icon itself in wParam.
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
// On the platform a static control sends these only when it has the SS_NOTIFY style.
constexpr WORD STN_CLICKED = 0, STN_DBLCLK = 1, STN_ENABLE = 2, STN_DISABLE = 3;
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;

// ---- list boxes ------------------------------------------------------------------------------
constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100, LBS_MULTICOLUMN = 0x200,
                LBS_WANTKEYBOARDINPUT = 0x400, LBS_EXTENDEDSEL = 0x800, LBS_DISABLENOSCROLL = 0x1000,
                LBS_NOSEL = 0x4000, LBS_STANDARD = LBS_NOTIFY | LBS_SORT | 0x00A00000;
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_SELITEMRANGEEX = 0x0183, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
               LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
               LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
               LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
               LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETCARETINDEX = 0x019E,
               LB_GETCARETINDEX = 0x019F, LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1,
               LB_FINDSTRINGEXACT = 0x01A2, LB_ITEMFROMPOINT = 0x01A9;
// The cast keeps the code within the 16 bits it travels in: -2 becomes 0xFFFE. Compare it with a
// WORD, not with LB_ERRSPACE.
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
               LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;
// Errors are negative while indexes and counts start at 0, so results have to be tested against
// LB_ERR or for being below zero, not for being nonzero.
constexpr int LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;

// ---- combo boxes -----------------------------------------------------------------------------
constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_OEMCONVERT = 0x80, CBS_SORT = 0x100,
                CBS_HASSTRINGS = 0x200, CBS_NOINTEGRALHEIGHT = 0x400, CBS_DISABLENOSCROLL = 0x800,
                CBS_UPPERCASE = 0x2000, CBS_LOWERCASE = 0x4000;
// The operations mirror those of the list box under other numbers, so a list box message sent to a
// combo box does not do the same job.
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
               CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
               CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C,
               CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
               CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151, CB_GETDROPPEDCONTROLRECT = 0x0152,
               CB_SETITEMHEIGHT = 0x0153, CB_GETITEMHEIGHT = 0x0154, CB_GETDROPPEDSTATE = 0x0157,
               CB_FINDSTRINGEXACT = 0x0158, CB_SETDROPPEDWIDTH = 0x0160;
// The order differs from the list box codes: SETFOCUS is 3 here and 4 there. CBN_ERRSPACE becomes
// 0xFFFF in 16 bits.
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1), CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
               CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
               CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
constexpr int CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;

// ---- scroll bars -----------------------------------------------------------------------------
constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;
constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3,
               SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;

// ---- common controls -------------------------------------------------------------------------
constexpr UINT NM_FIRST = 0;
// The subtraction wraps in unsigned arithmetic, so NM_CLICK is 0xFFFFFFFE. Compare these with an
// unsigned code, or cast a signed one first.
constexpr UINT NM_CLICK = NM_FIRST - 2, NM_DBLCLK = NM_FIRST - 3, NM_RETURN = NM_FIRST - 4,
               NM_RCLICK = NM_FIRST - 5, NM_RDBLCLK = NM_FIRST - 6, NM_SETFOCUS = NM_FIRST - 7,
               NM_KILLFOCUS = NM_FIRST - 8, NM_CUSTOMDRAW = NM_FIRST - 12;

// Window class names that the wrappers below hand to CWnd::Create. The older controls, such as
// BUTTON and EDIT, are named by literals there.
extern const LPCTSTR UPDOWN_CLASS, PROGRESS_CLASS, TRACKBAR_CLASS, WC_TABCONTROL, WC_TREEVIEW, WC_LISTVIEW,
    ANIMATE_CLASS, TOOLTIPS_CLASS;

// up-down
constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80,
                UDS_HOTTRACK = 0x100;
// Messages from WM_USER up have a meaning only within their own window class: WM_USER + 101 is
// UDM_SETRANGE here and ACM_PLAY for an animation. Sending one to the wrong kind of control asks
// for something else. The forms ending in 32 carry full integers, the others 16-bit ones.
constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
               UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
               UDM_SETBASE = WM_USER + 109, UDM_GETBASE = WM_USER + 110, UDM_SETRANGE32 = WM_USER + 111,
               UDM_GETRANGE32 = WM_USER + 112, UDM_SETPOS32 = WM_USER + 113, UDM_GETPOS32 = WM_USER + 114;
// Wraps to 0xFFFFFD2E as an unsigned code.
constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
// The acceleration table (UDM_SETACCEL: count, table; UDM_GETACCEL: room, table, gives the count):
// while an arrow is held with the mouse, the step is the increment of the last entry whose
// seconds have passed since the press. Without a table every step is 1.
constexpr UINT UDM_SETACCEL = WM_USER + 107, UDM_GETACCEL = WM_USER + 108;
// One step of the acceleration table. With the entries {0, 1}, {2, 5} and {5, 20}, an arrow held
// for 3 seconds moves by 5 and one held for 6 seconds by 20.
struct UDACCEL
{
    // The defaults describe a step of 1 from the moment of the press, the same as having no table.
    UINT nSec = 0;
    UINT nInc = 1;
};
// The clock of the held arrows, in milliseconds; null restores the system's.
void AfxSetUpDownClock(std::function<DWORD()> clock);

// progress
constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4, PBS_MARQUEE = 0x8;
// These overlap the trackbar's numbers: WM_USER + 1 sets the range here and asks for the minimum
// there.
constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3,
               PBM_SETSTEP = WM_USER + 4, PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6,
               PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8, PBM_SETMARQUEE = WM_USER + 10;

// trackbar
constexpr DWORD TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_HORZ = 0x0, TBS_TOP = 0x4, TBS_BOTTOM = 0x0,
                TBS_LEFT = 0x4, TBS_RIGHT = 0x0, TBS_BOTH = 0x8, TBS_NOTICKS = 0x10, TBS_ENABLESELRANGE = 0x20,
                TBS_NOTHUMB = 0x80;
constexpr UINT TBM_GETPOS = WM_USER, TBM_GETRANGEMIN = WM_USER + 1, TBM_GETRANGEMAX = WM_USER + 2,
               TBM_SETTIC = WM_USER + 4, TBM_SETPOS = WM_USER + 5, TBM_SETRANGE = WM_USER + 6,
               TBM_SETRANGEMIN = WM_USER + 7, TBM_SETRANGEMAX = WM_USER + 8, TBM_CLEARTICS = WM_USER + 9,
               TBM_SETTICFREQ = WM_USER + 20, TBM_SETPAGESIZE = WM_USER + 21, TBM_GETPAGESIZE = WM_USER + 22,
               TBM_SETLINESIZE = WM_USER + 23, TBM_GETLINESIZE = WM_USER + 24;
// Codes in the low word of the WM_HSCROLL or WM_VSCROLL that a trackbar sends to its parent. They
// have the same values as the matching scroll bar codes.
constexpr UINT TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
               TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

// tab control
constexpr UINT TCM_FIRST = 0x1300;
// GETITEM, SETITEM and INSERTITEM are the platform's wide-character forms, which is why their
// offsets, 60 to 62, stand apart from the rest.
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_GETITEM = TCM_FIRST + 60, TCM_SETITEM = TCM_FIRST + 61,
               TCM_INSERTITEM = TCM_FIRST + 62, TCM_DELETEITEM = TCM_FIRST + 8, TCM_DELETEALLITEMS = TCM_FIRST + 9,
               TCM_GETITEMRECT = TCM_FIRST + 10, TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12,
               TCM_ADJUSTRECT = TCM_FIRST + 40, TCM_GETCURFOCUS = TCM_FIRST + 47, TCM_SETCURFOCUS = TCM_FIRST + 48;
// Bits for TCITEM::mask; they can be combined, as in TCIF_TEXT | TCIF_PARAM for a label with its
// data.
constexpr UINT TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_PARAM = 0x8;
// CHANGING comes before the selection moves and lets the parent refuse it; CHANGE comes once it
// has moved.
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551), TCN_SELCHANGING = static_cast<UINT>(-552);
// Describes one tab in both directions. Only the fields named in mask take part, so a field that
// is filled in without its bit has no effect.
struct TCITEM
{
    UINT mask = 0;
    DWORD dwState = 0, dwStateMask = 0;
    // When setting, the label to use. When reading, a buffer supplied by the caller, with its size
    // in characters in cchTextMax.
    LPTSTR pszText = nullptr;
    int cchTextMax = 0;
    // -1 stands for no image.
    int iImage = -1;
    // A value for the program's own use; the control does not interpret it.
    LPARAM lParam = 0;
};

// animation
constexpr DWORD ACS_CENTER = 0x1, ACS_TRANSPARENT = 0x2, ACS_AUTOPLAY = 0x4, ACS_TIMER = 0x8;
constexpr UINT ACM_OPEN = WM_USER + 103, ACM_PLAY = WM_USER + 101, ACM_STOP = WM_USER + 102;

// ---- wrapper classes -------------------------------------------------------------------------

class CStatic : public CWnd
{
public:
    // The default id is the 16-bit form of -1, the platform's usual id for labels that are not
    // addressed later.
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF)
    {
        return CWnd::Create(u"STATIC", text, style, rect, parent, id);
    }
    // Returns the icon that was shown before, so the caller can dispose of it if it owns it.
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
    // Returns the bitmap that was shown before, in the same way as SetIcon.
    HBITMAP SetBitmap(HBITMAP b)
    {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
    }
};

// Covers push buttons, check boxes, radio buttons and group boxes alike; the style given to Create
// decides which one the window is.
class CButton : public CWnd
{
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(u"BUTTON", text, style, rect, parent, id);
    }
    // Gives just the BST_ check value, whereas GetState adds the pushed and focus bits.
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    // Changes only the pressed look. Click is the call that acts like the user's press and
    // notifies the parent.
    void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, pushed); }
    // Button styles occupy the low 16 bits and general window styles the high ones. A visible
    // child check box with a tab stop, 0x50010003, gives 0x0003. Mask with BS_TYPEMASK as well
    // before comparing the kind, since the kinds are numbers and not single bits.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    void Click() { SendMessage(BM_CLICK); }
};

// Works for single-line and multi-line edits. Positions count characters from the start of the
// text, and a selection runs from start up to but not including end.
class CEdit : public CWnd
{
public:
    // No text is passed, so the control starts empty.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(u"EDIT", nullptr, style, rect, parent, id);
    }
    void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    // Takes the packed form, start in the low word and end in the high one. The end is read as
    // signed so that 0xFFFF becomes -1: 0xFFFF0000 means 0 to -1, the whole text.
    void SetSel(DWORD sel, BOOL noScroll = FALSE) { SetSel(LOWORD(sel), static_cast<SHORT>(HIWORD(sel))); }
    // Asks through two full DWORDs, so positions beyond 65535 come back whole.
    void GetSel(int& start, int& end) const
    {
        DWORD s = 0, e = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s), end = static_cast<int>(e);
    }
    // The packed form has 16 bits for either end; use the other overload for long texts.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    // With nothing selected the text is inserted at the caret. By default the change cannot be
    // undone.
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text)); }
    // Bounds what the user can type; on the platform, text set by the program is not cut to it. 0
    // asks for the largest limit the control allows.
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
    void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    // The control sets this flag when the user edits. Clear it after loading or saving, so that
    // GetModify reports later changes only.
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
    BOOL SetReadOnly(BOOL ro = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, ro)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    // Deletes the selection and leaves the clipboard alone, unlike Cut; it does not empty the
    // whole control.
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
};

struct COMPAREITEMSTRUCT;

// The index-based methods count entries from 0. In a sorted box an index is valid only until the
// next insertion or deletion, so keep item data rather than indexes to recognise an entry.
class CListBox : public CWnd
{
public:
    // Owner-drawn boxes draw and measure their items here (the parent passes the requests on).
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    // Called with the structure the parent was sent; an override changes itemHeight in place, as
    // CCheckListBox does.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    // Routes the owner-draw requests to the virtual methods and leaves other messages to CWnd.
    // This is how a derived class draws itself although the platform sends these requests to the
    // parent.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_DRAWITEM) DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        else if (message == WM_MEASUREITEM) MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        else return CWnd::OnChildNotify(message, wParam, lParam, result);
        // The caller may pass no result. TRUE is the platform's answer for a handled request, and
        // the returned TRUE tells the caller that nothing is left to do.
        if (result) *result = TRUE;
        return TRUE;
    }
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(u"LISTBOX", nullptr, style, rect, parent, id); }
    // Returns where the entry landed, which with LBS_SORT need not be the end, or a negative
    // error. Use this index for SetItemData.
    int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    // Puts the entry at exactly this index without sorting; -1 appends it.
    int InsertString(int i, LPCTSTR s) { return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s))); }
    // Returns the number of entries left, so 0 is a success. Later entries move down by one: to
    // delete several, go from the last to the first.
    int DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    // For a single-selection box; LB_ERR when nothing is selected. Boxes with multiple selection
    // are read with GetSel, GetSelCount and GetSelItems.
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int i) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(i))); }
    int GetSel(int i) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(i))); }
    // The flag goes in wParam and the index in lParam, the reverse of the usual order here. An
    // index of -1 applies to all entries.
    int SetSel(int i, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, i)); }
    int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
    // items needs room for max numbers. The return value is how many were filled in, or LB_ERR for
    // a single-selection box.
    int GetSelItems(int max, LPINT items) const { return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items))); }
    int GetTextLen(int i) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i))); }
    // Asks for the length first, then copies. A bad index gives a negative length, which empties
    // out instead of leaving old text in it.
    void GetText(int i, CString& out) const
    {
        int n = GetTextLen(i);
        if (n < 0) {
            out.Empty();
            return;
        }
        // The control writes a terminator too, so the buffer is one longer than the text: "Red"
        // needs 4 characters, and the resize below drops the last again.
        std::u16string b(static_cast<size_t>(n) + 1, u'\0');
        SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b.data()));
        b.resize(static_cast<size_t>(n));
        out = CString(std::move(b));
    }
    DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i))); }
    // The box only holds the value. An object behind a pointer stays the program's to free, before
    // the entry is deleted.
    int SetItemData(int i, DWORD_PTR d) { return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d))); }
    void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
    int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
    // Matches the start of an entry. The search begins after start and wraps round to the top; -1
    // searches from the first entry.
    int FindString(int start, LPCTSTR s) const { return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
    // Matches the entire text of an entry, not just its beginning.
    int FindStringExact(int start, LPCTSTR s) const { return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
    // Finds like FindString and also selects the match; LB_ERR leaves the selection as it was.
    int SelectString(int start, LPCTSTR s) { return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int i) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(i))); }
    int GetItemHeight(int i) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(i))); }
    int GetItemRect(int i, LPRECT r) const { return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(r))); }
    int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
    int SetCaretIndex(int i, BOOL = TRUE) { return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(i))); }
};

// The list half follows CListBox with the CB_ messages. The edit half, reached by LimitText and
// SetEditSel, exists only for styles with an edit field, not for CBS_DROPDOWNLIST.
class CComboBox : public CWnd
{
public:
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    // The same routing as in CListBox: a derived class overrides DrawItem and MeasureItem, and
    // other messages go on to CWnd.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_DRAWITEM) DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        else if (message == WM_MEASUREITEM) MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        else return CWnd::OnChildNotify(message, wParam, lParam, result);
        if (result) *result = TRUE;
        return TRUE;
    }
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(u"COMBOBOX", nullptr, style, rect, parent, id); }
    int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int InsertString(int i, LPCTSTR s) { return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s))); }
    int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // -1 clears the selection, for which CB_ERR is also the answer. Selecting from code does not
    // send CBN_SELCHANGE, so the caller has to do whatever its handler would.
    int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
    int GetLBTextLen(int i) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i))); }
    // Reads a list entry by index, not the text in the edit field. As in CListBox, a bad index
    // empties out.
    void GetLBText(int i, CString& out) const
    {
        int n = GetLBTextLen(i);
        if (n < 0) {
            out.Empty();
            return;
        }
        // One character more than the text, for the terminator the control writes; it is cut off
        // below.
        std::u16string b(static_cast<size_t>(n) + 1, u'\0');
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b.data()));
        b.resize(static_cast<size_t>(n));
        out = CString(std::move(b));
    }
    DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))); }
    int SetItemData(int i, DWORD_PTR d) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d))); }
    void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
    int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
    int FindString(int start, LPCTSTR s) const { return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
    int FindStringExact(int start, LPCTSTR s) const { return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
    int SelectString(int start, LPCTSTR s) { return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
    // Both ends are packed into 16-bit words, so 0 and -1 become 0xFFFF0000, which selects the
    // whole field.
    BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end)))); }
};

// A scroll bar that is a window of its own. SB_CTL tells the scroll functions to act on the
// control itself and not on a bar along a window's edge.
class CScrollBar : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(u"SCROLLBAR", nullptr, style, rect, parent, id); }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw); }
    void GetScrollRange(LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
    BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw) >= 0; }
    // Only fMask is filled in here, overwriting what the caller put there; the rest of the
    // structure is the caller's to prepare.
    BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL)
    {
        si->fMask = mask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, si);
    }
};

// A pair of arrows that steps a number, usually shown in a neighbouring window, its buddy. With
// UDS_SETBUDDYINT the control writes the number into the buddy itself.
class CSpinButtonCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(UPDOWN_CLASS, nullptr, style, rect, parent, id); }
    // The upper bound goes in the low word, the reverse of CProgressCtrl::SetRange. A range of 0
    // to 100 is sent as 0x00000064.
    void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower))); }
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    // The control writes through the two addresses, so both variables receive full 32-bit bounds.
    void GetRange32(int& lower, int& upper) const
    {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    // Carries 16 bits; positions outside the range of a short need SetPos32.
    int SetPos(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(pos), 0))); }
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    // error may be left null; otherwise it receives whether the position could not be read, for
    // instance because the buddy's text is no number.
    int GetPos32(BOOL* error = nullptr) const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error))); }
    // A null buddy is sent as a null handle. Returns the previous buddy.
    CWnd* SetBuddy(CWnd* buddy) { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr)))); }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    // The base is 10 or 16 and decides how the number is written in the buddy; returns the
    // previous base.
    int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
    // table must hold count entries. They should stand in ascending order of seconds, since the
    // last one whose time has passed is the one that counts.
    BOOL SetAccel(int count, const UDACCEL* table)
    {
        return static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(table)));
    }
    UINT GetAccel(int room, UDACCEL* table) const
    {
        return static_cast<UINT>(SendMessage(UDM_GETACCEL, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(table)));
    }
};

// Shows progress either by absolute positions with SetPos or in equal steps, with SetStep once and
// then StepIt for each piece of work.
class CProgressCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(PROGRESS_CLASS, nullptr, style, rect, parent, id); }
    // The lower bound goes in the low word: 0 to 100 is sent as 0x00640000. Larger bounds need
    // SetRange32.
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper))); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    // A negative delta survives the trip through the unsigned wParam, because converting it back
    // to int restores the sign.
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Advances by the step set last. On the platform it starts over at the lower bound when it
    // passes the upper one, unlike OffsetPos, which stops there.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
    // Needs the PBS_MARQUEE style; interval is the time between animation steps in milliseconds.
    BOOL SetMarquee(BOOL on, int interval) { return static_cast<BOOL>(SendMessage(PBM_SETMARQUEE, on, interval)); }
};

// The parent learns of movements through WM_HSCROLL or WM_VSCROLL with the TB_ codes, and reads
// the position with GetPos.
class CSliderCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(TRACKBAR_CLASS, nullptr, style, rect, parent, id); }
    // Both bounds share one lParam at 16 bits each. SetRangeMin and SetRangeMax carry a full
    // integer, so use those for wider ranges.
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(static_cast<WORD>(minPos), static_cast<WORD>(maxPos))); }
    void SetRangeMin(int v, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, v); }
    void SetRangeMax(int v, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, v); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // The TRUE moves the thumb on screen as well as storing the position.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    // One tick for every f positions; takes effect only with TBS_AUTOTICKS.
    void SetTicFreq(int f) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(f)); }
    // The distance for a click beside the thumb or Page Up and Page Down. SetLineSize is the one
    // for the arrow keys.
    int SetPageSize(int s) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, s)); }
    int SetLineSize(int s) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, s)); }
};

// Draws only the tabs. The pages are the program's own windows, which it shows and hides when
// TCN_SELCHANGE arrives and places with AdjustRect.
class CTabCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(WC_TABCONTROL, nullptr, style, rect, parent, id); }
    LONG InsertItem(int i, LPCTSTR text)
    {
        TCITEM it;
        it.mask = TCIF_TEXT;
        // The cast only satisfies the structure, which also serves for reading; an insertion does
        // not write through the pointer.
        it.pszText = const_cast<LPTSTR>(text);
        return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it)));
    }
    LONG InsertItem(int i, TCITEM* item) { return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item))); }
    // The caller sets mask first, and for text also pszText and cchTextMax, since the control
    // copies into that buffer.
    BOOL GetItem(int i, TCITEM* item) const { return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(int i, TCITEM* item) { return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item))); }
    BOOL DeleteItem(int i) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(i))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previous selection. No TCN_SELCHANGE follows a change from code, so the caller
    // has to switch the page itself.
    int SetCurSel(int i) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(i))); }
    // Converts in place. FALSE turns the control's rectangle into the area left for a page; TRUE
    // goes the other way, from a wanted page area to the control size it needs.
    void AdjustRect(BOOL larger, LPRECT r) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(r)); }
    BOOL GetItemRect(int i, LPRECT r) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(r))); }
};

class CAnimateCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(ANIMATE_CLASS, nullptr, style, rect, parent, id); }
    // The clip is named by its resource id, passed as a number in lParam where a name could also
    // stand. 0 is taken by Close to unload the clip.
    BOOL Open(UINT resourceId) { return static_cast<BOOL>(SendMessage(ACM_OPEN, 0, static_cast<LPARAM>(resourceId))); }
    BOOL Play(UINT from = 0, UINT to = UINT(-1), UINT rep = UINT(-1))
    {
        // The frames are cut to 16 bits, so the default end of -1 arrives as 0xFFFF, which stands
        // for the last frame. The repeat count travels in wParam, and its -1 means playing until
        // stopped.
        return static_cast<BOOL>(SendMessage(ACM_PLAY, rep, MAKELPARAM(static_cast<WORD>(from), static_cast<WORD>(to))));
    }
    BOOL Stop() { return static_cast<BOOL>(SendMessage(ACM_STOP)); }
    BOOL Close() { return static_cast<BOOL>(SendMessage(ACM_OPEN, 0, 0)); }
};
