/*
 * Checks the DOM port through the COM interfaces a caller would use, and the JSON reader and piece
 * joiner on their own. A test loads a snapshot or markup, finds elements with the small helpers
 * below, changes them and reads the result back. The journal tests carry those changes to a second
 * port loaded from the same snapshot, since a journal applies only to the snapshot id it names.
 */
#include "platform/mshtml/dom_port.h"
#include "platform/mshtml/json_reader.h"
#include "platform/mshtml/snapshot_pieces.h"

#include <gtest/gtest.h>

#include <string>

using mshtml::DomPort;

namespace {

// The length comes from the BSTR itself, so embedded zeros survive; a null BSTR compares equal to
// an empty string.
std::u16string str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

CComBSTR bstr(const char16_t* s) { return CComBSTR(s); }

CComVariant num(LONG n) { return CComVariant(n); }

// Gives a null pointer when the object is null or lacks the interface, so tests can also use it to
// check that an element is not of some kind.
template <class T>
CComPtr<T> as(IUnknown* u, REFIID iid)
{
    CComPtr<T> p;
    if (u) u->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

// The empty second variant means no sub-index. A failed lookup is reported but does not stop the
// test, and the result is then null.
CComPtr<IHTMLElement> item(IHTMLElementCollection* c, LONG i)
{
    CComPtr<IDispatch> d;
    EXPECT_EQ(c->item(num(i), CComVariant(), &d), S_OK);
    return as<IHTMLElement>(d, IID_IHTMLElement);
}

// The collection returned is live: tests fetch it once, change the tree and ask the same object
// again. Callers pass tag names in either case.
CComPtr<IHTMLElementCollection> tags(IHTMLDocument2* doc, const char16_t* tag)
{
    CComPtr<IHTMLElementCollection> all;
    doc->get_all(&all);
    CComPtr<IDispatch> d;
    all->tags(CComVariant(tag), &d);
    return as<IHTMLElementCollection>(d, IID_IHTMLElementCollection);
}

LONG length(IHTMLElementCollection* c)
{
    // No collection has length -1, so a call that fills in nothing cannot pass for an empty
    // collection.
    LONG n = -1;
    c->get_length(&n);
    return n;
}

std::u16string attr(IHTMLElement* e, const char16_t* name)
{
    CComVariant v;
    // Flag 2 asks for the value as text, as the markup has it, rather than a converted property
    // value. A missing attribute comes out as "<null>", which keeps it apart from an empty one.
    e->getAttribute(bstr(name), 2, &v);
    return v.vt == VT_BSTR ? str(v.bstrVal) : u"<null>";
}

std::u16string id(IHTMLElement* e)
{
    CComBSTR b;
    e->get_id(&b);
    return str(b);
}

std::u16string html(IHTMLElement* e)
{
    CComBSTR b;
    e->get_innerHTML(&b);
    return str(b);
}

// A page as the script sends it: a form whose second control sits outside it (form attribute).
const char* kSnapshot = R"({"v":2,"sid":7,"url":"pkg://c/p1.htm","n":[
 [-1,"HTML"],
 [0,"HEAD"],
 [0,"BODY"],
 [2,"DIV",["id","Q1"]],
 [3,"FORM",["name","FQ1","id","FQ1"]],
 [4,"INPUT",["type","radio","name","r","id","a"],["on",1,"radio"],4],
 [4,"INPUT",["type","radio","name","r","id","b"],["on",0],4],
 [4,"SELECT",["name","s"],[1,0],4],
 [7,"OPTION",null,["x",0]],
 [8,3,"first"],
 [7,"OPTION",null,["y",1]],
 [10,3,"second"],
 [2,"TEXTAREA",["name","ta","rows","0"],["typed \ud83d\ude00 text",0],4],
 [2,"SPAN",["id","HQ1","class","fb"]],
 [13,3,"a < b & \"c\""],
 [2,8," note "]
]})";

// Rows of "n" are numbered from 0, and a row's first item is its parent's number: in kSnapshot the
// FORM is row 4, its controls are rows 5, 6, 7 and 12, and the trailing comment is row 15. A
// control's last item is the row of its owning form.
std::unique_ptr<DomPort> load(const char* text = kSnapshot)
{
    std::string error;
    auto port = DomPort::FromSnapshot(text, error);
    EXPECT_TRUE(port) << error;
    return port;
}

}  // namespace

