/*
 * Keeps one learner's logon record, visit log, scores, page inputs and workspaces as storages and
 * streams inside one compound file. LogIn picks the file and OpenUserFile leaves its root in
 * m_pRoot, which the data methods test before they work. m_pPageStorage is set while the inputs of
 * a page are read or written, because WritePageStream and ReadPageWhenReady need it to reach the
 * page's own streams. ReportStorageError can close the file in the middle of an operation, so code
 * that goes on after a report or a callback has to look at m_pRoot again.
 */
#include "shell/userdatastorage.h"

#include "shell/configdocument.h"
#include "shell/htmldoc.h"
#include "shell/pageinputs.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/olestreamfile.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "resources/praxium/ids/userdata.h"

#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// Compound files want exclusive sharing for inner storages and streams, so an element that is
// still held cannot be opened a second time. That is why many methods below release their holders
// early.
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Owns one reference and releases it at the end of the scope. Locals go in reverse order, so a
// stream declared after its storage is released before it.
template <class T>
struct Held
{
    T* p = nullptr;
    ~Held()
    {
        if (p) p->Release();
    }
    // Gives the raw pointer's address for out parameters and releases nothing first, so apply it
    // to an empty holder.
    T** operator&() { return &p; }
    // Releases ahead of the scope's end, mostly before a commit; the null keeps the destructor
    // from releasing again.
    void reset()
    {
        if (p) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

bool validLoginName(const CString& name)
{
    if (name.IsEmpty()) return false;
    // A separator or a drive colon would lead the built path out of the learner's folder.
    if (name.Find(u'\\') >= 0 || name.Find(u'/') >= 0 || name.Find(u':') >= 0) return false;
    // a control character (NUL above all) would cut or garble the folder and file names
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] < 0x20 || (name[i] >= 0x7F && name[i] <= 0x9F)) return false;
    // One character other than a dot is enough: "a.b" passes, while "." and ".." would name the
    // folder itself or its parent.
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] != u'.') return true;
    return false;  // dots only
}

// Tells a folder path, to which LogIn adds the file name, from a path that already names a file.
bool endsWithSeparator(const CString& s) { return !s.IsEmpty() && (s.Right(1) == u"\\" || s.Right(1) == u"/"); }

void postCloseToMainWindow()
{
    // Posted, not sent, so the caller returns to the message loop before the window closes.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
}

}  // namespace

// Inside a destructor the virtual call runs this class's Close, not an override.
CUserDataStorage::~CUserDataStorage() { Close(); }

void CUserDataStorage::Close()
{
    // The page storage lies inside the root, so it goes first. Both pointers become null, which
    // makes a second call harmless; nothing is committed here.
    if (m_pPageStorage) m_pPageStorage->Release();
    m_pPageStorage = nullptr;
    if (m_pRoot) m_pRoot->Release();
    m_pRoot = nullptr;
}

void CUserDataStorage::ReportStorageError(HRESULT hr)
{
    CString reason(StgErrorText(hr).c_str());
    ReportStorageError(reason.GetLength() > 256 ? reason.Left(256) : reason);
}

void CUserDataStorage::ReportStorageError(const CString& reason)
{
    // After Yes m_pRoot is null when this returns; after No the file stays open and the caller
    // carries on with its own failure path.
    if (userdata::Ask(IDS_STORAGE_FATAL, reason, MB_YESNO | MB_ICONSTOP) == IDYES) {
        Close();
        postCloseToMainWindow();
    }
}

bool CUserDataStorage::CommitReported(IStorage* storage)
{
    HRESULT hr = storage->Commit(STGC_DEFAULT);
    if (FAILED(hr)) ReportStorageError(hr);
    return SUCCEEDED(hr);
}

CString CUserDataStorage::WorkspacesName() const
{
    CString name;
    // Toolset 3 gives "Workspaces3", so each toolset number sees just its own workspaces.
    name.Format(u"Workspaces%d", m_nToolset);
    return name;
}

// ---- login ----

