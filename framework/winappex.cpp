/*
 * Brings an application up in the right language and keeps its settings. At start-up the registry
 * key is set first, because the later steps read the profile; then the language is settled, its
 * resources are loaded, and the help file and run-time locale are looked up for it. The
 * change-language command repeats part of that path while the program runs. The profile helpers
 * build on one another: fonts go through an exact-size binary read and a fixed 60-byte layout.
 * Command routing handles the user tools' ids before the base class sees them, once a tools
 * manager has been created.
 */
#include "framework/winappex.h"

#include "framework/toolsdialog.h"
#include "framework/usertools.h"
#include "resources/praxium/ids/framework_tools.h"

#include "framework/aboutdlg.h"
#include "framework/fpexception.h"
#include "framework/ktframewndex.h"
#include "framework/resourcelanguagemanager.h"
#include "framework/sellangdlg.h"
#include "framework/values.h"
#include "platform/win32/runtimelocale.h"
#include "resources/praxium/ids/framework_app.h"

#include <cmath>
#include <cstring>
#include <memory>

BEGIN_MESSAGE_MAP(CWinAppEx, CWinApp)
ON_COMMAND(ID_CHANGE_LANGUAGE_CMD, OnChangeLanguage)
ON_COMMAND(ID_APP_ABOUT_CMD, OnAppAbout)
END_MESSAGE_MAP()

CWinAppEx::CWinAppEx(LPCTSTR appName) : CWinApp(appName) {}
CWinAppEx::~CWinAppEx() = default;


bool CWinAppEx::IsSharedLibrary() const
{
    return LanguageManager().GetLocation().kind == CResourceLanguageManager::ModuleKind::SharedLibrary;
}

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state, so it
// is masked out.
bool CWinAppEx::IsLanguageKeyDown() const { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }

bool CWinAppEx::ParseCommandLine(CCommandLineParser& info) const { return info.Parse(AfxGetCommandLineArgs()); }

BOOL CWinAppEx::LoadWindowPlacement(CRect& normal, int& flags, int& showCmd)
{
    CCommandLineInfo info;
    ParseCommandLine(info);
    // Returning FALSE here means that a start on behalf of another program ignores the placement
    // stored by an ordinary run.
    if (info.m_bRunEmbedded || info.m_bRunAutomated) return FALSE;
    return CWinApp::LoadWindowPlacement(normal, flags, showCmd);
}

BOOL CWinAppEx::InitInstance()
{
    if (!CWinApp::InitInstance()) return FALSE;
    // A key set before this call is kept. Otherwise the string resource names it, with a literal
    // in reserve so that the profile calls below have a key even if the string can't be loaded.
    if (m_pszRegistryKey.IsEmpty()) {
        CString company;
        company.LoadString(IDS_COMPANY_KEY);
        if (company.IsEmpty()) SetRegistryKey(u"KT");
        else SetRegistryKey(IDS_COMPANY_KEY);
    }
    CResourceLanguageManager& languages = LanguageManager();
    LANGID working = 0;
    // A shared library follows the thread's language: it reads neither the switch nor the stored
    // LangID and shows no dialog.
    if (IsSharedLibrary()) {
        working = static_cast<LANGID>(win32::ConvertDefaultLocale(win32::GetThreadLocale()) & 0xFFFF);
        languages.SetUiLanguage(working);
    } else {
        CCommandLineInfo info;
        ParseCommandLine(info);
        CString switchValue;
        const bool fromSwitch = info.GetSwitch(u"lang", switchValue);
        LANGID language = 0;
        // The switch wins over the stored LangID and is read as a decimal number, so 1031 becomes
        // 0x0407. It holds for this run only, as nothing is written to the profile on that path.
        if (fromSwitch) {
            int value = 0;
            ParseInt(switchValue, false, 10, value);
            language = static_cast<LANGID>(value & 0xFFFF);
        } else {
            language = static_cast<LANGID>(GetProfileInt(GetSettingsSection(), u"LangID", 0));
        }
        languages.LoadLanguageResourceDll(language);
        working = static_cast<LANGID>(win32::ConvertDefaultLocale(languages.SetUiLanguage(language)) & 0xFFFF);
        // ChooseLanguage counts as 1 when absent, so a first start asks. A switch suppresses the
        // dialog even with the key held down. Cancelling keeps the working language and writes
        // nothing, so the next start asks again.
        if (!fromSwitch && (GetProfileInt(GetSettingsSection(), u"ChooseLanguage", 1) != 0 || IsLanguageKeyDown())) {
            CSelLangDlg dlg(true);
            dlg.m_wLanguage = working;
            if (dlg.DoModal() == IDOK) {
                working = dlg.m_wLanguage;
                languages.SetUiLanguage(working);
                WriteProfileInt(GetSettingsSection(), u"LangID", working);
                WriteProfileInt(GetSettingsSection(), u"ChooseLanguage", dlg.m_bDontShowAgain ? 0 : 1);
            }
        }
    }
    // From here on the language is final. The help file lookup and the locale string below depend
    // on it, so they have to stay behind this load.
    languages.LoadLanguageResourceDll(working);
    GetHelpFileName(nullptr);
    LoadStdProfileSettings(GetProfileInt(GetSettingsSection(), u"MaxRecentFiles", 8));
    InstallFPExceptionHandler();
    CString locale = GetRuntimeLocaleName();
    if (!locale.IsEmpty()) win32::SetRuntimeLocale(locale.str());
    return TRUE;
}

