// Menu and toolbar commands of a card object: the instrument command range and the shared update
// handlers.
#include "hardware/verface.h"
#include "scripted_stream.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/menu.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr UINT kMeasure = 500, kMeasureReserved = 501, kOptions = 502, kSubmenu = 503;

// A card class as the card folders write them: the shared handlers in its own map.
class TestCard : public CVerface
{
public:
    std::vector<UINT> shown;
    IInstrumentWindow* ShowInstrument(UINT id, int x, int y) override
    {
        shown.push_back(id);
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -1);
        return nullptr;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestCard, CVerface)
ON_UPDATE_COMMAND_UI(kMeasure, OnUpdateMeasureCommand)
ON_UPDATE_COMMAND_UI(kMeasureReserved, OnUpdateMeasureCommandReserved)
ON_UPDATE_COMMAND_UI(kOptions, OnUpdateNotMeasuring)
ON_UPDATE_COMMAND_UI(kSubmenu, OnUpdateSubmenuNotMeasuring)
END_MESSAGE_MAP()

// What an update handler did to a toolbar button.
struct ButtonUI : CCmdUI {
    int enabled = -1;
    int checked = -1;
    void Enable(BOOL on) override
    {
        enabled = on ? 1 : 0;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check; }
    void SetText(LPCTSTR) override { ADD_FAILURE() << "a button has no text to change"; }
};

// A unit that answers the identification and the revision byte.
std::shared_ptr<ScriptedStream> Unit(BYTE revision)
{
    const char* ident = "MK5100-A0 Rev. 2  512";
    Bytes reply(ident, ident + std::strlen(ident) + 1);
    auto s = std::make_shared<ScriptedStream>();
    s->Then({2}, reply).Then({11}, {revision});
    return s;
}

class CardCommands : public ::testing::Test
{
protected:
    TestCard card;
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
        AfxPumpPendingMessages();  // menus live on this thread
    }
    BOOL Update(CCmdUI& ui, UINT id)
    {
        ui.m_nID = id;
        return card.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    }
};

TEST_F(CardCommands, InstrumentCommandsOpenInstrumentsByTheirId)
{
    for (UINT id : {10000u, 10001u, 10200u, 10899u}) EXPECT_TRUE(card.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
    EXPECT_EQ(card.shown, (std::vector<UINT>{10000, 10001, 10200, 10899}));
    // the instruments menu of the frame begins at 10900; those are not the card's
    EXPECT_FALSE(card.OnCmdMsg(10900, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(card.OnCmdMsg(9999, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(card.shown.size(), 4u);
}

TEST_F(CardCommands, NewerInstrumentsAreOffWhileAnOldUnitIsConnected)
{
    auto old = Unit('?');
    ASSERT_TRUE(card.AttachStream(old));
    ASSERT_EQ(card.GetRevision(), 1);
    for (UINT id : {10200u, 10550u, 10899u}) {
        CTestCmdUI ui;
        EXPECT_TRUE(Update(ui, id));
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    CTestCmdUI before;
    EXPECT_FALSE(Update(before, 10199));  // older instruments have no update handler

    // once the link is gone (simulation), they are on again
    old->m_open = false;
    CTestCmdUI ui;
    EXPECT_TRUE(Update(ui, 10200));
    EXPECT_TRUE(ui.m_bEnabled);

    TestCard newer;
    ASSERT_TRUE(newer.AttachStream(Unit(2)));
    CTestCmdUI ok;
    ok.m_nID = 10200;
    EXPECT_TRUE(newer.OnCmdMsg(10200, CN_UPDATE_COMMAND_UI, &ok, nullptr));
    EXPECT_TRUE(ok.m_bEnabled);
}

TEST_F(CardCommands, MeasureCommandOnAMenu)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, kMeasure, u"measure");
    menu.AppendMenu(MF_STRING, kMeasureReserved, u"measure too");
    auto text = [&](UINT index) {
        CString t;
        menu.GetMenuString(index, t, MF_BYPOSITION);
        return t;
    };
    auto grayed = [&](UINT index) { return (menu.GetMenuState(index, MF_BYPOSITION) & MF_GRAYED) != 0; };
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nIndex = 0;

    // no stream open: the text follows the state, the item is off
    Update(ui, kMeasure);
    EXPECT_EQ(text(0), CString(u"&Start Measurement\tF5"));
    EXPECT_TRUE(grayed(0));

    ASSERT_TRUE(card.AttachStream(Unit(2)));
    Update(ui, kMeasure);
    EXPECT_FALSE(grayed(0));
    card.SetMeasuring(true);
    Update(ui, kMeasure);
    EXPECT_EQ(text(0), CString(u"&Stop Measurement\tF5"));
    EXPECT_FALSE(grayed(0));

    // the second form is off while an instrument holds the fourth resource
    ui.m_nIndex = 1;
    Update(ui, kMeasureReserved);
    EXPECT_FALSE(grayed(1));
    ResourceMasks masks{};
    masks[3] = 0x4;
    card.GetInstruments().ReserveResources(masks);
    Update(ui, kMeasureReserved);
    EXPECT_TRUE(grayed(1));
    EXPECT_EQ(text(1), CString(u"&Stop Measurement\tF5"));
    card.GetInstruments().ReleaseResources(masks);
    Update(ui, kMeasureReserved);
    EXPECT_FALSE(grayed(1));
}

TEST_F(CardCommands, MeasureCommandOnAToolbarButton)
{
    ButtonUI off;
    Update(off, kMeasure);
    EXPECT_EQ(off.enabled, 0);

    ASSERT_TRUE(card.AttachStream(Unit(2)));
    ButtonUI idle;
    Update(idle, kMeasure);
    EXPECT_EQ(idle.enabled, 1);
    EXPECT_EQ(idle.checked, 0);
    card.SetMeasuring(true);
    ButtonUI pressed;
    Update(pressed, kMeasure);
    EXPECT_EQ(pressed.enabled, 1);
    EXPECT_EQ(pressed.checked, 1);

    ButtonUI forced;
    card.UpdateMeasureCommand(&forced, true);
    EXPECT_EQ(forced.enabled, 0);
}

TEST_F(CardCommands, CommandsThatWaitForTheMeasurement)
{
    CMenu menu, sub;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, kSubmenu, u"first");
    menu.AppendMenu(MF_STRING, kOptions, u"options");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.m_hMenu), u"more");
    auto grayed = [&](UINT index) { return (menu.GetMenuState(index, MF_BYPOSITION) & MF_GRAYED) != 0; };

    for (bool measuring : {true, false}) {
        card.SetMeasuring(measuring);
        CCmdUI options;
        options.m_pMenu = &menu;
        options.m_nIndex = 0;
        Update(options, kOptions);
        EXPECT_EQ(grayed(0), measuring);
        // the submenu stands for its first command: its item in the parent menu is greyed
        CCmdUI submenu;
        submenu.m_pMenu = &menu;
        submenu.m_pSubMenu = &sub;
        submenu.m_nIndex = 1;
        Update(submenu, kSubmenu);
        EXPECT_EQ(grayed(1), measuring);

        CTestCmdUI button;
        Update(button, kOptions);
        EXPECT_EQ(button.m_bEnabled, !measuring);
    }
}

}  // namespace
