#pragma once
// GDI+ bitmaps of icons.
#include "platform/gdi/icon.h"
#include "platform/gdiplus/gdiplus.h"

namespace Gdiplus {
// The icon's image with its transparency, as a 32-bit ARGB bitmap.
Status GdipCreateBitmapFromHICON(HICON icon, GpBitmap** bitmap);
}  // namespace Gdiplus
