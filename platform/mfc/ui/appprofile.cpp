// The application's settings in the registry, and its GDI+ token.
#include "platform/gdiplus/gdiplus.h"
#include "platform/mfc/ui/app.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace win32;

// Turns the settings on. The read methods return their defaults while m_pszRegistryKey is empty,
// so this has to run before any setting is read, and a null company leaves them off. m_pszAppName
// should be set by then, because it is taken over here as the profile name when string 57350 is
// absent or empty.
void CWinApp::SetRegistryKey(LPCTSTR company)
{
    m_pszRegistryKey = company ? company : u"";
    CString profile;
    m_pszProfileName = profile.LoadString(57350) && !profile.IsEmpty() ? profile : m_pszAppName;
}

void CWinApp::SetRegistryKey(UINT companyStringId)
{
    CString company;
    company.LoadString(companyStringId);
    // A registry key name holds at most 255 characters, so a longer company name is cut rather
    // than left to fail when the key is created.
    if (company.GetLength() > 255) company = company.Left(255);
    SetRegistryKey(company);
}

namespace {

// The application's key below HKEY_CURRENT_USER, or a section of it.
std::u16string SectionPath(const CWinApp& app, LPCTSTR section)
{
    // With company "Company", profile "App" and section "View" this gives
    // software\Company\App\View. A null or empty section stops at the application's own key, which
    // WriteProfileString uses to reach a section from its parent.
    std::u16string path = u"software\\";
    path += app.m_pszRegistryKey.str();
    path += u'\\';
    path += app.m_pszProfileName.str();
    if (section && *section) path.append(u"\\").append(section);
    return path;
}

}  // namespace

// The handle belongs to the caller, who has to close it; the write methods do so through
// KeyCloser. Null means no registry key is set, the section is null, or a level could not be
// opened.
HKEY CWinApp::GetSectionKey(LPCTSTR section, bool create) const
{
    if (m_pszRegistryKey.IsEmpty() || !section) return nullptr;
    // each level is opened or made in turn, with only the rights the settings need
    if (!create) {
        // a read opens the whole path at once
        HKEY key = nullptr;
        return RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(*this, section).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key
                                                                                                           : nullptr;
    }
    const REGSAM access = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS;
    const CString levels[] = {CString(u"software"), m_pszRegistryKey, m_pszProfileName, CString(section)};
    HKEY key = HKEY_CURRENT_USER;
    for (const CString& name : levels) {
        HKEY next = nullptr;
        LSTATUS rc = create ? RegCreateKeyEx(key, name, 0, nullptr, 0, access, nullptr, &next, nullptr)
                            : RegOpenKeyEx(key, name, 0, KEY_READ, &next);
        // The parent is closed whether or not the child opened, so one handle at most is held per
        // step. The predefined root is not ours to close.
        if (key != HKEY_CURRENT_USER) RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return nullptr;
        key = next;
    }
    return key;
}

namespace {

// Reads the raw bytes and type of a value. After a failure the contents of data mean nothing, so
// callers look at the result code first.
LSTATUS QueryValue(HKEY key, LPCTSTR entry, DWORD& type, std::vector<BYTE>& data)
{
    // most values fit the first try; a longer one is asked for again at its size
    BYTE first[512];
    DWORD size = sizeof first;
    LSTATUS rc = RegQueryValueEx(key, entry, nullptr, &type, first, &size);
    if (rc == ERROR_SUCCESS) {
        data.assign(first, first + size);
        return rc;
    }
    // A loop, not a single retry, because the value may grow between two calls. A 600-byte value
    // fails the first try with size set to 600, and the second call then fits.
    while (rc == ERROR_MORE_DATA) {
        data.resize(size);
        rc = RegQueryValueEx(key, entry, nullptr, &type, data.data(), &size);
    }
    // The value may also have shrunk since its size was reported, so the buffer is cut to what was
    // really read.
    if (rc == ERROR_SUCCESS) data.resize(size);
    return rc;
}

// The text up to its first zero; empty for a value that is not text.
CString TextOf(DWORD type, const BYTE* data, size_t bytes)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ) return CString();
    std::u16string s;
    s.reserve(bytes / 2);
    // Joins byte pairs, low byte first: 41 00 42 00 00 00 gives "AB". The byte count bounds the
    // loop because stored text may lack its terminator, and an odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (!c) break;
        s.push_back(c);
    }
    return CString(std::move(s));
}

