/*
 * Moves numbers, strings and linked objects between a program and a CFile through one buffer. When
 * storing, m_cur is the fill level and Flush writes that part out; when loading, the unread bytes
 * lie between m_cur and m_max and FillBuffer gets more. Classes and objects are numbered together
 * in the order they appear: the storing side looks numbers up in m_storeMap, the loading side uses
 * them as indexes into m_loadArray. Both sides must therefore take their numbers in the same
 * order. Close is needed to learn of write errors, since the destructor swallows them.
 */
#include "platform/mfc/archive.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {
// Limits for the buffer size a caller asks for: 10 becomes 128, and nothing goes above 16777216
// bytes. A size of zero or less means 4096.
constexpr size_t kMinBuffer = 128;
constexpr size_t kMaxBuffer = size_t(1) << 24;
constexpr ULONGLONG kUnknown = ~0ULL;
// Strings are read in pieces of this many characters, so memory follows the bytes actually there.
constexpr size_t kStringChunk = 32768;
}  // namespace

// The file is borrowed, not owned: it must outlive the archive or be let go through Close or
// Abort, and it is not closed here.
CArchive::CArchive(CFile* file, UINT mode, int bufSize, void*) : m_pFile(file), m_nMode(mode)
{
    if (!file) AfxThrowInvalidArgException();
    size_t size = bufSize > 0 ? static_cast<size_t>(bufSize) : 4096;
    m_buf.resize(std::clamp(size, kMinBuffer, kMaxBuffer));
    m_strFileName = file->GetFilePath();
    m_loadArray.push_back({});  // index 0 is the null tag
}

CArchive::~CArchive()
{
    // With bNoFlushOnDelete, bytes still in the buffer are dropped, so such an archive has to be
    // closed before it goes.
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (...) {
            // destructors must not throw; Close() reports
        }
    }
    Abort();
}

void CArchive::Fail(int cause) const { throw CArchiveException(cause, m_strFileName); }

// The direction is tested first, so reading from a storing archive reports writeOnly even after
// Close. A missing file pointer means that the archive was closed or aborted.
void CArchive::RequireLoading() const
{
    if (!IsLoading()) Fail(CArchiveException::writeOnly);
    if (!m_pFile) Fail(CArchiveException::genericException);
}

void CArchive::RequireStoring() const
{
    if (!IsStoring()) Fail(CArchiveException::readOnly);
    if (!m_pFile) Fail(CArchiveException::genericException);
}

// Gives the schema once and resets it to -1. A Serialize that needs it more than once must keep it
// in a local variable, and must take it before reading nested classes.
UINT CArchive::GetObjectSchema()
{
    UINT s = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return s;
}

bool CArchive::FillBuffer()
{
    if (m_cur < m_max) return true;
    // Emptied before the read: if the file throws, the archive does not take old bytes for new
    // ones.
    m_cur = m_max = 0;
    m_max = m_pFile->Read(m_buf.data(), static_cast<UINT>(m_buf.size()));
    return m_max > 0;
}

// Returns fewer bytes than asked at the end of the file and does not throw; ReadExact is the
// strict form.
UINT CArchive::Read(void* buffer, UINT count)
{
    RequireLoading();
    BYTE* out = static_cast<BYTE*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (m_cur < m_max) {
            size_t n = std::min<size_t>(count - done, m_max - m_cur);
            std::memcpy(out + done, m_buf.data() + m_cur, n);
            m_cur += n;
            done += n;
            continue;
        }
        size_t want = count - done;
        // Reached with an empty buffer, so the order of the bytes is kept. With a 4096 byte buffer
        // holding 100 bytes, a request for 10000 copies those 100 and asks the file for the other
        // 9900 directly. A rest smaller than the buffer goes through FillBuffer.
        if (want >= m_buf.size()) {
            // large blocks go straight to the caller
            UINT n = m_pFile->Read(out + done, static_cast<UINT>(want));
            if (n == 0) break;
            done += n;
            continue;
        }
        if (!FillBuffer()) break;
    }
    return static_cast<UINT>(done);
}

