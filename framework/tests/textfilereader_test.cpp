/*
 * Checks a line reader for text files with small files in several encodings and line-end styles,
 * with lines longer than its buffer, and with files that fail to open or to read. Most inputs are
 * written byte for byte into a temporary directory made for each test, then drained by ReadAll and
 * compared with the expected lines. Read errors come from a memory file that gives out a set
 * number of bytes and then throws.
 */
#include "framework/textfilereader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One small file and what the reader must report for it. In the rows, style 0 goes with CR LF, 1
// with LF CR and 2 with LF alone; a file without any break is expected to report 0.
struct TextFileCase
{
    const char* name;
    std::string bytes;
    UINT codePage;
    int style;
    std::vector<std::u16string> lines;
    bool lastHadBreak;
};

// Writes each UTF-16 unit with its low byte first, so U+00E4 becomes E4 00; mark puts the bytes FF
// FE in front.
std::string Wide(std::u16string_view text, bool mark)
{
    std::string out = mark ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// the small files of the table; the reader's fuzz corpus holds the same bytes
const std::vector<TextFileCase>& Cases()
{
    // A stray last byte in UTF-16 becomes U+FFFD, and so does a UTF-8 lead byte without its
    // follower, while the "(" after it is kept. Two breaks alone give two empty lines and no
    // third. Some literals are split, as in "\x9F" "e", because the hex escape would otherwise
    // take in the following letter, and the row with a NUL gives its length of 9 so that the text
    // does not end there.
    static const std::vector<TextFileCase> cases = {
        {"utf16_mark_crlf", Wide(u"first\r\nzweite Zeile \u00e4\r\n", true), 1200, 0, {u"first", u"zweite Zeile \u00e4"}, true},
        {"utf16_no_mark_lf", Wide(u"int main()\n{\n  return 0;\n}", false), 1200, 2, {u"int main()", u"{", u"  return 0;", u"}"}, false},
        {"utf16_lfcr", Wide(u"a\n\rb\n\r", true), 1200, 1, {u"a", u"b"}, true},
        {"utf16_odd_length", Wide(u"ab", true) + "c", 1200, 0, {u"ab\uFFFD"}, false},
        {"utf8_mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\nx", 65001, 2, {u"Gr\u00fc\u00dfe", u"x"}, false},
        {"utf8_broken", "\xEF\xBB\xBF" "a\xC3(b\r\n", 65001, 0, {u"a\uFFFD(b"}, true},
        {"ansi_crlf", "Gr\xFC\xDF" "e\r\nzwei", 1252, 0, {u"Gr\u00fc\u00dfe", u"zwei"}, false},
        {"ansi_lfcr", "one\n\rtwo\n\r\n\rfour", 1252, 1, {u"one", u"two", u"", u"four"}, false},
        {"ansi_lf", "one\ntwo\r\nthree\n", 1252, 2, {u"one", u"two", u"three"}, true},
        {"ansi_no_break", "just one line", 1252, 0, {u"just one line"}, false},
        {"ansi_empty_lines", "\r\n\r\n", 1252, 0, {u"", u""}, true},
        {"ansi_nul_bytes", std::string("ab\0cd\r\nef", 9), 1252, 0, {std::u16string(u"ab\0cd", 5), u"ef"}, false},
        {"empty", "", 1252, 0, {}, false},
    };
    return cases;
}

class TextFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/textfilereader-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = m_dir + "/" + name;
        // Binary mode keeps the line ends as given, and the temporary stream closes at the end of
        // the statement, so the bytes are written before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Widens byte by byte, which is right for ASCII paths only.
    static CString Path(const std::string& path) { return CString(std::u16string(path.begin(), path.end())); }

    std::string m_dir;
};

std::vector<std::u16string> ReadAll(CTextFileReader& reader)
{
    std::vector<std::u16string> lines;
    CString line;
    while (reader.ReadLine(line)) lines.push_back(line.str());
    // At the end of the file ReadLine must also clear the line, not leave the last text in it.
    EXPECT_TRUE(line.IsEmpty());
    return lines;
}

