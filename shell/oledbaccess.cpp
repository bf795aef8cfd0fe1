/*
 * Runs SQL with parameters over OLE DB and moves rows between the provider and plain row
 * structures. A CRowLayout turns field offsets into bindings, CSqlQuery::Open makes an accessor
 * from them, and Fetch, SetData and Insert copy a row structure through that accessor. Failed
 * steps in a query are thrown as COleDbFailure, while OpenDataSource and ExecuteStatement return
 * an HRESULT. ReportOleDbError shows such a code along with the thread's error object, which is
 * why a query or statement first clears the old one. CSqlBlob is the stream through which blob
 * data can be read and written.
 */
#include "shell/oledbaccess.h"

#include "framework/lineparser.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"

#include <cstring>

// ---- row layouts ------------------------------------------------------------------------------

namespace {

// Asks the provider to hand over a blob as an ISequentialStream. The blob bindings hold only a
// pointer to this object, so it has to outlive them.
DBOBJECT g_streamObject{0, IID_ISequentialStream};

}  // namespace

// Adds the next column as zero-terminated text. The ordinal is the number of bindings so far plus
// one, so the calls must follow the order of the statement's columns. Only the value is bound,
// with no length or status.
CRowLayout& CRowLayout::Text(size_t offset, int width)
{
    DBBINDING b;
    b.iOrdinal = m_bindings.size() + 1;
    b.obValue = offset;
    b.dwPart = DBPART_VALUE;
    // In bytes and with room for the terminator: width 20 takes 42 bytes, and the field must be at
    // least that large.
    b.cbMaxLen = DBLENGTH(width + 1) * sizeof(char16_t);
    b.wType = DBTYPE_WSTR;
    m_bindings.push_back(b);
    return *this;
}

// Adds the next column as a 32-bit integer, so the field at the offset must be four bytes wide.
CRowLayout& CRowLayout::Int(size_t offset)
{
    DBBINDING b;
    b.iOrdinal = m_bindings.size() + 1;
    b.obValue = offset;
    b.dwPart = DBPART_VALUE;
    b.cbMaxLen = sizeof(int32_t);
    b.wType = DBTYPE_I4;
    m_bindings.push_back(b);
    return *this;
}

// Adds the next column as a stream. The offset is that of the whole CBlobColumn, and the places of
// its stream, length and status are added to it. FreeRowObjects reverses this sum to find the
// structure again.
CRowLayout& CRowLayout::Blob(size_t offset)
{
    DBBINDING b;
    b.iOrdinal = m_bindings.size() + 1;
    b.obValue = offset + offsetof(CBlobColumn, stream);
    b.obLength = offset + offsetof(CBlobColumn, length);
    b.obStatus = offset + offsetof(CBlobColumn, status);
    b.pObject = &g_streamObject;
    b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    b.wType = DBTYPE_IUNKNOWN;
    m_bindings.push_back(b);
    return *this;
}

// A layout of the leading columns only; a count beyond the end gives them all. The ordinals stay
// right because the cut is made at the end.
CRowLayout CRowLayout::First(size_t count) const
{
    CRowLayout l;
    l.m_bindings.assign(m_bindings.begin(), m_bindings.begin() + ptrdiff_t(std::min(count, m_bindings.size())));
    return l;
}

#define PRAXIUM_OFF(T, m) offsetof(T, m)

const CRowLayout& UsersLayout()
{
    // Built at the first call and shared from then on. The chain's order is the column order that
    // a statement read with this layout must select; the layouts below work the same way.
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CUsersRow, UserID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CUsersRow, MemberOf), kIdWidth)
                                    .Text(PRAXIUM_OFF(CUsersRow, FirstName), kIdWidth)
                                    .Text(PRAXIUM_OFF(CUsersRow, LastName), kIdWidth)
                                    .Text(PRAXIUM_OFF(CUsersRow, LastBook), kTextWidth);
    return l;
}

