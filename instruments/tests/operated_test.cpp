// The operated controls under synthetic mouse and key input: what reaches the instrument, and
// what the controls and the view's helpers do with their state.
#include "instruments/hotknob.h"
#include "instruments/hotlabel.h"
#include "instruments/hotmenu.h"
#include "instruments/hotpower.h"
#include "instruments/hottab.h"
#include "instruments/hottoggle.h"
#include "instruments/imagelistcache.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/icons.h"
#include "platform/win32/kernel.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include "instruments/tests/mouseinput.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <functional>

namespace {

// Operates controls in a real window through system mouse and key input, or draws them straight
// onto a canvas, and checks the commands sent, the state kept and the pixels drawn. A control may
// pump messages in its own loop while the button is down, so later input cannot follow line by
// line: it waits in the global g_steps queue, and a window timer runs one step per tick from
// inside that loop. The fixture sets up a window that records its commands; Press arms the timer,
// presses the button and pumps until the queue is empty and a condition holds. The menu fixture
// opens its list the same way.
class OperatedWindow : public CVIWindow
{
public:
    std::vector<UINT> commands;
    std::function<void(UINT)> onCommand;
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        // Recorded before the callback runs, so that a callback already finds its own command in
        // the list. The low word is the id.
        commands.push_back(LOWORD(w));
        if (onCommand) onCommand(LOWORD(w));
        return TRUE;
    }
};

// Steps run one per timer tick while the controls' loops pump messages.
std::deque<std::function<void()>> g_steps;
void CALLBACK_Step(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_steps.empty()) return;
    // The step leaves the queue before it runs. If it pumps messages, a nested tick takes the next
    // step and not the same one again. The queue can therefore be empty while the last step is
    // still at work.
    auto f = std::move(g_steps.front());
    g_steps.pop_front();
    f();
}

void MoveTo(POINT screen) { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, screen); }
// Press and release go out in one SendInput call, so no other input can come between them.
void Key(WORD vk)
{
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
}

class OperatedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPraxiumResources();
        m_testModule = RegisterInstrumentTestResources();
        AfxAddResourceModule(m_testModule);
        // The skin manager and the step queue are global; what an earlier test left there must not
        // reach this one.
        FreeSkinManager();
        g_steps.clear();
        m_window = new OperatedWindow;
        ASSERT_TRUE(m_window->CreateInstrumentWindow(nullptr));
        m_window->SetWindowPos(nullptr, 20, 20, 420, 300, SWP_NOZORDER);
        m_window->ShowWindow(SW_SHOWNORMAL);
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // A test that stopped halfway through a press would otherwise leave the button down for
        // the next one.
        Mouse(MOUSEEVENTF_LEFTUP);
        // Steps left over may refer to locals of the test body, which are gone by now, so they
        // must not run during the pump below.
        g_steps.clear();
        // This reads the handle through the object, so m_window must point to a live object even
        // after a test has closed its window.
        if (::IsWindow(m_window->m_hWnd)) m_window->DestroyWindow();
        AfxPumpPendingMessages();
        AfxRemoveResourceModule(m_testModule);
    }

    // Controls join the window in call order, and the radio button tests depend on that order.
    // Placing comes first because some controls take their size from it, so a test that needs
    // another rectangle sets it after this call.
    template <class T>
    T* Add(T* control, int x, int y, int id)
    {
        control->SetOrigin(x, y);
        control->m_id = id;
        m_window->AddHotspot(control);
        return control;
    }
    // Mouse input takes screen coordinates, while the tests reason in client coordinates of the
    // window.
    POINT Screen(int x, int y)
    {
        POINT p{x, y};
        m_window->ClientToScreen(&p);
        return p;
    }
    // Moves to (x, y) and presses; then runs the steps, one per tick, and pumps until they are
    // done and the condition holds.
    bool Press(int x, int y, std::vector<std::function<void()>> steps, std::function<bool()> done = [] { return true; })
    {
        MoveTo(Screen(x, y));
        // The move is handled before the press, so the control sees the pointer in place.
        AfxPumpPendingMessages();
        // The steps must be in place before the button goes down: once a control's loop runs, the
        // timer is what brings control back to the test.
        g_steps.assign(steps.begin(), steps.end());
        ::SetTimer(m_window->m_hWnd, 1, 20, CALLBACK_Step);
        Mouse(MOUSEEVENTF_LEFTDOWN);
        // An empty queue does not mean that the control has finished, since its loop may still
        // have to handle what the last step sent. Tests that depend on the loop's end pass a
        // condition on the control's own state.
        const bool ok = AfxPumpUntil([&] { return g_steps.empty() && done(); }, 8000);
        ::KillTimer(m_window->m_hWnd, 1);
        AfxPumpPendingMessages();
        return ok;
    }
    void Click(int x, int y)
    {
        // The release comes on a tick of its own, after the press has had time to reach the
        // control.
        ASSERT_TRUE(Press(x, y, {[] { Mouse(MOUSEEVENTF_LEFTUP); }}));
    }

    OperatedWindow* m_window = nullptr;
    HMODULE m_testModule = nullptr;
};

