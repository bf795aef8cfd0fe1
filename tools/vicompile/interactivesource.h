#pragma once
// The source form of the operated controls' records: power button, check box, radio button,
// hyperlink, knobs, menu and tab control.
#include "instruments/interactiverecords.h"
#include "tools/vicompile/args.h"

namespace vic {

// One property of such a record: false when the record is not one of them; known tells whether
// the property belongs to it.
bool SetInteractiveProperty(CControlRecord& rec, const Args& a, bool& known);
// A property that may come more than once in a record (the tabs of a tab control).
bool IsRepeatedProperty(const std::string& key);
// Refuses a record that the reader or the drawing would reject; line is the record's first line.
void CheckInteractiveRecord(CControlRecord& rec, int line);

}  // namespace vic
