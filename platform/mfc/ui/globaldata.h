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
    int m_nBitsPerPixel = 32;  // the screen's colour depth
    // The toolkit's styles offer no high-contrast scheme of the platform's kind: both stay false.
    BOOL m_bIsBlackHighContrast = FALSE, m_bIsWhiteHighContrast = FALSE;
    // Pictures in full colour (at least 16 bits per pixel, no high contrast); else 16 colours.
    BOOL Is32BitIcons() const { return m_nBitsPerPixel >= 16 && !m_bIsBlackHighContrast && !m_bIsWhiteHighContrast; }
    // Takes the colours from the system colours.
    void UpdateSysColors();
};

// The table, up to date with the system colours.
AFX_GLOBAL_DATA* GetGlobalData();