const CRowLayout& GroupsLayout()
{
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CGroupsRow, GroupID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CGroupsRow, Description), kTextWidth)
                                    .Int(PRAXIUM_OFF(CGroupsRow, TestMode))
                                    .Int(PRAXIUM_OFF(CGroupsRow, NoGroupSelect));
    return l;
}

const CRowLayout& CoursesLayout()
{
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CCoursesRow, CourseID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CCoursesRow, Title), kTextWidth)
                                    .Text(PRAXIUM_OFF(CCoursesRow, Category), kTextWidth)
                                    .Int(PRAXIUM_OFF(CCoursesRow, ToolsetID))
                                    .Text(PRAXIUM_OFF(CCoursesRow, Location), kTextWidth);
    return l;
}

const CRowLayout& ExamsLayout()
{
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CExamsRow, ExamID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CExamsRow, Title), kTextWidth)
                                    .Text(PRAXIUM_OFF(CExamsRow, Location), kTextWidth);
    return l;
}

const CRowLayout& RegistrationLayout()
{
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CRegistrationRow, GroupID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CRegistrationRow, ItemID), kIdWidth);
    return l;
}

const CRowLayout& HistoryLayout()
{
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CHistoryRow, UserID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CHistoryRow, CourseID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CHistoryRow, PageID), kIdWidth)
                                    .Int(PRAXIUM_OFF(CHistoryRow, Seconds));
    return l;
}

const CRowLayout& ResultsLayout()
{
    // The blob comes last, so First(4) gives the four text columns without opening a stream.
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CResultsRow, UserID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CResultsRow, CourseID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CResultsRow, PageID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CResultsRow, StreamID), kStreamIdWidth)
                                    .Blob(PRAXIUM_OFF(CResultsRow, Data));
    return l;
}

const CRowLayout& WorkspacesLayout()
{
    // Here First(3) leaves the blob out.
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CWorkspacesRow, UserID), kIdWidth)
                                    .Int(PRAXIUM_OFF(CWorkspacesRow, ToolsetID))
                                    .Text(PRAXIUM_OFF(CWorkspacesRow, Name), kWorkspaceNameWidth)
                                    .Blob(PRAXIUM_OFF(CWorkspacesRow, Data));
    return l;
}

const CRowLayout& UserPasswordsLayout()
{
    static const CRowLayout l = CRowLayout()
                                    .Text(PRAXIUM_OFF(CUserPasswordsRow, UserID), kIdWidth)
                                    .Text(PRAXIUM_OFF(CUserPasswordsRow, PasswordHash), kTextWidth);
    return l;
}

// ---- parameters -------------------------------------------------------------------------------

[[noreturn]] void RefuseLongValue(const CString& value, int width)
{
    // Only the message is shortened, to 60 characters and dots, so that a very long value does not
    // swamp it.
    CString shown = value.GetLength() > 60 ? value.Left(60) + u"..." : value, text;
    text.Format(u"The value \"%s\" is longer than the %d characters its column holds.", shown.GetString(), width);
    // The text is left as the thread's error object before the throw. ReportOleDbError then finds
    // it and shows it instead of the bare code E_INVALIDARG.
    SetErrorInfo(0, oledb::MakeErrorObject({{u"Praxium", std::u16string(text.GetString())}}));
    throw COleDbFailure{E_INVALIDARG};
}

