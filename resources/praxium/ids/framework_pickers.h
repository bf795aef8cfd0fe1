// Ids of the signal colour dialog and the font page.
#pragma once

#define IDD_SIGNAL_COLORS           3026
#define IDC_SIGNAL_LIST             401
#define IDC_SIGNAL_COLOR            901

#define IDD_FONT_PAGE               3007
#define IDS_FONT_STYLE_REGULAR      65049
#define IDS_FONT_STYLE_BOLD         65050
#define IDS_FONT_STYLE_ITALIC       65051
#define IDS_FONT_STYLE_BOLD_ITALIC  65052
#define IDS_FONT_SAMPLE             65053

// Four signal names in the "first line\nname" form, for the signal dialog's tests.
#define IDS_TEST_SIGNAL_FIRST       65060
