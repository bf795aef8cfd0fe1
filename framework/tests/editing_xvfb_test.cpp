// The undo drop-down, a list box tip and auto-scroll on a real X server (the child run below):
// activation, stacking and placing of these pop-ups are window-system work offscreen runs skip.
#include "framework/intellimouse.h"
#include "framework/listboxtiphandler.h"
#include "framework/undohistorypopup.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_editing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Runs test code from inside another message loop. Track returns only when the popup has closed,
// so the test stores a function in step and posts WM_APP first; the loop inside Track then
// delivers the message here.
class StepWnd : public CWnd
{
public:
    std::function<void()> step;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP && step) {
            // Moved to a local so that the running function stays alive even if it assigns a new
            // step.
            auto s = std::move(step);
            s();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Counts the scroll messages and swallows them. The scroll position is not changed here; a count
// above zero is the evidence that scrolling was asked for.
class ScrolledWnd : public CWnd
{
public:
    int scrolled = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL || message == WM_VSCROLL) {
            ++scrolled;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A mouse call moves the pointer as well as applying the button flags, so a click lands on the
// given point. The point is used unscaled, so callers convert it with ClientToScreen first.
void Input(DWORD flags, CPoint at = CPoint(-1, -1), WORD key = 0)
{
    INPUT i{};
    if (key) {
        i.ki.wVk = key;
        i.ki.dwFlags = flags;
    } else {
        i.type = INPUT_MOUSE;
        i.mi.dx = at.x;
        i.mi.dy = at.y;
        i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    }
    ::SendInput(1, &i, sizeof i);
}

// The condition never holds, so messages are pumped for the whole time. A plain sleep would stop
// painting and timers in this thread.
void Wait(DWORD ms) { AfxPumpUntil([] { return false; }, ms); }

// the screen as the server shows it around the rectangle; true when something is drawn there
bool Grab(const CRect& r, const char* file)
{
    // Window 0 stands for the whole screen, so the rectangle is in screen coordinates and other
    // windows over the area are pictured too.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.left, r.top, r.Width(), r.Height()).toImage();
    if (shot.isNull()) return false;
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The picture is saved before the colours are judged, so it is there to look at even when the
    // area holds two colours or fewer and the result is false.
    return shot.save(QString::fromStdString((dir / file).string())) && colours.size() > 2;
}

}  // namespace

TEST(EditingOnARealDisplay, UndoDropDownTipAndAutoScroll)
{
    // The test plays two roles. Without the variable it starts its own program again under
    // xvfb-run with the variable set, then checks the result; with it, it skips this block and
    // does the window work. The variable also keeps the child from starting a child of its own.
    if (!std::getenv("PRAXIUM_XVFB_CHILD")) {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing";
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        // readlink writes no terminating zero; the size passed above leaves room for this one.
        self[n] = 0;
        const std::string command = "PRAXIUM_XVFB_CHILD=1 QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s \"-screen 0 1280x800x24\" '" +
                                    std::string(self) + "' --gtest_filter=EditingOnARealDisplay.* > /dev/null 2>&1";
        // The child's output is thrown away, so a failed check in it shows here only as a status
        // other than 0. A child that hangs is ended by the timeout after 120 seconds and fails the
        // same way.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        for (const char* file : {"undo-popup-xvfb.png", "listbox-tip-xvfb.png", "autoscroll-xvfb.png"})
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots" / file)) << file;
        return;
    }
    ASSERT_TRUE(RegisterPraxiumResources());
    AfxPumpPendingMessages();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 480, nullptr, nullptr));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    StepWnd steps;
    ASSERT_TRUE(steps.CreateEx(0, nullptr, u"steps", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    Wait(700);

    // the drop-down: opened, stepped with the keys, closed by a click on the editor
    CUndoHistoryPopup popup;
    CStringArray names;
    for (int i = 1; i <= 10; ++i) {
        CString s;
        s.Format(u"Typing step %d", i);
        names.Add(s);
    }
    popup.SetItems(names);
    CPoint elsewhere(400, 350);
    owner.ClientToScreen(&elsewhere);
    bool pictured = false;
    int selected = -1;
    steps.step = [&] {
        Wait(300);
        Input(0, CPoint(-1, -1), VK_DOWN);
        Input(KEYEVENTF_KEYUP, CPoint(-1, -1), VK_DOWN);
        Wait(300);
        selected = popup.GetList().GetSelectedIndex();
        CRect r;
        popup.GetWindowRect(&r);
        r.InflateRect(10, 10);
        pictured = Grab(r, "undo-popup-xvfb.png");
        Input(MOUSEEVENTF_LEFTDOWN, elsewhere);
        Input(MOUSEEVENTF_LEFTUP, elsewhere);
    };
    // Posted, not sent: a sent message would run the step at once, before Track has opened the
    // popup.
    steps.PostMessage(WM_APP);
    CPoint at(60, 30);
    owner.ClientToScreen(&at);
    EXPECT_EQ(popup.Track(at, &owner, IDS_UNDO_ONE_ACTION), 0) << "closed by the click elsewhere";
    EXPECT_EQ(selected, 6);
    EXPECT_TRUE(pictured);

    // a list box tip, shown without taking the activation
    CListBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, CRect(20, 100, 140, 260), &owner, 5));
    box.AddString(u"short");
    box.AddString(u"an entry far too wide for this list box");
    CListBoxTipHandler tips;
    ASSERT_TRUE(tips.Attach(&box));
    tips.m_nTipDelay = 0;
    Wait(300);
    CRect item;
    box.GetItemRect(1, &item);
    // Sent straight to the list box, so the real pointer plays no part. Item 1 is the entry wider
    // than the box, the one that needs a tip.
    box.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2));
    Wait(400);
    EXPECT_TRUE(tips.GetTip().IsWindowVisible());
    EXPECT_NE(CWnd::GetActiveWindow(), &tips.GetTip());
    CRect tipRect, boxRect;
    tips.GetTip().GetWindowRect(&tipRect);
    box.GetWindowRect(&boxRect);
    CRect both;
    // The picture covers the tip and the box together, since the tip may reach beyond the box.
    both.UnionRect(&tipRect, &boxRect);
    both.InflateRect(8, 8);
    EXPECT_TRUE(Grab(both, "listbox-tip-xvfb.png"));
    tips.GetTip().Cancel();
    tips.Unhook();

    // auto-scroll started with the middle button, ended by a key
    ScrolledWnd scrolled;
    ASSERT_TRUE(scrolled.CreateEx(0, nullptr, u"scrolled", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL,
                                  CRect(200, 100, 560, 400), &owner, 6));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 50;
    scrolled.SetScrollInfo(SB_HORZ, &si, TRUE);
    scrolled.SetScrollInfo(SB_VERT, &si, TRUE);
    CIntelliMouse mouse;
    ASSERT_TRUE(mouse.AttachWindow(&scrolled));
    Wait(300);
    // The window is 360 x 300, from (200, 100) to (560, 400), so its middle is about (180, 150).
    CPoint centre(180, 150);
    scrolled.ClientToScreen(&centre);
    Input(MOUSEEVENTF_MIDDLEDOWN, centre);
    Input(MOUSEEVENTF_MIDDLEUP, centre);
    EXPECT_TRUE(AfxPumpUntil([&] { return mouse.IsActive(); }, 3000));
    // No button flag, only a move: the pointer goes 60 pixels below the point where the middle
    // button was clicked.
    Input(0, centre + CPoint(0, 60));
    EXPECT_TRUE(AfxPumpUntil([&] { return scrolled.scrolled > 0; }, 5000)) << "the timer scrolls";
    CRect area;
    scrolled.GetWindowRect(&area);
    EXPECT_TRUE(Grab(area, "autoscroll-xvfb.png"));
    scrolled.SetFocus();
    Input(0, CPoint(-1, -1), VK_ESCAPE);
    Input(KEYEVENTF_KEYUP, CPoint(-1, -1), VK_ESCAPE);
    EXPECT_TRUE(AfxPumpUntil([&] { return !mouse.IsActive(); }, 3000));
    // Detached while the scrolled window still exists; destroying the owner below takes that child
    // window with it.
    mouse.Unhook();
    owner.DestroyWindow();
    steps.DestroyWindow();
}
