/*
 * Keeps one learner's results, page inputs, visit history, workspaces and password hash as rows of
 * a shared database reached through OLE DB. LogIn comes first: it opens the data source and sets
 * m_strLoginName, which then keys the rows the other methods read and write. Restoring or saving a
 * page notes its course and page in m_strCourse and m_strPage, and the embedded-control methods
 * rely on those two when the codec calls back into the store. Blobs pass through a CSqlBlob, which
 * serves as a file for archives and as a stream for controls and columns. The private row helpers
 * let COleDbFailure escape; their public callers catch it, report it and turn it into a return
 * value.
 */
#include "shell/userdatasql.h"

#include "shell/configdocument.h"
#include "shell/htmldoc.h"
#include "shell/oledbaccess.h"
#include "shell/userdatastorage.h"
#include "shell/userrecords.h"

#include "platform/crypt/crypt.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"
#include "resources/praxium/ids/userdata.h"

#include <string>

namespace {

// The page-input stream of the learner's data, as the file store keeps it.
PageInputCodec DefaultCodec()
{
    // The lambdas only forward to the base class, so the default format stays defined there. Both
    // directions take the store as an argument, which lets the stream code call back into
    // WritePageStream and ReadPageWhenReady for embedded controls.
    PageInputCodec c;
    c.hasInputs = [](IHTMLDocument2* document) { return document && CUserDataBase::HasPageInputs(document); };
    c.write = [](CUserDataBase& store, IHTMLDocument2* document, IStream* stream) {
        return store.WritePageInputs(stream, document);
    };
    c.read = [](CUserDataBase& store, IHTMLDocument2* document, IHTMLElement* within, IStream* stream) {
        return store.ReadPageInputs(stream, document, within);
    };
    return c;
}

PageInputCodec g_codec = DefaultCodec();

// Compound files demand exclusive sharing when a storage or stream inside another storage is
// opened, even for reading; other share modes are refused.
constexpr DWORD kReadExclusive = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Shared by both public length checks. The width itself is still allowed: with a width of 20, a
// name of 20 characters passes and one of 21 brings up the message. Length is counted in UTF-16
// units, as CString counts it.
bool checkLength(const CString& name, int width, UINT message)
{
    if (name.GetLength() <= width) return true;
    CString text = userdata::LoadText(message), n;
    n.Format(u"%d", width);
    text.Replace(u"%1", name.GetString());
    text.Replace(u"%2", n.GetString());
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// A whole stream of a compound file; false when it cannot be read.
bool readWholeStream(IStorage* storage, const std::u16string& name, CSqlBlob& blob)
{
    IStream* s = nullptr;
    if (FAILED(storage->OpenStream(name.c_str(), kReadExclusive, &s)) || !s) return false;
    bool ok = true;
    try {
        // A failed load is caught here and not passed on, so the stream is released on that path
        // too and an import can skip one bad stream instead of ending.
        blob.LoadFromStream(s);
    } catch (const COleDbFailure&) {
        ok = false;
    }
    s->Release();
    return ok;
}

// Writes the 16 bytes in the little-endian layout a CLSID has in memory on Windows, field by
// field, so the result doesn't depend on struct padding or byte order. ReadPageWhenReady takes the
// same 16 bytes off the stream.
void writeClsid(IStream* stream, const CLSID& id)
{
    uint8_t b[16];
    // Lowest byte first: a Data1 of 0x12345678 goes out as 78 56 34 12. Data4 is already a byte
    // array and keeps its order.
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(id.Data1 >> (8 * i));
    b[4] = uint8_t(id.Data2);
    b[5] = uint8_t(id.Data2 >> 8);
    b[6] = uint8_t(id.Data3);
    b[7] = uint8_t(id.Data3 >> 8);
    for (int i = 0; i < 8; ++i) b[8 + i] = id.Data4[i];
    stream->Write(b, 16, nullptr);
}

}  // namespace

// A codec with at least one function set is taken whole, and its unset functions are not filled
// from the default. Saving needs both hasInputs and write, restoring needs read; with one of those
// unset, that direction quietly does nothing.
void SetSqlPageInputCodec(PageInputCodec codec)
{
    // an empty codec puts the page-input stream back
    g_codec = codec.hasInputs || codec.write || codec.read ? std::move(codec) : DefaultCodec();
}

bool CheckLoginNameLength(const CString& name) { return checkLength(name, kIdWidth, IDS_LOGIN_NAME_TOO_LONG); }
bool CheckWorkspaceNameLength(const CString& name)
{
    return checkLength(name, kWorkspaceNameWidth, IDS_WORKSPACE_NAME_TOO_LONG);
}

CUserDataSql::~CUserDataSql() { ReleaseDataSource(); }

// Clearing the pointer matters as much as the release: the other methods take a null m_pDataSource
// to mean "not connected", TryLogIn opens a new connection only when it is null, and the
// destructor may call this again.
void CUserDataSql::ReleaseDataSource()
{
    if (m_pDataSource) m_pDataSource->Release();
    m_pDataSource = nullptr;
}

// ---- login ----

bool CUserDataSql::LogIn(CConfigDocument* config)
{
    if (!config) return false;
    // The desktop account's name is used for at most one attempt. It is emptied once taken, so if
    // that attempt returns 0 the next turn of the loop shows the dialog.
    CString preset = config->m_nLogin ? GetWindowsUserName() : CString();
    for (;;) {
        CString name, password;
        bool trusted = !preset.IsEmpty();
        if (trusted) {
            name = preset;
            preset.Empty();
        } else if (!PromptLogin(name, password)) {
            // Earlier failed attempts leave the connection open for the next try, so giving up at
            // the dialog has to close it.
            ReleaseDataSource();
            return false;
        }
        int r = TryLogIn(name, password, trusted, config);
        std::u16string wipe(password.GetString());
        cryptsvc::Wipe(wipe);
        // Zero means another turn of the loop; 1 becomes true and -1 becomes false.
        if (r != 0) return r > 0;
    }
}

// Runs one attempt in a fixed order: length check, connection, Users row, password, then the
// learner's and group's settings. A result of 0 keeps the data source open for the next attempt,
// while -1 leaves the store disconnected.
int CUserDataSql::TryLogIn(CString name, const CString& password, bool trusted, CConfigDocument* config)
{
    // The upper-case form is what gets stored as m_strLoginName, so "anna" and "Anna" both lead to
    // the rows of "ANNA".
    name.MakeUpper();
    if (!CheckLoginNameLength(name)) return 0;
    // Opened on the first attempt only; a retry after a wrong password reuses the connection.
    if (!m_pDataSource) {
        HRESULT hr = OpenDataSource(config->m_strConnection, &m_pDataSource);
        if (FAILED(hr)) {
            ReportOleDbError(hr);
            m_pDataSource = nullptr;
            return -1;
        }
    }
    try {
        CUsersRow user;
        {
            CSqlQuery q(m_pDataSource);
            q.Open(u"SELECT * FROM Users WHERE UserID=?", {CSqlParam(name, kIdWidth)}, UsersLayout());
            if (!q.Fetch(&user)) {
                userdata::Ask(IDS_USER_NOT_REGISTERED, name, MB_OK | MB_ICONSTOP);
                ReleaseDataSource();
                return -1;
            }
        }
        // the password: checked against its hash, or chosen now by a learner who has none yet
        CUserPasswordsRow pw;
        bool hasPassword;
        {
            CSqlQuery q(m_pDataSource);
            q.Open(u"SELECT * FROM UserPasswords WHERE UserID=?", {CSqlParam(name, kIdWidth)}, UserPasswordsLayout());
            hasPassword = q.Fetch(&pw);
        }
        // Set before the password is dealt with because WritePasswordHash takes its key from this
        // member. The failure paths below empty it again, so a refused login leaves no current
        // learner.
        m_strLoginName = name;
        if (hasPassword) {
            std::string hash = win32::Utf16ToUtf8(pw.PasswordHash);
            if (!cryptsvc::VerifyPassword(hash, std::u16string_view(password.GetString(), size_t(password.GetLength())))) {
                m_strLoginName.Empty();
                // the desktop account's empty password failed: the dialog asks
                if (!trusted) AfxMessageBox(IDS_PASSWORD_INVALID, MB_OK | MB_ICONSTOP);
                return 0;
            }
        } else {
            std::string hash = cryptsvc::HashPassword(std::u16string_view(password.GetString(), size_t(password.GetLength())));
            // An empty hash means hashing failed. Throwing sends it through the same handler as a
            // database error, which clears the name and disconnects, and nothing empty is stored.
            if (hash.empty()) throw COleDbFailure{E_OUTOFMEMORY};
            WritePasswordHash(hash);
        }
        m_strFirstName = user.FirstName;
        m_strLastName = user.LastName;
        m_strGroup = user.MemberOf;
        // A learner without a group is looked up under the group "ALL", so a Groups row with that
        // id can set the defaults for such learners.
        if (m_strGroup.IsEmpty()) m_strGroup = u"ALL";
        m_strLastBook = user.LastBook;
        m_strUserPath.Empty();
        // These values stand when the group has no row: no test mode, and group selection allowed.
        // The column is a prohibition, so it is inverted: NoGroupSelect of 0 gives true.
        m_bTestMode = false;
        m_bGroupSelectAllowed = true;
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Groups WHERE GroupID=?", {CSqlParam(m_strGroup, kIdWidth)}, GroupsLayout());
        CGroupsRow group;
        if (q.Fetch(&group)) {
            m_bTestMode = group.TestMode != 0;
            m_bGroupSelectAllowed = group.NoGroupSelect == 0;
        }
        return 1;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        m_strLoginName.Empty();
        ReleaseDataSource();
        return -1;
    }
}

// Updates the learner's row or inserts the first one. m_strLoginName must be set and the data
// source open; database errors go to the caller as COleDbFailure.
void CUserDataSql::WritePasswordHash(const std::string& hash)
{
    CSqlQuery q(m_pDataSource);
    q.Open(u"SELECT * FROM UserPasswords WHERE UserID=?", {CSqlParam(m_strLoginName, kIdWidth)}, UserPasswordsLayout(),
           true);
    CUserPasswordsRow row;
    bool found = q.Fetch(&row);
    SetColumn(row.UserID, m_strLoginName);
    // The hash is text, so it is widened to UTF-16 for the column; TryLogIn converts it back to
    // UTF-8 before verifying.
    SetColumn(row.PasswordHash, CString(win32::Utf8ToUtf16(hash).c_str()));
    if (found) q.SetData(&row);
    else q.Insert(&row);
}

// Works only after a login, since the row is keyed by m_strLoginName. The hash is made before the
// database is touched, so a hashing failure leaves the old password in force.
bool CUserDataSql::ChangePassword(const CString& newPassword)
{
    if (!m_pDataSource || m_strLoginName.IsEmpty()) return false;
    std::string hash = cryptsvc::HashPassword(std::u16string_view(newPassword.GetString(), size_t(newPassword.GetLength())));
    if (hash.empty()) return false;
    try {
        WritePasswordHash(hash);
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// Writes straight to the learner's Users row, from which TryLogIn fills m_strLastBook at a later
// login.
void CUserDataSql::SetLastBook(const CString& courseId)
{
    if (!m_pDataSource) return;
    ExecuteStatement(m_pDataSource, u"UPDATE Users SET LastBook=? WHERE UserID=?",
                     {CSqlParam(courseId, kTextWidth), CSqlParam(m_strLoginName, kIdWidth)});
}

// ---- results ----

bool CUserDataSql::ReadResult(const CString& course, const CString& page, const CString& stream, CSqlBlob& blob)
{
    // The four columns together name one blob: learner, course, page and stream. Scores use the
    // stream "Score.qadb" with an empty page, page inputs use "Data", and an embedded control uses
    // its element id.
    CSqlQuery q(m_pDataSource);
    q.Open(u"SELECT * FROM Results WHERE UserID=? AND CourseID=? AND PageID=? AND StreamID=?",
           {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(course, kIdWidth), CSqlParam(page, kIdWidth),
            CSqlParam(stream, kStreamIdWidth)},
           ResultsLayout());
    CResultsRow row;
    // The status is tested before length and stream are used, because a NULL or failed column
    // carries no usable value in them.
    if (!q.Fetch(&row) || row.Data.status != DBSTATUS_S_OK || row.Data.length == 0 || !row.Data.stream) return false;
    blob.LoadFromStream(row.Data.stream);
    return blob.GetLength() > 0;
}

// Stores one blob under the same four-part key that ReadResult uses, replacing an existing row so
// that a key keeps a single row. Errors are thrown, so callers need a COleDbFailure handler.
void CUserDataSql::WriteResult(const CString& course, const CString& page, const CString& stream, CSqlBlob& blob)
{
    CSqlQuery q(m_pDataSource);
    q.Open(u"SELECT * FROM Results WHERE UserID=? AND CourseID=? AND PageID=? AND StreamID=?",
           {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(course, kIdWidth), CSqlParam(page, kIdWidth),
            CSqlParam(stream, kStreamIdWidth)},
           ResultsLayout(), true);
    CResultsRow row;
    bool found = q.Fetch(&row);
    SetColumn(row.UserID, m_strLoginName);
    SetColumn(row.CourseID, course);
    SetColumn(row.PageID, page);
    SetColumn(row.StreamID, stream);
    // Whoever filled the blob left its position at the end. The column is fed from the blob as a
    // stream, so without rewinding, the read would start after the data.
    blob.File().SeekToBegin();
    row.Data.Set(&blob, DBLENGTH(blob.GetLength()));
    if (found) q.SetData(&row);
    else q.Insert(&row);
}

// With a null scores object this only tells whether scores exist. Otherwise the object loads
// itself from the blob; if its Serialize throws, the answer is false and the object may be partly
// filled.
bool CUserDataSql::ReadScores(const CString& courseId, CObject* scores)
{
    if (!m_pDataSource) return false;
    try {
        CSqlBlob blob;
        if (!ReadResult(courseId, CString(), u"Score.qadb", blob)) return false;
        if (scores) {
            try {
                CArchive ar(&blob.File(), CArchive::load, 4096);
                scores->Serialize(ar);
                ar.Close();
            } catch (const CException&) {
                return false;
            }
        }
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// The scores are first serialized into memory and only then written, so a Serialize that throws
// leaves the stored row as it was.
bool CUserDataSql::WriteScores(const CString& courseId, CObject* scores)
{
    if (!m_pDataSource || !scores) return false;
    CSqlBlob blob;
    try {
        CArchive ar(&blob.File(), CArchive::store, 4096);
        scores->Serialize(ar);
        // Closed inside the try because closing flushes the archive's 4096-byte buffer and can
        // throw as well. Until then the blob may lack the last bytes.
        ar.Close();
    } catch (const CException&) {
        return false;
    }
    try {
        WriteResult(courseId, CString(), u"Score.qadb", blob);
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// Loads the blob as ReadScores does but doesn't interpret it. A row with an empty blob counts as
// no scores.
bool CUserDataSql::HasScores(const CString& courseId)
{
    if (!m_pDataSource) return false;
    try {
        CSqlBlob blob;
        return ReadResult(courseId, CString(), u"Score.qadb", blob);
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// ---- page inputs ----

void CUserDataSql::RestorePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document)
{
    StartPageVisit();
    // Noted before the codec runs: a control found in the stream is loaded through
    // ReadPageWhenReady, which looks up its row by these two members. They are set even without a
    // connection.
    m_strCourse = courseId;
    m_strPage = pageId;
    if (!m_pDataSource) return;
    try {
        CSqlBlob blob;
        if (ReadResult(m_strCourse, m_strPage, u"Data", blob) && g_codec.read)
            g_codec.read(*this, document, nullptr, &blob);
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
}

// Fills a document that holds several pages, each in a DIV whose id is the page id. The rows come
// from the course in m_strCourse, so a page of that course must have been restored or saved
// before. Rows without a matching DIV or without data are passed over.
bool CUserDataSql::RestoreAllPageInputs(const CString&, IHTMLDocument2* document)
{
    if (!m_pDataSource) return false;
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Results WHERE UserID=? AND CourseID=? AND StreamID=?",
               {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(m_strCourse, kIdWidth), CSqlParam(u"Data", kStreamIdWidth)},
               ResultsLayout());
        CResultsRow row;
        while (q.Fetch(&row)) {
            // Controls inside the DIV look up their own rows by m_strPage, so it has to follow the
            // row being restored. After the loop it holds the page of the last row fetched.
            m_strPage = row.PageID;
            CComPtr<IHTMLElement> element = HtmlFindElementById(document, m_strPage);
            if (!element) continue;
            CComBSTR tag;
            element->get_tagName(&tag);
            CString tagName = tag ? CString(std::u16string(tag, tag.Length()).c_str()) : CString();
            if (tagName.CompareNoCase(u"DIV") != 0) continue;
            if (row.Data.status != DBSTATUS_S_OK || row.Data.length == 0 || !row.Data.stream) continue;
            CSqlBlob blob;
            blob.LoadFromStream(row.Data.stream);
            // Passing the element limits the values to this page's DIV, so equal field names on
            // another page in the same document are left alone.
            if (g_codec.read) g_codec.read(*this, document, element, &blob);
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
    return false;
}

// A page without inputs writes nothing, so an earlier saved row stays.
void CUserDataSql::SavePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document)
{
    if (courseId.IsEmpty() || !m_pDataSource) return;
    if (!g_codec.hasInputs || !g_codec.write || !g_codec.hasInputs(document)) return;
    // Must precede the write: while the codec walks the page, WritePageStream stores each
    // control's state under this course and page. Those rows are written at once, so they remain
    // even if the codec then returns false and the "Data" row is not written.
    m_strCourse = courseId;
    m_strPage = pageId;
    CSqlBlob blob;
    if (!g_codec.write(*this, document, &blob)) return;
    try {
        WriteResult(m_strCourse, m_strPage, u"Data", blob);
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
}

// Splits a control in two: the page stream gets a short record naming it, and its state goes into
// a Results row of its own with the element id as stream id.
bool CUserDataSql::WritePageStream(const CString& elementId, IUnknown* control, IStream* pageStream)
{
    if (!control || !pageStream) return false;
    CComPtr<IPersistStreamInit> persist;
    if (FAILED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) || !persist)
        return false;
    CLSID clsid;
    if (FAILED(persist->GetClassID(&clsid))) return true;
    uint32_t kind = 3;
    // The record is the four-byte kind, the counted element id, then 16 bytes of class id. The
    // order is fixed, because ReadPageWhenReady reads the id and class id back in sequence.
    pageStream->Write(&kind, 4, nullptr);
    WriteCountedString(pageStream, elementId);
    writeClsid(pageStream, clsid);
    CSqlBlob blob;
    persist->Save(&blob, TRUE);
    try {
        WriteResult(m_strCourse, m_strPage, elementId, blob);
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// The counterpart of WritePageStream. It starts at the element id, so the four-byte kind must
// already have been read from the stream.
bool CUserDataSql::ReadPageWhenReady(IHTMLDocument2* document, IStream* pageStream)
{
    CString id;
    if (!pageStream || !ReadCountedString(pageStream, id)) return false;
    // Read before the element is looked up, so a control that has gone from the page still leaves
    // the stream positioned behind its record.
    uint8_t clsid[16];
    ULONG got = 0;
    if (FAILED(pageStream->Read(clsid, 16, &got)) || got != 16) return false;
    CComPtr<IHTMLElement> element = HtmlFindElementById(document, id);
    if (!element) return false;
    CComPtr<IDispatch> control = HtmlGetObject(element);
    if (!control) return false;
    IUnknown* target = control.p();
    // A control may still be loading with the page; its state is handed over only after this wait.
    WaitForReadyState(target);
    CComPtr<IPersistStreamInit> persist;
    if (FAILED(target->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) || !persist)
        return false;
    CLSID own;
    if (FAILED(persist->GetClassID(&own)) || !m_pDataSource) return false;
    try {
        CSqlBlob blob;
        if (!ReadResult(m_strCourse, m_strPage, id, blob)) return false;
        return persist->Load(&blob) == S_OK;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// ---- history ----

void CUserDataSql::RecordPageVisit(const CString& courseId, const CString& pageId)
{
    if (!m_pDataSource) return;
    m_visitEnd = CurrentFileTime();
    // without a noted start there is no visit to count
    if (m_visitStart == 0 || m_visitEnd < m_visitStart) return;
    // File times count 100-nanosecond units, 10,000,000 to the second; adding half of that rounds
    // to the nearest second. A visit of 1.4 s gives (14,000,000 + 5,000,000) / 10,000,000 = 1,
    // while 0.4 s gives 0 and is not recorded.
    uint64_t rounded = (m_visitEnd - m_visitStart + 5000000) / 10000000;
    if (rounded == 0) return;
    int32_t seconds = rounded > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(rounded);
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM History WHERE UserID=? AND CourseID=? AND PageID=?",
               {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(courseId, kIdWidth), CSqlParam(pageId, kIdWidth)},
               HistoryLayout(), true);
        CHistoryRow row;
        if (q.Fetch(&row)) {
            // Added in 64 bits so the sum can't overflow before it is capped. A page that has
            // reached INT32_MAX seconds stays there.
            int64_t total = int64_t(row.Seconds) + seconds;
            row.Seconds = total > INT32_MAX ? INT32_MAX : int32_t(total);
            q.SetData(&row);
        } else {
            SetColumn(row.UserID, m_strLoginName);
            SetColumn(row.CourseID, courseId);
            SetColumn(row.PageID, pageId);
            row.Seconds = seconds;
            q.Insert(&row);
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
}

// Lists the learner's pages of one course, one item for each History row. RecordPageVisit adds
// repeat visits to the existing row, so the seconds are a page's total. Without a connection the
// result is an empty string, not an empty history.
CString CUserDataSql::GetHistoryXml(const CString& courseFilter)
{
    CString xml = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<history>\r\n";
    if (!m_pDataSource) return CString();
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM History WHERE UserID=? AND CourseID=?",
               {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(courseFilter, kIdWidth)}, HistoryLayout());
        CHistoryRow row;
        while (q.Fetch(&row)) {
            CString line;
            // a page id with quotes or "<" stays one attribute
            line.Format(u"  <item ident=\"%s\" seconds=\"%d\" />\r\n", EscapeXmlAttribute(CString(row.PageID)).GetString(),
                        int(row.Seconds));
            xml += line;
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return xml;
    }
    xml += u"</history>\r\n";
    return xml;
}

// ---- workspaces ----

void CUserDataSql::WriteWorkspace(const CString& name, CSqlBlob& blob)
{
    // A workspace is identified by learner, toolset and name, so the same name may exist in
    // several toolsets, and saving under a name already in use replaces its data. Throws
    // COleDbFailure.
    CSqlQuery q(m_pDataSource);
    q.Open(u"SELECT * FROM Workspaces WHERE UserID=? AND ToolsetID=? AND Name=?",
           {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(m_nToolset), CSqlParam(name, kWorkspaceNameWidth)},
           WorkspacesLayout(), true);
    CWorkspacesRow row;
    bool found = q.Fetch(&row);
    SetColumn(row.UserID, m_strLoginName);
    row.ToolsetID = m_nToolset;
    SetColumn(row.Name, name);
    blob.File().SeekToBegin();
    row.Data.Set(&blob, DBLENGTH(blob.GetLength()));
    if (found) q.SetData(&row);
    else q.Insert(&row);
}

// Like WriteScores, serializes into memory first, so a document that fails to serialize doesn't
// damage the workspace already stored under that name.
bool CUserDataSql::SaveWorkspace(const CString& name, CDocument* document)
{
    if (!m_pDataSource || !document || !CheckWorkspaceNameLength(name)) return false;
    CSqlBlob blob;
    try {
        CArchive ar(&blob.File(), CArchive::store, 4096);
        // Lets objects being serialized reach their document through the archive, as MFC does when
        // it saves a document itself.
        ar.m_pDocument = document;
        document->Serialize(ar);
        ar.Close();
    } catch (const CException&) {
        return false;
    }
    try {
        WriteWorkspace(name, blob);
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// A workspace that doesn't exist or has no data is not an error: the answer is true and the
// document is left as it is. False means no connection or document, a database error, or a load
// that failed.
bool CUserDataSql::OpenWorkspace(const CString& name, CDocument* document)
{
    if (!m_pDataSource || !document) return false;
    if (name.GetLength() > kWorkspaceNameWidth) return true;  // no such workspace can exist
    // Declared outside the try so the data outlives the query, which is closed before the document
    // starts loading.
    CSqlBlob blob;
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Workspaces WHERE UserID=? AND ToolsetID=? AND Name=?",
               {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(m_nToolset), CSqlParam(name, kWorkspaceNameWidth)},
               WorkspacesLayout());
        CWorkspacesRow row;
        if (!q.Fetch(&row) || row.Data.status != DBSTATUS_S_OK || row.Data.length == 0 || !row.Data.stream) return true;
        blob.LoadFromStream(row.Data.stream);
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
    return blob.GetLength() == 0 || LoadWorkspaceDocument(blob.File(), name, document);
}

// On a database error the names read so far are returned, so the lists may be incomplete after the
// message.
std::vector<CString> CUserDataSql::WorkspaceNames()
{
    std::vector<CString> names;
    if (!m_pDataSource) return names;
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Workspaces WHERE UserID=? AND ToolsetID=?",
               {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(m_nToolset)}, WorkspacesLayout());
        CWorkspacesRow row;
        while (q.Fetch(&row)) names.push_back(row.Name);
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
    return names;
}

// The combo is emptied before the names are fetched, so without a connection it ends up empty
// instead of showing old entries.
void CUserDataSql::FillWorkspaceCombo(CComboBox* combo)
{
    if (!combo) return;
    combo->ResetContent();
    for (const CString& name : WorkspaceNames()) combo->AddString(name);
}

void CUserDataSql::FillWorkspaceList(CListBox* list)
{
    if (!list) return;
    list->ResetContent();
    for (const CString& name : WorkspaceNames()) list->AddString(name);
}

bool CUserDataSql::DeleteWorkspace(const CString& name)
{
    return SUCCEEDED(ExecuteStatement(m_pDataSource, u"DELETE FROM Workspaces WHERE UserID=? AND Name=?",
                                      {CSqlParam(m_strLoginName, kIdWidth), CSqlParam(name, kWorkspaceNameWidth)}));
}

bool CUserDataSql::RenameWorkspace(const CString& oldName, const CString& newName)
{
    if (!CheckWorkspaceNameLength(newName)) return false;
    // Parameters are matched to the question marks by position: the new name comes first, then
    // learner, toolset and old name.
    HRESULT hr = ExecuteStatement(m_pDataSource, u"UPDATE Workspaces SET Name=? WHERE UserID=? AND ToolsetID=? AND Name=?",
                                  {CSqlParam(newName, kWorkspaceNameWidth), CSqlParam(m_strLoginName, kIdWidth),
                                   CSqlParam(m_nToolset), CSqlParam(oldName, kWorkspaceNameWidth)});
    if (FAILED(hr)) {
        ReportOleDbError(hr);
        return false;
    }
    return true;
}

// ---- solutions and templates ----

bool CUserDataSql::ImportSolution(const CString& filePath)
{
    // Copies a solution file into the current learner's rows, replacing those with the same key.
    // The file nests as course storage, page storage, stream, which maps directly onto CourseID,
    // PageID and StreamID. Rows written before a failure are not taken back here.
    if (!m_pDataSource) return false;
    CUserDataStorage source;
    if (!source.OpenReadOnly(filePath)) return false;
    IStorage* root = source.GetRoot();
    std::vector<STATSTG> top;
    if (FAILED(root->EnumElements(&top))) return false;
    try {
        for (const STATSTG& e : top) {
            if (e.type != STGTY_STORAGE || e.name == u"User") continue;
            IStorage* course = nullptr;
            HRESULT hr = root->OpenStorage(e.name.c_str(), kReadExclusive, &course);
            if (FAILED(hr) || !course) {
                source.ReportStorageError(hr);
                return false;
            }
            CComPtr<IStorage> held;
            // Attach takes over the reference without adding one, so each continue or return below
            // releases the storage. It is also gone before source, which was declared earlier.
            held.Attach(course);
            // workspaces of a solution belong to its author's toolsets: not taken over
            if (e.name.rfind(u"Workspaces", 0) == 0) continue;
            CString courseId(e.name.c_str());
            CSqlBlob scores;
            // The score stream decides whether a storage is imported: if it can't be read, the
            // storage's pages are skipped too.
            if (!readWholeStream(course, u" ScoreDbg5", scores)) continue;
            WriteResult(courseId, CString(), u"Score.qadb", scores);
            std::vector<STATSTG> pages;
            if (FAILED(hr = course->EnumElements(&pages))) {
                AfxMessageBox(CString(StgErrorText(hr).c_str()).GetString(), MB_OK | MB_ICONEXCLAMATION);
                continue;
            }
            for (const STATSTG& p : pages) {
                if (p.type != STGTY_STORAGE) continue;
                IStorage* page = nullptr;
                if (FAILED(course->OpenStorage(p.name.c_str(), kReadExclusive, &page)) || !page) continue;
                CComPtr<IStorage> heldPage;
                heldPage.Attach(page);
                std::vector<STATSTG> streams;
                if (FAILED(hr = page->EnumElements(&streams))) {
                    AfxMessageBox(CString(StgErrorText(hr).c_str()).GetString(), MB_OK | MB_ICONEXCLAMATION);
                    continue;
                }
                for (const STATSTG& s : streams) {
                    if (s.type != STGTY_STREAM) continue;
                    CSqlBlob blob;
                    if (!readWholeStream(page, s.name, blob)) continue;
                    // Names are kept unchanged, so a stream called "Data" becomes the very row
                    // RestorePageInputs asks for.
                    WriteResult(courseId, CString(p.name.c_str()), CString(s.name.c_str()), blob);
                }
            }
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
    return true;
}

// Copies the template's workspaces for the current toolset to the learner; with m_nToolset 2 they
// are looked for in "Workspaces2". A workspace of the same name is replaced. False means no
// connection, a file that can't be opened, or no such storage in it.
bool CUserDataSql::AddWorkspaceTemplate(const CString& filePath)
{
    if (!m_pDataSource) return false;
    CUserDataStorage source;
    if (!source.OpenReadOnly(filePath)) return false;
    CString wsName;
    wsName.Format(u"Workspaces%d", m_nToolset);
    IStorage* ws = nullptr;
    if (FAILED(source.GetRoot()->OpenStorage(wsName.GetString(), kReadExclusive, &ws)) || !ws) {
        CString title = filePath;
        // Reduces the path to a title for the message: "C:\t\Algebra.v2.tpl" becomes
        // "Algebra.v2.tpl", then "Algebra.v2". A dot in first place is not taken as an extension,
        // so the title is never cut to nothing.
        int slash = std::max(title.ReverseFind(u'/'), title.ReverseFind(u'\\'));
        if (slash >= 0) title = title.Mid(slash + 1);
        int dot = title.ReverseFind(u'.');
        if (dot > 0) title = title.Left(dot);
        CString text = userdata::LoadText(IDS_TEMPLATE_NO_WORKSPACES);
        int nl = text.Find(u'\n');
        if (nl >= 0) text = text.Left(nl);
        text.Replace(u"%1", title.GetString());
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CComPtr<IStorage> held;
    held.Attach(ws);
    std::vector<STATSTG> streams;
    if (FAILED(ws->EnumElements(&streams))) return true;
    try {
        for (const STATSTG& s : streams) {
            if (s.type != STGTY_STREAM) continue;
            CSqlBlob blob;
            // The first stream that can't be read, or whose name is too long, ends the copying;
            // workspaces already written stay.
            if (!readWholeStream(ws, s.name, blob)) break;
            CString name(s.name.c_str());
            if (!CheckWorkspaceNameLength(name)) break;
            WriteWorkspace(name, blob);
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
    return true;
}
