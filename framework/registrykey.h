#pragma once
// A registry key and one string value of it, and the machine-wide string lookup that the
// settings fall back to. Nothing here throws or shows a message: failures leave the default
// and are kept in the last result.
#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/registry/registry.h"

class CRegistryKey : public CObject
{
public:
    CRegistryKey() = default;
    // Closes an open key; the result of closing becomes the last result.
    ~CRegistryKey() override;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    HKEY m_hKey = nullptr;              // the open key, or none
    LONG m_lResult = ERROR_SUCCESS;     // result of the last registry call
};

class CRegistryString : public CRegistryKey
{
public:
    // With readNow the value starts as the default and the key is opened and the value read.
    // With writeBack a changed value is written when the object goes away.
    CRegistryString(HKEY root, const CString& keyPath, const CString& valueName, const CString& defaultValue = CString(),
                    bool readNow = true, bool writeBack = false);
    ~CRegistryString() override;

    const CString& GetValue() const { return m_strValue; }
    operator const CString&() const { return m_strValue; }
    operator const char16_t*() const { return m_strValue.GetString(); }
    // Sets the text and marks it changed.
    CRegistryString& operator=(const CString& value);
    void SetValue(const CString& value) { *this = value; }

    HKEY m_hRoot;
    CString m_strKey;
    CString m_strValueName;
    CString m_strValue;
    bool m_bChanged = false;
    bool m_bWriteBack;

private:
    void Read();
};

// A string value below HKEY_LOCAL_MACHINE, opened for reading only. A plain or an expandable
// string (not expanded) counts; anything else, or a missing key or value, gives the default.
CString ReadMachineString(const CString& keyPath, const CString& valueName, const CString& defaultValue = CString());