bool CUserDataStorage::LogIn(CConfigDocument* config)
{
    // Repeats prompt, user lookup and file opening until a file opens. Cancelling, a refused
    // unregistered name, a missing user folder or a declined new account ends the login with
    // false; a bad name or a file that does not open leads to another round.
    if (!config) return false;
    XmlDocument doc;
    try {
        doc.Create();
        // The load has to be complete when LoadFile returns, since FindUser reads the document
        // right afterwards.
        doc.SetAsync(false);
        doc.SetPreserveWhiteSpace(true);
        if (!doc.LoadFile(config->GetFilePath().GetString())) return false;
    } catch (const CException&) {
        return false;
    }
    // With m_nLogin set, the Windows user name is tried first without a prompt and with an empty
    // password.
    CString preset = config->m_nLogin ? GetWindowsUserName() : CString();
    CString name, password;
    CUser user;
    bool listed = false;
    for (;;) {
        if (preset.IsEmpty()) {
            if (!PromptLogin(name, password)) return false;
        } else {
            name = preset;
            password.Empty();
            // Used up after one try; otherwise a failing preset would be tried again forever and
            // the prompt would never appear.
            preset.Empty();
        }
        // the name becomes a folder and a file name
        if (!validLoginName(name)) continue;
        // Starts empty on each round, so nothing found for an earlier name can stay behind.
        user = CUser{};
        listed = FindUser(doc, name, user);
        if (!listed && config->m_bNoUnregUser) {
            userdata::Ask(IDS_USER_NOT_REGISTERED, name, MB_OK | MB_ICONSTOP);
            return false;
        }
        // A listed user may have his own path, which can name a folder or the file itself;
        // everyone else gets a folder made from his login name.
        CString folder = listed && !user.m_strUserPath.IsEmpty() ? config->GetUserPath(user.m_strUserPath.GetString())
                                                                 : CString();
        bool createdNow = false;
        if (folder.IsEmpty()) {
            CString def = config->GetUserPath();
            if (def.IsEmpty()) {
                AfxMessageBox(IDS_NO_USER_FOLDER, MB_OK | MB_ICONSTOP);
                postCloseToMainWindow();
                return false;
            }
            // The base folder is joined as it stands, so it has to end with a separator:
            // "D:\data\" and "anna" give "D:\data\anna\", and below the file
            // "D:\data\anna\anna.dat".
            folder = def + name + u"\\";
            if (!win32::PathFileExists(folder.GetString())) {
                if (userdata::Ask(IDS_CREATE_ACCOUNT, name, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
                // The error_code overloads keep a failed folder or copy from throwing; the attempt
                // to open the file follows in either case.
                std::error_code ec;
                std::filesystem::create_directories(win32::NativePath(folder.GetString()), ec);
                CString tmpl = def + u"_Template\\User.dat";
                CString target = folder + name + u".dat";
                // A new account starts as a copy of the template, but a data file that is already
                // there is left alone.
                if (win32::PathFileExists(tmpl.GetString()) && !win32::PathFileExists(target.GetString()))
                    std::filesystem::copy_file(win32::NativePath(tmpl.GetString()),
                                               win32::NativePath(target.GetString()), ec);
                // Tells OpenUserFile that a file without a readable logon record is expected here,
                // as with a copied template, and should take the typed password.
                createdNow = true;
            }
        }
        CString file = folder;
        // A path ending in a separator gets the login name and ".dat"; a path without one is taken
        // as the file.
        if (endsWithSeparator(file)) file += name + u".dat";
        if (OpenUserFile(file, password, createdNow)) break;
        // A wrong password leaves the file open, so it is closed before the next round.
        Close();
    }
    password.Empty();
    if (listed) {
        m_strLoginName = user.m_strLoginName;
        m_strFirstName = user.m_strFirstName;
        m_strLastName = user.m_strLastName;
        m_strGroup = user.m_strMemberOf;
        m_strUserPath = user.m_strUserPath;
    } else {
        m_strLoginName = name;
    }
    // Users without a group, unlisted ones included, are looked up under "ALL".
    if (m_strGroup.IsEmpty()) m_strGroup = u"ALL";
    CUserGroup group;
    if (FindUserGroup(doc, m_strGroup, group)) {
        m_bTestMode = group.m_bTestMode;
        // Test mode rules out choosing a group even where the group's own setting would allow it.
        // If the group is not found, the branch below gives no test mode and a free choice.
        m_bGroupSelectAllowed = !group.m_bNoGroupSelect && !group.m_bTestMode;
    } else {
        m_bTestMode = false;
        m_bGroupSelectAllowed = true;
    }
    // Reached after a successful login only, so a failed try does not replace the remembered name.
    SetLastUserSetting(name);
    return true;
}

bool CUserDataStorage::OpenUserFile(const CString& file, const CString& password, bool createdNow)
{
    // Drops the file and flags of an earlier try first. An existing compound file is then opened
    // and its password checked, a missing one is created, and a damaged one is renamed and
    // replaced by a new one.
    Close();
    m_bReadOnly = false;
    m_bRecordReadable = false;
    // the last course is this file's, never that of a login tried before
    m_strLastBook.Empty();
    const char16_t* path = file.GetString();
    // S_OK means a compound file, S_FALSE a file of some other kind, and STG_E_FILENOTFOUND no
    // file at all.
    HRESULT hr = StgIsStorageFile(path);
    bool create = hr == STG_E_FILENOTFOUND;
    if (hr == S_OK) {
        hr = StgOpenStorage(path, nullptr, kWrite, nullptr, 0, &m_pRoot);
        // A file that may not be written is still opened for reading; m_bReadOnly then makes
        // WriteLogon, WriteScores and other writers refuse.
        if (hr == STG_E_ACCESSDENIED) {
            hr = StgOpenStorage(path, nullptr, kRead, nullptr, 0, &m_pRoot);
            m_bReadOnly = SUCCEEDED(hr);
        }
    }
    // S_FALSE counts as success for FAILED, so it has to be caught here and not by the general
    // failure test further down.
    if (hr == S_FALSE || hr == STG_E_DOCFILECORRUPT || hr == STG_E_FILEALREADYEXISTS) {
        // a damaged file is kept aside, never overwritten
        char stamp[32];
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // The time to the second goes into the new name, which keeps copies set aside at different
        // times apart.
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        CString aside = file + u".damaged-" + CString(win32::Utf8ToUtf16(stamp).c_str());
        std::error_code ec;
        std::filesystem::rename(win32::NativePath(path), win32::NativePath(aside.GetString()), ec);
        // Without the rename the login must stop, because creating with STGM_CREATE would replace
        // the only copy.
        if (ec) {
            AfxMessageBox(IDS_USER_FILE_FAILED, MB_OK | MB_ICONSTOP);
            return false;
        }
        userdata::Ask(IDS_USER_FILE_DAMAGED, aside, MB_OK | MB_ICONEXCLAMATION);
        create = true;
    }
    if (create) {
        hr = StgCreateDocfile(path, STGM_CREATE | kWrite, 0, &m_pRoot);
        if (SUCCEEDED(hr)) {
            // A hash that cannot be made is turned into a failure code, so it shares the message
            // and the cleanup below with a failed create.
            if (!MakePasswordField(password, m_record.field)) hr = E_OUTOFMEMORY;
            m_bRecordReadable = SUCCEEDED(hr);
            // WriteLogon has already reported its own failure, so this returns without a second
            // message.
            if (m_bRecordReadable && !WriteLogon()) return false;
        }
        if (FAILED(hr)) {
            AfxMessageBox(IDS_USER_FILE_FAILED, MB_OK | MB_ICONSTOP);
            Close();
            return false;
        }
        return true;
    }
    if (FAILED(hr) || !m_pRoot) {
        AfxMessageBox(IDS_USER_FILE_FAILED, MB_OK | MB_ICONSTOP);
        Close();
        return false;
    }
    if (ReadLogon()) {
        // The file stays open on a wrong password; LogIn closes it before it asks again.
        if (!VerifyLogonPassword(m_record, password)) {
            AfxMessageBox(IDS_PASSWORD_INVALID, MB_OK | MB_ICONSTOP);
            return false;
        }
        if (m_bReadOnly) AfxMessageBox(IDS_USER_FILE_READONLY, MB_OK | MB_ICONINFORMATION);
        else if (IsOldLogonRecord(m_record)) {
            // the old kinds hold the password reversibly: hash it now
            MakePasswordField(password, m_record.field);
            // Size and kind now name the form that WriteLogonRecordField writes, so later checks
            // in this session treat the field as a hash.
            m_record.size = 264;
            m_record.kind = 3;
            WriteLogon();
        }
        // Not simply true: if WriteLogon failed and the user answered Yes, the file has been
        // closed meanwhile.
        return m_pRoot != nullptr;
    }
    // unreadable record: a just-made account takes the typed password, others are reset
    if (!createdNow) AfxMessageBox(IDS_LOGON_CORRUPTED, MB_OK | MB_ICONEXCLAMATION);
    if (!MakePasswordField(createdNow ? password : CString(), m_record.field)) return false;
    m_record.size = 264;
    m_record.kind = 3;
    m_bRecordReadable = true;
    // On a read-only file the new record lives in memory alone and the file keeps its old bytes.
    if (!m_bReadOnly) WriteLogon();
    return m_pRoot != nullptr;
}

bool CUserDataStorage::OpenReadOnly(const CString& file)
{
    // Both flags matter afterwards: m_bReadOnly stops the writers that test it, and the unreadable
    // record keeps SetLastBook from writing.
    Close();
    m_bReadOnly = true;
    m_bRecordReadable = false;
    return SUCCEEDED(StgOpenStorage(file.GetString(), nullptr, kRead, nullptr, 0, &m_pRoot)) && m_pRoot;
}

bool CUserDataStorage::ReadLogon()
{
    // Cleared first, so an early return leaves it false. The caller must have opened m_pRoot.
    m_bRecordReadable = false;
    Held<IStorage> user;
    Held<IStream> data;
    if (FAILED(m_pRoot->OpenStorage(u"User", kRead, &user)) || FAILED(user->OpenStream(u"Data", kRead, &data)))
        return false;
    m_bRecordReadable = ReadLogonRecord(data, m_record);
    // Records of kind 1 carry no last course, so m_strLastBook then stays as OpenUserFile emptied
    // it.
    if (m_bRecordReadable && m_record.kind >= 2) m_strLastBook = m_record.lastBook;
    return m_bRecordReadable;
}

bool CUserDataStorage::WriteLogon()
{
    // Writes m_record.field and m_strLastBook as one new record, so both must be up to date before
    // the call. A closed or read-only file gives false without a message.
    if (!m_pRoot || m_bReadOnly) return false;
    Held<IStorage> user;
    HRESULT hr = m_pRoot->OpenStorage(u"User", kWrite, &user);
    // Created only if it cannot be opened, because STGM_CREATE replaces an existing storage and
    // the visit log in "User" would go with it.
    if (FAILED(hr)) hr = m_pRoot->CreateStorage(u"User", STGM_CREATE | kWrite, &user);
    Held<IStream> data;
    if (SUCCEEDED(hr)) hr = user->CreateStream(u"Data", STGM_CREATE | kWrite, &data);
    // The record writer only says yes or no; a no becomes a storage code so that one place below
    // reports every failure.
    if (SUCCEEDED(hr) && !WriteLogonRecordField(data, m_record.field, m_strLastBook)) hr = STG_E_WRITEFAULT;
    if (SUCCEEDED(hr)) {
        // the elements go first, so the commit writes a file without open streams
        data.reset();
        user.reset();
        hr = m_pRoot->Commit(STGC_DEFAULT);
    }
    if (FAILED(hr)) {
        ReportStorageError(hr);
        return false;
    }
    return true;
}

void CUserDataStorage::SetLastBook(const CString& courseId)
{
    if (!m_pRoot) return;
    // A record that could not be read is not overwritten just to note the last course.
    if (m_bRecordReadable) {
        m_strLastBook = courseId;
        WriteLogon();
    }
    // The file is closed even if nothing was written, so this has to be the last call of a
    // session; later calls find no root and return early.
    Close();
}

bool CUserDataStorage::ChangePassword(const CString& newPassword)
{
    if (!m_pRoot || m_bReadOnly) return false;
    // an unreadable record is replaced by a fresh one holding the new password
    if (!MakePasswordField(newPassword, m_record.field)) return false;
    // The last course survives the change, since WriteLogon stores m_strLastBook along with the
    // new field.
    m_record.size = 264;
    m_record.kind = 3;
    m_bRecordReadable = true;
    return WriteLogon();
}

// ---- history ----

void CUserDataStorage::RecordPageVisit(const CString& courseId, const CString& pageId)
{
    if (!m_pRoot) return;
    // Appends one record to the visit log. Only the end time is taken here; m_visitStart must have
    // been set when the page was entered.
    m_visitEnd = CurrentFileTime();
    Held<IStorage> user;
    if (FAILED(m_pRoot->OpenStorage(u"User", kWrite, &user))) return;
    Held<IStream> hist;
    // The existing stream is tried first, because creating it with STGM_CREATE would empty the
    // log.
    if (FAILED(user->OpenStream(u"History2", kWrite, &hist)) &&
        FAILED(user->CreateStream(u"History2", STGM_CREATE | kWrite, &hist)))
        return;
    LARGE_INTEGER zero{};
    // A freshly opened stream stands at its beginning; without the seek the new visit would
    // overwrite the oldest ones.
    hist->Seek(zero, STREAM_SEEK_END, nullptr);
    WriteVisitRecord(hist, {courseId, pageId, m_visitStart, m_visitEnd});
    HRESULT hr = hist->Commit(STGC_DEFAULT);
    if (FAILED(hr)) ReportStorageError(hr);
}

CString CUserDataStorage::GetHistoryXml(const CString& courseFilter)
{
    // No open file or no log gives an empty string, whereas a filter that matches nothing gives a
    // valid document without items.
    if (!m_pRoot) return CString();
    Held<IStorage> user;
    Held<IStream> hist;
    if (FAILED(m_pRoot->OpenStorage(u"User", kRead, &user)) || FAILED(user->OpenStream(u"History2", kRead, &hist)))
        return CString();
    return BuildHistoryXml(ReadVisitRecords(hist), courseFilter);
}

// ---- scores ----

bool CUserDataStorage::ReadScores(const CString& courseId, CObject* scores)
{
    // True means that the course has a storage, not that scores were loaded: without a score
    // stream the object is left as it was.
    if (!m_pRoot || !StgIsValidElementName(courseId.GetString())) return false;
    Held<IStorage> course;
    if (FAILED(m_pRoot->OpenStorage(courseId.GetString(), kRead, &course))) return false;
    Held<IStream> stream;
    if (SUCCEEDED(course->OpenStream(u" ScoreDbg5", kRead, &stream)) && scores) {
        try {
            // The file and the archive live inside the try block, so both are gone before the
            // stream they use is released.
            COleStreamFile file(stream);
            CArchive ar(&file, CArchive::load, 4096);
            scores->Serialize(ar);
            ar.Close();
        } catch (const CException&) {
            ReportStorageError(STG_E_ACCESSDENIED);
        }
    }
    return true;
}

bool CUserDataStorage::WriteScores(const CString& courseId, CObject* scores)
{
    if (!m_pRoot || m_bReadOnly || !scores) return false;
    Held<IStorage> course;
    HRESULT hr = m_pRoot->OpenStorage(courseId.GetString(), kWrite, &course);
    if (FAILED(hr)) hr = m_pRoot->CreateStorage(courseId.GetString(), STGM_CREATE | kWrite, &course);
    Held<IStream> stream;
    // STGM_CREATE starts an empty stream, so shorter scores leave no tail of the longer old ones.
    if (SUCCEEDED(hr)) hr = course->CreateStream(u" ScoreDbg5", STGM_CREATE | kWrite, &stream);
    if (FAILED(hr)) {
        ReportStorageError(hr);
        return false;
    }
    try {
        COleStreamFile file(stream);
        CArchive ar(&file, CArchive::store, 4096);
        scores->Serialize(ar);
        // Closing flushes the archive's buffer, so a failure of the last write is thrown here and
        // caught, not met in a destructor.
        ar.Close();
    } catch (const CException&) {
        ReportStorageError(STG_E_ACCESSDENIED);
        return false;
    }
    // The stream is released first, so the course storage is committed with no open stream in it.
    stream.reset();
    hr = course->Commit(STGC_DEFAULT);
    if (FAILED(hr)) {
        ReportStorageError(hr);
        return false;
    }
    return true;
}

bool CUserDataStorage::HasScores(const CString& courseId)
{
    // Looks for the score stream itself and so is stricter than ReadScores, which is content with
    // the course storage.
    if (!m_pRoot || !StgIsValidElementName(courseId.GetString())) return false;
    Held<IStorage> course;
    Held<IStream> stream;
    return SUCCEEDED(m_pRoot->OpenStorage(courseId.GetString(), kRead, &course)) &&
           SUCCEEDED(course->OpenStream(u" ScoreDbg5", kRead, &stream));
}

// ---- page inputs ----

void CUserDataStorage::RestorePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document)
{
    // Comes before the early returns, so a page without inputs or a closed file still starts a
    // visit.
    StartPageVisit();
    if (!m_pRoot || courseId.IsEmpty() || !HasPageInputs(document)) return;
    bool older = false;
    {
        // The inner scope releases the course before SavePageInputsUnder opens it again for
        // writing, which exclusive sharing would refuse.
        Held<IStorage> course;
        if (FAILED(m_pRoot->OpenStorage(courseId.GetString(), kRead, &course)) ||
            FAILED(course->OpenStorage(pageId.GetString(), kRead, &m_pPageStorage))) {
            m_pPageStorage = nullptr;
            // For course "C1" and page "P7", "P7" inside "C1" is tried first, then the older place
            // "P7" directly under the root.
            older = SUCCEEDED(m_pRoot->OpenStorage(pageId.GetString(), kRead, &m_pPageStorage));
            if (!older) m_pPageStorage = nullptr;
        }
    }
    if (!m_pPageStorage) return;
    {
        Held<IStream> data;
        if (SUCCEEDED(m_pPageStorage->OpenStream(u"Data", kRead, &data))) ReadPageInputs(data, document);
    }
    // Tested again because a Close during the read has already released the storage and set it to
    // null.
    if (m_pPageStorage) m_pPageStorage->Release();
    m_pPageStorage = nullptr;
    if (older && m_pRoot && !m_bReadOnly) {
        // the inputs move under their course; the old storage goes once they are there
        if (SavePageInputsUnder(courseId, pageId, document)) {
            // Should this fail, both copies remain, and the next visit finds the one under the
            // course first.
            HRESULT hr = m_pRoot->DestroyElement(pageId.GetString());
            if (SUCCEEDED(hr)) hr = m_pRoot->Commit(STGC_DEFAULT);
            if (FAILED(hr)) ReportStorageError(hr);
        }
    }
}

bool CUserDataStorage::RestoreAllPageInputs(const CString& courseId, IHTMLDocument2* document)
{
    // Reads the inputs of all the course's pages into one document. False means there is no course
    // storage; once that is open the result is true, even if its elements cannot be listed.
    if (!m_pRoot || !StgIsValidElementName(courseId.GetString())) return false;
    Held<IStorage> course;
    if (FAILED(m_pRoot->OpenStorage(courseId.GetString(), kRead, &course))) return false;
    std::vector<STATSTG> list;
    HRESULT hr = course->EnumElements(&list);
    if (FAILED(hr)) {
        ReportStorageError(hr);
        return true;
    }
    for (const STATSTG& e : list) {
        // Page inputs lie in storages, so streams such as the scores are passed over. The root is
        // tested on each turn because reading a page may have closed the file.
        if (e.type != STGTY_STORAGE || !m_pRoot) continue;
        if (FAILED(course->OpenStorage(e.name.c_str(), kRead, &m_pPageStorage))) {
            m_pPageStorage = nullptr;
            continue;
        }
        {
            Held<IStream> data;
            if (SUCCEEDED(m_pPageStorage->OpenStream(u"Data", kRead, &data))) ReadPageInputs(data, document);
        }
        if (m_pPageStorage) m_pPageStorage->Release();
        m_pPageStorage = nullptr;
    }
    return true;
}

void CUserDataStorage::SavePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document)
{
    // A page without inputs stops here, so no empty storage is made for it.
    if (!m_pRoot || m_bReadOnly || courseId.IsEmpty() || !HasPageInputs(document)) return;
    SavePageInputsUnder(courseId, pageId, document);
}