TEST(DomPort, SnapshotGivesDocumentFormsAndLiveState)
{
    auto port = load();
    auto doc = port->Document();
    CComBSTR url;
    doc->get_URL(&url);
    EXPECT_EQ(str(url), u"pkg://c/p1.htm");

    CComPtr<IHTMLElementCollection> forms;
    doc->get_forms(&forms);
    ASSERT_EQ(length(forms), 1);
    auto form = as<IHTMLFormElement>(item(forms, 0), IID_IHTMLFormElement);
    ASSERT_TRUE(form);
    LONG n = 0;
    form->get_length(&n);
    EXPECT_EQ(n, 4);  // the text area outside the form belongs to it through its owner
    CComPtr<IDispatch> d;
    // Controls are counted from 0 in document order: radio a, radio b, the select, then the text
    // area at 3.
    form->item(num(3), CComVariant(), &d);
    EXPECT_EQ(attr(as<IHTMLElement>(d, IID_IHTMLElement), u"name"), u"ta");

    auto ta = as<IHTMLTextAreaElement>(d, IID_IHTMLTextAreaElement);
    CComBSTR v;
    ta->get_value(&v);
    EXPECT_EQ(str(v), u"typed \U0001F600 text");
    LONG rows = -1;
    ta->get_rows(&rows);
    // A rows attribute of "0" is reported as it stands, not replaced by a default; the start value
    // -1 shows that the call wrote something.
    EXPECT_EQ(rows, 0);

    auto radioB = as<IHTMLInputElement>(item(tags(doc, u"input"), 1), IID_IHTMLInputElement);
    VARIANT_BOOL checked = VARIANT_TRUE;
    radioB->get_checked(&checked);
    EXPECT_EQ(checked, VARIANT_FALSE);

    auto select = as<IHTMLSelectElement>(item(tags(doc, u"SELECT"), 0), IID_IHTMLSelectElement);
    // Starts at -2 because -1 is a real answer, meaning that no option is selected.
    LONG si = -2;
    select->get_selectedIndex(&si);
    EXPECT_EQ(si, 1);
    CComPtr<IDispatch> opt;
    // The index just read is used to fetch the option, so index and option list must agree: 1
    // leads to the option whose text is "second".
    select->item(num(si), CComVariant(), &opt);
    CComBSTR text;
    as<IHTMLElement>(opt, IID_IHTMLElement)->get_innerText(&text);
    EXPECT_EQ(str(text), u"second");

    auto span = item(tags(doc, u"span"), 0);
    // Serialized text escapes < and &, while quotes stay plain because they need escaping only
    // inside attribute values.
    EXPECT_EQ(html(span), u"a &lt; b &amp; \"c\"");
    CComBSTR tag;
    span->get_tagName(&tag);
    EXPECT_EQ(str(tag), u"SPAN");
    EXPECT_EQ(attr(span, u"missing"), u"<null>");
    // a div is no input
    EXPECT_FALSE(as<IHTMLInputElement>(span, IID_IHTMLInputElement));
}

TEST(DomPort, NamedItemsMatchIdOrNameAndIndex)
{
    auto port = DomPort::FromHtml(u"<p id=\"x\">1</p><b name=\"x\">2</b><i id=\"y\">3</i>");
    CComPtr<IHTMLElementCollection> all;
    port->Document()->get_all(&all);
    CComPtr<IDispatch> d;
    // The second argument picks among the matches: P matches "x" by id and B by name, so index 1
    // is B.
    all->item(CComVariant(u"x"), num(1), &d);
    CComBSTR tag;
    as<IHTMLElement>(d, IID_IHTMLElement)->get_tagName(&tag);
    EXPECT_EQ(str(tag), u"B");
    // The pointer is emptied before its address is passed again; otherwise the old reference could
    // leak, or a lookup that finds nothing could seem to have found the previous element.
    d.Release();
    all->item(CComVariant(u"x"), CComVariant(), &d);  // several: a collection of them
    auto several = as<IHTMLElementCollection>(d, IID_IHTMLElementCollection);
    ASSERT_TRUE(several);
    EXPECT_EQ(length(several), 2);
    d.Release();
    // A name with a single match gives the element itself, not a collection of one.
    all->item(CComVariant(u"y"), CComVariant(), &d);
    EXPECT_TRUE(as<IHTMLElement>(d, IID_IHTMLElement));
    d.Release();
    all->item(CComVariant(u"none"), CComVariant(), &d);
    EXPECT_FALSE(d);
    all->item(num(99), CComVariant(), &d);
    EXPECT_FALSE(d);
    // the collection of one name follows renaming
    item(several, 0)->put_id(bstr(u"renamed"));
    // P no longer has the id "x", which leaves only B, matched by its name.
    EXPECT_EQ(length(several), 1);
}

