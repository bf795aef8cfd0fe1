/*
 * Runs SQL for COM-style consumers: an initialisation string becomes a data source, which opens
 * one connection and gives sessions, then commands, then rowsets. Accessors describe the
 * consumer's buffers; values are read from them as parameters or new column values, and written to
 * them from rows that were fetched whole. The objects made from one session share a SessionState,
 * which holds the connection and decides who begins and ends a transaction. Reference counts start
 * at zero, so a maker takes a reference before handing an object out. Failure texts go to a
 * per-thread error object.
 */
#include "platform/oledb/backend.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>

// Identifiers of our own: the layouts are ours, so are the interface ids. The service's class
// id is the one the configuration and the stores ask for.
const CLSID CLSID_MSDAINITIALIZE{0x2206CDB0, 0x19C1, 0x11D1, {0x89, 0xE0, 0x00, 0xC0, 0x4F, 0xD7, 0xA8, 0x29}};
const GUID DBPROPSET_ROWSET{0x6f2b1c10, 0x4a1e, 0x4c7d, {0x9e, 0x01, 0x50, 0x52, 0x41, 0x58, 0x01, 0x01}};
const GUID DBGUID_DEFAULT{0x6f2b1c10, 0x4a1e, 0x4c7d, {0x9e, 0x01, 0x50, 0x52, 0x41, 0x58, 0x01, 0x02}};
// These ids differ from each other only in the last byte, so a new interface needs a number that
// the list below does not use yet.
#define PRAXIUM_OLEDB_IID(name, n) \
    const IID name{0x6f2b1c20, 0x4a1e, 0x4c7d, {0x9e, 0x01, 0x50, 0x52, 0x41, 0x58, 0x02, n}};
PRAXIUM_OLEDB_IID(IID_IDataInitialize, 1)
PRAXIUM_OLEDB_IID(IID_IDBInitialize, 2)
PRAXIUM_OLEDB_IID(IID_IDBCreateSession, 3)
PRAXIUM_OLEDB_IID(IID_IOpenRowset, 4)
PRAXIUM_OLEDB_IID(IID_IDBCreateCommand, 5)
PRAXIUM_OLEDB_IID(IID_ICommand, 6)
PRAXIUM_OLEDB_IID(IID_ICommandText, 7)
PRAXIUM_OLEDB_IID(IID_ICommandProperties, 8)
PRAXIUM_OLEDB_IID(IID_IAccessor, 9)
PRAXIUM_OLEDB_IID(IID_IRowset, 10)
PRAXIUM_OLEDB_IID(IID_IRowsetChange, 11)
PRAXIUM_OLEDB_IID(IID_IErrorInfo, 12)
PRAXIUM_OLEDB_IID(IID_IErrorRecords, 13)
#undef PRAXIUM_OLEDB_IID

