/*
 * Exercises window hooking and two kinds of tip window against real windows. The hook tests send
 * WM_PROBE to a ProbeWnd; every layer it passes through adds an entry to g_seen and a part of the
 * result, so both the order and the number of layers can be checked. The tip tests send mouse
 * messages straight to the windows and read back visibility, capture and screen position. g_seen
 * is shared by all layers and outlives each test, so it has to be cleared before a measurement.
 */
#include "framework/listboxtiphandler.h"
#include "framework/popuptext.h"
#include "framework/subclasswnd.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Lies in the range reserved for an application's own messages, so the system never sends it and a
// probe entry in g_seen can only come from a test.
constexpr UINT WM_PROBE = WM_APP + 7;
std::vector<std::string> g_seen;

class ProbeWnd : public CWnd
{
public:
    // The innermost layer: its 10 is the base to which each hook adds one. WM_NCDESTROY is
    // recorded and still passed on, so the base class sees the end of the window as usual.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PROBE) {
            g_seen.push_back("window");
            return 10;
        }
        if (message == WM_NCDESTROY) g_seen.push_back("ncdestroy");
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class NamedHook : public CSubclassWnd
{
public:
    explicit NamedHook(std::string n) : name(std::move(n)) {}
    // Writes its name before it passes the message on, so g_seen lists the hooks from the
    // outermost inwards. The one is added after the inner call has returned, which shows that the
    // window's result travels back through each hook.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PROBE) {
            g_seen.push_back(name);
            // While a hook handles the probe it must also be the current message. A mismatch adds
            // an entry to g_seen, and the comparison of the whole list in the test then fails.
            const MSG* m = CWnd::GetCurrentMessage();
            if (!m || m->message != WM_PROBE) g_seen.push_back("no current message");
            return CSubclassWnd::WindowProc(message, wParam + 1, lParam) + 1;
        }
        return CSubclassWnd::WindowProc(message, wParam, lParam);
    }
    std::string name;
};

class HookTest : public ::testing::Test
{
protected:
    ProbeWnd wnd;
    void SetUp() override
    {
        // Messages left over from an earlier test are handled before the list is cleared, so they
        // cannot add entries to it.
        AfxPumpPendingMessages();
        g_seen.clear();
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"hooked", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    }
    void TearDown() override
    {
        // A test may have destroyed the window already.
        if (wnd.m_hWnd) wnd.DestroyWindow();
    }
    // SendMessage returns after the whole chain has run, so the result and g_seen can be compared
    // at once, and g_seen holds the entries of this one message.
    LRESULT Probe()
    {
        g_seen.clear();
        return wnd.SendMessage(WM_PROBE, 0, 0);
    }
};

}  // namespace

TEST_F(HookTest, TheLastHookedSeesAMessageFirstInEitherUnhookOrder)
{
    // Taken before the first hook, as the reference for whether hooking replaced the procedure and
    // whether the last unhook put it back.
    const LONG_PTR own = ::GetWindowLongPtr(wnd.m_hWnd, GWLP_WNDPROC);
    for (bool earlierFirst : {true, false}) {
        SCOPED_TRACE(earlierFirst ? "earlier unhooked first" : "later unhooked first");
        NamedHook earlier("earlier"), later("later");
        ASSERT_TRUE(earlier.HookWindow(wnd.m_hWnd));
        ASSERT_TRUE(later.HookWindow(wnd.m_hWnd));
        // The refused second call must leave the chain as it was; a doubled link would show as 13
        // in the probe below.
        EXPECT_FALSE(later.HookWindow(wnd.m_hWnd)) << "hooked already";
        // 10 from the window and 1 from each of the two hooks.
        EXPECT_EQ(Probe(), 12);
        EXPECT_EQ(g_seen, (std::vector<std::string>{"later", "earlier", "window"}));

        (earlierFirst ? earlier : later).Unhook();
        EXPECT_EQ(Probe(), 11);
        EXPECT_EQ(g_seen, (std::vector<std::string>{earlierFirst ? "later" : "earlier", "window"}));
        // One hook is enough to keep the window's procedure replaced, whichever of the two was
        // removed first.
        EXPECT_NE(::GetWindowLongPtr(wnd.m_hWnd, GWLP_WNDPROC), own);

        (earlierFirst ? later : earlier).Unhook();
        EXPECT_EQ(::GetWindowLongPtr(wnd.m_hWnd, GWLP_WNDPROC), own) << "the window's own procedure is back";
        EXPECT_EQ(Probe(), 10);
        EXPECT_EQ(g_seen, (std::vector<std::string>{"window"}));
    }
}