// -- power button ------------------------------------------------------------------------------

TEST_F(OperatedTest, PowerButtonTogglesOnAClickOnly)
{
    CHotPowerButton* b = Add(new CHotPowerButton, 10, 10, 700);
    ASSERT_EQ(b->m_rect.Width(), 10);  // placed by the base; the size comes with the record
    b->m_rect = CRect(10, 10, 46, 46);
    EXPECT_EQ(b->m_flags, 0x10005u);

    Click(20, 20);
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{700}));
    EXPECT_TRUE(b->IsOn());
    EXPECT_FALSE(b->IsPressed());

    // off the button before the release: no command, the state stays
    m_window->commands.clear();
    ASSERT_TRUE(Press(20, 20, {[&] { MoveTo(Screen(200, 150)); }}, [&] { return !b->IsPressed(); }));
    // The loop has already ended with the button still down, so this late release must neither
    // toggle nor send.
    Mouse(MOUSEEVENTF_LEFTUP);
    AfxPumpPendingMessages();
    EXPECT_TRUE(m_window->commands.empty());
    EXPECT_TRUE(b->IsOn());

    // a disabled button takes no click, not even when handed one directly
    b->Enable(FALSE);
    Click(20, 20);
    EXPECT_TRUE(m_window->commands.empty());
    EXPECT_FALSE(b->OnLButtonDown(nullptr, m_window));
    EXPECT_TRUE(b->IsOn());

    EXPECT_TRUE(b->Reset());
    EXPECT_FALSE(b->Reset());  // already off
    // The button is off now, but the alternate flag alone still gives Reset something to clear.
    b->m_alternate = 1;
    EXPECT_TRUE(b->Reset());
}

TEST_F(OperatedTest, AnyStyleButZeroDrawsTheRoundIndicator)
{
    // SetUp freed the skin manager, and the drawing below needs one.
    CreateSkinManager();
    auto draw = [](BYTE style, BYTE alternate) {
        CHotPowerButton b;
        b.m_rect = CRect(0, 0, 36, 36);
        b.m_power.style = style;
        b.m_alternate = alternate;
        b.SetOn(TRUE);
        auto c = std::make_unique<Canvas>(36, 36);
        GGraphics g(c->DC());
        b.Draw(&g, GetSkinManager());
        return c;
    };
    // Four pictures of a button that is on. Style 2 must match style 1, while style 0 and the
    // alternate flag must each give a different one.
    auto square = draw(0, 0), round = draw(1, 0), two = draw(2, 0), third = draw(1, 1);
    EXPECT_TRUE(two->SamePicture(*round));
    EXPECT_FALSE(square->SamePicture(*round));
    EXPECT_FALSE(third->SamePicture(*round)) << "the alternate flag shows the third state";
}

// -- check box, hyperlink, radio buttons --------------------------------------------------------

TEST_F(OperatedTest, CheckBoxAndHyperlinkSendTheirCommandBothWays)
{
    CHotCheck* check = Add(new CHotCheck, 10, 10, 710);
    CHotHyperlink* link = Add(new CHotHyperlink, 10, 60, 730);
    EXPECT_EQ(CHotCheck().m_id, 1);
    ASSERT_GT(link->m_rect.Width(), 20);  // placing sizes it to "HYPERLINK"
    for (CHotToggle* t : {static_cast<CHotToggle*>(check), static_cast<CHotToggle*>(link)}) {
        SCOPED_TRACE(t->m_id);
        m_window->commands.clear();
        const CPoint at = t->m_rect.CenterPoint();
        Click(at.x, at.y);
        EXPECT_TRUE(t->IsOn());
        Click(at.x, at.y);
        EXPECT_FALSE(t->IsOn());
        // Switching on and switching off send the same id, so a receiver has to ask the control
        // for its state.
        EXPECT_EQ(m_window->commands, (std::vector<UINT>{UINT(t->m_id), UINT(t->m_id)}));
    }
}

