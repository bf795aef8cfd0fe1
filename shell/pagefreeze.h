#pragma once
// Freezing a course page for print and preview: the learner's inputs become plain HTML and
// embedded table controls are asked for an HTML rendering of their tables.
#include "platform/mshtml/dom_port.h"
#include "platform/win32/types.h"

// The wait for a table control: time, sleeping and the message pump, replaceable in tests.
class CTableWaitClock
{
public:
    virtual ~CTableWaitClock() = default;
    virtual DWORD GetTicks();
    virtual void Sleep(DWORD ms);
    virtual void PumpMessages();
};

// The table-rendering control's class id, as object elements name it.
inline constexpr const char16_t* kTableControlClassId = u"CLSID:1D036673-51F3-4649-BD0E-3B0A9D81E0FD";

// Rewrites the document in place; clock null uses the real clock and pump.
void RewriteCoursePage(IHTMLDocument2* document, CTableWaitClock* clock = nullptr);