TEST(DomPort, CollectionsAreLiveAndFragmentsAreSeenAtOnce)
{
    auto port = DomPort::FromHtml(u"<div id=\"d\"><textarea>1</textarea><textarea>2</textarea></div>");
    auto doc = port->Document();
    // Fetched once and asked again after each change below; the expected lengths 2, 1, 2 and 0
    // hold only if the collection follows the tree.
    auto areas = tags(doc, u"textarea");
    ASSERT_EQ(length(areas), 2);
    auto first = item(areas, 0);
    CComPtr<IHTMLDOMNode> node = as<IHTMLDOMNode>(first, IID_IHTMLDOMNode);
    CComPtr<IHTMLDOMNode> gone;
    ASSERT_EQ(node->removeNode(VARIANT_TRUE, &gone), S_OK);
    EXPECT_EQ(length(areas), 1);

    auto div = item(tags(doc, u"div"), 0);
    ASSERT_EQ(div->insertAdjacentHTML(bstr(u"beforeEnd"), bstr(u"<textarea id=\"n\">3</textarea> tail")), S_OK);
    EXPECT_EQ(length(areas), 2);
    // The new text area goes in after the one that was left, so it takes index 1.
    EXPECT_EQ(id(item(areas, 1)), u"n");
    EXPECT_EQ(html(div), u"<textarea>2</textarea><textarea id=\"n\">3</textarea> tail");

    div->put_innerHTML(bstr(u"<p class=\"blankline\"></p>x &amp; y"));
    // Setting innerHTML replaces all children, including both text areas.
    EXPECT_EQ(length(areas), 0);
    // The empty paragraph keeps its end tag and the ampersand is escaped again, so the markup
    // reads back exactly as it was set.
    EXPECT_EQ(html(div), u"<p class=\"blankline\"></p>x &amp; y");
    CComPtr<IHTMLElement> parent;
    item(tags(doc, u"p"), 0)->get_parentElement(&parent);
    EXPECT_EQ(id(parent), u"d");
    // An unknown position word is refused with an error instead of being taken for one of the
    // known places.
    EXPECT_EQ(div->insertAdjacentHTML(bstr(u"sideways"), bstr(u"x")), E_INVALIDARG);
}

