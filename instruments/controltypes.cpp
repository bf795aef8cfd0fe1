/*
 * Keeps one constant row per control type code and answers lookups by code or by layout keyword.
 * The rows stand in code order without gaps, so a code becomes an index by plain subtraction,
 * while a keyword is found by walking the rows. Both lookups hand out pointers into the same
 * static table, which stay valid for the whole run and must not be freed.
 */
#include "instruments/controltypes.h"

#include <array>

namespace {
constexpr DWORD kShown = kHotVisible;
constexpr DWORD kPassive = kHotVisible | kHotStatic;
// Comes to 0x7: shown, static and without the hand cursor.
constexpr DWORD kFramed = kHotVisible | kHotStatic | kHotNoHandCursor;
constexpr DWORD kPushed = kHotVisible | 0x10000;
constexpr DWORD kDisplay = kFramed | 0x80000;
// Comes to 0x40005, the same value the knob row writes as a literal.
constexpr DWORD kSlider = kHotVisible | kHotNoHandCursor | 0x40000;

// clang-format off
constexpr std::array<HotTypeInfo, 28> kTable{{
    {kHotLabel,         "CHotLabel",             "label",         true,  kPassive,                 -1},
    {kHotBitmap,        "CHotBitmap",            "bitmap",        true,  kPassive,                 -1},
    {kHotStatus,        "CHotStatus",            "lamp",          true,  kPassive | 0x20000,       0},
    {kHotText,          "CHotText",              "textbox",       true,  kFramed,                  -1},
    {kHotPowerButton,   "CHotPowerButton",       "powerbutton",   true,  kShown | 0x4 | 0x10000,   0},
    {kHotSeg7,          "CHotSeg7",              "seg7",          true,  kPassive,                 0},
    {kHotUnused,        nullptr,                 "",              false, 0,                        0},
    {kHotButton,        "CHotButton",            "button",        true,  kPushed,                  0},
    {kHotDigSeg7,       "CHotDigSeg7",           "digseg7",       true,  kPassive,                 0},
    {kHotRadio,         "CHotRadio",             "radio",         true,  kPushed,                  0},
    {kHotHyperlink,     "CHotHyperlink",         "hyperlink",     true,  kPushed,                  0},
    {kHotCheck,         "CHotCheck",             "check",         true,  kPushed,                  1},
    {kHotToolButton,    "CHotToolButton",        "toolbutton",    true,  kPushed,                  0},
    {kHotFrame,         "CHotFrame",             "frame",         true,  kFramed,                  -1},
    {kHotGroupBox,      "CHotGroupBox",          "groupbox",      true,  kFramed,                  -1},
    {kHotLCD,           "CHotLCD",               "lcd",           true,  kShown,                   0},
    {kHotBitmapKnob,    "CHotBitmapKnob",        "bitmapknob",    true,  kPassive,                 0},
    {kHotValueDisplay,  "CHotValueDisplayBase",  "valuedisplay",  true,  kPassive,                 -1},
    {kHotMenu,          "CHotMenu",              "menu",          true,  kShown,                   0},
    {kHotValue,         "CHotValue",             "value",         true,  kDisplay,                 -1},
    {kHotKnob,          "CHotKnob",              "knob",          true,  0x40005,                  0},
    {kHotLcdMatrix,     "CHotLcdMatrix",         "lcdmatrix",     true,  kShown,                   0},
    {kHotAnalogMeter,   "CHotAnalogMeter",       "analogmeter",   true,  kDisplay,                 -1},
    {kHotTabControl,    "CHotTabControl",        "tabcontrol",    true,  0x80000005,               10},
    {kHotUpDown,        "CHotUpDownButton",      "updown",        true,  kPushed | kHotMouseMove,  0},
    {kHotSlidingScale,  "CHotSlidingScale",      "slidingscale",  true,  kDisplay,                 0},
    {kHotSlider,        "CHotSlider",            "slider",        true,  kSlider,                  0},
    {kHotProgress,      "CHotProgress",          "progress",      true,  kDisplay,                 0},
}};
// clang-format on
}  // namespace

std::span<const HotTypeInfo> HotTypeTable() { return kTable; }

// A row must sit at its code minus 32809, so a new code needs its row at the matching place and a
// larger array. For example, 32812 gives index 3, the textbox row.
const HotTypeInfo* FindHotType(DWORD code)
{
    // This keeps the subtraction from wrapping and the index inside the 28 rows; kHotEnd and
    // kHotCustom fall outside and give null. Code 32815 lies inside, so its row comes back with a
    // null className and readable false.
    if (code < kHotLabel || code > kHotProgress) return nullptr;
    return &kTable[code - kHotLabel];
}

const HotTypeInfo* FindHotTypeByKeyword(std::string_view keyword)
{
    // The row of 32815 has an empty keyword, so without this test an empty search would find it.
    if (keyword.empty()) return nullptr;
    // The comparison is exact and case-sensitive: "Label" does not find "label".
    for (const HotTypeInfo& t : kTable)
        if (t.keyword == keyword) return &t;
    return nullptr;
}
