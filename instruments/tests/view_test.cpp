// The instrument view and window on the window layer: layout reading, zoom, mouse routing,
// commands, the measurement step, groups and frame pages, the setup record, closing.
#include "instruments/hotbutton.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "instruments/tests/bytes.h"
#include "platform/mfc/ui/app.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// A control that records what the view does with it.
class ProbeSpot : public CHotspot
{
public:
    // Starts visible, without the mouse-move flag, and with id 77. A test that needs to tell two
    // probes apart in the recorded commands changes the id of one.
    explicit ProbeSpot(RECT r, DWORD flags = kHotVisible)
    {
        m_rect = r;
        m_flags = flags;
        m_id = 77;
    }
    BOOL OnLButtonDown(CDC*, CWnd*) override
    {
        ++clicks;
        // Reports to the sink as a control with an action does, which lets a test follow the click
        // to the window's OnCommand. The check covers a probe that has no sink.
        if (m_pSink) m_pSink->OnHotspotCommand(this);
        return TRUE;
    }
    BOOL OnMouseMove(int, int) override
    {
        ++moves;
        return FALSE;
    }
    void SetHover(BOOL over, const POINT* p) override
    {
        // The base class still gets the call, so the probe records the hover without replacing the
        // normal handling.
        CHotspot::SetHover(over, p);
        hovers.push_back(over != FALSE);
    }
    int clicks = 0, moves = 0;
    std::vector<bool> hovers;
};

// An instrument window that records what the view calls on it, so that tests can compare the calls
// in order. customNull and desktop steer the answers it gives; they must be set before the call
// that asks for them.
class TestWindow : public CVIWindow
{
public:
    std::vector<std::pair<int, int>> resizes;
    std::vector<UINT> commands;
    std::vector<std::pair<DWORD, BOOL>> updates;
    bool customNull = false;
    // Stands in for the real screen so the zoom limits don't depend on the machine. It is large
    // enough that doubling the small layouts used here needs no fitting.
    CRect desktop{0, 0, 4000, 3000};

    CHotspot* CreateCustomElement(DWORD kind, DWORD param, const RECT* r) override
    {
        if (customNull) return nullptr;
        auto* p = new ProbeSpot(*r);
        // The kind becomes the id, which shows a test that the value from the record arrived here.
        p->m_id = static_cast<LONG>(kind);
        return p;
    }
    void OnLayoutResize(int dx, int dy) override { resizes.emplace_back(dx, dy); }
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        commands.push_back(LOWORD(w));
        return TRUE;
    }
    BOOL UpdateInstrument(CStreamIO*, DWORD flags, BOOL timer) override
    {
        updates.emplace_back(flags, timer);
        return TRUE;
    }
    CRect GetDesktopRect() const override { return desktop; }

    using CVIView::m_bResizePending;
};

// The layout after its masks: size, title, the records, the end.
std::vector<BYTE> Layout(int w, int h, const Bytes& records, bool end = true)
{
    Bytes b;
    b.i32(w).i32(h).str(u"Probe");
    b.append(records);
    // 32808 is the record that ends a layout. Leaving it out makes a stream that breaks off after
    // the last record given.
    if (end) b.u32(32808);
    return b.b;
}

// Builds a frame with the given rectangle, id and flags; the rest is fixed. With these values the
// inner area starts 3 units inside the corner, so a frame at (10, 10) has its inner corner at (13,
// 13). Flag 0x10, as in 0x17, starts a new group.
Bytes FrameRecord(int id, RECT r, DWORD flags = 0x7)
{
    Bytes b;
    b.u32(32822).rect(r.left, r.top, r.right, r.bottom).i32(id).u32(flags);
    b.u32(5).u32(0).u32(2).u32s({6, 2, 2, 0}).u32(0).u32(0xC0C0C0);
    return b;
}

// Builds the record most tests use as a plain control, always 84 by 55 units from (x, y). The
// default flags leave out 0x10, so it joins the group of the control before it; 0x13 starts a new
// one.
Bytes Seg7Record(int id, int x, int y, DWORD flags = 0x3)
{
    Bytes b;
    b.u32(32814).rect(x, y, x + 84, y + 55).i32(id).u32(flags).i32(2);
    return b;
}