TEST(DomPort, CollectionsFollowTextAndElementChangesAndEveryFormKeepsItsControls)
{
    auto port = DomPort::FromHtml(u"<form id=\"a\"><input id=\"a1\"><input id=\"a2\"></form><p id=\"h\"></p>"
                                  u"<form id=\"b\"><select id=\"b1\"></select></form><form id=\"c\"></form>");
    auto doc = port->Document();
    CComPtr<IHTMLElementCollection> all, forms;
    doc->get_all(&all);
    doc->get_forms(&forms);
    // Counted while the paragraph is still empty; each round replaces its whole content, so the
    // count must return to this number and not add up.
    const LONG before = length(all);
    auto h = item(tags(doc, u"p"), 0);
    // text alone adds no element; an element comes in at once and goes again
    for (const char16_t* text : {u"Correct!", u"<span id=\"s\">Right</span>", u"Wrong &amp; again", u""}) {
        ASSERT_EQ(h->put_innerHTML(bstr(text)), S_OK);
        // Only the second text holds a span, so the expected counts run before, before + 1,
        // before, before.
        const bool element = std::u16string_view(text).find(u"<span") != std::u16string_view::npos;
        EXPECT_EQ(length(all), before + (element ? 1 : 0)) << (element ? "element" : "text");
        CComVariant s(u"s");
        CComPtr<IDispatch> found;
        // Index 0 asks for the first match, which gives an element or nothing. The name lookup
        // must follow the tree just as the count does, with no trace of the removed span in later
        // rounds.
        all->item(s, CComVariant(0), &found);
        EXPECT_EQ(found != nullptr, element) << (element ? "element" : "text");
    }
    // every form's controls, whichever form is asked first, and again after a control moved
    auto controls = [&](LONG f) {
        // Lists the ids of one form's controls in order, each followed by a space, so a missing,
        // extra or misplaced control shows in a single comparison.
        auto form = as<IHTMLFormElement>(item(forms, f), IID_IHTMLFormElement);
        LONG n = 0;
        form->get_length(&n);
        std::u16string ids;
        for (LONG i = 0; i < n; ++i) {
            CComPtr<IDispatch> d;
            form->item(num(i), num(0), &d);
            ids += id(as<IHTMLElement>(d, IID_IHTMLElement)) + u" ";
        }
        return ids;
    };
    // The middle form is asked first, then the first and the empty last one: an answer for one
    // form must not disturb or stand in for another's.
    EXPECT_EQ(controls(1), u"b1 ");
    EXPECT_EQ(controls(0), u"a1 a2 ");
    EXPECT_EQ(controls(2), u"");
    auto form2 = item(forms, 2);
    ASSERT_EQ(form2->put_innerHTML(bstr(u"<input id=\"c1\">")), S_OK);
    EXPECT_EQ(controls(2), u"c1 ");
    // The first form is asked again after the third one changed, so its list must have survived
    // the change elsewhere.
    EXPECT_EQ(controls(0), u"a1 a2 ");
}

TEST(DomPort, JournalReplayedOnTheSnapshotGivesTheSamePage)
{
    auto port = load();
    auto doc = port->Document();
    // changes of every kind, one naming a node that the journal itself made
    auto span = item(tags(doc, u"span"), 0);
    // From here on the order matters: each change builds on the tree left by the one before, and
    // the journal has to repeat them in that order.
    span->put_className(bstr(u"right"));
    span->put_innerHTML(bstr(u"<b id=\"made\">ok</b>"));
    // The text lands behind the bold element but still inside the span. That element is in no
    // snapshot row, so the journal needs its own way to name it.
    item(tags(doc, u"b"), 0)->insertAdjacentText(bstr(u"afterEnd"), bstr(u" \U0001F600\n"));
    // Radio a starts checked and shares the name "r" with this one, so the change touches two
    // controls.
    as<IHTMLInputElement>(item(tags(doc, u"input"), 1), IID_IHTMLInputElement)->put_checked(VARIANT_TRUE);
    as<IHTMLSelectElement>(item(tags(doc, u"select"), 0), IID_IHTMLSelectElement)->put_selectedIndex(0);
    as<IHTMLTextAreaElement>(item(tags(doc, u"textarea"), 0), IID_IHTMLTextAreaElement)->put_value(bstr(u"new"));
    auto b = item(tags(doc, u"b"), 0);
    b->setAttribute(bstr(u"title"), CComVariant(u"t\"q"), 0);
    // The text area whose value was set a moment ago is removed, so the journal holds a change to
    // a node that a later entry takes away.
    as<IHTMLDOMNode>(item(tags(doc, u"textarea"), 0), IID_IHTMLDOMNode)->removeNode(VARIANT_TRUE, nullptr);

    // the option buttons of a group: checking one unchecks the other
    VARIANT_BOOL on = VARIANT_TRUE;
    as<IHTMLInputElement>(item(tags(doc, u"input"), 0), IID_IHTMLInputElement)->get_checked(&on);
    EXPECT_EQ(on, VARIANT_FALSE);

    ASSERT_TRUE(port->HasChanges());
    // A fresh copy of the same snapshot, because the journal names its nodes relative to that
    // state and that snapshot id.
    auto replay = load();
    std::string error;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int dropped = -1;
    ASSERT_TRUE(replay->ApplyJournal(port->Journal(), error, &dropped)) << error;
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(replay->OuterHtml(), port->OuterHtml());
    // The snapshot is compared as well as the markup because it also carries control state, such
    // as checked and selected items.
    EXPECT_EQ(replay->ToSnapshot(), port->ToSnapshot());
}