namespace {

// The parameters laid out in one buffer, with their accessor on the command.
class CParamBlock
{
public:
    void Bind(ICommandText* command, const CSqlParams& params)
    {
        if (params.empty()) return;
        std::vector<DBBINDING> bindings;
        size_t offset = 0;
        for (size_t i = 0; i < params.size(); ++i) {
            const CSqlParam& p = params[i];
            DBBINDING b;
            // Parameters are matched by position: the first entry belongs to the first marker in
            // the statement.
            b.iOrdinal = i + 1;
            b.obValue = offset;
            b.dwPart = DBPART_VALUE;
            b.eParamIO = DBPARAMIO_INPUT;
            if (p.isText) {
                // a key longer than its column would match another's rows
                if (p.text.GetLength() > p.width) RefuseLongValue(p.text, p.width);
                b.wType = DBTYPE_WSTR;
                b.cbMaxLen = DBLENGTH(p.width + 1) * 2;
            } else {
                b.wType = DBTYPE_I4;
                b.cbMaxLen = 4;
            }
            // Each value starts at a multiple of 8: a text of width 20 needs 42 bytes and takes
            // 48, an integer needs 4 and takes 8.
            offset += (b.cbMaxLen + 7) / 8 * 8;
            bindings.push_back(b);
        }
        // The offsets must all be known before the buffer gets its size. Zero filling also ends
        // each text, since the copy below takes only the characters and not the terminator.
        m_data.assign(offset, 0);
        for (size_t i = 0; i < params.size(); ++i) {
            const CSqlParam& p = params[i];
            uint8_t* at = m_data.data() + bindings[i].obValue;
            if (p.isText) std::memcpy(at, p.text.GetString(), size_t(p.text.GetLength()) * 2);
            else std::memcpy(at, &p.value, 4);
        }
        // The parameter accessor is made on the command itself, not on a rowset.
        ThrowIfFailed(command->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&m_accessor)));
        ThrowIfFailed(m_accessor->CreateAccessor(DBACCESSOR_PARAMETERDATA, bindings.size(), bindings.data(),
                                                 m_data.size(), &m_handle, nullptr));
        // Points into m_data, so the block must live, with its buffer unchanged, until Execute has
        // returned.
        m_params.pData = m_data.data();
        // One set of values, so the statement runs once.
        m_params.cParamSets = 1;
        m_params.hAccessor = m_handle;
    }
    // Null tells Execute that there are no parameters.
    DBPARAMS* Params() { return m_params.pData ? &m_params : nullptr; }
    ~CParamBlock()
    {
        // The handle belongs to the command, which m_accessor still keeps alive here.
        if (m_accessor && m_handle) m_accessor->ReleaseAccessor(m_handle, nullptr);
    }

private:
    std::vector<uint8_t> m_data;
    CComPtr<IAccessor> m_accessor;
    HACCESSOR m_handle = 0;
    DBPARAMS m_params;
};

// Goes from data source to session to command and sets the text. The data source must be
// initialised and not null. The new session is handed back through the parameter, and a failed
// step throws.
CComPtr<ICommandText> makeCommand(IDBInitialize* ds, CComPtr<IDBCreateCommand>& session, const char16_t* text)
{
    CComPtr<IDBCreateSession> createSession;
    ThrowIfFailed(ds->QueryInterface(IID_IDBCreateSession, reinterpret_cast<void**>(&createSession)));
    CComPtr<IUnknown> s;
    ThrowIfFailed(createSession->CreateSession(nullptr, IID_IOpenRowset, &s));
    // Support for commands is optional in a session, so it is asked for separately; a provider
    // without it fails here.
    ThrowIfFailed(s->QueryInterface(IID_IDBCreateCommand, reinterpret_cast<void**>(&session)));
    CComPtr<IUnknown> c;
    ThrowIfFailed(session->CreateCommand(nullptr, IID_ICommandText, &c));
    CComPtr<ICommandText> command;
    ThrowIfFailed(c->QueryInterface(IID_ICommandText, reinterpret_cast<void**>(&command)));
    ThrowIfFailed(command->SetCommandText(DBGUID_DEFAULT, text));
    return command;
}

}  // namespace

HRESULT OpenDataSource(const CString& initString, IDBInitialize** dataSource)
{
    if (!dataSource) return E_POINTER;
    *dataSource = nullptr;
    CComPtr<IDataInitialize> service;
    HRESULT hr = CoCreateInstance(CLSID_MSDAINITIALIZE, nullptr, CLSCTX_INPROC_SERVER, IID_IDataInitialize,
                                  reinterpret_cast<void**>(&service));
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> ds;
    // This only builds the data source object from the string; the connection is made by
    // Initialize below.
    hr = service->GetDataSource(nullptr, CLSCTX_INPROC_SERVER, initString.GetString(), IID_IDBInitialize, &ds);
    if (FAILED(hr)) return hr;
    CComPtr<IDBInitialize> init;
    hr = ds->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&init));
    if (FAILED(hr)) return hr;
    hr = init->Initialize();
    // The caller's pointer is still null on this and the earlier failures, as it is set only after
    // the connection stands.
    if (FAILED(hr)) return hr;
    *dataSource = init.Detach();
    return S_OK;
}

