// Dialogs from templates: layout in dialog units, standard and registered controls, data exchange,
// modal runs, menus from templates, and a screenshot a person can look at.
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/dlgtemplate.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/propsheet.h"
#include "platform/win32/kernel.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Builds DIALOGEX bytes field by field as the format describes them.
class DlgBuilder
{
public:
    // Writes the header up to the font. Items follow through Item(), which also keeps the item
    // count in the header up to date.
    DlgBuilder(DWORD style, short x, short y, short cx, short cy, const char16_t* title, WORD points, const char16_t* face)
    {
        // DS_SETFONT is forced on because the font fields are written below in every case; without
        // the flag a reader would take them for the first item.
        W(1), W(0xFFFF), D(0), D(0), D(style | DS_SETFONT);
        // The number of items is not known yet, so its place is kept, here offset 16 after two
        // words and three double words, and Item() fills it in.
        m_countAt = m_b.size();
        W(0);
        W(x), W(y), W(cx), W(cy);
        W(0);  // no menu
        W(0);  // the standard dialog class
        Sz(title);
        // Point size, weight, italic and character set; the last two are single bytes, so together
        // they fill one word and the face name starts on an even offset.
        W(points), W(400), m_b.push_back(0), m_b.push_back(1);
        Sz(face);
    }
    // Appends one control and returns the builder for chaining. Each item must start on a multiple
    // of four, so zeros are added first: a header of 70 bytes would grow to 72.
    DlgBuilder& Item(WORD classAtom, const char16_t* klass, const char16_t* text, DWORD style, short x, short y, short cx,
                     short cy, DWORD id)
    {
        while (m_b.size() % 4) m_b.push_back(0);
        D(0), D(0), D(style | WS_CHILD | WS_VISIBLE), W(x), W(y), W(cx), W(cy), D(id);
        // A standard class is written as 0xFFFF and its number, a registered one as its name. A
        // classAtom of 0 selects the name, so klass may be null only when an atom is given.
        if (classAtom) W(0xFFFF), W(classAtom);
        else Sz(klass);
        Sz(text);
        // Length of the creation data: none.
        W(0);
        ++m_count;
        // Only the low byte of the count is rewritten and the high byte stays zero, so a template
        // built here can hold up to 255 items.
        m_b[m_countAt] = static_cast<BYTE>(m_count);
        return *this;
    }
    std::vector<BYTE> bytes() const { return m_b; }

private:
    // Low byte first, whatever the machine's own order: 0x0190 becomes 90 01.
    void W(int v)
    {
        m_b.push_back(static_cast<BYTE>(v & 0xFF));
        m_b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    void D(DWORD v) { W(static_cast<int>(v & 0xFFFF)), W(static_cast<int>(v >> 16)); }
    // Writes the UTF-16 units and a closing zero word. An empty string is therefore the zero word
    // alone.
    void Sz(const char16_t* s)
    {
        for (; *s; ++s) W(*s);
        W(0);
    }
    std::vector<BYTE> m_b;
    size_t m_countAt = 0;
    int m_count = 0;
};

// The fixed numbers that stand for the standard control classes in a dialog template.
constexpr WORD BUTTON = 0x80, EDIT = 0x81, STATIC = 0x82, LISTBOX = 0x83, COMBO = 0x85;

// The tests rely on both the ids and the order here: item 1 is the first edit field, item 5 the
// swatch and item 6 the OK button. The swatch's class must be registered before a window is made
// from this template.
std::vector<BYTE> SampleDialog()
{
    return DlgBuilder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 186, 95, u"Sample", 8, u"MS Shell Dlg")
        .Item(STATIC, nullptr, u"&Name:", SS_LEFT, 7, 9, 40, 8, 101)
        .Item(EDIT, nullptr, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 7, 129, 14, 151)
        .Item(EDIT, nullptr, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 25, 40, 14, 152)
        .Item(BUTTON, nullptr, u"&Check", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 44, 60, 10, 301)
        .Item(COMBO, nullptr, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 100, 25, 79, 60, 451)
        .Item(0, u"SampleSwatch", u"", WS_TABSTOP, 100, 44, 30, 14, 901)
        .Item(BUTTON, nullptr, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 75, 74, 50, 14, IDOK)
        .Item(BUTTON, nullptr, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 129, 74, 50, 14, IDCANCEL)
        .bytes();
}

// A registered class placed by name, as the colour control is.
int g_swatchCreated = 0;
// Counts the windows made from the class and answers one private message with a fixed colour, so a
// test can tell that messages sent to the control reach this procedure.
LRESULT SwatchProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_CREATE) ++g_swatchCreated;
    if (m == WM_USER + 102) return RGB(1, 2, 3);
    return ::DefWindowProc(h, m, w, l);
}