// Two quick clicks on a check box: the second comes as a double click and still turns it back.
TEST_F(OperatedTest, TheSecondClickOfADoubleClickIsAPressToo)
{
    CHotCheck* check = Add(new CHotCheck, 10, 10, 710);
    const CPoint at = check->m_rect.CenterPoint();
    Click(at.x, at.y);
    ASSERT_TRUE(check->IsOn());
    // The release is queued first, because the posted message starts a press that needs it to end.
    g_steps.assign({[] { Mouse(MOUSEEVENTF_LEFTUP); }});
    ::SetTimer(m_window->m_hWnd, 1, 20, CALLBACK_Step);
    // Posting the double click directly makes the test independent of the system's double-click
    // time.
    m_window->PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    AfxPumpUntil([&] { return g_steps.empty() && m_window->commands.size() >= 2; }, 8000);
    ::KillTimer(m_window->m_hWnd, 1);
    AfxPumpPendingMessages();
    EXPECT_FALSE(check->IsOn());
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{710, 710}));
}

// A run is a series of radio buttons that follow each other in the window's list. A control of
// another kind ends it, and a click clears the others within that run.
TEST_F(OperatedTest, RadioButtonsKeepOneOfTheirRunOn)
{
    CHotRadio* r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = Add(new CHotRadio, 10 + 30 * i, 10, 720 + i);
        r[i]->m_rect = CRect(10 + 30 * i, 10, 34 + 30 * i, 32);
    }
    Add(new CHotLabel, 100, 14, -1);  // ends the run
    CHotRadio* beyond = Add(new CHotRadio, 160, 10, 723);
    beyond->m_rect = CRect(160, 10, 184, 32);
    r[0]->SetOn(TRUE);
    beyond->SetOn(TRUE);

    Click(20, 20);  // already on: repaints only
    EXPECT_TRUE(m_window->commands.empty());
    EXPECT_TRUE(r[0]->IsOn());

    // The third button covers x from 10 + 60 to 34 + 60, so 80 hits it.
    Click(80, 20);
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{722}));
    EXPECT_FALSE(r[0]->IsOn());
    EXPECT_FALSE(r[1]->IsOn());
    EXPECT_TRUE(r[2]->IsOn());
    EXPECT_TRUE(beyond->IsOn()) << "beyond the control that ends the run";

    // released off the radio button: nothing
    m_window->commands.clear();
    // Point 50 lies in the second button, which spans 40 to 64. The pointer leaves before the
    // release, so the selection must stay where it was.
    ASSERT_TRUE(Press(50, 20, {[&] { MoveTo(Screen(300, 200)); }}));
    Mouse(MOUSEEVENTF_LEFTUP);
    AfxPumpPendingMessages();
    EXPECT_TRUE(m_window->commands.empty());
    EXPECT_FALSE(r[1]->IsOn());
}

TEST_F(OperatedTest, ViewHelpersSetRadiosChecksAndMenus)
{
    CHotRadio* a = Add(new CHotRadio, 10, 10, 720);
    CHotRadio* b = Add(new CHotRadio, 40, 10, 721);
    CHotCheck* c1 = Add(new CHotCheck, 10, 40, 710);
    // Both check boxes share id 710, and setting by id has to reach both.
    CHotCheck* c2 = Add(new CHotCheck, 40, 40, 710);
    CHotMenu* m = Add(new CHotMenu, 10, 70, 760);
    CVIView& v = *m_window;

    EXPECT_EQ(v.PresetRadio(721), 1);
    // PresetRadio returns the index in the hotspot list, 1 for the second control added. An
    // unknown id gives the list's size, one past the last index, and leaves the current choice
    // alone.
    EXPECT_EQ(v.PresetRadio(999), v.GetHotspots().GetSize());
    EXPECT_TRUE(b->IsOn());
    EXPECT_FALSE(v.IsRadioChecked(720));
    EXPECT_FALSE(v.IsRadioChecked(999));
    v.SelectRadioById(720);
    EXPECT_TRUE(a->IsOn());
    EXPECT_FALSE(b->IsOn());
    EXPECT_TRUE(v.IsRadioChecked(720));

    v.SetCheckById(710, TRUE);
    EXPECT_TRUE(c1->IsOn() && c2->IsOn());
    v.SetCheckById(710, FALSE);
    EXPECT_FALSE(c1->IsOn() || c2->IsOn());

    m->FillFromText(u"ADD;MULT", 303);
    EXPECT_EQ(m->GetText(), CString(u"ADD"));
    v.SetMenuSelection(760, 1);
    EXPECT_EQ(m->GetText(), CString(u"MULT"));
    // Index 2 is one past the last of two entries; the text becomes empty instead of keeping the
    // old entry.
    v.SetMenuSelection(760, 2);
    EXPECT_EQ(m->GetText(), CString());
    v.SetMenuSelection(999, 0);  // no such menu: nothing happens
}

// -- knobs -------------------------------------------------------------------------------------