// Turns a short read into an endOfFile exception. Bytes read before the end are already in the
// caller's buffer by then. Counts above UINT_MAX are split, since Read takes a UINT.
void CArchive::ReadExact(void* buffer, size_t count)
{
    BYTE* out = static_cast<BYTE*>(buffer);
    while (count > 0) {
        UINT piece = static_cast<UINT>(std::min<size_t>(count, UINT_MAX));
        if (Read(out, piece) != piece) Fail(CArchiveException::endOfFile);
        out += piece;
        count -= piece;
    }
}

void CArchive::EnsureRead(void* buffer, UINT count) { ReadExact(buffer, count); }

void CArchive::Write(const void* buffer, UINT count)
{
    RequireStoring();
    if (count == 0) return;
    const BYTE* in = static_cast<const BYTE*>(buffer);
    // With 4000 of 4096 bytes used, 200 more do not fit: the 4000 are flushed first and the 200
    // then start the buffer anew.
    if (m_cur + count <= m_buf.size()) {
        std::memcpy(m_buf.data() + m_cur, in, count);
        m_cur += count;
        return;
    }
    Flush();
    // Written directly, but after the flush, so that earlier bytes stay ahead of this block in the
    // file.
    if (count >= m_buf.size()) {
        m_pFile->Write(in, count);
        return;
    }
    std::memcpy(m_buf.data(), in, count);
    m_cur = count;
}

void CArchive::Flush()
{
    if (!m_pFile) return;
    if (IsStoring()) {
        if (m_cur > 0) {
            size_t n = m_cur;
            // Reset before the write: if it throws, the Close in the destructor does not send the
            // same bytes again.
            m_cur = 0;
            m_pFile->Write(m_buf.data(), static_cast<UINT>(n));
        }
        return;
    }
    // give unread bytes back so the file stands right after what was consumed
    if (m_max > m_cur) {
        try {
            // After a fill of 4096 bytes with 100 consumed this seeks by -3996. The file was ahead
            // of the reader by just the unread part.
            m_pFile->Seek(-static_cast<LONGLONG>(m_max - m_cur), CFile::current);
        } catch (const CFileException&) {
            return;  // a stream that cannot seek keeps its buffer
        }
    }
    m_cur = m_max = 0;
}

void CArchive::Close()
{
    if (!m_pFile) return;
    Flush();
    // Reached when the flush went through. If it throws, the archive stays attached and Close can
    // be called again.
    m_pFile = nullptr;
}

// Lets go of the file without writing, so buffered bytes of a storing archive are lost. A second
// call does no harm.
void CArchive::Abort()
{
    m_pFile = nullptr;
    m_cur = m_max = 0;
}

BOOL CArchive::IsBufferEmpty()
{
    if (IsStoring()) return m_cur == 0;
    if (!m_pFile) return TRUE;
    // When loading, an empty buffer is refilled here, so the question may read from the file, and
    // TRUE means that no more data came.
    return FillBuffer() ? FALSE : TRUE;
}

ULONGLONG CArchive::GetBytesLeft()
{
    if (!IsLoading() || !m_pFile) return 0;
    // The file's position is already past the buffered bytes, so they are added back. In a file of
    // 10000 bytes, after a fill of 4096 with 100 consumed, 3996 + 5904 gives 9900.
    const ULONGLONG buffered = m_max - m_cur;
    try {
        ULONGLONG len = m_pFile->GetLength();
        ULONGLONG pos = m_pFile->GetPosition();
        return buffered + (len > pos ? len - pos : 0);
    } catch (const CException&) {
        // Some files cannot tell their length or position; that is a valid answer here, not an
        // error.
        return kUnknown;
    }
}

// Tests a count read from the archive against the bytes left, so that a damaged count fails before
// memory is allocated for it. minBytes is the least one element takes; zero is treated as one.
// Does nothing when storing.
void CArchive::CheckCount(ULONGLONG count, ULONGLONG minBytes)
{
    if (!IsLoading() || count == 0) return;
    if (minBytes == 0) minBytes = 1;
    // only ask the file when the buffer cannot answer
    if (count <= (m_max - m_cur) / minBytes) return;
    ULONGLONG left = GetBytesLeft();
    // Without a known length the count passes, and the reads that follow must find the end
    // themselves.
    if (left == kUnknown) return;
    // Divided rather than multiplied, because count times minBytes could overflow. A count of 1000
    // at 4 bytes each with 3000 bytes left fails, as 1000 is more than 750.
    if (count > left / minBytes) Fail(CArchiveException::endOfFile);
}