HRESULT ExecuteStatement(IDBInitialize* dataSource, const char16_t* statement, const CSqlParams& params)
{
    // Clears what an earlier call left, so that a later report does not show an old message for a
    // new failure.
    SetErrorInfo(0, nullptr);
    if (!dataSource) return E_INVALIDARG;
    try {
        CComPtr<IDBCreateCommand> session;
        CComPtr<ICommandText> command = makeCommand(dataSource, session, statement);
        CParamBlock block;
        block.Bind(command, params);
        // IID_NULL asks for no rowset, and the count of affected rows is not fetched. The HRESULT
        // goes back as it is, success codes other than S_OK included.
        return command->Execute(nullptr, IID_NULL, block.Params(), nullptr, nullptr);
    } catch (const COleDbFailure& f) {
        // Failures while preparing, a value that is too long among them, reach the caller as an
        // HRESULT like those of Execute.
        return f.hr;
    }
}

// ---- one operation's query --------------------------------------------------------------------

CSqlQuery::CSqlQuery(IDBInitialize* dataSource) : m_ds(dataSource)
{
    SetErrorInfo(0, nullptr);
    if (!dataSource) throw COleDbFailure{E_INVALIDARG};
}

CSqlQuery::~CSqlQuery()
{
    // The row and the accessor both belong to the rowset, so they are given back while the members
    // still hold it.
    if (m_rowset && m_haveRow) m_rowset->ReleaseRows(1, &m_row, nullptr, nullptr, nullptr);
    if (m_rowAccessor && m_hAccessor) m_rowAccessor->ReleaseAccessor(m_hAccessor, nullptr);
}

void CSqlQuery::Open(const char16_t* statement, const CSqlParams& params, const CRowLayout& layout, bool updatable)
{
    m_command = makeCommand(m_ds, m_session, statement);
    // SetData and Insert need IRowsetChange, which has to be requested before Execute; properties
    // set later would not reach the rowset.
    if (updatable) {
        DBPROP props[2];
        props[0].dwPropertyID = DBPROP_IRowsetChange;
        props[0].vValue.vt = VT_BOOL;
        props[0].vValue.boolVal = VARIANT_TRUE;
        props[1].dwPropertyID = DBPROP_UPDATABILITY;
        props[1].vValue.vt = VT_I4;
        props[1].vValue.lVal = DBPROPVAL_UP_CHANGE | DBPROPVAL_UP_DELETE | DBPROPVAL_UP_INSERT;
        DBPROPSET set;
        set.rgProperties = props;
        set.cProperties = 2;
        set.guidPropertySet = DBPROPSET_ROWSET;
        CComPtr<ICommandProperties> cp;
        ThrowIfFailed(m_command->QueryInterface(IID_ICommandProperties, reinterpret_cast<void**>(&cp)));
        ThrowIfFailed(cp->SetProperties(1, &set));
    }
    // Parameter data is needed only while Execute runs, so a local block is enough.
    CParamBlock block;
    block.Bind(m_command, params);
    CComPtr<IUnknown> rowset;
    ThrowIfFailed(m_command->Execute(nullptr, IID_IRowset, block.Params(), nullptr, &rowset));
    ThrowIfFailed(rowset->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&m_rowset)));
    ThrowIfFailed(m_rowset->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&m_rowAccessor)));
    // Kept in a member because FreeRowObjects goes through the bindings again at each fetch.
    m_bindings = layout.Bindings();
    ThrowIfFailed(m_rowAccessor->CreateAccessor(DBACCESSOR_ROWDATA, m_bindings.size(), m_bindings.data(), 0,
                                                &m_hAccessor, nullptr));
    // Makes the first Fetch start at the first row.
    ThrowIfFailed(m_rowset->RestartPosition(DB_NULL_HCHAPTER));
}

