// The page-input stream against hand-written bytes, and the file store keeping a page's inputs
// in the learner's compound file.
#include "shell/htmldoc.h"
#include "shell/pageinputs.h"
#include "shell/userdatastorage.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"

#include "shell/tests/le32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Low byte first, whatever the host's byte order: 11 becomes 0B 00. The cast to char drops the
// high bits, so no mask is needed.
std::string le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
// A counted string: byte count with the terminator, UTF-16LE text, zero unit.
std::string str(const std::string& ascii)
{
    // The count covers the zero unit as well: "Ann" gives 3 * 2 + 2 = 8, then six bytes of text
    // and two zero bytes. An empty text would still count 2.
    std::string b = le32(uint32_t(ascii.size() * 2 + 2));
    // Pairing the character with a zero byte is UTF-16LE for ASCII input alone; other characters
    // would need a real conversion.
    for (char c : ascii) b += std::string{c, '\0'};
    return b + std::string(2, '\0');
}
// Type 11 is VT_BOOL, and its value is a 16-bit VARIANT_BOOL, where true is all bits set (FF FF)
// rather than 1.
std::string boolVariant(bool on) { return le16(11) + (on ? std::string("\xFF\xFF", 2) : std::string(2, '\0')); }

// The same id appears three times: here, as bytes below, and as classid text in the two pages.
// Change them together, or the golden records stop matching.
const CLSID kPictClass{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
// The first three GUID fields are stored little-endian and the last eight bytes in written order,
// so 0x11223344 becomes 44 33 22 11 while 99 AA stays 99 AA.
const std::string kPictClassBytes("\x44\x33\x22\x11\x66\x55\x88\x77\x99\xAA\xBB\xCC\xDD\xEE\xF0\x01", 16);

// An embedded control that saves a text of its own into its stream.
struct Picture final : IDispatch, IPersistStreamInit
{
    // Starts at 1 for the fixture that holds the object, so balanced AddRef and Release calls by
    // the page and the store never bring it to zero.
    std::atomic<ULONG> refs{1};
    // What Save writes and, after a restore, what Load should have read back. A test may change it
    // before saving to tell its own bytes from the default.
    std::string state = "state-1";
    std::string loaded;
    // Makes Save leave by a C++ exception instead of a failed HRESULT, to drive the store's error
    // path.
    bool throwOnSave = false;
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // Both interfaces derive from IUnknown, so a plain cast to it would be ambiguous.
        // Answering IUnknown with the IDispatch pointer also keeps one identity for the object, as
        // COM requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) *out = static_cast<IDispatch*>(this);
        else if (IsEqualIID(iid, IID_IPersistStreamInit)) *out = static_cast<IPersistStreamInit*>(this);
        else {
            *out = nullptr;
            // The out pointer is nulled before a refusal, so a smart pointer filled through this
            // call stays empty and can be tested.
            return E_NOINTERFACE;
        }
        // The caller owns the pointer it receives and will release it, so the count goes up before
        // returning.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // lives on the test's stack
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT GetClassID(CLSID* c) override
    {
        *c = kPictClass;
        return S_OK;
    }
    // S_OK means "changed since the last save" here; S_FALSE would mean that there is nothing to
    // save.
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream* s) override
    {
        // Reads at most 64 bytes in one call, and `got` gives the real length. The states used
        // here are 7 and 6 bytes long; one over 64 would arrive cut off.
        char b[64];
        ULONG got = 0;
        s->Read(b, sizeof b, &got);
        loaded.assign(b, got);
        return S_OK;
    }
    HRESULT Save(IStream* s, BOOL) override
    {
        if (throwOnSave) AfxThrowMemoryException();
        // Raw bytes with no count or terminator: the stream's own size is the length, so the
        // stored stream must equal the state exactly.
        return s->Write(state.data(), ULONG(state.size()), nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT InitNew() override { return S_OK; }
};

// One element for each record kind, plus three that must leave no record: txtEmpty has no value,
// btnSpan has a button's id but is a span, and plain matches no kind. Ids in mixed case show that
// records carry them in lower case. Tests rely on the order of the elements, since records follow
// it.
const char16_t* kPage =
    u"<form><input id='TXT_Name' value='Ann'><textarea id='txtaNote'>hi</textarea><input id='txtEmpty'>"
    u"<object id='pictA' classid='clsid:11223344-5566-7788-99AA-BBCCDDEEF001'></object>"
    u"<input type='checkbox' id='optA' checked><input type='button' id='btnGo' disabled><span id='btnSpan'></span>"
    u"<select id='selectBoard'><option>a</option><option>b</option><option selected>c</option></select>"
    u"<object id='htmleditSketch' classid='clsid:2D360201-FFF5-11D1-8D03-00A0C959BC0A'></object>"
    u"<textarea id='txtarea1'>t</textarea><p id='plain'>p</p></form>";

// The same inputs as the page shows them before anything is restored.
const char16_t* kBlank =
    u"<form><input id='TXT_Name'><textarea id='txtaNote'></textarea><input id='txtEmpty'>"
    u"<object id='pictA' classid='clsid:11223344-5566-7788-99AA-BBCCDDEEF001'></object>"
    u"<input type='checkbox' id='optA'><input type='button' id='btnGo'><span id='btnSpan'></span>"
    u"<select id='selectBoard'><option>a</option><option>b</option><option>c</option></select>"
    u"<object id='htmleditSketch' classid='clsid:2D360201-FFF5-11D1-8D03-00A0C959BC0A'></object>"
    u"<textarea id='txtarea1'></textarea></form>";

// The page's records in collection order, as the format lays them out.
std::string goldenRecords()
{
    // A record is its kind, its lower-case id, and a body that depends on the kind. Text and
    // editor records hold a counted string, the picture its 16 class-id bytes, and the checkbox a
    // boolean variant. The button holds an integer variant (type 3, value 1) followed by a
    // boolean. The select record holds the zero-based index, so 2 means the third option, "c".
    // Kind 2 comes up twice because txtarea1 stands last in the page.
    return le32(1) + str("txt_name") + str("Ann") +                                   //
           le32(2) + str("txtanote") + str("hi") +                                    //
           le32(3) + str("picta") + kPictClassBytes +                                 //
           le32(5) + str("opta") + boolVariant(true) +                                //
           le32(6) + str("btngo") + le16(3) + le32(1) + boolVariant(true) +           //
           le32(7) + str("selectboard") + le32(2) +                                   //
           le32(8) + str("htmleditsketch") + str("<html><head></head><body><p>x</p></body></html>") +
           le32(2) + str("txtarea1") + str("t");
}

// The interface type and the id are passed separately and nothing checks that they belong
// together, so a call has to name the same interface twice.
template <class T>
CComPtr<T> query(IUnknown* u, REFIID iid)
{
    CComPtr<T> p;
    // A null input skips the call and gives an empty pointer, which lets lookups that find nothing
    // be passed straight in. The reference returned by QueryInterface goes into p, which releases
    // it.
    if (u) u->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

// Reads back the text of an input or a textarea. A missing element or one of another type also
// gives an empty text, so an empty result alone does not prove that the element exists.
CString valueOf(IHTMLDocument2* doc, const CString& id)
{
    auto e = FindPageInputElement(doc, id);
    CComBSTR b;
    if (auto i = query<IHTMLInputElement>(e, IID_IHTMLInputElement)) i->get_value(&b);
    else if (auto t = query<IHTMLTextAreaElement>(e, IID_IHTMLTextAreaElement)) t->get_value(&b);
    // The explicit length takes the BSTR's own count, and the test for null covers an element
    // without a value.
    return b ? CString(b, int(SysStringLen(b))) : CString();
}

// A missing element, or one that is no input, reads as unchecked; use it for a negative check only
// where the page surely has the element.
bool checkedOf(IHTMLDocument2* doc, const CString& id)
{
    VARIANT_BOOL on = VARIANT_FALSE;
    if (auto i = query<IHTMLInputElement>(FindPageInputElement(doc, id), IID_IHTMLInputElement)) i->get_checked(&on);
    return on != VARIANT_FALSE;
}

LONG indexOf(IHTMLDocument2* doc, const CString& id)
{
    // -9 can be neither an option index nor the -1 of a select without a selection, so a failed
    // lookup cannot pass for a real answer.
    LONG i = -9;
    if (auto s = query<IHTMLSelectElement>(FindPageInputElement(doc, id), IID_IHTMLSelectElement)) s->get_selectedIndex(&i);
    return i;
}

// Two steps are needed: the object element hands out the control inside it, and that control is
// asked for the editor interface. If either fails, the result is an empty text.
CString editorHtml(IHTMLDocument2* doc, const CString& id)
{
    CComBSTR b;
    CComPtr<IDispatch> d;
    if (auto o = query<IHTMLObjectElement>(FindPageInputElement(doc, id), IID_IHTMLObjectElement)) o->get_object(&d);
    if (auto e = query<IDHTMLSafe>(d, IID_IDHTMLSafe)) e->get_DocumentHTML(&b);
    return b ? CString(b, int(SysStringLen(b))) : CString();
}

// A learner file opened by the store, a page of every kind, and the stream bytes it holds.
class PageInputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before the store is used, since the messages checked in these tests are built
        // from the program's strings.
        ASSERT_TRUE(RegisterPraxiumResources());
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/praxium-inputs-XXXXXX";
        dir = mkdtemp(tmpl);
        file = win32::Utf8ToUtf16(dir + "/anna.dat");
        // Replaces real message boxes: the text is recorded and the next queued answer returned.
        // With an empty queue the answer is No, so a test that expects no question need not
        // prepare anything.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            shown.push_back(win32::Utf16ToUtf8(r.text.GetString()));
            if (answers.empty()) return IDNO;
            int a = answers.front();
            answers.pop_front();
            return a;
        });
        // The directory has just been made and is empty, so this call has to create the file as
        // well as open it.
        ASSERT_TRUE(store.OpenUserFile(file.c_str(), u"pw"));
    }
    void TearDown() override
    {
        // Closed first, so that the file is no longer in use when its directory is removed, and
        // while the hook still catches any message box.
        store.Close();
        AfxSetMessageBoxHook(nullptr);
        fs::remove_all(dir);
    }
    // Builds a page whose picture object is the fixture's one Picture. All pages of a test share
    // it, so its state and loaded text carry over from one page to the next.
    std::unique_ptr<mshtml::DomPort> page(const char16_t* html = kPage)
    {
        auto port = mshtml::DomPort::FromHtml(html);
        port->SetObjectResolver([this](std::u16string_view, std::u16string_view classid) -> CComPtr<IDispatch> {
            // An empty answer means that this resolver has no object for the class. The editor's
            // class takes this way, yet the tests still get a working editor for it.
            if (classid.find(u"11223344") == std::u16string_view::npos) return {};
            return CComPtr<IDispatch>(static_cast<IDispatch*>(&picture));
        });
        return port;
    }
    // The bytes of an element below the root ("course/page/Data"); "" when missing.
    std::string stored(const std::vector<std::u16string>& path)
    {
        // The file is opened below with exclusive sharing, which would fail while the store holds
        // it. The store is opened again before returning, so calling this in the middle of a test
        // also closes and reopens the learner's file.
        store.Close();
        IStorage* root = nullptr;
        // Stays in place if any step of the path cannot be opened, which tells a missing element
        // from a stream that exists with no bytes.
        std::string out = "<missing>";
        if (SUCCEEDED(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) {
            IStorage* at = root;
            // The walk releases `at` on every step, root included. This extra reference leaves
            // root valid for its own Release at the end.
            at->AddRef();
            // Opens all but the last name as storages; the last one is the stream. For {Basics,
            // p1.htm, Data} the loop runs twice.
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                IStorage* next = nullptr;
                HRESULT hr = at->OpenStorage(path[i].c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &next);
                at->Release();
                // The parent is already released, so a failed step must leave null here; the
                // checks after the loop depend on it.
                at = SUCCEEDED(hr) ? next : nullptr;
                if (!at) break;
            }
            IStream* s = nullptr;
            if (at && SUCCEEDED(at->OpenStream(path.back().c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &s))) {
                // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed;
                // only the size is wanted.
                STATSTG st;
                s->Stat(&st, STATFLAG_NONAME);
                out.assign(st.cbSize.QuadPart, '\0');
                s->Read(out.data(), ULONG(out.size()), nullptr);
                s->Release();
            }
            if (at) at->Release();
            root->Release();
        }
        EXPECT_TRUE(store.OpenUserFile(file.c_str(), u"pw"));
        return out;
    }
    // Puts bytes as a page's stream, the way an earlier save left them.
    void plant(const std::u16string& course, const std::u16string& pageId, const std::string& bytes)
    {
        // As in stored(), the store has to let go of the file before it can be opened exclusively,
        // and gets it back at the end.
        store.Close();
        IStorage* root = nullptr;
        ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
        IStorage* c = nullptr;
        IStorage* p = nullptr;
        IStream* s = nullptr;
        // An empty course puts the page right in the root. The extra reference makes c and root
        // two owned pointers, so both can be released below in either case.
        if (course.empty()) c = root, root->AddRef();
        else ASSERT_EQ(root->CreateStorage(course.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &c), S_OK);
        // STGM_CREATE replaces a storage of the same name, here and for the course above. Planting
        // again therefore starts clean, but a second page planted in the same course would remove
        // the first.
        ASSERT_EQ(c->CreateStorage(pageId.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &p), S_OK);
        ASSERT_EQ(p->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
        // The storages are opened in direct mode, so the bytes need no Commit; releasing from the
        // stream outwards to the root finishes the write.
        s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        s->Release();
        p->Release();
        c->Release();
        root->Release();
        ASSERT_TRUE(store.OpenUserFile(file.c_str(), u"pw"));
    }
    // Looks for the part in all messages recorded so far, not just the latest.
    bool shownText(const std::string& part) const
    {
        for (const auto& s : shown)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }

    std::string dir;
    std::u16string file;
    // Opened on the same file by SetUp, closed for a while by stored() and plant(), and possibly
    // already closed by the test when TearDown closes it again.
    CUserDataStorage store;
    Picture picture;
    std::vector<std::string> shown;
    // Taken from the front, one for each message box; leftovers stay queued for later boxes of the
    // same test.
    std::deque<int> answers;
};

}  // namespace