// The class lasts for the whole process while many tests need it, so the static flag lets the
// first caller register it and later calls return at once. An ASSERT failing in here leaves only
// this function, not the test that called it.
void RegisterSwatch()
{
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASS wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &SwatchProc;
    // A class background may be a system colour number plus one in place of a brush handle. The
    // one is added so that colour 0 differs from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = u"SampleSwatch";
    ASSERT_TRUE(::RegisterClass(&wc));
    EXPECT_FALSE(::RegisterClass(&wc)) << "a name is registered once";
}

// The same template serves both ways of running the dialog: the constructor stores it for DoModal,
// and tests without a modal loop pass it to CreateIndirect.
class SampleDlg : public CDialog
{
public:
    SampleDlg() { InitModalIndirect(SampleDialog()); }
    CString m_name = u"Ada";
    int m_count = 3;
    int m_check = 1;
    // Runs in both directions, to the controls and back. Each DDV check must come right after the
    // DDX call for its field, since a failed check puts the focus on the control exchanged last.
    // The first failure ends the exchange, so later fields are not read.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 151, m_name);
        DDV_MaxChars(dx, m_name, 10);
        DDX_Text(dx, 152, m_count);
        DDV_MinMaxInt(dx, m_count, 1, 9);
        DDX_Check(dx, 301, m_check);
    }
};

// While it lives, message boxes are answered with OK and their texts kept, so no test waits for a
// user. The hook holds this object's address, which is why the destructor has to remove it.
struct Boxes
{
    std::vector<CString> texts;
    Boxes()
    {
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            texts.push_back(r.text);
            return IDOK;
        });
    }
    ~Boxes() { AfxSetMessageBoxHook(nullptr); }
};

TEST(DialogTemplate, ParsesTheExtendedForm)
{
    // The byte vectors are temporaries that end with this statement, while the parsed result is
    // read further down.
    auto t = DialogTemplate::Parse(SampleDialog().data(), SampleDialog().size());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->extended);
    EXPECT_EQ(t->title, CString(u"Sample"));
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_EQ(t->typeface, CString(u"MS Shell Dlg"));
    ASSERT_EQ(t->items.size(), 8u);
    EXPECT_EQ(t->items[1].className, CString(u"Edit"));
    EXPECT_EQ(t->items[5].className, CString(u"SampleSwatch"));
    EXPECT_EQ(t->items[6].id, static_cast<DWORD>(IDOK));
    // a cut template is refused, not read past its end
    auto bytes = SampleDialog();
    // The three cuts fall in the fixed header, in the middle of the title, and in the last item,
    // where the closing zero of its text loses a byte.
    for (size_t cut : {size_t(10), size_t(40), bytes.size() - 3})
        EXPECT_FALSE(DialogTemplate::Parse(bytes.data(), cut)) << cut;
}

TEST(DialogTemplate, ControlsSitWhereTheFontsDialogUnitsPutThem)
{
    RegisterSwatch();
    const int swatchesBefore = g_swatchCreated;  // other tests make swatches too
    SampleDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(SampleDialog()));
    // base units worked out independently from the font the template names
    QFont f("Liberation Sans");
    // Points become pixels at 96 dots per inch: 8 * 96 / 72 is 10.67, rounded to 11.
    f.setPixelSize(win32::MulDiv(8, 96, 72));
    QFontMetrics fm(f);
    // The mean width of the 52 letters, rounded to the nearest pixel in integers: a width of 312
    // gives 12, then 13 / 2 = 6, and 338 gives 13, then 14 / 2 = 7.
    int bx = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int by = fm.height();
    // A horizontal unit is a quarter of the mean letter width, a vertical one an eighth of the
    // font height. With bx 6, 50 units are 75 pixels.
    auto px = [&](int v) { return win32::MulDiv(v, bx, 4); };
    auto py = [&](int v) { return win32::MulDiv(v, by, 8); };
    CRect mapped(50, 7, 50 + 129, 7 + 14);
    dlg.MapDialogRect(&mapped);
    // The edges are converted, not the width and height: the right edge is px(179), from 50 + 129,
    // and the bottom is py(21).
    EXPECT_EQ(mapped, CRect(px(50), py(7), px(179), py(21)));
    CRect client;
    dlg.GetClientRect(&client);
    // The size in the template is that of the client area; caption and frame come on top of it.
    EXPECT_EQ(client.Width(), px(186));
    EXPECT_EQ(client.Height(), py(95));
    struct Want
    {
        int id;
        int x, y, cx, cy;
    };
    for (Want w : {Want{151, 50, 7, 129, 14}, Want{IDOK, 75, 74, 50, 14}, Want{901, 100, 44, 30, 14}, Want{101, 7, 9, 40, 8}}) {
        CRect r;
        dlg.GetDlgItem(w.id)->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the template places controls relative
        // to the dialog's client area.
        dlg.ScreenToClient(&r);
        EXPECT_EQ(r, CRect(px(w.x), py(w.y), px(w.x + w.cx), py(w.y + w.cy))) << "control " << w.id;
    }
    // Counted as a difference, since the counter is shared by the whole process.
    EXPECT_EQ(g_swatchCreated - swatchesBefore, 1);
    EXPECT_EQ(dlg.SendDlgItemMessage(901, WM_USER + 102), static_cast<LRESULT>(RGB(1, 2, 3)));
    // The low word holds the id of the default button; the high word only marks that there is one.
    EXPECT_EQ(LOWORD(dlg.GetDefID()), IDOK);
    dlg.DestroyWindow();
}