struct KnobCounter : IHotspotNotifySink
{
    IHotspotNotifySink* view = nullptr;
    int starts = 0, changes = 0, ends = 0;
    void OnHotspotInvalidate(CHotspot* h) override { view->OnHotspotInvalidate(h); }
    void OnHotspotToggleCommand(CHotspot*) override {}
    void OnHotspotCommand(CHotspot*) override {}
    void OnHotspotPowerCommand(CHotspot*) override {}
    void OnKnobTrackStart(CHotspot*) override { ++starts; }
    void OnKnobTrackChange(CHotspot*) override { ++changes; }
    void OnKnobTrackEnd(CHotspot*) override { ++ends; }
};

TEST_F(OperatedTest, KnobFollowsTheAngleAndRefusesTheJumpThroughTheGap)
{
    CHotKnob* k = Add(new CHotKnob, 10, 10, 740);
    EXPECT_EQ(k->m_rect.Width(), 200);
    EXPECT_EQ(k->m_flags, 0x40005u);
    k->m_rect = CRect(10, 10, 210, 210);
    // Layout works out the centre from the rectangle, so it has to run after the rectangle is set.
    k->Layout();
    const POINT c = k->m_centre;
    EXPECT_EQ(c.x, 10 + 80 + 20);
    struct Case
    {
        const char* where;
        int dx, dy, value;
    };
    // The scale turns through 270 degrees and leaves a 90-degree gap at the bottom. A quarter turn
    // from the top is a third of the range, so right is 50 + 33.3, cut to 83, and left is 16.7,
    // cut to 16. The point (30, 60) lies about 27 degrees from straight down, inside the 45
    // degrees of gap on that side, and takes the nearer end.
    for (const Case& t : {Case{"above", 0, -50, 50}, Case{"right", 50, 0, 83}, Case{"left", -50, 0, 16},
                          Case{"gap, right half", 30, 60, 100}, Case{"gap, left half", -30, 60, 0}}) {
        SCOPED_TRACE(t.where);
        EXPECT_EQ(k->ValueAt(c.x + t.dx, c.y + t.dy), t.value);
    }

    KnobCounter counter;
    counter.view = m_window;
    k->SetNotifySink(&counter);
    // In the press below the value goes to 83, then 100, and the move to 0 is refused. The empty
    // steps give the knob's loop a further tick at each position.
    k->m_value = 50;
    // right, into the gap on the right, across to the left half of the gap, release
    ASSERT_TRUE(Press(c.x + 50, c.y,
                      {[&] { MoveTo(Screen(c.x + 30, c.y + 60)); }, [] {}, [&] { MoveTo(Screen(c.x - 30, c.y + 60)); }, [] {},
                       [] { Mouse(MOUSEEVENTF_LEFTUP); }},
                      [&] { return counter.ends == 1; }));
    EXPECT_EQ(k->m_value, 100) << "the move from the maximum straight to the minimum is refused";
    EXPECT_EQ(counter.starts, 1);
    EXPECT_GT(counter.changes, 3) << "every pass of the loop reports, the same value too";
    EXPECT_FALSE(k->IsDragging());

    k->m_min = 20;
    k->m_max = 120;
    // The angle counts from value zero and not from the minimum: 135 + 270 * 20 / (120 - 20) =
    // 189.
    EXPECT_DOUBLE_EQ(k->ValueAngle(20), 189.0);
    // The left point still works out at 16 on a range 100 wide, which is below the new minimum of
    // 20.
    EXPECT_EQ(k->ValueAt(c.x - 50, c.y), 20) << "limited to the minimum";
    k->m_value = 20;
    // Reset goes to the minimum, not to zero, and reports whether the value changed.
    EXPECT_FALSE(k->Reset());
    k->m_value = 70;
    EXPECT_TRUE(k->Reset());
    EXPECT_EQ(k->m_value, 20);
}

TEST_F(OperatedTest, KnobReplacesAndDestroysItsIcon)
{
    CHotKnob k;
    HICON first = ::LoadIcon(nullptr, MAKEINTRESOURCE_UI(5001));
    ASSERT_NE(first, nullptr);
    SIZE s{};
    ASSERT_TRUE(::GetIconSize(first, &s));
    EXPECT_EQ(s.cx, 32);
    // The knob takes over the icon here, so the caller must not destroy it or use it after a later
    // SetIcon.
    k.SetIcon(first, 32, 32);
    HICON second = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE_UI(5001), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(::GetIconSize(second, &s));
    EXPECT_EQ(s.cx, 16);
    k.SetIcon(second, 16, 16);
    EXPECT_FALSE(::GetIconSize(first, &s)) << "the icon replaced is destroyed";

    // drawn in the middle of the disc
    k.SetOrigin(0, 0);
    Canvas picture(200, 200);
    {
        // The inner block ends the graphics object before pixels are read from the canvas.
        GGraphics g(picture.DC());
        k.Draw(&g, GetSkinManager());
    }
    EXPECT_NE(picture.At(100, 100), picture.At(30, 100) ) << "the icon differs from the disc";
}