CString CWinAppEx::GetRuntimeLocaleName() const
{
    CString locale = GetProfileString(GetSettingsSection(), u"Language", u"");
    if (locale.IsEmpty()) locale.LoadString(IDS_RUNTIME_LOCALE);
    return locale;
}

void CWinAppEx::GetHelpFileName(LPCTSTR name)
{
    CString file = name ? CString(name) : LanguageManager().GetLocation().moduleName;
    file += u".chm";
    // Emptied first so that a path found for an earlier language doesn't survive when neither the
    // current language nor the US English fallback has the file.
    m_pszHelpFilePath.Empty();
    CString folder;
    if (LanguageManager().FindLocalizedFile(folder, file)) {
        m_pszHelpFilePath = folder;
        return;
    }
    folder.Empty();
    if (LanguageManager().FindLocalizedFile(folder, file, win32::LANGID_ENGLISH_US)) m_pszHelpFilePath = folder;
}

double CWinAppEx::GetProfileDouble(LPCTSTR section, LPCTSTR entry, double defaultValue) const
{
    CString text = GetProfileString(section, entry, u"");
    if (text.IsEmpty()) return defaultValue;
    // settings are written in the C form whatever the interface's language ("1.5")
    double value = 0;
    bool overflow = false;
    // The stored point is turned into the locale's decimal sign before parsing, so under a German
    // locale "1.5" is parsed as "1,5".
    ParseDouble(CString(win32::LocalizeDecimal(std::u16string_view(text.str()))), value, overflow);
    return overflow ? defaultValue : value;
}

bool CWinAppEx::GetProfileBinaryExact(LPCTSTR section, LPCTSTR entry, void* buffer, UINT size) const
{
    BYTE* data = nullptr;
    UINT got = 0;
    if (!GetProfileBinary(section, entry, &data, &got)) return false;
    // Takes ownership of the array that GetProfileBinary handed over, so it is freed on the size
    // mismatch as well as after the copy. The caller's buffer is untouched on each false return.
    std::unique_ptr<BYTE[]> hold(data);
    if (got != size || !buffer) return false;
    std::memcpy(buffer, data, size);
    return true;
}

namespace {
// height, width, escapement, orientation, weight, eight bytes, 16 characters of the face name
constexpr UINT kFontStyleSize = 60;

// Writes the fields byte by byte, lowest first: five integers at 0 to 19, eight single bytes at 20
// to 27, the name at 28 to 59. A height of -12 is stored as F4 FF FF FF.
void FontToBytes(const LOGFONTW& f, BYTE* b)
{
    const LONG ints[5] = {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<BYTE>(static_cast<UINT>(ints[i]) >> (8 * k));
    const BYTE bytes[8] = {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                           f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily};
    std::memcpy(b + 20, bytes, 8);
    for (int i = 0; i < 16; ++i) {
        b[28 + 2 * i] = static_cast<BYTE>(f.lfFaceName[i]);
        b[29 + 2 * i] = static_cast<BYTE>(f.lfFaceName[i] >> 8);
    }
}

// The inverse of FontToBytes; both must keep the same offsets or stored fonts become unreadable.
// The top byte is widened to unsigned before the shift, so F4 FF FF FF comes back as -12.
void BytesToFont(const BYTE* b, LOGFONTW& f)
{
    LONG ints[5];
    for (int i = 0; i < 5; ++i)
        ints[i] = static_cast<LONG>(b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) |
                                    (static_cast<UINT>(b[4 * i + 3]) << 24));
    f.lfHeight = ints[0], f.lfWidth = ints[1], f.lfEscapement = ints[2], f.lfOrientation = ints[3], f.lfWeight = ints[4];
    f.lfItalic = b[20], f.lfUnderline = b[21], f.lfStrikeOut = b[22], f.lfCharSet = b[23];
    f.lfOutPrecision = b[24], f.lfClipPrecision = b[25], f.lfQuality = b[26], f.lfPitchAndFamily = b[27];
    for (int i = 0; i < 16; ++i) f.lfFaceName[i] = static_cast<char16_t>(b[28 + 2 * i] | (b[29 + 2 * i] << 8));
}
}  // namespace

void CWinAppEx::GetProfileFont(LPCTSTR section, LOGFONTW& font) const
{
    BYTE bytes[kFontStyleSize];
    if (!GetProfileBinaryExact(section, u"FontStyle", bytes, kFontStyleSize)) return;
    BytesToFont(bytes, font);
    // The binary record has room for only 16 characters of the face name, so the separately stored
    // full name replaces it. The copy stops at 31 characters to leave space for the terminating
    // zero.
    CString name = GetProfileString(section, u"FontName", u"");
    if (!name.IsEmpty()) {
        const int n = std::min<int>(name.GetLength(), static_cast<int>(std::size(font.lfFaceName)) - 1);
        for (int i = 0; i < n; ++i) font.lfFaceName[i] = name[i];
        font.lfFaceName[n] = 0;
    }
}