// Zoom settings, skin manager and tick source are shared by the whole process, so each test starts
// from known values and TearDown takes them back. Windows go into m_windows to be destroyed there.
class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // First zoom 1:1, second zoom double size.
        SetZoom(100, 100, 200, 100);
        FreeSkinManager();
    }
    void TearDown() override
    {
        // The windows go first, while the zoom settings and the skin manager they were opened with
        // still exist.
        for (TestWindow* w : m_windows)
            if (::IsWindow(w->m_hWnd)) w->DestroyWindow();
        AfxPumpPendingMessages();
        // A test's tick source refers to a local variable of that test, so it has to be removed
        // before the next one runs.
        win32::SetTickSource(nullptr);
        ClearZoom();
        FreeSkinManager();
    }

    // Writes both zoom factors as fractions to the registry, first n / d and then n2 / d2. Call it
    // before opening the window that is to use them.
    static void SetZoom(int n, int d, int n2, int d2)
    {
        HKEY key = nullptr;
        ASSERT_EQ(win32::RegCreateKeyEx(HKEY_LOCAL_MACHINE, CVISkinManager::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (auto [name, v] : {std::pair{u"ZoomNom", n}, {u"ZoomDenom", d}, {u"ZoomNom2", n2}, {u"ZoomDenom2", d2}}) {
            DWORD dw = static_cast<DWORD>(v);
            win32::RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
        }
        win32::RegCloseKey(key);
        // Drops the values the process holds, so the new settings are read from the registry.
        CVIView::ResetProcessValues();
    }
    static void ClearZoom()
    {
        win32::RegDeleteTree(HKEY_LOCAL_MACHINE, CVISkinManager::kSettingsKey);
        CVIView::ResetProcessValues();
    }

    // A window with the layout loaded and the instrument active, as the card object opens it.
    TestWindow* Open(const std::vector<BYTE>& layout, bool resizable = false, bool customNull = false)
    {
        auto* w = new TestWindow;
        // Both switches are set before the window is created and the layout read, since custom
        // elements are asked for during the reading.
        w->m_bResizable = resizable ? 1 : 0;
        w->customNull = customNull;
        EXPECT_TRUE(w->CreateInstrumentWindow(nullptr));
        LoadArchive la(layout);
        // Controls, size and title come from LoadLayout; the first zoom is applied in
        // OnLayoutLoaded, which therefore has to come after it.
        w->LoadLayout(la.ar);
        w->OnInitInstrument();
        w->OnLayoutLoaded();
        w->ShowWindow(SW_SHOWNORMAL);
        AfxPumpPendingMessages();
        m_windows.push_back(w);
        return w;
    }

    // Size without border and caption, the area a layout's width and height describe.
    static CSize Client(CWnd* w)
    {
        CRect r;
        w->GetClientRect(&r);
        return r.Size();
    }

    std::vector<TestWindow*> m_windows;
};

TEST_F(ViewTest, LayoutGivesSizeTitleAndControls)
{
    Bytes recs;
    recs.append(Seg7Record(5, 10, 10)).append(FrameRecord(9, {0, 0, 50, 50}));
    TestWindow* w = Open(Layout(300, 120, recs));
    EXPECT_EQ(Client(w), CSize(300, 120));
    EXPECT_EQ(w->GetTitle(), CString(u"Probe"));
    ASSERT_EQ(w->GetHotspots().GetSize(), 2);
    EXPECT_NE(w->FindHotspotByType(kHotSeg7, 5), nullptr);
    // Lookup needs type and id to match: there is a control of this type, but none with id 6.
    EXPECT_EQ(w->FindHotspotByType(kHotSeg7, 6), nullptr);
    EXPECT_EQ(w->FindFirstHotspotOfType(kHotFrame)->m_id, 9);
    EXPECT_EQ(w->FindHotspotByType(kHotSeg7, 5)->GetNotifySink(), static_cast<IHotspotNotifySink*>(w));
    EXPECT_EQ(w->GetState(), CVIEventSink::Active);
}

TEST_F(ViewTest, ReadingStopsQuietlyAtATypeWithoutControl)
{
    Bytes recs;
    // 32815 is a type the reader has no control for. Records carry no length, so it can't be
    // skipped, and the good record after it is lost too. Title and size come before the records
    // and stay.
    recs.append(Seg7Record(1, 0, 0)).u32(32815).append(Seg7Record(2, 0, 60));
    TestWindow* w = Open(Layout(200, 100, recs));
    EXPECT_EQ(w->GetHotspots().GetSize(), 1);
    EXPECT_EQ(w->GetTitle(), CString(u"Probe"));
    EXPECT_EQ(Client(w), CSize(200, 100));
}

TEST_F(ViewTest, CustomElementsAreTheInstrumentsToMake)
{
    Bytes recs;
    // The record is a rectangle followed by kind 100 and parameter 0. When the instrument makes
    // nothing for it, reading goes on, because the fields have been taken from the stream and the
    // next record begins where it should.
    recs.u32(32850).rect(1, 2, 30, 40).u32(100).u32(0).append(Seg7Record(3, 0, 0));
    TestWindow* made = Open(Layout(100, 100, recs));
    ASSERT_EQ(made->GetHotspots().GetSize(), 2);
    EXPECT_EQ(made->GetHotspots()[0]->m_id, 100);
    TestWindow* none = Open(Layout(100, 100, recs), false, true);
    ASSERT_EQ(none->GetHotspots().GetSize(), 1);
    EXPECT_EQ(none->GetHotspots()[0]->m_type, DWORD(kHotSeg7));
}

TEST_F(ViewTest, TruncatedLayoutRaisesAndKeepsWhatWasRead)
{
    Bytes recs;
    // The last record breaks off after the first value of its rectangle.
    recs.append(Seg7Record(1, 0, 0)).u32(32814).u32(1);
    auto* w = new TestWindow;
    ASSERT_TRUE(w->CreateInstrumentWindow(nullptr));
    // Noted before the layout is read, so TearDown destroys the window after the exception.
    m_windows.push_back(w);
    LoadArchive la(Layout(100, 100, recs, false));
    EXPECT_THROW(w->LoadLayout(la.ar), CArchiveException);
    // Two, not one: the control whose record broke off is already in the list, with only part of
    // its data read.
    EXPECT_EQ(w->GetHotspots().GetSize(), 2);
}

TEST_F(ViewTest, FirstZoomAppliesWhenTheLayoutHasLoaded)
{
    TestWindow* plain = Open(Layout(200, 100, {}));
    EXPECT_EQ(Client(plain), CSize(200, 100));
    SetZoom(150, 100, 200, 100);
    TestWindow* zoomed = Open(Layout(200, 100, {}));
    // 150 / 100 turns 200 by 100 into 300 by 150, and the point (10, 20) below into (15, 30).
    EXPECT_EQ(Client(zoomed), CSize(300, 150));
    POINT p{10, 20};
    zoomed->ZoomPoint(&p);
    EXPECT_EQ(p, (POINT{15, 30}));
    zoomed->UnzoomPoint(&p);
    EXPECT_EQ(p, (POINT{10, 20}));
}

TEST_F(ViewTest, SecondZoomIsFittedToTheDesktop)
{
    auto* w = new TestWindow;
    // Open is not used here because the desktop has to be set before the layout is loaded.
    w->desktop = CRect(0, 0, 1024, 768);
    ASSERT_TRUE(w->CreateInstrumentWindow(nullptr));
    m_windows.push_back(w);
    LoadArchive la(Layout(600, 400, {}));
    w->LoadLayout(la.ar);
    w->OnLayoutLoaded();
    CRect window, client;
    w->GetWindowRect(&window);
    w->GetClientRect(&client);
    const int frameW = window.Width() - client.Width();
    w->ToggleZoom();
    EXPECT_TRUE(w->IsSecondZoom());
    EXPECT_EQ(w->GetZoomDenominator(), 100);
    // Double size would need 1200 pixels, so the numerator is lowered to what fits between the
    // borders. With borders of 16 pixels in all it is 1008 * 100 / 600 = 168. The division rounds
    // down, which keeps the window within the desktop.
    EXPECT_EQ(w->GetZoomNumerator(), (1024 - frameW) * 100 / 600);
    w->GetWindowRect(&window);
    EXPECT_LE(window.Width(), 1024);
    w->ToggleZoom();
    EXPECT_FALSE(w->IsSecondZoom());
    EXPECT_EQ(w->GetZoomNumerator(), 100);
    EXPECT_EQ(Client(w), CSize(600, 400));
}

TEST_F(ViewTest, DoubleClickOnTheBareFaceTogglesTheZoom)
{
    Bytes recs;
    recs.append(FrameRecord(9, {0, 0, 50, 50}));
    TestWindow* w = Open(Layout(300, 200, recs));
    // on a control the double click does nothing
    w->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_FALSE(w->IsSecondZoom());
    // where no control is it stands in for the caption double click
    w->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, 150));
    EXPECT_TRUE(w->IsSecondZoom());
    // At double size this point is (100, 75) in layout units, still clear of the frame that ends
    // at 50.
    w->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, 150));
    EXPECT_FALSE(w->IsSecondZoom());
}

