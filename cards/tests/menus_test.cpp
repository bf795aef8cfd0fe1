// The instrument menus: the skeleton's order in every card's menu, the power cards' own
// listing, tidy separators, and the texts in English and German.
#include "cards/interface/instrumentmenus.h"
#include "platform/mfc/ui/menu.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace {

using cards::MenuEntry;

// The menu with separators as 0 and popups as "(" ... ")" (1 and 2), so a listing reads as written.
std::vector<UINT> Listing(const std::vector<MenuEntry>& menu)
{
    std::vector<UINT> out;
    for (const MenuEntry& e : menu) {
        if (e.kind == MenuEntry::Item) out.push_back(e.id);
        if (e.kind == MenuEntry::Separator) out.push_back(0);
        if (e.kind == MenuEntry::Popup) {
            out.push_back(1);
            auto inner = Listing(e.children);
            out.insert(out.end(), inner.begin(), inner.end());
            out.push_back(2);
        }
    }
    return out;
}

// The markers match the numbers Listing pushes. The item ids expected in these tests are all above
// 10000, so a marker can't be taken for an item.
constexpr UINT _ = 0, OPEN = 1, CLOSE = 2;

// Compares the flat item list, without popups or separators, as a whole vector, so a missing,
// extra or moved id fails the row.
TEST(InstrumentMenus, EachCardKeepsTheSkeletonsOrder)
{
    struct Case {
        UINT menu;
        std::vector<UINT> items;
    };
    // Rows differ by what a card leaves out or adds while the rest keeps its place: 520 is 530
    // without 10033, 10048 and 10021, with 10102 added at the end.
    const std::vector<Case> cases = {
        {530, {10051, 10061, 10062, 10063, 10064, 10067, 10069, 10070, 10071, 10072, 10031, 10036, 10033, 10035, 10041,
               10042, 10048, 10011, 10012, 10013, 10014, 10021}},
        {520, {10051, 10061, 10062, 10063, 10064, 10067, 10069, 10070, 10071, 10072, 10031, 10036, 10035, 10041, 10042,
               10011, 10012, 10013, 10014, 10102}},
        {533, {10051, 10061, 10062, 10069, 10070, 10071, 10072, 10031, 10036, 10001, 10042, 10048, 10011, 10012, 10013,
               10014}},
        {607, {10051, 10061, 10062, 10063, 10064, 10069, 10070, 10071, 10072, 10031, 10036, 10033, 10035, 10080, 10021}},
        {621, {10061, 10062, 10063, 10064, 10065, 10066, 10069, 10070, 10071, 10072, 10031, 10036, 10033, 10035, 10011,
               10012, 10013, 10014, 10019, 10021}},
        {641, {10051, 10061, 10062, 10057, 10058, 10063, 10064, 10068, 10027, 10028, 10029, 10030, 10069, 10070, 10071,
               10072, 10031, 10036, 10033, 10035, 10021, 10091, 10056, 10015, 10052, 10055}},
        {645, {10051, 10061, 10062, 10063, 10064, 10067, 10068, 10069, 10070, 10071, 10072, 10031, 10036, 10041, 10042,
               10048, 10043, 10092, 10093, 10045, 10021, 10037}},
        {648, {10051, 10061, 10062, 10063, 10064, 10067, 10069, 10070, 10071, 10072, 10031, 10036, 10049, 10050, 10044,
               10108, 10021}},
        {901, {10051, 10061, 10062, 10063, 10064, 10067, 10069, 10070, 10071, 10072, 10031, 10036, 10035, 10011, 10012,
               10013, 10014, 10021, 10073, 10074, 10075}},
    };
    for (const Case& c : cases) EXPECT_EQ(cards::InstrumentMenuItems(c.menu), c.items) << c.menu;
    EXPECT_EQ(cards::InstrumentMenuItems(630), cards::InstrumentMenuItems(627));
    // An id without an instrument menu gives an empty entry list and a null handle, not a menu
    // with nothing in it.
    EXPECT_TRUE(cards::InstrumentMenu(531).empty());
    EXPECT_EQ(cards::LoadInstrumentMenu(531), nullptr);
}

