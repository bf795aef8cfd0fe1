// The console view: appending with control characters, the bounded buffer, typing with echo, the
// scroll steps, copying to the clipboard, the stored form and the caret.
#include "framework/viewconsole.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/dc.h"
#include "platform/win32/kernel.h"
#include "ui_fixture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Comes back as the WPARAM of the command the console sends to its parent at Enter.
constexpr UINT kConsoleId = 77;

// The parent window that receives the console's command. It copies the typed line while it handles
// the message, because the console empties that line as soon as the parent has returned.
class ConsoleHost : public CWnd
{
public:
    // Not owned. It is null until SetUp has created the console, and a command arriving before
    // that is recorded without a line.
    CViewConsoleCtrl* console = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    std::vector<CString> linesSeen;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        if (msg == WM_COMMAND) {
            commands.emplace_back(wp, lp);
            if (console) linesSeen.push_back(console->GetLineBuffer());
            // Commands end here and do not reach the base class.
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

class Console : public UiTest
{
protected:
    std::unique_ptr<ConsoleHost> host;
    std::unique_ptr<CViewConsoleCtrl> console;

    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<ConsoleHost>();
        ASSERT_TRUE(host->CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 520, 340, nullptr, nullptr));
        console = std::make_unique<CViewConsoleCtrl>();
        ASSERT_TRUE(console->Create(WS_VISIBLE, CRect(0, 0, 500, 320), host.get(), kConsoleId));
        host->console = console.get();
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // The console goes first, while its parent window still exists.
        console.reset();
        host.reset();
        UiTest::TearDown();
    }
    // Passes the length explicitly, so a zero inside the string reaches the console instead of
    // ending the text.
    void Append(const std::u16string& s) { console->AppendText(s.data(), static_cast<int>(s.size())); }
    // The buffer's own rules: the used part ends in a zero, holds one zero per finished line and
    // no line longer than the limit.
    void ExpectWellFormed()
    {
        const char16_t* t = console->GetBuffer();
        int used = console->GetUsed();
        // Fatal, because the lines below index the buffer with this number.
        ASSERT_LT(used, CViewConsole::BufferSize);
        EXPECT_EQ(t[used], 0);
        // Walks the used part once. A zero closes a line and restarts the run, so the run left at
        // the end is the length of the unfinished line. For ok, a zero and de, the used length is
        // 5, with one zero and a run of 2, which must match the line count and the column.
        int zeros = 0, run = 0, longest = 0;
        for (int i = 0; i < used; ++i) {
            if (t[i] == 0) {
                ++zeros;
                run = 0;
            } else {
                longest = std::max(longest, ++run);
            }
        }
        EXPECT_EQ(zeros, console->GetLineCount());
        EXPECT_EQ(run, console->GetColumn());
        EXPECT_LE(longest, CViewConsole::LineLimit);
    }
};

std::u16string Repeat(char16_t c, int n) { return std::u16string(static_cast<size_t>(n), c); }

