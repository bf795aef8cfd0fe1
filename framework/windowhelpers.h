#pragma once
// Small helpers of the class library that work on windows.
#include "platform/mfc/ui/wnd.h"

// The new position of a scroll bar (SB_HORZ, SB_VERT of the window, or SB_CTL of a scroll-bar
// control) for a scroll code: lines and pages by the given steps, the thumb position, top and
// bottom, bounded to the bar's range. The bar is set to it, except while the thumb is tracked.
int ScrollByCode(CWnd* wnd, int bar, UINT code, int thumbPos, int lineStep, int pageStep);

// Puts data on the clipboard, opened for the window (the main window when none), emptied first
// when asked. A busy clipboard shows message 1072. On success the clipboard owns the data; on
// false the caller still does.
bool PutClipboardData(UINT format, void* data, bool emptyFirst, CWnd* wnd = nullptr);

// The colour dialog, starting with the initial colour: the chosen colour, or the initial one
// when cancelled.
COLORREF PickColor(COLORREF initial, CWnd* parent);
