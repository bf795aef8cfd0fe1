/*
 * Checks how a text stream buffer grows, saves in different code pages, localizes decimal points
 * and stores U+FFFF, and then how the current error reporter is chosen. Text goes in through the
 * Write functions or a CTextOStream on the same buffer and comes out through GetText, Detach or
 * SaveToFile. Locale, exception reporter and current error reporter are shared state, so a test
 * that changes one puts it back.
 */
#include "framework/errorreporter.h"
#include "framework/memstream.h"
#include "platform/win32/runtimelocale.h"

#include "platform/mfc/exceptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

// Binary mode keeps byte order marks and zero bytes as they are on disk. A file that cannot be
// opened reads as empty.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(MemStream, GrowsByBlocksOf2048Bytes)
{
    CMemStream ms;
    EXPECT_EQ(ms.GetAllocatedBytes(), 0u);
    // 1024 characters of 2 bytes fill one block of 2048 exactly; the next character is what brings
    // the second block.
    std::u16string chunk(1024, u'a');
    Write(ms, chunk.data(), chunk.size());
    EXPECT_EQ(ms.GetAllocatedBytes(), 2048u);
    WriteString(ms, u"b");
    EXPECT_EQ(ms.GetAllocatedBytes(), 4096u);
    EXPECT_EQ(ms.GetText().size(), 1025u);
    EXPECT_EQ(ms.GetText().back(), u'b');

    CTextOStream os(&ms);
    os << u"-stream";
    WriteAnsi(ms, "\xE4x", -1);  // the ANSI page is 1252
    EXPECT_EQ(std::u16string(ms.GetText().substr(1024)), u"b-stream\u00e4x");
    EXPECT_THROW(Write(ms, nullptr, 1), CInvalidArgException);
    EXPECT_THROW(WriteAnsi(ms, nullptr), CInvalidArgException);

    std::u16string text = ms.Detach();
    // 1024 + 1 + 7 for "-stream" + 2 = 1034. Detach hands the text over and leaves the stream
    // empty with no block.
    EXPECT_EQ(text.size(), 1034u);
    EXPECT_EQ(ms.GetAllocatedBytes(), 0u);
    EXPECT_TRUE(ms.GetText().empty());
}

TEST(MemStream, SavesInTheCodePage)
{
    struct Case {
        UINT codePage;
        // The first row passes its length, 6, because of the zero bytes, and its literal is split
        // so that the A is not read as part of the hex escape. 1200 and 65001 write a byte order
        // mark, 0 does not.
        std::string bytes;
    } cases[] = {
        {1200, std::string("\xFF\xFE" "A\0B\0", 6)},
        {65001, "\xEF\xBB\xBF" "AB"},
        {0, "AB"},
    };
    std::string path = std::string(::testing::TempDir()) + "memstream.txt";
    CString wpath(path.c_str());
    for (const Case& c : cases) {
        CMemStream ms;
        WriteString(ms, u"AB");
        ASSERT_TRUE(ms.SaveToFile(wpath, c.codePage, false));
        EXPECT_EQ(readBytes(path), c.bytes) << c.codePage;
    }
    std::remove(path.c_str());

    CMemStream ms;
    WriteString(ms, u"x");
    CString bad = CString((std::string(::testing::TempDir()) + "no-such-dir/x.txt").c_str());
    // With the last argument false a failure is thrown; with true it is shown through the reporter
    // and the call returns false.
    EXPECT_THROW(ms.SaveToFile(bad, 0, false), CFileException);
    CString shown;
    CException::SetReporter([&](const CString& t, UINT) {
        shown = t;
        return 1;
    });
    EXPECT_FALSE(ms.SaveToFile(bad, 0, true));
    CException::SetReporter(nullptr);
    EXPECT_NE(shown.Find(u"was not found"), -1) << shown;
}

TEST(MemStream, LocalizesTheDecimalPoint)
{
    CMemStream ms;
    WriteString(ms, u"1.5;2.25");
    // The explicit length 3 stores the zero character along with ".7". The replacement ends at
    // that zero, so this point stays even under the German locale, while 1.5 becomes 1,5.
    Write(ms, u"\0.7", 3);
    ASSERT_TRUE(win32::SetRuntimeLocale(u"english"));
    ms.LocalizeDecimalPoint();
    EXPECT_EQ(ms.GetText(), std::u16string(u"1.5;2.25\0.7", 11));
    ASSERT_TRUE(win32::SetRuntimeLocale(u"german"));
    ms.LocalizeDecimalPoint();
    win32::SetRuntimeLocale(u"C");
    EXPECT_EQ(ms.GetText(), std::u16string(u"1,5;2,25\0.7", 11));
}

TEST(MemStream, StoresUFFFFWhereverTheBlockEnds)
{
    // U+FFFF is the standard UTF-16 end-of-file value; here it is a character wherever it lands:
    // before the first block, at a block's end (where the base class calls overflow) and inside
    for (size_t before : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1500), size_t(2047), size_t(2048)}) {
        // A block holds 1024 characters: with 1023 before it U+FFFF takes the last place, with
        // 1024 it opens the second block. 2047 and 2048 repeat this one block later.
        const std::u16string want = std::u16string(before, u'a') + u"\uFFFFbc";

        CMemStream counted;
        Write(counted, want.data(), want.size());
        EXPECT_EQ(counted.GetText(), want) << before;

        // one character at a time, as sputc and a stream's put hand them over
        CMemStream single;
        for (char16_t c : want) EXPECT_EQ(single.sputc(c), CTextTraits::to_int_type(c)) << before;
        EXPECT_EQ(single.GetText(), want) << before;

        CMemStream put;
        CTextOStream os(&put);
        for (size_t i = 0; i < before; ++i) os.put(u'a');
        os.put(u'\uFFFF');
        os << u"b";
        os.put(u'c').flush();
        EXPECT_TRUE(os.good()) << before;
        EXPECT_EQ(put.GetText(), want) << before;
    }
    // and it stays apart from end-of-file, which is a flush and writes nothing
    CMemStream ms;
    EXPECT_NE(CTextTraits::to_int_type(u'\uFFFF'), CTextTraits::eof());
    EXPECT_FALSE(CTextTraits::eq_int_type(ms.sputc(u'\uFFFF'), CTextTraits::eof()));
    CTextOStream os(&ms);
    os.flush();
    EXPECT_TRUE(os.good());
    EXPECT_EQ(ms.GetText(), std::u16string(u"\uFFFF"));
}

TEST(ErrorReporters, CurrentReporter)
{
    EXPECT_EQ(IErrorReporter::GetCurrent(), &IErrorReporterConsole::s_instance);
    testing::internal::CaptureStdout();
    IErrorReporter::GetCurrent()->Report(u"format error");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "format error\n");

    IErrorReporter::SetCurrent(&IErrorReporterTrace::s_instance);
    testing::internal::CaptureStdout();
    IErrorReporter::GetCurrent()->Report(u"silent");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    CString shown;
    // The message box reporter goes through the CException hook, so the test sees text and type
    // without opening a box.
    CException::SetReporter([&](const CString& t, UINT type) {
        shown = t;
        EXPECT_EQ(type, MB_OK);
        return 1;
    });
    IErrorReporter::SetCurrent(&IErrorReporterMsgBox::s_instance);
    IErrorReporter::GetCurrent()->Report(u"boxed");
    CException::SetReporter(nullptr);
    IErrorReporter::SetCurrent(&IErrorReporterConsole::s_instance);
    EXPECT_EQ(shown, u"boxed");
}
