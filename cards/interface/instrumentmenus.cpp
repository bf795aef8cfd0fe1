/*
 * Builds each card's instrument menu as a tree of entries, by editing a copy of one skeleton, and
 * turns the tree into a Win32 pop-up menu or a flat id list. Build picks the edits for a menu id:
 * Without drops items, then Insert, Append and Replace add the card's own, and Tidy cleans up the
 * separators and popups left behind. The trees are rebuilt on each call, so callers may change
 * what they get. Edits find their place by anchor, so an anchor must survive the removals before
 * it.
 */
#include "cards/interface/instrumentmenus.h"

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/menu.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace cards {

namespace {

using Entries = std::vector<MenuEntry>;

// A text of 0 means the text is derived from the id: I(10051) gets kMenuTextBase + 51, which is
// IDS_MENU_10001 + 50. The string ids therefore have to run in step with the instrument ids.
MenuEntry I(UINT id, UINT text = 0) { return {MenuEntry::Item, id, text ? text : kMenuTextBase + id - 10000, {}}; }
MenuEntry S() { return {MenuEntry::Separator, 0, 0, {}}; }
MenuEntry P(UINT text, Entries children) { return {MenuEntry::Popup, 0, text, std::move(children)}; }

// Card 10's menu: every other menu is this one with items left out and the card's own added.
Entries Skeleton()
{
    return {
        P(txtMeasuringDevices, {I(10051), S(), I(10061), I(10062), S(), I(10063), I(10064), S(), I(10067), S(),
                                P(txtMultimeter, {I(10069), I(10070), I(10071), I(10072)})}),
        S(),
        P(txtVoltageSources, {I(10031), I(10036), I(10033), S(), I(10035)}),
        S(),
        P(txtPowerSupply, {I(10041), I(10042), S(), I(10048)}),
        S(),
        P(txtDigital, {I(10011), I(10012), I(10013), S(), I(10014)}),
        S(),
        I(10021),
    };
}

// An anchor is an item's id or a popup's text id.
bool Matches(const MenuEntry& e, UINT anchor)
{
    return (e.kind == MenuEntry::Item && e.id == anchor) || (e.kind == MenuEntry::Popup && e.text == anchor);
}

// Drops matching items at every depth but keeps popups and separators, even when nothing is left
// between them; Tidy has to follow.
void Remove(Entries& menu, const std::set<UINT>& ids)
{
    std::erase_if(menu, [&](const MenuEntry& e) { return e.kind == MenuEntry::Item && ids.count(e.id); });
    for (MenuEntry& e : menu)
        if (e.kind == MenuEntry::Popup) Remove(e.children, ids);
}

// Both ends are included: Range(10011, 10014) holds four ids. The ids in more are kept as well.
std::set<UINT> Range(UINT first, UINT last, std::set<UINT> more = {})
{
    for (UINT id = first; id <= last; ++id) more.insert(id);
    return more;
}

// Inserts the entries before or after the anchor, wherever it is; false when it is nowhere.
bool Insert(Entries& menu, UINT anchor, const Entries& add, bool after)
{
    // Searches depth first in menu order and stops at the first match. Returning straight after
    // the insertion also matters because inserting can move the vector's elements.
    for (size_t i = 0; i < menu.size(); ++i) {
        if (Matches(menu[i], anchor)) {
            menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(after ? i + 1 : i), add.begin(), add.end());
            return true;
        }
        // A popup is compared as an anchor itself before its children are searched, so anchoring
        // on a popup's text id places entries beside it, not inside.
        if (menu[i].kind == MenuEntry::Popup && Insert(menu[i].children, anchor, add, after)) return true;
    }
    return false;
}

// Unlike Insert it goes on after a match, so each item with the id is replaced. Popups keep their
// place and only their children change.
void Replace(Entries& menu, UINT id, const MenuEntry& with)
{
    for (MenuEntry& e : menu) {
        if (e.kind == MenuEntry::Item && e.id == id) e = with;
        else if (e.kind == MenuEntry::Popup) Replace(e.children, id, with);
    }
}

// What leaving items out leaves behind: empty popups, separators at either end or in pairs.
void Tidy(Entries& menu)
{
    // Children come first, since a popup may become empty only by its own tidying. Without
    // kDigital, the digital popup holds one separator; that goes, then the popup, and the two
    // separators around it shrink to one.
    for (MenuEntry& e : menu)
        if (e.kind == MenuEntry::Popup) Tidy(e.children);
    std::erase_if(menu, [](const MenuEntry& e) { return e.kind == MenuEntry::Popup && e.children.empty(); });
    Entries out;
    for (MenuEntry& e : menu) {
        // Skipping a separator at the start or after another one leaves at most one between
        // entries; the loop below trims the end.
        if (e.kind == MenuEntry::Separator && (out.empty() || out.back().kind == MenuEntry::Separator)) continue;
        out.push_back(std::move(e));
    }
    while (!out.empty() && out.back().kind == MenuEntry::Separator) out.pop_back();
    menu = std::move(out);
}

void Append(Entries& menu, const Entries& add) { menu.insert(menu.end(), add.begin(), add.end()); }

const std::set<UINT> kSupplies = {10041, 10042, 10048};
const std::set<UINT> kDigital = Range(10011, 10014);

std::set<UINT> Join(std::initializer_list<std::set<UINT>> sets)
{
    std::set<UINT> out;
    for (const auto& s : sets) out.insert(s.begin(), s.end());
    return out;
}

Entries Without(const std::set<UINT>& ids)
{
    // The skeleton is a fresh copy, so removing from it leaves other menus alone. Tidying here
    // already gives later Append calls a menu without a trailing separator, which is why their
    // additions begin with their own.
    Entries m = Skeleton();
    Remove(m, ids);
    Tidy(m);
    return m;
}

// The power-electronics cards list the supplies before the voltage sources, with a separator
// before the arbitrary generator.
Entries PowerMenu(const Entries& own)
{
    Entries m = Without(Join({{10051}, Range(10069, 10072), kDigital}));
    // The iterators are swapped without a test for end, so both popups must still be in the menu.
    // The removals above take nothing from either of them.
    auto at = [&](UINT text) {
        return std::find_if(m.begin(), m.end(), [&](const MenuEntry& e) { return Matches(e, text); });
    };
    std::iter_swap(at(txtVoltageSources), at(txtPowerSupply));
    Insert(m, 10033, {S()}, false);
    // The card's own entries start with S() when there are any; an empty list leaves 10021 last.
    Append(m, own);
    Tidy(m);
    return m;
}

Entries Build(UINT menuId)
{
    Entries m;
    switch (menuId) {
    case 530:
        return Skeleton();
    case 520:
        // 10021 is the skeleton's last entry; with it gone, Tidy also drops the separator before
        // it, and the appended S() starts a new group.
        m = Without({10033, 10048, 10021});
        Append(m, {S(), I(10102)});
        break;
    case 533:
        m = Without({10063, 10064, 10067, 10033, 10035, 10021});
        // The replacement lands inside the power supply popup, where 10041 was, so 10001 takes
        // that place ahead of 10042.
        Replace(m, 10041, I(10001));
        break;
    case 560:
        m = Skeleton();
        Append(m, {S(), I(10200)});
        break;
    case 607:
        m = Without(Join({{10067}, kSupplies, kDigital}));
        Insert(m, 10021, {I(10080)}, false);
        break;
    case 621:
        m = Without(Join({{10051, 10067}, kSupplies}));
        Insert(m, 10064, {I(10065), I(10066)}, true);
        Insert(m, 10021, {I(10019)}, false);
        break;
    case 627:
    case 630:
        m = Without(Join({{10051, 10067}, kSupplies}));
        Insert(m, 10064, {I(10065), I(10066)}, true);
        break;
    case 636:
        m = Without(Join({{10067}, kSupplies}));
        break;
    case 641:
        m = Without(Join({{10067}, kSupplies, kDigital}));
        Insert(m, 10062, {I(10057), I(10058)}, true);
        Insert(m, 10064, {I(10068)}, true);
        // The anchor is the multimeter popup inside the measuring devices popup, so the new popup
        // becomes its neighbour there, not a top-level entry.
        Insert(m, txtMultimeter, {P(txtRlcMeasurement, {I(10027), I(10028), I(10029), I(10030)})}, false);
        Append(m, {S(), I(10091), I(10056), P(txtEncoder, {I(10015), I(10052), I(10055)})});
        break;
    case 645:
        m = Without(Join({{10033, 10035}, kDigital}));
        // Here 10068 carries the motor temperature text, while case 641 uses the same id with the
        // text derived from it.
        Insert(m, 10067, {I(10068, txtMotorTemperature)}, true);
        // This anchor needs the power supply popup, so kSupplies stays in the menu here, unlike in
        // 647 and 648.
        Insert(m, txtPowerSupply, {S(), P(txtMotorControl, {I(10043), I(10092), I(10093), I(10045)})}, true);
        Append(m, {S(), I(10037)});
        break;
    case 646:
        m = Without(Join({{10033, 10035}, kDigital}));
        Insert(m, 10067, {I(10068, txtMotorTemperature)}, true);
        Insert(m, txtPowerSupply, {S(), P(txtSteppingMotor, {I(10023), I(10024), I(10025)})}, true);
        break;
    case 647:
        m = Without(Join({{10033, 10035}, kSupplies, kDigital}));
        Insert(m, 10021, {I(10089)}, false);
        break;
    case 648:
        m = Without(Join({{10033, 10035}, kSupplies, kDigital}));
        Insert(m, 10021, {P(txtLinearMotor, {I(10049), I(10050), I(10044), I(10108)})}, false);
        break;
    case 650:
        m = Without({10033, 10048});
        Append(m, {S(), I(10046), I(10090)});
        break;
    case 651:
        m = Without({10033, 10048});
        break;
    case 663:
        m = Without(Join({{10033}, kSupplies}));
        Append(m, {S(), I(10095)});
        break;
    case 901:
        m = Without(Join({{10033}, kSupplies}));
        Append(m, {S(), I(10073), I(10074), I(10075)});
        break;
    case 1600:
    case 1622:
        return PowerMenu({});
    case 1605:
        return PowerMenu({S(), I(10082)});
    case 1610:
        return PowerMenu({S(), I(10083), P(txtSpaceVector, {I(10085), I(10086)})});
    case 1615:
        return PowerMenu({S(), I(10084)});
    case 1618:
        return PowerMenu({S(), I(10087)});
    case 1621:
        return PowerMenu({S(), I(10088), I(10059)});
    default:
        // An unknown id gives an empty tree, which LoadInstrumentMenu turns into a null handle.
        return {};
    }
    Tidy(m);
    return m;
}

// Separators are skipped and a popup's items stand at its own position, so the list follows the
// visible order.
void Flatten(const Entries& menu, std::vector<UINT>& out)
{
    for (const MenuEntry& e : menu) {
        if (e.kind == MenuEntry::Item) out.push_back(e.id);
        else if (e.kind == MenuEntry::Popup) Flatten(e.children, out);
    }
}

HMENU Make(const Entries& menu)
{
    HMENU h = ::CreatePopupMenu();
    for (const MenuEntry& e : menu) {
        CString text;
        // An item whose string is missing shows its number, such as "10051", instead of a blank
        // line.
        if (e.kind != MenuEntry::Separator && !text.LoadString(e.text)) text.Format(u"%u", e.id);
        switch (e.kind) {
        case MenuEntry::Item:
            ::AppendMenu(h, MF_STRING, e.id, text);
            break;
        case MenuEntry::Separator:
            ::AppendMenu(h, MF_SEPARATOR, 0, nullptr);
            break;
        // The submenu is built first, because with MF_POPUP the item argument carries its handle
        // instead of a command id.
        case MenuEntry::Popup:
            ::AppendMenu(h, MF_POPUP, reinterpret_cast<UINT_PTR>(Make(e.children)), text);
            break;
        }
    }
    return h;
}

}  // namespace

const std::vector<UINT>& InstrumentMenuIds()
{
    static const std::vector<UINT> ids = {530, 520, 533, 560, 607, 621, 627, 630, 636, 641, 645, 646, 647,
                                          648, 650, 651, 663, 901, 1600, 1605, 1610, 1615, 1618, 1621, 1622};
    return ids;
}

std::vector<MenuEntry> InstrumentMenu(UINT menuId) { return Build(menuId); }

std::vector<UINT> InstrumentMenuItems(UINT menuId)
{
    std::vector<UINT> out;
    Flatten(Build(menuId), out);
    return out;
}

HMENU LoadInstrumentMenu(UINT menuId)
{
    const Entries m = Build(menuId);
    return m.empty() ? nullptr : Make(m);
}

}  // namespace cards