TEST(DialogTemplate, UnknownControlClassFailsTheDialog)
{
    auto bytes = DlgBuilder(WS_POPUP, 0, 0, 50, 50, u"x", 8, u"MS Shell Dlg")
                     .Item(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, 5)
                     .bytes();
    CDialog d;
    // One control that cannot be made fails the whole dialog, and no half-built window stays
    // attached to the object.
    EXPECT_FALSE(d.CreateIndirect(bytes));
    EXPECT_EQ(d.m_hWnd, nullptr);
}

TEST(DataExchange, FillsControlsAndTakesValuesBack)
{
    RegisterSwatch();
    SampleDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(SampleDialog()));  // WM_INITDIALOG fills the controls
    CString t;
    dlg.GetDlgItemText(151, t);
    EXPECT_EQ(t, CString(u"Ada"));
    dlg.GetDlgItemText(152, t);
    EXPECT_EQ(t, CString(u"3"));
    EXPECT_EQ(dlg.IsDlgButtonChecked(301), 1u);
    dlg.SetDlgItemText(151, u"Grace");
    dlg.SetDlgItemText(152, u"7");
    dlg.CheckDlgButton(301, 0);
    // TRUE takes values from the controls into the members. Until this call the new texts exist
    // only in the controls.
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_name, CString(u"Grace"));
    EXPECT_EQ(dlg.m_count, 7);
    EXPECT_EQ(dlg.m_check, 0);
    dlg.DestroyWindow();
}

TEST(DataExchange, AFailingFieldIsReportedAndKeepsTheFocus)
{
    RegisterSwatch();
    Boxes boxes;
    SampleDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(SampleDialog()));
    dlg.ShowWindow(SW_SHOW);
    struct Case
    {
        const char16_t* name;
        const char16_t* count;
        int focus;
        const char16_t* message;
    };
    // Each row has exactly one bad field: 12 is a number out of range, x7 is no number at all, and
    // the name has 20 characters where 10 are allowed. The first two get past the name check and
    // stop at field 152, the third stops at 151.
    for (Case c : {Case{u"Grace", u"12", 152, u"Please enter an integer between 1 and 9."},
                   Case{u"Grace", u"x7", 152, u"Please enter an integer."},
                   Case{u"Much too long a name", u"5", 151, u"Enter no more than 10 characters."}}) {
        boxes.texts.clear();
        dlg.SetDlgItemText(151, c.name);
        dlg.SetDlgItemText(152, c.count);
        // The focus is first put on the check box, so finding it on the bad field afterwards
        // proves that the failed exchange moved it.
        dlg.GetDlgItem(301)->SetFocus();
        EXPECT_FALSE(dlg.UpdateData(TRUE)) << CString(c.count);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], CString(c.message));
        EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(c.focus)->m_hWnd);
        // EM_GETSEL packs the start of the selection into the low word and its end into the high
        // word. For x7 that is 0 and 2, the whole text, ready to be typed over.
        DWORD sel = static_cast<DWORD>(dlg.SendDlgItemMessage(c.focus, EM_GETSEL));
        EXPECT_EQ(LOWORD(sel), 0);
        EXPECT_EQ(HIWORD(sel), CString(c.focus == 151 ? c.name : c.count).GetLength()) << "the text is selected";
    }
    dlg.DestroyWindow();
}

