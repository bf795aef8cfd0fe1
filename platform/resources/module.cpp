/*
 * Turns .res images into searchable modules and answers the platform's resource calls from them. A
 * module is parsed and sorted once when it is built, then adopted into a mutex-guarded list that
 * hands out its handle. The platform functions first resolve that handle, with null standing for
 * the program's own module, and then search the sorted entries. Nothing is copied on the way: an
 * HRSRC is the address of an entry in the module's table and an HGLOBAL the address of its data in
 * the image. Both therefore die with the module, and the table must not change once handles are
 * out.
 */
#include "platform/resources/module.h"

#include "platform/resources/chain.h"
#include "platform/win32/languages.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace resources_detail {
// Called by FreeResourceModule while the module is still registered and g_modulesMutex is not
// held.
void ForgetModule(HMODULE module);  // chain.cpp
}

using res::ResEntry;
using res::ResName;

namespace {

// Order of m_entries. Type and name must compare just as in Lower, or its binary search misses
// entries. Language comes last, so the languages of one resource lie side by side in ascending
// order.
bool entryLess(const ResEntry& a, const ResEntry& b)
{
    if (int t = res::CompareNames(a.type, b.type)) return t < 0;
    if (int n = res::CompareNames(a.name, b.name)) return n < 0;
    return a.language < b.language;
}

// A handle is a serial number, never an address, so the handle of a freed module never comes
// back for another one.
struct Registered
{
    HMODULE handle;
    std::unique_ptr<CResourceModule> module;
};
// Guards g_modules and g_nextSerial. It is not recursive, so code holding it must not call
// AdoptResourceModule or ResourceModuleFromHandle.
constinit std::mutex g_modulesMutex;
constinit std::vector<Registered> g_modules;  // outlives objects freeing modules at exit
// Starts at 1 because serial 0 would give the null handle, which means the program's own module.
constinit uintptr_t g_nextSerial = 1;

// For a named resource the result points into n.text, so n must outlive its use. The enumerations
// keep their list of names alive through the whole loop for this reason.
LPCTSTR pointerForm(const ResName& n)
{
    return n.isId ? MAKEINTRESOURCE(n.id) : n.text.c_str();
}

// Drops the directory and the last extension: "lang/app.de.res" gives "app.de". A dot in first
// place is no extension, so ".res" stays whole.
CString fileTitle(const CString& path)
{
    std::u16string_view p(path.str());
    size_t slash = p.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos) p.remove_prefix(slash + 1);
    size_t dot = p.rfind(u'.');
    if (dot != std::u16string_view::npos && dot > 0) p = p.substr(0, dot);
    return CString(p);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CResourceModule

std::unique_ptr<CResourceModule> CResourceModule::FromBytes(CString name, std::vector<BYTE> bytes, std::string& error)
{
    std::unique_ptr<CResourceModule> m(new CResourceModule);
    m->m_name = std::move(name);
    m->m_owned = std::move(bytes);
    // The view must be taken after the move, from the vector that stays in the module.
    m->m_bytes = m->m_owned;
    if (!m->Init(error)) return nullptr;
    return m;
}

// m_owned stays empty and m_bytes views the caller's image directly, which lets
// RegisterStaticResourceModule recognise an image by its address.
std::unique_ptr<CResourceModule> CResourceModule::FromStatic(CString name, std::span<const BYTE> bytes, std::string& error)
{
    std::unique_ptr<CResourceModule> m(new CResourceModule);
    m->m_name = std::move(name);
    m->m_bytes = bytes;
    if (!m->Init(error)) return nullptr;
    return m;
}

std::unique_ptr<CResourceModule> CResourceModule::FromFile(const CString& path, std::string& error)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    if (!in) {
        error = "cannot open " + path.ToUtf8();
        return nullptr;
    }
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path.ToUtf8();
        return nullptr;
    }
    auto m = FromBytes(fileTitle(path), std::move(bytes), error);
    if (!m) {
        error = path.ToUtf8() + ": " + error;
        return nullptr;
    }
    // Set just for modules read from a file. RegisterStaticResourceModule passes over modules that
    // have a path.
    m->m_path = path;
    return m;
}

