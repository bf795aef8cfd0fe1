/*
 * Chooses the UI language, keeps that language's satellite module in the resource chain and
 * answers lookups of strings, templates and localized files. Installing a manager puts its pointer
 * in a global that the framework's lookup callbacks read at each call, so they reach whichever
 * manager was installed last. Loading a language first drops the old satellite, then tries
 * candidate ids as folder names, and the first module that loads also sets the locale. String and
 * template lookups start from the current language and go on to US English and neutral resources.
 */
#include "framework/resourcelanguagemanager.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/user.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::atomic<CResourceLanguageManager*> g_installed{nullptr};

// Ids are added once each; the first position is kept.
void findOrAdd(std::vector<DWORD>& list, DWORD id)
{
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

bool isRightToLeftLanguage(LCID locale)
{
    // The low ten bits of a locale are the primary language, so 0x0401 and 0x0C01 both give 1,
    // Arabic, whatever the country.
    int primary = static_cast<int>(locale & 0x3FF);
    return primary == win32::LANG_ARABIC || primary == win32::LANG_HEBREW;
}

// The file on disk, found with the platform's path rules ("\" separates, case may differ).
std::optional<CString> existingFile(const CString& path)
{
    std::string native;
    if (win32::ResolvePath(path.str(), native) != ERROR_SUCCESS) return std::nullopt;
    return CString::FromUtf8(native);
}

std::vector<WORD> versionLanguages(HMODULE module)
{
    std::vector<WORD> out;
    EnumResourceLanguages(
        module, RT_VERSION, MAKEINTRESOURCE(1),
        [](HMODULE, LPCTSTR, LPCTSTR, WORD lang, LONG_PTR p) {
            reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&out));
    return out;
}

}  // namespace

CResourceLanguageManager::Location CResourceLanguageManager::ProgramLocation()
{
    Location loc;
    fs::path exe = CString(win32::GetModuleFileName()).ToUtf8();
    loc.folder = CString::FromUtf8(exe.parent_path().string());
    loc.moduleName = CString::FromUtf8(exe.stem().string());
    return loc;
}

CResourceLanguageManager::CResourceLanguageManager(Location location) : m_location(std::move(location))
{
    // Paths are built as folder, slash, id, so trailing separators go; the length test keeps a
    // lone "/" as the root.
    while (m_location.folder.GetLength() > 1 &&
           (m_location.folder.str().back() == u'/' || m_location.folder.str().back() == u'\\'))
        m_location.folder.Delete(m_location.folder.GetLength() - 1);
}

CResourceLanguageManager::~CResourceLanguageManager()
{
    CResourceLanguageManager* self = this;
    // Only the manager still installed resets the framework's lookup; if another one has been
    // installed since, the exchange fails and that one's callbacks stay.
    if (g_installed.compare_exchange_strong(self, nullptr)) AfxResetResourceLookup();
    FreeSatellite();
}

void CResourceLanguageManager::Install()
{
    g_installed.store(this);
    AfxResourceLookup lookup;
    lookup.findString = [](UINT id) {
        CResourceLanguageManager* m = g_installed.load();
        return m ? m->FindResourceString(id) : ResourceString{};
    };
    lookup.findDialog = [](LPCTSTR name) {
        CResourceLanguageManager* m = g_installed.load();
        return m ? m->FindDialogTemplate(name) : std::span<const BYTE>{};
    };
    lookup.findMenu = [](LPCTSTR name) {
        CResourceLanguageManager* m = g_installed.load();
        return m ? m->FindMenuTemplate(name) : std::span<const BYTE>{};
    };
    AfxSetResourceLookup(lookup);

    // The window layer's dialogs and menus follow the same order; its bitmaps, icons and
    // cursors come from the first module of the chain that has them.
    AfxSetUiResourceFinder([](UINT type, UINT id, std::vector<BYTE>& bytes) {
        std::span<const BYTE> found;
        if (type == RT_DIALOG_ID) {
            found = AfxFindDialogTemplate(MAKEINTRESOURCE(id));
        } else if (type == RT_MENU_ID) {
            found = AfxFindMenuTemplate(MAKEINTRESOURCE(id));
        } else if (HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), MAKEINTRESOURCE(type))) {
            found = ResourceBytes(module, FindResource(module, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type)));
        }
        if (found.empty()) return false;
        bytes.assign(found.begin(), found.end());
        return true;
    });
}

void CResourceLanguageManager::FreeSatellite()
{
    // The pointer is cleared before the module is freed, so string lookups that start from now on
    // no longer pick it, and the module leaves the chain before it is released.
    HMODULE old = m_satellite.exchange(nullptr);
    if (old) {
        AfxRemoveResourceModule(old);
        FreeResourceModule(old);
    }
}