TEST(InstrumentMenus, PowerCardsListSuppliesFirstWithASeparatorBeforeTheArbitraryGenerator)
{
    // Three popups and the single item 10021, which every listing below starts with; 1600 and 1622
    // add nothing to it.
    const std::vector<UINT> common = {OPEN, 10061, 10062, _, 10063, 10064, _, 10067, CLOSE, _,
                                      OPEN, 10041, 10042, _, 10048, CLOSE, _,
                                      OPEN, 10031, 10036, _, 10033, _, 10035, CLOSE, _, 10021};
    // Works on a copy of common, so one card's additions never reach the next expectation. The
    // additions bring their own leading separator: 1605 ends in 10021, separator, 10082.
    auto with = [&](std::vector<UINT> own) {
        std::vector<UINT> all = common;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    EXPECT_EQ(Listing(cards::InstrumentMenu(1600)), common);
    EXPECT_EQ(Listing(cards::InstrumentMenu(1622)), common);
    EXPECT_EQ(Listing(cards::InstrumentMenu(1605)), with({_, 10082}));
    EXPECT_EQ(Listing(cards::InstrumentMenu(1610)), with({_, 10083, OPEN, 10085, 10086, CLOSE}));
    EXPECT_EQ(Listing(cards::InstrumentMenu(1615)), with({_, 10084}));
    EXPECT_EQ(Listing(cards::InstrumentMenu(1618)), with({_, 10087}));
    EXPECT_EQ(Listing(cards::InstrumentMenu(1621)), with({_, 10088, 10059}));
}

// Checks one listing literally and then the general rules on every menu. Without its markers the
// literal listing is the same sequence as the 607 row of the skeleton test.
TEST(InstrumentMenus, LeavingItemsOutLeavesNoStraySeparatorOrEmptyPopup)
{
    // card 60 drops the whole supply and digital popups
    EXPECT_EQ(Listing(cards::InstrumentMenu(607)),
              (std::vector<UINT>{OPEN, 10051, _, 10061, 10062, _, 10063, 10064, _, OPEN, 10069, 10070, 10071, 10072, CLOSE,
                                 CLOSE, _, OPEN, 10031, 10036, 10033, _, 10035, CLOSE, _, 10080, 10021}));
    // A std::function captured by reference lets the lambda call itself for nested popups. The
    // assertion on an empty level must come first, because front() and back() need an entry; it
    // leaves only the current call, not the whole test.
    std::function<void(const std::vector<MenuEntry>&, UINT)> tidy = [&](const std::vector<MenuEntry>& m, UINT id) {
        ASSERT_FALSE(m.empty()) << id;
        EXPECT_NE(m.front().kind, MenuEntry::Separator) << id;
        EXPECT_NE(m.back().kind, MenuEntry::Separator) << id;
        for (size_t i = 1; i < m.size(); ++i)
            EXPECT_FALSE(m[i].kind == MenuEntry::Separator && m[i - 1].kind == MenuEntry::Separator) << id;
        for (const MenuEntry& e : m)
            if (e.kind == MenuEntry::Popup) tidy(e.children, id);
    };
    for (UINT id : cards::InstrumentMenuIds()) {
        tidy(cards::InstrumentMenu(id), id);
        auto items = cards::InstrumentMenuItems(id);
        // Sorting brings equal ids side by side, which adjacent_find needs to see a repeat from
        // anywhere in the menu, even across two popups.
        std::sort(items.begin(), items.end());
        EXPECT_EQ(std::adjacent_find(items.begin(), items.end()), items.end()) << id << " offers an id twice";
    }
}

// Looks the text up by command id. The buffer starts zeroed, so a lookup that writes nothing gives
// an empty string, and a text beyond 127 characters would be cut.
std::u16string ItemText(HMENU menu, UINT id)
{
    char16_t buf[128] = {};
    ::GetMenuString(menu, id, buf, 128, MF_BYCOMMAND);
    return buf;
}

// A popup has no command id to search for, so its caption is read by its zero-based position.
std::u16string PopupText(HMENU menu, int pos)
{
    char16_t buf[128] = {};
    ::GetMenuString(menu, static_cast<UINT>(pos), buf, 128, MF_BYPOSITION);
    return buf;
}

// The English checks have to run before the German module joins the chain, since menus and strings
// loaded after that come out in German.
TEST(InstrumentMenus, TextsComeFromTheLanguageModule)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    HMENU en = cards::LoadInstrumentMenu(645);
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(PopupText(en, 0), u"&Measuring Devices");
    HMENU measuring = ::GetSubMenu(en, 0);
    EXPECT_EQ(ItemText(measuring, 10061), u"Voltmeter &A");
    EXPECT_EQ(ItemText(measuring, 10068), u"Motor &Temperature");
    EXPECT_EQ(ItemText(measuring, 10070), u"ONE/13S");
    ::DestroyMenu(en);
    // The same id can carry a different text in another menu: 10068 is "Motor &Temperature" in 645
    // but "&Temperature" here.
    HMENU card100 = cards::LoadInstrumentMenu(641);
    EXPECT_EQ(ItemText(::GetSubMenu(card100, 0), 10068), u"&Temperature");
    ::DestroyMenu(card100);

    CString text;
    ASSERT_TRUE(text.LoadString(IDS_NO_SUPPORTED_CARD));
    EXPECT_EQ(text, CString(u"No supported card has been detected in the Zeziridudova."));
    ASSERT_TRUE(text.LoadString(IDS_CARD_NEEDS_UPDATE));
    EXPECT_EQ(text, CString(u"The card in the zeziridudova needs a firmware update.\n\nFor this use the program 'Quillon'.\n"
                            u"You can find this in 'Tools' directory of the Praxium installation CD."));

    HMODULE de = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
    ASSERT_TRUE(de);
    AfxAddResourceModule(de);
    HMENU german = cards::LoadInstrumentMenu(530);
    EXPECT_EQ(PopupText(german, 0), u"&Messgeräte");
    EXPECT_EQ(ItemText(german, 10021), u"&Relais");
    ::DestroyMenu(german);
    // This lookup names the German module itself, so an English text found through the chain can't
    // satisfy it.
    EXPECT_EQ(FindResourceStringIn(de, IDS_NO_SUPPORTED_CARD).Text(),
              CString(u"In der Zeziridudova wurde keine unterstützte Karte erkannt."));
    EXPECT_TRUE(FindResourceStringIn(de, IDS_CARD_NEEDS_UPDATE).counted);
    // A text's resource id is kMenuTextBase plus the item's distance from 10000, so item 10061 is
    // looked up at kMenuTextBase + 61. Every item offered by any menu needs its German text there.
    for (UINT id : cards::InstrumentMenuIds())
        for (UINT item : cards::InstrumentMenuItems(id))
            EXPECT_TRUE(FindResourceStringIn(de, cards::kMenuTextBase + item - 10000).counted) << item;
    // The module leaves the chain before it is freed; otherwise later lookups in the same process
    // would search a module that is gone, and later tests would read German.
    AfxRemoveResourceModule(de);
    FreeResourceModule(de);
}

