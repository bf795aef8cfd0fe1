#pragma once
// Icons from the resource chain by number (the instance is not consulted). LoadIcon gives the
// 32-pixel image; LoadImage of IMAGE_ICON the image of the size asked for (0: the default size with
// LR_DEFAULTSIZE, else the first image's), scaled when the resource has no such image.
#include "platform/gdi/icon.h"
#include "platform/mfc/ui/controls.h"

constexpr UINT LR_DEFAULTCOLOR = 0x0, LR_LOADFROMFILE = 0x10, LR_DEFAULTSIZE = 0x40, LR_SHARED = 0x8000;
HICON LoadIcon(HINSTANCE instance, LPCTSTR name);
// With LR_LOADFROMFILE the name is the path of an icon or picture file; null when it cannot be read.
void* LoadImage(HINSTANCE instance, LPCTSTR name, UINT type, int cx, int cy, UINT flags);
// The desktop's small icon of the file's type (16 pixels); null when it has none.
HICON GetFileTypeSmallIcon(LPCTSTR path);