TEST(PageInputIds, TheFirstTextTheIdContainsDecides)
{
    struct Case { const char16_t* id; uint32_t kind; };
    // The kinds are tried in a fixed order, not by position in the id: "table_txt" is 1 although
    // "table" stands first. "txta" has to win over "txt", or "txtanote" would be 1 instead of 2.
    // An id that matches nothing, the empty one included, gives 0.
    const Case cases[] = {
        {u"txtanote", 2}, {u"txtarea1", 2}, {u"table_txt", 1}, {u"txt_name", 1}, {u"optbtn", 5},
        {u"btnok", 6},    {u"pict1", 3},    {u"mytable", 3},    {u"selectx", 7}, {u"htmleditsketch", 8},
        {u"htmledit_txt", 1}, {u"plain", 0}, {u"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyPageInputId(c.id), c.kind) << win32::Utf16ToUtf8(c.id);
}

TEST_F(PageInputs, APageIsSavedAsVersionTwoWithEveryRecordKindAndTheControlsOwnStream)
{
    auto port = page();
    CComPtr<IHTMLDocument2> doc = port->Document();
    // The editor is reached through the object element and given its HTML before the save, because
    // the page's markup holds no content for it. The text has to equal the one in the golden
    // records.
    auto editor = query<IDHTMLSafe>(HtmlGetObject(FindPageInputElement(doc, u"htmleditSketch")), IID_IDHTMLSafe);
    ASSERT_TRUE(editor);
    editor->put_DocumentHTML(CComBSTR(u"<html><head></head><body><p>x</p></body></html>"));
    store.SavePageInputs(u"Basics", u"p1.htm", doc);
    EXPECT_TRUE(shown.empty());
    // The whole stream is compared: version 2, the records, and a zero kind as end marker.
    EXPECT_EQ(stored({u"Basics", u"p1.htm", u"Data"}), le32(2) + goldenRecords() + le32(0));
    // The control's bytes are not in Data but in a stream beside it, named by the lower-case id.
    EXPECT_EQ(stored({u"Basics", u"p1.htm", u"picta"}), "state-1");

    // a new save replaces the page's storage: the control's old stream goes with it
    auto bare = page(u"<input id='txtOnly' value='v'>");
    store.SavePageInputs(u"Basics", u"p1.htm", bare->Document());
    EXPECT_EQ(stored({u"Basics", u"p1.htm", u"Data"}), le32(2) + le32(1) + str("txtonly") + str("v") + le32(0));
    EXPECT_EQ(stored({u"Basics", u"p1.htm", u"picta"}), "<missing>");
}

TEST_F(PageInputs, StoredStreamsAreReadIntoThePageOrRefusedLeavingItUnchanged)
{
    const std::string v2 = le32(2) + goldenRecords() + le32(0);
    // Version 1 has 16 more bytes between the version and the first record. Their filler is no
    // valid kind, so a reader that failed to skip them would stop at once.
    const std::string v1 = le32(1) + std::string(16, '\x5A') + goldenRecords() + le32(0);
    // A sound record put in front of the broken one in most refused cases. A reader that applied
    // records as it went would already have written "Bob" into the page.
    const std::string text = le32(1) + str("txt_name") + str("Bob");
    // `ok` is what the reader should return, and `applied` whether the restored page should have
    // changes.
    struct Case { const char* why; std::string bytes; bool ok; bool applied; };
    // Strings with embedded zeros carry explicit lengths, or they would end at the first zero. The
    // bounds are tight: a count of 1 is below the terminator's 2 bytes, 1048578 is 2 above
    // 1048576, and count 4 for "ab" leaves no zero unit. Types 9 and 13 are interface pointers,
    // which mean nothing in a file; 20 bytes follow them so that the refusal is not for lack of
    // data. A stream that ends between records is accepted, one that ends inside a record is not.
    const Case cases[] = {
        {"version 2", v2, true, true},
        {"version 1 with its two 8-byte values", v1, true, true},
        {"version 2 ending without its end marker", le32(2) + goldenRecords(), true, true},
        {"version 3", le32(3) + goldenRecords() + le32(0), false, false},
        {"no version", std::string("\x02\x00", 2), false, false},
        {"count 1", le32(2) + text + le32(1) + le32(1) + "x" + le32(0), false, false},
        {"count above 1 MB", le32(2) + text + le32(2) + le32(1048578) + std::string(64, 'a') + le32(0), false, false},
        {"odd count", le32(2) + text + le32(1) + le32(5) + std::string("a\0b\0\0", 5) + le32(0), false, false},
        {"no terminator", le32(2) + text + le32(1) + le32(4) + std::string("a\0b\0", 4) + le32(0), false, false},
        {"variant type 9", le32(2) + text + le32(5) + str("opta") + le16(9) + std::string(20, '\0'), false, false},
        {"variant type 13", le32(2) + text + le32(5) + str("opta") + le16(13) + std::string(20, '\0'), false, false},
        {"a record cut off", le32(2) + text + le32(7) + str("selectboard") + "\x01", false, false},
        {"a kind of no record", le32(2) + text + le32(4) + le32(0), false, false},
    };
    for (const Case& c : cases) {
        // Writes the Data stream alone. The accepted cases name picta without a stream of its own,
        // and the other inputs must still come back.
        plant(u"Basics", u"p1.htm", c.bytes);
        auto port = page(kBlank);
        CComPtr<IHTMLDocument2> doc = port->Document();
        store.RestorePageInputs(u"Basics", u"p1.htm", doc);
        // For refused bytes this is the whole check: the page must have no change at all, not even
        // from the good record in front.
        EXPECT_EQ(port->HasChanges(), c.applied) << c.why;
        if (!c.applied) continue;
        EXPECT_EQ(valueOf(doc, u"TXT_Name"), CString(u"Ann")) << c.why;
        EXPECT_EQ(valueOf(doc, u"txtaNote"), CString(u"hi")) << c.why;
        EXPECT_TRUE(checkedOf(doc, u"optA")) << c.why;
        EXPECT_EQ(indexOf(doc, u"selectBoard"), 2) << c.why;
        EXPECT_EQ(editorHtml(doc, u"htmleditSketch"), CString(u"<html><head></head><body><p>x</p></body></html>")) << c.why;
        EXPECT_EQ(valueOf(doc, u"txtarea1"), CString(u"t")) << c.why;
    }

    // the reader itself says so, and without a page it throws
    IStream* mem = nullptr;
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfile(win32::Utf8ToUtf16(dir + "/s.dat").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStream(u"s", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &mem), S_OK);
    for (const Case& c : cases) {
        ULARGE_INTEGER zero{};
        LARGE_INTEGER start{};
        // Cuts off the previous case's bytes, which would otherwise remain behind a shorter case.
        // SetSize does not move the position, so a Seek follows before the write and another
        // before the read.
        mem->SetSize(zero);
        mem->Seek(start, STREAM_SEEK_SET, nullptr);
        mem->Write(c.bytes.data(), ULONG(c.bytes.size()), nullptr);
        mem->Seek(start, STREAM_SEEK_SET, nullptr);
        auto port = page();
        // Checks the result directly, since RestorePageInputs gives the test no return value to
        // compare.
        EXPECT_EQ(store.ReadPageInputs(mem, port->Document()), c.ok) << c.why;
    }
    EXPECT_THROW(store.ReadPageInputs(mem, nullptr), CInvalidArgException);
    mem->Release();
    root->Release();
}

TEST_F(PageInputs, RestoringGoesOnlyIntoElementsOfTheirKind)
{
    // stored HTML reaches only the page's editing frame; a button's state stays the page's
    const std::string bytes = le32(2) + le32(8) + str("htmleditdiv") + str("<b onclick='x()'>b</b>") +  //
                              le32(8) + str("htmleditobj") + str("<b>c</b>") +                        //
                              le32(6) + str("btngo") + le16(3) + le32(1) + boolVariant(false) +        //
                              le32(1) + str("txtarea1") + str("t2") + le32(1) + str("gone") + str("g") +  //
                              le32(5) + str("opta") + le16(3) + le32(0) + le32(0);
    // Each record here has something wrong with its target: a div and a foreign control for editor
    // HTML, a button state that would enable it, a plain-text record for a textarea, and an id the
    // page lacks. Only the checkbox record, an integer variant of value 0, should take effect; the
    // last zero ends the stream.
    plant(u"C", u"p", bytes);
    auto port = page(u"<div id='htmleditDiv'>d</div><object id='htmleditObj' classid='clsid:11223344-5566-7788-99AA-BBCCDDEEF001'>"
                     u"</object><input type='button' id='btnGo' disabled><textarea id='txtarea1'>t</textarea>"
                     u"<input type='checkbox' id='optA' checked>");
    CComPtr<IHTMLDocument2> doc = port->Document();
    store.RestorePageInputs(u"C", u"p", doc);
    EXPECT_EQ(port->OuterHtml().find(u"onclick"), std::u16string::npos);
    EXPECT_EQ(port->Journal().find("\"disabled\""), std::string::npos);
    // The element is found, but it is kind 2 and the record says kind 1, so "t2" is not written.
    EXPECT_EQ(valueOf(doc, u"txtarea1"), CString(u"t"));
    EXPECT_FALSE(checkedOf(doc, u"optA"));  // an integer 0 as the state
    // Proves that the restore did run and write to the page; without it, the checks for absence
    // would also pass if nothing had been read.
    EXPECT_NE(port->Journal().find("\"checked\""), std::string::npos);
    EXPECT_EQ(port->Journal().find("edhtml"), std::string::npos);
}

TEST_F(PageInputs, APageRoundTripsThroughTheFileAndItsJournalChangesTheLivePage)
{
    auto port = page();
    CComPtr<IHTMLDocument2> doc = port->Document();
    // Differs from the default, so the loaded text below can only come from this save.
    picture.state = "dial=7";
    query<IDHTMLSafe>(HtmlGetObject(FindPageInputElement(doc, u"htmleditsketch")), IID_IDHTMLSafe)
        ->put_DocumentHTML(CComBSTR(u"<html><body><i>mine</i></body></html>"));
    store.SavePageInputs(u"Basics", u"p1.htm", doc);

    // the page as it comes again, as the page's script sends it
    auto fresh = page(kBlank);
    // Taken before the restore, while the page is still blank. The journal describes changes
    // against this state, so a later snapshot would already contain them.
    const std::string snapshot = fresh->ToSnapshot();
    store.RestorePageInputs(u"Basics", u"p1.htm", fresh->Document());
    // The resolver gave the new page the same picture, so its Load shows that the control's own
    // stream was found and passed on.
    EXPECT_EQ(picture.loaded, "dial=7");
    std::string error;
    auto live = mshtml::DomPort::FromSnapshot(snapshot, error);
    ASSERT_TRUE(live) << error;
    // Starts at -1 so that the 0 expected below must have been written by ApplyJournal.
    int dropped = -1;
    ASSERT_TRUE(live->ApplyJournal(fresh->Journal(), error, &dropped)) << error;
    EXPECT_EQ(dropped, 0);
    CComPtr<IHTMLDocument2> ld = live->Document();
    EXPECT_EQ(valueOf(ld, u"txt_name"), CString(u"Ann"));
    EXPECT_EQ(editorHtml(ld, u"htmleditSketch"), CString(u"<html><body><i>mine</i></body></html>"));
}

// A value longer than the reader takes would make the whole stream unreadable: it is left out
// and named, and the page's other inputs come back.
TEST_F(PageInputs, AValueTooLongToReadBackIsLeftOutAndNamed)
{
    auto port = page();
    CComPtr<IHTMLDocument2> doc = port->Document();
    // The bounds of the 1048576-byte limit: 524287 * 2 + 2 is exactly 1048576 and still fits,
    // while one character more gives 1048578, the count refused in the test above.
    const std::u16string longest(524287, u'x'), tooLong(524288, u'y');
    query<IHTMLTextAreaElement>(FindPageInputElement(doc, u"txtanote"), IID_IHTMLTextAreaElement)
        ->put_value(CComBSTR(tooLong.c_str()));
    query<IHTMLTextAreaElement>(FindPageInputElement(doc, u"txtarea1"), IID_IHTMLTextAreaElement)
        ->put_value(CComBSTR(longest.c_str()));
    // a picture pasted into the editor as a data address
    const std::u16string picture = u"<html><body><img src=\"data:image/png;base64," + std::u16string(700000, u'A') + u"\"></body></html>";
    query<IDHTMLSafe>(HtmlGetObject(FindPageInputElement(doc, u"htmleditSketch")), IID_IDHTMLSafe)
        ->put_DocumentHTML(CComBSTR(picture.c_str()));
    store.SavePageInputs(u"Basics", u"p1.htm", doc);
    // Both oversized values are reported in one message, not in one each.
    ASSERT_EQ(shown.size(), 1u);
    // The ids appear in lower case and in page order; the newline right after the second shows
    // that no other input was left out.
    EXPECT_NE(shown[0].find("at most 524287 characters each): txtanote, htmleditsketch\n"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("other entries have been kept"), std::string::npos) << shown[0];

    auto fresh = page(kBlank);
    CComPtr<IHTMLDocument2> back = fresh->Document();
    store.RestorePageInputs(u"Basics", u"p1.htm", back);
    EXPECT_EQ(valueOf(back, u"txt_name"), CString(u"Ann"));
    // The longest permitted text survives whole, so the writer's limit and the reader's agree to
    // the character.
    EXPECT_EQ(valueOf(back, u"txtarea1").GetLength(), 524287);
    EXPECT_TRUE(checkedOf(back, u"opta"));
    EXPECT_EQ(indexOf(back, u"selectboard"), 2);
    EXPECT_EQ(valueOf(back, u"txtanote"), CString());
    // Still the one message from saving: the restore found a readable stream and had nothing to
    // report.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(PageInputs, WhatTheStoreSkipsMovesAndReports)
{
    // the older layout right in the root moves under the course
    plant(u"", u"old.htm", le32(2) + le32(1) + str("txtonly") + str("o") + le32(0));
    auto port = page(u"<input id='txtOnly'>");
    store.RestorePageInputs(u"Basics", u"old.htm", port->Document());
    EXPECT_EQ(valueOf(port->Document(), u"txtonly"), CString(u"o"));
    // The move keeps the bytes as they were, and the next check shows that it leaves no copy in
    // the root.
    EXPECT_EQ(stored({u"Basics", u"old.htm", u"Data"}), le32(2) + le32(1) + str("txtonly") + str("o") + le32(0));
    EXPECT_EQ(stored({u"old.htm", u"Data"}), "<missing>");

    // no course, no inputs: nothing written
    store.SavePageInputs(u"", u"p.htm", port->Document());
    // The temporary port lives until the end of the statement, so its document stays valid during
    // the save.
    store.SavePageInputs(u"Basics", u"none.htm", page(u"<p id='plain'>x</p>")->Document());
    EXPECT_EQ(stored({u"p.htm", u"Data"}), "<missing>");
    EXPECT_EQ(stored({u"Basics", u"none.htm", u"Data"}), "<missing>");
    EXPECT_TRUE(shown.empty());

    // a page id the format cannot hold: 9138, and No goes on with the file
    store.SavePageInputs(u"Basics", u"a-page-file-name-of-32-characters", port->Document());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("fatal error accessing the user database"), std::string::npos);
    // The answer queue was empty, so the hook said No and the store kept the file open.
    EXPECT_TRUE(store.IsOpen());

    // a control failing while it saves: its own message, and Yes gives up the file
    picture.throwOnSave = true;
    answers = {IDYES};
    // The default page is needed here because it contains the picture, whose Save now throws.
    store.SavePageInputs(u"Basics", u"p1.htm", page()->Document());
    ASSERT_EQ(shown.size(), 2u);
    CString memory;
    // The expected text comes from the exception class itself, so the test holds no second copy of
    // the wording.
    CMemoryException().GetErrorMessage(memory);
    EXPECT_NE(shown[1].find(win32::Utf16ToUtf8(memory.GetString())), std::string::npos) << shown[1];
    // Yes closes the store within the save. TearDown then calls Close on a store that is already
    // closed.
    EXPECT_FALSE(store.IsOpen());
}

TEST_F(PageInputs, EveryPageOfACourseGoesIntoOneDocumentForPrinting)
{
    store.SavePageInputs(u"Basics", u"p1.htm", page(u"<input id='txtOne' value='1'>")->Document());
    store.SavePageInputs(u"Basics", u"p2.htm", page(u"<textarea id='txtaTwo'>2</textarea>")->Document());
    // Holds the inputs of both saved pages in one document; ids have to be unique across the pages
    // for this to work.
    auto all = page(u"<input id='txtOne'><textarea id='txtaTwo'></textarea>");
    EXPECT_TRUE(store.RestoreAllPageInputs(u"Basics", all->Document()));
    EXPECT_EQ(valueOf(all->Document(), u"txtOne"), CString(u"1"));
    EXPECT_EQ(valueOf(all->Document(), u"txtaTwo"), CString(u"2"));
    // A course with nothing stored gives false, even though the document has inputs that could be
    // filled.
    EXPECT_FALSE(store.RestoreAllPageInputs(u"Other", all->Document()));
}
