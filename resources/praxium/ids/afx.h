// The framework's standard messages.
#define AFX_IDP_FAILED_MEMORY_ALLOC 61706
// The framework's standard string and command ids.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
#define AFX_IDS_PROFILE_NAME 57350
#define ID_FILE_PRINT 57608
#define ID_FILE_PRINT_PREVIEW 57610
#define ID_APP_ABOUT 57696
#define ID_APP_EXIT 57697
#define ID_CHANGE_LANGUAGE 57705
#define ID_VIEW_FIRST 59648
#define ID_VIEW_LAST 59903
#define AFX_IDS_OUT_OF_MEMORY 61475
