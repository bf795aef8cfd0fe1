#pragma once
// The records' fonts and pens in the drawing layer's forms.
#include "instruments/vidata.h"
#include "platform/gdi/gdi.h"

LOGFONT ToLogFont(const FontRecord& font);
FontRecord FromLogFont(const LOGFONT& font);
LOGPEN ToLogPen(const PenRecord& pen);
// The extent of a text in a font, measured on a device context compatible with the screen.
SIZE MeasureTextOnScreen(const FontRecord& font, const CString& text);
