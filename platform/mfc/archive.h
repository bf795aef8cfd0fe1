#pragma once
// The framework's archive: a buffered binary stream over a CFile in the byte format that the
// framework writes on its original platform.
//
// - Integers are little-endian in their own width (BYTE 1, WORD/SHORT/char16_t 2, LONG/DWORD/
//   int/UINT/float 4, LONGLONG/ULONGLONG/double 8); bool and char are one byte. Note that long
//   and size_t are 64-bit here: a 32-bit field is written as LONG or DWORD.
// - Strings: for UTF-16 text the byte 0xFF and the WORD 0xFFFE, then the length in characters
//   (BYTE below 0xFF, else 0xFF and a WORD below 0xFFFE, else 0xFF, WORD 0xFFFF and a DWORD,
//   and past 0xFFFFFFFE a further DWORD 0xFFFFFFFF and a 64-bit length), then the characters.
//   Without the marker the length counts ANSI bytes, converted by the code page on reading.
//   Writing always uses the UTF-16 form.
// - Counts: a WORD, or 0xFFFF and a DWORD, or past that DWORD 0xFFFFFFFF and a 64-bit count.
// - Objects: 0 for none; a new class is the WORD 0xFFFF, its schema WORD, name length WORD and
//   ASCII name; later objects of a known class carry 0x8000 | class index; an object already in
//   the archive is written as its index alone. Classes and objects share one index sequence that
//   starts at 1; an index of 0x7FFF or more is written as 0x7FFF and a DWORD (0x80000000 | index
//   for classes).
//
// Anything malformed or short throws CArchiveException (endOfFile, badClass, badIndex,
// badSchema) by value; lengths are checked against what is left in the file before anything
// is allocated.
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/object.h"

#include <type_traits>
#include <unordered_map>
#include <vector>

class CDocument;

class CArchive
{
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // lpBuf is accepted for compatibility; the archive always uses a buffer of its own.
    CArchive(CFile* file, UINT mode, int bufSize = 4096, void* lpBuf = nullptr);
    // Closes (flushing a storing archive) unless bNoFlushOnDelete was given. Errors at this point
    // are swallowed: call Close() to see them.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    // Loading: TRUE when no further byte can be read.
    BOOL IsBufferEmpty();
    CFile* GetFile() const { return m_pFile; }

    // The schema of the object being loaded, once; later calls give (UINT)-1.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    // Raw bytes. Read returns fewer than asked only at the end; EnsureRead throws endOfFile.
    UINT Read(void* buffer, UINT count);
    void EnsureRead(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    void Flush();
    void Close();
    void Abort();

    // Lines of UTF-16 text. WriteString writes the characters as given (no terminator);
    // ReadString reads up to "\n" and drops the line end; FALSE at the end with nothing read.
    void WriteString(LPCTSTR text);
    BOOL ReadString(CString& line);
    LPTSTR ReadString(LPTSTR buffer, UINT maxChars);

    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    // Bytes that can still be read (buffer and rest of the file); ~0 when the file cannot say.
    ULONGLONG GetBytesLeft();
    // Throws endOfFile when count elements of at least minBytes each cannot be in the archive.
    void CheckCount(ULONGLONG count, ULONGLONG minBytes);

    void WriteObject(const CObject* object);
    // A new object of the stored class (the caller owns it), an object read before, or null.
    // requested (may be null) is the class the object must be derived from.
    CObject* ReadObject(const CRuntimeClass* requested);
    void WriteClass(const CRuntimeClass* cls);
    // Reads a class tag. An object tag gives null and its index in *objectTag, or badIndex when
    // objectTag is null; the class's stored schema goes to *schema or to GetObjectSchema.
    CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr, DWORD* objectTag = nullptr);
    void SerializeClass(const CRuntimeClass* cls);
    // Gives an object an index without writing it, so later references resolve to it.
    void MapObject(const CObject* object);
    void SetStoreParams(UINT = 2053, UINT = 128) {}
    void SetLoadParams(UINT = 1024) {}

