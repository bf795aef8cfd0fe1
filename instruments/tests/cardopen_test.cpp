// The card object's own way of opening instruments: its factory makes the real instrument
// window, which it opens from the layout, places below the open ones and registers with its
// masks, from the command range and from an instrument setup stream; and closing them all while
// the worker runs.
#include "instruments/tests/cardpanel.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>

static_assert(std::is_base_of_v<IInstrumentWindow, CVIWindow>, "the card object opens instrument windows");

namespace {

class CardOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fixture.Start());
    }
    void TearDown() override { m_fixture.Stop(); }

    PanelCard& Card() { return *m_fixture.card; }
    PanelWindow* Window(UINT id) { return dynamic_cast<PanelWindow*>(Card().GetInstruments().FindById(id)); }

    CardPanelFixture m_fixture;
};

TEST_F(CardOpen, TheCommandRangeOpensPlacesAndRegistersTheRealWindow)
{
    Card().OnInstrumentCommand(10101);
    PanelWindow* first = Window(10101);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(::IsWindow(first->m_hWnd));
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(first->GetState(), CVIEventSink::Active);
    EXPECT_EQ(first->GetHost(), &Card());
    EXPECT_GT(first->GetHotspots().GetSize(), 0);  // the face was read from the layout
    EXPECT_EQ(first->GetMasks()[0], PanelCard::MaskOf(10101));
    EXPECT_GT(Card().GetPollCount(), 0);  // the worker measures them

    Card().OnInstrumentCommand(10102);
    PanelWindow* second = Window(10102);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Card().GetInstruments().GetReserved()[0], PanelCard::MaskOf(10101) | PanelCard::MaskOf(10102));
    // centred like the first, then one frame right and one caption down for the one open
    CRect a, b;
    first->GetWindowRect(&a);
    second->GetWindowRect(&b);
    EXPECT_EQ(b.left - a.left, ::GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(b.top - a.top, ::GetSystemMetrics(SM_CYCAPTION));

    // a single-instance instrument that is open is only shown again
    first->ShowWindow(SW_HIDE);
    Card().OnInstrumentCommand(10101);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(Card().GetInstruments().GetArray().GetCount(), 2);
}

TEST_F(CardOpen, ASetupStreamRestoresTheRealWindows)
{
    Card().OnInstrumentCommand(10101);
    Card().OnInstrumentCommand(10103);
    ASSERT_NE(Window(10101), nullptr);
    ASSERT_NE(Window(10103), nullptr);
    Window(10103)->SetWindowPos(nullptr, 210, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Window(10101)->ShowWindow(SW_HIDE);

    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        Card().SerializeSetup(ar);
        ar.Close();
    }
    const std::vector<BYTE> setup = out.GetBytes();
    Card().CloseAllInstruments();
    AfxPumpPendingMessages();
    ASSERT_EQ(Card().GetInstruments().GetArray().GetCount(), 0);

    CMemFile in(setup.data(), static_cast<UINT>(setup.size()));
    CArchive ar(&in, CArchive::load);
    ASSERT_NO_THROW(Card().SerializeSetup(ar));
    PanelWindow* hidden = Window(10101);
    PanelWindow* moved = Window(10103);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_TRUE(moved->IsVisible());
    CRect r;
    moved->GetWindowRect(&r);
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(moved->GetHost(), &Card());
    EXPECT_EQ(Card().GetInstruments().GetReserved()[0], PanelCard::MaskOf(10101) | PanelCard::MaskOf(10103));
    EXPECT_GT(Card().GetPollCount(), 0);  // the worker measures them
}

TEST_F(CardOpen, AWindowThatRefusesToBeShownGoesAtOnce)
{
    PanelWindow::refuseNext = true;
    HWND made = nullptr;
    PanelWindow::onCreate = [&](PanelWindow* w) { made = w->m_hWnd; };
    EXPECT_EQ(Card().ShowInstrument(10104, -1, -1), nullptr);
    PanelWindow::onCreate = nullptr;
    EXPECT_FALSE(::IsWindow(made));
    EXPECT_EQ(Card().GetInstruments().GetArray().GetCount(), 0);
    EXPECT_EQ(Card().GetInstruments().GetReserved()[0], 0u);
    EXPECT_EQ(PanelWindow::alive.load(), 0);  // and its object with it
}

TEST_F(CardOpen, TenResponsiveInstrumentsCloseWithoutWaitingOnEachOther)
{
    std::vector<HWND> windows;
    for (UINT id = 10101; id <= 10110; ++id) {
        Card().OnInstrumentCommand(id);
        ASSERT_NE(Window(id), nullptr) << id;
        windows.push_back(Window(id)->m_hWnd);
    }
    ASSERT_TRUE(m_fixture.WaitUntilAllStepped());
    PanelWindow::lastSteps = 0;
    const auto start = std::chrono::steady_clock::now();
    Card().CloseAllInstruments();
    const auto took = std::chrono::steady_clock::now() - start;
    // the bench holds the figure; here only what no waiting on one another allows
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    for (HWND h : windows) EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(Card().GetInstruments().GetArray().GetCount(), 0);
    EXPECT_EQ(PanelWindow::lastSteps.load(), 10);  // the worker gave each its last step
    EXPECT_TRUE(AfxPumpUntil([] { return PanelWindow::alive == 0; }, 5000)) << PanelWindow::alive;
}

}  // namespace