bool CUserDataStorage::SavePageInputsUnder(const CString& courseId, const CString& pageId, IHTMLDocument2* document)
{
    // Commits from the inside out: data stream, page, course, root. Each step runs only if the
    // ones before it succeeded, and hr keeps the first failure.
    HRESULT hr = S_OK;
    CString failure;
    try {
        Held<IStorage> course;
        hr = m_pRoot->OpenStorage(courseId.GetString(), kWrite, &course);
        if (FAILED(hr)) hr = m_pRoot->CreateStorage(courseId.GetString(), STGM_CREATE | kWrite, &course);
        // a new page storage: the streams of the page's earlier controls go with the old one
        if (SUCCEEDED(hr)) hr = course->CreateStorage(pageId.GetString(), STGM_CREATE | kWrite, &m_pPageStorage);
        // The cleanup below releases whatever the pointer holds, so it must be null after a failed
        // create.
        if (FAILED(hr)) m_pPageStorage = nullptr;
        Held<IStream> data;
        if (SUCCEEDED(hr)) hr = m_pPageStorage->CreateStream(u"Data", STGM_CREATE | kWrite, &data);
        if (SUCCEEDED(hr) && !WritePageInputs(data, document)) hr = STG_E_WRITEFAULT;
        if (SUCCEEDED(hr)) hr = data->Commit(STGC_DEFAULT);
        data.reset();
        if (m_pPageStorage) {
            if (SUCCEEDED(hr)) hr = m_pPageStorage->Commit(STGC_DEFAULT);
            m_pPageStorage->Release();
            m_pPageStorage = nullptr;
        }
        if (SUCCEEDED(hr)) hr = course->Commit(STGC_DEFAULT);
        course.reset();
        if (SUCCEEDED(hr)) hr = m_pRoot->Commit(STGC_DEFAULT);
    } catch (const CException& e) {
        e.GetErrorMessage(failure);
        // A non-empty text is the sign that an exception was caught, so one without a message
        // still needs something here.
        if (failure.IsEmpty()) failure = CString(u"?");
    } catch (const std::exception& e) {
        failure = CString(win32::Utf8ToUtf16(e.what()).c_str());
    }
    // After an exception the page storage is still held; left so, it would block the next
    // exclusive open of the page.
    if (m_pPageStorage) m_pPageStorage->Release();
    m_pPageStorage = nullptr;
    if (!failure.IsEmpty()) {
        // the learner's other work is still unsaved: ask, as for any storage failure
        ReportStorageError(failure.Left(128));
        return false;
    }
    if (FAILED(hr)) {
        ReportStorageError(hr);
        return false;
    }
    return true;
}

