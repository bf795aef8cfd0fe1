/*
 * Turns a loaded course page into static HTML in place. RewriteCoursePage fetches the collection
 * of the document's elements and hands it to four passes in turn: text areas, inputs, selects and
 * embedded table controls. In general a pass puts the value in front of its element, and the first
 * three then take out what they handled, while the objects stay. The tag collections are live, so
 * a pass has to keep its index in step with elements that vanish during the walk. Only the table
 * pass waits, on the caller's clock or on a real one.
 */
#include "shell/pagefreeze.h"

#include "framework/uihelpers.h"
#include "framework/xmldocument.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/kernel.h"
#include "shell/htmldoc.h"

#include <algorithm>

DWORD CTableWaitClock::GetTicks() { return win32::GetTickCount(); }
void CTableWaitClock::Sleep(DWORD ms) { win32::Sleep(ms); }
// The leading :: picks the global function; without it the method would call itself without end.
void CTableWaitClock::PumpMessages() { ::PumpMessages(); }

namespace {

// The limit holds for one control, not for the page: three controls that never get ready take
// about 90 seconds.
constexpr DWORD kTableWaitMs = 30000;
constexpr DWORD kTablePollMs = 100;
constexpr LONG kReadyStateComplete = 4;
// A page's rows and sizes are outside input: beyond these the print would only grow, and a
// page could make the program build gigabytes of filler.
constexpr long kMaxBlankLines = 1000;
constexpr long kMaxFieldWidth = 1000;

// A negative width gives an empty string, since the repeat count must not go below zero.
CString underscores(long width) { return CString(u'_', static_cast<int>(width < 0 ? 0 : width)); }

bool sameElement(IHTMLElement* a, IHTMLElement* b)
{
    // COM fixes one pointer per object only for IUnknown, so two IHTMLElement pointers to one
    // element may differ. A null on either side gives false, which freezeTextAreas needs when the
    // collection has become too short for its index.
    CComPtr<IUnknown> ua, ub;
    if (a) a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    if (b) b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    return ua && ua == ub;
}

CString tagName(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_tagName(&b);
    return CString(b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view());
}

// Gives 0 for a null element or one that is no text area; freezeTextAreas turns 0 into three
// lines.
long rowsOf(IHTMLElement* element)
{
    CComPtr<IHTMLTextAreaElement> area;
    LONG rows = 0;
    if (element && SUCCEEDED(element->QueryInterface(IID_IHTMLTextAreaElement, reinterpret_cast<void**>(&area))))
        area->get_rows(&rows);
    return rows;
}

CString textAreaValue(IHTMLElement* element)
{
    CComPtr<IHTMLTextAreaElement> area;
    CComBSTR b;
    if (element && SUCCEEDED(element->QueryInterface(IID_IHTMLTextAreaElement, reinterpret_cast<void**>(&area))))
        area->get_value(&b);
    return CString(b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view());
}

template <class T>
long sizeOf(IHTMLElement* element, REFIID iid)
{
    CComPtr<T> e;
    LONG size = 0;
    if (element && SUCCEEDED(element->QueryInterface(iid, reinterpret_cast<void**>(&e)))) e->get_size(&size);
    return size;
}

// The value replaces the whole content of the grandparent when the text area stands in a span,
// otherwise it goes in front of the area. Areas of the second sort stay until the last loop, so
// the walk's index holds for them.
void freezeTextAreas(IHTMLElementCollection* all)
{
    auto areas = GetTaggedElements(all, u"textarea");
    long count = HtmlCollectionLength(areas);
    for (long i = 0; i < count; ++i) {
        CComPtr<IHTMLElement> area = HtmlCollectionItem(areas, i);
        if (!area) continue;  // past the end of the live collection
        CComPtr<IHTMLElement> parent = HtmlGetParentElement(area);
        CComPtr<IHTMLElement> grandparent = HtmlGetParentElement(parent);
        CString html;
        CString value = textAreaValue(area);
        if (value.IsEmpty()) {
            long rows = rowsOf(area);
            if (rows == 0) rows = 3;
            rows = std::min(rows, kMaxBlankLines);
            for (long r = 0; r < rows; ++r) html += u"<P class=\"blankline\"></P>";
        } else {
            // The value goes in as HTML, so it is escaped: a typed angle bracket would otherwise
            // start a tag.
            html = HtmlEscapeText(value);
        }
        const CString grandTag = tagName(grandparent);
        // the grandparent of a span standing directly in the body is the whole page: the text
        // then goes in front of the text area like everywhere else
        if (tagName(parent) == u"SPAN" && grandparent && grandTag != u"BODY" && grandTag != u"HTML") {
            grandparent->put_innerHTML(CComBSTR(u""));
            grandparent->put_innerHTML(CComBSTR(html.GetString()));
            // the text areas that went with the old content shift the later ones down
            if (!sameElement(HtmlCollectionItem(areas, i), area)) {
                count = HtmlCollectionLength(areas);
                --i;
            }
        } else {
            HtmlInsertAdjacentHtml(area, u"beforeBegin", html);
        }
    }
    // Item 0 is taken each time because the collection shrinks. A failed removal has to end the
    // loop, as the length would no longer fall.
    while (HtmlCollectionLength(areas) > 0)
        if (!HtmlRemoveElement(HtmlCollectionItem(areas, 0))) break;
}

void freezeInputs(IHTMLElementCollection* all)
{
    auto inputs = GetTaggedElements(all, u"input");
    long count = HtmlCollectionLength(inputs);
    for (long i = 0; i < count; ++i) {
        CComPtr<IHTMLElement> input = HtmlCollectionItem(inputs, i);
        if (!input) continue;
        const CString type = HtmlGetInputType(input);
        bool remove = false;
        if (type == u"text") {
            // A size of 20 gives a width of 22, a missing size gives 2, and 5000 is cut to 1002.
            const long width = std::min(sizeOf<IHTMLInputElement>(input, IID_IHTMLInputElement), kMaxFieldWidth) + 2;
            CString value = HtmlGetInputValue(input);
            CString html;
            if (value.IsEmpty()) {
                html = underscores(width);
            } else {
                // Padding comes before escaping, so the width counts visible characters and not
                // entities. With a width of 22, "abc" gets 19 underscores; a longer value is kept
                // whole.
                if (value.GetLength() < width) value += underscores(width - value.GetLength());
                html = u"<nobr>" + HtmlEscapeText(value) + u"</nobr>";
            }
            HtmlInsertAdjacentHtml(input, u"beforeBegin", html);
            remove = true;
        } else if (type == u"button") {
            // A button leaves no text behind. Types other than these two, such as check boxes,
            // stay in the page.
            remove = true;
        }
        // The next input has moved into this index, so the index steps back. After a failed
        // removal both numbers stay and the walk goes on.
        if (remove && HtmlRemoveElement(input)) {
            --i;
            --count;
        }
    }
}

void freezeSelects(IHTMLElementCollection* all)
{
    auto selects = GetTaggedElements(all, u"select");
    // The count can be fixed here: the loop only inserts text, and the selects go afterwards.
    const long count = HtmlCollectionLength(selects);
    for (long i = 0; i < count; ++i) {
        CComPtr<IHTMLElement> element = HtmlCollectionItem(selects, i);
        CComPtr<IHTMLSelectElement> select;
        if (!element || FAILED(element->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&select))))
            continue;
        const long width = std::min(sizeOf<IHTMLSelectElement>(element, IID_IHTMLSelectElement), kMaxFieldWidth) + 2;
        LONG selected = -1;
        select->get_selectedIndex(&selected);
        CString value;
        if (selected <= 0) {
            // nothing chosen counts as the first, the blank entry
            value = underscores(width);
        } else {
            CComPtr<IDispatch> option;
            select->item(CComVariant(selected), CComVariant(static_cast<LONG>(0)), &option);
            CComPtr<IHTMLElement> o;
            if (option) option->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&o));
            value = HtmlGetInnerText(o);
        }
        // Inserted as text and not as HTML, so the value needs no escaping.
        if (!value.IsEmpty()) HtmlInsertAdjacentText(element, u"beforeBegin", value);
    }
    while (HtmlCollectionLength(selects) > 0)
        if (!HtmlRemoveElement(HtmlCollectionItem(selects, 0))) break;
}

