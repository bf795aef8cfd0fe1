// The card catalogue and the set-up every card follows, on the headless host.
#include "cards/interface/cardcatalogue.h"
#include "cards/interface/cardsetup.h"
#include "cards/registration.h"
#include "cards/tests/support/headlesshost.h"

#include <gtest/gtest.h>

namespace {

class Catalogue : public ::testing::Test
{
protected:
    void SetUp() override { cards::RegisterAllCards(); }
    cardtest::HeadlessHost host;
};

TEST_F(Catalogue, AnIdWithoutARowBuildsTheGenericCardAndReportsIdZero)
{
    host.SetCurrentCardId(99);
    cards::SetupCard(host, 7, std::make_shared<CStreamNUL>());
    CVerface* card = host.GetCurrentCard();
    ASSERT_NE(card, nullptr);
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

}  // namespace
