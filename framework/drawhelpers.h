#pragma once
// Small drawing helpers of the charts, instrument windows and dialogs.
#include "platform/gdi/cdc.h"

class CWnd;

// The colour to draw with on the device: unchanged on the screen; on a printer that reports two
// colours a grey of the same brightness, on other printers the device's nearest colour.
COLORREF MapPrintColor(CDC* dc, COLORREF color);

// Brightness 0.30 R + 0.59 G + 0.11 B, cut to an integer.
int GreyLevel(COLORREF color);

// The rectangle's outline with R2_NOTXORPEN and the current pen: drawn twice it is gone. The
// raster operation stays set.
void DrawXorRect(CDC* dc, const RECT& rc);

// A bevelled frame of the width inside the rectangle: shadow colour top and left, face colour
// right and bottom; width 1 is a black frame, 0 or less nothing.
void DrawBorder3D(CDC* dc, const RECT& rc, int width);

// Both corners of a rectangle between client and screen coordinates of a window.
void ClientToScreenRect(CWnd* wnd, RECT* rc);
void ScreenToClientRect(CWnd* wnd, RECT* rc);