bool CUserDataStorage::WritePageStream(const CString& elementId, IUnknown* control, IStream* pageStream)
{
    // Splits a control over two streams: the page stream gets kind, element id and class id, while
    // the control's own state goes into a stream named after the element.
    CComPtr<IPersistStreamInit> persist;
    if (!control || !pageStream || FAILED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) ||
        !persist)
        return false;
    CLSID clsid{};
    // A control that cannot give its class id counts as handled, with nothing written for it.
    if (FAILED(persist->GetClassID(&clsid))) return true;
    if (!m_pPageStorage) return false;
    Held<IStream> own;
    if (FAILED(m_pPageStorage->CreateStream(elementId.GetString(), STGM_CREATE | kWrite, &own))) return false;
    // the class id in its stored form: three little-endian numbers and eight bytes
    uint8_t b[16] = {uint8_t(clsid.Data1), uint8_t(clsid.Data1 >> 8), uint8_t(clsid.Data1 >> 16),
                     uint8_t(clsid.Data1 >> 24), uint8_t(clsid.Data2), uint8_t(clsid.Data2 >> 8),
                     uint8_t(clsid.Data3), uint8_t(clsid.Data3 >> 8)};
    // The last eight bytes are a byte array already and need no reordering; a Data1 of 0x12345678
    // went in as 78 56 34 12.
    std::memcpy(b + 8, clsid.Data4, 8);
    const uint8_t kind[4] = {3, 0, 0, 0};
    // This order is the format: ReadPageWhenReady expects the id and then the sixteen bytes, with
    // the kind already read by its caller.
    if (FAILED(pageStream->Write(kind, 4, nullptr)) || !WriteCountedString(pageStream, elementId) ||
        FAILED(pageStream->Write(b, 16, nullptr)))
        return false;
    // TRUE clears the control's dirty flag along with the save.
    persist->Save(own, TRUE);
    return true;
}