TEST_F(Console, AppendingFollowsTheControlCharacters)
{
    struct Case
    {
        const char* name;
        std::u16string input;
        std::vector<std::u16string> lines;  // the finished lines, then the current one
    };
    // At column 2 a tab writes 6 blanks, at column 8 it writes 8. Carriage return and line feed
    // each end a line, so x is followed by an empty finished line and an empty current one. In the
    // backspace row the text goes ab, a, ac, a, empty, empty, d: the third backspace in a row
    // finds nothing to erase. The literal after the second escape is split because d and e would
    // otherwise be read as further hex digits.
    const Case cases[] = {
        {"tab to the next multiple of 8", u"ab\tc", {u"ab      c"}},
        {"tab at a multiple of 8 writes 8", u"abcdefgh\tx", {u"abcdefgh        x"}},
        {"carriage return then line feed", u"x\r\n", {u"x", u"", u""}},
        {"130 characters", Repeat(u'a', 130), {Repeat(u'a', 127), u"aaa"}},
        {"escape erases the current line", u"abc\x1b", {u""}},
        {"escape keeps finished lines", u"ok\nabc\x1b" u"de", {u"ok", u"de"}},
        {"backspace", u"ab\bc\b\b\bd", {u"d"}},
        {"bell stores nothing", u"a\ab", {u"ab"}},
        {"a zero stores nothing", std::u16string(u"a\0b", 3), {u"ab"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        console->Clear();
        Append(k.input);
        // The last entry of the case is the current line, which the line count leaves out.
        ASSERT_EQ(console->GetLineCount(), static_cast<int>(k.lines.size()) - 1);
        for (size_t i = 0; i < k.lines.size(); ++i)
            EXPECT_EQ(console->GetLine(static_cast<int>(i)), CString(k.lines[i].c_str())) << "line " << i;
        EXPECT_EQ(console->GetColumn(), static_cast<int>(k.lines.back().size()));
        ExpectWellFormed();
    }
}

TEST_F(Console, FullBufferDropsWholeLinesFromTheFront)
{
    // 6552 lines of nine characters and their line ends, then a tab and two letters: 65530
    // characters (a tab writes more than it asks room for)
    std::u16string text;
    // Each line takes ten places with its end and repeats the last digit of its number, so the
    // line that ends up in front can be recognised after the drop.
    for (int i = 0; i < 6552; ++i) text += u"line" + Repeat(u'0' + i % 10, 5) + u"\n";
    // Feeds the text in pieces of 1000, which also cuts through the middle of lines; the result
    // must not depend on where a piece ends.
    for (size_t at = 0; at < text.size(); at += 1000) Append(text.substr(at, 1000));
    Append(u"\tab");
    ASSERT_EQ(console->GetUsed(), 65530);
    ASSERT_EQ(console->GetLineCount(), 6552);
    Append(u"xyz");
    // at least 256 dropped, on to the line end at 260
    EXPECT_EQ(console->GetUsed(), 65530 - 260 + 3);
    EXPECT_EQ(console->GetLineCount(), 6552 - 26);
    EXPECT_EQ(console->GetLine(0), CString(u"line66666"));
    EXPECT_EQ(console->GetLine(console->GetLineCount()), CString(u"        abxyz"));
    ExpectWellFormed();
}

TEST_F(Console, AppendLargerThanTheBufferKeepsTheNewestCharactersThatFit)
{
    // 12000 lines of seven characters make 84000, more than the buffer can take in one append.
    std::u16string text;
    for (int i = 0; i < 12000; ++i) text += CString::Formatted(u"L%05d\n", i).GetString();
    Append(u"old text\n");
    Append(text);
    ExpectWellFormed();
    int lines = console->GetLineCount();
    // Fatal, because the checks below index lines from this count.
    ASSERT_GT(lines, 9000);
    EXPECT_EQ(console->GetLine(lines - 1), CString(u"L11999"));
    EXPECT_EQ(console->GetLine(lines), CString());
    // every whole line kept is one of the newest, in order
    for (int k = 1; k < lines; ++k)
        ASSERT_EQ(console->GetLine(k), CString::Formatted(u"L%05d", 12000 - lines + k)) << k;
    // the kept text is the end of what was appended
    const char16_t* t = console->GetBuffer();
    int used = console->GetUsed();
    EXPECT_GT(used, CViewConsole::BufferSize - 300);
    // Compares the last 40 characters backwards, which covers five whole lines and part of a
    // sixth. A line feed in the input is a zero in the buffer.
    for (int i = 1; i <= 40; ++i) {
        char16_t want = text[text.size() - static_cast<size_t>(i)];
        EXPECT_EQ(t[used - i], want == u'\n' ? 0 : want);
    }
}

TEST_F(Console, AnyTextFromOutsideKeepsTheBufferBounded)
{
    // tabs write up to eight characters each; runs of them and of line ends, and mixed control
    // characters, in pieces of every size
    Append(Repeat(u'\t', 70000));
    ExpectWellFormed();
    Append(Repeat(u'\n', 70000));
    ExpectWellFormed();
    EXPECT_LT(console->GetLineCount(), CViewConsole::BufferSize);
    // A fixed seed makes every run append the same pieces, so a failing round can be repeated. The
    // pieces are 0 to 8999 characters long, and the empty one is a valid input too.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 60; ++round) {
        std::u16string piece(static_cast<size_t>(next() % 9000), u' ');
        for (char16_t& c : piece) {
            uint32_t r = next() >> 8;
            c = (r % 4 == 0) ? static_cast<char16_t>(r % 32) : static_cast<char16_t>(u'!' + r % 90);
        }
        Append(piece);
        // Stops at the first round that breaks a rule; later rounds would just repeat the damage,
        // and the round number would no longer point to the cause.
        ASSERT_NO_FATAL_FAILURE(ExpectWellFormed()) << "round " << round;
    }
}

TEST_F(Console, PrintfFormatsThroughTheSharedBufferCutToIt)
{
    // The result counts the characters formatted: 5, the dash, x and the line feed make 4.
    EXPECT_EQ(console->Printf(u"%d-%s\n", 5, CString(u"x")), 4);
    EXPECT_EQ(console->GetLine(0), CString(u"5-x"));
    CString longText(Repeat(u'q', 2000).c_str());
    console->Clear();
    EXPECT_EQ(console->Printf(u"%s", longText), CViewConsole::PrintfLimit - 1);
    // The text holds no line feed, so the line limit breaks it. Each full line of 127 characters
    // adds one stored zero, and the quotient counts these zeros on top of the characters.
    EXPECT_EQ(console->GetUsed(), CViewConsole::PrintfLimit - 1 + (CViewConsole::PrintfLimit - 1) / 127);
}

TEST_F(Console, TypingEchoesAndHandsTheLineToTheParentAtEnter)
{
    for (char16_t c : std::u16string(u"abc\r")) console->SendMessage(WM_CHAR, c, 0);
    ASSERT_EQ(host->commands.size(), 1u);
    // The WPARAM is the bare control number, so its high word, the notification code, is zero, and
    // the LPARAM carries no window handle.
    EXPECT_EQ(host->commands[0].first, kConsoleId);
    EXPECT_EQ(host->commands[0].second, 0);
    ASSERT_EQ(host->linesSeen.size(), 1u);
    EXPECT_EQ(host->linesSeen[0], CString(u"abc"));
    EXPECT_EQ(console->GetLine(0), CString(u"abc")) << "echoed, and a new line begun";
    EXPECT_EQ(console->GetLineCount(), 1);
    EXPECT_EQ(console->GetLineBuffer(), CString()) << "emptied after the owner had it";

    console->m_echoInput = false;
    // The backspace takes the y out of the input line although nothing is shown. The 4 used places
    // are still abc and its line end from the first part.
    for (char16_t c : std::u16string(u"xy\bz")) console->SendMessage(WM_CHAR, c, 0);
    EXPECT_EQ(console->GetLineBuffer(), CString(u"xz"));
    EXPECT_EQ(console->GetUsed(), 4) << "nothing echoed";
    // More keys than the input line takes; the surplus is dropped and the line stays at its limit.
    for (int i = 0; i < 300; ++i) console->SendMessage(WM_CHAR, u'k', 0);
    EXPECT_EQ(console->GetLineBuffer().GetLength(), CViewConsole::InputLimit);
}

TEST_F(Console, ScrollStepsFollowTheTable)
{
    for (int i = 0; i < 100; ++i) console->Printf(u"%d\n", i);
    // A current line of 120 characters without a line end, which gives the view a wide line to
    // scroll across and leaves the line count at 100.
    console->Printf(u"%s", CString(Repeat(u'w', 120).c_str()));
    const int lines = console->GetLineCount();
    // The visible lines and columns depend on the font, so the page steps below are computed from
    // them instead of being written as fixed numbers.
    const int vl = console->GetVisibleLines(), vc = console->GetVisibleColumns();
    ASSERT_EQ(lines, 100);
    ASSERT_GT(vl, 3);
    ASSERT_GT(vc, 3);
    struct Case
    {
        int bar;  // SB_HORZ or SB_VERT
        UINT code;
        int thumb, from, to;
    };
    const Case cases[] = {
        {SB_VERT, SB_LINEUP, 0, 10, 9},
        {SB_VERT, SB_LINEDOWN, 0, 10, 11},
        {SB_VERT, SB_PAGEUP, 0, 50, 50 - (vl - 1)},
        {SB_VERT, SB_PAGEDOWN, 0, 50, 50 + (vl - 1)},
        {SB_VERT, SB_THUMBPOSITION, 31, 50, 30},
        {SB_VERT, SB_THUMBTRACK, 8, 50, 7},
        {SB_VERT, SB_TOP, 0, 50, 0},
        {SB_VERT, SB_BOTTOM, 0, 50, lines},
        {SB_VERT, SB_ENDSCROLL, 0, 50, 50},
        {SB_VERT, SB_LINEUP, 0, 0, 0},
        {SB_VERT, SB_LINEDOWN, 0, lines, lines},
        {SB_HORZ, SB_LINELEFT, 0, 10, 9},
        {SB_HORZ, SB_LINERIGHT, 0, 10, 11},
        {SB_HORZ, SB_PAGELEFT, 0, 60, 60 - vc / 2},
        {SB_HORZ, SB_PAGERIGHT, 0, 60, 60 + vc / 2},
        {SB_HORZ, SB_THUMBPOSITION, 21, 60, 20},
        {SB_HORZ, SB_LEFT, 0, 60, 0},
        {SB_HORZ, SB_RIGHT, 0, 60, 126},
        {SB_HORZ, SB_LINERIGHT, 0, 126, 126},
        {SB_HORZ, SB_ENDSCROLL, 0, 60, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.bar == SB_VERT ? "vertical" : "horizontal") << " code " << k.code
                                        << " from " << k.from);
        UINT msg = k.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        // Brings the view to the starting position through the same message path, one higher
        // because the thumb counts from 1. If that fails, the step below would be judged from a
        // wrong start, hence the fatal check.
        console->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(k.from + 1)), 0);
        auto pos = [&] { return k.bar == SB_VERT ? console->GetFirstVisibleLine() : console->GetFirstVisibleColumn(); };
        ASSERT_EQ(pos(), k.from);
        console->SendMessage(msg, MAKEWPARAM(static_cast<WORD>(k.code), static_cast<WORD>(k.thumb)), 0);
        EXPECT_EQ(pos(), k.to);
        EXPECT_EQ(::GetScrollPos(console->m_hWnd, k.bar), k.to + 1) << "the bar shows the position + 1";
    }
    int lo = 0, hi = 0;
    ::GetScrollRange(console->m_hWnd, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, lines + 1);
    // the first visible line is the one drawn at the top
    console->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 43), 0);
    console->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(console->GetFirstVisibleLine(), 41);
    console->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(console->GetFirstVisibleLine(), 0);
    console->SendMessage(WM_KEYDOWN, VK_END, 0);
    // End goes to the line still being written, whose index equals the number of finished lines,
    // and back to the first column.
    EXPECT_EQ(console->GetFirstVisibleLine(), lines);
    EXPECT_EQ(console->GetFirstVisibleColumn(), 0);
}