void CWinAppEx::WriteProfileFont(LPCTSTR section, const LOGFONTW& font)
{
    WriteProfileString(section, u"FontName", font.lfFaceName);
    BYTE bytes[kFontStyleSize];
    FontToBytes(font, bytes);
    WriteProfileBinary(section, u"FontStyle", bytes, kFontStyleSize);
}

CString CWinAppEx::FormatWithLanguageAbbrev(LPCTSTR pattern)
{
    CString out;
    // The temporary string lives until the end of this statement, so the pointer passed to Format
    // stays valid. With the abbreviation DEU, "Solutions%s" gives "SolutionsDEU".
    out.Format(pattern, CResourceLanguageManager::GetLanguageAbbrev(static_cast<LANGID>(win32::GetThreadLocale() & 0xFFFF))
                            .GetString());
    return out;
}

// Finds the other instance by window class, "FRM:" plus the application name cut to 99 characters,
// so the main window must be registered under exactly that name. Call it before this process
// creates such a window, or FindWindow may return its own.
bool CWinAppEx::ActivateRunningInstance()
{
    CString cls;
    cls.Format(u"FRM:%s", m_pszAppName.GetString());
    if (cls.GetLength() > 99) cls = cls.Left(99);
    HWND other = ::FindWindow(cls, nullptr);
    if (!other) return false;
    // A minimised window is restored first. Activating the last active popup puts an open dialog
    // in front instead of the frame behind it.
    if (::IsIconic(other)) ::ShowWindow(other, SW_RESTORE);
    ::SetForegroundWindow(::GetLastActivePopup(other));
    return true;
}

CString CWinAppEx::GetWebAddress() const { return GetSettingsString(u"WebAddress", u"https://www.varonex.example/"); }

void CWinAppEx::OnChangeLanguage()
{
    CSelLangDlg dlg(false);
    const LANGID current = static_cast<LANGID>(win32::ConvertDefaultLocale(win32::GetThreadLocale()) & 0xFFFF);
    dlg.m_wLanguage = current;
    if (dlg.DoModal() == IDOK && dlg.m_wLanguage != current) {
        CResourceLanguageManager& languages = LanguageManager();
        languages.SetUiLanguage(dlg.m_wLanguage);
        WriteProfileInt(GetSettingsSection(), u"LangID", dlg.m_wLanguage);
        // Makes the next start show the language dialog again, even if the user had switched it
        // off there.
        WriteProfileInt(GetSettingsSection(), u"ChooseLanguage", 1);
        languages.LoadLanguageResourceDll(dlg.m_wLanguage);
    }
    // Reached after a cancelled dialog too; the view is then refreshed and the help path looked up
    // again for the unchanged language.
    if (auto* frame = dynamic_cast<CKTFrameWndEx*>(m_pMainWnd)) frame->RefreshView();
    GetHelpFileName(nullptr);
}

void CWinAppEx::OnAppAbout()
{
    CAboutDlg dlg;
    dlg.DoModal();
}

BOOL CWinAppEx::EnableUserTools(UINT toolsEntryId, UINT firstId, UINT lastId, CRuntimeClass* toolClass, UINT argMenuId,
                                UINT dirMenuId)
{
    // Refuses a second manager, whether this object holds one or the global pointer is already set
    // by other code.
    if (m_userTools || afxUserToolsManager) return FALSE;
    m_userTools = std::make_unique<CUserToolsManager>(toolsEntryId, firstId, lastId,
                                                      toolClass ? toolClass : RUNTIME_CLASS(CUserTool), argMenuId,
                                                      dirMenuId);
    m_userTools->LoadState();
    return TRUE;
}

BOOL CWinAppEx::OnToolsCommand()
{
    if (!m_userTools) return FALSE;
    return ShowToolsDialog(AfxGetMainWnd());
}

BOOL CWinAppEx::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // the tool commands are a range fixed only when the tools are enabled
    if (m_userTools && (id == ID_TOOLS_CUSTOMIZE || m_userTools->IsUserToolCmd(id))) {
        if (code == CN_UPDATE_COMMAND_UI) {
            // A command id in the range with no tool behind it is disabled, while the customize
            // command stays enabled.
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(id == ID_TOOLS_CUSTOMIZE || m_userTools->FindTool(id) != nullptr);
            return TRUE;
        }
        if (code == CN_COMMAND) {
            // With handlerInfo given, the caller only asks whether a handler exists, so TRUE is
            // returned without running anything.
            if (!handlerInfo) {
                if (id == ID_TOOLS_CUSTOMIZE) OnToolsCommand();
                else m_userTools->InvokeTool(id);
            }
            return TRUE;
        }
    }
    return CWinApp::OnCmdMsg(id, code, extra, handlerInfo);
}