bool CResourceModule::Init(std::string& error)
{
    if (!res::ParseResFile(m_bytes, m_entries, error)) return false;
    // Sorting leaves the data reachable, since each entry carries its own offset. After this step
    // m_entries stays fixed, so entry addresses can serve as HRSRC values.
    std::sort(m_entries.begin(), m_entries.end(), entryLess);
    return true;
}

// The key holds pointers to spare copying the names. It has no language, so the search lands on
// the lowest language of the resource. When nothing matches, the result is the place where it
// would stand, so callers must compare the names again.
std::vector<ResEntry>::const_iterator CResourceModule::Lower(const ResName& type, const ResName& name) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), std::pair<const ResName*, const ResName*>(&type, &name),
                            [](const ResEntry& e, const std::pair<const ResName*, const ResName*>& k) {
                                if (int t = res::CompareNames(e.type, *k.first)) return t < 0;
                                return res::CompareNames(e.name, *k.second) < 0;
                            });
}

const ResEntry* CResourceModule::FindExact(const ResName& type, const ResName& name, WORD language) const
{
    // Walks the languages of this one resource and stops at the first entry with another type or
    // name.
    for (auto it = Lower(type, name); it != m_entries.end(); ++it) {
        if (!res::SameName(it->type, type) || !res::SameName(it->name, name)) break;
        if (it->language == language) return &*it;
    }
    return nullptr;
}

// Makes sure the resource exists in some language before trying the preferred ones, so the last
// return has a valid entry. With UI language 0x0C07 the tries are 0x0C07, 0x0007, 0, then English
// (United States).
const ResEntry* CResourceModule::Find(const ResName& type, const ResName& name) const
{
    auto first = Lower(type, name);
    if (first == m_entries.end() || !res::SameName(first->type, type) || !res::SameName(first->name, name)) return nullptr;
    const LANGID ui = win32::GetThreadUILanguage();
    const WORD order[] = {ui, MAKELANGID(PRIMARYLANGID(ui), win32::SUBLANG_NEUTRAL), 0, win32::LANGID_ENGLISH_US};
    for (WORD lang : order)
        if (const ResEntry* e = FindExact(type, name, lang)) return e;
    return &*first;  // languages are sorted: the lowest id
}

std::vector<ResName> CResourceModule::Types() const
{
    std::vector<ResName> out;
    // Comparing with the last one added is enough to drop repeats, because equal types are
    // neighbours in the sorted table. Types differing just in case count as one, in the spelling
    // met first.
    for (const auto& e : m_entries)
        if (out.empty() || !res::SameName(out.back(), e.type)) out.push_back(e.type);
    return out;
}

std::vector<ResName> CResourceModule::Names(const ResName& type) const
{
    std::vector<ResName> out;
    for (const auto& e : m_entries) {
        if (!res::SameName(e.type, type)) continue;
        if (out.empty() || !res::SameName(out.back(), e.name)) out.push_back(e.name);
    }
    return out;
}