void CSqlQuery::FreeRowObjects(void* row)
{
    // Only Blob binds this type. Its obValue points at the stream inside the CBlobColumn, so
    // taking off the stream's offset gives the start of the structure.
    for (const DBBINDING& b : m_bindings)
        if (b.wType == DBTYPE_IUNKNOWN)
            reinterpret_cast<CBlobColumn*>(static_cast<uint8_t*>(row) + b.obValue - offsetof(CBlobColumn, stream))->Free();
}

// Reads the next row into the structure, or returns false at the end. The structure must be
// properly initialised even for the first call, because its blob columns are freed before anything
// is read.
bool CSqlQuery::Fetch(void* row)
{
    if (!m_rowset) throw COleDbFailure{E_UNEXPECTED};
    // The last row is given back first, so the query holds one row handle at a time. Clearing the
    // flag keeps the destructor from releasing it twice if the fetch below fails.
    if (m_haveRow) {
        m_rowset->ReleaseRows(1, &m_row, nullptr, nullptr, nullptr);
        m_haveRow = false;
    }
    FreeRowObjects(row);
    DBCOUNTITEM got = 0;
    // A pointer that is not null makes the provider write the handle into m_row instead of
    // allocating an array.
    HROW* rows = &m_row;
    HRESULT hr = m_rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows);
    ThrowIfFailed(hr);
    // The end of the rowset comes as a success code, so the count of rows tells it.
    if (got == 0) return false;
    // Set before GetData, so that the handle is still released if that call throws.
    m_haveRow = true;
    ThrowIfFailed(m_rowset->GetData(m_row, m_hAccessor, row));
    return true;
}

// Writes the structure back to the row last fetched. Each column of the layout is written, not
// just changed ones, so the other fields should still hold what Fetch put there. Open must have
// been called with updatable.
void CSqlQuery::SetData(void* row)
{
    if (!m_haveRow) throw COleDbFailure{DB_E_BADROWHANDLE};
    CComPtr<IRowsetChange> change;
    ThrowIfFailed(m_rowset->QueryInterface(IID_IRowsetChange, reinterpret_cast<void**>(&change)));
    ThrowIfFailed(change->SetData(m_row, m_hAccessor, row));
}

void CSqlQuery::Insert(void* row)
{
    CComPtr<IRowsetChange> change;
    ThrowIfFailed(m_rowset->QueryInterface(IID_IRowsetChange, reinterpret_cast<void**>(&change)));
    // Needs an updatable query but no fetched row; the null at the end means the new row's handle
    // is not wanted.
    ThrowIfFailed(change->InsertRow(DB_NULL_HCHAPTER, m_hAccessor, row, nullptr));
}

// ---- the blob stream --------------------------------------------------------------------------

HRESULT CSqlBlob::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    // IStream derives from ISequentialStream, which derives from IUnknown, so one pointer answers
    // for all three.
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT CSqlBlob::Read(void* buffer, ULONG count, ULONG* read)
{
    // Set first, so that the early returns and the failure path report nothing read.
    if (read) *read = 0;
    if (!buffer) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    try {
        UINT n = m_file.Read(buffer, count);
        if (read) *read = n;
        // S_FALSE marks a short read: asking for 100 bytes with 30 left gives 30 and S_FALSE.
        return n == count ? S_OK : S_FALSE;
    } catch (const CException&) {
        return S_FALSE;
    }
}

HRESULT CSqlBlob::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written) *written = 0;
    if (!buffer) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    try {
        m_file.Write(buffer, count);
    } catch (const CException&) {
        return S_FALSE;
    }
    // The count is given only once the whole block has been written; a failed write leaves it at
    // zero.
    if (written) *written = count;
    return S_OK;
}