TEST(DomPort, StaleChangesAreDroppedNeverMisdirected)
{
    auto port = load();
    auto doc = port->Document();
    auto span = item(tags(doc, u"span"), 0);
    span->put_innerText(bstr(u"feedback"));
    const std::string journal = port->Journal();

    // meanwhile the page gave the element another id: the change must not land elsewhere
    auto page = load();
    // The journal was recorded while this span still had the id HQ1.
    item(tags(page->Document(), u"span"), 0)->put_id(bstr(u"other"));
    std::string error;
    int dropped = 0;
    // A stale change does not make the whole call fail: it returns true and reports the skipped
    // entry through the count.
    ASSERT_TRUE(page->ApplyJournal(journal, error, &dropped)) << error;
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(html(item(tags(page->Document(), u"span"), 0)), u"a &lt; b &amp; \"c\"");

    // a journal of another snapshot is refused whole
    std::string other = journal;
    // The text "sid":7 is seven characters long, quotes included, so the replacement alters only
    // the snapshot id.
    other.replace(other.find("\"sid\":7"), 7, "\"sid\":8");
    EXPECT_FALSE(page->ApplyJournal(other, error));
    // Here the id matches, but the single entry gives neither a target nor a value.
    EXPECT_FALSE(page->ApplyJournal("{\"v\":1,\"sid\":7,\"ops\":[{\"op\":\"value\"}]}", error));
}

TEST(DomPort, ControlsMayNameALaterForm)
{
    // The input is row 2 and names row 3 as its form. An owner may thus point forward, whereas a
    // parent must be an earlier row.
    const char* text = R"({"v":2,"sid":3,"url":"","n":[[-1,"HTML"],[0,"BODY"],
        [1,"INPUT",["form","f","name","early"],["1"],3],
        [1,"FORM",["id","f"]]]})";
    auto port = load(text);
    CComPtr<IHTMLElementCollection> forms;
    port->Document()->get_forms(&forms);
    auto form = as<IHTMLFormElement>(item(forms, 0), IID_IHTMLFormElement);
    LONG n = 0;
    form->get_length(&n);
    EXPECT_EQ(n, 1);
    std::string error;
    auto again = DomPort::FromSnapshot(port->ToSnapshot(), error);
    ASSERT_TRUE(again) << error;
    // The port writes the state in full: ["1"] comes back as ["1",0,"text"], with flags and type
    // filled in, and the forward owner 3 is kept.
    EXPECT_NE(port->ToSnapshot().find(R"([1,"INPUT",["form","f","name","early"],["1",0,"text"],3])"), std::string::npos);
}