constexpr LSTATUS kNotText = 1804;  // the platform's ERROR_INVALID_DATATYPE

// A text value; kNotText when the value is not text.
LSTATUS QueryText(HKEY key, LPCTSTR entry, CString& text)
{
    BYTE first[512];
    DWORD size = sizeof first, type = 0;
    LSTATUS rc = RegQueryValueEx(key, entry, nullptr, &type, first, &size);
    if (rc == ERROR_MORE_DATA) {
        std::vector<BYTE> data;
        rc = QueryValue(key, entry, type, data);
        if (rc != ERROR_SUCCESS) return rc;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return kNotText;
        text = TextOf(type, data.data(), data.size());
        return rc;
    }
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return kNotText;
    text = TextOf(type, first, size);
    return rc;
}

// Keys that settings are read from stay open, by root and path, so that a read is one query. A
// kept key that went (deleted, or its hive's file replaced by another) answers
// ERROR_KEY_DELETED and is opened again; a missing key is looked for at every read.
class KeptKeys
{
public:
    static KeptKeys& Get()
    {
        static auto* keys = new KeptKeys;  // never destroyed: static destructors may read settings
        return *keys;
    }
    // Runs read on the kept key, and once more on a freshly opened one if the first had gone. read
    // can therefore run twice and has to overwrite its results, not add to them. It runs outside
    // the lock, so a slow query does not hold up other threads.
    template <class Read>
    LSTATUS Query(HKEY root, const std::u16string& path, Read&& read)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            HKEY k = Key(root, path, attempt > 0);
            if (!k) return ERROR_FILE_NOT_FOUND;
            LSTATUS rc = read(k);
            // closed meanwhile by another thread that found it gone
            if (rc != ERROR_KEY_DELETED && rc != ERROR_INVALID_HANDLE) return rc;
        }
        return ERROR_FILE_NOT_FOUND;
    }

private:
    // Returns the kept handle, or opens the path when there is none or when again is set. The
    // handle stays the cache's property, so callers must not close it. A failed open leaves the
    // slot null, which makes the next read try again.
    HKEY Key(HKEY root, const std::u16string& path, bool again)
    {
        std::lock_guard<std::mutex> g(m_lock);
        HKEY& slot = m_keys[{reinterpret_cast<uintptr_t>(root), path}];
        if (slot && !again) return slot;
        if (slot) RegCloseKey(slot);
        slot = nullptr;
        HKEY k = nullptr;
        if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) slot = k;
        return slot;
    }

    std::mutex m_lock;
    // The root is part of the key, since the same path can be read below both HKEY_CURRENT_USER
    // and HKEY_LOCAL_MACHINE.
    std::map<std::pair<uintptr_t, std::u16string>, HKEY> m_keys;
};

// Closes a write handle on every way out of a method. It must not be copied, or the same handle
// would be closed twice.
struct KeyCloser
{
    HKEY key;
    ~KeyCloser()
    {
        if (key) RegCloseKey(key);
    }
};

}  // namespace

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const
{
    if (m_pszRegistryKey.IsEmpty() || !section) return static_cast<UINT>(defaultValue);
    DWORD type = 0;
    std::vector<BYTE> data;
    LSTATUS rc = KeptKeys::Get().Query(HKEY_CURRENT_USER, SectionPath(*this, section),
                                       [&](HKEY k) { return QueryValue(k, entry, type, data); });
    // Only the size is tested, not the type, so any four-byte value is read as a number. Other
    // sizes give the default.
    if (rc != ERROR_SUCCESS || data.size() != 4) return static_cast<UINT>(defaultValue);
    // Low byte first: 2C 01 00 00 gives 300. The top byte is widened to UINT before the shift, so
    // a value of 0x80 or more does not run into the sign bit of an int.
    return static_cast<UINT>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<UINT>(data[3]) << 24));
}

