// Ids of the signal colour dialog and the font page.
#pragma once

#define IDD_SIGNAL_COLORS           3026
#define IDC_SIGNAL_LIST             401
#define IDC_SIGNAL_COLOR            901

#define IDD_FONT_PAGE               3007
// The font page with the optional colour controls, for the tests.
#define IDD_FONT_PAGE_COLOR         3008
#define IDC_FONT_NAME               1001
#define IDC_FONT_STYLE              1002
#define IDC_FONT_SIZE               1003
#define IDC_FONT_STRIKEOUT          1004
#define IDC_FONT_UNDERLINE          1005
#define IDC_FONT_SAMPLE             1006
#define IDC_FONT_COLOR              2000
#define IDC_FONT_COLOR_BUTTON       2001
// The outline-font picture of the font list (20 x 12).
#define IDB_TRUETYPE                32384
#define IDS_FONT_STYLE_REGULAR      65049
#define IDS_FONT_STYLE_BOLD         65050
#define IDS_FONT_STYLE_ITALIC       65051
#define IDS_FONT_STYLE_BOLD_ITALIC  65052
#define IDS_FONT_SAMPLE             65053

// Four signal names in the "first line\nname" form, for the signal dialog's tests.
#define IDS_TEST_SIGNAL_FIRST       65060
