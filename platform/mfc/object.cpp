/*
 * Implements run-time class information: a mutex-guarded map from class names to class records,
 * kind tests, creation by name and the class record stored in archives. Kind tests follow the base
 * pointers in the records and need no lookup, whereas FromName, Load and creation by name find
 * only classes that AfxClassInit has entered. The map does not own the records, so they must
 * outlive its use.
 */
#include "platform/mfc/object.h"

#include "platform/mfc/archive.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry
{
    std::mutex mutex;
    // The transparent comparison lets FromName search with a string_view without building a
    // string.
    std::map<std::string, CRuntimeClass*, std::less<>> byName;
};

Registry& registry()
{
    static Registry r;  // built on first use, so registration order across files does not matter
    return r;
}

// Class names are ASCII; anything else cannot name a registered class.
bool toAscii(LPCWSTR name, std::string& out)
{
    out.clear();
    // A null name skips the loop and succeeds with an empty string.
    for (; name && *name; ++name) {
        if (*name >= 0x80) return false;
        out += static_cast<char>(*name);
    }
    return true;
}

}  // namespace

constinit CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), NO_SCHEMA, nullptr, nullptr};
static const AFX_CLASSINIT g_initCObject(&CObject::classCObject);

void AfxClassInit(CRuntimeClass* cls)
{
    if (!cls || !cls->m_lpszClassName) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    // An existing entry is left as it is, so registering the same record again is silent and
    // harmless.
    auto [it, inserted] = r.byName.emplace(cls->m_lpszClassName, cls);
    if (!inserted && it->second != cls) {
        // two classes under one name: archives would create whichever came first
        std::fprintf(stderr, "run-time class \"%s\" is registered twice; keeping the first\n", cls->m_lpszClassName);
    }
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    if (!base) return FALSE;
    // The walk starts at this class, so a class counts as derived from itself. Records are
    // compared by address, not by name.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className)
{
    if (!className) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    auto it = r.byName.find(std::string_view(className));
    return it == r.byName.end() ? nullptr : it->second;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR className)
{
    std::string ascii;
    if (!toAscii(className, ascii)) return nullptr;
    return FromName(ascii.c_str());
}

CObject* CRuntimeClass::CreateObject(LPCSTR className)
{
    CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCWSTR className)
{
    CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const
{
    const size_t len = std::strlen(m_lpszClassName);
    // The cast to WORD drops VERSIONABLE_SCHEMA: 0x80000002 is stored as 2. The name follows
    // without a terminating zero.
    ar << static_cast<WORD>(m_wSchema) << static_cast<WORD>(len);
    ar.Write(m_lpszClassName, static_cast<UINT>(len));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schemaNum)
{
    WORD schema = 0;
    WORD len = 0;
    ar >> schema >> len;
    // the framework never wrote names of 64 characters or more
    constexpr WORD maxName = 64;
    // At most 63 bytes are read into the zeroed array, so the name stays terminated.
    if (len >= maxName) return nullptr;
    char name[maxName] = {};
    ar.EnsureRead(name, len);
    // An embedded zero would end the lookup early, and "CLeaf" plus a zero byte would pass for
    // CLeaf.
    if (std::memchr(name, 0, len)) return nullptr;
    if (schemaNum) *schemaNum = schema;
    return FromName(name);
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// The virtual call yields the object's actual class, not the static type of the pointer.
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

void CObject::Serialize(CArchive&) {}

CObject* AfxDynamicDownCast(const CRuntimeClass* cls, CObject* obj)
{
    return obj && obj->IsKindOf(cls) ? obj : nullptr;
}