bool isTableControl(IHTMLElement* object)
{
    CString id = HtmlGetInputType(object);
    return id.CompareNoCase(kTableControlClassId) == 0;
}

LONG readyState(IDispatch* control)
{
    CComVariant state;
    // controls declare it as a property or as a method: ask the way scripts do, so either answers
    if (FAILED(DispatchInvokeByName(control, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &state, u"GetReadyState", 0,
                                    nullptr)))
        return -1;
    // The state may come back in another type, so it is converted. The -1 for a failure never
    // equals the complete state, and the caller keeps waiting until its time is up.
    CComVariant n;
    if (FAILED(VariantChangeType(&n, &state, 0, VT_I4))) return -1;
    return n.lVal;
}

void freezeTables(IHTMLElementCollection* all, CTableWaitClock& clock)
{
    auto objects = GetTaggedElements(all, u"object");
    const long count = HtmlCollectionLength(objects);
    for (long i = 0; i < count; ++i) {
        CComPtr<IHTMLElement> object = HtmlCollectionItem(objects, i);
        if (!object || !isTableControl(object)) continue;
        CComPtr<IDispatch> control = HtmlGetObject(object);
        if (!control) continue;
        const DWORD start = clock.GetTicks();
        LONG state;
        for (;;) {
            // Messages are pumped on both sides of the sleep so that work the control does through
            // this thread's queue can go on. A control that is ready leaves without sleeping.
            state = readyState(control);
            clock.PumpMessages();
            if (state != kReadyStateComplete) clock.Sleep(kTablePollMs);
            clock.PumpMessages();
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
            // 0x00000100 it is 0x200, or 512 ms.
            if (state == kReadyStateComplete || static_cast<DWORD>(clock.GetTicks() - start) >= kTableWaitMs) break;
        }
        if (state == kReadyStateComplete) {
            CComVariant html;
            // The string member may be read only when the type is VT_BSTR; another result adds
            // nothing to the page.
            if (SUCCEEDED(DispatchInvokeByName(control, DISPATCH_METHOD, &html, u"CreateHtml", 0, nullptr)) &&
                html.vt == VT_BSTR)
                HtmlInsertAdjacentHtml(object, u"beforeBegin", CString(html.bstrVal));
        } else {
            AfxMessageBox(u"Cellaris could not create HTML-table (Timeout).", MB_OK);
        }
    }
}

}  // namespace

// Each pass fetches its own tag collection, so inputs and selects that went with a replaced
// grandparent are not met again.
void RewriteCoursePage(IHTMLDocument2* document, CTableWaitClock* clock)
{
    CTableWaitClock real;
    CComPtr<IHTMLElementCollection> all = HtmlDocumentGetAll(document);
    if (!all) return;
    freezeTextAreas(all);
    freezeInputs(all);
    freezeSelects(all);
    freezeTables(all, clock ? *clock : real);
}