TEST_F(Console, OutputFollowsTheEnd)
{
    const int vl = console->GetVisibleLines();
    // Three windows full of lines, so the view has to scroll to keep up.
    for (int i = 0; i < 3 * vl; ++i) console->Printf(u"line %d\n", i);
    EXPECT_GE(console->GetLineCount(), console->GetFirstVisibleLine());
    EXPECT_LT(console->GetLineCount(), console->GetFirstVisibleLine() + vl) << "the current line is in view";
    console->Printf(u"%s", CString(Repeat(u'z', 120).c_str()));
    EXPECT_LE(console->GetFirstVisibleColumn(), 120);
    // Strictly greater, because column 120, where the next character will go, must itself be in
    // view and not just the 120 letters before it.
    EXPECT_GT(console->GetFirstVisibleColumn() + console->GetVisibleColumns(), 120);
}

TEST_F(Console, CopyAllPutsTheFinishedLinesAsUnicodeAndAnsiText)
{
    // Covers a plain line, a character outside ASCII, an empty line and an unfinished one. The
    // empty line gives a lone carriage return and line feed, and tail is left out because its line
    // has not ended.
    Append(u"ab\nc\u00e4\n\ntail");
    console->CopyAllToClipboard();
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // The clipboard owns this memory, so the text is read before the clipboard is closed again.
    auto* wide = static_cast<const char16_t*>(::GlobalLock(::GetClipboardData(CF_UNICODETEXT)));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"ab\r\nc\u00e4\r\n\r\n");
    auto* ansi = static_cast<const char*>(::GlobalLock(::GetClipboardData(CF_TEXT)));
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(std::string(ansi), "ab\r\nc\xe4\r\n\r\n");
    ::CloseClipboard();
}