TEST_F(ViewTest, GrowingPixelByPixelCarriesTheRemainder)
{
    SetZoom(150, 100, 200, 100);
    TestWindow* w = Open(Layout(200, 100, {}), true);
    const CSize start = Client(w);
    // At zoom 1.5 one pixel is two thirds of a unit. After one, two and three pixels the total is
    // 0.67, 1.33 and 2 units, so the whole units added are 0, 1 and 1. The zero step is not
    // reported, which leaves two calls; without the carried remainder there would be none.
    for (int i = 1; i <= 3; ++i) w->SendMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(start.cx + i), static_cast<WORD>(start.cy)));
    EXPECT_EQ(w->resizes, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));
    // a pending resize of the view's own only records the size
    w->resizes.clear();
    w->m_bResizePending = 1;
    w->SendMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(start.cx + 30), static_cast<WORD>(start.cy)));
    EXPECT_TRUE(w->resizes.empty());
}

// The two probes overlap at (20, 20). The one added later lies on top and takes the click; once it
// is disabled, the click goes through to the one below.
TEST_F(ViewTest, ClicksReachTheTopMostEnabledControl)
{
    TestWindow* w = Open(Layout(200, 100, {}));
    auto* below = new ProbeSpot({0, 0, 100, 100});
    auto* above = new ProbeSpot({10, 10, 60, 60});
    above->m_id = 78;
    w->AddHotspot(below);
    w->AddHotspot(above);
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(above->clicks, 1);
    EXPECT_EQ(below->clicks, 0);
    above->Enable(FALSE);
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(above->clicks, 1);
    EXPECT_EQ(below->clicks, 1);
    // a control's action reaches the window as WM_COMMAND with its id
    EXPECT_EQ(w->commands, (std::vector<UINT>{78, 77}));
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 20));
    EXPECT_EQ(w->GetHoveredHotspot(), nullptr);
}

