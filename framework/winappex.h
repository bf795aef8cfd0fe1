#pragma once
// The extended application: settings helpers, the choice of the user-interface language at
// start-up (switch, stored setting or the language dialog) with its satellite, the help file of
// that language, the change-language and About commands, and the hand-over to a running instance.
#include "framework/cmdlineparser.h"
#include "framework/resourcelanguagemanager.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/appex.h"

#include <memory>

class CUserToolsManager;

constexpr UINT ID_APP_ABOUT_CMD = 57696;
constexpr UINT ID_CHANGE_LANGUAGE_CMD = 57705;

class CWinAppEx : public CWinApp
{
public:
    explicit CWinAppEx(LPCTSTR appName = nullptr);
    ~CWinAppEx() override;

    BOOL InitInstance() override;

    // Parses the process's command line with the parser's table.
    bool ParseCommandLine(CCommandLineParser& info) const;
    // The placement is not restored for an embedded or automated start.
    BOOL LoadWindowPlacement(CRect& normal, int& flags, int& showCmd) override;

    // The value's text read as a number; the default for an empty text or a number out of range.
    double GetProfileDouble(LPCTSTR section, LPCTSTR entry, double defaultValue) const;
    // True and the bytes copied only when the stored value has exactly size bytes.
    bool GetProfileBinaryExact(LPCTSTR section, LPCTSTR entry, void* buffer, UINT size) const;
    // "FontStyle" (exactly 60 bytes) and "FontName"; the record is unchanged otherwise.
    void GetProfileFont(LPCTSTR section, LOGFONTW& font) const;
    void WriteProfileFont(LPCTSTR section, const LOGFONTW& font);
    // The pattern with the three-letter abbreviation of the thread's language ("Solutions%s").
    static CString FormatWithLanguageAbbrev(LPCTSTR pattern);

    // The run-time library's locale: the "Language" setting, else string 1007 of the language now
    // in use ("english", "german", ...); empty leaves the locale alone.
    CString GetRuntimeLocaleName() const;

    // Brings the main window of a running instance forward; true when there is one.
    bool ActivateRunningInstance();
    // The help file of the current language (name or the program's name, with ".chm").
    void GetHelpFileName(LPCTSTR name);
    CString m_pszHelpFilePath;

    // The extra line of the About box; empty in the base.
    virtual CString GetAboutText() const { return CString(); }
    // The maker's web address behind the About box's copyright link.
    virtual CString GetWebAddress() const;
    // Whether the language dialog is forced at start-up (the Shift key held).
    virtual bool IsLanguageKeyDown() const;
    // The language manager of this deliverable (tests give one of their own).
    virtual CResourceLanguageManager& LanguageManager() const { return GetResourceLanguageManager(); }
    // A deliverable that is a shared library takes the thread's language and asks nothing.
    virtual bool IsSharedLibrary() const;

    void OnChangeLanguage();
    void OnAppAbout();

    // User tools: the manager with its command range and tool class (null: CUserTool); false
    // when they are enabled already. Loads the stored tools.
    BOOL EnableUserTools(UINT toolsEntryId, UINT firstId, UINT lastId, CRuntimeClass* toolClass = nullptr,
                         UINT argMenuId = 0, UINT dirMenuId = 0);
    CUserToolsManager* GetUserToolsManager() const { return m_userTools.get(); }

    // The framework's managers, made once; true when they exist afterwards.
    BOOL InitTooltipManager() { return AfxGetTooltipManager(TRUE) != nullptr; }
    BOOL InitContextMenuManager() { return AfxGetContextMenuManager(TRUE) != nullptr; }
    BOOL InitKeyboardManager() { return AfxGetKeyboardManager(TRUE) != nullptr; }
    CTooltipManager* GetTooltipManager() const { return AfxGetTooltipManager(); }
    CContextMenuManager* GetContextMenuManager() const { return AfxGetContextMenuManager(); }
    CKeyboardManager* GetKeyboardManager() const { return AfxGetKeyboardManager(); }
    // Command 12000: the Tools dialog; true when it ended with OK.
    BOOL OnToolsCommand();
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

protected:
    std::unique_ptr<CUserToolsManager> m_userTools;
    DECLARE_MESSAGE_MAP()
};
