// The up-down control's acceleration: the step of a held arrow grows by the table with the time
// since the press, on the injectable clock.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds the arrows of an up-down control for chosen times and checks the step each hold produces.
// A test-owned clock replaces real time, so nothing has to wait: Hold presses, advances the clock
// and releases. The resulting position is read from the control and also from the scroll messages
// that the host window records.
class SpinHost : public CWnd
{
public:
    std::vector<int> positions;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        // The position travels in the high word, and the SHORT cast keeps the sign of a negative
        // one.
        if (msg == WM_VSCROLL && LOWORD(wp) == SB_THUMBPOSITION) positions.push_back(static_cast<SHORT>(HIWORD(wp)));
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// Searches the whole application, so it finds the right button only while a single visible spin
// control exists. Returns null if there is none.
QToolButton* Arrow(Qt::ArrowType type)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QToolButton*>(w); b && b->arrowType() == type && b->isVisible()) return b;
    return nullptr;
}

void Hold(QToolButton* b, DWORD& clock, DWORD heldMs)
{
    QPointF at(b->width() / 2.0, b->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &press);
    // Must run before the clock moves, or the press would be handled at the later time and the
    // hold would seem to last 0 ms.
    AfxPumpPendingMessages();  // the window layer hands the input on through its queue
    clock += heldMs;
    QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &release);
    AfxPumpPendingMessages();
}

TEST(UpDownAccel, HeldArrowStepsByTheTableEntryItsTimeReached)
{
    DWORD clock = 1000;
    // The lambda refers to the local clock, so it is taken out again before the test returns.
    AfxSetUpDownClock([&clock] { return clock; });
    SpinHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"h", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 16, 40), &host, 1));
    AfxPumpPendingMessages();
    spin.SetRange32(0, 1000);
    spin.SetPos32(100);
    UDACCEL none[1];
    EXPECT_EQ(spin.GetAccel(1, none), 1u);
    EXPECT_EQ(none[0].nInc, 1u) << "without a table: 1";
    // Given out of order on purpose of the check below: reading it back yields the times 0, 1, 2.
    const UDACCEL table[] = {{2, 20}, {0, 1}, {1, 10}};
    ASSERT_TRUE(spin.SetAccel(3, table));
    UDACCEL back[3];
    ASSERT_EQ(spin.GetAccel(3, back), 3u);
    EXPECT_EQ(back[1].nSec, 1u) << "kept in the order of their times";
    EXPECT_FALSE(spin.SetAccel(0, table));

    QToolButton* up = Arrow(Qt::UpArrow);
    QToolButton* down = Arrow(Qt::DownArrow);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    struct Case
    {
        QToolButton* arrow;
        DWORD heldMs;
        int expected;
    };
    // Positions build on each other from 100. 200 ms is in the entry for 0 s, giving 101; 1500 ms
    // adds 10, 2500 ms adds 20. Downwards, 999 ms still takes off 1, while exactly 1000 ms already
    // takes off 10.
    const Case cases[] = {{up, 200, 101}, {up, 1500, 111}, {up, 2500, 131}, {down, 999, 130}, {down, 1000, 120}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heldMs);
        Hold(k.arrow, clock, k.heldMs);
        EXPECT_EQ(spin.GetPos32(), k.expected);
        ASSERT_FALSE(host.positions.empty());
        EXPECT_EQ(host.positions.back(), k.expected);
    }
    AfxSetUpDownClock(nullptr);
    spin.DestroyWindow();
    host.DestroyWindow();
}

}  // namespace