TEST_F(HookTest, ADestroyedWindowUnhooksEveryObjectAndStillGetsItsLastMessage)
{
    // These outlive the window, so it is the window's destruction that must end their hooks, not
    // their own destructors.
    NamedHook a("a"), b("b"), c("c");
    {
        // Hooked between a and b, so its destructor at the end of the block has to take a link out
        // of the middle of the chain.
        NamedHook gone("gone");
        ASSERT_TRUE(a.HookWindow(wnd.m_hWnd));
        ASSERT_TRUE(gone.HookWindow(wnd.m_hWnd));
        ASSERT_TRUE(b.HookWindow(wnd.m_hWnd));
    }
    EXPECT_EQ(Probe(), 12);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"b", "a", "window"})) << "an object that goes unhooks itself";
    g_seen.clear();
    wnd.DestroyWindow();
    EXPECT_FALSE(a.IsHooked());
    EXPECT_FALSE(b.IsHooked());
    // The removal of the hooks during destruction must neither swallow the final message nor
    // deliver it twice.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"ncdestroy"}));

    // a new window under a handle is not hooked by the old chain
    ProbeWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    ASSERT_TRUE(c.HookWindow(other.m_hWnd));
    g_seen.clear();
    // 10 from the window and 1 from c; a leftover a or b would raise the result and appear in the
    // list.
    EXPECT_EQ(other.SendMessage(WM_PROBE), 11);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"c", "window"}));
    other.DestroyWindow();
}

namespace {

class PopupTest : public ::testing::Test
{
protected:
    CWnd owner;
    void SetUp() override
    {
        AfxPumpPendingMessages();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr));
    }
    void TearDown() override
    {
        if (owner.m_hWnd) owner.DestroyWindow();
    }
    // Measures the text with the system's status font, apart from the tip's own code, so the
    // expected width is an independent value. DT_CALCRECT only fills in the rectangle and draws
    // nothing.
    static int TextWidth(CPopupText& tip, const CString& text)
    {
        CClientDC dc(&tip);
        NONCLIENTMETRICS m;
        ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        CFont font;
        font.CreateFontIndirect(&m.lfStatusFont);
        CFont* old = dc.SelectObject(&font);
        CRect r(0, 0, 0, 0);
        dc.DrawText(text, &r, DT_CALCRECT | DT_SINGLELINE);
        // The old font goes back in before the local one is destroyed, since a font must not be
        // deleted while a device context has it selected.
        dc.SelectObject(old);
        return r.Width();
    }
};

}  // namespace

TEST_F(PopupTest, SizedToItsTextKeepingTheTopLeftOrTheRightEdge)
{
    CPopupText keep, grow;
    ASSERT_TRUE(keep.Create(CPoint(50, 60), &owner));
    ASSERT_TRUE(grow.Create(CPoint(300, 60), &owner, CPopupText::GrowLeft));
    const CString text(u"A rather wide entry of the list");
    const int width = TextWidth(keep, text);
    ASSERT_GT(width, 20);
    keep.SetWindowText(text);
    grow.SetWindowText(text);
    CRect k, g;
    keep.GetWindowRect(&k);
    grow.GetWindowRect(&g);
    EXPECT_EQ(k.left, 50);
    EXPECT_EQ(k.top, 60);
    // The window is four pixels wider than its text. The right-anchored tip below has the same
    // width, so its left edge is 300 - width - 4.
    EXPECT_EQ(k.Width(), width + 4);
    EXPECT_EQ(g.right, 300) << "grows to the left";
    EXPECT_EQ(g.left, 300 - width - 4);
    CString back;
    keep.GetWindowText(back);
    EXPECT_EQ(back, text);
    EXPECT_FALSE(keep.IsWindowVisible()) << "setting the text does not show it";
}