TEST_F(ViewTest, ClicksAreUnzoomed)
{
    SetZoom(200, 100, 200, 100);
    TestWindow* w = Open(Layout(200, 100, {}));
    auto* spot = new ProbeSpot({50, 20, 60, 30});
    w->AddHotspot(spot);
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 50));  // (55, 25) in layout units
    EXPECT_EQ(spot->clicks, 1);
    // The same numbers taken as window pixels are about (27, 12) in layout units, outside the
    // probe.
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(55, 25));
    EXPECT_EQ(spot->clicks, 1);
}

TEST_F(ViewTest, HoverAndMouseMoveFollowTheFlags)
{
    // Set on the fresh manager made after SetUp freed the old one, and gone again when TearDown
    // frees it.
    GetSkinManager()->m_hoverHighlight = true;
    TestWindow* w = Open(Layout(200, 100, {}));
    auto* plain = new ProbeSpot({0, 0, 50, 50});
    auto* tracking = new ProbeSpot({100, 0, 150, 50}, kHotVisible | kHotMouseMove);
    w->AddHotspot(plain);
    w->AddHotspot(tracking);
    for (int x : {10, 12, 14}) w->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(x), 10));
    EXPECT_EQ(plain->moves, 0);
    // Three moves inside one control give a single hover call; only entering and leaving count.
    EXPECT_EQ(plain->hovers, (std::vector<bool>{true}));
    for (int x : {110, 112, 114}) w->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(x), 10));
    EXPECT_EQ(plain->hovers, (std::vector<bool>{true, false}));
    // Two of three: the move that enters the control changes the hover, and only those after it
    // are passed to OnMouseMove.
    EXPECT_EQ(tracking->moves, 2);
    w->SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(tracking->hovers, (std::vector<bool>{true, false}));
    // Leaving the window ends the highlight but the view still remembers the control.
    EXPECT_EQ(w->GetHoveredHotspot(), tracking);
}