// The default stands in for a missing or non-text value. A stored empty text is returned as it is,
// unlike in GetSettingsString.
CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const
{
    CString text;
    if (m_pszRegistryKey.IsEmpty() || !section ||
        KeptKeys::Get().Query(HKEY_CURRENT_USER, SectionPath(*this, section), [&](HKEY k) { return QueryText(k, entry, text); }) !=
            ERROR_SUCCESS)
        return CString(defaultValue ? defaultValue : u"");
    return text;
}

BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* out, UINT* bytes) const
{
    // The outputs are cleared before any test, so a caller sees null and 0 after a failure. On
    // success the caller owns the array and frees it with delete[]; an empty value still gets a
    // one-byte array, so the pointer is not null.
    if (out) *out = nullptr;
    if (bytes) *bytes = 0;
    if (!out || !bytes || m_pszRegistryKey.IsEmpty() || !section) return FALSE;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (KeptKeys::Get().Query(HKEY_CURRENT_USER, SectionPath(*this, section),
                              [&](HKEY k) { return QueryValue(k, entry, type, data); }) != ERROR_SUCCESS)
        return FALSE;
    *out = new BYTE[data.empty() ? 1 : data.size()];
    if (!data.empty()) std::memcpy(*out, data.data(), data.size());
    *bytes = static_cast<UINT>(data.size());
    return TRUE;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    KeyCloser k{GetSectionKey(section)};
    if (!k.key) return FALSE;
    const DWORD v = static_cast<DWORD>(value);
    // The bytes are laid out low first whatever the machine's order, matching GetProfileInt: 300
    // is stored as 2C 01 00 00.
    const BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    return RegSetValueEx(k.key, entry, 0, REG_DWORD, b, 4) == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    if (!entry) {
        // the whole section goes
        KeyCloser app{GetSectionKey(u"", false)};
        if (!section || !app.key) return FALSE;
        return RegDeleteTree(app.key, section) == ERROR_SUCCESS;
    }
    KeyCloser k{GetSectionKey(section)};
    if (!k.key) return FALSE;
    // A null value removes the entry. One that was not there counts as success, since the outcome
    // is the same.
    if (!value) {
        LSTATUS rc = RegDeleteValue(k.key, entry);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    std::u16string_view v(value);
    std::vector<BYTE> bytes;
    for (char16_t c : v) bytes.push_back(BYTE(c)), bytes.push_back(BYTE(c >> 8));
    // The terminator is part of the stored size, as REG_SZ expects: "AB" takes six bytes.
    bytes.push_back(0), bytes.push_back(0);
    return RegSetValueEx(k.key, entry, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes)
{
    KeyCloser k{GetSectionKey(section)};
    if (!k.key) return FALSE;
    return RegSetValueEx(k.key, entry, 0, REG_BINARY, data, bytes) == ERROR_SUCCESS;
}

// Looks in the user's settings first, then in the machine's, then takes the default. An empty text
// counts as missing at both places, so a user cannot override a machine setting with an empty one.
CString CWinApp::GetSettingsString(LPCTSTR entry, LPCTSTR defaultValue) const
{
    CString v = GetProfileString(GetSettingsSection(), entry, u"");
    if (!v.IsEmpty()) return v;
    std::u16string path = u"Software\\";
    path += m_pszRegistryKey.str();
    path += u'\\';
    path += m_pszProfileName.str();
    path += u'\\';
    path += GetSettingsSection();
    // taken as stored, not expanded
    if (KeptKeys::Get().Query(HKEY_LOCAL_MACHINE, path, [&](HKEY k) { return QueryText(k, entry, v); }) != ERROR_SUCCESS)
        v.Empty();
    if (!v.IsEmpty()) return v;
    return CString(defaultValue ? defaultValue : u"");
}

BOOL CWinApp::StartupGdiplus()
{
    // A nonzero token means GDI+ is already running, so repeated calls start it only once.
    if (m_gdiplusToken) return TRUE;
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

// GDI+ objects have to be gone before this runs. Clearing the token lets StartupGdiplus start it
// again and makes a second shutdown do nothing.
void CWinApp::ShutdownGdiplus()
{
    if (!m_gdiplusToken) return;
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
}

// Needs the registry key set first. The list is capped at 16 files; with 0 no list is made, and
// AddToRecentFileList and the saving of the list then do nothing.
void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles)
{
    if (maxRecentFiles > 16) maxRecentFiles = 16;
    if (maxRecentFiles) {
        m_pRecentFileList = std::make_unique<CRecentFileList>(0, u"Recent File List", u"File%d",
                                                              static_cast<int>(maxRecentFiles), 128);
        m_pRecentFileList->ReadList(*this);
    }
    m_nNumPreviewPages = GetProfileInt(GetSettingsSection(), u"PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList) m_pRecentFileList->WriteList(*this);
    if (m_nNumPreviewPages) WriteProfileInt(GetSettingsSection(), u"PreviewPages", static_cast<int>(m_nNumPreviewPages));
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

namespace {
constexpr const char16_t* kPlacementSection = u"Window Placement";
}

// Stored as "MainWindowRect": four little-endian 32-bit numbers (left, top, right, bottom), and
// "Flags" and "ShowCmd" as numbers.
BOOL CWinApp::LoadWindowPlacement(CRect& normal, int& flags, int& showCmd)
{
    BYTE* data = nullptr;
    UINT size = 0;
    if (!GetProfileBinary(kPlacementSection, u"MainWindowRect", &data, &size)) return FALSE;
    // Takes over the array that GetProfileBinary allocated with new[], so that the early returns
    // below free it.
    std::unique_ptr<BYTE[]> hold(data);
    if (size != 16) return FALSE;
    auto at = [&](int i) {
        return static_cast<LONG>(static_cast<UINT>(data[4 * i]) | (static_cast<UINT>(data[4 * i + 1]) << 8) |
                                 (static_cast<UINT>(data[4 * i + 2]) << 16) | (static_cast<UINT>(data[4 * i + 3]) << 24));
    };
    normal = CRect(at(0), at(1), at(2), at(3));
    // An empty or inverted rectangle would give a window that cannot be seen, so it is refused.
    if (normal.right <= normal.left || normal.bottom <= normal.top) return FALSE;
    flags = static_cast<int>(GetProfileInt(kPlacementSection, u"Flags", 0));
    showCmd = static_cast<int>(GetProfileInt(kPlacementSection, u"ShowCmd", SW_SHOWNORMAL));
    return TRUE;
}

void CWinApp::StoreWindowPlacement(const CRect& normal, int flags, int showCmd)
{
    BYTE b[16];
    const LONG v[4] = {normal.left, normal.top, normal.right, normal.bottom};
    // Writes the layout that LoadWindowPlacement reads. Number i fills bytes 4*i to 4*i+3, low
    // byte first, so a left edge of -8 becomes F8 FF FF FF in bytes 0 to 3.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<BYTE>(static_cast<UINT>(v[i]) >> (8 * k));
    WriteProfileBinary(kPlacementSection, u"MainWindowRect", b, 16);
    WriteProfileInt(kPlacementSection, u"Flags", flags);
    WriteProfileInt(kPlacementSection, u"ShowCmd", showCmd);
}
