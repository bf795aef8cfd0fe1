// Ids of the document's workspace commands, dialogs and messages.
#pragma once

// These four commands have the same numbers as their ID_SHELL_ counterparts in shell.h, so menu
// entries made with either name reach the same handler.
#define ID_WORKSPACE_OPEN           8052
#define ID_WORKSPACE_SAVE           8053
#define ID_CHANGE_PASSWORD          8058
#define ID_READ_SOLUTIONS           8059
// Both ends count, which leaves room for 49 user tools.
#define ID_USER_TOOL_FIRST          12002
#define ID_USER_TOOL_LAST           12050

#define IDD_CHANGE_PASSWORD         1002
#define IDD_OPEN_WORKSPACE          1003
#define IDD_SAVE_WORKSPACE          1004
#define IDD_ADD_SOLUTIONS           1005
#define IDD_LOAD_TEMPLATES          1006

#define IDC_WS_FOLDER               101
#define IDC_WS_PASSWORD             151
#define IDC_WS_CONFIRM              152
#define IDC_WS_DELETE               201
#define IDC_WS_RENAME               202
// Same number as IDC_WS_DELETE, so the two buttons cannot stand in one dialog.
#define IDC_WS_BROWSE               201
#define IDC_WS_LOAD_TEMPLATE        204
#define IDC_WS_LIST                 401
#define IDC_WS_COMBO                451

// These numbers interleave with the texts of userdata.h, such as 9130 and 9134, and a string id
// may be given only once.
#define IDS_WS_TEMPLATES_FOLDER     9126
#define IDS_WS_NEW_NAME             9128
#define IDS_WS_RENAME               9129
#define IDS_WS_DELETE_ASK           9131
#define IDS_WS_SOLUTIONS_BROWSE     9132
#define IDS_WS_TEMPLATES_BROWSE     9133
#define IDS_WS_OTHER_TOOLSET        9135
#define IDS_WS_SAVE_CHANGES         9139
#define IDS_WS_NAME_CHARACTERS      9141
#define IDS_WS_NAME_TOO_LONG        9142
#define IDS_WS_RENAME_FAILED        9143

// the hint of all views after a workspace was opened
#define HINT_WORKSPACE_OPENED       801
// The hints are told apart by number alone, so each needs a value of its own.
#define HINT_RESTORE_INPUTS         402
