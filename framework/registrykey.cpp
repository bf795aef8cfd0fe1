/*
 * Reads a registry string over a default and can write it back later. CRegistryString opens its
 * key and reads in the constructor; an assignment changes just the text in memory, and the
 * destructor stores it when write-back is on. The base destructor runs after that and closes the
 * key, so the handle is still open for the write. ReadMachineString works apart from these
 * classes, with a handle of its own.
 */
#include "framework/registrykey.h"

#include <vector>

namespace {

// The value's characters up to its first zero.
CString textOf(const std::vector<BYTE>& bytes, DWORD size)
{
    std::u16string s;
    // The size is in bytes, low byte first: 0x41 0x00 is 0x0041. An odd last byte is ignored, and
    // text without a closing zero ends at the size.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        s += c;
    }
    return CString(std::move(s));
}

}  // namespace

CRegistryKey::~CRegistryKey()
{
    if (m_hKey) {
        m_lResult = win32::RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
}

CRegistryString::CRegistryString(HKEY root, const CString& keyPath, const CString& valueName,
                                 const CString& defaultValue, bool readNow, bool writeBack)
    : m_hRoot(root), m_strKey(keyPath), m_strValueName(valueName), m_strValue(defaultValue), m_bWriteBack(writeBack)
{
    // The key stays closed in this case; the destructor opens it if there is something to write.
    if (!readNow) return;
    m_lResult = win32::RegOpenKeyEx(m_hRoot, m_strKey, 0, KEY_ALL_ACCESS, &m_hKey);
    // A value that is only read must not need the right to change its key: below
    // HKEY_LOCAL_MACHINE an ordinary user would never see it.
    if (m_lResult == static_cast<LONG>(ERROR_ACCESS_DENIED) && !m_bWriteBack)
        m_lResult = win32::RegOpenKeyEx(m_hRoot, m_strKey, 0, KEY_READ, &m_hKey);
    if (m_lResult == ERROR_SUCCESS) Read();
}

void CRegistryString::Read()
{
    DWORD type = 0, size = 0;
    // The first call asks for the type and size, the second fetches the data. If either fails, the
    // default stays in m_strValue.
    m_lResult = win32::RegQueryValueEx(m_hKey, m_strValueName, nullptr, &type, nullptr, &size);
    if (m_lResult != ERROR_SUCCESS) return;
    // An expandable string is refused here, unlike in ReadMachineString.
    if (type != REG_SZ) {
        m_lResult = static_cast<LONG>(ERROR_INVALID_DATA);
        return;
    }
    std::vector<BYTE> bytes(size);
    m_lResult = win32::RegQueryValueEx(m_hKey, m_strValueName, nullptr, &type, bytes.data(), &size);
    if (m_lResult == ERROR_SUCCESS) m_strValue = textOf(bytes, size);
}

CRegistryString& CRegistryString::operator=(const CString& value)
{
    m_strValue = value;
    // Marked even when the text is the same as before, so it will be written.
    m_bChanged = true;
    return *this;
}

CRegistryString::~CRegistryString()
{
    if (m_bChanged && m_bWriteBack) {
        // No key is open when reading was not asked for or opening failed. This call also creates
        // a key that does not exist yet.
        if (!m_hKey)
            m_lResult = win32::RegCreateKeyEx(m_hRoot, m_strKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                              nullptr, &m_hKey, nullptr);
        if (m_hKey) {
            // The size is in bytes and includes the closing zero: "abc" takes (3 + 1) * 2 = 8.
            m_lResult = win32::RegSetValueEx(m_hKey, m_strValueName, 0, REG_SZ,
                                             reinterpret_cast<const BYTE*>(m_strValue.GetString()),
                                             static_cast<DWORD>((m_strValue.GetLength() + 1) * sizeof(char16_t)));
        }
        m_bChanged = false;
    }
    // the base closes the key
}

CString ReadMachineString(const CString& keyPath, const CString& valueName, const CString& defaultValue)
{
    HKEY key = nullptr;
    if (win32::RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return defaultValue;
    CString result = defaultValue;
    DWORD type = 0, size = 0;
    if (win32::RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size % 2 == 0) {
        std::vector<BYTE> bytes(size);
        // The second call may change the size, so it is checked again. The text must end in a zero
        // character: "ab" has 6 bytes, and bytes 4 and 5 must be 0. An empty value gives an empty
        // string, not the default.
        if (win32::RegQueryValueEx(key, valueName, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS &&
            size % 2 == 0 && (size == 0 || (bytes[size - 2] == 0 && bytes[size - 1] == 0)))
            result = textOf(bytes, size);
    }
    win32::RegCloseKey(key);
    return result;
}