    CArchive& operator<<(BYTE v) { return putLE(v); }
    CArchive& operator<<(char v) { return putLE(static_cast<BYTE>(v)); }
    CArchive& operator<<(signed char v) { return putLE(static_cast<BYTE>(v)); }
    CArchive& operator<<(bool v) { return putLE(static_cast<BYTE>(v ? 1 : 0)); }
    CArchive& operator<<(WORD v) { return putLE(v); }
    CArchive& operator<<(SHORT v) { return putLE(static_cast<WORD>(v)); }
    CArchive& operator<<(char16_t v) { return putLE(static_cast<WORD>(v)); }
    CArchive& operator<<(LONG v) { return putLE(static_cast<DWORD>(v)); }
    CArchive& operator<<(DWORD v) { return putLE(v); }
    CArchive& operator<<(LONGLONG v) { return putLE(static_cast<ULONGLONG>(v)); }
    CArchive& operator<<(ULONGLONG v) { return putLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(LPCTSTR text);  // the string form, as a CString
    // Other pointers would silently become a bool.
    template <class T>
        requires(!std::is_base_of_v<CObject, std::remove_cv_t<T>> && !std::is_same_v<std::remove_cv_t<T>, char16_t>)
    CArchive& operator<<(T*) = delete;
    CArchive& operator<<(long double) = delete;
    // wchar_t is 32-bit here and is not stored text; write char16_t.
    CArchive& operator<<(wchar_t) = delete;
    CArchive& operator>>(wchar_t&) = delete;

    CArchive& operator>>(BYTE& v) { return getLE(v); }
    CArchive& operator>>(char& v) { return getAs<BYTE>(v); }
    CArchive& operator>>(signed char& v) { return getAs<BYTE>(v); }
    CArchive& operator>>(bool& v);
    CArchive& operator>>(WORD& v) { return getLE(v); }
    CArchive& operator>>(SHORT& v) { return getAs<WORD>(v); }
    CArchive& operator>>(char16_t& v) { return getAs<WORD>(v); }
    CArchive& operator>>(LONG& v) { return getAs<DWORD>(v); }
    CArchive& operator>>(DWORD& v) { return getLE(v); }
    CArchive& operator>>(LONGLONG& v) { return getAs<ULONGLONG>(v); }
    CArchive& operator>>(ULONGLONG& v) { return getLE(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);

    CDocument* m_pDocument = nullptr;

    // Object tags of the format.
    static constexpr WORD wNullTag = 0;
    static constexpr WORD wNewClassTag = 0xFFFF;
    static constexpr WORD wClassTag = 0x8000;
    static constexpr WORD wBigObjectTag = 0x7FFF;
    static constexpr DWORD dwBigClassTag = 0x80000000;
    static constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

private:
    struct LoadEntry
    {
        enum Kind { Empty, Class, Object, Gone } kind = Empty;
        CRuntimeClass* cls = nullptr;
        UINT schema = 0;
        CObject* object = nullptr;
    };

    [[noreturn]] void Fail(int cause) const;
    void RequireLoading() const;
    void RequireStoring() const;
    // Reads exactly count bytes or throws endOfFile.
    void ReadExact(void* buffer, size_t count);
    // Makes at least one unread byte available; false at the end.
    bool FillBuffer();
    void WriteIndex(DWORD index, bool isClass);
    DWORD NextIndex();

    template <class U>
    CArchive& putLE(U v)
    {
        BYTE b[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<BYTE>(static_cast<ULONGLONG>(v) >> (8 * i));
        Write(b, sizeof(U));
        return *this;
    }
    template <class U>
    CArchive& getLE(U& v)
    {
        BYTE b[sizeof(U)];
        ReadExact(b, sizeof(U));
        ULONGLONG x = 0;
        for (size_t i = 0; i < sizeof(U); ++i) x |= static_cast<ULONGLONG>(b[i]) << (8 * i);
        v = static_cast<U>(x);
        return *this;
    }
    template <class U, class V>
    CArchive& getAs(V& v)
    {
        U u;
        getLE(u);
        v = static_cast<V>(u);
        return *this;
    }

    CFile* m_pFile;
    UINT m_nMode;
    CString m_strFileName;
    std::vector<BYTE> m_buf;
    size_t m_cur = 0;  // loading: next unread byte; storing: bytes held
    size_t m_max = 0;  // loading: bytes held
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    DWORD m_nMapCount = 1;
    std::unordered_map<const void*, DWORD> m_storeMap;
    std::vector<LoadEntry> m_loadArray;
};

// Archive strings.
CArchive& operator<<(CArchive& ar, const CString& text);
CArchive& operator>>(CArchive& ar, CString& text);
// The length part of the string form. Reading gives the length and the character size (1 ANSI,
// 2 UTF-16).
void AfxWriteStringLength(CArchive& ar, ULONGLONG length, BOOL unicode);
ULONGLONG AfxReadStringLength(CArchive& ar, int& charSize);

// Objects by pointer. Reading into T*& requires an object of T's class (T must declare its own
// class record), into CObject*& any serialisable class.
CArchive& operator<<(CArchive& ar, const CObject* object);
CArchive& operator>>(CArchive& ar, CObject*& object);
CArchive& operator>>(CArchive& ar, const CObject*& object);
template <class T>
    requires(std::derived_from<std::remove_cv_t<T>, CObject> && !std::is_same_v<std::remove_cv_t<T>, CObject>)
CArchive& operator>>(CArchive& ar, T*& object)
{
    using U = std::remove_cv_t<T>;
    static_assert(HasOwnRuntimeClass<U>, "read objects by pointer only for classes with DECLARE_DYNAMIC/DYNCREATE/SERIAL");
    object = static_cast<T*>(ar.ReadObject(U::GetThisClass()));
    return ar;
}

// Points, sizes and rectangles as their 32-bit fields in order.
CArchive& operator<<(CArchive& ar, const POINT& v);
CArchive& operator<<(CArchive& ar, const SIZE& v);
CArchive& operator<<(CArchive& ar, const RECT& v);
CArchive& operator>>(CArchive& ar, POINT& v);
CArchive& operator>>(CArchive& ar, SIZE& v);
CArchive& operator>>(CArchive& ar, RECT& v);

// Element forms used by the collections' Serialize. Numbers in their archive width, strings in
// the string form, CObject-derived pointers as object records (loading checks the class).
// Other element types provide an overload of their own.
template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
void SerializeElements(CArchive& ar, T* elements, INT_PTR count)
{
    for (INT_PTR i = 0; i < count; ++i) {
        if constexpr (std::is_enum_v<T>) {
            // an enum is stored in its own width
            using U = std::conditional_t<sizeof(T) == 1, BYTE,
                      std::conditional_t<sizeof(T) == 2, WORD, std::conditional_t<sizeof(T) == 4, DWORD, ULONGLONG>>>;
            if (ar.IsStoring()) {
                ar << static_cast<U>(elements[i]);
            } else {
                U v;
                ar >> v;
                elements[i] = static_cast<T>(v);
            }
        } else if (ar.IsStoring()) {
            ar << elements[i];
        } else {
            ar >> elements[i];
        }
    }
}
void SerializeElements(CArchive& ar, CString* elements, INT_PTR count);
void SerializeElements(CArchive& ar, POINT* elements, INT_PTR count);
void SerializeElements(CArchive& ar, SIZE* elements, INT_PTR count);
void SerializeElements(CArchive& ar, RECT* elements, INT_PTR count);
template <class T>
    requires std::derived_from<T, CObject>
void SerializeElements(CArchive& ar, T** elements, INT_PTR count)
{
    static_assert(HasOwnRuntimeClass<T>, "object elements need DECLARE_DYNAMIC/DYNCREATE/SERIAL in their class");
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring()) ar.WriteObject(elements[i]);
        else elements[i] = static_cast<T*>(ar.ReadObject(T::GetThisClass()));
    }
}