// Written as the integer with the same bits, so no rounding takes place and the byte order is that
// of the integers.
CArchive& CArchive::operator<<(float v) { return putLE(std::bit_cast<DWORD>(v)); }
CArchive& CArchive::operator<<(double v) { return putLE(std::bit_cast<ULONGLONG>(v)); }
CArchive& CArchive::operator<<(LPCTSTR text) { return ::operator<<(*this, CString(text)); }

CArchive& CArchive::operator>>(bool& v)
{
    // Read as a byte first, because a bool must not hold another bit pattern than true or false;
    // any nonzero byte counts as true.
    BYTE b;
    getLE(b);
    v = b != 0;
    return *this;
}

CArchive& CArchive::operator>>(float& v)
{
    DWORD d;
    getLE(d);
    v = std::bit_cast<float>(d);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    ULONGLONG d;
    getLE(d);
    v = std::bit_cast<double>(d);
    return *this;
}

namespace {
// UTF-16LE units, embedded zeros included.
void writeUnits(CArchive& ar, std::u16string_view s)
{
    // Converted in pieces of 1024 units, with the low byte first on any machine: U+20AC is written
    // as AC 20.
    BYTE piece[2 * 1024];
    while (!s.empty()) {
        size_t n = std::min<size_t>(s.size(), sizeof piece / 2);
        for (size_t i = 0; i < n; ++i) {
            piece[2 * i] = static_cast<BYTE>(s[i] & 0xFF);
            piece[2 * i + 1] = static_cast<BYTE>(s[i] >> 8);
        }
        ar.Write(piece, static_cast<UINT>(2 * n));
        s.remove_prefix(n);
    }
}
}  // namespace

// Writes neither a length nor a closing zero. For ReadString to find the end of the line, the text
// must bring its own newline. A null pointer writes nothing.
void CArchive::WriteString(LPCTSTR text)
{
    if (text) writeUnits(*this, std::u16string_view(text));
}

// Reads up to a newline, which is consumed but not returned, and drops one carriage return at the
// end. An empty line still gives TRUE; FALSE means that no character was left.
BOOL CArchive::ReadString(CString& line)
{
    RequireLoading();
    std::u16string out;
    bool any = false;
    BYTE b[2];
    while (Read(b, 2) == 2) {
        any = true;
        char16_t ch = static_cast<char16_t>(b[0] | (b[1] << 8));
        if (ch == u'\n') break;
        out += ch;
    }
    if (!out.empty() && out.back() == u'\r') out.pop_back();
    line = CString(std::move(out));
    return any ? TRUE : FALSE;
}

// Unlike the CString form this keeps the newline, and CR LF becomes a single LF. With maxChars 4
// the line "abcd" and its newline come as "abc", then as "d" with the newline. With maxChars 1
// there is room for the closing zero alone: nothing is read and the answer is null.
LPTSTR CArchive::ReadString(LPTSTR buffer, UINT maxChars)
{
    RequireLoading();
    if (!buffer || maxChars == 0) return nullptr;
    UINT n = 0;
    bool any = false;
    BYTE b[2];
    while (n + 1 < maxChars && Read(b, 2) == 2) {
        any = true;
        char16_t ch = static_cast<char16_t>(b[0] | (b[1] << 8));
        if (ch == u'\n') {
            if (n > 0 && buffer[n - 1] == u'\r') --n;
            buffer[n++] = u'\n';
            break;
        }
        buffer[n++] = ch;
    }
    buffer[n] = 0;
    return any ? buffer : nullptr;
}

void CArchive::WriteCount(DWORD_PTR count)
{
    // A full value in one size is the sign that the next larger size follows, so 0xFFFF itself
    // must take the longer form. 70000 is written as the WORD 0xFFFF and a DWORD, six bytes in
    // all; the longest form takes 14.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (count < 0xFFFFFFFFu) {
        *this << static_cast<DWORD>(count);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFFu) << static_cast<ULONGLONG>(count);
}

// Reads the widths in the order WriteCount uses them. The result is not compared with the data
// left; CheckCount does that.
DWORD_PTR CArchive::ReadCount()
{
    WORD w;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD d;
    *this >> d;
    if (d != 0xFFFFFFFFu) return d;
    ULONGLONG q;
    *this >> q;
    return static_cast<DWORD_PTR>(q);
}

