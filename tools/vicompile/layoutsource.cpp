/*
 * Fills a LayoutDocument from the source text of a layout. ParseLayout takes the tokenized lines
 * in order and keeps a pointer to the record being filled: a control keyword or "custom" finishes
 * that record and opens the next, and the lines after it set its properties. For controls this
 * goes through SetControlProperty, which chooses the accepted keys by the record's dynamic type.
 * Once a record is open nothing leads back to the document's own lines, so version, masks, size
 * and title have to stand before the first record.
 */
#include "tools/vicompile/args.h"
#include "tools/vicompile/interactivesource.h"

#include <map>

namespace vic {

// Fields that the source leaves out keep the value f came with, so the caller decides the
// defaults. The skin parser uses this function too, so a new field name is accepted in both kinds
// of source.
void ParseFont(const Args& a, FontRecord& f)
{
    a.ExpectAtLeast(1);
    CString face = a.String(0);
    if (face.GetLength() >= FontRecord::kFaceSize) a.Fail("face name longer than 31 characters");
    f.SetFaceName(face);
    // The face is argument 0 and pairs follow: "Arial" height -12 weight 700 has five arguments,
    // so four remain and make two pairs. The loop reads i + 1 without a test of its own and relies
    // on this one.
    if ((a.Count() - 1) % 2) a.Fail("font fields come as name and value");
    for (size_t i = 1; i < a.Count(); i += 2) {
        const std::string k = a.WordAt(i);
        if (k == "height") f.lfHeight = a.Long(i + 1);
        else if (k == "width") f.lfWidth = a.Long(i + 1);
        else if (k == "escapement") f.lfEscapement = a.Long(i + 1);
        else if (k == "orientation") f.lfOrientation = a.Long(i + 1);
        else if (k == "weight") f.lfWeight = a.Long(i + 1);
        else if (k == "italic") f.lfItalic = a.Byte(i + 1);
        else if (k == "underline") f.lfUnderline = a.Byte(i + 1);
        else if (k == "strikeout") f.lfStrikeOut = a.Byte(i + 1);
        else if (k == "charset") f.lfCharSet = a.Byte(i + 1);
        else if (k == "out") f.lfOutPrecision = a.Byte(i + 1);
        else if (k == "clip") f.lfClipPrecision = a.Byte(i + 1);
        else if (k == "quality") f.lfQuality = a.Byte(i + 1);
        else if (k == "pitch") f.lfPitchAndFamily = a.Byte(i + 1);
        else a.Fail("unknown font field '" + k + "'");
    }
}

// Reads six consecutive arguments from first on and does not check their number, so callers call
// Expect before it. The values go into IndicatorLook in member order; reordering those members
// would change the meaning of existing sources.
IndicatorLook ParseLook(const Args& a, size_t first)
{
    return IndicatorLook{a.Long(first), a.Dword(first + 1), a.Dword(first + 2), a.Dword(first + 3), a.Long(first + 4),
                         a.Long(first + 5)};
}

namespace {

// One property of a control; false when the record has no such property.
bool SetControlProperty(CControlRecord& rec, const Args& a)
{
    const std::string& key = a.GetLine().key;
    if (key == "rect") {
        a.Expect(4);
        rec.m_rect = RECT{a.Long(0), a.Long(1), a.Long(2), a.Long(3)};
        return true;
    }
    if (key == "id") {
        a.Expect(1);
        rec.m_id = a.Long(0);
        return true;
    }
    if (key == "flags") {
        a.Expect(1);
        // Loading takes the low half of the stored word and keeps the control's own high half
        // (a lamp's 0x20000, a button's 0x10000), so the record carries that half unchanged.
        const DWORD own = rec.m_flags & 0xFFFF0000u;
        // With own at 0x20000, both 0x5 and 0x20005 are accepted and give 0x20005, while 0x10005
        // is refused.
        const DWORD value = a.Dword(0);
        if ((value & 0xFFFF0000u) != 0 && (value & 0xFFFF0000u) != own)
            a.Fail("a layout sets only the low 16 bits; the high bits are the control's own");
        rec.m_flags = own | (value & 0xFFFFu);
        return true;
    }
    // A true result settles the matter for these records: known is the answer and the casts below
    // are not tried. Only then is known read, so it needs no value beforehand.
    if (bool known; SetInteractiveProperty(rec, a, known)) return known;
    if (SetDisplayProperty(rec, a)) return true;
    if (auto* r = dynamic_cast<CLabelRecord*>(&rec)) {
        // The comma operators here and below run left to right: the argument count is checked,
        // then the field is set, then true is returned.
        if (key == "font") return ParseFont(a, r->m_label.font), true;
        if (key == "colour") return a.Expect(1), r->m_label.colour = a.Dword(0), true;
        if (key == "text") return a.Expect(1), r->m_label.text = a.String(0), true;
        return false;
    }
    if (auto* r = dynamic_cast<CStatusRecord*>(&rec)) {
        if (key == "style") return a.Expect(1), r->m_status.styleIndex = a.Long(0), true;
        if (key == "ownstyle") {
            // One size and two looks of six: argument 0, then 1 to 6 for lit and 7 to 12 for
            // unlit.
            a.Expect(13);
            auto s = std::make_unique<CHotStatusInfo>();
            s->m_size = a.Long(0);
            s->m_lit = ParseLook(a, 1);
            s->m_unlit = ParseLook(a, 7);
            r->m_ownStyle = std::move(s);
            // The flag belongs to the object stored just above; the two have to be set together.
            r->m_status.ownStyle = 1;
            return true;
        }
        return false;
    }
    // A text record also passes this cast, so it takes the frame's keys as well as its own, which
    // are tried in the nested cast. The digit and tool button records below are nested in their
    // base in the same way.
    if (auto* r = dynamic_cast<CFrameRecord*>(&rec)) {
        FrameFields& f = r->m_frame;
        if (key == "style") return a.Expect(1), f.style = a.Long(0), true;
        if (key == "radius") return a.Expect(1), f.cornerRadius = a.Long(0), true;
        if (key == "border") return a.Expect(1), f.borderWidth = a.Long(0), true;
        if (key == "pen") {
            a.Expect(4);
            f.pen = PenRecord{a.Dword(0), a.Long(1), a.Long(2), a.Dword(3)};
            return true;
        }
        if (key == "fillinside") return a.Expect(1), f.fillInside = a.Long(0), true;
        if (key == "fill") return a.Expect(1), f.fillColour = a.Dword(0), true;
        if (auto* t = dynamic_cast<CTextRecord*>(&rec)) {
            TextFields& x = t->m_text;
            if (key == "font") return ParseFont(a, x.font), true;
            if (key == "background") return a.Expect(1), x.background = a.Dword(0), true;
            if (key == "textcolour") return a.Expect(1), x.textColour = a.Dword(0), true;
            if (key == "text") return a.Expect(1), x.text = a.String(0), true;
            if (key == "align") return a.Expect(1), x.alignment = a.Dword(0), true;
        }
        return false;
    }
    if (auto* r = dynamic_cast<CSeg7Record*>(&rec)) {
        if (key == "digits") return a.Expect(1), r->m_seg7.digits = a.Long(0), true;
        if (auto* d = dynamic_cast<CDigSeg7Record*>(&rec)) {
            if (key == "mode") return a.Expect(1), d->m_digseg7.mode = a.Long(0), true;
            if (key == "radix") return a.Expect(1), d->m_digseg7.radix = a.Long(0), true;
        }
        return false;
    }
    if (auto* r = dynamic_cast<CButtonRecord*>(&rec)) {
        ButtonFields& b = r->m_button;
        if (key == "symbol") return a.Expect(1), b.symbol = a.Long(0), true;
        if (key == "notify") return a.Expect(1), b.notifyOnPress = a.Byte(0), true;
        if (key == "text") return a.Expect(1), b.text = a.String(0), true;
        if (key == "repeat") return a.Expect(1), b.autoRepeat = a.Byte(0), true;
        // The three values share one line, so a source cannot give one of them without the others.
        if (key == "delay") {
            a.Expect(3);
            b.firstDelay = a.Word(0);
            b.minDelay = a.Word(1);
            b.decrement = a.Word(2);
            return true;
        }
        if (auto* t = dynamic_cast<CToolButtonRecord*>(&rec)) {
            if (key == "image") return a.Expect(1), t->m_tool.imageId = a.Dword(0), true;
            if (key == "index") return a.Expect(1), t->m_tool.imageIndex = a.Dword(0), true;
        }
        return false;
    }
    // A record that matches no cast has only the common keys tried above; the caller turns false
    // into an error.
    return false;
}

}  // namespace

// Adds to doc without clearing it, so it expects a fresh document. A version or mask that the
// source does not give keeps its value there, and after an exception doc is left partly filled.
void ParseLayout(const std::string& text, LayoutDocument& doc)
{
    bool haveSize = false, haveTitle = false;
    CControlRecord* control = nullptr;
    LayoutDocument::Custom* custom = nullptr;
    std::map<std::string, int> seen;  // properties of the current record
    int recordLine = 0;
    // Runs when the next record starts and once more after the last line. Before the first record
    // both pointers are null and it does nothing. Its errors name the record's first line, because
    // a missing property has no line of its own.
    auto finishRecord = [&]() {
        if ((control || custom) && !seen.count("rect")) throw SourceError(recordLine, "the record has no rect");
        // This test comes before the record's own Check, so its message is the one reported when
        // both would object.
        if (control) CheckInteractiveRecord(*control, recordLine);
        if (const char* problem = control ? control->Check() : nullptr) throw SourceError(recordLine, problem);
    };

    for (const Line& line : Tokenize(text)) {
        Args a(line);
        const HotTypeInfo* type = FindHotTypeByKeyword(line.key);
        // Record keywords are looked for before properties, even inside an open record. A control
        // keyword equal to a property key would therefore start a new record instead of setting
        // the property.
        if (type || line.key == "custom") {
            a.Expect(0);
            // Has to come before the next two statements, since it still reads seen and recordLine
            // of the record being closed.
            finishRecord();
            seen.clear();
            recordLine = line.lineNo;
            LayoutDocument::Record r;
            if (type) {
                r.control = CreateControlRecord(type->code);
                if (!r.control) a.Fail("the control reader of this build does not know this control");
            }
            doc.records.push_back(std::move(r));
            // The pointers are taken from the stored record, as r has been moved from. They are
            // renewed after each push_back because custom points into the container's element,
            // which may move when the container grows.
            control = doc.records.back().control.get();
            custom = control ? nullptr : &doc.records.back().custom;
            continue;
        }
        if (control || custom) {
            // The old count is tested, so the first "rect" sees 0 and a second one sees 1 and is
            // refused. Repeatable keys are counted as well but let through.
            if (seen[line.key]++ && !IsRepeatedProperty(line.key)) a.Fail("given twice in one record");
            if (control) {
                if (!SetControlProperty(*control, a)) a.Fail("not a property of this control");
            } else if (line.key == "rect") {
                a.Expect(4);
                custom->rect = RECT{a.Long(0), a.Long(1), a.Long(2), a.Long(3)};
            } else if (line.key == "kind") {
                a.Expect(1);
                custom->kind = a.Dword(0);
            } else if (line.key == "param") {
                a.Expect(1);
                custom->param = a.Dword(0);
            } else {
                a.Fail("not a property of a custom element");
            }
            continue;
        }
        // the layout's own lines come before the first record
        if (line.key == "version") {
            a.Expect(1);
            doc.version = a.Dword(0);
        } else if (line.key == "masks") {
            // Fewer are accepted: three arguments set entries 0 to 2 and leave the others as they
            // were.
            if (a.Count() > doc.masks.size()) a.Fail("at most ten masks");
            for (size_t i = 0; i < a.Count(); ++i) doc.masks[i] = a.Dword(i);
        } else if (line.key == "size") {
            a.Expect(2);
            doc.width = a.Long(0);
            doc.height = a.Long(1);
            haveSize = true;
        } else if (line.key == "title") {
            a.Expect(1);
            doc.title = a.String(0);
            haveTitle = true;
        } else {
            a.Fail("unknown key (a control name starts a record)");
        }
    }
    // No further keyword follows the last record, so it is closed here.
    finishRecord();
    if (!haveSize) throw SourceError(0, "the layout has no size");
    if (!haveTitle) throw SourceError(0, "the layout has no title");
}

}  // namespace vic
