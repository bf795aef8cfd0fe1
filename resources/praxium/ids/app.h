// The main program's own texts.
#define IDS_APP_BANNER 19001