bool CUserDataStorage::ReadPageWhenReady(IHTMLDocument2* document, IStream* pageStream)
{
    CString id;
    uint8_t clsidBytes[16];
    ULONG got = 0;
    // A read can succeed with fewer bytes than asked for, hence the count. The class id has to be
    // read in any case, so that the stream stands at the next record.
    if (!pageStream || !ReadCountedString(pageStream, id) || FAILED(pageStream->Read(clsidBytes, 16, &got)) || got != 16)
        return false;
    CComPtr<IDispatch> control = HtmlGetObject(FindPageInputElement(document, id));
    if (!control) return false;
    // The control must have finished loading before it is asked for its interface and given its
    // saved state.
    WaitForReadyState(control);
    CComPtr<IPersistStreamInit> persist;
    CLSID clsid{};
    if (FAILED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) || !persist ||
        FAILED(persist->GetClassID(&clsid)) || !m_pPageStorage || !StgIsValidElementName(id.GetString()))
        return false;
    Held<IStream> own;
    if (FAILED(m_pPageStorage->OpenStream(id.GetString(), kRead, &own))) return false;
    return SUCCEEDED(persist->Load(own));
}

// ---- workspaces ----

bool CUserDataStorage::SaveWorkspace(const CString& name, CDocument* document)
{
    if (!m_pRoot || !document) return false;
    CString wsName = WorkspacesName();
    Held<IStorage> ws;
    // Opening before creating keeps the other workspaces of this toolset, which STGM_CREATE would
    // drop.
    if (FAILED(m_pRoot->OpenStorage(wsName.GetString(), kWrite, &ws)) &&
        FAILED(m_pRoot->CreateStorage(wsName.GetString(), STGM_CREATE | kWrite, &ws)))
        return false;
    Held<IStream> stream;
    if (FAILED(ws->CreateStream(name.GetString(), STGM_CREATE | kWrite, &stream))) return false;
    try {
        COleStreamFile file(stream);
        CArchive ar(&file, CArchive::store, 4096);
        // Objects being serialized can ask the archive for their document, so it must be set
        // before Serialize.
        ar.m_pDocument = document;
        document->Serialize(ar);
        ar.Close();
    } catch (const CException&) {
        return false;
    }
    stream.reset();
    return CommitReported(ws);
}