// Without an interval the step reports success but neither calls UpdateInstrument nor clears the
// flags, so they remain for whoever reads them.
TEST_F(ViewTest, PollStepWithoutIntervalLeavesTheFlags)
{
    TestWindow* w = Open(Layout(100, 100, {}));
    w->GetParams().RaiseChangeFlags(0x4);
    EXPECT_TRUE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
    EXPECT_TRUE(w->GetParams().TestChangeFlags(0x4));
    EXPECT_TRUE(w->updates.empty());
}

TEST_F(ViewTest, PollStepWithIntervalWaitsForTheTimerOrAFlag)
{
    ULONGLONG now = 50000;
    // The clock reads now by reference, so each change to it below moves the time the view sees,
    // with no waiting.
    win32::SetTickSource([&] { return now; });
    TestWindow* w = Open(Layout(100, 100, {}));
    w->SetUpdateInterval(1000);
    EXPECT_FALSE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
    now += 1000;
    // The interval must be exceeded, not just reached: exactly 1000 ms is too early and 1001 is
    // enough.
    EXPECT_FALSE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
    now += 1;
    EXPECT_TRUE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
    w->GetParams().RaiseChangeFlags(0x10);
    // A raised flag brings the update at once, without the interval having passed. The flags are
    // handed over and cleared in the same step.
    EXPECT_TRUE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
    EXPECT_FALSE(w->GetParams().TestChangeFlags(0x10));
    // The second value tells the cause: TRUE for the timer with no flags, FALSE for the step
    // brought on by flag 0x10.
    EXPECT_EQ(w->updates, (std::vector<std::pair<DWORD, BOOL>>{{0, TRUE}, {0x10, FALSE}}));
    // suspended: no steps until the time is over
    w->SuspendUpdates(300);
    // The suspension outranks a raised flag, but the flag is kept and brings the update as soon as
    // more than 300 ms have passed.
    w->GetParams().RaiseChangeFlags(0x1);
    now += 300;
    EXPECT_FALSE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
    now += 1;
    EXPECT_TRUE(w->OnEvent(CVIEventSink::kStepEvent, nullptr));
}