// Members in any order, unknown members and node items skipped, left-off items at their
// defaults: an input's type from its attribute, an option's selection from its markup.
TEST(DomPort, SnapshotItemsLeftOffTakeTheirDefaults)
{
    const char* text = R"({"n":[[-1,"HTML"],[0,"BODY",null,null,null,null,{"later":[1]}],
        [1,"INPUT",["TYPE","CheckBox","id","c"],["on",3]],
        [1,"INPUT",["type","bogus","id","t"],["x"]],
        [1,"INPUT",["type","text","id","n"],["5",0,"number"]],
        [1,"INPUT",["id","plain"]],
        [1,"SELECT",null,[-1,2]],
        [6,"OPTION",["selected",""]],
        [1,3,"tail",{"later":1}]],
        "extra":{"x":[1,2,{"y":null}]},"url":"pkg://c/o.htm","sid":4,"v":2})";
    auto port = load(text);
    ASSERT_TRUE(port);
    // The id stands after the node list in the text, so members must be accepted in whatever order
    // they come.
    EXPECT_EQ(port->SnapshotId(), 4);
    auto inputs = tags(port->Document(), u"INPUT");
    ASSERT_EQ(length(inputs), 4);
    struct Case
    {
        LONG index;
        const char16_t* type;
        VARIANT_BOOL checked, disabled;
    };
    // In an input's state, flag 1 is checked and 2 is disabled, so 3 gives both. The type comes
    // from the state if it is there, as "number" wins over the attribute "text"; then from the
    // attribute, found as TYPE and lowered to "checkbox"; and else it is "text". An unknown type
    // such as "bogus" is reported as written.
    for (Case c : {Case{0, u"checkbox", VARIANT_TRUE, VARIANT_TRUE}, Case{1, u"bogus", VARIANT_FALSE, VARIANT_FALSE},
                   Case{2, u"number", VARIANT_FALSE, VARIANT_FALSE}, Case{3, u"text", VARIANT_FALSE, VARIANT_FALSE}}) {
        auto in = as<IHTMLInputElement>(item(inputs, c.index), IID_IHTMLInputElement);
        CComBSTR type;
        in->get_type(&type);
        EXPECT_EQ(str(type), c.type) << c.index;
        // The value 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that writes
        // nothing fails the comparison.
        VARIANT_BOOL checked = 2, disabled = 2;
        in->get_checked(&checked);
        in->get_disabled(&disabled);
        EXPECT_EQ(checked, c.checked) << c.index;
        EXPECT_EQ(disabled, c.disabled) << c.index;
    }
    auto select = as<IHTMLSelectElement>(item(tags(port->Document(), u"SELECT"), 0), IID_IHTMLSelectElement);
    LONG si = 0;
    select->get_selectedIndex(&si);
    // The state [-1,2] means no selection and disabled. The -1 holds even though the option below
    // is marked selected in its markup.
    EXPECT_EQ(si, -1);
    VARIANT_BOOL disabled = VARIANT_FALSE;
    select->get_disabled(&disabled);
    EXPECT_EQ(disabled, VARIANT_TRUE);
    auto option = as<IHTMLOptionElement>(item(tags(port->Document(), u"OPTION"), 0), IID_IHTMLOptionElement);
    VARIANT_BOOL selected = VARIANT_FALSE;
    option->get_selected(&selected);
    // The option has no state of its own, so its selected attribute decides.
    EXPECT_EQ(selected, VARIANT_TRUE);
    // what the port writes reads back the same
    std::string error;
    auto again = DomPort::FromSnapshot(port->ToSnapshot(), error);
    ASSERT_TRUE(again) << error;
    // The written text spells out what the input left off, so the comparison is between two
    // written forms, not with the text above.
    EXPECT_EQ(again->ToSnapshot(), port->ToSnapshot());
}