TEST(ModalDialog, RunsUntilOkAndReturnsTheResult)
{
    RegisterSwatch();
    Boxes boxes;
    SampleDlg dlg;
    int hooked = 0;
    // DoModal does not return until the dialog ends, so the hook plays the user from inside. It
    // posts the click instead of sending it, which leaves the command in the queue for the
    // dialog's message loop.
    AfxSetModalHook([&](HWND h) {
        ++hooked;
        EXPECT_TRUE(::IsWindowVisible(h));
        ::SetDlgItemText(h, 151, u"Lin");
        // the default button, as Enter would press it
        ::PostMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(h, IDOK)));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    AfxSetModalHook(nullptr);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(dlg.m_name, CString(u"Lin"));
    // The window is gone once DoModal returns, but the C++ object still holds the values that OK
    // took over.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(ModalDialog, EscapeCancelsThroughTheKeyboard)
{
    RegisterSwatch();
    SampleDlg dlg;
    AfxSetModalHook([&](HWND h) {
        ::SetFocus(::GetDlgItem(h, 151));
        INPUT in[2];
        in[0].ki.wVk = VK_ESCAPE;
        in[1].ki.wVk = VK_ESCAPE;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, in, sizeof(INPUT));
    });
    // Escape arrives as the Cancel command, which ends the dialog without running the data
    // exchange.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    AfxSetModalHook(nullptr);
    EXPECT_EQ(dlg.m_name, CString(u"Ada")) << "cancel takes no data";
}

