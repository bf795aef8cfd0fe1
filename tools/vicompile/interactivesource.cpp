/*
 * Applies source properties to the records of controls the user operates, and checks those records
 * as a whole. SetInteractiveProperty takes one line at a time, picks the record's class and writes
 * the value into it. CheckInteractiveRecord has to run after the last property of a record, since
 * it compares fields that may come in any order and sets a flag that storing depends on.
 */
#include "tools/vicompile/interactivesource.h"

namespace vic {

namespace {
BYTE State(const Args& a)
{
    a.Expect(1);
    const BYTE v = a.Byte(0);
    if (v > 1) a.Fail("the state is 0 or 1");
    return v;
}
}  // namespace

// Each tab line adds one more tab, so a repeat is not a duplicate.
bool IsRepeatedProperty(const std::string& key) { return key == "tab"; }

// Two answers come back. A false result means the record is not of a class handled here, and known
// then says nothing. With a true result, known tells whether the class has the property.
bool SetInteractiveProperty(CControlRecord& rec, const Args& a, bool& known)
{
    const std::string& key = a.GetLine().key;
    known = true;
    if (auto* r = dynamic_cast<CPowerButtonRecord*>(&rec)) {
        if (key == "style") return a.Expect(1), r->m_power.style = a.Byte(0), true;
        if (key == "state") return r->m_power.state = State(a), true;
        if (key == "indicator") {
            // Two sizes and two looks of six for the rectangular form, two sizes and three looks
            // for the round one: 2 + 12 + 2 + 18 = 34.
            a.Expect(34);
            auto p = std::make_unique<PowerIndicatorRecord>();
            p->rectWidth = a.Long(0);
            p->rectHeight = a.Long(1);
            p->rectOff = ParseLook(a, 2);
            p->rectOn = ParseLook(a, 8);
            p->roundWidth = a.Long(14);
            p->roundHeight = a.Long(15);
            p->roundOff = ParseLook(a, 16);
            p->roundOn = ParseLook(a, 22);
            p->roundAlternate = ParseLook(a, 28);
            r->m_indicator = std::move(p);
            return true;
        }
    } else if (auto* r = dynamic_cast<CHyperlinkRecord*>(&rec)) {
        if (key == "state") return r->m_toggle.state = State(a), true;
        if (key == "font") return ParseFont(a, r->m_link.font), true;
        if (key == "text") return a.Expect(1), r->m_link.text = a.String(0), true;
    } else if (auto* r = dynamic_cast<CToggleRecord*>(&rec)) {
        if (key == "state") return r->m_toggle.state = State(a), true;
    } else if (auto* r = dynamic_cast<CBitmapKnobRecord*>(&rec)) {
        if (key == "image") return a.Expect(1), r->m_knob.bitmapId = a.Word(0), true;
        if (key == "frames") return a.Expect(1), r->m_knob.frames = a.Dword(0), true;
        if (key == "index") return a.Expect(1), r->m_knob.frame = a.Dword(0), true;
    } else if (auto* r = dynamic_cast<CMenuRecord*>(&rec)) {
        if (key == "menuid") return a.Expect(1), r->m_menu.menuId = a.Word(0), true;
    } else if (auto* r = dynamic_cast<CTabControlRecord*>(&rec)) {
        if (key == "tab") {
            // tab "caption" [value N] [enabled 0|1]
            a.ExpectAtLeast(1);
            auto t = std::make_unique<CHotTabItem>(a.String(0), -1, 1);
            // After the caption an even number of values must remain, so i + 1 in the loop always
            // exists.
            if ((a.Count() - 1) % 2) a.Fail("tab fields come as name and value");
            for (size_t i = 1; i < a.Count(); i += 2) {
                const std::string k = a.WordAt(i);
                if (k == "value") t->m_value = a.Long(i + 1);
                else if (k == "enabled") {
                    t->m_enabled = a.Byte(i + 1);
                    if (t->m_enabled > 1) a.Fail("enabled is 0 or 1");
                } else a.Fail("unknown tab field '" + k + "'");
            }
            // Released only after every field has parsed; until then a Fail still frees the item.
            r->m_tabs.Add(t.release());
            return true;
        }
    } else if (rec.GetType() == kHotKnob) {
        // the common fields only: instruments set the knob up in code
    } else {
        return false;
    }
    // Reached when the class matched but the key did not.
    known = false;
    return true;
}

void CheckInteractiveRecord(CControlRecord& rec, int line)
{
    if (auto* r = dynamic_cast<CPowerButtonRecord*>(&rec)) {
        // the indicator is stored only under its flag
        if (r->m_indicator) r->m_flags |= kHotOwnIndicator;
    } else if (auto* r = dynamic_cast<CBitmapKnobRecord*>(&rec)) {
        // Tested before the index, as a strip of 0 frames would otherwise be reported as a frame
        // outside it.
        if (r->m_knob.frames == 0) throw SourceError(line, "bitmapknob: a strip of 0 frames");
        if (r->m_knob.frame >= r->m_knob.frames) throw SourceError(line, "bitmapknob: the frame lies outside the strip");
    }
}

}  // namespace vic