// A later call of an unchanged page sends only its controls' state, read on the page's last
// whole snapshot: what it names is replaced whole, the rest is the base's.
TEST(DomPort, StateOnABaseReplacesWhatItNames)
{
    std::string error;
    // Each "st" entry is a row of the base followed by that row's state: 6 is radio b, now
    // checked; 7 is the select, now at index 0 and disabled; 12 is the text area. The base number
    // 7 is the sid of kSnapshot.
    auto port = DomPort::FromSnapshot(
        R"({"v":2,"sid":8,"url":"pkg://c/p1.htm#b","base":7,"st":[[6,"on",1],[7,0,2],[12,"other"]]})", error, kSnapshot);
    ASSERT_TRUE(port) << error;
    EXPECT_EQ(port->SnapshotId(), 8);
    auto doc = port->Document();
    CComBSTR url;
    doc->get_URL(&url);
    // The address comes from the new text, not from the base, whose URL has no fragment.
    EXPECT_EQ(str(url), u"pkg://c/p1.htm#b");
    auto inputs = tags(doc, u"INPUT");
    VARIANT_BOOL a = VARIANT_FALSE, b = VARIANT_FALSE;
    as<IHTMLInputElement>(item(inputs, 0), IID_IHTMLInputElement)->get_checked(&a);
    as<IHTMLInputElement>(item(inputs, 1), IID_IHTMLInputElement)->get_checked(&b);
    EXPECT_EQ(a, VARIANT_TRUE);  // not named: as the base has it
    // Both radios of one group are now checked: state from a snapshot is taken as sent, while
    // put_checked would have unchecked the other.
    EXPECT_EQ(b, VARIANT_TRUE);
    auto select = as<IHTMLSelectElement>(item(tags(doc, u"SELECT"), 0), IID_IHTMLSelectElement);
    LONG si = -2;
    VARIANT_BOOL off = VARIANT_FALSE;
    select->get_selectedIndex(&si);
    select->get_disabled(&off);
    EXPECT_EQ(si, 0);
    EXPECT_EQ(off, VARIANT_TRUE);
    CComBSTR v;
    as<IHTMLTextAreaElement>(item(tags(doc, u"TEXTAREA"), 0), IID_IHTMLTextAreaElement)->get_value(&v);
    EXPECT_EQ(str(v), u"other");
    // the journal names this snapshot
    as<IHTMLTextAreaElement>(item(tags(doc, u"TEXTAREA"), 0), IID_IHTMLTextAreaElement)->put_value(CComBSTR(u"x"));
    // The id must be the new 8 and not the base's 7, since ApplyJournal refuses a journal that
    // names another snapshot.
    EXPECT_NE(port->Journal().find("\"sid\":8"), std::string::npos);

    // Rows of kSnapshot run from 0 to 15, so 16 does not exist, and row 9 is the text "first",
    // which has no control state. The last three mix a whole tree with a base, use version 1 and
    // leave out the id.
    const std::string bad[] = {
        R"({"v":2,"sid":8,"url":"","base":7,"st":[[16,"x"]]})",         // past the last node
        R"({"v":2,"sid":8,"url":"","base":7,"st":[[9,"x"]]})",          // a text node
        R"({"v":2,"sid":8,"url":"","base":7,"st":[[6,1]]})",            // a value that is no string
        R"({"v":2,"sid":8,"url":"","base":7,"st":[6]})",
        R"({"v":2,"sid":8,"url":"","st":[[6,"on"]]})",                  // no base named
        R"({"v":2,"sid":8,"url":"","base":7})",                         // no states
        R"({"v":2,"sid":8,"url":"","base":7,"st":[],"n":[[-1,"HTML"]]})",
        R"({"v":1,"sid":8,"url":"","base":7,"st":[]})",
        R"({"v":2,"url":"","base":7,"st":[]})",
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(DomPort::FromSnapshot(c, error, kSnapshot)) << c;
        EXPECT_FALSE(error.empty());
    }
    // The state text is well formed here; the broken base alone must make the load fail.
    EXPECT_FALSE(DomPort::FromSnapshot(R"({"v":2,"sid":8,"url":"","base":7,"st":[]})", error, "{"));
}

TEST(DomPort, MalformedSnapshotsAreRefused)
{
    const std::string deep = std::string(20, '[') + std::string(20, ']');
    std::string tooDeepTree = R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"])";
    // Row i has row i - 1 as its parent, so the elements form a single chain 1101 deep. The JSON
    // itself stays shallow and each row is valid, which leaves the depth of the tree as the only
    // reason to refuse it.
    for (int i = 1; i <= 1100; ++i) tooDeepTree += ",[" + std::to_string(i - 1) + ",\"DIV\"]";
    tooDeepTree += "]}";
    // Several rows differ in one place from a valid {"v":2,"sid":1,"url":"","n":[[-1,"HTML"]]}.
    // For example, [1,"BODY"] is row 1 and names itself as parent, [1,"B"] hangs under a text
    // node, owner 0 is the HTML element and owner 2 is past the end, and ["id"] is a name without
    // a value. In a raw string \xff stays as four characters, which is an escape JSON does not
    // have.
    const std::string cases[] = {
        "",
        "{",
        deep,
        R"({"v":1,"sid":1,"url":"","n":[[-1,"HTML"]]})",
        R"({"v":1,"sid":1,"url":"","n":[{"p":-1,"t":"HTML"}]})",
        R"({"v":2,"url":"","n":[[-1,"HTML"]]})",
        R"({"v":2,"sid":1,"n":[[-1,"HTML"]]})",
        R"({"sid":1,"url":"","n":[[-1,"HTML"]]})",
        R"({"v":2,"sid":1,"url":"","n":[]})",
        R"({"v":2,"sid":1,"url":"","n":[[0,"HTML"]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,3,"text first"]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[1,"BODY"]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,3,"t"],[1,"B"]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,"INPUT",null,null,0]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,"INPUT",null,null,2]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,"B",["id"]]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,"B",["id",1]]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML",["id","\xff"]]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"]]} x)",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"]}})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"}]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"]],"x":[1}})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,5,"x"]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,""]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0.5,"B"]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,"INPUT",null,["v","1"]]]})",
        R"({"v":2,"sid":1,"url":"","n":[[-1,"HTML"],[0,"SELECT",null,["0"]]]})",
        tooDeepTree,
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so a non-empty reason must come from this very case.
        std::string error;
        EXPECT_FALSE(DomPort::FromSnapshot(c, error)) << c.substr(0, 80);
        EXPECT_FALSE(error.empty());
    }
}