void CResourceLanguageManager::LoadLanguageResourceDll(LANGID language)
{
    if (language == m_current.load()) return;
    m_current.store(language);
    FreeSatellite();

    // A chosen language is the only one: a satellite of the environment's language would put its
    // texts beside the chosen one's menus (English has no satellite). Without a choice the
    // environment's languages are tried.
    std::vector<DWORD> candidates;
    if (language != 0) {
        // The exact id comes first, then the default variant of its primary language: 3079
        // (0x0C07) has primary 7, which converts to 1031, so folder 3079 is tried before 1031. For
        // 1031 both give the same id and findOrAdd keeps one.
        findOrAdd(candidates, language);
        findOrAdd(candidates, win32::ConvertDefaultLocale(static_cast<LCID>(language & 0x3FF)));
    } else {
        const LANGID user = win32::GetUserDefaultUILanguage();
        findOrAdd(candidates, win32::ConvertDefaultLocale(user));
        findOrAdd(candidates, win32::ConvertDefaultLocale(static_cast<LCID>(user & 0x3FF)));
        const LANGID system = win32::GetSystemDefaultUILanguage();
        findOrAdd(candidates, win32::ConvertDefaultLocale(system));
        findOrAdd(candidates, win32::ConvertDefaultLocale(static_cast<LCID>(system & 0x3FF)));
        findOrAdd(candidates, win32::LOCALE_SYSTEM_DEFAULT);
    }

    if (m_location.folder.IsEmpty() || m_location.moduleName.IsEmpty()) return;
    for (DWORD candidate : candidates) {
        auto path = existingFile(CString::Formatted(u"%s/%u/%s.res", m_location.folder, candidate, m_location.moduleName));
        if (!path) continue;
        HMODULE satellite = LoadResourceModule(*path);
        if (!satellite) continue;  // damaged: as if it were not there
        // The satellite must be in the chain before SetUiLanguage, since a library checks the
        // chain's version information there. The locale gets the candidate that loaded, while
        // m_current keeps the language asked for: asking for 3079 with only folder 1031 present
        // leaves m_current at 3079 and passes 1031 on.
        m_satellite.store(satellite);
        AfxAddResourceModule(satellite);
        SetUiLanguage(candidate);
        break;
    }
}

LCID CResourceLanguageManager::SetUiLanguage(LCID locale)
{
    if (locale == 0) locale = m_localeInUse.load();
    win32::SetThreadLocale(locale);
    if (m_location.kind == ModuleKind::Application) {
        win32::SetThreadUILanguage(static_cast<LANGID>(locale & 0xFFFF));
        win32::SetProcessDefaultLayout(isRightToLeftLanguage(locale) ? win32::LAYOUT_RTL : 0);
        // the toolkit's own buttons and dialogs speak the same language
        AfxSetToolkitLanguage(static_cast<LANGID>(win32::ConvertDefaultLocale(locale) & 0xFFFF));
        // Linux has no system ANSI page: texts converted to "ANSI" follow the UI language
        if (const win32::LanguageInfo* info = win32::FindLanguage(static_cast<LANGID>(win32::ConvertDefaultLocale(locale))))
            win32::SetACP(info->ansiCodePage);
    } else {
        // a library keeps to a language its modules carry version information in
        bool carried = false;
        // Only the primary language has to match: locale 0x0C07 is carried by a module with
        // version information in 0x0407. With no match the locale becomes m_fallback.
        for (HMODULE m : AfxGetResourceChain())
            for (WORD lang : versionLanguages(m))
                if (PRIMARYLANGID(lang) == static_cast<int>(locale & 0x3FF)) carried = true;
        if (!carried) locale = m_fallback;
    }
    m_localeInUse.store(locale);
    return locale;
}

ResourceString CResourceLanguageManager::FindStringInModule(HMODULE module, UINT id) const
{
    if (!module || id > 0xFFFF) return {};
    std::vector<WORD> order;
    auto add = [&](WORD l) {
        if (std::find(order.begin(), order.end(), l) == order.end()) order.push_back(l);
    };
    // Repeats are dropped, so a language is tried once, at its earliest place. With current 1031,
    // fallback 1033 and blocks in 1031, 1033 and 1036, the order is 1031, 1033, 0, 1036.
    add(m_current.load());
    add(m_fallback);
    add(0);
    // then every other language the block exists in, ascending
    std::vector<WORD> others;
    EnumResourceLanguages(
        module, RT_STRING, MAKEINTRESOURCE(StringBlockId(id)),
        [](HMODULE, LPCTSTR, LPCTSTR, WORD lang, LONG_PTR p) {
            reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&others));
    std::sort(others.begin(), others.end());
    for (WORD l : others) add(l);

    // A block can exist in a language and still hold an empty slot for this id; the loop then goes
    // on to the next language.
    for (WORD lang : order)
        if (ResourceString s = FindResourceStringIn(module, id, lang)) return s;
    return {};
}

