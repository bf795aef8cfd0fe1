// Window, dialog and control style values for the dialog and menu scripts (the resource compiler
// has no names for them). Each is guarded so scripts may include this more than once.
#pragma once

#ifndef WS_POPUP
#define WS_POPUP          0x80000000
#define WS_CHILD          0x40000000
#define WS_VISIBLE        0x10000000
#define WS_DISABLED       0x08000000
#define WS_CAPTION        0x00C00000
#define WS_BORDER         0x00800000
#define WS_VSCROLL        0x00200000
#define WS_HSCROLL        0x00100000
#define WS_SYSMENU        0x00080000
#define WS_THICKFRAME     0x00040000
#define WS_GROUP          0x00020000
#define WS_TABSTOP        0x00010000
#define WS_EX_CLIENTEDGE  0x00000200
#define DS_SETFONT        0x40
#define DS_MODALFRAME     0x80
#define DS_CENTER         0x800
#define DS_SHELLFONT      0x48
#define ES_LEFT           0x0
#define ES_MULTILINE      0x4
#define ES_AUTOHSCROLL    0x80
#define ES_READONLY       0x800
#define ES_NUMBER         0x2000
#define SS_LEFT           0x0
#define SS_NOPREFIX       0x80
#define BS_AUTOCHECKBOX   0x3
#define CBS_DROPDOWNLIST  0x3
#define LBS_NOTIFY        0x1
#endif
