#pragma once
// Icons: images with transparency behind a handle. The window layer makes them from icon
// resources; the drawing layers draw them.
#include "platform/win32/types.h"

struct HICON__;
using HICON = HICON__*;

BOOL DestroyIcon(HICON icon);
// Width and height in pixels; false for a handle that is not an icon.
BOOL GetIconSize(HICON icon, SIZE* size);