namespace oledb {
namespace {

// ---- error objects ----------------------------------------------------------------------------

thread_local CComPtr<IErrorInfo> t_error;

// Copies by length, so a zero character inside the text survives. The new string belongs to
// whoever receives it.
BSTR toBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

// IErrorInfo over one record's texts, which the derived object gives through Text().
template <class Self>
class ErrorInfoOf : public IErrorInfo
{
public:
    HRESULT GetGUID(GUID* guid) override
    {
        if (!guid) return E_POINTER;
        *guid = GUID{};
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override
    {
        if (!s) return E_POINTER;
        *s = toBstr(self().Text().source);
        return S_OK;
    }
    HRESULT GetDescription(BSTR* s) override
    {
        if (!s) return E_POINTER;
        *s = toBstr(self().Text().description);
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR* s) override
    {
        if (!s) return E_POINTER;
        *s = nullptr;
        return S_OK;
    }
    HRESULT GetHelpContext(DWORD* c) override
    {
        if (!c) return E_POINTER;
        *c = 0;
        return S_OK;
    }
    // The count starts at zero, so whoever creates the object must add a reference before anything
    // releases one.
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        ULONG r = --m_ref;
        // Deletes as the derived type, whose private destructor is open to this base through a
        // friend declaration.
        if (r == 0) delete &self();
        return r;
    }

private:
    // Valid only when the class given as Self derives from ErrorInfoOf of itself.
    const Self& self() const { return *static_cast<const Self*>(this); }
    Self& self() { return *static_cast<Self*>(this); }
    std::atomic<ULONG> m_ref{0};
};

// One record as an error object of its own. It holds a copy of the texts, so it may outlive the
// ErrorObject that made it.
class RecordInfo final : public ErrorInfoOf<RecordInfo>
{
public:
    explicit RecordInfo(ErrorRecordText r) : m_record(std::move(r)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
            *out = static_cast<IErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    const ErrorRecordText& Text() const { return m_record; }

private:
    friend class ErrorInfoOf<RecordInfo>;
    ~RecordInfo() = default;
    ErrorRecordText m_record;
};

// The thread's error object: its own texts are those of its first record.
class ErrorObject final : public ErrorInfoOf<ErrorObject>, public IErrorRecords
{
public:
    explicit ErrorObject(std::vector<ErrorRecordText> r) : m_records(std::move(r)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        // Each interface is a separate base with its own address, so the pointer must be cast to
        // the interface asked for before it is stored as void.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo) *out = static_cast<IErrorInfo*>(this);
        else if (iid == IID_IErrorRecords) *out = static_cast<IErrorRecords*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Both interface bases declare the counting methods; these overrides send them to a single
    // count, whichever interface the caller holds.
    ULONG AddRef() override { return ErrorInfoOf<ErrorObject>::AddRef(); }
    ULONG Release() override { return ErrorInfoOf<ErrorObject>::Release(); }
    const ErrorRecordText& Text() const
    {
        // Stands in for the first record when there is none; it is static because a reference to
        // it is returned.
        static const ErrorRecordText none;
        return m_records.empty() ? none : m_records.front();
    }
    HRESULT GetRecordCount(ULONG* count) override
    {
        if (!count) return E_POINTER;
        *count = ULONG(m_records.size());
        return S_OK;
    }
    HRESULT GetErrorInfo(ULONG record, LCID, IErrorInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        // Records count from 0 here, so with two records 0 and 1 are valid and 2 is refused.
        if (record >= m_records.size()) return E_INVALIDARG;
        *info = new RecordInfo(m_records[record]);
        (*info)->AddRef();
        return S_OK;
    }

private:
    friend class ErrorInfoOf<ErrorObject>;
    ~ErrorObject() = default;
    std::vector<ErrorRecordText> m_records;
};

}  // namespace

CComPtr<IErrorInfo> MakeErrorObject(const std::vector<ErrorRecordText>& records)
{
    // The smart pointer takes the first reference; until then the count is zero.
    return CComPtr<IErrorInfo>(static_cast<IErrorInfo*>(new ErrorObject(records)));
}

HRESULT Fail(const Failure& f)
{
    // Replaces what this thread had stored before, so a later failure hides an earlier one that
    // nobody fetched. Other threads keep their own object.
    t_error = MakeErrorObject(f.records);
    return f.hr;
}

HRESULT Fail(HRESULT hr, const std::u16string& description)
{
    return Fail(Failure{hr, {{u"PRAXIUM data access", description}}});
}

}  // namespace oledb

// Hands the stored object over together with its reference and leaves the thread without one, so a
// second call in a row gives null and S_FALSE.
HRESULT GetErrorInfo(ULONG, IErrorInfo** info)
{
    if (!info) return E_POINTER;
    *info = oledb::t_error.Detach();
    return *info ? S_OK : S_FALSE;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info)
{
    // The assignment drops the object held so far; a null pointer just clears it, as the entry
    // points below do before they start work.
    oledb::t_error = info;
    return S_OK;
}

namespace oledb {

// ---- initialisation string --------------------------------------------------------------------

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trim(std::u16string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

std::u16string lower(std::u16string s)
{
    // Changes only the letters A to Z; other characters stay as they are, independent of any
    // locale.
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

}  // namespace

// Splits at semicolons outside quotes. For example, Provider=SQLite;;Data Source="a;b" gives the
// entries "provider" with SQLite and "data source" with a;b. Repeated keys are kept in order, so
// the reader decides which counts. On failure the entries before the faulty one remain in the
// list.
bool ParseInitString(std::u16string_view text, InitEntries& out, std::u16string& error)
{
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find(u'=', i);
        size_t semi = text.find(u';', i);
        // No equals sign belongs to this entry: either none is left, or a separator comes first.
        // In "a;b=1" the separator at 1 lies before the sign at 3, so "a" is reported as lacking a
        // value.
        if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
            // an empty entry between two separators is allowed, a key without a value is not
            std::u16string rest = trim(text.substr(i, semi == std::u16string_view::npos ? text.size() - i : semi - i));
            if (!rest.empty()) {
                error = u"The connection setting \"" + rest + u"\" has no value.";
                return false;
            }
            if (semi == std::u16string_view::npos) break;
            i = semi + 1;
            continue;
        }
        // Only the key is lowered; the value keeps its case, which matters for file names and
        // passwords.
        std::u16string key = lower(trim(text.substr(i, eq - i)));
        size_t j = eq + 1;
        while (j < text.size() && isBlank(text[j])) ++j;
        std::u16string value;
        // Either quote character opens a quoted value, and only the same one closes it. Inside,
        // semicolons and outer blanks belong to the value.
        if (j < text.size() && (text[j] == u'"' || text[j] == u'\'')) {
            char16_t q = text[j++];
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == q) {
                    // A doubled quote stands for one quote character and does not end the value:
                    // "a""b" gives a"b.
                    if (j + 1 < text.size() && text[j + 1] == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    ++j;
                    closed = true;
                    break;
                }
                value += text[j++];
            }
            if (!closed) {
                error = u"The value of the connection setting \"" + key + u"\" lacks its closing quote.";
                return false;
            }
            while (j < text.size() && isBlank(text[j])) ++j;
            // After the closing quote only blanks may come before the separator or the end.
            if (j < text.size() && text[j] != u';') {
                error = u"The connection setting \"" + key + u"\" has text after its quoted value.";
                return false;
            }
        } else {
            size_t end = text.find(u';', j);
            if (end == std::u16string_view::npos) end = text.size();
            value = trim(text.substr(j, end - j));
            j = end;
        }
        // Reached by text such as "=x". It is checked after the value, so a quoting error in the
        // same entry is reported first.
        if (key.empty()) {
            error = u"A connection setting has no name.";
            return false;
        }
        out.emplace_back(std::move(key), std::move(value));
        // Here j is at the separator or at the end of the text; stepping over the separator
        // guarantees progress.
        i = j < text.size() ? j + 1 : j;
    }
    return true;
}

// Encloses the name in double quotes and doubles those inside, so a"b becomes "a""b" and cannot
// end the identifier early.
std::u16string QuoteIdentifier(const std::u16string& name)
{
    std::u16string q = u"\"";
    for (char16_t c : name) {
        if (c == u'"') q += u'"';
        q += c;
    }
    return q + u"\"";
}

namespace {

// ---- objects ----------------------------------------------------------------------------------

// The transaction of one operation that changes rows: begun by an updatable query or a
// statement, ended by the change (committed, so that its failure reaches the caller) or, when
// nothing changed, when the last object goes. Reads need none: their rows are fetched whole.
// An operation inside another one's transaction joins it and leaves the ending to that one.
struct SessionState
{
    // Shared with the data source and its other sessions, so several SessionStates can meet on one
    // connection.
    std::shared_ptr<Connection> conn;
    // True only while the open transaction was begun by this state; the flag on the connection is
    // true whoever began it. Together they tell owner from joiner.
    bool inTx = false;