TEST_F(Console, BusyClipboardShowsTheMessageForEachPlacement)
{
    Append(u"ab\n");
    ASSERT_TRUE(::OpenClipboard(nullptr));  // someone else holds it
    console->CopyAllToClipboard();
    ::CloseClipboard();
    // One message for the Unicode text and one for the ANSI text, as each is placed on its own.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(LastBox(), CString(u"The Clipboard is busy."));
}

TEST_F(Console, StoresEveryCharacterAndLineEndsAsCarriageReturnLineFeed)
{
    Append(u"ab\nc");
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        console->Serialize(ar);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    // Two bytes per character with the low byte first. The one stored zero becomes four bytes, 13
    // 0 10 0, and the unfinished c is written without a line end.
    EXPECT_EQ(bytes, (std::vector<BYTE>{'a', 0, 'b', 0, 13, 0, 10, 0, 'c', 0}));
    // loading reads nothing and changes nothing
    f.SeekToBegin();
    CArchive in(&f, CArchive::load);
    console->Serialize(in);
    // Still a, b, the zero and c.
    EXPECT_EQ(console->GetUsed(), 4);
}

TEST_F(Console, ClearCommandEmptiesTheTextAndTheScrollRange)
{
    for (int i = 0; i < 50; ++i) console->Printf(u"%d\n", i);
    // Sent through command routing, so the test covers the entry in the message map as well as the
    // clearing itself.
    EXPECT_TRUE(console->OnCmdMsg(ID_CONSOLE_CLEAR, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(console->GetUsed(), 0);
    EXPECT_EQ(console->GetLineCount(), 0);
    EXPECT_EQ(console->GetFirstVisibleLine(), 0);
    int lo = 0, hi = 0;
    ::GetScrollRange(console->m_hWnd, SB_VERT, &lo, &hi);
    // The bar counts from 1, so an empty console with its single current line has the range 1 to
    // 1.
    EXPECT_EQ(hi, 1);
}

TEST_F(Console, CaretFollowsTheEndWhileTheConsoleHasTheFocus)
{
    // A blinking caret would be drawn or not depending on the moment of the check. The blink is
    // switched off for the test and the old time is put back at the end, since the setting is not
    // the console's own.
    UINT was = ::GetCaretBlinkTime();
    ::SetCaretBlinkTime(INFINITE);
    console->SetFocus();
    AfxPumpPendingMessages();
    Append(u"one\ntwo");
    console->UpdateWindow();
    POINT pt{};
    ASSERT_TRUE(::GetCaretPos(&pt));
    EXPECT_EQ(pt.x, 3 * console->GetCharWidth());
    EXPECT_EQ(pt.y, 1 * console->GetLineHeight());
    EXPECT_TRUE(::AfxIsCaretDrawn(console->m_hWnd));
    // Thumb 21 makes column 20 the first visible one, which puts the caret at column 3 off the
    // left edge.
    console->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 21), 0);
    EXPECT_FALSE(::AfxIsCaretDrawn(console->m_hWnd)) << "scrolled out of view";
    console->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
    EXPECT_TRUE(::AfxIsCaretDrawn(console->m_hWnd));

    auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // PRAXIUM console has 15 characters, so the tab writes a single blank and the next word begins
    // at column 16, as the text itself says.
    console->Printf(u"\nPRAXIUM console\tcolumn 16\n> ");
    EXPECT_TRUE(AfxSaveWindowImage(host->m_hWnd, CString::FromUtf8((dir / "console.png").string())));

    host->SetFocus();
    EXPECT_FALSE(::GetCaretPos(&pt)) << "the caret goes with the focus";
    ::SetCaretBlinkTime(was);
}

TEST_F(Console, ControlStaysWithItsObjectWhenItsWindowGoes)
{
    // Destroying the window must not delete the object, because the fixture's pointer still owns
    // it. Appending then works on the buffer alone: still here has 10 characters.
    console->DestroyWindow();
    EXPECT_EQ(console->m_hWnd, nullptr);
    Append(u"still here");
    EXPECT_EQ(console->GetColumn(), 10);
}

}  // namespace
