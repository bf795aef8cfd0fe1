/*
 * Turns the XML configuration file into plain settings and uses its mode number to choose where
 * catalogue and user data come from. Open finds a path and leaves the reading to Load, which fills
 * the settings through ExchangeSettings. CreateUserDataStore must follow, since LogInAndLoadLists
 * fails without a store; that last step logs in, builds a catalogue reader with CreateConfig and
 * copies out the lists or one exam. The mode and the stored file path are the state these steps
 * share.
 */
#include "shell/configdocument.h"

#include "shell/praxiumconfigsql.h"
#include "shell/userdatasql.h"
#include "shell/userdatastorage.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/paths.h"
#include "resources/praxium/ids/userdata.h"

CConfigDocument::CConfigDocument() = default;
// the store goes first, then the lists and the document
CConfigDocument::~CConfigDocument() { m_pStore.reset(); }

bool CConfigDocument::Load(const char16_t* path)
{
    // The path is stored even if loading then fails. CreateConfig opens this same path again, and
    // GetUserPath passes it on for expanding the marker.
    m_strFilePath = path ? CString(path) : GetConfigFilePath();
    if (m_strFilePath.IsEmpty()) return false;
    try {
        Create();
        SetAsync(false);
        SetPreserveWhiteSpace(true);
        if (!LoadFile(m_strFilePath.GetString())) return false;  // the parse error stays readable
        XmlNode root = SelectSingleNode(u"/Config");
        if (root.IsNull()) return false;
        XmlArchive ar(false, root);
        ExchangeSettings(ar);
        return true;
    } catch (const CException&) {
        ReleaseDocument();
        return false;
    }
}

void CConfigDocument::ExchangeSettings(XmlArchive& ar)
{
    // The exchange works on an int, while the member is a SHORT, so only the low 16 bits are kept:
    // 65636 (0x10064) is stored as 100.
    int version = m_nVersion;
    ar.ExchangeInt(u"Version", version);
    m_nVersion = static_cast<SHORT>(version & 0xFFFF);
    ar.ExchangeString(u"BooksPath", m_strBooksPath);
    ar.ExchangeString(u"UserPath", m_strUserPath);
    UINT mode = static_cast<UINT>(m_nMode);
    // A file without this entry gets mode 0, which means the XML catalogue and CUserDataStorage.
    ar.ExchangeUIntDefault(u"database", mode, 0);
    m_nMode = static_cast<int>(mode);
    ar.ExchangeString(u"Connection", m_strConnection);
    ar.ExchangeString(u"LmsUrl", m_strLmsUrl);
    ar.ExchangeBool(u"NoUnregUser", m_bNoUnregUser);
    ar.ExchangeUIntDefault(u"Login", m_nLogin, 0);
}

bool CConfigDocument::Open()
{
    CString path = GetConfigFilePath();
    if (path.IsEmpty()) {
        std::u16string exe = win32::GetModuleFileName();
        size_t slash = exe.rfind(u'/');
        size_t dot = exe.rfind(u'.');
        // A dot before the last slash belongs to a folder. "/opt/shell.exe" becomes
        // "/opt/shell.config", while "/opt/app.d/shell" keeps its whole name and becomes
        // "/opt/app.d/shell.config".
        if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) dot = exe.size();
        path = CString((exe.substr(0, dot) + u".config").c_str());
    }
    if (Load(path.GetString())) return true;
    CString fmt, text;
    fmt.LoadString(IDS_CONFIG_LOAD_FAILED);
    // A replacement text must take the same three arguments in this order: path, number, reason.
    if (fmt.IsEmpty()) fmt = u"Unable to load configuration file:\n\n%s\n\n%d: %s";
    if (!win32::PathFileExists(path.GetString())) {
        text.Format(fmt, path, 0, CString(u"File not found."));
    } else if (GetDocument() && !GetParseError().IsNull() && GetParseError().GetErrorCode() != 0) {
        XmlParseError err = GetParseError();
        text.Format(fmt, path, static_cast<int>(err.GetLine()), err.GetReason());
    } else {
        // parsed, but without the "Config" element
        text.Format(fmt, path, 0, CString(u"The root element \"Config\" is missing."));
    }
    m_strLastError = text;
    // Released only after the text is built, because the parse error is read from the document
    // that Load left in place.
    ReleaseDocument();
    CException::Report(text, MB_OK);
    return false;
}

XmlNode CConfigDocument::GetToolsetNode(int ident) const
{
    CString id;
    id.Format(u"%d", ident);
    return FindChildByAttribute(*this, u"Config/Toolsets/Toolset", u"Ident", id, false);
}

CString CConfigDocument::GetUserPath(const char16_t* userPath) const
{
    return ExpandConfigMarker(userPath ? CString(userPath) : m_strUserPath, m_strFilePath);
}

std::unique_ptr<CPraxiumConfig> CConfigDocument::CreateConfig() const
{
    // Mode 3 reads the catalogue through this loaded document's settings; modes 0 to 2 open the
    // XML file anew by its path.
    if (m_nMode == 3) {
        auto sql = std::make_unique<CPraxiumConfigSql>();
        if (!sql->Open(this)) return nullptr;
        return sql;
    }
    if (m_nMode < 0 || m_nMode > 2) return nullptr;
    auto config = std::make_unique<CPraxiumConfigXml>();
    if (!config->Open(m_strFilePath.GetString())) return nullptr;
    return config;
}

bool CConfigDocument::CreateUserDataStore(bool preview)
{
    // The old store goes before the mode is looked at, so an unknown mode leaves no store at all
    // and a later login fails.
    m_pStore.reset();
    if (preview) {
        m_pStore = std::make_unique<CUserDataNUL>();
        return true;
    }
    switch (m_nMode) {
    case 0: m_pStore = std::make_unique<CUserDataStorage>(); return true;
    case 2: m_pStore = std::make_unique<CUserDataLms>(); return true;
    case 1:
    case 3:
        // mode 3 takes its lists from the database too, so its store is the SQL store
        m_pStore = std::make_unique<CUserDataSql>();
        return true;
    default: return false;
    }
}

bool CConfigDocument::LogInAndLoadLists()
{
    if (!m_pStore) return false;
    if (!m_pStore->LogIn(this)) return false;
    // Mode 2 ends after the login and leaves the categories, courses and exam as they were.
    if (m_nMode == 2) return true;
    std::unique_ptr<CPraxiumConfig> config = CreateConfig();
    if (!config) return false;
    bool result = true;
    const CString& group = m_pStore->m_strGroup;
    if (m_pStore->m_bTestMode) {
        CExamArray exams;
        config->GetExams(exams, group.GetString());
        result = false;
        // Stops at the first exam without scores: if the first two have scores and the third has
        // none, the third is copied to m_exam.
        for (INT_PTR i = 0; i < exams.GetSize() && !result; ++i)
            if (!m_pStore->HasScores(exams[i]->m_strName)) {
                m_exam = *exams[i];
                result = true;
            }
        if (!result) AfxMessageBox(exams.GetSize() == 0 ? IDS_NO_EXAMS : IDS_ALL_EXAMS_DONE, MB_OK | MB_ICONINFORMATION);
    } else {
        if (m_pStore->m_bGroupSelectAllowed) config->GetCourseGroups(m_categories, group.GetString());
        config->GetCourses(m_courses, group.GetString());
    }
    config->Close();
    return result;
}