    std::optional<Failure> Ensure(bool write)
    {
        // Nothing to do for a read, when this state already has its transaction, or when another
        // state has one open, which is then joined: inTx stays false, so neither CommitNow nor
        // Abort here will end it.
        if (!write || inTx || conn->inTransaction) return std::nullopt;
        if (auto f = conn->Begin(true)) return f;
        inTx = conn->inTransaction = true;
        return std::nullopt;
    }
    std::optional<Failure> CommitNow()
    {
        if (!inTx) return std::nullopt;
        // Both flags are cleared before the commit. If it fails, the rollback happens right here,
        // and a later Abort finds nothing left to undo.
        inTx = conn->inTransaction = false;
        if (auto f = conn->Commit()) {
            conn->Rollback();
            return f;
        }
        return std::nullopt;
    }
    // May be called at any time and repeatedly; it acts only for the state that began the
    // transaction.
    void Abort()
    {
        if (inTx) conn->Rollback();
        if (inTx) conn->inTransaction = false;
        inTx = false;
    }
    // Runs when the last session, command or rowset sharing this state goes, which rolls back an
    // updatable query that was never followed by a change.
    ~SessionState() { Abort(); }
};

struct Accessor
{
    DBACCESSORFLAGS flags = 0;
    std::vector<DBBINDING> bindings;
    std::vector<DBOBJECT> objects;  // copies of what the bindings point at
};

// The accessors of one command or rowset, by handle. Bindings are checked when an accessor is
// created, so later code can index columns by ordinal without checking again.
class AccessorTable
{
public:
    // The last argument is the number of columns an ordinal may name; 0 means no upper limit,
    // which a command uses for parameters.
    HRESULT Create(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], HACCESSOR* out,
                   DBBINDSTATUS status[], size_t columns)
    {
        if (!out) return E_INVALIDARG;
        *out = 0;
        if (count && !bindings) return E_INVALIDARG;
        Accessor a;
        a.flags = flags;
        bool bad = false;
        for (DBCOUNTITEM i = 0; i < count; ++i) {
            const DBBINDING& b = bindings[i];
            bool ok = b.wType == DBTYPE_WSTR || b.wType == DBTYPE_I4 || b.wType == DBTYPE_IUNKNOWN ||
                      b.wType == DBTYPE_BYTES;
            // Ordinals count from 1. With 3 columns 1 to 3 are accepted, while 0 and 4 are marked
            // bad.
            ok = ok && b.iOrdinal >= 1 && (columns == 0 || b.iOrdinal <= columns);
            // The loop goes on after a bad binding, so the consumer gets a status for each one,
            // not just for the first failure.
            if (status) status[i] = ok ? DBBINDSTATUS_OK : DBBINDSTATUS_BADBINDINFO;
            bad = bad || !ok;
            a.bindings.push_back(b);
            // Keeps the object description by value, as the consumer's pointer need not stay valid
            // once the accessor exists. A binding without one gets an empty description.
            a.objects.push_back(b.pObject ? *b.pObject : DBOBJECT{});
        }
        if (bad) return Fail(DB_E_ERRORSOCCURRED, u"A binding names a column or a type this provider does not have.");
        // Handles start at 1 and are not reused after release, so a stale handle is not found
        // instead of reaching a newer accessor.
        HACCESSOR h = ++m_next;
        m_items[h] = std::move(a);
        *out = h;
        return S_OK;
    }
    HRESULT Release(HACCESSOR h, DBREFCOUNT* ref)
    {
        if (ref) *ref = 0;
        return m_items.erase(h) ? S_OK : DB_E_BADACCESSORHANDLE;
    }
    // The pointer stays valid until that handle is released; null means an unknown handle.
    const Accessor* Find(HACCESSOR h) const
    {
        auto it = m_items.find(h);
        return it == m_items.end() ? nullptr : &it->second;
    }

private:
    std::map<HACCESSOR, Accessor> m_items;
    HACCESSOR m_next = 0;
};

template <class T>
T& at(void* data, DBBYTEOFFSET off)
{
    return *reinterpret_cast<T*>(static_cast<uint8_t*>(data) + off);
}

// Reads one bound value from the consumer's buffer.
std::optional<Failure> readBound(const DBBINDING& b, void* data, Value& v)
{
    // The value starts as null and stays so when the status part says null, when no value part is
    // bound, or when a bound object pointer is null.
    v = Value{};
    if ((b.dwPart & DBPART_STATUS) && at<DBSTATUS>(data, b.obStatus) == DBSTATUS_S_ISNULL) return std::nullopt;
    if (!(b.dwPart & DBPART_VALUE)) return std::nullopt;
    switch (b.wType) {
    case DBTYPE_I4: v = Value::MakeInt(at<int32_t>(data, b.obValue)); break;
    case DBTYPE_WSTR: {
        const char16_t* p = &at<char16_t>(data, b.obValue);
        // Sizes are in bytes and are halved to UTF-16 units. A maximum of 20 and a length of 8
        // allow 4 units; a maximum of 0 sets no limit. A zero character ends the text earlier.
        size_t max = b.cbMaxLen ? b.cbMaxLen / 2 : SIZE_MAX;
        if (b.dwPart & DBPART_LENGTH) max = std::min<size_t>(max, at<DBLENGTH>(data, b.obLength) / 2);
        size_t n = 0;
        while (n < max && p[n]) ++n;
        v = Value::MakeText(std::u16string(p, n));
        break;
    }
    case DBTYPE_BYTES: {
        // Without a length part the whole maximum size is taken. With one, the smaller of the two
        // counts, unless the maximum is 0, which leaves the length as it is.
        size_t n = (b.dwPart & DBPART_LENGTH) ? at<DBLENGTH>(data, b.obLength) : b.cbMaxLen;
        if (b.cbMaxLen) n = std::min<size_t>(n, b.cbMaxLen);
        const uint8_t* p = &at<uint8_t>(data, b.obValue);
        v = Value::MakeBlob(std::vector<uint8_t>(p, p + n));
        break;
    }
    case DBTYPE_IUNKNOWN: {
        IUnknown* unk = at<IUnknown*>(data, b.obValue);
        if (!unk) return std::nullopt;
        // Releases only the reference that QueryInterface adds; the consumer's own reference in
        // the buffer is left alone.
        CComPtr<ISequentialStream> s;
        if (FAILED(unk->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&s))) || !s)
            return Failure{DB_E_CANTCONVERTVALUE, {{u"PRAXIUM data access", u"A bound object is not a stream."}}};
        // With a length the stream must deliver that many bytes and is read no further; without
        // one it is read until it runs short.
        bool counted = (b.dwPart & DBPART_LENGTH) != 0;
        uint64_t want = counted ? at<DBLENGTH>(data, b.obLength) : UINT64_MAX;
        std::vector<uint8_t> bytes;
        // The length comes from the consumer's buffer, so the advance reservation stops at 64 MB;
        // larger data still fits, as the vector grows while it is read.
        if (counted) bytes.reserve(size_t(std::min<uint64_t>(want, uint64_t(1) << 26)));
        uint8_t chunk[4096];
        while (bytes.size() < want) {
            // Never asks beyond the stated length: for 10000 bytes the requests are 4096, 4096 and
            // 1808.
            ULONG ask = ULONG(std::min<uint64_t>(sizeof chunk, want - bytes.size()));
            ULONG got = 0;
            HRESULT hr = s->Read(chunk, ask, &got);
            if (FAILED(hr))
                return Failure{hr, {{u"PRAXIUM data access", u"A bound stream could not be read."}}};
            bytes.insert(bytes.end(), chunk, chunk + std::min(got, ask));
            // A read that gives less than was asked ends the stream, even if it reported success.
            if (got < ask) break;
        }
        if (counted && bytes.size() < want)
            return Failure{DB_E_CANTCONVERTVALUE, {{u"PRAXIUM data access", u"A bound stream ended before its length."}}};
        v = Value::MakeBlob(std::move(bytes));
        break;
    }
    default: return Failure{DB_E_CANTCONVERTVALUE, {{u"PRAXIUM data access", u"Unsupported binding type."}}};
    }
    return std::nullopt;
}

