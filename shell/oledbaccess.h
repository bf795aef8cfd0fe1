#pragma once
// Data access shared by the database configuration and the SQL store: the tables' row buffers,
// opening the data source, one operation's session, command and rowset, statements without a
// result, the in-memory blob stream and the error report.
#include "platform/mfc/cstring.h"
#include "platform/mfc/file.h"
#include "platform/oledb/oledb.h"

#include <cstddef>
#include <vector>

// A failing data-access call, thrown with its result code; each configuration and store
// operation catches it at its boundary and reports it once.
struct COleDbFailure
{
    HRESULT hr;
};
inline void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr)) throw COleDbFailure{hr};
}

// Widths of the text columns, in characters.
constexpr int kIdWidth = 50;       // UserID, GroupID, CourseID, ExamID, PageID, MemberOf, names
constexpr int kTextWidth = 255;    // titles, descriptions, locations, LastBook
constexpr int kStreamIdWidth = 64;
constexpr int kWorkspaceNameWidth = 49;

// A binary column: the provider's stream (reading) or ours (writing), its length and status.
struct CBlobColumn
{
    ISequentialStream* stream = nullptr;
    DBLENGTH length = 0;
    DBSTATUS status = DBSTATUS_S_ISNULL;

    CBlobColumn() = default;
    CBlobColumn(const CBlobColumn&) = delete;
    CBlobColumn& operator=(const CBlobColumn&) = delete;
    ~CBlobColumn() { Free(); }
    // A stream fetched before is released first.
    void Free()
    {
        if (stream && status == DBSTATUS_S_OK) stream->Release();
        stream = nullptr;
        length = 0;
        status = DBSTATUS_S_ISNULL;
    }
    void Set(ISequentialStream* s, DBLENGTH bytes)
    {
        Free();
        stream = s;
        if (s) s->AddRef();
        length = bytes;
        status = DBSTATUS_S_OK;
    }
};

struct CUsersRow
{
    char16_t UserID[kIdWidth + 1]{};
    char16_t MemberOf[kIdWidth + 1]{};
    char16_t FirstName[kIdWidth + 1]{};
    char16_t LastName[kIdWidth + 1]{};
    char16_t LastBook[kTextWidth + 1]{};
};
struct CGroupsRow
{
    char16_t GroupID[kIdWidth + 1]{};
    char16_t Description[kTextWidth + 1]{};
    int32_t TestMode = 0;
    int32_t NoGroupSelect = 0;
};
struct CCoursesRow
{
    char16_t CourseID[kIdWidth + 1]{};
    char16_t Title[kTextWidth + 1]{};
    char16_t Category[kTextWidth + 1]{};
    int32_t ToolsetID = -1;
    char16_t Location[kTextWidth + 1]{};
};
struct CExamsRow
{
    char16_t ExamID[kIdWidth + 1]{};
    char16_t Title[kTextWidth + 1]{};
    char16_t Location[kTextWidth + 1]{};
};
// GroupCourses and GroupExams.
struct CRegistrationRow
{
    char16_t GroupID[kIdWidth + 1]{};
    char16_t ItemID[kIdWidth + 1]{};
};
struct CHistoryRow
{
    char16_t UserID[kIdWidth + 1]{};
    char16_t CourseID[kIdWidth + 1]{};
    char16_t PageID[kIdWidth + 1]{};
    int32_t Seconds = 0;
};
struct CResultsRow
{
    char16_t UserID[kIdWidth + 1]{};
    char16_t CourseID[kIdWidth + 1]{};
    char16_t PageID[kIdWidth + 1]{};
    char16_t StreamID[kStreamIdWidth + 1]{};
    CBlobColumn Data;
};
struct CWorkspacesRow
{
    char16_t UserID[kIdWidth + 1]{};
    int32_t ToolsetID = 0;
    char16_t Name[kWorkspaceNameWidth + 1]{};
    CBlobColumn Data;
};
struct CUserPasswordsRow
{
    char16_t UserID[kIdWidth + 1]{};
    char16_t PasswordHash[kTextWidth + 1]{};
};

