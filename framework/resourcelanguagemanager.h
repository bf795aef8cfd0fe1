#pragma once
// The UI language and the satellite language module of this deliverable. One manager per module
// decides the current language, loads the satellite of that language into the resource chain and
// answers the framework's string, dialog and menu lookups in one order of languages.
#include "platform/mfc/cstring.h"
#include "platform/resources/chain.h"
#include "platform/win32/languages.h"

#include <atomic>
#include <span>

class CResourceLanguageManager
{
public:
    enum class ModuleKind { Application, SharedLibrary };

    // Where satellites are looked for: <folder>/<decimal language id>/<module name>.res.
    struct Location
    {
        CString folder;      // without a trailing separator
        CString moduleName;  // file title of the module
        ModuleKind kind = ModuleKind::Application;
    };
    // The running program's folder and name.
    static Location ProgramLocation();

    explicit CResourceLanguageManager(Location location = ProgramLocation());
    ~CResourceLanguageManager();
    CResourceLanguageManager(const CResourceLanguageManager&) = delete;
    CResourceLanguageManager& operator=(const CResourceLanguageManager&) = delete;

    // Makes this manager the framework's source of strings, dialog and menu templates.
    void Install();

    // 0 means no explicit choice. Asking for the current language again does nothing.
    void LoadLanguageResourceDll(LANGID language);
    // Applies a locale to the calling thread (and, in an application, the process); 0 applies the
    // locale in use again. Returns the locale applied.
    LCID SetUiLanguage(LCID locale);

    // The counted string in the loaded block, or a null one when no language has it non-empty.
    ResourceString FindResourceString(UINT id) const;
    // Dialog template: current language, then the fallback language, then neutral, each along the
    // whole chain. Null or empty when there is none.
    HGLOBAL LoadDialogTemplate(LPCTSTR name) const;
    std::span<const BYTE> FindDialogTemplate(LPCTSTR name) const;
    // Menu template in the same order; the window layer builds the menu from it.
    std::span<const BYTE> FindMenuTemplate(LPCTSTR name) const;
    // The first module of the chain with exactly that type, name and language.
    HGLOBAL FindResourceInChain(LPCTSTR name, LPCTSTR type, LANGID language) const;
    std::span<const BYTE> FindResourceBytesInChain(LPCTSTR name, LPCTSTR type, LANGID language) const;

    // folder in: the folder to search (empty: the program folder); out: the file found, or empty.
    // Tries <folder>/<id>/<file>, <folder>/<abbrev>/<file>, <folder>/<title><abbrev><ext>,
    // <folder>/<file>. language 0 means the current language.
    bool FindLocalizedFile(CString& folder, const CString& fileName, LANGID language = 0) const;
    // The three-letter abbreviation (ENU, DEU, ...); empty for a language the system does not know.
    static CString GetLanguageAbbrev(LANGID language);

    LANGID GetCurrentLanguage() const { return m_current.load(); }
    LANGID GetFallbackLanguage() const { return m_fallback; }
    HMODULE GetSatellite() const { return m_satellite.load(); }
    LCID GetLocaleInUse() const { return m_localeInUse.load(); }
    const Location& GetLocation() const { return m_location; }

private:
    ResourceString FindStringInModule(HMODULE module, UINT id) const;
    std::span<const BYTE> FindTemplate(LPCTSTR name, LPCTSTR type) const;
    void FreeSatellite();

    std::atomic<LANGID> m_current{0};
    const LANGID m_fallback = win32::LANGID_ENGLISH_US;
    std::atomic<HMODULE> m_satellite{nullptr};
    std::atomic<LCID> m_localeInUse{win32::LOCALE_USER_DEFAULT};
    Location m_location;
};

// The manager of this module, installed on first use.
CResourceLanguageManager& GetResourceLanguageManager();
