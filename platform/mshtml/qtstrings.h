#pragma once
// Text between the framework's strings and the toolkit's, for this module's browser sources.
#include "platform/mfc/cstring.h"

#include <QString>

inline QString Q(const CString& s) { return QString::fromUtf16(s.GetString(), s.GetLength()); }
inline QString Q(const char16_t* s) { return s ? QString::fromUtf16(s) : QString(); }
inline CString C(const QString& s) { return CString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int>(s.size())); }