// Hands out the next number for a class or an object. The limit is tested first, so a full map
// throws without changing the count.
DWORD CArchive::NextIndex()
{
    if (m_nMapCount >= nMaxMapCount) Fail(CArchiveException::badIndex);
    return m_nMapCount++;
}

void CArchive::WriteIndex(DWORD index, bool isClass)
{
    // Small indexes take a WORD, with wClassTag set for a class: index 3 is written as 3 or as
    // wClassTag | 3. From wBigObjectTag on, that tag goes first and a DWORD follows, with the
    // class bit moved to dwBigClassTag.
    if (index < wBigObjectTag) {
        *this << static_cast<WORD>(isClass ? (wClassTag | index) : index);
    } else {
        *this << wBigObjectTag << static_cast<DWORD>(isClass ? (dwBigClassTag | index) : index);
    }
}

// Gives an object a number without writing it, so that later pointers to it can be stored as
// references. Storing and loading must both call it at the same point, or all later numbers are
// shifted. A null object takes no number.
void CArchive::MapObject(const CObject* object)
{
    if (!object || !m_pFile) return;
    if (IsStoring()) {
        if (!m_storeMap.count(object)) m_storeMap[object] = NextIndex();
        return;
    }
    NextIndex();
    m_loadArray.push_back({LoadEntry::Object, nullptr, 0, const_cast<CObject*>(object)});
}

// Writes a class in full the first time and as an index after that. The checks come before the
// first byte, so a class that cannot be stored leaves no half record.
void CArchive::WriteClass(const CRuntimeClass* cls)
{
    RequireStoring();
    if (!cls) AfxThrowInvalidArgException();
    if (!cls->IsSerializable()) AfxThrowNotSupportedException();
    auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        WriteIndex(it->second, true);
        return;
    }
    // a program must be able to read back what it writes (once per class and archive: the
    // registry is a locked map)
    AfxClassInit(const_cast<CRuntimeClass*>(cls));
    *this << wNewClassTag;
    cls->Store(*this);
    // Numbered after its record is written, as ReadClass numbers it after loading the record.
    m_storeMap[cls] = NextIndex();
}

void CArchive::WriteObject(const CObject* object)
{
    RequireStoring();
    if (!object) {
        *this << wNullTag;
        return;
    }
    auto it = m_storeMap.find(object);
    if (it != m_storeMap.end()) {
        WriteIndex(it->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Numbered before Serialize, so an object that points back to itself, directly or through
    // others, is stored as a reference and the recursion ends. In a new archive the first class is
    // 1 and its object 2; a second object of that class, with nothing nested in the first, is 3.
    m_storeMap[object] = NextIndex();
    const_cast<CObject*>(object)->Serialize(*this);
}

// Reads one tag and what belongs to it. A new class record or a reference to a known class returns
// the class; a tag for an object returns null and puts the number into objectTag, which ReadObject
// then resolves.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema, DWORD* objectTag)
{
    RequireLoading();
    WORD tag;
    *this >> tag;

    CRuntimeClass* cls = nullptr;
    UINT stored = 0;
    if (tag == wNewClassTag) {
        // the class asked for can be found by its name (only a class record names one)
        if (requested) AfxClassInit(const_cast<CRuntimeClass*>(requested));
        cls = CRuntimeClass::Load(*this, &stored);
        if (!cls || !cls->IsSerializable()) Fail(CArchiveException::badClass);
        const bool versionable = (cls->m_wSchema & VERSIONABLE_SCHEMA) != 0;
        // The schema must match the one in the program unless the class is marked versionable.
        // Then the stored number is passed on, and Serialize can choose the layout by it.
        if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) != stored && !versionable) Fail(CArchiveException::badSchema);
        NextIndex();
        m_loadArray.push_back({LoadEntry::Class, cls, stored, nullptr});
    } else {
        DWORD obTag;
        // Both widths are brought to the DWORD form, so the code below has one case: the short tag
        // wClassTag | 3 becomes dwBigClassTag | 3 and gives index 3.
        if (tag == wBigObjectTag) *this >> obTag;
        else obTag = (tag & wClassTag) ? (dwBigClassTag | (tag & ~wClassTag)) : tag;
        if (!(obTag & dwBigClassTag)) {
            // Callers that pass no objectTag expect a class, so an object reference is an error
            // for them.
            if (!objectTag) Fail(CArchiveException::badIndex);
            *objectTag = obTag;
            return nullptr;
        }
        DWORD index = obTag & ~dwBigClassTag;
        // The number comes from the data, so it must lie inside the array and name a class; 0 is
        // the null tag and an object's number is refused.
        if (index == 0 || index >= m_loadArray.size() || m_loadArray[index].kind != LoadEntry::Class)
            Fail(CArchiveException::badIndex);
        cls = m_loadArray[index].cls;
        stored = m_loadArray[index].schema;
    }

    if (requested && !cls->IsDerivedFrom(requested)) Fail(CArchiveException::badClass);
    // ReadObject takes the schema through the pointer and sets it itself; for other callers it is
    // left for GetObjectSchema.
    if (schema) *schema = stored;
    else m_nObjectSchema = stored;
    return cls;
}

