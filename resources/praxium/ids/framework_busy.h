// Ids of the please-wait windows with a running clip.
#pragma once

#define IDD_LOADING_CONTENT     1007
#define IDD_CALIBRATING         20405
#define IDC_BUSY_TEXT           101
#define IDC_BUSY_ANIMATION      556
#define IDR_CLIP_LOADING        100
#define IDR_CLIP_CALIBRATING    101