// a memory file whose reads fail once the given number of bytes is handed out
class FailingFile : public CMemFile
{
public:
    FailingFile(const std::string& bytes, UINT failAfter)
        : CMemFile(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())), m_left(failAfter)
    {
    }
    UINT Read(void* buffer, UINT count) override
    {
        // Throws only when nothing is left as the call begins. A request that crosses the limit is
        // first served short, and the next one fails.
        if (m_left == 0) throw CFileException(CFileException::hardIO, EIO);
        const UINT n = CMemFile::Read(buffer, std::min(count, m_left));
        m_left -= n;
        return n;
    }

private:
    UINT m_left;
};

}  // namespace

TEST_F(TextFileReaderTest, ReadsTheTableOfSmallFiles)
{
    for (const TextFileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CTextFileReader reader;
        reader.Open(Path(Write(c.name, c.bytes)));
        EXPECT_EQ(reader.GetCodePage(), c.codePage);
        EXPECT_EQ(reader.GetLineEndStyle(), c.style);
        // No line has been read yet, so this is false even for a file that ends in a break.
        EXPECT_FALSE(reader.LastLineHadBreak());
        EXPECT_EQ(ReadAll(reader), c.lines);
        EXPECT_EQ(reader.LastLineHadBreak(), c.lastHadBreak);
        CString more;
        EXPECT_FALSE(reader.ReadLine(more));
    }
}

TEST_F(TextFileReaderTest, LongLinesAndBreaksAcrossItsBuffer)
{
    // a line of megabytes, and line ends split over the reader's 64 KiB reads
    const std::string huge(3 * 1024 * 1024 + 7, 'x');
    // The 65535 letters put the CR in the last byte of the first 65536-byte block and the LF in
    // the first byte of the next.
    std::string crlfSplit(65535, 'a');
    crlfSplit += "\r\nb";
    // 3 + 65532 bytes come before the second break, so its LF is byte 65535, counted from 0, and
    // its CR opens the next block.
    std::string lfcrSplit = "s\n\r" + std::string(65536 - 3 - 1, 'c') + "\n\rd";
    std::u16string wideLine(200000, u'\u00e9');

    struct Row
    {
        const char* name;
        std::string bytes;
        std::vector<size_t> lengths;
        std::u16string last;
    };
    const Row rows[] = {
        {"huge_ansi", huge + "\nend", {huge.size(), 3}, u"end"},
        {"huge_no_break", huge, {huge.size()}, std::u16string(huge.begin(), huge.end())},
        {"crlf_split", crlfSplit, {65535, 1}, u"b"},
        {"lfcr_split", lfcrSplit, {1, 65536 - 4, 1}, u"d"},
        {"huge_utf16", Wide(wideLine + u"\r\n" + wideLine, true), {wideLine.size(), wideLine.size()}, wideLine},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CTextFileReader reader;
        reader.Open(Path(Write(r.name, r.bytes)));
        std::vector<std::u16string> lines = ReadAll(reader);
        std::vector<size_t> lengths;
        for (const auto& l : lines) lengths.push_back(l.size());
        EXPECT_EQ(lengths, r.lengths);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), r.last);
    }
}

TEST_F(TextFileReaderTest, ReadErrorsAreFileExceptions)
{
    CTextFileReader reader;
    try {
        reader.Open(Path(m_dir + "/missing.txt"));
        ADD_FAILURE() << "a missing file opened";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
    // A directory has to be refused by Open itself, not by the first ReadLine.
    EXPECT_THROW(reader.Open(Path(m_dir)), CFileException);

    // an error while the first bytes are read, and one in the middle of the file
    FailingFile atOnce("abc\r\n", 0);
    EXPECT_THROW(reader.Open(atOnce), CFileException);
    CString line;
    // After a failed Open the reader behaves as if at the end of a file.
    EXPECT_FALSE(reader.ReadLine(line));

    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
    // The text has 228890 bytes, so the limit of 100000 falls in its middle: Open succeeds, some
    // lines arrive, and the error must come out of ReadLine instead of passing for the end of the
    // file.
    FailingFile midway(text, 100000);
    reader.Open(midway);
    int read = 0;
    try {
        while (reader.ReadLine(line)) ++read;
        ADD_FAILURE() << "the read error went unseen";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::hardIO);
    }
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 20000);
}
