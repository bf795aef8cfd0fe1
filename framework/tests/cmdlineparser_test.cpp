/*
 * Checks how a command line becomes a shell command, flags and stored switches, and how response
 * files named with @ are worked into it. The tests call Parse through a subclass that records
 * unknown switches, missing parameters and whether the end was reached. Entry 0 of the argument
 * list is the program name and is not kept as an argument. Response files are read and their
 * tokens put in place of the @ argument before switches take effect, so a bad file leaves no
 * switch set, while a bad switch leaves the earlier ones in effect.
 */
#include "framework/cmdlineparser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

// Records what the parser reports. OnEnd still returns the base class's answer, so the result of
// Parse is the real one, and ended tells a finished parse from one that stopped early.
struct Info : CCommandLineInfo
{
    using CCommandLineInfo::CCommandLineInfo;
    std::vector<CString> unknown, missing;
    bool ended = false;
    void OnUnknownSwitch(const CString& a) override { unknown.push_back(a); }
    void OnMissingParameter(const CString& a) override { missing.push_back(a); }
    bool OnEnd() override
    {
        ended = true;
        return CCommandLineInfo::OnEnd();
    }
    bool Run(std::initializer_list<const char16_t*> args)
    {
        // Parse expects the program name in front, so it is added here.
        std::vector<CString> v{u"praxium"};
        for (auto a : args) v.emplace_back(a);
        return Parse(v);
    }
};