// A stream over bytes of a fetched value, handed to the consumer.
class ValueStream final : public ISequentialStream
{
public:
    // Shares the bytes instead of copying them, so the stream still works after the rowset that
    // made it has gone.
    explicit ValueStream(std::shared_ptr<const std::vector<uint8_t>> b) : m_bytes(std::move(b)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream) {
            *out = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        ULONG r = --m_ref;
        if (r == 0) delete this;
        return r;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read) *read = 0;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        // The position never passes the end, so this difference cannot wrap; at the end it is 0.
        size_t n = std::min<size_t>(count, m_bytes->size() - m_pos);
        if (n) std::memcpy(buffer, m_bytes->data() + m_pos, n);
        m_pos += n;
        if (read) *read = ULONG(n);
        // Fewer bytes than asked give S_FALSE. For 10 bytes and a request of 4096, the call
        // delivers 10 and says so through the read count.
        return n == count ? S_OK : S_FALSE;
    }
    // The bytes are shared with the fetched row, so a consumer cannot change them through the
    // stream.
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

private:
    ~ValueStream() = default;
    std::atomic<ULONG> m_ref{0};
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    size_t m_pos = 0;
};

// Writes one fetched value into the consumer's buffer; false when it cannot be converted.
bool writeBound(const DBBINDING& b, const DBOBJECT& obj, const Value& v, void* data)
{
    // A starting status; truncation or a failed conversion replaces it further down, and it is
    // written once at the end.
    DBSTATUS status = v.kind == Value::Null ? DBSTATUS_S_ISNULL : DBSTATUS_S_OK;
    DBLENGTH length = 0;
    bool ok = true;
    switch (b.wType) {
    case DBTYPE_I4: {
        int64_t n = 0;
        if (v.kind == Value::Int) n = v.i;
        else if (v.kind == Value::Real) n = int64_t(v.d);
        else if (v.kind == Value::Text) {
            std::string s = win32::Utf16ToUtf8(v.text);
            char* end = nullptr;
            n = std::strtoll(s.c_str(), &end, 10);
            // The whole text must be a number: "12" converts, while "12x" and an empty text do
            // not.
            ok = !s.empty() && end && *end == 0;
        } else if (v.kind == Value::Blob) ok = false;
        // Also catches a text too long for 64 bits, because strtoll then gives the largest or
        // smallest 64-bit value, which lies outside this range.
        ok = ok && n >= INT32_MIN && n <= INT32_MAX;
        if (b.dwPart & DBPART_VALUE) at<int32_t>(data, b.obValue) = ok ? int32_t(n) : 0;
        length = 4;
        break;
    }
    case DBTYPE_WSTR: {
        std::u16string text;
        if (v.kind == Value::Text) text = v.text;
        else if (v.kind == Value::Int) text = win32::Utf8ToUtf16(std::to_string(v.i));
        else if (v.kind == Value::Real) text = win32::Utf8ToUtf16(std::to_string(v.d));
        else if (v.kind == Value::Blob) ok = false;
        // The full length in bytes without the terminator, even if the text is cut below, so the
        // consumer can learn what size it needs.
        length = text.size() * 2;
        size_t units = b.cbMaxLen / 2;
        if ((b.dwPart & DBPART_VALUE) && units > 0) {
            // One unit is kept for the terminator: a buffer of 10 bytes has 5 units and takes 4
            // characters of text.
            size_t n = std::min(text.size(), units - 1);
            // never half of a surrogate pair
            if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
            char16_t* p = &at<char16_t>(data, b.obValue);
            std::copy(text.begin(), text.begin() + ptrdiff_t(n), p);
            p[n] = 0;
            if (n < text.size() && status == DBSTATUS_S_OK) status = DBSTATUS_S_TRUNCATED;
        }
        break;
    }
    case DBTYPE_BYTES: {
        if (v.kind == Value::Blob) {
            const auto& bytes = v.Bytes();
            length = bytes.size();
            // Raw bytes need no terminator, so the whole buffer can be filled. As with text, the
            // reported length is that of the full value.
            size_t n = std::min<size_t>(bytes.size(), b.cbMaxLen);
            if (b.dwPart & DBPART_VALUE) std::copy(bytes.begin(), bytes.begin() + ptrdiff_t(n), &at<uint8_t>(data, b.obValue));
            if (n < bytes.size()) status = DBSTATUS_S_TRUNCATED;
        } else if (v.kind != Value::Null) ok = false;
        break;
    }
    case DBTYPE_IUNKNOWN: {
        IUnknown* out = nullptr;
        // A blob goes out as a stream when the binding asks for a stream, for the basic interface,
        // or for nothing in particular; another interface counts as a failed conversion.
        if (v.kind == Value::Blob && (obj.iid == IID_ISequentialStream || obj.iid == IID_IUnknown || obj.iid == GUID{})) {
            length = v.Bytes().size();
            auto* s = new ValueStream(v.blob ? v.blob : std::make_shared<const std::vector<uint8_t>>());
            // This reference passes to the consumer, who must release the stream.
            s->AddRef();
            out = s;
        } else if (v.kind != Value::Null) ok = false;
        if (b.dwPart & DBPART_VALUE) at<IUnknown*>(data, b.obValue) = out;
        break;
    }
    default: ok = false;
    }
    // Overrides a null or truncated status, and the length below then becomes 0.
    if (!ok) status = DBSTATUS_E_CANTCONVERTVALUE;
    if (b.dwPart & DBPART_LENGTH) at<DBLENGTH>(data, b.obLength) = ok ? length : 0;
    if (b.dwPart & DBPART_STATUS) at<DBSTATUS>(data, b.obStatus) = status;
    return ok;
}

// "?" outside quoted text and identifiers.
size_t countPlaceholders(const std::u16string& sql)
{
    size_t n = 0;
    char16_t quote = 0;
    for (char16_t c : sql) {
        // A doubled quote inside a text closes and reopens it at once, so in 'it''s ?' the
        // question mark is still inside and is not counted.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'\'' || c == u'"') quote = c;
        else if (c == u'?') ++n;
    }
    return n;
}