TEST(JsonReader, StringsRoundTripThroughEscapes)
{
    // Covers the characters that need escaping, a control character, a surrogate pair and a lone
    // surrogate, which has no valid UTF-8 form and must still come back unchanged.
    const std::u16string s = u"q\"\\/\n\x01 \u00e4 \U0001F600 \xD800 end";
    std::string text;
    mshtml::json::AppendString(text, s);
    mshtml::json::Value v;
    std::string error;
    ASSERT_TRUE(mshtml::json::Parse(text, v, error)) << error;
    EXPECT_EQ(v.string, s);
    ASSERT_TRUE(mshtml::json::Parse(R"(["\u00e4\ud83d\ude00", -1.5e2, true, null])", v, error));
    EXPECT_EQ(v.items[0].string, u"\u00e4\U0001F600");
    // -1.5e2 is -1.5 times 100.
    EXPECT_EQ(v.items[1].number, -150);
    // In order: trailing comma, leading zero, unknown escape, unclosed string, raw control
    // character, exponent without digits, lone minus, cut literal, and the overlong two-byte form
    // of zero.
    for (const char* bad : {"[1,]", "01", "\"\\x\"", "\"a", "[\"\x01\"]", "1e", "-", "tru", "\"\xc0\x80\""})
        EXPECT_FALSE(mshtml::json::Parse(bad, v, error)) << bad;
}

TEST(SnapshotPieces, JoinInOrderAndDropTheRest)
{
    mshtml::SnapshotPieces pieces;
    std::string error, json;
    const std::string whole = kSnapshot;
    const size_t half = whole.size() / 2;
    ASSERT_TRUE(pieces.Add(7, 0, 2, std::string_view(whole).substr(0, half), error));
    ASSERT_TRUE(pieces.Add(7, 1, 2, std::string_view(whole).substr(half), error));
    ASSERT_TRUE(pieces.Take(7, json, error));
    EXPECT_TRUE(DomPort::FromSnapshot(json, error)) << error;
    // The first Take emptied the store, so the same id now finds nothing.
    EXPECT_FALSE(pieces.Take(7, json, error));  // taken once

    struct Case
    {
        int k, of;
        int64_t sid;
    };
    // after a first piece of two: a repeat, a skip, another snapshot's second piece, a bad count
    for (Case c : {Case{0, 2, 7}, Case{1, 3, 7}, Case{1, 2, 8}, Case{2, 2, 7}, Case{1, 65, 7}}) {
        // Piece 0 clears whatever the previous round left, so each case starts from the same
        // state: snapshot 7, one of two pieces present.
        ASSERT_TRUE(pieces.Add(7, 0, 2, "{", error));
        if (c.k == 0) {
            ASSERT_TRUE(pieces.Add(c.sid, c.k, c.of, "{", error));  // a new start replaces the old
            // The repeated piece 0 restarted the count, so one piece of two is present and the
            // snapshot is incomplete.
            EXPECT_FALSE(pieces.Take(7, json, error));
            continue;
        }
        // {1,3,7} changes the count from 2 to 3, {1,2,8} the snapshot id; {2,2,7} is refused since
        // numbers end at 1, and {1,65,7} since 65 exceeds the limit of 64.
        EXPECT_FALSE(pieces.Add(c.sid, c.k, c.of, "}", error));
        // The refusal also dropped the good first piece, so nothing is left to take.
        EXPECT_FALSE(pieces.Take(7, json, error));
    }
    // Half of 16777216 plus 1 is 8388609 bytes: one such piece fits, two together are 2 bytes over
    // the limit.
    const std::string big(mshtml::SnapshotPieces::kMaxBytes / 2 + 1, ' ');
    ASSERT_TRUE(pieces.Add(9, 0, 3, big, error));
    EXPECT_FALSE(pieces.Add(9, 1, 3, big, error));
    EXPECT_FALSE(pieces.Take(9, json, error));
}