TEST_F(OperatedTest, KnobWithMoreTicksThanItCanShowDrawsNone)
{
    CreateSkinManager();
    auto draw = [](BYTE ticks) {
        CHotKnob k;
        k.SetOrigin(0, 0);
        // The distance between these limits does not fit in an int, so a tick count worked out in
        // int would overflow and could pass a limit check.
        k.m_min = std::numeric_limits<int>::min();
        k.m_max = std::numeric_limits<int>::max();
        k.m_minorStep = 1;  // four billion ticks, hours of drawing
        k.m_majorStep = 1 << 16;  // and 65536 major ones
        k.m_minorTicks = k.m_majorTicks = ticks;
        auto c = std::make_unique<Canvas>(200, 200);
        GGraphics g(c->DC());
        k.Draw(&g, GetSkinManager());
        return c;
    };
    // The picture with ticks switched on must equal the one with them off: too many ticks means
    // none at all, not a part of them.
    EXPECT_TRUE(draw(1)->SamePicture(*draw(0)));
}

TEST_F(OperatedTest, BitmapKnobTakesOneFrameOfItsStripAndDrawsOnlyFramesItHas)
{
    CHotBitmapKnob k;
    EXPECT_EQ(k.m_flags, 0x3u);
    ASSERT_TRUE(k.SetBitmap(5203, 10));
    ASSERT_NE(k.GetImages(), nullptr);
    EXPECT_EQ(k.GetImages()->GetImageCount(), 10);
    EXPECT_EQ(k.m_width, 24);
    EXPECT_EQ(k.m_height, 24);
    EXPECT_FALSE(k.SetBitmap(5203, 0)) << "a strip of no frames";
    // A failed call also drops the images loaded before, so the knob is left without a picture
    // rather than with the old one.
    EXPECT_EQ(k.GetImages(), nullptr);

    ASSERT_TRUE(k.SetBitmap(5200, 5));
    EXPECT_EQ(k.m_width, 32);
    k.m_rect = CRect(0, 0, 32, 32);
    Canvas blank(40, 40), drawn(40, 40), outside(40, 40);
    // Five frames are numbered 0 to 4, so this is the last one that can be drawn.
    k.SetFrame(4);
    k.Paint(drawn.DC(), TRUE);
    EXPECT_FALSE(drawn.SamePicture(blank));
    EXPECT_EQ(drawn.At(0, 0), RGB(255, 255, 255)) << "magenta stays transparent";
    // 5 is one past the last frame. 0xFFFFFFFF becomes -1 when taken as signed, which would slip
    // through a signed comparison with the frame count.
    for (DWORD frame : {5u, 0xFFFFFFFFu}) {
        k.SetFrame(frame);
        k.Paint(outside.DC(), TRUE);
        EXPECT_TRUE(outside.SamePicture(blank)) << frame;
    }
}

// -- menu --------------------------------------------------------------------------------------

TEST_F(OperatedTest, MenuListsComeFromTextAndFromMenus)
{
    CHotPopupList list;
    // Commands count up from the number given, and the blank after the semicolon does not become
    // part of the text.
    EXPECT_EQ(list.FillFromText(u"ADD; MULT", 303), 2);
    EXPECT_EQ(list.GetEntry(0)->m_command, 303);
    EXPECT_EQ(list.GetEntry(1)->m_command, 304);
    EXPECT_EQ(list.GetEntry(1)->m_text, CString(u"MULT"));

    // Filling replaces the two entries from before; otherwise the count would be 8.
    ASSERT_EQ(list.FillFromMenu(6100), 6) << "the separator is skipped";
    EXPECT_EQ(list.GetEntry(3)->m_text, CString(u"10 V"));
    EXPECT_TRUE(list.GetEntry(3)->m_columnBreak);
    EXPECT_EQ(list.GetEntry(4)->m_command, 205);
    // Entries come from a pop-up that has to stand first in the menu; without one the list ends up
    // empty.
    EXPECT_EQ(list.FillFromMenu(6103), 0) << "no pop-up first";
    EXPECT_EQ(list.FillFromMenu(4242), 0) << "no such menu";
}