std::optional<Failure> gatherParams(const AccessorTable& accessors, DBPARAMS* params, std::vector<Value>& out)
{
    out.clear();
    // No parameter data is not an error here; Execute compares the number of values with the
    // placeholders afterwards.
    if (!params || !params->pData) return std::nullopt;
    const Accessor* a = accessors.Find(params->hAccessor);
    if (!a || !(a->flags & DBACCESSOR_PARAMETERDATA))
        return Failure{DB_E_BADACCESSORHANDLE, {{u"PRAXIUM data access", u"The parameter accessor is not valid."}}};
    // Sorts the values by ordinal, whatever the order of the bindings. Two bindings with the same
    // ordinal leave the value of the later one.
    std::map<DBORDINAL, Value> byOrdinal;
    for (const DBBINDING& b : a->bindings) {
        Value v;
        if (auto f = readBound(b, params->pData, v)) return f;
        byOrdinal[b.iOrdinal] = std::move(v);
    }
    DBORDINAL expect = 1;
    for (auto& [ord, v] : byOrdinal) {
        // Ordinals must run 1, 2, 3 without a gap. With 1 and 3 bound, the second round expects 2,
        // finds 3 and fails.
        if (ord != expect++)
            return Failure{DB_E_PARAMNOTOPTIONAL, {{u"PRAXIUM data access", u"A parameter has no value."}}};
        out.push_back(std::move(v));
    }
    return std::nullopt;
}

// The table and condition of "SELECT * FROM <table> [WHERE ...]", the one form that can change.
bool parseUpdatable(const std::u16string& sql, std::u16string& table, std::u16string& where)
{
    // Accepts a single table named by ASCII letters, digits and underscores, which lets the change
    // statements use the name unquoted. The condition is matched as short as possible, so for
    // "select * from t where id = 1 ;" the table is t and the condition is "id = 1", without the
    // blank and semicolon.
    static const std::regex re(R"(^\s*SELECT\s+\*\s+FROM\s+([A-Za-z_][A-Za-z0-9_]*)(?:\s+WHERE\s+([\s\S]*?))?\s*;?\s*$)",
                               std::regex::icase | std::regex::ECMAScript);
    std::string s = win32::Utf16ToUtf8(sql);
    std::smatch m;
    if (!std::regex_match(s, m, re)) return false;
    table = win32::Utf8ToUtf16(m[1].str());
    where = m[2].matched ? win32::Utf8ToUtf16(m[2].str()) : std::u16string();
    return true;
}

template <class Self>
class RefCounted
{
public:
    // Counts from zero like the error objects. Release deletes as Self, so a class with a private
    // destructor must name this base as a friend.
    ULONG addRef() { return ++m_ref; }
    ULONG release()
    {
        ULONG r = --m_ref;
        if (r == 0) delete static_cast<Self*>(this);
        return r;
    }

private:
    std::atomic<ULONG> m_ref{0};
};

// Put into each object class so that one pair of overrides serves the counting methods of all its
// interfaces.
#define PRAXIUM_REFCOUNT \
    ULONG AddRef() override { return addRef(); } \
    ULONG Release() override { return release(); }

HRESULT answer(void* p, void** out)
{
    *out = p;
    // The pointer must already have been cast to the interface being answered, as it is read back
    // here as IUnknown. The added reference is the caller's.
    static_cast<IUnknown*>(p)->AddRef();
    return S_OK;
}

