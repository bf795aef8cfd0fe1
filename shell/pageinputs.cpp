/*
 * Saves what the user entered in a page's input elements to a stream and puts it back later. The
 * stream holds a version, then records of a kind, an id and a body that depends on the kind, then
 * an end mark. Writing walks the body's elements and picks the kind from the id, so ids link the
 * page to its records. Reading parses the records into a list first and only then looks up the
 * elements and sets them. Records of embedded controls are left to the page store, which works on
 * the same stream, so reading needs a stream that can seek.
 */
#include "shell/pageinputs.h"

#include "shell/htmldoc.h"
#include "shell/userdatabase.h"
#include "shell/userrecords.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/userdata.h"

#include <cstring>
#include <vector>

namespace {

// A stream may report success and still deliver fewer bytes at its end, so the count is compared
// too. A short read counts as a failure.
bool readExact(IStream* s, void* buf, ULONG n)
{
    ULONG got = 0;
    return SUCCEEDED(s->Read(buf, n, &got)) && got == n;
}

bool writeExact(IStream* s, const void* buf, ULONG n)
{
    ULONG put = 0;
    return SUCCEEDED(s->Write(buf, n, &put)) && put == n;
}

bool writeU32(IStream* s, uint32_t v)
{
    // Written byte by byte, lowest first, so the stored form does not depend on the machine's byte
    // order; littleEndian is the reverse.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return writeExact(s, b, 4);
}

bool writeU16(IStream* s, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return writeExact(s, b, 2);
}

uint64_t littleEndian(const uint8_t* b, int n)
{
    uint64_t v = 0;
    // Starts at the highest byte: for 34 12 in hex, v becomes 0x12 and then 0x1234. At most 8
    // bytes fit.
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

// The kind of a record, or 0 at the end of the stream (also a cut-off kind).
uint32_t readKind(IStream* s)
{
    uint8_t b[4] = {};
    ULONG got = 0;
    // A stream that stops without an end mark therefore still gives the complete records before
    // it.
    if (FAILED(s->Read(b, 4, &got)) || got != 4) return kPageInputEnd;
    return uint32_t(littleEndian(b, 4));
}

bool readU32(IStream* s, uint32_t& v)
{
    uint8_t b[4];
    if (!readExact(s, b, 4)) return false;
    v = uint32_t(littleEndian(b, 4));
    return true;
}

// A stored variant as the number it holds (texts are converted), enough for the states kept.
struct StoredVariant
{
    uint16_t vt = VT_EMPTY;
    double number = 0;
};

// True is 0xFFFF, which readVariant takes as a signed 16-bit number: it comes back as -1, and
// readBody turns anything but 0 into "on".
bool writeBoolVariant(IStream* s, bool on) { return writeU16(s, VT_BOOL) && writeU16(s, on ? 0xFFFF : 0); }
bool writeI4Variant(IStream* s, int32_t v) { return writeU16(s, VT_I4) && writeU32(s, uint32_t(v)); }

// False for an unreadable value and for the types that would persist an object: stored data
// must never name a class to create.
bool readVariant(IStream* s, StoredVariant& v)
{
    uint8_t b[8];
    // Each type must consume exactly the bytes it was stored with, since the next record starts
    // right behind it.
    if (!readExact(s, b, 2)) return false;
    v.vt = uint16_t(littleEndian(b, 2));
    switch (v.vt) {
    case 16:  // signed byte
        if (!readExact(s, b, 1)) return false;
        v.number = int8_t(b[0]);
        return true;
    case 17:
        if (!readExact(s, b, 1)) return false;
        v.number = b[0];
        return true;
    case 2:
    case 11:
        if (!readExact(s, b, 2)) return false;
        // The sign matters for the value but not for a flag: 0xFFFF becomes -1 here.
        v.number = int16_t(littleEndian(b, 2));
        return true;
    case 18:
        if (!readExact(s, b, 2)) return false;
        v.number = double(littleEndian(b, 2));
        return true;
    case 3:
    case 10:
    case 22:
        if (!readExact(s, b, 4)) return false;
        v.number = int32_t(littleEndian(b, 4));
        return true;
    case 19:
    case 23:
        if (!readExact(s, b, 4)) return false;
        v.number = double(littleEndian(b, 4));
        return true;
    case 4: {
        if (!readExact(s, b, 4)) return false;
        uint32_t bits = uint32_t(littleEndian(b, 4));
        float f;
        // The bits are copied, not converted: 0x3F800000 has to become 1.0 and not 1065353216.
        std::memcpy(&f, &bits, 4);
        v.number = f;
        return true;
    }
    case 5:
    case 7: {
        if (!readExact(s, b, 8)) return false;
        uint64_t bits = littleEndian(b, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        v.number = d;
        return true;
    }
    case 6:
    case 20:
        if (!readExact(s, b, 8)) return false;
        // Taken as a plain 64-bit integer without scaling. That is enough here, because readBody
        // only compares the number with 0.
        v.number = double(int64_t(littleEndian(b, 8)));
        return true;
    case 21:
        if (!readExact(s, b, 8)) return false;
        v.number = double(littleEndian(b, 8));
        return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return false;
    default: {
        // a text converted to the type; arrays and references cannot be made from one
        if (v.vt & 0xF000) return false;
        CString t;
        if (!ReadCountedString(s, t)) return false;
        // A number is tried first, then a truth value, so "12" gives 12 and "True" gives -1. Text
        // that is neither counts as 0 and is no failure, because its bytes were read completely.
        CComVariant src(t.GetString()), num, on;
        if (SUCCEEDED(VariantChangeType(&num, &src, 0, VT_R8))) v.number = num.dblVal;
        else if (SUCCEEDED(VariantChangeType(&on, &src, 0, VT_BOOL))) v.number = on.boolVal;
        else v.number = 0;
        return true;
    }
    }
}

// One parsed record, held until the whole stream has been read. The kind decides which fields are
// filled; the others keep their defaults.
struct Record
{
    uint32_t kind = 0;
    CString id;
    CString value;        // text kinds and the editing control's HTML
    bool on = false;      // option status
    int32_t index = -1;   // selection
    uint64_t body = 0;    // control records: where the body starts, for the store
};

// Moving by zero from the current place reports the position without changing it.
uint64_t position(IStream* s)
{
    ULARGE_INTEGER at{};
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

void seekTo(IStream* s, uint64_t at)
{
    LARGE_INTEGER to;
    to.QuadPart = int64_t(at);
    s->Seek(to, STREAM_SEEK_SET, nullptr);
}

// The body of one record; false for a body that is cut off or refused.
bool readBody(IStream* s, Record& r)
{
    // Every kind starts with the id, so it is read before the kinds part ways.
    if (!ReadCountedString(s, r.id)) return false;
    switch (r.kind) {
    case kPageInputText:
    case kPageInputTextArea:
    case kPageInputHtmlEdit:
        return ReadCountedString(s, r.value);
    case kPageInputControl: {
        // The class id is read only to step over it and to prove the body complete; the store
        // reads it again from the record's start.
        uint8_t clsid[16];
        return readExact(s, clsid, 16);
    }
    case kPageInputOption: {
        StoredVariant v;
        if (!readVariant(s, v)) return false;
        r.on = v.number != 0;
        return true;
    }
    case kPageInputButton: {
        // Both values are read just to get past them, since ReadPageInputs leaves buttons alone.
        StoredVariant one, disabled;
        return readVariant(s, one) && readVariant(s, disabled);
    }
    case kPageInputSelect: {
        // The index is stored unsigned, so "nothing selected" travels as 0xFFFFFFFF and the cast
        // makes it -1 again.
        uint32_t i;
        if (!readU32(s, i)) return false;
        r.index = int32_t(i);
        return true;
    }
    default: return false;
    }
}

bool knownKind(uint32_t k)
{
    // A record carries no length, so an unknown kind cannot be skipped and ends the reading. A new
    // kind has to be added here, in readBody, in ClassifyPageInputId and in both switches that
    // write and apply records.
    return k == kPageInputText || k == kPageInputTextArea || k == kPageInputControl || k == kPageInputOption ||
           k == kPageInputButton || k == kPageInputSelect || k == kPageInputHtmlEdit;
}

CComPtr<IDHTMLSafe> editingControl(IHTMLElement* element)
{
    // Null when the element's object does not offer the editing interface; both callers test for
    // that.
    CComPtr<IDispatch> control = HtmlGetObject(element);
    return HtmlQuery<IDHTMLSafe>(control, IID_IDHTMLSafe);
}

bool isButton(IHTMLElement* element)
{
    return HtmlQuery<IHTMLInputElement>(element, IID_IHTMLInputElement) ||
           HtmlQuery<IHTMLButtonElement>(element, IID_IHTMLButtonElement);
}

bool buttonDisabled(IHTMLElement* element)
{
    // Stays false when the element offers neither interface or the call fails.
    VARIANT_BOOL d = VARIANT_FALSE;
    if (auto input = HtmlQuery<IHTMLInputElement>(element, IID_IHTMLInputElement)) input->get_disabled(&d);
    else if (auto button = HtmlQuery<IHTMLButtonElement>(element, IID_IHTMLButtonElement)) button->get_disabled(&d);
    return d != VARIANT_FALSE;
}

}  // namespace

uint32_t ClassifyPageInputId(const CString& id)
{
    // The first text found anywhere in the id wins, so the order matters: "txta1" also contains
    // "txt" and would become a text field if the two changed places. In the same way "btnselect"
    // is a button. The search minds case, so the id must come in lower case, as forEachInput
    // passes it.
    static const struct { const char16_t* text; uint32_t kind; } kOrder[] = {
        {u"txta", kPageInputTextArea}, {u"txt", kPageInputText},      {u"opt", kPageInputOption},
        {u"btn", kPageInputButton},    {u"pict", kPageInputControl},  {u"table", kPageInputControl},
        {u"select", kPageInputSelect}, {u"htmledit", kPageInputHtmlEdit},
    };
    for (const auto& o : kOrder)
        if (id.Find(o.text) >= 0) return o.kind;
    return 0;
}

CComPtr<IHTMLElement> FindPageInputElement(IHTMLDocument2* document, const CString& id, IHTMLElement* within)
{
    if (id.IsEmpty()) return {};
    auto all = within ? HtmlElementGetAll(within) : HtmlDocumentGetAll(document);
    // The direct lookup comes first. Index 0 takes the first element when several share the id.
    if (auto e = HtmlCollectionNamedItem(all, id, 0)) return e;
    // the page may spell the id in capitals
    const long n = HtmlCollectionLength(all);
    // Records hold lower-case ids because forEachInput lowers them, so an element "TXT1" is found
    // only by this comparison without case.
    for (long i = 0; i < n; ++i) {
        auto e = HtmlCollectionItem(all, i);
        CComBSTR b;
        if (!e || FAILED(e->get_id(&b)) || !b) continue;
        CString own = HtmlText(b);
        if (own.GetLength() == id.GetLength() && own.CompareNoCase(id) == 0) return e;
    }
    return {};
}

namespace {

// The page's input elements in collection order, with their lower-case ids and kinds.
template <class F>
void forEachInput(IHTMLDocument2* document, F&& f)
{
    CComPtr<IHTMLElement> body;
    // Without a document or a body the callback is never called: HasPageInputs then gives false
    // and WritePageInputs writes a stream without records.
    if (!document || FAILED(document->get_body(&body)) || !body) return;
    auto all = HtmlElementGetAll(body);
    const long n = HtmlCollectionLength(all);
    for (long i = 0; i < n; ++i) {
        auto e = HtmlCollectionItem(all, i);
        CComBSTR b;
        if (!e || FAILED(e->get_id(&b)) || !b || SysStringLen(b) == 0) continue;
        CString id = HtmlText(b);
        id.MakeLower();
        if (uint32_t kind = ClassifyPageInputId(id)) {
            // The callback stops the walk by returning false. HasPageInputs does so at its first
            // hit, while WritePageInputs returns true even for a field it leaves out.
            if (!f(e, id, kind)) return;
        }
    }
}

}  // namespace

// Goes by ids alone. True does not promise a record, since WritePageInputs also checks the
// element's type and skips empty texts.
bool CUserDataBase::HasPageInputs(IHTMLDocument2* document)
{
    bool any = false;
    forEachInput(document, [&](IHTMLElement*, const CString&, uint32_t) {
        any = true;
        return false;
    });
    return any;
}

namespace {

// The longest text a counted string the reader takes can hold (its count with the terminator at
// most 1 MB): a longer value written would make the whole stream unreadable.
constexpr int kMaxStoredChars = 1048576 / 2 - 1;

// The limit works out at 524287 characters; with the terminator that makes 524288 of two bytes
// each, exactly 1048576 bytes.
bool fitsStream(const CString& text) { return text.GetLength() <= kMaxStoredChars; }

// Names the fields whose values were left out of the page's stream.
void reportLeftOut(const std::vector<CString>& ids)
{
    // Ids are shortened because an overlong id is itself a reason to be left out. Of twelve ids
    // the box shows ten and an ellipsis.
    constexpr int kShownIdChars = 64;
    constexpr size_t kShownIds = 10;
    CString list;
    for (size_t i = 0; i < ids.size() && i < kShownIds; ++i) {
        if (i) list += u", ";
        list += ids[i].GetLength() > kShownIdChars ? ids[i].Left(kShownIdChars) + u"\u2026" : ids[i];
    }
    if (ids.size() > kShownIds) list += u", \u2026";
    CString text = userdata::LoadText(IDS_PAGE_INPUT_TOO_LONG), most;
    most.Format(u"%d", kMaxStoredChars);
    text.Replace(u"%1", list.GetString());
    text.Replace(u"%2", most.GetString());
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

bool CUserDataBase::WritePageInputs(IStream* stream, IHTMLDocument2* document)
{
    if (!stream) return false;
    // The format version, which ReadPageInputs checks before anything else.
    writeU32(stream, 2);
    std::vector<CString> leftOut;
    forEachInput(document, [&](IHTMLElement* e, const CString& id, uint32_t kind) {
        CComBSTR b;
        // Checked before the kind is written, so a field that is left out leaves no half record in
        // the stream.
        if (!fitsStream(id)) {
            leftOut.push_back(id);
            return true;
        }
        switch (kind) {
        case kPageInputText:
        case kPageInputTextArea: {
            // a text area with a "txt" id is not a text field, so it writes nothing
            if (kind == kPageInputText) {
                auto input = HtmlQuery<IHTMLInputElement>(e, IID_IHTMLInputElement);
                if (!input || FAILED(input->get_value(&b))) break;
            } else {
                auto area = HtmlQuery<IHTMLTextAreaElement>(e, IID_IHTMLTextAreaElement);
                if (!area || FAILED(area->get_value(&b))) break;
            }
            // An empty text gets no record, so reading later leaves that field as the page set it.
            if (SysStringLen(b) == 0) break;
            if (SysStringLen(b) > UINT(kMaxStoredChars)) {
                leftOut.push_back(id);
                break;
            }
            writeU32(stream, kind);
            WriteCountedString(stream, id);
            WriteCountedString(stream, HtmlText(b));
            break;
        }
        case kPageInputOption: {
            auto input = HtmlQuery<IHTMLInputElement>(e, IID_IHTMLInputElement);
            VARIANT_BOOL on = VARIANT_FALSE;
            if (!input || FAILED(input->get_checked(&on))) break;
            writeU32(stream, kind);
            WriteCountedString(stream, id);
            // The state is stored for "off" as well, so that reading can clear an option the page
            // has set by default.
            writeBoolVariant(stream, on == VARIANT_TRUE);
            break;
        }
        case kPageInputButton:
            if (!isButton(e)) break;
            writeU32(stream, kind);
            WriteCountedString(stream, id);
            // The first value is a constant and the second the disabled state; readBody expects
            // these two variants in a button's body.
            writeI4Variant(stream, 1);
            writeBoolVariant(stream, buttonDisabled(e));
            break;
        case kPageInputControl:
            if (!HtmlQuery<IHTMLObjectElement>(e, IID_IHTMLObjectElement)) break;
            // No kind or id is written here, because the store's method produces the control's
            // record itself.
            if (CComPtr<IDispatch> control = HtmlGetObject(e)) WritePageStream(id, control, stream);
            break;
        case kPageInputSelect: {
            auto select = HtmlQuery<IHTMLSelectElement>(e, IID_IHTMLSelectElement);
            LONG index = -1;
            if (!select || FAILED(select->get_selectedIndex(&index))) break;
            writeU32(stream, kind);
            WriteCountedString(stream, id);
            writeU32(stream, uint32_t(index));
            break;
        }
        case kPageInputHtmlEdit: {
            auto editor = editingControl(e);
            // Unlike the text fields, an empty document is stored too, so reading can empty the
            // editor.
            if (!editor || FAILED(editor->get_DocumentHTML(&b))) break;
            if (SysStringLen(b) > UINT(kMaxStoredChars)) {
                leftOut.push_back(id);
                break;
            }
            writeU32(stream, kind);
            WriteCountedString(stream, id);
            WriteCountedString(stream, HtmlText(b));
            break;
        }
        default: break;
        }
        return true;
    });
    // The result is that of the end mark; fields left out do not make it false. They are reported
    // only after this write, so the stream is finished before the message box opens.
    const bool ended = writeU32(stream, kPageInputEnd);
    if (!leftOut.empty()) reportLeftOut(leftOut);
    return ended;
}

bool CUserDataBase::ReadPageInputs(IStream* stream, IHTMLDocument2* document, IHTMLElement* within)
{
    if (!document) AfxThrowInvalidArgException();
    if (!stream) return false;
    uint32_t version = 0;
    // Versions 0 and 2 go straight on to the records; only version 1 has 16 more bytes to step
    // over.
    if (!readU32(stream, version) || version > 2) return false;
    if (version == 1) {
        uint8_t skipped[16];
        if (!readExact(stream, skipped, 16)) return true;  // nothing but the header: no records
    }
    // the whole stream is read before the page is touched: a damaged one changes nothing
    std::vector<Record> records;
    for (;;) {
        Record r;
        r.kind = readKind(stream);
        if (r.kind == kPageInputEnd) break;
        if (!knownKind(r.kind)) return false;
        // Taken after the kind and before the id, which is where the store has to start reading a
        // control's record.
        r.body = position(stream);
        if (!readBody(stream, r)) return false;
        records.push_back(std::move(r));
    }
    // The store's reads move the stream, so the place behind the end mark is kept for the last
    // seek.
    const uint64_t end = position(stream);
    for (const Record& r : records) {
        if (r.kind == kPageInputControl) {
            // the store reads this record's body itself
            seekTo(stream, r.body);
            // The control goes to the document as a whole; the limit given by "within" holds only
            // for the other kinds.
            ReadPageWhenReady(document, stream);
            continue;
        }
        auto e = FindPageInputElement(document, r.id, within);
        // A field the page no longer has is passed over, and the remaining records still apply.
        if (!e) continue;
        switch (r.kind) {
        case kPageInputText:
            if (auto input = HtmlQuery<IHTMLInputElement>(e, IID_IHTMLInputElement)) input->put_value(CComBSTR(r.value.GetString()));
            break;
        case kPageInputTextArea:
            if (auto area = HtmlQuery<IHTMLTextAreaElement>(e, IID_IHTMLTextAreaElement))
                area->put_value(CComBSTR(r.value.GetString()));
            break;
        case kPageInputOption:
            if (auto input = HtmlQuery<IHTMLInputElement>(e, IID_IHTMLInputElement)) {
                VARIANT_BOOL on = VARIANT_FALSE;
                input->get_checked(&on);
                // Set only when it differs, so an option already in the stored state is not
                // touched.
                if ((on != VARIANT_FALSE) != r.on) input->put_checked(r.on ? VARIANT_TRUE : VARIANT_FALSE);
            }
            break;
        case kPageInputButton:
            break;  // the page decides its buttons' state
        case kPageInputSelect:
            if (auto select = HtmlQuery<IHTMLSelectElement>(e, IID_IHTMLSelectElement)) select->put_selectedIndex(r.index);
            break;
        case kPageInputHtmlEdit:
            // only into the page's editing frame, which runs no scripts
            if (auto editor = editingControl(e)) editor->put_DocumentHTML(CComBSTR(r.value.GetString()));
            break;
        default: break;
        }
    }
    // The caller finds the stream right behind the page's records, whatever the store read in
    // between.
    seekTo(stream, end);
    return true;
}
