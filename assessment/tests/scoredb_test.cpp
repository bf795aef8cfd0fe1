/*
 * Pins the stored form of a page's results by comparing it with bytes assembled by hand, then
 * checks loading, broken archives and the XML report. The small builders make archive pieces that
 * Join puts together into kGolden, and FillGolden makes the same content as objects. Store and
 * Load run CPageQA through an archive in memory, so the two sides can be compared in both
 * directions.
 */
#include "quizfixture.h"

#include <algorithm>
#include <cstring>

namespace {

using quiztest::QuizTest;
using Bytes = std::vector<BYTE>;

// Archive pieces, written out by hand.
Bytes S(const char* ascii)
{
    // A marker for 16-bit text, a one-byte length, then each character with its low byte first:
    // "Q1" becomes FF FE FF 02 51 00 31 00. The single length byte limits this helper to short
    // strings.
    Bytes b{0xFF, 0xFE, 0xFF, static_cast<BYTE>(std::strlen(ascii))};
    for (const char* p = ascii; *p; ++p) b.insert(b.end(), {static_cast<BYTE>(*p), 0});
    return b;
}
// Low byte first: 70000 is 0x00011170 and becomes 70 11 01 00.
Bytes D(uint32_t v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
Bytes W(uint16_t v) { return {BYTE(v), BYTE(v >> 8)}; }
// Announces a class the first time one of its objects is stored: FFFF, schema, name length, then
// the name in single bytes without a terminator. Later objects store 0x8000 plus the class index
// instead, hence the 0x8001 in front of the second result.
Bytes ClassRecord(uint16_t schema, const char* name)
{
    Bytes b{0xFF, 0xFF};
    for (BYTE x : W(schema)) b.push_back(x);
    for (BYTE x : W(static_cast<uint16_t>(std::strlen(name)))) b.push_back(x);
    b.insert(b.end(), name, name + std::strlen(name));
    return b;
}
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A page with two results: the first brings both class records, the second refers to its class
// by index (classes and objects share one index sequence: CResultQA 1, its object 2,
// CResultRec 3, its object 4).
const Bytes kGolden = Join({
    D(1), S("c/quiz.xml"), W(2),
    S("Q1"), ClassRecord(2, "CResultQA"), S("Q1"), S("Right!"), S("right"), D(1), D(3),
    W(1), ClassRecord(1, "CResultRec"), S("a"), S("1"), {1},
    S("Q2"), W(0x8001), S("Q2"), S(""), S(""), D(0), D(70000), W(0),
});

Bytes Store(CResultDbQA& db)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        db.Serialize(ar);
        // The archive buffers its output, so it must be closed before the bytes are taken from the
        // file.
        ar.Close();
    }
    return file.GetBytes();
}

void Load(CResultDbQA& db, const Bytes& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load, 4096);
    db.Serialize(ar);
}

void FillGolden(CPageQA& page)
{
    page.m_sourcePath = u"c/quiz.xml";
    auto* q2 = new CResultQA(u"Q2", 2);
    q2->m_retries = 70000;
    // Q2 goes in before Q1 on purpose, to show that the stored order does not follow the order of
    // insertion. The page takes over the object.
    page.SetResult(q2);
    auto* q1 = new CResultQA(u"Q1", 1);
    q1->m_score = 1;
    q1->m_retries = 3;
    q1->m_text = u"Right!";
    q1->m_class = u"right";
    q1->AddRecord(new CResultRec(u"a", true));
    page.SetResult(q1);
}

class ScoreDbTest : public QuizTest
{
};

