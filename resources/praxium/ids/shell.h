// Ids of the main program's menus, accelerators, toolbar, images and texts of the shell.
#pragma once

#define IDR_START_MENU              509
#define IDR_PRAXIUMTYPE             510
#define IDR_PLUGIN_MENU             511
#define IDR_SHELL_ACCEL             600
#define IDR_DEFAULT_ACCEL           1
#define IDR_SHELL_TOOLBAR           60
// The toolbar and its picture may both be 60, since they are different kinds of resource.
#define IDB_SHELL_TOOLBAR_HOT       60
#define IDB_SHELL_TOOLBAR_LARGE     61
#define IDB_CONTENT_TREE            1000
#define IDD_SELECT_COURSES          1008
#define IDC_SELECT_COURSES_LIST     401

// The commands 8052, 8053, 8058 and 8059 appear again in workspace.h under other names; a change
// has to be made in both headers.
#define ID_SHELL_OPEN_WORKSPACE     8052
#define ID_SHELL_SAVE_WORKSPACE     8053
#define ID_SHELL_BACK               8054
#define ID_SHELL_FORWARD            8055
#define ID_SHELL_NEXT_TOPIC         8056
#define ID_SHELL_PREVIOUS_TOPIC     8057
#define ID_SHELL_CHANGE_PASSWORD    8058
#define ID_SHELL_READ_SOLUTIONS     8059
#define ID_SHELL_CONTENT_BAR        8060
#define ID_SHELL_INSTRUMENTS        8061
#define ID_SHELL_REFRESH            8062
#define ID_SHELL_COURSE_CATEGORY    9008
#define ID_SHELL_FEEDBACK           9009
#define ID_SHELL_EXPORT             24832
#define ID_SHELL_TOOLS_CUSTOMIZE    12000
// The number just below ID_USER_TOOL_FIRST, 12002, so it stays outside the range of the user
// tools.
#define ID_SHELL_USER_TOOLS         12001
// Print, preview and exit repeat the framework's standard command numbers from afx.h and have to
// stay equal to them.
#define ID_SHELL_PRINT              57608
#define ID_SHELL_PRINT_PREVIEW      57610
#define ID_SHELL_EXIT               57697
#define ID_SHELL_HELP_INDEX         0x7000
// One below ID_VIEW_FIRST, so the placeholder lies outside the framework's view range, while the
// course view takes its first id.
#define ID_SHELL_VIEW_PLACEHOLDER   59647
#define ID_SHELL_VIEW_COURSE        59648

#define IDS_CLOSE_INSTRUMENTS       81
#define IDS_OLE_INIT_FAILED         1025
// This text and the next have the numbers of the commands ID_SHELL_COURSE_CATEGORY and
// ID_SHELL_FEEDBACK.
#define IDS_SELECT_CATEGORY         9008
#define IDS_FEEDBACK                9009
#define IDS_NAV_BUTTONS             9014
#define IDS_NAV_TIME_HMS            9015
#define IDS_NAV_TIME_MS             9016
#define IDS_NAV_QUESTION            9017
#define IDS_EXAM_RUNNING            9018
#define IDS_FINISH_EXAM             9019
#define IDS_INSTRUMENTS_MENU        9114
#define IDS_WAITING_TRIGGER         20050
#define IDS_READING_VALUES          20051
#define IDS_MEASURING_VALUES        20052