// Rows fetched whole, with a cursor over them and, for an updatable query, the identity that finds
// each row in the table again. Changes go to the database first and reach the fetched copy only
// after their commit.
class Rowset final : public IRowset, public IAccessor, public IRowsetChange, public RefCounted<Rowset>
{
public:
    Rowset(std::shared_ptr<SessionState> st, ResultSet rs, std::vector<Value> ids, std::u16string table, bool updatable)
        : m_state(std::move(st)), m_rs(std::move(rs)), m_ids(std::move(ids)), m_table(std::move(table)),
          m_updatable(updatable)
    {
    }
    PRAXIUM_REFCOUNT
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IRowset) return answer(static_cast<IRowset*>(this), out);
        if (iid == IID_IAccessor) return answer(static_cast<IAccessor*>(this), out);
        // Offered only for an updatable rowset; a read-only one has neither a table name nor row
        // identities for the change methods to use.
        if (iid == IID_IRowsetChange && m_updatable) return answer(static_cast<IRowsetChange*>(this), out);
        return E_NOINTERFACE;
    }
    HRESULT CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH,
                           HACCESSOR* accessor, DBBINDSTATUS status[]) override
    {
        if (!(flags & DBACCESSOR_ROWDATA)) return E_INVALIDARG;
        // Passing the column count makes Create refuse ordinals this rowset lacks, on which the
        // indexing in GetData, SetData and InsertRow relies.
        return m_accessors.Create(flags, count, bindings, accessor, status, m_rs.columns.size());
    }
    HRESULT ReleaseAccessor(HACCESSOR h, DBREFCOUNT* ref) override { return m_accessors.Release(h, ref); }

    HRESULT GetNextRows(HCHAPTER, DBROWOFFSET offset, DBROWCOUNT count, DBCOUNTITEM* obtained, HROW** rows) override
    {
        // The consumer supplies the array for the handles; none is allocated here.
        if (!obtained || !rows || !*rows || count < 0 || offset < 0) return E_INVALIDARG;
        *obtained = 0;
        // Skipping past the end stops at the end. A row handle is the row's position counted from
        // 1, so 0 is never a valid handle.
        m_cursor = std::min(m_cursor + size_t(offset), m_rs.rows.size());
        while (*obtained < DBCOUNTITEM(count) && m_cursor < m_rs.rows.size()) (*rows)[(*obtained)++] = HROW(++m_cursor);
        // Fewer rows than asked means the end. With 5 rows and requests of 3, the first call gives
        // 3 and S_OK, the second 2 and DB_S_ENDOFROWSET.
        return *obtained < DBCOUNTITEM(count) ? DB_S_ENDOFROWSET : S_OK;
    }
    HRESULT GetData(HROW row, HACCESSOR h, void* data) override
    {
        const Accessor* a = m_accessors.Find(h);
        if (!a) return DB_E_BADACCESSORHANDLE;
        if (row == 0 || row > m_rs.rows.size()) return DB_E_BADROWHANDLE;
        if (!data) return E_INVALIDARG;
        // The conversion stands before the flag in the condition below, so the remaining columns
        // are still written after one has failed, each with its own status.
        bool ok = true;
        const auto& values = m_rs.rows[row - 1];
        for (size_t i = 0; i < a->bindings.size(); ++i)
            ok = writeBound(a->bindings[i], a->objects[i], values[a->bindings[i].iOrdinal - 1], data) && ok;
        return ok ? S_OK : Fail(DB_E_ERRORSOCCURRED, u"A column value cannot be converted to the bound type.");
    }
    HRESULT ReleaseRows(DBCOUNTITEM count, const HROW rows[], void*, DBREFCOUNT* refs, DBSTATUS* status) override
    {
        // Rows live as long as the rowset, so releasing handles frees nothing and they stay
        // usable.
        for (DBCOUNTITEM i = 0; i < count; ++i) {
            if (refs) refs[i] = 0;
            if (status) status[i] = DBSTATUS_S_OK;
        }
        (void)rows;
        return S_OK;
    }
    HRESULT RestartPosition(HCHAPTER) override
    {
        m_cursor = 0;
        return S_OK;
    }

    // Each row is deleted and committed by itself, so an invalid handle or a failure part way
    // leaves the earlier deletions in place. The fetched copy keeps its rows, and the handles of
    // the others do not shift.
    HRESULT DeleteRows(HCHAPTER, DBCOUNTITEM count, const HROW rows[], DBSTATUS status[]) override
    {
        for (DBCOUNTITEM i = 0; i < count; ++i) {
            HROW r = rows[i];
            if (r == 0 || r > m_rs.rows.size()) return DB_E_BADROWHANDLE;
            std::u16string sql = u"DELETE FROM " + m_table + u" WHERE " + m_state->conn->IdentityCondition();
            if (HRESULT hr = change(sql, {m_ids[r - 1]}, nullptr); FAILED(hr)) return hr;
            if (status) status[i] = DBSTATUS_S_OK;
        }
        return S_OK;
    }
    HRESULT SetData(HROW row, HACCESSOR h, void* data) override
    {
        const Accessor* a = m_accessors.Find(h);
        if (!a) return DB_E_BADACCESSORHANDLE;
        if (row == 0 || row > m_rs.rows.size()) return DB_E_BADROWHANDLE;
        std::vector<Value> params;
        std::u16string sets;
        // Builds the assignments and their values side by side. Bindings for columns a and b give
        // "a" = ?, "b" = ? with two values in the same order.
        for (const DBBINDING& b : a->bindings) {
            Value v;
            if (auto f = readBound(b, data, v)) return Fail(*f);
            if (!sets.empty()) sets += u", ";
            sets += QuoteIdentifier(m_rs.columns[b.iOrdinal - 1]) + u" = ?";
            params.push_back(std::move(v));
        }
        // An accessor without bindings changes nothing, and an UPDATE without assignments would
        // not be valid SQL.
        if (params.empty()) return S_OK;
        // The identity must come last, because its condition follows the assignments in the
        // statement.
        params.push_back(m_ids[row - 1]);
        std::u16string sql = u"UPDATE " + m_table + u" SET " + sets + u" WHERE " +
                             m_state->conn->IdentityCondition() + m_state->conn->InsertReturning();
        ResultSet rs;
        int64_t affected = 0;
        if (HRESULT hr = change(sql, params, &rs, &affected); FAILED(hr)) return hr;
        // The statement ran, but its condition met no row, for instance because the row was
        // deleted in the meantime.
        if (affected == 0) return Fail(E_FAIL, u"The row to change is no longer in the table.");
        // When the statement returns an identity, it replaces the old one, so that the next change
        // through the same handle finds the row.
        if (!rs.rows.empty() && !rs.rows[0].empty()) m_ids[row - 1] = rs.rows[0][0];
        for (size_t i = 0; i < a->bindings.size(); ++i) m_rs.rows[row - 1][a->bindings[i].iOrdinal - 1] = params[i];
        return S_OK;
    }
    HRESULT InsertRow(HCHAPTER, HACCESSOR h, void* data, HROW* row) override
    {
        if (row) *row = 0;
        const Accessor* a = m_accessors.Find(h);
        if (!a) return DB_E_BADACCESSORHANDLE;
        std::vector<Value> params;
        std::u16string names, marks;
        // The row as it will be kept here; columns that the accessor does not bind stay null in
        // this copy.
        std::vector<Value> full(m_rs.columns.size());
        for (const DBBINDING& b : a->bindings) {
            Value v;
            if (auto f = readBound(b, data, v)) return Fail(*f);
            if (!names.empty()) {
                names += u", ";
                marks += u", ";
            }
            names += QuoteIdentifier(m_rs.columns[b.iOrdinal - 1]);
            marks += u"?";
            full[b.iOrdinal - 1] = v;
            params.push_back(std::move(v));
        }
        // Without bindings the row is made from the table's defaults, since empty column and value
        // lists are not standard SQL.
        std::u16string sql = u"INSERT INTO " + m_table +
                             (names.empty() ? u" DEFAULT VALUES" : u" (" + names + u") VALUES (" + marks + u")") +
                             m_state->conn->InsertReturning();
        ResultSet rs;
        std::optional<Value> id;
        if (HRESULT hr = change(sql, params, &rs, nullptr, &id); FAILED(hr)) return hr;
        // An identity returned by the statement itself takes precedence over the one the
        // connection reports.
        if (!rs.rows.empty() && !rs.rows[0].empty()) id = rs.rows[0][0];
        m_rs.rows.push_back(std::move(full));
        // Added even if no identity is known, as rows and identities must keep the same positions.
        m_ids.push_back(id.value_or(Value{}));
        // The new row is the last one, so its handle equals the row count; a cursor moving forward
        // will also reach it.
        if (row) *row = HROW(m_rs.rows.size());
        return S_OK;
    }

