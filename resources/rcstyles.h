// Window, dialog and control styles and the standard dialog ids for resource scripts, with the
// values the window layer reads (platform/mfc/ui/user.h and controls.h).
#pragma once

#define IDOK                1
#define IDCANCEL            2
// For controls that are never looked up by id; several in one dialog may share it.
#define IDC_STATIC          (-1)

// Window styles are single bits to be joined with OR, except WS_CAPTION, which contains the bit of
// WS_BORDER. A test for a caption has to compare both of its bits.
#define WS_POPUP            0x80000000L
#define WS_CHILD            0x40000000L
#define WS_VISIBLE          0x10000000L
#define WS_DISABLED         0x08000000L
#define WS_CAPTION          0x00C00000L
#define WS_BORDER           0x00800000L
#define WS_VSCROLL          0x00200000L
#define WS_HSCROLL          0x00100000L
#define WS_SYSMENU          0x00080000L
#define WS_GROUP            0x00020000L
#define WS_TABSTOP          0x00010000L
#define WS_EX_CLIENTEDGE    0x00000200L

#define DS_SETFONT          0x40L
#define DS_MODALFRAME       0x80L
#define DS_FIXEDSYS         0x08L
#define DS_CENTER           0x800L

// The low 16 bits mean something different for each control class: 0x80 is ES_AUTOHSCROLL here but
// DS_MODALFRAME on a dialog.
#define ES_LEFT             0x0000L
#define ES_MULTILINE        0x0004L
#define ES_UPPERCASE        0x0008L
#define ES_AUTOHSCROLL      0x0080L
#define ES_PASSWORD         0x0020L
#define ES_READONLY         0x0800L
#define ES_NUMBER           0x2000L

// The button kinds are numbers, not bits: 3 is a check box, although 3 & 1 is not zero. Mask the
// kind out and compare it whole.
#define BS_PUSHBUTTON       0x0L
#define BS_DEFPUSHBUTTON    0x1L
#define BS_AUTOCHECKBOX     0x3L

#define SS_LEFT             0x0L
// Static kinds are numbers as well; SS_REALSIZEIMAGE, SS_NOTIFY and SS_CENTERIMAGE are bits added
// to them.
#define SS_BITMAP           0xEL
#define SS_REALSIZEIMAGE    0x800L
#define SS_CENTER           0x1L
#define SS_RIGHT            0x2L
#define SS_ICON             0x3L
#define SS_NOTIFY           0x100L
#define SS_CENTERIMAGE      0x200L
#define CBS_DROPDOWNLIST    0x3L
#define CBS_SORT            0x100L
#define BS_AUTORADIOBUTTON  0x9L

// list boxes
#define LBS_NOTIFY          0x0001L
#define LBS_OWNERDRAWFIXED  0x0010L
#define LBS_HASSTRINGS      0x0040L
#define LBS_NOINTEGRALHEIGHT 0x0100L
// Sorting is 0x2 for a list box but 0x100 for a combo box.
#define LBS_SORT            0x0002L
#define LBS_EXTENDEDSEL     0x0800L
#define CBS_SIMPLE          0x1L
#define CBS_DROPDOWN        0x2L
#define CBS_AUTOHSCROLL     0x40L
#define SS_PATHELLIPSIS     0x8000L
#define CBS_OWNERDRAWFIXED  0x10L
#define CBS_HASSTRINGS      0x200L