TEST_F(ScoreDbTest, StoredFormIsTheArchivesByteForByte)
{
    CPageQA page;
    FillGolden(page);
    EXPECT_EQ(Store(page), kGolden);  // sorted by ident whatever the order of evaluation

    CPageQA back;
    Load(back, kGolden);
    EXPECT_EQ(back.m_sourcePath, u"c/quiz.xml");
    ASSERT_EQ(back.m_results.size(), 2u);
    const CResultQA* q1 = back.FindResult(u"Q1");
    ASSERT_TRUE(q1);
    // The type given to the constructor is not part of the stored form, so a loaded result has -1.
    EXPECT_EQ(q1->m_type, -1);
    EXPECT_EQ(q1->m_score, 1);
    EXPECT_EQ(q1->m_retries, 3);
    EXPECT_EQ(q1->m_text, u"Right!");
    EXPECT_EQ(q1->m_class, u"right");
    ASSERT_EQ(q1->GetRecordCount(), 1);
    EXPECT_EQ(q1->GetRecord(0)->m_id, u"a");
    EXPECT_TRUE(q1->GetRecord(0)->m_answered);
    EXPECT_EQ(back.FindResult(u"Q2")->m_retries, 70000);  // all 32 bits come back
    EXPECT_EQ(Store(back), kGolden);
}

TEST_F(ScoreDbTest, LoadingKeepsAPathThePageHasAndAcceptsAnySchema)
{
    CPageQA page;
    page.m_sourcePath = u"own.xml";
    Bytes other = kGolden;
    const char* name = "CResultQA";
    // The search compares the nine characters of the name.
    const auto at = std::search(other.begin(), other.end(), name, name + 9) - other.begin();
    // Two length bytes and two schema bytes stand before the name, so four back is the low byte of
    // the schema.
    other[static_cast<size_t>(at) - 4] = 7;  // the class record's schema
    Load(page, other);
    EXPECT_EQ(page.m_sourcePath, u"own.xml");
    EXPECT_EQ(page.m_results.size(), 2u);

    CPageQA empty;
    const Bytes none = Store(empty);
    // An empty page still writes its leading number, an empty path and a count of zero.
    EXPECT_EQ(none, Join({D(1), S(""), W(0)}));
    CPageQA fresh;
    Load(fresh, Join({D(1), S("x.xml"), W(0)}));
    EXPECT_EQ(fresh.m_sourcePath, u"x.xml");
    EXPECT_TRUE(fresh.m_results.empty());
}

TEST_F(ScoreDbTest, ATruncatedArchiveFailsAndKeepsWhatWasRead)
{
    // Cuts off the two bytes of Q2's record count and the last byte of its retries. Q2 therefore
    // fails halfway and is not added, while Q1, read completely before it, stays.
    const Bytes cut(kGolden.begin(), kGolden.end() - 3);
    CPageQA page;
    try {
        Load(page, cut);
        FAIL() << "no archive error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    ASSERT_EQ(page.m_results.size(), 1u);
    EXPECT_TRUE(page.FindResult(u"Q1"));

    // a stranger's class where a result stands
    Bytes alien = kGolden;
    const char* name = "CResultQA";
    auto at = std::search(alien.begin(), alien.end(), name, name + 9);
    *at = 'X';
    CPageQA other;
    // With its first letter changed the name matches no known class, so the load fails.
    EXPECT_THROW(Load(other, alien), CArchiveException);
}

TEST_F(ScoreDbTest, ResultsXml)
{
    CPageQA page;
    FillGolden(page);
    // This record is made from a text and the one in FillGolden from a flag, so the report shows 3
    // for the one and 1 for the other.
    page.FindResult(u"Q1")->AddRecord(new CResultRec(u"b", u"3"));
    // Q2 has no records and no feedback, and both elements are still written, in their short
    // closed form.
    EXPECT_EQ(page.BuildScoreXml().ToUtf8(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<score src=\"c/quiz.xml\">"
              "<item ident=\"Q1\" score=\"1\" retries=\"3\"><outcomes><outcome ident=\"a\" answered=\"1\">1</outcome>"
              "<outcome ident=\"b\" answered=\"1\">3</outcome></outcomes><feedback class=\"right\">Right!</feedback></item>"
              "<item ident=\"Q2\" score=\"0\" retries=\"70000\"><outcomes/><feedback class=\"\"/></item>"
              "</score>\r\n");
}

}  // namespace
