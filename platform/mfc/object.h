#pragma once
// The framework's object base and its run-time class information: class names, kind tests,
// creation by class name and the serialisation schema.
//
// Each class that takes part declares itself with one of the DECLARE_ macros in its body and
// defines its class record with the matching IMPLEMENT_ macro in one .cpp file. The record is
// constant-initialised, so it is valid before any constructor runs; the IMPLEMENT_ macros also
// enter the class into the by-name registry at start-up (see README.md for static libraries).
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"

#include <concepts>
#include <type_traits>

class CArchive;
class CObject;

// A class record's schema carries this flag when loading accepts any stored schema number; the
// object then asks the archive which one it is reading (CArchive::GetObjectSchema).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of classes that cannot be serialised.
constexpr UINT NO_SCHEMA = 0xFFFFu;

struct CRuntimeClass
{
    LPCSTR m_lpszClassName;          // ASCII, as stored in archives
    int m_nObjectSize;
    UINT m_wSchema;                  // NO_SCHEMA unless serialisable; may carry VERSIONABLE_SCHEMA
    CObject* (*m_pfnCreateObject)();  // null unless the class can be created dynamically
    CRuntimeClass* m_pBaseClass;     // null for CObject

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    BOOL IsSerializable() const { return m_wSchema != NO_SCHEMA; }

    // Registered classes by name (exact, case-sensitive as in archives); null when unknown.
    static CRuntimeClass* FromName(LPCSTR className);
    static CRuntimeClass* FromName(LPCWSTR className);
    static CObject* CreateObject(LPCSTR className);
    static CObject* CreateObject(LPCWSTR className);

    // The class record of an archive: WORD schema, WORD name length, the name's ASCII bytes.
    void Store(CArchive& ar) const;
    // Reads a class record and looks the name up; null for an unknown or malformed name.
    static CRuntimeClass* Load(CArchive& ar, UINT* schemaNum);
};

// Enters a class into the by-name registry. Idempotent; the IMPLEMENT_ macros call it at
// start-up, and code that creates a class only by name may call it explicitly.
void AfxClassInit(CRuntimeClass* cls);

struct AFX_CLASSINIT
{
    explicit AFX_CLASSINIT(CRuntimeClass* cls) { AfxClassInit(cls); }
};

class CObject
{
public:
    virtual ~CObject() = default;

    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;
    BOOL IsSerializable() const;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const {}

    static CRuntimeClass classCObject;
    static CRuntimeClass* GetThisClass() { return &classCObject; }
    using RuntimeThisClass = CObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                   \
public:                                               \
    using RuntimeThisClass = class_name;              \
    static CRuntimeClass class##class_name;           \
    static CRuntimeClass* GetThisClass() { return &class##class_name; } \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

// Reading by pointer (ar >> pObject) is a template in archive.h that checks the class.
#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                     \
    constinit CRuntimeClass class_name::class##class_name = {                                    \
        #class_name, static_cast<int>(sizeof(class_name)), (wSchema), (pfnNew),                  \
        &base_class_name::class##base_class_name};                                               \
    CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; } \
    static const AFX_CLASSINIT _afx_init_##class_name(&class_name::class##class_name);

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)            \
    CObject* class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NO_SCHEMA, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                               \
    CObject* class_name::CreateObject() { return new class_name; }                          \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), class_name::CreateObject)

// A checked down-cast: null when the object is not of the class.
CObject* AfxDynamicDownCast(const CRuntimeClass* cls, CObject* obj);
#define DYNAMIC_DOWNCAST(class_name, object) \
    (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

// Object arrays and lists: count, then each element as an object record (WriteObject).
using CObArray = CArray<CObject*, CObject*>;
using CObList = CList<CObject*, CObject*>;
using CMapStringToOb = CMap<CString, CObject*>;

// True when T declares its own class record (DECLARE_DYNAMIC or one of its kin).
template <class T>
concept HasOwnRuntimeClass = std::derived_from<T, CObject> && std::same_as<typename T::RuntimeThisClass, T>;