void CArchive::SerializeClass(const CRuntimeClass* cls)
{
    if (IsStoring()) WriteClass(cls);
    else ReadClass(cls);
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested)
{
    RequireLoading();
    UINT schema = 0;
    DWORD obTag = 0;
    CRuntimeClass* cls = ReadClass(requested, &schema, &obTag);
    if (!cls) {
        if (obTag == wNullTag) return nullptr;
        // Entries marked Gone, left by an object whose loading failed, are refused here as well.
        if (obTag >= m_loadArray.size() || m_loadArray[obTag].kind != LoadEntry::Object) Fail(CArchiveException::badIndex);
        CObject* known = m_loadArray[obTag].object;
        if (requested && !known->IsKindOf(requested)) Fail(CArchiveException::badClass);
        // Every reference to an object yields the same pointer, so code that deletes what it
        // loaded must expect duplicates.
        return known;
    }

    CObject* object = cls->CreateObject();
    if (!object) Fail(CArchiveException::badClass);
    // The number the object will get, which is also its place in m_loadArray; the clean-up below
    // starts from it.
    const DWORD index = m_nMapCount;
    try {
        // Entered before Serialize, matching WriteObject, so references from inside the object
        // back to it can be resolved. At that time the object is still partly loaded.
        NextIndex();
        m_loadArray.push_back({LoadEntry::Object, nullptr, 0, object});
    } catch (...) {
        delete object;
        throw;
    }

    // Serialize may read nested objects, each with a schema of its own. Saving and restoring the
    // value keeps the outer object's schema from being replaced by an inner one.
    const UINT saved = m_nObjectSchema;
    m_nObjectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // Nobody has the object yet: free it, and forget it and everything read inside it so no
        // later reference can reach freed memory.
        for (size_t i = index; i < m_loadArray.size(); ++i)
            if (m_loadArray[i].kind == LoadEntry::Object) m_loadArray[i] = {LoadEntry::Gone, nullptr, 0, nullptr};
        m_nObjectSchema = saved;
        delete object;
        throw;
    }
    m_nObjectSchema = saved;
    return object;
}

void AfxWriteStringLength(CArchive& ar, ULONGLONG length, BOOL unicode)
{
    // FF FF FE in values, FF FE FF in bytes, marks UTF-16 text; the length proper follows. Five
    // characters give FF FE FF 05, and 300 give FF FE FF, then FF 2C 01.
    if (unicode) ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    if (length < 0xFF) {
        ar << static_cast<BYTE>(length);
        return;
    }
    ar << static_cast<BYTE>(0xFF);
    // The limit is one lower than for counts, because the WORD 0xFFFE is the UTF-16 mark; a length
    // of 65534 takes the DWORD form.
    if (length < 0xFFFE) {
        ar << static_cast<WORD>(length);
        return;
    }
    ar << static_cast<WORD>(0xFFFF);
    if (length < 0xFFFFFFFFu) {
        ar << static_cast<DWORD>(length);
        return;
    }
    ar << static_cast<DWORD>(0xFFFFFFFFu) << length;
}

// Returns the length in characters, not bytes, and sets charSize to 1 or 2. Without the mark the
// text has one byte per unit.
ULONGLONG AfxReadStringLength(CArchive& ar, int& charSize)
{
    charSize = 1;
    BYTE b;
    ar >> b;
    if (b < 0xFF) return b;
    WORD w;
    ar >> w;
    if (w == 0xFFFE) {
        charSize = 2;
        // After the mark the length starts again with its one byte form.
        ar >> b;
        if (b < 0xFF) return b;
        ar >> w;
    }
    if (w < 0xFFFF) return w;
    DWORD d;
    ar >> d;
    if (d < 0xFFFFFFFFu) return d;
    ULONGLONG q;
    ar >> q;
    return q;
}