class MenuTest : public OperatedTest
{
protected:
    void SetUp() override
    {
        OperatedTest::SetUp();
        CreateSkinManager();  // the skin's text font sets the row height
        m_menu = Add(new CHotMenu, 10, 10, 760);
        m_menu->m_rect = CRect(10, 10, 84, 31);
    }
    CHotPopupList& List() { return m_menu->GetList(); }
    bool Shown() { return ::IsWindow(List().m_hWnd) != FALSE; }
    // The screen point in the middle of an entry's cell, or of a row when scrolling.
    POINT CellPoint(int column, int row)
    {
        POINT p{column * List().GetColumnWidth() + List().GetColumnWidth() / 2, row * List().GetRowHeight() + List().GetRowHeight() / 2};
        // Cell sizes are unzoomed, so the point is scaled first and then moved from the list's
        // client area to the screen.
        m_window->ZoomPoint(&p);
        List().ClientToScreen(&p);
        return p;
    }
    // Opens the list with a click, runs the steps inside it and waits for it to end.
    void Open(std::vector<std::function<void()>> steps)
    {
        // The release that completes the opening click goes first, followed by an empty step, so
        // the list has a tick to appear before the caller's first step. The vector is a copy, and
        // the caller's own steps stay unchanged.
        steps.insert(steps.begin(), [] { Mouse(MOUSEEVENTF_LEFTUP); });
        steps.insert(steps.begin() + 1, [] {});
        // The button counts as pressed until its list has ended, so this waits for the list as
        // well.
        ASSERT_TRUE(Press(20, 20, steps, [&] { return !m_menu->IsPressed(); }));
    }
    CHotMenu* m_menu = nullptr;
};

TEST_F(MenuTest, ChoosingByMouseOrEnterSendsTheEntrysId)
{
    m_menu->FillFromText(u"ADD;MULT", 303);
    bool shown = false;
    int width = 0;
    Open({[&] {
              shown = Shown();
              width = List().GetColumnWidth();
              // The cell is worked out inside the step because the list's window and its sizes
              // exist while it is open. Row 1 is the second entry, whose command is 303 + 1.
              MoveTo(CellPoint(0, 1));
          },
          [] { Mouse(MOUSEEVENTF_LEFTDOWN); }, [] { Mouse(MOUSEEVENTF_LEFTUP); }});
    EXPECT_TRUE(shown) << "a click opens the list";
    EXPECT_GE(width, 74) << "at least as wide as the button";
    EXPECT_EQ(List().GetColumns(), 1);
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{304}));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_menu->GetText(), CString(u"ADD")) << "the instrument sets the selection";

    m_window->commands.clear();
    // The first Down lands on the first entry, so the highlight of the previous opening is not
    // carried over.
    Open({[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }});
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{303}));
}

// Each way out must end the list without a command. A list that stayed open would also fail the
// wait inside Open.
TEST_F(MenuTest, EnterWithoutHighlightReleaseOutsideAndLosingTheFocusChooseNothing)
{
    m_menu->FillFromText(u"ADD;MULT", 303);
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), u"other", WS_POPUP | WS_VISIBLE, CRect(500, 400, 560, 440), nullptr, 0));
    const std::vector<std::pair<const char*, std::vector<std::function<void()>>>> cases = {
        {"enter", {[] { Key(VK_RETURN); }}},
        {"escape", {[] { Key(VK_ESCAPE); }}},
        {"release outside", {[&] { MoveTo(Screen(300, 200)); }, [] { Mouse(MOUSEEVENTF_LEFTDOWN); }, [] { Mouse(MOUSEEVENTF_LEFTUP); }}},
        {"another window takes the focus", {[&] { other.SetFocus(); }}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        m_window->commands.clear();
        Open(steps);
        EXPECT_TRUE(m_window->commands.empty());
        EXPECT_FALSE(Shown());
    }
    other.DestroyWindow();
}

TEST_F(MenuTest, TwoColumnMenuPutsTheFourthItemAtTheHeadOfTheSecondColumn)
{
    m_menu->m_menu.menuId = 6100;
    ASSERT_EQ(List().FillFromMenu(6100), 6);
    int hit = -2, columns = 0, rows = 0;
    // The highlight is read one step after the move, because the move is only queued and the list
    // handles it between the two ticks.
    Open({[&] {
              columns = List().GetColumns();
              rows = List().GetRowsPerColumn();
              MoveTo(CellPoint(1, 0));
          },
          [&] { hit = List().GetHighlighted(); }, [] { Key(VK_ESCAPE); }});
    // Entry 3 carries the column break, so entries 0 to 2 fill the first column and 3 to 5 the
    // second.
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(hit, 3);
    EXPECT_EQ(List().GetCell(3).x, 1);
    EXPECT_EQ(List().GetCell(3).y, 0);
}