class TempFile
{
public:
    explicit TempFile(const std::string& bytes)
    {
        // The process id and a counter keep names apart between test processes and between several
        // files in one test.
        m_path = (std::filesystem::temp_directory_path() / ("praxium-rsp-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(++s_n) + ".txt"))
                     .string();
        // Binary mode keeps line ends and encoded bytes as given. The unnamed stream closes at the
        // end of the statement, so the bytes are written before the parser opens the file.
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    CString At() const { return CString(u"@") + CString::FromUtf8(m_path); }

private:
    std::string m_path;
    static inline int s_n = 0;
};

// Writes each unit low byte first, so U+00E4 becomes E4 00, with FF FE in front when a mark is
// wanted.
std::string Utf16(std::u16string_view s, bool mark)
{
    std::string out;
    if (mark) out += "\xFF\xFE";
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

}  // namespace

TEST(CommandLine, SwitchesOfBothTablesMatchWithoutCaseAndAreKeptAsWritten)
{
    struct Case
    {
        bool appTable;
        std::vector<const char16_t*> args;
        bool result;
        const char16_t* key;  // stored key, or null for none
        const char16_t* value;
    };
    // A switch that takes a value takes the next argument even if it looks like a switch: -Preview
    // stores "-debug". A repeated switch replaces its value, so two /lang leave one key with "2".
    // The tables do not add up: /Embedding fails with the application's.
    const Case cases[] = {
        {false, {u"/lang", u"1031"}, true, u"lang", u"1031"},
        {false, {u"/LANG", u"1031"}, true, u"LANG", u"1031"},
        {false, {u"-Preview", u"-debug"}, true, u"Preview", u"-debug"},
        {false, {u"/debug"}, true, u"debug", u""},
        {false, {u"/forcelogin"}, false, nullptr, nullptr},
        {true, {u"/forcelogin"}, true, u"forcelogin", u""},
        {true, {u"/Embedding"}, false, nullptr, nullptr},
        {true, {u"/lang", u"1", u"/lang", u"2"}, true, u"lang", u"2"},
    };
    for (const Case& c : cases) {
        Info info(c.appTable ? CCommandLineInfo::ApplicationTable() : nullptr);
        std::vector<CString> v{u"praxium"};
        for (auto a : c.args) v.emplace_back(a);
        SCOPED_TRACE(CString(c.args[0]).ToUtf8());
        EXPECT_EQ(info.Parse(v), c.result);
        if (c.key) {
            CString value;
            EXPECT_TRUE(info.GetSwitch(c.key, value));
            EXPECT_EQ(value, CString(c.value));
            EXPECT_EQ(info.m_switches.GetCount(), 1);
        } else {
            EXPECT_EQ(info.m_switches.GetCount(), 0);
        }
    }
    // Switches match in either case, but the key is stored as typed, so a lookup has to use the
    // same case.
    Info upper;
    ASSERT_TRUE(upper.Run({u"/LANG", u"1031"}));
    EXPECT_FALSE(upper.HasSwitch(u"lang"));
}

TEST(CommandLine, FrameworkSwitchesSetTheShellCommandAndFlags)
{
    Info reg;
    EXPECT_TRUE(reg.Run({u"/regserverperuser"}));
    EXPECT_EQ(reg.m_nShellCommand, CCommandLineInfo::AppRegister);
    EXPECT_TRUE(reg.m_bRegisterPerUser);

    Info emb;
    EXPECT_TRUE(emb.Run({u"-Embedding"}));
    EXPECT_TRUE(emb.m_bRunEmbedded);
    EXPECT_FALSE(emb.m_bShowSplash);
    EXPECT_FALSE(AfxOleGetUserCtrl());
    // /Embedding cleared this flag, which lives outside the Info object, so it is set again for
    // later tests.
    AfxOleSetUserCtrl(true);

    Info open;
    EXPECT_TRUE(open.Run({u"course.prx"}));
    EXPECT_EQ(open.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_EQ(open.m_strFileName, CString(u"course.prx"));

    Info print;
    // /pt takes the four arguments after it. The fifth is left over: the parse still succeeds and
    // the file name stays a.prx.
    EXPECT_TRUE(print.Run({u"/pt", u"a.prx", u"printer", u"driver", u"port", u"fifth"}));
    EXPECT_EQ(print.m_nShellCommand, CCommandLineInfo::FilePrintTo);
    EXPECT_EQ(print.m_strFileName, CString(u"a.prx"));
    EXPECT_EQ(print.m_strPrinterName, CString(u"printer"));
    EXPECT_EQ(print.m_strDriverName, CString(u"driver"));
    EXPECT_EQ(print.m_strPortName, CString(u"port"));
}

TEST(CommandLine, BadSwitchEndsTheParseWithEarlierSwitchesInEffect)
{
    Info unknown;
    // /debug is stored, /bogus stops the parse, and /lang is not reached. The end callback is not
    // called either.
    EXPECT_FALSE(unknown.Run({u"/debug", u"/bogus", u"/lang", u"1031"}));
    EXPECT_TRUE(unknown.HasSwitch(u"debug"));
    EXPECT_FALSE(unknown.HasSwitch(u"lang"));
    ASSERT_EQ(unknown.unknown.size(), 1u);
    EXPECT_EQ(unknown.unknown[0], CString(u"/bogus"));
    EXPECT_FALSE(unknown.ended);

    Info missing;
    // /preview is last and has no value. It is reported with its slash, and /nologo before it has
    // already turned the splash off.
    EXPECT_FALSE(missing.Run({u"/nologo", u"/preview"}));
    ASSERT_EQ(missing.missing.size(), 1u);
    EXPECT_EQ(missing.missing[0], CString(u"/preview"));
    EXPECT_FALSE(missing.m_bShowSplash);
    EXPECT_FALSE(missing.ended);
}

TEST(CommandLine, ResponseTextTokens)
{
    struct Case
    {
        std::u16string_view text;
        bool ok;
        std::vector<std::u16string> tokens;
    };
    // A quote begins a new token even without a space, so x"y z" gives two. A semicolon inside a
    // token is plain text, an empty pair of quotes is a token, and @other is not expanded. A quote
    // still open at a line break or at the end fails.
    const Case cases[] = {
        {u"; a comment /x\n/lang 1031\n\"/opt/my course/a.prx\"\n", true, {u"/lang", u"1031", u"/opt/my course/a.prx"}},
        {u"x\"y z\"", true, {u"x", u"y z"}},
        {u"x   \"y\"", true, {u"x", u"y"}},
        {u"\"\" a", true, {u"", u"a"}},
        {u"a;b c", true, {u"a;b", u"c"}},
        {u"@other", true, {u"@other"}},
        {u"a \"open\nb\"", false, {}},
        {u"a \"open", false, {}},
        {u"", true, {}},
    };
    for (const Case& c : cases) {
        std::vector<CString> out;
        SCOPED_TRACE(CString(c.text).ToUtf8());
        EXPECT_EQ(TokenizeResponseText(c.text, out), c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(out.size(), c.tokens.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].str(), c.tokens[i]);
    }
}

TEST(CommandLine, ResponseFilesInEachEncodingStandInPlaceOfTheirArgument)
{
    const std::u16string text = u"/lang 1031\r\n\"courses/a b\u00e4.prx\"\r\n";
    TempFile withMark(Utf16(text, true));
    // Without a mark the encoding has to be told from the bytes themselves.
    TempFile noMark(Utf16(text, false));
    // E4 followed by a dot is not valid UTF-8, which sets this file apart from the UTF-8 one
    // below.
    std::string ansi = "/lang 1031\r\n\"courses/a b\xE4.prx\"\r\n";  // code page 1252
    TempFile ansiFile(ansi);
    const std::string utf8 = "/lang 1031\r\n\"courses/a b\xC3\xA4.prx\"\r\n";
    TempFile utf8File(utf8);
    TempFile utf8WithMark("\xEF\xBB\xBF" + utf8);  // the mark is no part of the first switch
    for (const TempFile* f : {&withMark, &noMark, &ansiFile, &utf8File, &utf8WithMark}) {
        Info info;
        std::vector<CString> v{u"praxium", u"/debug", f->At(), u"/nologo"};
        SCOPED_TRACE(f->At().ToUtf8());
        ASSERT_TRUE(info.Parse(v));
        CString lang;
        EXPECT_TRUE(info.GetSwitch(u"lang", lang));
        EXPECT_EQ(lang, CString(u"1031"));
        EXPECT_EQ(info.m_strFileName.str(), std::u16string(u"courses/a b\u00e4.prx"));
        // One argument before, three tokens from the file and one after: 1 + 3 + 1 = 5. The @
        // argument itself is gone.
        ASSERT_EQ(info.GetArguments().GetSize(), 5);
        EXPECT_EQ(info.GetArguments()[0], CString(u"/debug"));
        EXPECT_EQ(info.GetArguments()[4], CString(u"/nologo"));
    }
}

// Plain ASCII in an 8-bit file: the tokens are the same as from its text in any page.
TEST(CommandLine, AsciiResponseFileGivesItsTokens)
{
    TempFile f("; a comment /x\n/lang 1033 x\"y z\"\r\n\"courses/my course/a.prx\"\n\"\" tail");
    Info info;
    std::vector<CString> v{u"praxium", f.At()};
    ASSERT_TRUE(info.Parse(v));
    // The comment line gives nothing, and the empty quotes keep their place as an empty argument.
    const std::vector<std::u16string> want{u"/lang", u"1033", u"x", u"y z", u"courses/my course/a.prx", u"", u"tail"};
    ASSERT_EQ(info.GetArguments().GetSize(), static_cast<INT_PTR>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(info.GetArguments()[static_cast<INT_PTR>(i)].str(), want[i]);
}

TEST(CommandLine, UnreadableOrOpenQuotedResponseFileFailsBeforeAnySwitch)
{
    // The quote is still open at the line break, so the whole file is refused, including the
    // /nologo before it.
    TempFile open("/nologo \"/lang 1031\n");
    Info quoted;
    std::vector<CString> v{u"praxium", u"/debug", open.At()};
    EXPECT_FALSE(quoted.Parse(v));
    EXPECT_FALSE(quoted.HasSwitch(u"debug"));
    // /debug was collected as an argument but not acted on, as the check above shows.
    EXPECT_EQ(quoted.GetArguments().GetSize(), 1) << "the failed file adds no argument";

    Info missing;
    std::vector<CString> m{u"praxium", u"/debug", u"@/nonexistent/praxium.rsp"};
    EXPECT_FALSE(missing.Parse(m));
    EXPECT_FALSE(missing.HasSwitch(u"debug"));
    EXPECT_FALSE(missing.ended);
}

TEST(CommandLine, MultiByteToWideAlloc)
{
    char16_t* w = MultiByteToWideAlloc("Gr\xFC\xDF", 1252);
    EXPECT_EQ(std::u16string(w), std::u16string(u"Gr\u00fc\u00df"));
    // The caller owns the array and frees it with delete[]; null input gives null, so there is
    // nothing to free.
    delete[] w;
    EXPECT_EQ(MultiByteToWideAlloc(nullptr, 1252), nullptr);
}