// The column bindings of a row buffer, in column order.
class CRowLayout
{
public:
    CRowLayout& Text(size_t offset, int width);
    CRowLayout& Int(size_t offset);
    CRowLayout& Blob(size_t offset);
    const std::vector<DBBINDING>& Bindings() const { return m_bindings; }
    // Only the first columns, for a row written partly.
    CRowLayout First(size_t count) const;

private:
    std::vector<DBBINDING> m_bindings;
};
const CRowLayout& UsersLayout();
const CRowLayout& GroupsLayout();
const CRowLayout& CoursesLayout();
const CRowLayout& ExamsLayout();
const CRowLayout& RegistrationLayout();
const CRowLayout& HistoryLayout();
const CRowLayout& ResultsLayout();
const CRowLayout& WorkspacesLayout();
const CRowLayout& UserPasswordsLayout();

// Copies text into a fixed-width column buffer (cut at the width, never inside a pair).
template <size_t N>
void SetColumn(char16_t (&column)[N], const CString& value)
{
    size_t n = std::min<size_t>(size_t(value.GetLength()), N - 1);
    if (n < size_t(value.GetLength()) && n > 0 && value[int(n) - 1] >= 0xD800 && value[int(n) - 1] <= 0xDBFF) --n;
    std::copy(value.GetString(), value.GetString() + n, column);
    column[n] = 0;
}

// An input parameter of a statement: text of a column's width, or a 32-bit integer. Text longer
// than its width is refused (E_INVALIDARG), never cut.
struct CSqlParam
{
    CSqlParam(const CString& text, int width) : isText(true), text(text), width(width) {}
    CSqlParam(int32_t value) : isText(false), value(value) {}
    bool isText;
    CString text;
    int width = 0;
    int32_t value = 0;
};
using CSqlParams = std::vector<CSqlParam>;
// Throws E_INVALIDARG with an error record that names the value and its column's width.
[[noreturn]] void RefuseLongValue(const CString& value, int width);

// The data source of an initialisation string, initialised.
HRESULT OpenDataSource(const CString& initString, IDBInitialize** dataSource);

// A statement without a result, its outside values bound as parameters. An absent data source
// gives E_INVALIDARG.
HRESULT ExecuteStatement(IDBInitialize* dataSource, const char16_t* statement, const CSqlParams& params = {});

// One operation's session, command and rowset, released together. Failures are thrown.
class CSqlQuery
{
public:
    explicit CSqlQuery(IDBInitialize* dataSource);
    ~CSqlQuery();
    CSqlQuery(const CSqlQuery&) = delete;
    CSqlQuery& operator=(const CSqlQuery&) = delete;

    // Runs the query and binds the row buffer's layout; updatable asks for change, delete and insert.
    void Open(const char16_t* statement, const CSqlParams& params, const CRowLayout& layout, bool updatable = false);
    // The next row into the buffer; false at the end. Streams fetched before are released.
    bool Fetch(void* row);
    // Writes the buffer into the row fetched last, or inserts it as a new row.
    void SetData(void* row);
    void Insert(void* row);
    // The streams the buffer holds from the last fetch.
    void FreeRowObjects(void* row);

private:
    CComPtr<IDBInitialize> m_ds;
    CComPtr<IDBCreateCommand> m_session;
    CComPtr<ICommandText> m_command;
    CComPtr<IRowset> m_rowset;
    CComPtr<IAccessor> m_rowAccessor;
    HACCESSOR m_hAccessor = 0;
    HROW m_row = 0;
    bool m_haveRow = false;
    std::vector<DBBINDING> m_bindings;
};

// The program's stream over a growable memory file, through which binary values are written
// and read. Its reference count never frees it: its owner creates and destroys it.
class CSqlBlob : public IStream
{
public:
    CSqlBlob() : m_file(1024) {}
    virtual ~CSqlBlob() { m_file.Close(); }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override { return --m_nRef; }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // Appends the stream's content in 4096-byte reads until one returns less; a failing read is
    // thrown. The position goes to the start afterwards.
    void LoadFromStream(ISequentialStream* stream);
    ULONGLONG GetLength() const { return m_file.GetLength(); }
    CMemFile& File() { return m_file; }
    ULONG RefCount() const { return m_nRef; }
    // The number of reads LoadFromStream made (tests).
    int m_nLoadReads = 0;

private:
    CMemFile m_file;
    ULONG m_nRef = 0;
};

// The error of a failed data-access call in message boxes: nothing for 0; without a thread
// error object the code with the system's text; else one box per error record in order.
bool ReportOleDbError(HRESULT hr);