CArchive& operator<<(CArchive& ar, const CString& text)
{
    // The length counts UTF-16 units, so a character stored as a surrogate pair counts as two.
    AfxWriteStringLength(ar, static_cast<ULONGLONG>(text.GetLength()), TRUE);
    writeUnits(ar, text.str());
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& text)
{
    int charSize = 1;
    const ULONGLONG length = AfxReadStringLength(ar, charSize);
    // A length greater than the remaining bytes allow fails here, before the first piece is read.
    // When the file cannot tell its length, reading in pieces limits what is allocated.
    ar.CheckCount(length, static_cast<ULONGLONG>(charSize));
    std::u16string out;
    std::string ansi;
    // short texts (most of them) are read through the stack; the pieces keep a false length
    // from allocating more than the archive holds
    BYTE small[512];
    std::vector<BYTE> large;
    ULONGLONG left = length;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<ULONGLONG>(left, kStringChunk));
        const size_t bytes = n * static_cast<size_t>(charSize);
        BYTE* piece = small;
        // 256 UTF-16 units are 512 bytes and still fit the stack buffer; from 257 on the vector is
        // used.
        if (bytes > sizeof small) {
            large.resize(bytes);
            piece = large.data();
        }
        ar.EnsureRead(piece, static_cast<UINT>(bytes));
        if (charSize == 2) {
            const size_t at = out.size();
            out.resize(at + n);
            for (size_t i = 0; i < n; ++i) out[at + i] = static_cast<char16_t>(piece[2 * i] | (piece[2 * i + 1] << 8));
        } else {
            ansi.append(reinterpret_cast<const char*>(piece), n);
        }
        left -= n;
    }
    // Single byte text is gathered whole and converted once, since a character of several bytes
    // may lie across two pieces. The caller's string is assigned here at the end, so a read that
    // throws leaves it unchanged.
    text = charSize == 2 ? CString(std::move(out)) : CString::FromCodePage(ansi, win32::CP_ACP);
    return ar;
}

CArchive& operator<<(CArchive& ar, const CObject* object)
{
    ar.WriteObject(object);
    return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& object)
{
    // No class is asked for, so any serializable class in the data is accepted; the caller has to
    // check the type before casting.
    object = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& object)
{
    object = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator<<(CArchive& ar, const POINT& v) { return ar << v.x << v.y; }
CArchive& operator<<(CArchive& ar, const SIZE& v) { return ar << v.cx << v.cy; }
// The order of the fields is the stored format, and the matching operator>> below must keep to it.
CArchive& operator<<(CArchive& ar, const RECT& v) { return ar << v.left << v.top << v.right << v.bottom; }
CArchive& operator>>(CArchive& ar, POINT& v) { return ar >> v.x >> v.y; }
CArchive& operator>>(CArchive& ar, SIZE& v) { return ar >> v.cx >> v.cy; }
CArchive& operator>>(CArchive& ar, RECT& v) { return ar >> v.left >> v.top >> v.right >> v.bottom; }

// One function for both directions. The count is not stored here: when loading, the caller must
// already know it and have that many constructed strings ready.
void SerializeElements(CArchive& ar, CString* elements, INT_PTR count)
{
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring()) ar << elements[i];
        else ar >> elements[i];
    }
}

template <class T>
static void serializePlain(CArchive& ar, T* elements, INT_PTR count)
{
    // A count of zero or less does nothing. Elements go one by one through their operators, so
    // padding and the machine's byte order do not reach the archive.
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring()) ar << elements[i];
        else ar >> elements[i];
    }
}

// Overloads for the plain structures, so that they are stored field by field.
void SerializeElements(CArchive& ar, POINT* elements, INT_PTR count) { serializePlain(ar, elements, count); }
void SerializeElements(CArchive& ar, SIZE* elements, INT_PTR count) { serializePlain(ar, elements, count); }
void SerializeElements(CArchive& ar, RECT* elements, INT_PTR count) { serializePlain(ar, elements, count); }
