// The main program's own texts.
#define IDS_APP_BANNER 19001
#define IDR_MAINFRAME 128
#define IDS_APP_WELCOME 19002
