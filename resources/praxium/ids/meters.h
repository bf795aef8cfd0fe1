// Resource ids of the interface unit's meter instruments.
#pragma once

// The strings 20050 and 20051 in shell.h do not clash with these, because dialogs and strings are
// numbered separately.
#define IDD_METER_SHUNT             20050
#define IDD_METER_TEMP_OFFSET       20051
#define IDC_METER_VALUE             151
#define IDC_METER_PROMPT            150

#define IDB_METER_DIAL              5270
#define IDB_METER_SCALES            5271
#define IDB_METER_QUANTITY          5210
#define IDB_METRAHIT_SWITCH_1       5201
#define IDB_METRAHIT_SWITCH_2       5202
#define IDB_METRAHIT_SWITCH_4       5204
