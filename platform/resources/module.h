#pragma once
// Resource modules: the resources of one deliverable or of one satellite language module, read
// from a .res image embedded in the program or loaded from a file. The platform's functions
// (FindResource, LoadResource, LockResource, SizeofResource, the enumerations, LoadString) work
// on module handles.
#include "platform/mfc/cstring.h"
#include "platform/resources/resfile.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// An integer resource in the platform's pointer form.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
inline bool IS_INTRESOURCE(LPCTSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_ANICURSOR MAKEINTRESOURCE(21)
#define RT_ANIICON MAKEINTRESOURCE(22)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

class CResourceModule
{
public:
    // The bytes are copied into the module.
    static std::unique_ptr<CResourceModule> FromBytes(CString name, std::vector<BYTE> bytes, std::string& error);
    // The bytes stay where they are (an image embedded in the program) and must outlive the module.
    static std::unique_ptr<CResourceModule> FromStatic(CString name, std::span<const BYTE> bytes, std::string& error);
    // Reads a .res file; the module name is the file's title.
    static std::unique_ptr<CResourceModule> FromFile(const CString& path, std::string& error);

    const CString& GetName() const { return m_name; }
    const CString& GetPath() const { return m_path; }

    const res::ResEntry* FindExact(const res::ResName& type, const res::ResName& name, WORD language) const;
    // The platform's language order: the thread's UI language, its primary language with neutral
    // sublanguage, neutral, English (United States), then the lowest language id there is.
    const res::ResEntry* Find(const res::ResName& type, const res::ResName& name) const;

    // Enumeration order: named entries first (case-insensitive), then ids ascending; languages
    // ascending.
    std::vector<res::ResName> Types() const;
    std::vector<res::ResName> Names(const res::ResName& type) const;
    std::vector<WORD> Languages(const res::ResName& type, const res::ResName& name) const;
    // Every resource, sorted by type, name and language.
    const std::vector<res::ResEntry>& Entries() const { return m_entries; }

    std::span<const BYTE> Data(const res::ResEntry& e) const { return m_bytes.subspan(e.dataOffset, e.dataSize); }
    std::span<const BYTE> Image() const { return m_bytes; }

private:
    CResourceModule() = default;
    bool Init(std::string& error);
    // first entry of (type, name) in m_entries, or end
    std::vector<res::ResEntry>::const_iterator Lower(const res::ResName& type, const res::ResName& name) const;

    CString m_name;
    CString m_path;
    std::vector<BYTE> m_owned;
    std::span<const BYTE> m_bytes;
    std::vector<res::ResEntry> m_entries;
};

// Module handles. A handle stays valid until FreeResourceModule; functions given an unknown
// handle fail as for a missing resource. A null handle means the program's own module.
HMODULE AdoptResourceModule(std::unique_ptr<CResourceModule> module);
CResourceModule* ResourceModuleFromHandle(HMODULE module);
// Loads a .res file as a module (a satellite language module); null when it is missing or
// damaged, with the reason in error when given.
HMODULE LoadResourceModule(const CString& path, std::string* error = nullptr);
// Registers an image embedded in the program. The same image registered again gives the same
// handle.
HMODULE RegisterStaticResourceModule(const CString& name, std::span<const BYTE> image, std::string* error = nullptr);
// Frees a module; it leaves the resource chain first.
BOOL FreeResourceModule(HMODULE module);

// The platform's resource functions.
HRSRC FindResource(HMODULE module, LPCTSTR name, LPCTSTR type);
// Exactly that language; 0 is the neutral language, not a request for the fallback order.
HRSRC FindResourceEx(HMODULE module, LPCTSTR type, LPCTSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC res);
inline BOOL FreeResource(HGLOBAL) { return FALSE; }  // resources live as long as their module
// The entry behind a resource handle (type, name, language), or null.
const res::ResEntry* ResourceEntry(HRSRC res);
// The bytes of a found resource.
std::span<const BYTE> ResourceBytes(HMODULE module, HRSRC res);

// Callbacks get names in the platform's pointer form, valid during the call; returning FALSE ends
// the enumeration.
using ENUMRESTYPEPROC = BOOL (*)(HMODULE module, LPCTSTR type, LONG_PTR param);
using ENUMRESNAMEPROC = BOOL (*)(HMODULE module, LPCTSTR type, LPCTSTR name, LONG_PTR param);
using ENUMRESLANGPROC = BOOL (*)(HMODULE module, LPCTSTR type, LPCTSTR name, WORD language, LONG_PTR param);
BOOL EnumResourceTypes(HMODULE module, ENUMRESTYPEPROC proc, LONG_PTR param);
BOOL EnumResourceNames(HMODULE module, LPCTSTR type, ENUMRESNAMEPROC proc, LONG_PTR param);
BOOL EnumResourceLanguages(HMODULE module, LPCTSTR type, LPCTSTR name, ENUMRESLANGPROC proc, LONG_PTR param);

// A string-table string: points at its 16-bit length inside the loaded block. Empty strings
// count as missing, as the platform's LoadString has them.
struct ResourceString
{
    const BYTE* counted = nullptr;
    WORD length = 0;
    explicit operator bool() const { return counted != nullptr; }
    CString Text() const;
};
// String index (0..15) of one block of 16 counted strings; missing when the block ends before it.
ResourceString StringFromBlock(std::span<const BYTE> block, UINT index);
constexpr UINT StringBlockId(UINT id) { return (id >> 4) + 1; }
ResourceString FindResourceStringIn(HMODULE module, UINT id, WORD language);  // that language only
ResourceString FindResourceStringIn(HMODULE module, UINT id);                 // the platform's order

// Copies the string into buffer (cut to bufferMax - 1 characters, terminated); returns the number
// of characters copied, 0 when missing.
int LoadString(HINSTANCE module, UINT id, LPTSTR buffer, int bufferMax);