// A modal dialog takes all input of its owner: the owner's accelerators stay silent while it
// runs and answer again once it is gone.
TEST(ModalDialog, ItsOwnerTakesNoKeysUntilItEnds)
{
    RegisterSwatch();
    constexpr UINT kNext = 40120;
    // Counts the accelerator's command and passes everything on, so the frame otherwise behaves as
    // usual.
    struct Owner : CFrameWnd
    {
        int commands = 0;
        BOOL OnCommand(WPARAM w, LPARAM l) override
        {
            if (LOWORD(w) == kNext) ++commands;
            return CFrameWnd::OnCommand(w, l);
        }
    };
    auto* owner = new Owner;  // the window deletes it
    ASSERT_TRUE(owner->CreateEx(0, nullptr, u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
    HWND ownerWnd = owner->m_hWnd;
    ACCEL a{};
    // FVIRTKEY makes key a virtual key code instead of a character, and FALT asks for Alt to be
    // held: the accelerator is Alt+Down.
    a.fVirt = FVIRTKEY | FALT;
    a.key = VK_DOWN;
    a.cmd = kNext;
    owner->m_hAccelTable = ::CreateAcceleratorTable(&a, 1);
    owner->ShowWindow(SW_SHOW);
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    CWnd* oldMain = app->m_pMainWnd;
    // SampleDlg names no parent, so the main window serves as its owner. The old pointer is kept
    // because the application object outlives this test.
    app->m_pMainWnd = owner;
    // Alt goes down first and up last, so it is held for the whole press of Down; in any other
    // order the accelerator would not match.
    auto altDown = [] {
        std::vector<INPUT> in(4);
        in[0].ki.wVk = VK_MENU;
        in[1].ki.wVk = VK_DOWN;
        in[2].ki.wVk = VK_DOWN;
        in[2].ki.dwFlags = KEYEVENTF_KEYUP;
        in[3].ki.wVk = VK_MENU;
        in[3].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    };
    SampleDlg dlg;
    // Starts as true, so the check after DoModal also fails if the hook was never called.
    bool ownerEnabledInside = true;
    AfxSetModalHook([&](HWND h) {
        ownerEnabledInside = ::IsWindowEnabled(ownerWnd) != FALSE;
        ::SetFocus(::GetDlgItem(h, 151));
        // Both presses are queued ahead of Escape, so the dialog has to deal with them before it
        // closes. Two presses that reached the owner would show up in its count.
        altDown();
        altDown();
        INPUT esc[2]{};
        esc[0].ki.wVk = esc[1].ki.wVk = VK_ESCAPE;
        esc[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, esc, sizeof(INPUT));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    AfxSetModalHook(nullptr);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_EQ(owner->commands, 0);
    EXPECT_TRUE(::IsWindowEnabled(ownerWnd));
    // the same keys reach it once the dialog is gone
    owner->SetFocus();
    altDown();
    // Waits for the command to arrive, with a limit so that a lost key fails the check below
    // instead of hanging the run.
    AfxPumpUntil([&] { return owner->commands > 0; }, 5000);
    EXPECT_EQ(owner->commands, 1);
    // Must come before DestroyWindow: the frame deletes itself there, and the application would be
    // left with a dangling pointer.
    app->m_pMainWnd = oldMain;
    owner->DestroyWindow();
    MSG m;
    // Empties the queue so that left-over messages do not run into the next test.
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

// Keys that came in while the program was busy: the Tab among them moves the ones after it on.
TEST(ModalDialog, KeysTypedAheadFollowTheFocusTheirTabMoves)
{
    RegisterSwatch();
    struct Dlg : SampleDlg
    {
        CString name, count;
        // The fields are read here because cancelling does not copy them into members and their
        // windows no longer exist after DoModal.
        void OnCancel() override
        {
            GetDlgItemText(151, name);
            GetDlgItemText(152, count);
            SampleDlg::OnCancel();
        }
    } dlg;
    AfxSetModalHook([&](HWND h) {
        ::SetDlgItemText(h, 151, u"");
        ::SetDlgItemText(h, 152, u"");
        ::SetFocus(::GetDlgItem(h, 151));
        // all of them arrive before the dialog takes the first
        std::vector<INPUT> in;
        // Four keys give eight events. A goes to field 151, Tab moves the focus to 152, 7 lands
        // there, and Escape closes the dialog. If the focus were looked up for all keys at once,
        // the 7 would end up in 151.
        for (WORD vk : {WORD('A'), WORD(VK_TAB), WORD('7'), WORD(VK_ESCAPE)}) {
            INPUT down{}, up{};
            down.ki.wVk = up.ki.wVk = vk;
            up.ki.dwFlags = KEYEVENTF_KEYUP;
            in.push_back(down);
            in.push_back(up);
        }
        ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    AfxSetModalHook(nullptr);
    // Lower case, because the key was sent without Shift.
    EXPECT_EQ(dlg.name, CString(u"a"));
    EXPECT_EQ(dlg.count, CString(u"7"));
}

TEST(Controls, ListAndComboKeepItemsAndData)
{
    RegisterSwatch();
    SampleDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(SampleDialog()));
    auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(451));
    EXPECT_EQ(combo->AddString(u"beta"), 0);
    // Inserting at 0 pushes beta from index 0 to 1, so the 42 set next belongs to beta.
    EXPECT_EQ(combo->InsertString(0, u"alpha"), 0);
    combo->SetItemData(1, 42);
    EXPECT_EQ(combo->GetCurSel(), CB_ERR);
    // A start index of -1 searches from the first item. BE matches beta at index 1, and
    // SelectString also selects what it finds.
    EXPECT_EQ(combo->SelectString(-1, u"BE"), 1) << "prefix, without regard to case";
    CString t;
    combo->GetLBText(combo->GetCurSel(), t);
    EXPECT_EQ(t, CString(u"beta"));
    EXPECT_EQ(combo->GetItemData(1), 42u);
    combo->GetWindowText(t);
    EXPECT_EQ(t, CString(u"beta"));
    EXPECT_EQ(combo->FindStringExact(-1, u"ALPHA"), 0);
    dlg.DestroyWindow();

    CListBox list;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    // LBS_SORT orders the items without regard to case: Apple, fig, pear. By character code it
    // would also start with Apple, so the check on index 2 only confirms that pear moved from
    // first to last.
    ASSERT_TRUE(list.Create(WS_CHILD | LBS_SORT | LBS_NOTIFY, CRect(0, 0, 80, 80), &parent, 5));
    for (auto s : {u"pear", u"Apple", u"fig"}) list.AddString(s);
    list.GetText(0, t);
    EXPECT_EQ(t, CString(u"Apple"));
    list.GetText(2, t);
    EXPECT_EQ(t, CString(u"pear"));
    EXPECT_EQ(list.SetCurSel(5), LB_ERR);
    // DeleteString returns the number of items left, here 2 of 3, and not the index it removed.
    EXPECT_EQ(list.DeleteString(0), 2);
    EXPECT_EQ(list.GetTextLen(7), LB_ERR);
    list.DestroyWindow();
    parent.DestroyWindow();
}

TEST(Controls, UpDownReportsThumbPositionsWithinItsRange)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_NUMBER, CRect(0, 0, 60, 20), &parent, 101));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, CRect(0, 0, 16, 20), &parent, 102));
    spin.SetBuddy(&edit);
    // Values outside the expected result, so the checks show that GetRange32 wrote both.
    int lo = -1, hi = -1;
    spin.GetRange32(lo, hi);
    EXPECT_EQ(lo, 100) << "the platform's default range runs downwards";
    EXPECT_EQ(hi, 0);
    spin.SetRange32(0, 10);
    // With UDS_SETBUDDYINT the control writes its position into the buddy, so the edit field must
    // be attached before this call.
    spin.SetPos32(3);
    CString t;
    edit.GetWindowText(t);
    EXPECT_EQ(t, CString(u"3"));
    spin.SetPos32(42);
    EXPECT_EQ(spin.GetPos32(), 10) << "limited to the range";
    edit.SetWindowText(u"4");
    // The position is read from the buddy's text, so what a user types counts without any message
    // to the spin control.
    EXPECT_EQ(spin.GetPos32(), 4) << "the buddy's text is the position";
    spin.DestroyWindow();
    edit.DestroyWindow();
    parent.DestroyWindow();
}