private:
    ~Rowset() = default;
    friend class RefCounted<Rowset>;

    // One change, then the operation's transaction is committed.
    HRESULT change(const std::u16string& sql, const std::vector<Value>& params, ResultSet* rs,
                   int64_t* affected = nullptr, std::optional<Value>* newId = nullptr)
    {
        // Begins a transaction if none is open, for instance for the second change on a rowset,
        // whose first commit ended the one begun by the query.
        if (auto f = m_state->Ensure(true)) return Fail(*f);
        auto f = m_state->conn->Run(sql, params, rs, affected);
        // Asked right after the statement and before the commit, while it is still the latest
        // insert on the connection.
        if (!f && newId) *newId = m_state->conn->LastInsertIdentity();
        if (!f) f = m_state->CommitNow();
        if (f) {
            // Needed when the statement failed; after a failed commit the rollback has been done
            // already and this does nothing.
            m_state->Abort();
            return Fail(*f);
        }
        return S_OK;
    }

    std::shared_ptr<SessionState> m_state;
    ResultSet m_rs;
    // For an updatable rowset the identity of each row, at the same position as the row; otherwise
    // empty.
    std::vector<Value> m_ids;
    std::u16string m_table;
    bool m_updatable;
    size_t m_cursor = 0;
    AccessorTable m_accessors;
};

// Holds the text, the properties and the parameter accessors of a statement, and runs it when
// asked. It can be executed repeatedly, each time with the values then in the consumer's buffer.
class Command final : public ICommandText, public ICommandProperties, public IAccessor, public RefCounted<Command>
{
public:
    explicit Command(std::shared_ptr<SessionState> st) : m_state(std::move(st)) {}
    PRAXIUM_REFCOUNT
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_ICommand || iid == IID_ICommandText)
            return answer(static_cast<ICommandText*>(this), out);
        if (iid == IID_ICommandProperties) return answer(static_cast<ICommandProperties*>(this), out);
        if (iid == IID_IAccessor) return answer(static_cast<IAccessor*>(this), out);
        return E_NOINTERFACE;
    }
    HRESULT SetCommandText(const GUID&, LPCOLESTR text) override
    {
        m_text = text ? std::u16string(text) : std::u16string();
        return S_OK;
    }
    HRESULT SetProperties(ULONG count, DBPROPSET sets[]) override
    {
        if (count && !sets) return E_INVALIDARG;
        for (ULONG i = 0; i < count; ++i) {
            // Property sets with other ids are passed over, and their properties keep the status
            // the consumer gave them.
            if (sets[i].guidPropertySet != DBPROPSET_ROWSET) continue;
            for (ULONG j = 0; j < sets[i].cProperties; ++j) {
                DBPROP& p = sets[i].rgProperties[j];
                if (p.dwPropertyID == DBPROP_IRowsetChange && p.vValue.vt == VT_BOOL)
                    m_change = p.vValue.boolVal != VARIANT_FALSE;
                else if (p.dwPropertyID == DBPROP_UPDATABILITY && p.vValue.vt == VT_I4)
                    m_updatability = p.vValue.lVal;
                p.dwStatus = DBPROPSTATUS_OK;
            }
        }
        return S_OK;
    }
    HRESULT CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH,
                           HACCESSOR* accessor, DBBINDSTATUS status[]) override
    {
        if (!(flags & DBACCESSOR_PARAMETERDATA)) return E_INVALIDARG;
        // The number of parameters is not known here, so 0 lifts the upper limit; Execute does the
        // counting.
        return m_accessors.Create(flags, count, bindings, accessor, status, 0);
    }
    HRESULT ReleaseAccessor(HACCESSOR h, DBREFCOUNT* ref) override { return m_accessors.Release(h, ref); }

    HRESULT Execute(IUnknown* outer, REFIID iid, DBPARAMS* params, DBROWCOUNT* affected, IUnknown** rowset) override
    {
        // Clears an old error first, so that texts found after a failure belong to this call.
        SetErrorInfo(0, nullptr);
        if (rowset) *rowset = nullptr;
        if (affected) *affected = -1;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (m_text.empty()) return Fail(DB_E_NOCOMMAND, u"The command has no text.");
        std::vector<Value> values;
        if (auto f = gatherParams(m_accessors, params, values)) return Fail(*f);
        // Compared before anything runs. "a = ? AND b = '?'" needs one value, because the second
        // mark is inside a text.
        if (values.size() != countPlaceholders(m_text))
            return Fail(DB_E_PARAMNOTOPTIONAL, u"The number of parameters does not match the command.");
        // Without a place for the rowset, or with the null interface id, the command runs as a
        // plain statement and is committed at once.
        bool wantRowset = rowset && iid != IID_NULL;
        bool updatable = wantRowset && m_change;
        Connection& conn = *m_state->conn;
        std::u16string table, where, sql = m_text;
        if (updatable) {
            // Checked before a transaction begins, so a refused query leaves nothing open.
            if (!parseUpdatable(m_text, table, where))
                return Fail(DB_E_ERRORSINCOMMAND,
                            u"Only \"SELECT * FROM <table> [WHERE ...]\" gives a rowset that can be changed.");
            sql = conn.IdentitySelect(table, where);
        }
        // A plain read takes no transaction. An updatable query begins one that stays open after
        // this method returns, until a change commits it or the session's objects go.
        if (auto f = m_state->Ensure(!wantRowset || updatable)) return Fail(*f);
        ResultSet rs;
        int64_t n = 0;
        auto f = conn.Run(sql, values, wantRowset ? &rs : nullptr, &n);
        // Commits only a statement without a rowset. If the session still has the transaction of
        // an updatable query open, this ends that one too.
        if (!f && !wantRowset) f = m_state->CommitNow();
        if (f) {
            m_state->Abort();
            return Fail(*f);
        }
        if (affected) *affected = DBROWCOUNT(n);
        if (!wantRowset) return S_OK;
        std::vector<Value> ids;
        if (updatable) {
            // Takes the extra identity column off names and rows alike, so that the consumer's
            // ordinals count the table's own columns from 1.
            rs.columns.erase(rs.columns.begin());
            for (auto& row : rs.rows) {
                ids.push_back(std::move(row.front()));
                row.erase(row.begin());
            }
        }
        auto* r = new Rowset(m_state, std::move(rs), std::move(ids), table, updatable);
        // Holds the object during the query. On success the consumer's reference remains after the
        // release; if the interface is not offered, the release deletes the rowset.
        r->AddRef();
        HRESULT hr = r->QueryInterface(iid, reinterpret_cast<void**>(rowset));
        r->Release();
        return hr;
    }

private:
    ~Command() = default;
    friend class RefCounted<Command>;
    std::shared_ptr<SessionState> m_state;
    std::u16string m_text;
    bool m_change = false;
    LONG m_updatability = 0;
    AccessorTable m_accessors;
};

