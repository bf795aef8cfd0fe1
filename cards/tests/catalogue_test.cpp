// The card catalogue and the set-up every card follows, on the headless host.
#include "cards/interface/cardcatalogue.h"
#include "cards/interface/cardsetup.h"
#include "cards/registration.h"
#include "cards/tests/support/headlesshost.h"

#include "platform/mfc/ui/frame.h"

#include <gtest/gtest.h>

// A page view the set-up creates by its runtime class name.
class CTestPaneView : public CView
{
    // The runtime class lets the host create the view from the string CTestPaneView, as a set-up
    // asks for it.
    DECLARE_DYNCREATE(CTestPaneView)
};
IMPLEMENT_DYNCREATE(CTestPaneView, CView)

namespace {

class Catalogue : public ::testing::Test
{
protected:
    // Runs before every test; repeated registration is allowed.
    void SetUp() override { cards::RegisterAllCards(); }
    cardtest::HeadlessHost host;
};

TEST_F(Catalogue, AnIdWithoutARowBuildsTheGenericCardAndReportsIdZero)
{
    // A stale id is set first, so the 0 found below must have been written by the set-up.
    host.SetCurrentCardId(99);
    cards::SetupCard(host, 7, std::make_shared<CStreamNUL>());
    CVerface* card = host.GetCurrentCard();
    ASSERT_NE(card, nullptr);
    // Compares the exact type; a card class derived from CVerface would fail here.
    EXPECT_EQ(typeid(*card), typeid(CVerface));
    EXPECT_EQ(host.GetCurrentCardId(), 0);
    EXPECT_EQ(card->GetShell(), host.NotifyShell());
    ASSERT_EQ(host.Pages().size(), 1u);
    const auto& page = host.Pages()[0];
    EXPECT_EQ(page.row.command, 59648u);
    EXPECT_EQ(page.row.menu, 510u);
    EXPECT_EQ(page.row.accelerators, 600u);
    EXPECT_EQ(page.row.switchImage, 0);
    EXPECT_EQ(page.row.instrumentMenu, 0u);
    ASSERT_EQ(page.toolbar.size(), 14u);
    EXPECT_EQ(page.toolbar.back().command, 8061);
    EXPECT_EQ(page.toolbar.back().style, 8);
    EXPECT_EQ(page.toolbar.back().image, 12);
    EXPECT_TRUE(host.Views().empty());
}

TEST_F(Catalogue, SharedRowsAndTheGenericIdsKeepTheirId)
{
    // Ids 81, 501 and 601 share the row of the id just below them, while 82 has its own.
    EXPECT_EQ(cards::catalogue::RowOf(81), 80);
    EXPECT_EQ(cards::catalogue::RowOf(501), 500);
    EXPECT_EQ(cards::catalogue::RowOf(601), 600);
    EXPECT_EQ(cards::catalogue::RowOf(82), 82);
    for (int id : {1, 2}) {
        cards::SetupCard(host, id, std::make_shared<CStreamNUL>());
        EXPECT_EQ(host.GetCurrentCardId(), id);
        EXPECT_NE(host.GetCurrentCard(), nullptr);
    }
}

// A card with views: the routine allocates its slots (or takes the ones it reserved before
// step 1), the views go in slot order, and its own page table is installed.
TEST_F(Catalogue, ACardsViewsFillItsSlotsAndItsPagesAreInstalled)
{
    // Static because the set-up passes on a pointer to the table, not a copy.
    static const cards::CardPage pages[] = {
        {59648, 511, 600, cards::kStandardButtons, 36, 530},
        {59649, 512, 512, cards::kStandardButtons, 37, 530},
        {},
    };
    constexpr int kViewCard = 247;
    int idDuringSetup = -1;
    bool reserve = false;
    // The routine captures locals by reference, so the row must be cleared before this test
    // returns.
    cards::catalogue::Register(kViewCard, [&](cards::ICardSetupHost& h, StreamHandle s) {
        idDuringSetup = h.GetCurrentCardId();
        cards::CardSetupParts parts;
        parts.viewSlots = 2;
        // Tells the routine that the slots exist already. If it allocated regardless, the reserved
        // pass would end with four slots instead of two.
        parts.slotsReserved = reserve;
        if (reserve) h.AllocViewSlots(2);
        parts.createViews = [](cards::ICardSetupHost& h, CVerface& card, int first) {
            h.CreateScopeView(first, card.GetSubDevice(CVerface::subScope));
            CWnd* pane = h.CreatePaneView("CTestPaneView", false);
            // CreatePaneView is not told a slot, unlike CreateScopeView, so the view has to be
            // entered in the second slot by hand.
            h.ViewSlots()[static_cast<size_t>(first + 1)].view = pane;
        };
        parts.pages = pages;
        cards::RunCardSetup(h, std::move(s), parts);
    });
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved before the card" : "allocated by the routine");
        reserve = reserved;
        // A fresh host for each pass keeps the slots, views and pages of the first pass out of the
        // second's counts.
        cardtest::HeadlessHost h;
        cards::SetupCard(h, kViewCard, std::make_shared<CStreamNUL>());
        // The routine already sees its own id as current, so the id is set before the routine
        // runs.
        EXPECT_EQ(idDuringSetup, kViewCard);
        ASSERT_EQ(h.ViewSlots().size(), 2u);  // never twice
        ASSERT_EQ(h.Views().size(), 2u);
        EXPECT_EQ(h.Views()[0].kind, "scope");
        EXPECT_EQ(h.Views()[0].slot, 0);
        EXPECT_EQ(h.Views()[0].device, h.GetCurrentCard()->GetSubDevice(CVerface::subScope));
        EXPECT_EQ(h.Views()[1].kind, "pane:CTestPaneView");
        EXPECT_NE(dynamic_cast<CTestPaneView*>(h.Views()[1].window), nullptr);
        for (const auto& v : h.Views()) EXPECT_TRUE(::IsWindow(v.window->GetSafeHwnd()));
        EXPECT_EQ(h.ViewSlots()[1].view, h.Views()[1].window);
        ASSERT_EQ(h.Pages().size(), 2u);
        EXPECT_EQ(h.Pages()[1].row.command, 59649u);
        EXPECT_EQ(h.Pages()[1].row.switchImage, 37);
        EXPECT_EQ(h.Pages()[0].row.instrumentMenu, 530u);
    }
    EXPECT_EQ(host.CreatePaneView("NoSuchView", false), nullptr);
    // An empty routine replaces the one holding references to this test's locals, so no later
    // set-up can call it.
    cards::catalogue::Register(kViewCard, {});
}

}  // namespace