// No language can appear twice, since ParseResFile refuses duplicate resources.
std::vector<WORD> CResourceModule::Languages(const ResName& type, const ResName& name) const
{
    std::vector<WORD> out;
    for (auto it = Lower(type, name); it != m_entries.end(); ++it) {
        if (!res::SameName(it->type, type) || !res::SameName(it->name, name)) break;
        out.push_back(it->language);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Handles

HMODULE AdoptResourceModule(std::unique_ptr<CResourceModule> module)
{
    if (!module) return nullptr;
    std::lock_guard<std::mutex> g(g_modulesMutex);
    // The shift makes the first handle 0x10, the second 0x20. Serials are not reused, so a stale
    // handle is simply not found.
    HMODULE h = reinterpret_cast<HMODULE>(g_nextSerial++ << 4);
    g_modules.push_back(Registered{h, std::move(module)});
    return h;
}

// Null is resolved before the lock is taken, so AfxGetInstanceHandle runs outside it. The lock
// covers the search but not the use of the result: the pointer is good until FreeResourceModule is
// called for that module.
CResourceModule* ResourceModuleFromHandle(HMODULE module)
{
    if (!module) module = AfxGetInstanceHandle();
    if (!module) return nullptr;
    std::lock_guard<std::mutex> g(g_modulesMutex);
    for (const auto& r : g_modules)
        if (r.handle == module) return r.module.get();
    return nullptr;
}

// Loading the same path twice gives two modules with separate handles. On success error is left
// untouched.
HMODULE LoadResourceModule(const CString& path, std::string* error)
{
    std::string why;
    auto m = CResourceModule::FromFile(path, why);
    if (!m) {
        if (error) *error = why;
        return nullptr;
    }
    return AdoptResourceModule(std::move(m));
}

// An image is known again by address and size, not by content, and the name given the first time
// stays. The search has its own scope so that the mutex is free again when AdoptResourceModule
// locks it.
HMODULE RegisterStaticResourceModule(const CString& name, std::span<const BYTE> image, std::string* error)
{
    {
        std::lock_guard<std::mutex> g(g_modulesMutex);
        for (const auto& r : g_modules)
            if (r.module->GetPath().IsEmpty() && r.module->Image().data() == image.data() &&
                r.module->Image().size() == image.size())
                return r.handle;
    }
    std::string why;
    auto m = CResourceModule::FromStatic(name, image, why);
    if (!m) {
        if (error) *error = name.ToUtf8() + ": " + why;
        return nullptr;
    }
    return AdoptResourceModule(std::move(m));
}

BOOL FreeResourceModule(HMODULE module)
{
    // Null is refused here, although the lookup would take it as the program's own module.
    if (!module || !ResourceModuleFromHandle(module)) return FALSE;
    resources_detail::ForgetModule(module);
    // Declared outside the locked block so that the module is destroyed after the mutex is
    // released.
    std::unique_ptr<CResourceModule> doomed;
    {
        std::lock_guard<std::mutex> g(g_modulesMutex);
        // Searched again because another thread may have freed the module since the first check,
        // which held the lock just for its own duration.
        auto it = std::find_if(g_modules.begin(), g_modules.end(), [&](const Registered& r) { return r.handle == module; });
        if (it == g_modules.end()) return FALSE;
        doomed = std::move(it->module);
        g_modules.erase(it);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The platform's functions

HRSRC FindResource(HMODULE module, LPCTSTR name, LPCTSTR type)
{
    // Name comes before type here, while FindResourceEx takes type first.
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m) return nullptr;
    const ResEntry* e = m->Find(ResName::FromPointer(type), ResName::FromPointer(name));
    return reinterpret_cast<HRSRC>(const_cast<ResEntry*>(e));
}

HRSRC FindResourceEx(HMODULE module, LPCTSTR type, LPCTSTR name, WORD language)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m) return nullptr;
    const ResEntry* e = m->FindExact(ResName::FromPointer(type), ResName::FromPointer(name), language);
    return reinterpret_cast<HRSRC>(const_cast<ResEntry*>(e));
}

// A bare cast that doesn't check whether the entry belongs to a live module; ResourceBytes
// compares it with the module's table.
const ResEntry* ResourceEntry(HRSRC res) { return reinterpret_cast<const ResEntry*>(res); }

std::span<const BYTE> ResourceBytes(HMODULE module, HRSRC res)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    const ResEntry* e = ResourceEntry(res);
    if (!m || !e) return {};
    const auto& all = m->Entries();
    // the handle must be one of this module's entries
    if (all.empty() || e < all.data() || e >= all.data() + all.size()) return {};
    return m->Data(*e);
}

// Null means failure. A resource of length zero still gives a non-null address, inside the image.
HGLOBAL LoadResource(HMODULE module, HRSRC res)
{
    auto bytes = ResourceBytes(module, res);
    if (!bytes.data()) return nullptr;
    return const_cast<BYTE*>(bytes.data());
}

const void* LockResource(HGLOBAL loaded) { return loaded; }

// 0 stands both for a failed lookup and for an empty resource; LoadResource tells them apart.
DWORD SizeofResource(HMODULE module, HRSRC res)
{
    auto bytes = ResourceBytes(module, res);
    return static_cast<DWORD>(bytes.size());
}