// Items of one level that share a mnemonic ("&x"; "&&" is none), and the same below.
void SharedMnemonics(HMENU menu, const std::string& where, std::vector<std::string>& out)
{
    // Each call has its own map, so a letter used in a popup doesn't clash with the same letter in
    // the level above it.
    std::map<char16_t, std::string> seen;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char16_t buf[256] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), buf, 255, MF_BYPOSITION);
        const std::u16string text = buf;
        if (HMENU sub = ::GetSubMenu(menu, i)) SharedMnemonics(sub, where + " > " + CString(buf).ToUtf8(), out);
        // The bound k + 1 < size keeps a lone "&" at the end of a text from being read as a
        // mnemonic.
        for (size_t k = 0; k + 1 < text.size(); ++k) {
            if (text[k] != u'&') continue;
            if (text[k + 1] == u'&') {
                // Steps over the second "&" of a pair, so "R&&D &Test" yields t and not a mnemonic
                // from the pair.
                ++k;
                continue;
            }
            // Case is folded for ASCII only, because std::tolower is defined just for unsigned
            // char values and EOF; "&Relais" and "&range" both count as r.
            const char16_t c = text[k + 1] < 128 ? static_cast<char16_t>(std::tolower(text[k + 1])) : text[k + 1];
            // emplace leaves an existing entry alone, so on a clash at->second is still the
            // earlier item's text and the message can name both.
            auto [at, fresh] = seen.emplace(c, CString(buf).ToUtf8());
            if (!fresh) out.push_back(where + ": \"" + at->second + "\" and \"" + CString(buf).ToUtf8() + "\"");
            break;
        }
    }
}

// Every card's instruments' menu, English and German: each mnemonic once per level.
TEST(InstrumentMenus, EveryCardsMenuGivesEachMnemonicOnceInEitherLanguage)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    HMODULE de = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
    ASSERT_TRUE(de);
    std::vector<std::string> shared;
    // English has to be the first pass: the German module, once added, stays in the chain for the
    // rest of the loop.
    for (bool german : {false, true}) {
        if (german) AfxAddResourceModule(de);
        for (UINT id : cards::InstrumentMenuIds()) {
            HMENU menu = cards::LoadInstrumentMenu(id);
            ASSERT_TRUE(menu) << id;
            SharedMnemonics(menu, std::string(german ? "German" : "English") + " menu " + std::to_string(id), shared);
            ::DestroyMenu(menu);
        }
    }
    AfxRemoveResourceModule(de);
    FreeResourceModule(de);
    // Clashes are reported after the module is released, one failure each, so a single run lists
    // them all.
    for (const std::string& s : shared) ADD_FAILURE() << s;
}

}  // namespace
