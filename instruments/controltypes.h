#pragma once
// The type codes of the instrument layout records and what each stands for.
#include "platform/win32/types.h"

#include <span>
#include <string_view>

enum HotType : DWORD {
    kHotEnd = 32808,
    kHotLabel = 32809,
    kHotBitmap = 32810,
    kHotStatus = 32811,
    kHotText = 32812,
    kHotPowerButton = 32813,
    kHotSeg7 = 32814,
    kHotUnused = 32815,  // no class: the reader stops at it
    kHotButton = 32816,
    kHotDigSeg7 = 32817,
    kHotRadio = 32818,
    kHotHyperlink = 32819,
    kHotCheck = 32820,
    kHotToolButton = 32821,
    kHotFrame = 32822,
    kHotGroupBox = 32823,
    kHotLCD = 32824,
    kHotBitmapKnob = 32825,
    kHotValueDisplay = 32826,
    kHotMenu = 32827,
    kHotValue = 32828,
    kHotKnob = 32829,
    kHotLcdMatrix = 32830,
    kHotAnalogMeter = 32831,
    kHotTabControl = 32832,
    kHotUpDown = 32833,
    kHotSlidingScale = 32834,
    kHotSlider = 32835,
    kHotProgress = 32836,
    kHotCustom = 32850,
};

// Flag bits of a control.
enum HotFlag : DWORD {
    kHotVisible = 0x1,
    kHotStatic = 0x2,
    kHotNoHandCursor = 0x4,
    kHotDisabled = 0x8,
    kHotGroupStart = 0x10,
    kHotMouseMove = 0x80000000,
};

struct HotTypeInfo
{
    DWORD code;
    const char* className;   // the control class; null for 32815
    std::string_view keyword;  // the name in the layout source text
    bool readable;           // this build has the control and reads its record
    DWORD defaultFlags;      // what the control's constructor sets (0 for controls not built)
    LONG defaultId;
};

// Every code from 32809 to 32836, in code order.
std::span<const HotTypeInfo> HotTypeTable();
// Null for a code outside the table.
const HotTypeInfo* FindHotType(DWORD code);
const HotTypeInfo* FindHotTypeByKeyword(std::string_view keyword);
