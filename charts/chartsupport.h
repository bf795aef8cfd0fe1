// Small helpers the chart classes share: the screen's resolution, sizes scaled to an output's
// resolution, and the refusal of a stored record.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"

#include <algorithm>

namespace chartsupport {

inline int ScreenDpi() { return std::max(1, GdiGetScreenDpi()); }

inline int Scale(int value, int resolution) { return win32::MulDiv(value, resolution, ScreenDpi()); }

[[noreturn]] inline void Refuse() { AfxThrowArchiveException(CArchiveException::badIndex); }

// The largest font a stored axis or label may ask for.
constexpr LONG kMaxFontHeight = 1000;

}  // namespace chartsupport
