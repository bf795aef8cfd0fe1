#pragma once
// The framework's global colour table: the system colours its own drawing uses, read again from
// the current visual style each time the table is asked for.
#include "platform/gdi/gdi.h"

struct AFX_GLOBAL_DATA
{
    COLORREF clrBtnLight = 0;
    COLORREF clrBtnFace = 0;
    COLORREF clrHilite = 0;
    COLORREF clrWindow = 0;
    COLORREF clrWindowText = 0;
    // Takes the colours from the system colours.
    void UpdateSysColors();
};

// The table, up to date with the system colours.
AFX_GLOBAL_DATA* GetGlobalData();