bool CUserDataStorage::OpenWorkspace(const CString& name, CDocument* document)
{
    if (!m_pRoot || !document) return false;
    Held<IStorage> ws;
    Held<IStream> stream;
    if (FAILED(m_pRoot->OpenStorage(WorkspacesName().GetString(), kRead, &ws)) ||
        FAILED(ws->OpenStream(name.GetString(), kRead, &stream)))
        return false;
    try {
        COleStreamFile file(stream);
        // An empty stream counts as success and leaves the document as it is.
        return file.GetLength() == 0 || LoadWorkspaceDocument(file, name, document);
    } catch (const CException& e) {
        e.ReportError();
        return false;
    }
}

void CUserDataStorage::FillWorkspaceCombo(CComboBox* combo)
{
    if (!m_pRoot || !combo) return;
    Held<IStorage> ws;
    if (FAILED(m_pRoot->OpenStorage(WorkspacesName().GetString(), kRead, &ws))) return;
    std::vector<STATSTG> list;
    if (FAILED(ws->EnumElements(&list))) return;
    // Cleared only once the list has been read, so a missing storage or a failed listing leaves
    // the old entries in place.
    combo->ResetContent();
    for (const STATSTG& e : list)
        if (e.type == STGTY_STREAM) combo->AddString(e.name.c_str());
}

