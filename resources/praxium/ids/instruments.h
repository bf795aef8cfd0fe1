// Resource ids of the instrument windows.
#pragma once

#define IDI_INSTRUMENT              5001
#define IDB_BUTTON_SYMBOLS          5130
#define IDB_TOOL_IMAGES             5135
// Bitmaps share one number space across these headers: 5201, 5202 and 5204, between and after
// these two, belong to the meters, as do 5210, 5270 and 5271. A new picture needs a number free in
// both places.
#define IDB_KNOB_5                  5200
#define IDB_KNOB_10                 5203
#define IDB_PICTURE                 5500

// The type names of the controls: ids are the layout type codes, the name is the second line.
#define IDS_HOT_LABEL               32809
#define IDS_HOT_BITMAP              32810
#define IDS_HOT_STATUS              32811
#define IDS_HOT_TEXT                32812
#define IDS_HOT_POWERBUTTON         32813
#define IDS_HOT_SEG7                32814
// 32815 has no entry. Code that walks the type codes from 32809 to 32836 therefore has to expect
// one without a name, and renumbering to close the gap would shift the names of the types after
// it.
#define IDS_HOT_BUTTON              32816
#define IDS_HOT_DIGSEG7             32817
#define IDS_HOT_RADIO               32818
#define IDS_HOT_HYPERLINK           32819
#define IDS_HOT_CHECK               32820
#define IDS_HOT_TOOLBUTTON          32821
#define IDS_HOT_FRAME               32822
#define IDS_HOT_GROUPBOX            32823
#define IDS_HOT_LCD                 32824
#define IDS_HOT_BITMAPKNOB          32825
#define IDS_HOT_VALUEDISPLAY        32826
#define IDS_HOT_MENU                32827
#define IDS_HOT_VALUE               32828
#define IDS_HOT_KNOB                32829
#define IDS_HOT_LCDMATRIX           32830
#define IDS_HOT_ANALOGMETER         32831
#define IDS_HOT_TABCONTROL          32832
#define IDS_HOT_UPDOWN              32833
#define IDS_HOT_SLIDINGSCALE        32834
#define IDS_HOT_SLIDER              32835
#define IDS_HOT_PROGRESS            32836