TEST_F(MenuTest, KeyboardMovesTheHighlight)
{
    struct Step
    {
        UINT key;
        int highlight, first;
    };
    // not scrolling, two columns of three
    ASSERT_EQ(List().FillFromMenu(6100), 6);
    // The first Down goes from no highlight to entry 0, and Up from there wraps to 5. Right adds
    // the three rows of a column, 0 to 3; with no column further on, a second Right stays, as does
    // a second Left at the other side.
    const std::vector<Step> columns = {{VK_DOWN, 0, 0}, {VK_UP, 5, 0},  {VK_DOWN, 0, 0},  {VK_RIGHT, 3, 0}, {VK_RIGHT, 3, 0},
                                       {VK_LEFT, 0, 0}, {VK_LEFT, 0, 0}, {VK_END, 5, 0},  {VK_HOME, 0, 0},  {VK_UP, 5, 0}};
    std::vector<std::pair<int, int>> seen;
    // The keys go straight to the list's handler within one step, so the highlight can be noted
    // after each of them.
    Open({[&] {
              for (const Step& s : columns) {
                  List().HandleKey(s.key);
                  seen.emplace_back(List().GetHighlighted(), List().GetFirstShown());
              }
              Key(VK_ESCAPE);
          }});
    // Fails here if the step did not run to its end, before the loop reads entries that do not
    // exist.
    ASSERT_EQ(seen.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(seen[i].first, columns[i].highlight) << "step " << i;
        EXPECT_EQ(seen[i].second, columns[i].first) << "step " << i;
    }

    // scrolling: the shown rows follow the highlight and wrap at both ends
    ASSERT_EQ(List().FillFromMenu(6101), 56);
    int n = 0, shown = 0;
    seen.clear();
    std::vector<Step> scrolling;
    Open({[&] {
              // How many rows fit depends on the screen, so the expected table is built once the
              // list is open. If 20 of the 56 were shown, Up from the first entry would give
              // highlight 55 with entry 36 at the top.
              n = static_cast<int>(List().GetCount());
              shown = List().GetShownCount();
              scrolling = {{VK_DOWN, 0, 0},
                           {VK_UP, n - 1, n - shown},
                           {VK_DOWN, 0, 0},
                           {VK_END, n - 1, n - shown},
                           {VK_HOME, 0, 0}};
              for (int i = 1; i < shown; ++i) scrolling.push_back({VK_DOWN, i, 0});
              scrolling.push_back({VK_DOWN, shown, 1});  // past the last row shown: scrolls by one
              // One up from there is still inside the rows shown, so the list does not scroll
              // back.
              scrolling.push_back({VK_UP, shown - 1, 1});
              for (const Step& s : scrolling) {
                  List().HandleKey(s.key);
                  seen.emplace_back(List().GetHighlighted(), List().GetFirstShown());
              }
              Key(VK_ESCAPE);
          }});
    ASSERT_LT(shown, n) << "the long menu scrolls on this screen";
    ASSERT_EQ(seen.size(), scrolling.size());
    for (size_t i = 0; i < scrolling.size(); ++i) {
        EXPECT_EQ(seen[i].first, scrolling[i].highlight) << "step " << i;
        EXPECT_EQ(seen[i].second, scrolling[i].first) << "step " << i;
    }
}

TEST_F(MenuTest, HoldingTheDownArrowScrollsEvery200msUntilTheLastEntryShows)
{
    ASSERT_EQ(List().FillFromMenu(6101), 56);
    int shown = 0, first = -1;
    DWORD pressedAt = 0, doneAt = 0;
    Open({[&] {
              shown = List().GetShownCount();
              // One row stands before the entries when the list scrolls. The entries shown take
              // rows 1 to shown, and the down arrow is the row after them.
              MoveTo(CellPoint(0, shown + 1));
          },
          [&] {
              pressedAt = win32::GetTickCount();
              Mouse(MOUSEEVENTF_LEFTDOWN);
          },
          [&] {
              // the scroll loop has run to its end inside the press
              doneAt = win32::GetTickCount();
              first = List().GetFirstShown();
              Mouse(MOUSEEVENTF_LEFTUP);
          },
          [] { Key(VK_ESCAPE); }});
    // Each scroll step brings up one more entry, so this many bring the last of the 56 into view.
    const int steps = 56 - shown;
    ASSERT_GT(steps, 0);
    EXPECT_EQ(first, steps) << "the last entry is shown";
    // a pause of at least 200 ms after each row; how much longer it takes is the machine's
    EXPECT_GE(doneAt - pressedAt, DWORD(200 * steps - 50));
}