// The callback receives the real handle even when null was passed in. It runs without the mutex
// held, so it may call resource functions itself. The result is TRUE when the callback stops early
// and also when the module has no resources.
BOOL EnumResourceTypes(HMODULE module, ENUMRESTYPEPROC proc, LONG_PTR param)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m || !proc) return FALSE;
    if (!module) module = AfxGetInstanceHandle();
    for (const auto& t : m->Types())
        if (!proc(module, pointerForm(t), param)) break;
    return TRUE;
}

BOOL EnumResourceNames(HMODULE module, LPCTSTR type, ENUMRESNAMEPROC proc, LONG_PTR param)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m || !proc) return FALSE;
    if (!module) module = AfxGetInstanceHandle();
    const ResName t = ResName::FromPointer(type);
    auto names = m->Names(t);
    // Unlike EnumResourceTypes, finding nothing is a failure here. The callback gets the caller's
    // own type pointer back.
    if (names.empty()) return FALSE;
    for (const auto& n : names)
        if (!proc(module, type, pointerForm(n), param)) break;
    return TRUE;
}

BOOL EnumResourceLanguages(HMODULE module, LPCTSTR type, LPCTSTR name, ENUMRESLANGPROC proc, LONG_PTR param)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m || !proc) return FALSE;
    if (!module) module = AfxGetInstanceHandle();
    auto langs = m->Languages(ResName::FromPointer(type), ResName::FromPointer(name));
    if (langs.empty()) return FALSE;
    for (WORD l : langs)
        if (!proc(module, type, name, l, param)) break;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// String tables

CString ResourceString::Text() const
{
    if (!counted) return CString();
    std::u16string s(length, u'\0');
    // Characters start after the two length bytes and are put together bytewise, low byte first,
    // so the block needs no alignment. Bytes 02 00 41 00 42 00 give "AB".
    for (WORD i = 0; i < length; ++i)
        s[i] = static_cast<char16_t>(counted[2 + 2 * i] | (counted[3 + 2 * i] << 8));
    return CString(std::move(s));
}

// Strings have no index table, so the block is walked from its start; an empty string takes just
// its two length bytes. In 00 00 02 00 41 00 42 00, index 1 skips to offset 2, reads length 2 and
// ends exactly at 8, so it is found. Index 0 is missing.
ResourceString StringFromBlock(std::span<const BYTE> block, UINT index)
{
    if (index > 15) return {};
    size_t at = 0;
    for (UINT i = 0;; ++i) {
        if (at + 2 > block.size()) return {};
        WORD len = static_cast<WORD>(block[at] | (block[at + 1] << 8));
        if (i == index) {
            // a string cut by the end of the block counts as missing
            if (len == 0 || at + 2 + 2 * static_cast<size_t>(len) > block.size()) return {};
            return ResourceString{block.data() + at, len};
        }
        // May step past the end of the block; the size check at the top of the loop then ends the
        // walk.
        at += 2 + 2 * static_cast<size_t>(len);
    }
}

ResourceString FindResourceStringIn(HMODULE module, UINT id, WORD language)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m || id > 0xFFFF) return {};
    // Type 6 is RT_STRING. Id 1000 lies in block 63 at index 8.
    const ResEntry* e = m->FindExact(ResName::Id(6), ResName::Id(static_cast<WORD>(StringBlockId(id))), language);
    if (!e) return {};
    return StringFromBlock(m->Data(*e), id & 15);
}

// The language is chosen for the block of 16, not for the single string. A string missing from the
// chosen block is reported missing even if another language has it.
ResourceString FindResourceStringIn(HMODULE module, UINT id)
{
    const CResourceModule* m = ResourceModuleFromHandle(module);
    if (!m || id > 0xFFFF) return {};
    const ResEntry* e = m->Find(ResName::Id(6), ResName::Id(static_cast<WORD>(StringBlockId(id))));
    if (!e) return {};
    return StringFromBlock(m->Data(*e), id & 15);
}

// A missing string still leaves buffer terminated and returns 0. With no buffer or no room nothing
// is written.
int LoadString(HINSTANCE module, UINT id, LPTSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax <= 0) return 0;
    ResourceString s = FindResourceStringIn(module, id);
    CString text = s.Text();
    int n = std::min(text.GetLength(), bufferMax - 1);
    std::copy_n(text.GetString(), n, buffer);
    buffer[n] = 0;
    return n;
}