HRESULT CSqlBlob::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    try {
        // The stream's origins for start, current and end have the same values, 0 to 2, as those
        // of the MFC file classes, so the number is passed straight on.
        ULONGLONG pos = m_file.Seek(move.QuadPart, origin);
        if (newPosition) newPosition->QuadPart = pos;
        return S_OK;
    } catch (const CException&) {
        return S_FALSE;
    }
}

// Copies the stream in blocks until one comes back short, so the source must fill the buffer as
// long as it has data. 10000 bytes take reads of 4096, 4096 and 1808, while 8192 bytes take a
// third read that gives nothing.
void CSqlBlob::LoadFromStream(ISequentialStream* stream)
{
    uint8_t chunk[4096];
    for (;;) {
        ULONG got = 0;
        HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
        ++m_nLoadReads;
        ThrowIfFailed(hr);
        if (got) m_file.Write(chunk, got);
        if (got < sizeof chunk) break;
    }
    // Back to the start, so that the next Read gives the data just loaded.
    m_file.SeekToBegin();
}

// ---- the error report -------------------------------------------------------------------------

namespace {

CString limited(const CString& s) { return s.GetLength() > 2048 ? s.Left(2048) : s; }

// A null BSTR gives an empty text, and a zero character inside one ends the text there.
CString bstrText(const CComBSTR& b) { return b ? CString(std::u16string(b, b.Length()).c_str()) : CString(); }

}  // namespace

// Shows message boxes for a failure and returns true, or returns false without showing anything
// for S_OK. Other success codes, S_FALSE for one, count as something to report.
bool ReportOleDbError(HRESULT hr)
{
    if (hr == S_OK) return false;
    CComPtr<IErrorInfo> info;
    // This also takes the object off the thread, so the same details are not shown again by a
    // second report.
    GetErrorInfo(0, &info);
    CString text;
    if (!info) {
        // Without an error object only the code and the system's message for it can be shown.
        text.Format(u"OLE DB Error Information: hr = 0x%X\n\n%s", unsigned(hr),
                    CSysErrorMessage(DWORD(hr)).GetText().GetString());
        AfxMessageBox(limited(text).GetString(), MB_OK | MB_ICONSTOP);
        return true;
    }
    CComPtr<IErrorRecords> records;
    // An error object without records is treated as one record: the count stays 1 and the loop
    // below uses the object itself.
    ULONG count = 1;
    if (SUCCEEDED(info->QueryInterface(IID_IErrorRecords, reinterpret_cast<void**>(&records))) && records) {
        HRESULT rc = records->GetRecordCount(&count);
        if (FAILED(rc)) {
            text.Format(u"OLE DB Error Record dump retrieval failed: hr = 0x%X\n", unsigned(rc));
            AfxMessageBox(limited(text).GetString(), MB_OK | MB_ICONSTOP);
            return true;
        }
    }
    for (ULONG i = 0; i < count; ++i) {
        CComPtr<IErrorInfo> record;
        HRESULT rc = S_OK;
        if (records) rc = records->GetErrorInfo(i, LOCALE_USER_DEFAULT, &record);
        else record = info;
        // New holders for each record, so that each call gets empty out parameters and no text
        // carries over.
        CComBSTR description, source;
        if (SUCCEEDED(rc)) rc = record->GetDescription(&description);
        if (SUCCEEDED(rc)) rc = record->GetSource(&source);
        // A record that cannot be read ends the report, but the answer stays true because hr
        // itself was still an error to show.
        if (FAILED(rc)) {
            text.Format(u"OLE DB Error Record dump retrieval failed: hr = 0x%X\n", unsigned(rc));
            AfxMessageBox(limited(text).GetString(), MB_OK | MB_ICONSTOP);
            return true;
        }
        CString src = bstrText(source);
        // The source, when there is one, stands as a heading above the description with a blank
        // line between.
        text = src.IsEmpty() ? bstrText(description) : src + u":\n\n" + bstrText(description);
        AfxMessageBox(limited(text).GetString(), MB_OK | MB_ICONSTOP);
    }
    return true;
}