TEST(MenuTemplate, ReadsBothFormsWithBreaksAndStates)
{
    // MENUEX: header (version 1, offset 4, help id), then items
    std::vector<BYTE> ex;
    // These helpers append to ex by reference and are used again for the second format below.
    auto W = [&](int v) {
        ex.push_back(static_cast<BYTE>(v & 0xFF));
        ex.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    };
    auto D = [&](DWORD v) { W(static_cast<int>(v & 0xFFFF)), W(static_cast<int>(v >> 16)); };
    auto Sz = [&](const char16_t* s) {
        for (; *s; ++s) W(*s);
        W(0);
    };
    auto Align = [&] {
        while (ex.size() % 4) ex.push_back(0);
    };
    // The offset counts from just behind its own field, so 4 steps over the help id to the first
    // item.
    W(1), W(4), D(0);
    // pop-up "&Range" with three items, the third starting a new column and greyed
    D(0), D(0), D(0), W(0x81), Sz(u"&Range"), Align(), D(0);
    // An item is type, state, id, a flag word and its text, and the next one starts on a multiple
    // of four. The pop-up before it had one more field, a help id after its text.
    Align(), D(0), D(0), D(6000), W(0), Sz(u"1 V"), Align();
    D(0), D(0), D(6001), W(0), Sz(u"2 V"), Align();
    // 0x80 in the flag word marks the last item of its level. Nothing follows, so no padding is
    // needed.
    D(MFT_MENUBARBREAK), D(MFS_GRAYED), D(6002), W(0x80), Sz(u"5 V");
    HMENU m = ::LoadMenuIndirect(ex.data(), ex.size());
    ASSERT_TRUE(m);
    HMENU pop = ::GetSubMenu(m, 0);
    ASSERT_TRUE(pop);
    ASSERT_EQ(::GetMenuItemCount(pop), 3);
    MENUITEMINFO mi;
    // The mask chooses which fields GetMenuItemInfo fills in; reading others would tell nothing
    // about the item.
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    ASSERT_TRUE(::GetMenuItemInfo(pop, 2, TRUE, &mi));
    EXPECT_EQ(mi.wID, 6002u);
    EXPECT_TRUE(mi.fType & MFT_MENUBARBREAK);
    EXPECT_TRUE(mi.fState & MFS_GRAYED);
    CString s;
    CMenu::FromHandle(pop)->GetMenuString(1, s, MF_BYPOSITION);
    EXPECT_EQ(s, CString(u"2 V"));
    ::DestroyMenu(m);
    EXPECT_FALSE(::IsMenu(pop)) << "sub-menus go with their menu";

    // the old form: flags, id, text; MF_END closes a level
    std::vector<BYTE> old;
    // The helpers are bound to ex, so the second template has to be built in the same vector,
    // emptied first.
    ex.swap(old);
    ex.clear();
    W(0), W(0);
    // A pop-up has no id in this format, so its text follows the flags directly. MF_END closes the
    // top level, as this is its only entry; the items after it belong to the pop-up.
    W(MF_POPUP | MF_END), Sz(u"&File");
    W(0), W(100), Sz(u"&Open");
    // Zero flags, zero id and an empty text make a separator, which is why position 1 reports id 0
    // below.
    W(0), W(0), W(0);  // separator
    W(MF_END | MF_CHECKED), W(101), Sz(u"E&xit");
    HMENU m2 = ::LoadMenuIndirect(ex.data(), ex.size());
    ASSERT_TRUE(m2);
    HMENU file = ::GetSubMenu(m2, 0);
    EXPECT_EQ(::GetMenuItemCount(file), 3);
    EXPECT_EQ(::GetMenuItemID(file, 1), 0u);
    EXPECT_TRUE(::GetMenuState(file, 101, MF_BYCOMMAND) & MF_CHECKED);
    // Six bytes less takes away the last two letters of the final text and its closing zero, so
    // the string has no end.
    EXPECT_FALSE(::LoadMenuIndirect(ex.data(), ex.size() - 6)) << "a cut template gives no menu";
    ::DestroyMenu(m2);
}

