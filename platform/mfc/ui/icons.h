#pragma once
// Icons from the resource chain by number (the instance is not consulted). LoadIcon gives the
// 32-pixel image; LoadImage of IMAGE_ICON the image of the size asked for (0: the default size with
// LR_DEFAULTSIZE, else the first image's), scaled when the resource has no such image.
#include "platform/gdi/icon.h"
#include "platform/mfc/ui/controls.h"

constexpr UINT LR_DEFAULTCOLOR = 0x0, LR_DEFAULTSIZE = 0x40, LR_SHARED = 0x8000;
HICON LoadIcon(HINSTANCE instance, LPCTSTR name);
void* LoadImage(HINSTANCE instance, LPCTSTR name, UINT type, int cx, int cy, UINT flags);
