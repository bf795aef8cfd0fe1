// Ids of the editing helpers of the class library: the undo and redo drop-downs, the property
// grid's splitter cursor and the auto-scroll cursors and origin mark.
#pragma once

#define IDS_UNDO_ONE_ACTION         8619
#define IDS_UNDO_ACTIONS            8620
#define IDS_REDO_ONE_ACTION         8621
#define IDS_REDO_ACTIONS            8622

#define IDC_GRID_SPLITTER           30980
#define IDC_SCROLL_LEFT_UP          30998
#define IDC_SCROLL_UP               30999
#define IDC_SCROLL_UP_RIGHT         31000
#define IDC_SCROLL_LEFT             31001
#define IDC_SCROLL_NEUTRAL          31002
#define IDC_SCROLL_RIGHT            31003
#define IDC_SCROLL_LEFT_DOWN        31004
#define IDC_SCROLL_DOWN             31005
#define IDC_SCROLL_RIGHT_DOWN       31006
#define IDC_SCROLL_NEUTRAL_HORZ     31007
#define IDC_SCROLL_NEUTRAL_VERT     31008
#define IDB_SCROLL_ORIGIN           28006