ResourceString CResourceLanguageManager::FindResourceString(UINT id) const
{
    if (HMODULE satellite = m_satellite.load())
        if (ResourceString s = FindStringInModule(satellite, id)) return s;
    return FindStringInModule(AfxGetResourceHandle(), id);
}

std::span<const BYTE> CResourceLanguageManager::FindResourceBytesInChain(LPCTSTR name, LPCTSTR type, LANGID language) const
{
    const res::ResName t = res::ResName::FromPointer(type);
    if (t.isId && t.id == 6) return {};  // strings go through FindResourceString
    // A named icon or cursor is a group entry that lists its images; types 3 and 1 are the single
    // images, so the request is moved to the group type.
    if (t.isId && t.id == 3) type = RT_GROUP_ICON;
    else if (t.isId && t.id == 1) type = RT_GROUP_CURSOR;
    for (HMODULE m : AfxGetResourceChain())
        if (HRSRC r = FindResourceEx(m, type, name, language)) return ResourceBytes(m, r);
    return {};
}

HGLOBAL CResourceLanguageManager::FindResourceInChain(LPCTSTR name, LPCTSTR type, LANGID language) const
{
    auto bytes = FindResourceBytesInChain(name, type, language);
    return bytes.data() ? const_cast<BYTE*>(bytes.data()) : nullptr;
}

std::span<const BYTE> CResourceLanguageManager::FindTemplate(LPCTSTR name, LPCTSTR type) const
{
    const LANGID current = m_current.load();
    std::vector<LANGID> order = {current};
    if (m_fallback != current) order.push_back(m_fallback);
    if (current != 0) order.push_back(0);
    // Language is the outer loop and the chain the inner one, so a template in the current
    // language wins even from the last module over an English one in the first. With current 1031
    // the order is 1031, 1033, 0; with current 0 it is 0, 1033.
    for (LANGID lang : order) {
        auto bytes = FindResourceBytesInChain(name, type, lang);
        if (bytes.data()) return bytes;
    }
    return {};
}

HGLOBAL CResourceLanguageManager::LoadDialogTemplate(LPCTSTR name) const
{
    auto bytes = FindDialogTemplate(name);
    return bytes.data() ? const_cast<BYTE*>(bytes.data()) : nullptr;
}

std::span<const BYTE> CResourceLanguageManager::FindDialogTemplate(LPCTSTR name) const { return FindTemplate(name, RT_DIALOG); }

std::span<const BYTE> CResourceLanguageManager::FindMenuTemplate(LPCTSTR name) const { return FindTemplate(name, RT_MENU); }

CString CResourceLanguageManager::GetLanguageAbbrev(LANGID language)
{
    const win32::LanguageInfo* info = win32::FindLanguage(language);
    return info ? CString(info->abbrev) : CString();
}

bool CResourceLanguageManager::FindLocalizedFile(CString& folder, const CString& fileName, LANGID language) const
{
    if (language == 0) language = m_current.load();
    CString dir = folder.IsEmpty() ? m_location.folder : folder;
    if (dir.GetLength() > 1 && (dir.str().back() == u'\\' || dir.str().back() == u'/')) dir.Delete(dir.GetLength() - 1);

    const CString abbrev = GetLanguageAbbrev(language);
    std::vector<CString> candidates;
    // For language 1031, abbreviation DEU, and help.txt in /app the order is /app/1031/help.txt,
    // /app/DEU/help.txt, /app/helpDEU.txt, /app/help.txt.
    candidates.push_back(CString::Formatted(u"%s/%u/%s", dir, unsigned(language), fileName));
    if (!abbrev.IsEmpty()) {
        candidates.push_back(CString::Formatted(u"%s/%s/%s", dir, abbrev, fileName));
        int dot = fileName.ReverseFind(u'.');
        CString title = dot > 0 ? fileName.Left(dot) : fileName;
        CString ext = dot > 0 ? fileName.Mid(dot) : CString();
        candidates.push_back(CString::Formatted(u"%s/%s%s%s", dir, title, abbrev, ext));
    }
    candidates.push_back(CString::Formatted(u"%s/%s", dir, fileName));

    for (const CString& c : candidates) {
        if (auto found = existingFile(c)) {
            folder = *found;
            return true;
        }
    }
    // An empty folder passed to a next call means the program folder, so a caller that retries
    // must set it again.
    folder.Empty();
    return false;
}

CResourceLanguageManager& GetResourceLanguageManager()
{
    // Both statics are initialized once, in this order, even with several threads calling; the
    // comma expression runs Install as part of that, so no caller gets the manager before it is
    // installed.
    static CResourceLanguageManager manager;
    static const bool installed = (manager.Install(), true);
    (void)installed;
    return manager;
}
