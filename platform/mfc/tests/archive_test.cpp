// Archive byte forms. Every expected byte string here is written out from the archive format
// (little-endian numbers, string length escapes, class records and index tags), not taken
// from the writer.
#include "platform/mfc/archive.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<BYTE>;

// "FF FE 'ab' 00": hex pairs, and quoted ASCII text taken byte by byte.
Bytes hex(const std::string& s)
{
    // Bytes come out in the order written, so "FEFF" is FE then FF, and numbers have to be spelled
    // low byte first. Spaces may stand only between pairs, and quoted text needs its closing
    // quote.
    Bytes out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            ++i;
        } else if (s[i] == '\'') {
            size_t close = s.find('\'', i + 1);
            for (size_t k = i + 1; k < close; ++k) out.push_back(static_cast<BYTE>(s[k]));
            i = close + 1;
        } else {
            out.push_back(static_cast<BYTE>(std::stoul(s.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(BYTE b, size_t n) { return Bytes(n, b); }

Bytes store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    // The archive buffers its output, so it is closed before the bytes are taken from the file.
    ar.Close();
    return file.GetBytes();
}

void load(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// Turns an archive exception into its cause, and a read that completes into none. Exceptions of
// other types pass through and fail the test.
int archiveCause(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    try {
        load(bytes, read);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

// Number of CLeaf objects alive, on the stack or the heap. Tests compare it to show that a failed
// load frees what it had created.
int g_liveLeaves = 0;

// Serialisable object with a single LONG, so its body is four bytes: 7 is stored as 07 00 00 00.
class CLeaf : public CObject
{
    DECLARE_SERIAL(CLeaf)

public:
    CLeaf() { ++g_liveLeaves; }
    explicit CLeaf(LONG v) : value(v) { ++g_liveLeaves; }
    // Written out because the implicit copy constructor would not count, while the destructor
    // would still subtract.
    CLeaf(const CLeaf& o) : CObject(o), value(o.value) { ++g_liveLeaves; }
    ~CLeaf() override { --g_liveLeaves; }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << value;
        else ar >> value;
    }
    LONG value = 0;
};
IMPLEMENT_SERIAL(CLeaf, CObject, 1)

class COther : public CObject
{
    DECLARE_SERIAL(COther)

public:
    void Serialize(CArchive& ar) override
    {
        // The one-byte body tells these objects apart from the four-byte leaves in the expected
        // bytes.
        if (ar.IsStoring()) ar << tag;
        else ar >> tag;
    }
    BYTE tag = 0;
};
IMPLEMENT_SERIAL(COther, CObject, 1)

class CStrict : public CObject
{
    DECLARE_SERIAL(CStrict)
};
// Schema 2 without the versionable flag, so no other number is accepted. The class has no
// Serialize of its own and its objects add no bytes after the tag or record.
IMPLEMENT_SERIAL(CStrict, CObject, 2)

class CVersioned : public CObject
{
    DECLARE_SERIAL(CVersioned)

public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << a << b;
            return;
        }
        // Asking for the schema also clears it in the archive, so the value is kept for the branch
        // below and for the tests.
        seenSchema = ar.GetObjectSchema();
        ar >> a;
        // Schema 1 data ends after the first field; reading b there would eat into whatever
        // follows.
        if (seenSchema >= 2) ar >> b;
    }
    UINT seenSchema = 0;
    WORD a = 0;
    WORD b = 0;
};
IMPLEMENT_SERIAL(CVersioned, CObject, VERSIONABLE_SCHEMA | 2)

class CPlain : public CObject
{
    DECLARE_DYNAMIC(CPlain)
};
// This macro leaves the class without a schema and without a creation function, yet still
// registers its name. Loading therefore finds the class and has to refuse it for not being
// serialisable.
IMPLEMENT_DYNAMIC(CPlain, CObject)

// Owns its leaves, as the system's containers own their elements.
class CBox : public CObject
{
    DECLARE_SERIAL(CBox)

public:
    ~CBox() override
    {
        // A leaf stored twice loads as the same pointer twice. The set reduces the pointers to
        // distinct ones, so that each leaf is deleted once.
        for (CLeaf* l : std::set<CLeaf*>(items.begin(), items.end())) delete l;
    }
    void Serialize(CArchive& ar) override { items.Serialize(ar); }
    CTypedPtrArray<CObArray, CLeaf*> items;
};
IMPLEMENT_SERIAL(CBox, CObject, 1)

const Bytes kLeafRecord = hex("FF FF 01 00 05 00 'CLeaf'");

}  // namespace

TEST(ArchiveNumbers, LittleEndianInTheirOwnWidth)
{
    Bytes got = store([](CArchive& ar) {
        // Each value takes the width of its type: SHORT -3 is 0xFFFD and becomes FD FF, 1.0f is
        // 0x3F800000 and becomes 00 00 80 3F, a bool takes one byte and a char16_t two.
        ar << BYTE(0x12) << WORD(0x3456) << SHORT(-3) << LONG(-2) << DWORD(0x89ABCDEF)
           << LONGLONG(0x0102030405060708) << 1.0f << -2.5 << true << false << u'\u20AC' << 'x';
    });
    EXPECT_EQ(got, hex("12 5634 FDFF FEFFFFFF EFCDAB89 0807060504030201 0000803F 00000000000004C0 01 00 AC20 78"));

    load(got, [](CArchive& ar) {
        BYTE b;
        WORD w;
        SHORT s;
        LONG l;
        DWORD d;
        LONGLONG q;
        float f;
        double x;
        bool t, u;
        char16_t c;
        char ch;
        // The types must follow in the order of writing, since the bytes carry no type marks.
        ar >> b >> w >> s >> l >> d >> q >> f >> x >> t >> u >> c >> ch;
        EXPECT_EQ(b, 0x12);
        EXPECT_EQ(w, 0x3456);
        EXPECT_EQ(s, -3);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(d, 0x89ABCDEFu);
        EXPECT_EQ(q, 0x0102030405060708);
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(x, -2.5);
        EXPECT_TRUE(t);
        EXPECT_FALSE(u);
        EXPECT_EQ(c, u'\u20AC');
        EXPECT_EQ(ch, 'x');
    });
}

TEST(ArchiveNumbers, PointsSizesAndRectanglesAsFields)
{
    // The structs are written as bare 32-bit fields in declaration order, 8, 8 and 16 bytes.
    Bytes got = store([](CArchive& ar) { ar << POINT{1, -1} << SIZE{2, 3} << RECT{4, 5, 6, 7}; });
    EXPECT_EQ(got, hex("01000000 FFFFFFFF 02000000 03000000 04000000 05000000 06000000 07000000"));
}

TEST(ArchiveStrings, WrittenInTheUnicodeFormWithLengthEscapes)
{
    // FF FEFF marks UTF-16 text, and the length follows in the smallest form that fits. 254 is one
    // byte; 255 would look like the FF escape and needs a WORD after it. 0xFFFE as a WORD would
    // look like the UTF-16 mark, so it moves on to the DWORD form after FFFF. 70000 is 0x11170,
    // hence 70 11 01 00.
    struct Case {
        size_t length;
        Bytes header;
    } cases[] = {
        {0, hex("FF FEFF 00")},
        {2, hex("FF FEFF 02")},
        {254, hex("FF FEFF FE")},
        {255, hex("FF FEFF FF FF00")},
        {0xFFFD, hex("FF FEFF FF FDFF")},
        {0xFFFE, hex("FF FEFF FF FFFF FEFF0000")},
        {70000, hex("FF FEFF FF FFFF 70110100")},
    };
    for (const Case& c : cases) {
        CString text;
        // Cycling through the alphabet makes a lost or shifted character show up in the
        // comparison.
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char16_t>(u'a' + i % 26);
        Bytes got = store([&](CArchive& ar) { ar << text; });
        Bytes body;
        for (char16_t ch : text.str()) {
            body.push_back(static_cast<BYTE>(ch));
            // The high byte is zero for these letters.
            body.push_back(0);
        }
        EXPECT_EQ(got, c.header + body) << "length " << c.length;

        CString back;
        load(got, [&](CArchive& ar) { ar >> back; });
        EXPECT_EQ(back, text) << "length " << c.length;
    }
}

TEST(ArchiveStrings, CharactersAreWrittenAsTheyAre)
{
    // The length is given because the text contains a zero. The last character takes two UTF-16
    // units, D83D and DE00, which makes five units in all.
    CString text(u"a\0\u00e9\U0001F600", 5);
    Bytes got = store([&](CArchive& ar) { ar << text << u"Z"; });
    EXPECT_EQ(got, hex("FF FEFF 05 6100 0000 E900 3DD8 00DE  FF FEFF 01 5A00"));
    CString back;
    load(got, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, text);
}

TEST(ArchiveStrings, ReadsAnsiAndUnicodeForms)
{
    // The code page is shared state, so the old one is kept here and put back after the loop.
    const UINT acp = win32::GetACP();
    // Without the UTF-16 mark the bytes are text in the active code page: E9 reads as U+00E9 under
    // 1252 and as U+0439 under 1251. The longer cases use a length wider than they need or the
    // first that needs it: WORD 256, DWORD 65536 and, after FFFFFFFF, eight bytes.
    struct Case {
        Bytes bytes;
        UINT codePage;
        CString want;
    } cases[] = {
        {hex("03 'ab' E9"), 1252, u"ab\u00e9"},
        {hex("03 'ab' E9"), 1251, u"ab\u0439"},
        {hex("FF 0001") + repeat('q', 256), 1252, CString(u'q', 256)},
        {hex("FF FFFF 00000100") + repeat('r', 65536), 1252, CString(u'r', 65536)},
        {hex("FF FFFF FFFFFFFF 0200000000000000 'hi'"), 1252, u"hi"},
        {hex("FF FEFF 01 4100"), 1252, u"A"},
        {hex("FF FEFF FF FFFF FFFFFFFF 0100000000000000 4200"), 1252, u"B"},
        {hex("00"), 1252, u""},
    };
    for (const Case& c : cases) {
        win32::SetACP(c.codePage);
        CString got;
        load(c.bytes, [&](CArchive& ar) {
            ar >> got;
            // Nothing may be left over; spare bytes would mean that the length was misread.
            EXPECT_TRUE(ar.IsBufferEmpty());
        });
        EXPECT_EQ(got, c.want);
    }
    win32::SetACP(acp);
}

TEST(ArchiveStrings, AbsurdLengthsAreRefusedBeforeAllocating)
{
    // Four cases announce more characters than follow, the first 0x7FFFFFFF with only two present,
    // and the last one stops inside the mark. All must end as a plain end of file, not as a failed
    // allocation.
    const Bytes cases[] = {
        hex("FF FEFF FF FFFF FFFFFF7F 4100 4200"),
        hex("FF FFFF FFFFFFFF FFFFFFFFFFFFFFFF 'abc'"),
        hex("FF FEFF FF FFFF FFFFFFFF FFFFFFFFFFFFFF7F 4100"),
        hex("FF FEFF 05 4100"),
        hex("FF FE"),
    };
    for (const Bytes& b : cases) {
        EXPECT_EQ(archiveCause(b, [](CArchive& ar) {
                      CString s;
                      ar >> s;
                  }),
                  CArchiveException::endOfFile);
    }
}

TEST(ArchiveStrings, LengthFromAPipeIsBoundedByTheBytesThatArrive)
{
    // a pipe cannot tell its length, so the reader must stop at the bytes that are really there
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Bytes b = hex("FF FEFF FF FFFF FFFFFF7F 4100 4200");
    ASSERT_EQ(write(fds[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
    // With the write end still open, the reader would wait for more data instead of reaching the
    // end. The 14 bytes fit in the pipe's own buffer, so writing them needs no reader.
    close(fds[1]);
    CFile pipeEnd(fds[0]);
    int cause = CArchiveException::none;
    try {
        CArchive ar(&pipeEnd, CArchive::load);
        CString s;
        ar >> s;
    } catch (const CArchiveException& e) {
        cause = e.m_cause;
    }
    // The archive lived inside the try block, so it is gone before its file is closed.
    pipeEnd.Close();
    EXPECT_EQ(cause, CArchiveException::endOfFile);
}

TEST(ArchiveCounts, WordDwordAndWideEscapes)
{
    // A count takes a WORD, a DWORD after FFFF, or eight bytes after a further FFFFFFFF. A value
    // equal to an escape must use the next form, so 0xFFFF is written as FFFF FFFF0000.
    struct Case {
        DWORD_PTR count;
        Bytes bytes;
    } cases[] = {
        {0, hex("0000")},
        {5, hex("0500")},
        {0xFFFE, hex("FEFF")},
        {0xFFFF, hex("FFFF FFFF0000")},
        {0x12345678, hex("FFFF 78563412")},
        {0xFFFFFFFE, hex("FFFF FEFFFFFF")},
        {0xFFFFFFFF, hex("FFFF FFFFFFFF FFFFFFFF00000000")},
        {0x100000000ULL, hex("FFFF FFFFFFFF 0000000001000000")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        load(c.bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

TEST(ArchiveObjects, ClassRecordThenIndexReferences)
{
    CLeaf a(7), b(9);
    Bytes got = store([&](CArchive& ar) { ar << &a << &a << &b << static_cast<CObject*>(nullptr); });
    // class 1, object 2; object 2 again by index; object 3 with the class by index; null
    EXPECT_EQ(got, kLeafRecord + hex("07000000 0200 0180 09000000 0000"));

    load(got, [](CArchive& ar) {
        CLeaf *x, *y, *z, *n;
        ar >> x >> y >> z >> n;
        // y is the same object as x, so only x and z get an owner; a third would delete x twice.
        std::unique_ptr<CLeaf> ownX(x), ownZ(z);
        EXPECT_EQ(x->value, 7);
        EXPECT_EQ(y, x);
        EXPECT_EQ(z->value, 9);
        EXPECT_NE(z, x);
        EXPECT_EQ(n, nullptr);
    });
}

TEST(ArchiveObjects, ClassesAndObjectsShareOneIndexSequence)
{
    CLeaf a(1), b(2);
    COther o1, o2;
    o1.tag = 0xA1;
    o2.tag = 0xA2;
    // Indexes are given out in order of first appearance: CLeaf 1, a 2, COther 3, o1 4, b 5, o2 6.
    // A class reference has the high bit set, so 0180 is class 1 and 0380 class 3, while 0400 is
    // the object o1.
    Bytes got = store([&](CArchive& ar) { ar << &a << &o1 << &b << &o2 << &o1; });
    EXPECT_EQ(got, kLeafRecord + hex("01000000") + hex("FFFF 0100 0600 'COther' A1") + hex("0180 02000000") +
                       hex("0380 A2") + hex("0400"));

    load(got, [](CArchive& ar) {
        CObject *p1, *p2, *p3, *p4, *p5;
        ar >> p1 >> p2 >> p3 >> p4 >> p5;
        EXPECT_TRUE(p1->IsKindOf(RUNTIME_CLASS(CLeaf)));
        EXPECT_TRUE(p2->IsKindOf(RUNTIME_CLASS(COther)));
        EXPECT_EQ(static_cast<COther*>(p4)->tag, 0xA2);
        EXPECT_EQ(p5, p2);
        // p5 is left out because it is the same object as p2.
        for (CObject* p : {p1, p2, p3, p4}) delete p;
    });
}

TEST(ArchiveObjects, IndexesFrom0x7FFFUseTheBigForm)
{
    // MapObject takes up indexes 1 .. 0x7FFE, so the leaf class gets 0x7FFF and its first object 0x8000
    std::vector<CLeaf> fillers(0x7FFE);
    CLeaf x(3), y(4);
    // After x has taken 0x8000, y needs its class by index 0x7FFF, which no longer fits a WORD
    // tag. It is written as the escape FF7F and a DWORD with the high bit set, 0x80007FFF. The
    // final reference to x is the escape and 0x00008000.
    Bytes got = store([&](CArchive& ar) {
        for (CLeaf& f : fillers) ar.MapObject(&f);
        ar << &x << &y << &x;
    });
    EXPECT_EQ(got, kLeafRecord + hex("03000000") + hex("FF7F FF7F0080 04000000") + hex("FF7F 00800000"));

    load(got, [&](CArchive& ar) {
        // The reader has to use up the same indexes first, or the references in the data would
        // point elsewhere.
        for (CLeaf& f : fillers) ar.MapObject(&f);
        CLeaf *p, *q, *r;
        ar >> p >> q >> r;
        std::unique_ptr<CLeaf> ownP(p), ownQ(q);
        EXPECT_EQ(p->value, 3);
        EXPECT_EQ(q->value, 4);
        EXPECT_EQ(r, p);
    });

    // small indexes written in the big form read the same
    load(kLeafRecord + hex("05000000 FF7F 01000080 06000000 FF7F 02000000"), [](CArchive& ar) {
        // In the big form the class bit is the top bit of the DWORD: 0x80000001 is class 1, and
        // 0x00000002 is object 2.
        CLeaf *p, *q, *r;
        ar >> p >> q >> r;
        std::unique_ptr<CLeaf> ownP(p), ownQ(q);
        EXPECT_EQ(q->value, 6);
        EXPECT_EQ(r, p);
    });
}

TEST(ArchiveObjects, SchemaMustMatchUnlessVersionable)
{
    // CStrict is schema 2 and not versionable
    EXPECT_EQ(archiveCause(hex("FFFF 0100 0700 'CStrict'"), [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
              CArchiveException::badSchema);
    load(hex("FFFF 0200 0700 'CStrict'"), [](CArchive& ar) {
        // A null argument asks for no particular class. The record alone is a complete object,
        // since CStrict has no body.
        std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
        EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CStrict)));
    });
}

TEST(ArchiveObjects, VersionableClassReadsOlderSchemas)
{
    // the schema WORD is written without the versionable flag
    CVersioned v;
    v.a = 5;
    v.b = 6;
    EXPECT_EQ(store([&](CArchive& ar) { ar << &v; }), hex("FFFF 0200 0A00 'CVersioned' 0500 0600"));

    // schema 1 has no second field; a later object of the class by index keeps the record's schema
    load(hex("FFFF 0100 0A00 'CVersioned' 0500 0180 0700"), [](CArchive& ar) {
        CVersioned *p, *q;
        ar >> p >> q;
        std::unique_ptr<CVersioned> ownP(p), ownQ(q);
        EXPECT_EQ(p->seenSchema, 1u);
        EXPECT_EQ(p->a, 5);
        EXPECT_EQ(p->b, 0);
        EXPECT_EQ(q->seenSchema, 1u);
        EXPECT_EQ(q->a, 7);
        // With both objects loaded no schema is pending, which the archive reports as all bits
        // set.
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));
    });
    load(hex("FFFF 0900 0A00 'CVersioned' 0500 0600"), [](CArchive& ar) {
        // Schema 9 is newer than the class's own 2. The versionable flag lets it through, and
        // Serialize reads both fields because 9 >= 2.
        CVersioned* p;
        ar >> p;
        std::unique_ptr<CVersioned> own(p);
        EXPECT_EQ(p->seenSchema, 9u);
        EXPECT_EQ(p->b, 6);
    });
}

TEST(ArchiveObjects, MalformedRecordsAreRefused)
{
    const CRuntimeClass* any = nullptr;
    // Each case makes the given number of reads, and the last one must fail with the given cause.
    // The name length 0x40 is 64, one more than the longest accepted. In kLeafRecord cases the
    // class has index 1 and the leaf index 2, so 0100 wrongly uses the class as an object and 0280
    // the leaf as a class.
    struct Case {
        const char* what;
        Bytes bytes;
        const CRuntimeClass* requested;
        int reads;
        int cause;
    } cases[] = {
        {"unknown class", hex("FFFF 0100 0500 'CNope'"), any, 1, CArchiveException::badClass},
        {"class not serialisable", hex("FFFF FFFF 0600 'CPlain'"), any, 1, CArchiveException::badClass},
        {"class name too long", hex("FFFF 0100 4000") + repeat('A', 64), any, 1, CArchiveException::badClass},
        {"zero in class name", hex("FFFF 0100 0600 'CLeaf' 00"), any, 1, CArchiveException::badClass},
        {"class not of the requested kind", kLeafRecord + hex("01000000"), RUNTIME_CLASS(COther), 1, CArchiveException::badClass},
        {"class index never given", hex("0580"), any, 1, CArchiveException::badIndex},
        {"object index never given", hex("0500"), any, 1, CArchiveException::badIndex},
        {"class index 0 in big form", hex("FF7F 00000080"), any, 1, CArchiveException::badIndex},
        {"object index names a class", kLeafRecord + hex("01000000 0100"), any, 2, CArchiveException::badIndex},
        {"class index names an object", kLeafRecord + hex("01000000 0280"), any, 2, CArchiveException::badIndex},
        {"earlier object of another kind", kLeafRecord + hex("01000000 0200"), RUNTIME_CLASS(COther), 2, CArchiveException::badClass},
        {"short class name", hex("FFFF 0100 0500 'CLe'"), any, 1, CArchiveException::endOfFile},
        {"short object", kLeafRecord + hex("0100"), any, 1, CArchiveException::endOfFile},
        {"nothing", Bytes{}, any, 1, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        int cause = archiveCause(c.bytes, [&](CArchive& ar) {
            // Owns the objects read before the failure and frees them while the exception unwinds,
            // which the leaf count at the end depends on.
            std::vector<std::unique_ptr<CObject>> keep;
            // only the first read may use the requested class, so earlier objects load first
            for (int i = 0; i < c.reads; ++i) {
                CObject* p = ar.ReadObject(i + 1 == c.reads ? c.requested : nullptr);
                // A reference can return the object just kept, and a second owner would delete it
                // twice. Comparing with the last one is enough, as no case reads more than twice.
                if (p && (keep.empty() || keep.back().get() != p)) keep.emplace_back(p);
            }
        });
        EXPECT_EQ(cause, c.cause) << c.what;
    }
    // This test has no leaves of its own, so the count must be back at zero, including leaves
    // whose load broke off halfway.
    EXPECT_EQ(g_liveLeaves, 0);
}

TEST(ArchiveObjects, NonSerialisableObjectsAreNotWritten)
{
    CPlain p;
    // The refusal comes while storing and has its own exception type, apart from the archive
    // exceptions for bad data.
    EXPECT_THROW(store([&](CArchive& ar) { ar << &p; }), CNotSupportedException);
}

TEST(ArchiveObjects, SerializeClassWritesTheRecordAlone)
{
    Bytes got = store([](CArchive& ar) {
        // The first call writes the full record; the second finds the class already known and
        // writes only the reference 0180. The last two bytes are the WORD.
        ar.SerializeClass(RUNTIME_CLASS(CVersioned));
        ar.SerializeClass(RUNTIME_CLASS(CVersioned));
        ar << WORD(1);
    });
    EXPECT_EQ(got, hex("FFFF 0200 0A00 'CVersioned' 0180 0100"));
    load(hex("FFFF 0100 0A00 'CVersioned' 0100"), [](CArchive& ar) {
        ar.SerializeClass(RUNTIME_CLASS(CVersioned));
        // The first question returns the stored schema and clears it, so the second gets all bits
        // set.
        EXPECT_EQ(ar.GetObjectSchema(), 1u);
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));
    });
    // A valid record of another class is a class error, whereas the null tag below is no class
    // reference at all and counts as a bad index.
    EXPECT_EQ(archiveCause(kLeafRecord, [](CArchive& ar) { ar.SerializeClass(RUNTIME_CLASS(CVersioned)); }),
              CArchiveException::badClass);
    EXPECT_EQ(archiveCause(hex("0000"), [](CArchive& ar) { ar.SerializeClass(RUNTIME_CLASS(CVersioned)); }),
              CArchiveException::badIndex);
}

TEST(ArchiveCollections, ObjectArrayIsCountThenObjects)
{
    CLeaf a(1), b(2);
    CTypedPtrArray<CObArray, CLeaf*> items;
    items.Add(&a);
    items.Add(&b);
    items.Add(&a);
    // Count 3, then a with its class record, b through class index 1, and a again as object 2.
    Bytes got = store([&](CArchive& ar) { items.Serialize(ar); });
    EXPECT_EQ(got, hex("0300") + kLeafRecord + hex("01000000 0180 02000000 0200"));

    // The box serves as owner: its destructor deletes the loaded leaves, counting the repeated one
    // once.
    CBox box;
    load(got, [&](CArchive& ar) { box.items.Serialize(ar); });
    ASSERT_EQ(box.items.GetSize(), 3);
    EXPECT_EQ(box.items[0]->value, 1);
    EXPECT_EQ(box.items[1]->value, 2);
    EXPECT_EQ(box.items[2], box.items[0]);
}

TEST(ArchiveCollections, TypedArrayRefusesOtherClassesAndKeepsWhatItRead)
{
    CBox box;
    Bytes bytes = hex("0200") + kLeafRecord + hex("01000000") + hex("FFFF 0100 0600 'COther' 05");
    // The array asks for CLeaf, so the second element is refused although its record is well
    // formed.
    EXPECT_EQ(archiveCause(bytes, [&](CArchive& ar) { box.items.Serialize(ar); }), CArchiveException::badClass);
    // The size covers only the element that was read, not the two announced, so the box deletes
    // just that leaf.
    ASSERT_EQ(box.items.GetSize(), 1);
    EXPECT_EQ(box.items[0]->value, 1);

    // a count the file cannot hold is refused before anything is read
    CBox other;
    EXPECT_EQ(archiveCause(hex("FFFF FFFFFF00") + kLeafRecord, [&](CArchive& ar) { other.items.Serialize(ar); }),
              CArchiveException::endOfFile);
}

TEST(ArchiveCollections, StringToObjectMapAndPlainArrays)
{
    CLeaf a(4);
    CMapStringToOb map;
    // A single entry keeps the expected bytes independent of the map's iteration order. It is
    // written as the count, the key as a string and then the object.
    map[u"k"] = &a;
    Bytes got = store([&](CArchive& ar) { map.Serialize(ar); });
    EXPECT_EQ(got, hex("0100 FF FEFF 01 6B00") + kLeafRecord + hex("04000000"));
    CMapStringToOb back;
    load(got, [&](CArchive& ar) { back.Serialize(ar); });
    CObject* p = nullptr;
    ASSERT_TRUE(back.Lookup(u"k", p));
    EXPECT_EQ(static_cast<CLeaf*>(p)->value, 4);
    // The loaded leaf is a new object, separate from a, and has to be deleted here.
    delete p;

    CDWordArray words;
    words.Add(1);
    words.Add(0xA0B0C0D0);
    CStringArray texts;
    texts.Add(u"x");
    // Plain elements follow their count directly, with no class records or tags.
    Bytes plain = store([&](CArchive& ar) {
        words.Serialize(ar);
        texts.Serialize(ar);
    });
    EXPECT_EQ(plain, hex("0200 01000000 D0C0B0A0 0100 FF FEFF 01 7800"));
    CDWordArray words2;
    CStringArray texts2;
    load(plain, [&](CArchive& ar) {
        words2.Serialize(ar);
        texts2.Serialize(ar);
    });
    EXPECT_EQ(words2, words);
    EXPECT_EQ(texts2, texts);
}

TEST(ArchiveObjects, AnObjectThatFailsToLoadIsFreedAndForgotten)
{
    // a box of two leaves cut short inside the second leaf
    Bytes bytes = hex("FFFF 0100 0400 'CBox' 0200") + kLeafRecord + hex("01000000 0380 0200");
    // Indexes here are CBox 1, the box 2, CLeaf 3 and the first leaf 4. The second leaf comes
    // through class index 3 and has two of its four bytes.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        delete ar.ReadObject(nullptr);
        FAIL() << "expected an archive exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    // The archive still exists at this point, so the leaves were freed by the failing read and not
    // by the archive's destruction.
    EXPECT_EQ(g_liveLeaves, 0);
}

TEST(ArchiveObjects, EveryTruncationThrowsEndOfFile)
{
    CLeaf a(1), b(2);
    CBox box;
    box.items.Add(new CLeaf(3));
    box.items.Add(new CLeaf(4));
    // Mixes the forms whose truncation matters: a new class, a string, class and object
    // references, a nested container, an escaped count (70000 exceeds a WORD) and a double.
    Bytes whole = store([&](CArchive& ar) {
        ar << &a << CString(u"text") << &b << &a << &box;
        ar.WriteCount(70000);
        ar << 1.5;
    });
    auto readAll = [](CArchive& ar) {
        // Pointers go in straight after their read, so that a later failure can still free them. A
        // set is used because a is read twice and comes back as the same pointer.
        std::set<CObject*> got;
        try {
            CObject* p;
            CString s;
            ar >> p;
            got.insert(p);
            ar >> s >> p;
            got.insert(p);
            ar >> p;
            got.insert(p);
            ar >> p;
            got.insert(p);
            ar.ReadCount();
            double d;
            ar >> d;
        } catch (...) {
            for (CObject* o : got) delete o;
            // Rethrown so that archiveCause still sees the cause after the cleanup.
            throw;
        }
        for (CObject* o : got) delete o;
    };
    // The leaves a and b and the two in the box are alive throughout, so the count is compared
    // with this value and not with zero.
    const int before = g_liveLeaves;
    // Stops one short of the full size, so that at least one byte is missing in every round.
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(archiveCause(cut, readAll), CArchiveException::endOfFile) << "cut at " << n;
        EXPECT_EQ(g_liveLeaves, before) << "cut at " << n;
    }
    // The uncut data must load, which shows that the failures above come from the cuts and not
    // from readAll.
    EXPECT_EQ(archiveCause(whole, readAll), CArchiveException::none);
}

TEST(ArchiveModes, WrongDirectionAndRawReads)
{
    // The direction is checked per operation: writing to a loading archive reports readOnly, and
    // the reverse below reports writeOnly.
    EXPECT_EQ(archiveCause(hex("00"), [](CArchive& ar) { ar << BYTE(1); }), CArchiveException::readOnly);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        try {
            BYTE b;
            ar >> b;
            FAIL();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
        }
    }

    load(hex("01 02 03"), [](CArchive& ar) {
        BYTE buf[8] = {};
        EXPECT_EQ(ar.Read(buf, 2), 2u);
        // Read returns what is left, here one byte, and then zero at the end. EnsureRead treats
        // the same shortage as an error.
        EXPECT_EQ(ar.Read(buf, 8), 1u);
        EXPECT_EQ(buf[0], 3);
        EXPECT_EQ(ar.Read(buf, 8), 0u);
        EXPECT_TRUE(ar.IsBufferEmpty());
    });
    EXPECT_EQ(archiveCause(hex("01 02 03"), [](CArchive& ar) {
                  BYTE buf[4];
                  ar.EnsureRead(buf, 4);
              }),
              CArchiveException::endOfFile);
}

TEST(ArchiveText, LinesOfUtf16)
{
    Bytes got = store([](CArchive& ar) {
        // Text lines are bare UTF-16 without a header, length or added line end, so the ten bytes
        // checked below are o, n, e, CR and LF.
        ar.WriteString(u"one\r\ntwo\n");
        ar.WriteString(u"thr\u00e9e");
    });
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), hex("6F00 6E00 6500 0D00 0A00"));
    load(got, [](CArchive& ar) {
        CString line;
        EXPECT_TRUE(ar.ReadString(line));
        // This overload removes the line end, whether LF alone or CR LF, and returns false only
        // once nothing is left; the last line needs no line end.
        EXPECT_EQ(line, u"one");
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_EQ(line, u"two");
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_EQ(line, u"thr\u00e9e");
        EXPECT_FALSE(ar.ReadString(line));
    });
    load(got, [](CArchive& ar) {
        // The buffer overload keeps the LF but drops the CR. The limit includes the terminating
        // zero, so 3 yields only "tw" from the next line.
        char16_t buf[6];
        EXPECT_NE(ar.ReadString(buf, 6), nullptr);
        EXPECT_EQ(std::u16string(buf), u"one\n");
        EXPECT_NE(ar.ReadString(buf, 3), nullptr);
        EXPECT_EQ(std::u16string(buf), u"tw");
    });
}

TEST(ArchiveBuffer, LargeDataCrossesTheBufferBoundary)
{
    // a small buffer and blocks larger than it, in both directions
    std::vector<BYTE> big(10000);
    // Stepping by 7 repeats after 256 bytes, twice the buffer size used below, so a 128-byte block
    // skipped or repeated would be noticed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
    CMemFile file;
    {
        // The inner scope destroys the archive, which writes out its buffer before the length is
        // checked.
        CArchive ar(&file, CArchive::store, 128);
        for (int i = 0; i < 100; ++i) ar << DWORD(i);
        ar.Write(big.data(), static_cast<UINT>(big.size()));
        ar << CString(u'z', 300);
    }
    // 100 DWORDs, the block, a 6-byte string header (300 needs the WORD length form) and 300
    // two-byte characters.
    EXPECT_EQ(file.GetLength(), 400u + 10000u + 6u + 600u);
    // Writing left the position at the end of the file.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 128);
    for (int i = 0; i < 100; ++i) {
        DWORD d;
        ar >> d;
        ASSERT_EQ(d, static_cast<DWORD>(i));
    }
    std::vector<BYTE> back(big.size());
    ar.EnsureRead(back.data(), static_cast<UINT>(back.size()));
    EXPECT_EQ(back, big);
    CString s;
    ar >> s;
    EXPECT_EQ(s, CString(u'z', 300));
    EXPECT_TRUE(ar.IsBufferEmpty());
}
