#pragma once
// The instrument menus of every card, from one description: the skeleton of card 10's menu and,
// for each card's menu, what it leaves out and what it adds. What stays keeps the skeleton's
// order. Item texts come from the string table (the instrument id plus kMenuTextBase), so each
// language module carries its own.
#include "platform/mfc/ui/user.h"
#include "resources/praxium/ids/cardcatalogue.h"

#include <vector>

namespace cards {

constexpr UINT kMenuTextBase = IDS_MENU_10001 - 1;  // string id of an item's text: kMenuTextBase + id - 10000
// String ids of the popup texts and of the second text of 10068.
enum MenuText : UINT {
    txtMeasuringDevices = IDS_MENU_MEASURING_DEVICES,
    txtMultimeter = IDS_MENU_MULTIMETER,
    txtVoltageSources = IDS_MENU_VOLTAGE_SOURCES,
    txtPowerSupply = IDS_MENU_POWER_SUPPLY,
    txtDigital = IDS_MENU_DIGITAL,
    txtRlcMeasurement = IDS_MENU_RLC_MEASUREMENT,
    txtEncoder = IDS_MENU_ENCODER,
    txtMotorControl = IDS_MENU_MOTOR_CONTROL,
    txtSteppingMotor = IDS_MENU_STEPPING_MOTOR,
    txtLinearMotor = IDS_MENU_LINEAR_MOTOR,
    txtSpaceVector = IDS_MENU_SPACE_VECTOR,
    txtMotorTemperature = IDS_MENU_MOTOR_TEMPERATURE,
};

struct MenuEntry {
    enum Kind { Item, Separator, Popup };
    Kind kind = Item;
    UINT id = 0;    // the instrument id of an item
    UINT text = 0;  // string id of the text
    std::vector<MenuEntry> children;  // of a popup
};

// The menus the description holds: 530, 520, 533, 560, 607, 621, 627, 630, 636, 641, 645, 646,
// 647, 648, 650, 651, 663, 901, 1600, 1605, 1610, 1615, 1618, 1621, 1622.
const std::vector<UINT>& InstrumentMenuIds();
// The entries of the menu; empty for an id that is not an instrument menu.
std::vector<MenuEntry> InstrumentMenu(UINT menuId);
// The instrument ids of the menu in order, popups flattened: for checks and for the frame's
// list of offered instruments.
std::vector<UINT> InstrumentMenuItems(UINT menuId);
// The menu as a pop-up menu with the current language's texts; null for an unknown id. The
// caller owns it.
HMENU LoadInstrumentMenu(UINT menuId);

}  // namespace cards
