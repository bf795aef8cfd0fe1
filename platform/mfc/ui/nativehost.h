#pragma once
// For modules of the platform layer that put a toolkit widget of their own inside one of our
// windows (the browser view). The pointers are the toolkit's widgets; system code never uses this.
#include "platform/mfc/ui/user.h"

// The widget that shows the window's client area, or null.
void* AfxGetHostWidget(HWND hwnd);
// Makes the widget a child of the window's widget covering its client area.
void AfxHostChildWidget(HWND hwnd, void* widget);
// Keeps a hosted child covering the client area after a size change.
void AfxFitHostedWidget(HWND hwnd, void* widget);
// While the window's procedure handles an input message that came from the toolkit, hands the
// original event on to the toolkit widget it was meant for. True when it was delivered.
BOOL AfxRedeliverNativeInput(HWND hwnd, UINT msg);