TEST_F(ViewTest, GroupsEndBeforeTheNextGroupStart)
{
    Bytes recs;
    recs.append(Seg7Record(1, 0, 0, 0x13)).append(Seg7Record(2, 0, 0)).append(Seg7Record(3, 0, 0));
    recs.append(Seg7Record(4, 0, 0, 0x13)).append(Seg7Record(5, 0, 0));
    TestWindow* w = Open(Layout(100, 100, recs));
    // Starts at the control with id 2, not at the beginning of its group, and runs up to the next
    // group start: 2 and 3 move, 1 stays, and 4 and 5 belong to the next group.
    w->OffsetHotspotGroup(2, 5, 7);
    w->HideHotspotGroup(1);
    const CHotspotArray& a = w->GetHotspots();
    EXPECT_EQ(a[0]->m_rect.left, 0);
    EXPECT_EQ(a[1]->m_rect.left, 5);
    EXPECT_EQ(a[2]->m_rect.top, 7);
    EXPECT_EQ(a[3]->m_rect.left, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(a[i]->IsVisible());
    EXPECT_TRUE(a[3]->IsVisible());
    EXPECT_TRUE(a[4]->IsVisible());
}

// The page frames have the ids after the container's: page 0 of container 20 is frame 21, page 1
// is 22. Each page's group is laid out beside the container and shifted by the distance between
// the inner corners when shown.
TEST_F(ViewTest, FramePagesMoveIntoTheContainer)
{
    Bytes recs;
    recs.append(FrameRecord(20, {10, 10, 110, 110}));  // container, inner (13, 13)
    recs.append(FrameRecord(21, {200, 10, 300, 110}, 0x17));  // page 0, inner (203, 13)
    recs.append(Seg7Record(1, 210, 20));
    recs.append(FrameRecord(22, {400, 10, 500, 110}, 0x17));  // page 1, inner (403, 13)
    recs.append(Seg7Record(2, 420, 30));
    TestWindow* w = Open(Layout(600, 200, recs));
    CHotspot* a = w->FindHotspotByType(kHotSeg7, 1);
    CHotspot* b = w->FindHotspotByType(kHotSeg7, 2);
    // -1 means no page was shown before. The shift from (203, 13) to (13, 13) is 190 to the left,
    // taking the control from (210, 20) to (20, 20).
    w->SwitchFramePage(20, -1, 0);
    EXPECT_EQ(a->m_rect.TopLeft(), CPoint(20, 20));
    EXPECT_TRUE(a->IsVisible());
    // The old page is hidden and moved back before it can be shown again; without the way back the
    // shift would add up with every switch.
    w->SwitchFramePage(20, 0, 1);
    EXPECT_EQ(a->m_rect.TopLeft(), CPoint(210, 20));
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(b->m_rect.TopLeft(), CPoint(30, 30));
    EXPECT_TRUE(b->IsVisible());
    // a missing page frame ends the switch there
    w->SwitchFramePage(20, 1, 5);
    EXPECT_FALSE(b->IsVisible());
    EXPECT_EQ(b->m_rect.TopLeft(), CPoint(420, 30));
}

TEST_F(ViewTest, SetupRecordRoundTrip)
{
    TestWindow* w = Open(Layout(100, 100, {}));
    w->SetId(10007);
    w->SetWindowPos(nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    std::vector<BYTE> bytes = StoreToBytes([&](CArchive& ar) { w->SerializeWindow(ar); });
    Bytes want;
    // The number is the id less 10000, so 10007 is stored as 7; then come left, top and one byte
    // for visible.
    want.u32(7).u32(120).u32(80).u8(1);
    EXPECT_EQ(bytes, want.b);

    TestWindow* v = Open(Layout(100, 100, {}));
    // Hidden first, so that only the stored byte can make it visible again.
    v->ShowWindow(SW_HIDE);
    // Storing writes the number but loading does not read it, so the four bytes have to be taken
    // off before the window gets the archive.
    std::vector<BYTE> rest(bytes.begin() + 4, bytes.end());  // the card object reads the number
    LoadArchive la(rest);
    v->SerializeWindow(la.ar);
    CRect r;
    v->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(120, 80));
    EXPECT_TRUE(v->IsVisible());
}

TEST_F(ViewTest, CloseBoxOnlyHides)
{
    TestWindow* w = Open(Layout(100, 100, {}));
    // The close box sends SC_CLOSE, which hides the window and leaves the instrument active; the
    // WM_CLOSE in the next test destroys it.
    w->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(::IsWindow(w->m_hWnd));
    EXPECT_FALSE(w->IsVisible());
    EXPECT_EQ(w->GetState(), CVIEventSink::Active);
    w->ToggleVisible();
    EXPECT_TRUE(w->IsVisible());
}

TEST_F(ViewTest, ClosingAWindowNoWorkerStepsGoesAtOnce)
{
    TestWindow* w = Open(Layout(100, 100, {}));
    // The handle is kept apart because the window object is gone after WM_CLOSE and can't be asked
    // for it.
    HWND h = w->m_hWnd;
    const auto start = std::chrono::steady_clock::now();
    w->SendMessage(WM_CLOSE);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(::IsWindow(h));
    // No worker steps this window, so closing must not sit out a wait for one.
    EXPECT_LT(took, std::chrono::milliseconds(500));
    m_windows.clear();  // the window deleted itself
}

}  // namespace
