#pragma once
// Reads a version-information block (VS_VERSIONINFO with its StringFileInfo and VarFileInfo
// parts) and answers its string values in the block's first translation.
#include "platform/mfc/cstring.h"
#include "platform/resources/module.h"

#include <vector>

class CFileVersion
{
public:
    CFileVersion() = default;
    virtual ~CFileVersion() = default;

    // The version resource (id 1) of a resource file (a deliverable's compiled resources);
    // false when the file cannot be read or has none.
    bool Open(const char16_t* path);
    // The version resource of a loaded module; null is the program's own.
    bool OpenModule(HMODULE module = nullptr);
    // Takes a copy of the bytes of a version resource; false when they are no version block.
    bool OpenData(const void* data, size_t size);
    // A value by its path: "\\" gives the fixed file information, "\\VarFileInfo\\Translation"
    // the translation pairs, "\\StringFileInfo\\040904b0\\ProductName" a text. Case does not
    // matter. value points into the held block.
    bool QueryValue(const char16_t* subBlock, const BYTE*& value, UINT& length, bool& isText) const;

    bool GetString(const char16_t* name, CString& value) const;
    bool GetFileDescription(CString& value) const { return GetString(u"FileDescription", value); }
    bool GetLegalCopyright(CString& value) const { return GetString(u"LegalCopyright", value); }
    bool GetProductName(CString& value) const { return GetString(u"ProductName", value); }
    bool GetProductVersion(CString& value) const { return GetString(u"ProductVersion", value); }

private:
    std::vector<BYTE> m_block;
};