void CUserDataStorage::FillWorkspaceList(CListBox* listBox)
{
    if (!m_pRoot || !listBox) return;
    Held<IStorage> ws;
    if (FAILED(m_pRoot->OpenStorage(WorkspacesName().GetString(), kRead, &ws))) return;
    std::vector<STATSTG> list;
    if (FAILED(ws->EnumElements(&list))) return;
    // As with the combo box, the old entries stay if the workspaces cannot be listed.
    listBox->ResetContent();
    for (const STATSTG& e : list)
        if (e.type == STGTY_STREAM) listBox->AddString(e.name.c_str());
}

bool CUserDataStorage::DeleteWorkspace(const CString& name)
{
    if (!m_pRoot) return false;
    Held<IStorage> ws;
    // The commit runs only after the element is gone, so an unknown name gives false without a
    // message.
    return SUCCEEDED(m_pRoot->OpenStorage(WorkspacesName().GetString(), kWrite, &ws)) &&
           SUCCEEDED(ws->DestroyElement(name.GetString())) && CommitReported(ws);
}

bool CUserDataStorage::RenameWorkspace(const CString& oldName, const CString& newName)
{
    if (!m_pRoot) return false;
    Held<IStorage> ws;
    // The new name must be valid for a compound file element, which GetMaxWorkspaceName limits to
    // 31 characters; a refused rename gives false and is not reported.
    return SUCCEEDED(m_pRoot->OpenStorage(WorkspacesName().GetString(), kWrite, &ws)) &&
           SUCCEEDED(ws->RenameElement(oldName.GetString(), newName.GetString())) && CommitReported(ws);
}