// Makes commands that share one SessionState. Two sessions of one data source have separate states
// on the same connection, so the second joins a transaction the first has open.
class Session final : public IOpenRowset, public IDBCreateCommand, public RefCounted<Session>
{
public:
    explicit Session(std::shared_ptr<Connection> c) : m_state(std::make_shared<SessionState>())
    {
        m_state->conn = std::move(c);
    }
    PRAXIUM_REFCOUNT
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOpenRowset) return answer(static_cast<IOpenRowset*>(this), out);
        if (iid == IID_IDBCreateCommand) return answer(static_cast<IDBCreateCommand*>(this), out);
        return E_NOINTERFACE;
    }
    HRESULT OpenRowset(IUnknown*, LPCOLESTR, REFIID, IUnknown** rowset) override
    {
        if (rowset) *rowset = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateCommand(IUnknown* outer, REFIID iid, IUnknown** command) override
    {
        if (!command) return E_INVALIDARG;
        *command = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The command takes a share of the state, so it goes on working after the session itself
        // is released.
        auto* c = new Command(m_state);
        c->AddRef();
        HRESULT hr = c->QueryInterface(iid, reinterpret_cast<void**>(command));
        c->Release();
        return hr;
    }

private:
    ~Session() = default;
    friend class RefCounted<Session>;
    std::shared_ptr<SessionState> m_state;
};

// Keeps the parsed settings and, once initialised, the connection. Creating it opens nothing, so a
// wrong setting shows up in Initialize.
class DataSource final : public IDBInitialize, public IDBCreateSession, public RefCounted<DataSource>
{
public:
    explicit DataSource(InitEntries e) : m_entries(std::move(e)) {}
    PRAXIUM_REFCOUNT
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDBInitialize) return answer(static_cast<IDBInitialize*>(this), out);
        if (iid == IID_IDBCreateSession) return answer(static_cast<IDBCreateSession*>(this), out);
        return E_NOINTERFACE;
    }
    HRESULT Initialize() override
    {
        SetErrorInfo(0, nullptr);
        // A repeated call keeps the open connection instead of replacing it under sessions that
        // use it.
        if (m_conn) return S_OK;
        std::u16string provider = u"sqlite";
        // SQLite is the default when no provider is named. The loop does not stop at the first
        // match, so the last one given counts.
        for (const auto& [k, v] : m_entries)
            if (k == u"provider") provider = lower(v);
        Failure failure;
        std::unique_ptr<Connection> conn;
        if (provider == u"sqlite") conn = MakeSqliteConnection(m_entries, failure);
        else if (provider == u"postgresql") conn = MakePostgresConnection(m_entries, failure);
        else
            return Fail(REGDB_E_CLASSNOTREG, u"The data provider named in the connection is not available here. "
                                             u"This system offers \"Provider=SQLite\" (a database file) and "
                                             u"\"Provider=PostgreSQL\" (a database server).");
        if (!conn) return Fail(failure);
        if (auto f = conn->Open()) return Fail(*f);
        // Stored only after a successful open, so a failed attempt leaves the object uninitialised
        // and can be repeated.
        m_conn = std::move(conn);
        return S_OK;
    }
    HRESULT Uninitialize() override
    {
        // Gives up only this object's share; sessions, commands and rowsets still alive keep the
        // connection open until they go.
        m_conn.reset();
        return S_OK;
    }
    HRESULT CreateSession(IUnknown* outer, REFIID iid, IUnknown** session) override
    {
        if (!session) return E_INVALIDARG;
        *session = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Without a successful Initialize there is no connection to share.
        if (!m_conn) return E_UNEXPECTED;
        auto* s = new Session(m_conn);
        s->AddRef();
        HRESULT hr = s->QueryInterface(iid, reinterpret_cast<void**>(session));
        s->Release();
        return hr;
    }
    // Null before Initialize and after Uninitialize. The pointer is borrowed and the data source
    // stays its owner.
    Connection* connection() const { return m_conn.get(); }

private:
    ~DataSource() = default;
    friend class RefCounted<DataSource>;
    InitEntries m_entries;
    std::shared_ptr<Connection> m_conn;
};

// The service object a consumer creates first; it turns an initialisation string into a data
// source.
class DataInitialize final : public IDataInitialize, public RefCounted<DataInitialize>
{
public:
    PRAXIUM_REFCOUNT
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDataInitialize) return answer(static_cast<IDataInitialize*>(this), out);
        return E_NOINTERFACE;
    }
    HRESULT GetDataSource(IUnknown* outer, DWORD, LPCOLESTR initString, REFIID iid, IUnknown** ds) override
    {
        SetErrorInfo(0, nullptr);
        if (!ds) return E_INVALIDARG;
        *ds = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        InitEntries entries;
        std::u16string error;
        // A null string counts as empty, which is valid and leads to the default provider. Syntax
        // errors are reported here, before a data source exists.
        if (!ParseInitString(initString ? initString : u"", entries, error)) return Fail(E_INVALIDARG, error);
        auto* d = new DataSource(std::move(entries));
        d->AddRef();
        HRESULT hr = d->QueryInterface(iid, reinterpret_cast<void**>(ds));
        d->Release();
        return hr;
    }

private:
    ~DataInitialize() = default;
    friend class RefCounted<DataInitialize>;
};

// The factory registered for the class id below; it follows the same hold, query and release steps
// as the other makers.
HRESULT createDataInitialize(IUnknown* outer, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* d = new DataInitialize;
    d->AddRef();
    HRESULT hr = d->QueryInterface(iid, out);
    d->Release();
    return hr;
}

// The initialiser runs for its effect: it registers the service class at program start. The value
// itself only gives the lambda something to initialise.
const bool registered = [] {
    CoRegisterBuiltinClass(CLSID_MSDAINITIALIZE, &createDataInitialize);
    return true;
}();

}  // namespace

HRESULT ExecuteScript(IUnknown* dataSource, const char* utf8Script)
{
    (void)registered;
    CComPtr<IDBInitialize> init;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&init))))
        return E_INVALIDARG;
    // The script runs on the connection itself, which no interface gives, so the data source must
    // be an object of this module.
    auto* ds = dynamic_cast<DataSource*>(init.p());
    if (!ds || !ds->connection()) return E_UNEXPECTED;
    // Goes straight to the connection without a SessionState, so no transaction is begun or
    // committed on this side. A null script runs as an empty one.
    if (auto f = ds->connection()->RunScript(utf8Script ? utf8Script : "")) return Fail(*f);
    return S_OK;
}

}  // namespace oledb