// Templates whose pop-up ends before its items (found by fuzz_ui_templates): the load fails and
// leaves no menu behind. Handles are handed out in rising order, so every handle between two
// fresh ones belongs to the load.
TEST(MenuTemplate, RefusedTemplateLeavesNoMenus)
{
    for (const char* name : {"menu-popup-cut-short.bin", "menuex-popup-cut-short.bin"}) {
        std::ifstream in(std::string(PRAXIUM_TEST_SOURCE_DIR) + "/platform/mfc/ui/tests/fixtures/" + name,
                         std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A fixture that cannot be opened reads as empty, and an empty template would be refused
        // as well; without this check the test could pass without testing anything.
        ASSERT_FALSE(bytes.empty()) << name;
        // Made and destroyed at once, only to learn the current handle value. If this one is 10
        // and the one after the load is 14, the handles 11 to 13 were given out by the load and
        // must all be dead.
        HMENU before = ::CreateMenu();
        ::DestroyMenu(before);
        EXPECT_FALSE(::LoadMenuIndirect(bytes.data(), bytes.size())) << name;
        HMENU after = ::CreateMenu();
        ::DestroyMenu(after);
        for (auto h = reinterpret_cast<uintptr_t>(before) + 1; h < reinterpret_cast<uintptr_t>(after); ++h)
            EXPECT_FALSE(::IsMenu(reinterpret_cast<HMENU>(h))) << name << ": menu " << h << " left behind";
    }
}

// Pop-ups nested 65 deep (found by fuzz_ui_templates, where a quarter of a million levels
// overflowed the stack) are refused without leaving menus behind; 64 levels load.
TEST(MenuTemplate, NestingIsLimitedTo64Levels)
{
    std::ifstream in(std::string(PRAXIUM_TEST_SOURCE_DIR) + "/platform/mfc/ui/tests/fixtures/menu-nested-65.bin",
                     std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A header of 4 bytes, 65 pop-ups of 4 (flags and an empty text) and one item of 6 (flags, id
    // and an empty text): 270 bytes in all.
    ASSERT_EQ(bytes.size(), 4u + 65 * 4 + 6);
    HMENU before = ::CreateMenu();
    ::DestroyMenu(before);
    EXPECT_FALSE(::LoadMenuIndirect(bytes.data(), bytes.size()));
    HMENU after = ::CreateMenu();
    ::DestroyMenu(after);
    for (auto h = reinterpret_cast<uintptr_t>(before) + 1; h < reinterpret_cast<uintptr_t>(after); ++h)
        EXPECT_FALSE(::IsMenu(reinterpret_cast<HMENU>(h))) << "menu " << h << " left behind";

    // one pop-up level less: the item at the bottom is there
    bytes.erase(bytes.begin() + 4, bytes.begin() + 8);
    // The bytes taken out are those of the first pop-up, right behind the header, so 64 levels
    // remain.
    HMENU m = ::LoadMenuIndirect(bytes.data(), bytes.size());
    ASSERT_TRUE(m);
    HMENU level = m;
    // Each step goes down one pop-up. After 64 steps level is the innermost one, whose only item
    // has id 1.
    for (int i = 0; i < 64; ++i) level = ::GetSubMenu(level, 0);
    ASSERT_TRUE(level);
    EXPECT_EQ(::GetMenuItemID(level, 0), 1u);
    ::DestroyMenu(m);
}

// A page with one number from 0 to 10 and a counter of its apply calls, so a test can follow
// validation and applying for each page separately.
class NumberPage : public CPropertyPage
{
public:
    explicit NumberPage(const char16_t* caption)
    {
        // The title in the template becomes the page's caption, which the sheet test reads back
        // with GetCaption.
        SetTemplate(DlgBuilder(WS_CHILD, 0, 0, 120, 60, caption, 8, u"MS Shell Dlg")
                        .Item(EDIT, nullptr, u"", WS_BORDER | WS_TABSTOP, 7, 7, 50, 14, 151)
                        .bytes());
    }
    int m_value = 5;
    int applied = 0;
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 151, m_value);
        DDV_MinMaxInt(dx, m_value, 0, 10);
    }
    BOOL OnApply() override
    {
        ++applied;
        return TRUE;
    }
};

TEST(PropertySheet, PagesSwitchValidateAndApply)
{
    Boxes boxes;
    NumberPage a(u"First"), b(u"Second");
    CPropertySheet sheet(u"Options");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    AfxSetModalHook([&](HWND) {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(a.GetCaption(), CString(u"First"));
        a.SetDlgItemText(151, u"99");
        // Leaving a page first runs its data exchange. 99 is above 10, so the switch is refused
        // and a message appears; with 8 the same call succeeds.
        EXPECT_FALSE(sheet.SetActivePage(1)) << "an invalid page keeps the focus of the sheet";
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        a.SetDlgItemText(151, u"8");
        EXPECT_TRUE(sheet.SetActivePage(1));
        b.SetDlgItemText(151, u"2");
        // The high word of the command is 0, which equals BN_CLICKED, so this looks like a click
        // on OK. It is posted so that the sheet handles it in its own loop.
        sheet.PostMessage(WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(sheet.GetDlgItem(IDOK)->m_hWnd));
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    AfxSetModalHook(nullptr);
    EXPECT_EQ(a.m_value, 8);
    EXPECT_EQ(b.m_value, 2);
    EXPECT_EQ(a.applied, 1);
    EXPECT_EQ(b.applied, 1);
    // The single box comes from the refused 99; neither the later switch nor OK reported anything.
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST(ToolTips, ControlsAndAreasHaveTheirTexts)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    CButton button;
    ASSERT_TRUE(button.Create(u"Go", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 3));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    tips.AddTool(&button, u"Starts the run");
    CRect area(100, 0, 150, 50);
    // The rectangle limits this tip to a part of the parent: x from 100 to 150, y from 0 to 50.
    // The point (120, 10) lies inside; (10, 10) does not and gives an empty text, because only the
    // parent's own tools are looked up.
    tips.AddTool(&parent, u"Level", &area, 1);
    EXPECT_EQ(tips.TextAt(&button, POINT{3, 3}), CString(u"Starts the run"));
    EXPECT_EQ(tips.TextAt(&parent, POINT{120, 10}), CString(u"Level"));
    EXPECT_TRUE(tips.TextAt(&parent, POINT{10, 10}).IsEmpty());
    // The text is replaced for the tool already registered, so the button does not need to be
    // added again.
    tips.UpdateTipText(u"Stops the run", &button);
    EXPECT_EQ(tips.TextAt(&button, POINT{3, 3}), CString(u"Stops the run"));
    parent.DestroyWindow();
}

class DrawingParent : public CWnd
{
public:
    std::vector<UINT> drawn;
    std::vector<UINT> types;
    // A list with rows of fixed height asks for it once, while it is being created, so the parent
    // must already have this handler then.
    void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) { mis->itemHeight = 20; }
    void OnDrawItem(int, LPDRAWITEMSTRUCT dis)
    {
        drawn.push_back(dis->itemID);
        types.push_back(dis->CtlType);
        CDC* dc = CDC::FromHandle(dis->hDC);
        // The item's data picks the colour: 1 gives red, any other value blue.
        dc->FillSolidRect(&dis->rcItem, dis->itemData == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DrawingParent, CWnd)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

TEST(Controls, OwnerDrawnItemsAreMeasuredAndDrawnByTheParent)
{
    DrawingParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 120, nullptr, nullptr));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 150, 100), &parent, 401));
    // The list is still empty here; with a fixed row height, index 0 stands for all rows.
    EXPECT_EQ(list.GetItemHeight(0), 20);
    list.AddString(u"red");
    // Only the first row gets data 1. The second keeps the default 0 and is drawn blue.
    list.SetItemData(0, 1);
    list.AddString(u"blue");
    parent.ShowWindow(SW_SHOW);
    auto file = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots" / "owner_drawn_list.png";
    std::filesystem::create_directories(file.parent_path());
    // Saving the image comes before the checks, because they need the parent to have been asked to
    // draw.
    ASSERT_TRUE(AfxSaveWindowImage(parent.m_hWnd, CString::FromUtf8(file.string())));
    ASSERT_GE(parent.drawn.size(), 2u);
    // Item 1 is the second row, so this shows that drawing went past the first.
    EXPECT_NE(std::find(parent.drawn.begin(), parent.drawn.end(), 1u), parent.drawn.end());
    EXPECT_EQ(parent.types[0], ODT_LISTBOX);
    parent.DestroyWindow();
}

TEST(Screenshot, WritesTheSampleDialogAsAnImage)
{
    RegisterSwatch();
    SampleDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(SampleDialog()));
    static_cast<CComboBox*>(dlg.GetDlgItem(451))->AddString(u"10 V");
    static_cast<CComboBox*>(dlg.GetDlgItem(451))->SetCurSel(0);
    dlg.ShowWindow(SW_SHOW);
    std::filesystem::path out = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    std::filesystem::path file = out / "sample_dialog.png";
    ASSERT_TRUE(AfxSaveWindowImage(dlg.m_hWnd, CString::FromUtf8(file.string())));
    // Checks only that an image of some substance was written; its pixels are not compared.
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    dlg.DestroyWindow();
}

}  // namespace