// ---- solutions and templates ----

bool CUserDataStorage::CopyElements(IStorage* source, const char16_t* except)
{
    // Merges the top level of another file into this one. It stops at the first failure without a
    // commit, and elements copied before that are not taken back.
    std::vector<STATSTG> list;
    if (FAILED(source->EnumElements(&list))) return false;
    for (const STATSTG& e : list) {
        if (except && StgNamesEqual(e.name, except)) continue;
        HRESULT hr;
        if (e.type == STGTY_STREAM) {
            Held<IStream> src, dst;
            hr = source->OpenStream(e.name.c_str(), kRead, &src);
            if (SUCCEEDED(hr)) hr = m_pRoot->CreateStream(e.name.c_str(), STGM_CREATE | kWrite, &dst);
            if (SUCCEEDED(hr)) {
                std::vector<uint8_t> buf(e.cbSize.QuadPart);
                ULONG got = 0;
                hr = src->Read(buf.data(), ULONG(buf.size()), &got);
                // Writes the count that was really read, which may be less than the listed size.
                if (SUCCEEDED(hr)) hr = dst->Write(buf.data(), got, nullptr);
            }
        } else {
            Held<IStorage> src, dst;
            hr = source->OpenStorage(e.name.c_str(), kRead, &src);
            // An existing storage is opened, not replaced, so CopyTo merges: a course with page A
            // that receives page B ends up with both.
            if (SUCCEEDED(hr) && FAILED(m_pRoot->OpenStorage(e.name.c_str(), kWrite, &dst)))
                hr = m_pRoot->CreateStorage(e.name.c_str(), kWrite, &dst);
            if (SUCCEEDED(hr)) hr = src->CopyTo(dst);
        }
        if (FAILED(hr)) return false;
    }
    return CommitReported(m_pRoot);
}

bool CUserDataStorage::ImportSolution(const CString& filePath)
{
    // Leaves out "User", so the logon record and history of the imported file never replace the
    // learner's own.
    if (!m_pRoot || m_bReadOnly) return false;
    Held<IStorage> src;
    if (FAILED(StgOpenStorage(filePath.GetString(), nullptr, kRead, nullptr, 0, &src))) return false;
    return CopyElements(src, u"User");
}

bool CUserDataStorage::AddWorkspaceTemplate(const CString& filePath)
{
    if (!m_pRoot || m_bReadOnly) return false;
    Held<IStorage> src;
    if (FAILED(StgOpenStorage(filePath.GetString(), nullptr, kRead, nullptr, 0, &src))) return false;
    Held<IStorage> ws;
    // Without workspaces for the current toolset the user decides whether the rest of the file is
    // still wanted.
    if (FAILED(src->OpenStorage(WorkspacesName().GetString(), kRead, &ws))) {
        CString title = filePath;
        // The later of the two separators counts, so both path styles work: "C:\t\demo.v2.dat"
        // becomes "demo.v2" after the next steps.
        int slash = std::max(title.ReverseFind(u'/'), title.ReverseFind(u'\\'));
        if (slash >= 0) title = title.Mid(slash + 1);
        int dot = title.ReverseFind(u'.');
        // A dot in first place is kept, or ".dat" would leave an empty title.
        if (dot > 0) title = title.Left(dot);
        if (userdata::Ask(IDS_TEMPLATE_NO_WORKSPACES, title, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    // the learner's own records (logon, history) stay his
    return CopyElements(src, u"User");
}