TEST_F(MenuTest, CloseDuringTheListRunsAfterIt)
{
    m_menu->FillFromText(u"ADD;MULT", 303);
    // Kept apart from the object, so the test can ask whether the window is gone after the object
    // has been destroyed with it.
    HWND h = m_window->m_hWnd;
    std::vector<UINT> commands;  // the window object goes with the window
    m_window->onCommand = [&](UINT c) { commands.push_back(c); };
    // The close arrives while the list's loop is running. It has to wait until the choice has been
    // made and sent, or the window would vanish under that loop.
    Open({[&] { m_window->PostMessage(WM_CLOSE); }, [] {}, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }});
    EXPECT_EQ(commands, (std::vector<UINT>{303}));
    EXPECT_TRUE(AfxPumpUntil([&] { return !::IsWindow(h); }, 3000));
    m_window = new OperatedWindow;  // for TearDown
    ASSERT_TRUE(m_window->CreateInstrumentWindow(nullptr));
}

// -- tab control -------------------------------------------------------------------------------

TEST_F(OperatedTest, TabWidthsAndTheLastTabsRemainder)
{
    CHotTabControl t;
    EXPECT_EQ(t.m_id, 10);
    EXPECT_EQ(t.m_flags, 0x80000005u);
    EXPECT_EQ(t.TabAt(5, 5), -1) << "no tabs";
    struct Case
    {
        int width, tabs, x, hit;
    };
    // A tab is the width divided by the count, rounded down: 140 / 4 = 35, so 34 is in tab 0 and
    // 35 in tab 1. With 100 / 3 = 33 the hits end at 98, and 99 is no tab. With 2 / 3 = 0 there is
    // nothing to hit, and dividing by that width must be avoided.
    for (const Case& c : {Case{140, 4, 34, 0}, Case{140, 4, 35, 1}, Case{140, 4, 139, 3}, Case{186, 3, 61, 0}, Case{186, 3, 62, 1},
                          Case{100, 3, 98, 2}, Case{100, 3, 99, -1}, Case{2, 3, 0, -1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.tabs) + " at " + std::to_string(c.x));
        DeleteTabItems(t.m_tabs);
        for (int i = 0; i < c.tabs; ++i) t.AddTab(CString(char16_t(u'A' + i)));
        t.m_rect = CRect(0, 0, c.width, 22);
        EXPECT_EQ(t.TabAt(c.x, 10), c.hit);
    }
    DeleteTabItems(t.m_tabs);
    for (const char16_t* c : {u"A", u"B", u"C"}) t.AddTab(c);
    t.m_rect = CRect(0, 0, 100, 22);
    EXPECT_EQ(t.TabRect(0).right - t.TabRect(0).left, 33);
    // The last tab's rectangle takes the remainder, 33 + 33 + 34 = 100, so it is one pixel wider
    // than the area TabAt accepts.
    EXPECT_EQ(t.TabRect(2).right - t.TabRect(2).left, 34);

    DeleteTabItems(t.m_tabs);
    for (const char16_t* c : {u"A", u"B", u"C", u"D"}) t.AddTab(c);
    EXPECT_TRUE(t.RemoveTab(2));
    // D moved down to index 2 when C was removed, so the same index works twice and then lies past
    // the end.
    EXPECT_TRUE(t.RemoveTab(2));
    EXPECT_FALSE(t.RemoveTab(2));
    ASSERT_EQ(t.GetTabCount(), 2);
    EXPECT_EQ(t.GetTab(1)->m_caption, CString(u"B"));
}

TEST_F(OperatedTest, TabClickSendsBeforeTheSelectionMoves)
{
    CHotTabControl* t = Add(new CHotTabControl, 10, 10, 770);
    t->m_rect = CRect(10, 10, 150, 32);
    for (const char16_t* c : {u"A", u"B", u"C", u"D"}) t->AddTab(c);
    t->GetTab(3)->m_enabled = 0;
    t->m_selected = 0;
    // A start value that is no tab index shows whether the handler ran at all.
    int selectedInHandler = -2;
    m_window->onCommand = [&](UINT) { selectedInHandler = t->m_selected; };

    Click(12, 20);  // the selected tab
    Click(140, 20);  // disabled
    EXPECT_TRUE(m_window->commands.empty());
    EXPECT_EQ(t->m_selected, 0);

    // Tabs are 35 wide from x = 10, so (60 - 10) / 35 gives tab 1, and the command is the
    // control's id plus that index.
    Click(60, 20);
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{771}));
    EXPECT_EQ(selectedInHandler, 0) << "the handler still sees the old selection";
    EXPECT_EQ(t->m_selected, 1);

    // (100 - 10) / 35 gives tab 2. The call returns true when the hot tab changes; x = 101 is
    // still in tab 2, so the next call returns false.
    EXPECT_TRUE(t->OnMouseMove(100, 20));
    EXPECT_EQ(t->m_hot, 2);
    EXPECT_FALSE(t->OnMouseMove(101, 20));
}

}  // namespace
