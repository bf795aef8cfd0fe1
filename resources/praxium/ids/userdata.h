// Ids of the configuration, the login and the user-data stores.
#pragma once

#define IDD_LOGIN                   1000
// The change-password dialog uses 151 and 152 for its own fields, which is possible because ids
// are looked up per dialog.
#define IDC_LOGIN_NAME              151
#define IDC_LOGIN_PASSWORD          152

// The gaps in this list are partly filled by workspace.h and shell.h, for instance 9114, 9126 and
// 9139. Look there before giving a new text a number.
#define IDS_NO_EXAMS                9012
#define IDS_ALL_EXAMS_DONE          9013
#define IDS_CREATE_ACCOUNT          9115
#define IDS_USER_NOT_REGISTERED     9116
#define IDS_ENTER_NAME              9117
#define IDS_PASSWORD_INVALID        9118
#define IDS_USER_FILE_FAILED        9119
#define IDS_LOGON_CORRUPTED         9121
#define IDS_NO_USER_FOLDER          9123
#define IDS_PASSWORDS_DIFFER        9124
#define IDS_USER_FILE_READONLY      9130
#define IDS_CONFIG_LOAD_FAILED      9134
#define IDS_TEMPLATE_NO_WORKSPACES  9136
#define IDS_STORAGE_FATAL           9138
#define IDS_USER_FILE_DAMAGED       9140
#define IDS_LOGIN_NAME_TOO_LONG     9150
#define IDS_WORKSPACE_NAME_TOO_LONG 9151
#define IDS_PAGE_INPUT_TOO_LONG     9160