TEST_F(PopupTest, ShownWithoutActivationAndGoneOnLeavingOrAClick)
{
    CPopupText tip;
    ASSERT_TRUE(tip.Create(CPoint(60, 60), &owner));
    tip.SetWindowText(u"tip text");
    owner.ShowWindow(SW_SHOW);
    AfxPumpPendingMessages();

    // a pending show cancelled before its timer fires never shows
    tip.ShowDelayed(20);
    EXPECT_TRUE(tip.IsShowPending());
    tip.Cancel();
    EXPECT_FALSE(tip.IsShowPending());
    // The condition is never true, so this pumps messages for the whole timeout, far beyond the
    // delay of 20, and a timer that was still alive would get its chance to fire.
    AfxPumpUntil([] { return false; }, 120);
    EXPECT_FALSE(tip.IsWindowVisible());

    tip.ShowDelayed(10);
    EXPECT_TRUE(AfxPumpUntil([&] { return tip.IsWindowVisible() != FALSE; }, 5000));
    // With the capture the tip also receives mouse moves outside its rectangle, which is how it
    // can notice that the pointer has left.
    EXPECT_EQ(CWnd::GetCapture(), &tip);
    EXPECT_NE(CWnd::GetActiveWindow(), &tip) << "the tip never takes the activation";
    CRect c;
    tip.GetClientRect(&c);
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.Width() / 2, c.Height() / 2));
    EXPECT_TRUE(tip.IsWindowVisible()) << "inside its rectangle";
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.Width() + 3, 1));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // A delay of zero shows the tip within the call, so no messages need pumping before the check.
    tip.ShowDelayed(0);
    EXPECT_TRUE(tip.IsWindowVisible());
    tip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_FALSE(tip.IsWindowVisible());
    tip.ShowDelayed(0);
    // The answer tells the system not to activate the tip and to discard the click. The tip must
    // hide here already, as no button message will follow.
    EXPECT_EQ(tip.SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(owner.m_hWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATEANDEAT);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(PopupTest, ListBoxEntriesTooWideShowTheirTextInATip)
{
    CListBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, CRect(10, 10, 130, 200), &owner, 77));
    box.AddString(u"short");
    box.AddString(u"an entry far too wide for this list box, first");
    box.AddString(u"another entry far too wide for this list box");
    box.AddString(u"fits");
    CListBoxTipHandler tips;
    ASSERT_TRUE(tips.Attach(&box));
    // Without a delay each mouse move shows its tip before SendMessage returns.
    tips.m_nTipDelay = 0;
    CPopupText& tip = tips.GetTip();
    // A point five pixels from the entry's left edge and halfway down it, packed as the lParam of
    // a mouse message in client coordinates.
    auto centre = [&](int i) {
        CRect r;
        box.GetItemRect(i, &r);
        return MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2);
    };
    auto tipText = [&] {
        CString t;
        tip.GetWindowText(t);
        return t;
    };

    box.SendMessage(WM_MOUSEMOVE, 0, centre(0));
    EXPECT_EQ(tips.GetCurrentItem(), 0);
    EXPECT_FALSE(tip.IsWindowVisible()) << "an entry that fits has no tip";
    EXPECT_EQ(CWnd::GetCapture(), &box) << "held while over an entry";

    box.SendMessage(WM_MOUSEMOVE, 0, centre(1));
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tipText(), u"an entry far too wide for this list box, first");
    CRect first, item;
    tip.GetWindowRect(&first);
    box.GetItemRect(1, &item);
    // GetWindowRect gave screen coordinates, so the entry's rectangle has to be converted before
    // the corners can be compared.
    box.ClientToScreen(&item);
    EXPECT_EQ(first.TopLeft(), item.TopLeft());

    // the tip has the capture now; it hides as the pointer leaves, and the next entry moves it
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
    EXPECT_FALSE(tip.IsWindowVisible());
    box.SendMessage(WM_MOUSEMOVE, 0, centre(2));
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tipText(), u"another entry far too wide for this list box");
    CRect second;
    tip.GetWindowRect(&second);
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(AfxSaveWindowImage(tip.m_hWnd, CString::FromUtf8((dir / "listbox_tip.png").string())));
    EXPECT_GT(second.top, first.top);
    EXPECT_EQ(tips.GetCurrentItem(), 2);

    // leaving the entries hides the tip and lets the mouse go
    box.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 180));
    EXPECT_EQ(tips.GetCurrentItem(), -1);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // a delayed tip cancelled by moving on before it shows
    tips.m_nTipDelay = 10000;
    box.SendMessage(WM_MOUSEMOVE, 0, centre(1));
    EXPECT_TRUE(tip.IsShowPending());
    box.SendMessage(WM_MOUSEMOVE, 0, centre(3));
    EXPECT_FALSE(tip.IsShowPending());
    EXPECT_FALSE(tip.IsWindowVisible());
    tips.Unhook();
    box.DestroyWindow();
}
