/*
 * Checks the link control and the helpers that start programs, from command-line quoting up to
 * launched processes. The link tests mostly subclass a plain static inside a parent window, send
 * it mouse messages, and look at its size, text, colour and error boxes. The launch tests write a
 * small shell script that logs its working folder and arguments, start it through the helper under
 * test, and compare the log line by line. Where the call can return before the script has ended,
 * the test waits for the log first.
 */
#include "framework/hyperlink.h"
#include "framework/runprogram.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/shell.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/kernel.h"
#include "platform/win32/process.h"
#include "resources/praxium/ids/framework_app.h"
#include "ui_fixture.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Owns a uniquely named folder for the length of one test and deletes it with all its contents in
// the destructor.
class TempFolder
{
public:
    TempFolder()
    {
        // A writable array and not a string literal pointer, because mkdtemp replaces the X
        // characters in place.
        char t[] = "/tmp/praxium-run-XXXXXX";
        m_path = mkdtemp(t);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& path() const { return m_path; }
    // A script that writes its folder and each argument on a line of its own into the file.
    fs::path Recorder(const std::string& name, const fs::path& log) const
    {
        fs::path p = m_path / name;
        std::ofstream(p) << "#!/bin/sh\npwd > '" << log.string() << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                         << log.string() << "'; done\n";
        ::chmod(p.c_str(), 0755);
        return p;
    }
    static std::vector<std::string> Lines(const fs::path& p)
    {
        std::vector<std::string> out;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

private:
    fs::path m_path;
};

bool WaitForFile(const fs::path& p)
{
    // Waits up to 200 * 10 ms = 2 s. The file appears as soon as the script opens it for the
    // folder line, before the arguments are written, so its existence alone does not mean it is
    // complete.
    for (int i = 0; i < 200 && !fs::exists(p); ++i) ::usleep(10000);
    ::usleep(50000);  // the script finishes its lines
    return fs::exists(p);
}

// Gives each link test a parent window, created after the base fixture is set up and destroyed
// before it is torn down.
class Link : public UiTest
{
protected:
    CWnd parent;
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"links", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        UiTest::TearDown();
    }
    // A static at (x, 10) 200 x 40 bound to the link.
    HWND MakeStatic(DWORD style, LPCTSTR text, UINT id)
    {
        // The position is fixed, and the expectations in the tests follow from it: left edge 100,
        // right edge 300, centre x 200, top 10, centre y 30. The caller still has to subclass the
        // control. For a child window the menu parameter carries the control id.
        return ::CreateWindowEx(0, u"STATIC", text, WS_CHILD | WS_VISIBLE | style, 100, 10, 200, 40, parent.m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }
    CRect RectInParent(HWND h)
    {
        CRect r;
        ::GetWindowRect(h, &r);
        parent.ScreenToClient(&r);
        return r;
    }
};

}  // namespace

// Subclassing shrinks the 200 x 40 static to its text, and the alignment style decides which edge
// or centre stays in place.
TEST_F(Link, ResizesToTheTextByAlignment)
{
    struct Case
    {
        DWORD style;
        const char* name;
    };
    for (Case c : {Case{SS_LEFT, "left"}, Case{SS_CENTER, "centre"}, Case{SS_RIGHT, "right"},
                   Case{SS_LEFT | SS_CENTERIMAGE, "vcentre"}}) {
        SCOPED_TRACE(c.name);
        CHyperLink link;
        HWND h = MakeStatic(c.style, u"www.varonex.example", 500);
        ASSERT_TRUE(link.SubclassWindow(h));
        CRect r = RectInParent(h);
        CSize text;
        {
            CClientDC dc(&link);
            // The text has to be measured in the link's own font; the DC's default font would give
            // another extent.
            dc.SelectObject(CFont::FromHandle(link.GetFontHandle()));
            text = dc.GetTextExtent(CString(u"www.varonex.example"));
        }
        EXPECT_EQ(r.Width(), text.cx);
        EXPECT_EQ(r.Height(), text.cy);
        // The alignments are values of a type field and not separate bits, with SS_LEFT being 0,
        // so they are compared whole. The vertically centred case carries an extra bit, matches
        // neither test and is checked as left-aligned.
        if (c.style == SS_CENTER) EXPECT_EQ((r.left + r.right) / 2, 200);
        else if (c.style == SS_RIGHT) EXPECT_EQ(r.right, 300);
        else EXPECT_EQ(r.left, 100);
        if (c.style & SS_CENTERIMAGE) EXPECT_EQ((r.top + r.bottom) / 2, 30);
        else EXPECT_EQ(r.top, 10);
        // a new target keeps the centre of a centred link
        if (c.style == SS_CENTER) {
            link.SetWindowText(u"x");
            link.SetURL(u"x");
            CRect after = RectInParent(h);
            EXPECT_EQ((after.left + after.right) / 2, 200);
        }
        link.DestroyWindow();
    }
}

TEST_F(Link, TargetAndTextFillEachOtherAndColoursFollowTheState)
{
    CHyperLink fromText;
    HWND a = MakeStatic(0, u"https://a.example/", 501);
    ASSERT_TRUE(fromText.SubclassWindow(a));
    EXPECT_EQ(fromText.GetURL(), CString(u"https://a.example/"));
    // The static was made with style 0, so the link added the bit itself. Without SS_NOTIFY a
    // static lets mouse input pass through to its parent.
    EXPECT_TRUE(fromText.GetStyle() & SS_NOTIFY);

    CHyperLink fromTarget;
    // The target is set before there is a window. Subclassing then finds an empty text and fills
    // it from the target, the reverse of the first link.
    fromTarget.SetURL(u"https://b.example/");
    HWND b = MakeStatic(0, u"", 502);
    ASSERT_TRUE(fromTarget.SubclassWindow(b));
    CString text;
    fromTarget.GetWindowText(text);
    EXPECT_EQ(text, CString(u"https://b.example/"));

    EXPECT_EQ(fromText.GetTextColour(), RGB(0, 0, 238));
    fromText.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(fromText.IsOver());
    EXPECT_EQ(fromText.GetTextColour(), ::GetSysColor(COLOR_HIGHLIGHT));
    // A point outside the client area ends the hover state, which otherwise takes precedence over
    // the normal link colour.
    fromText.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(900, 900));
    EXPECT_FALSE(fromText.IsOver());
    fromText.SetVisited(true);
    EXPECT_EQ(fromText.GetTextColour(), RGB(85, 26, 139));
    fromText.DestroyWindow();
    fromTarget.DestroyWindow();
}

TEST_F(Link, PressLeaveReleaseOpensNothingAndAFailedOpenSaysWhy)
{
    TempRegistry reg;
    CHyperLink link;
    HWND h = MakeStatic(0, u"/nonexistent-folder/page.htm", 503);
    ASSERT_TRUE(link.SubclassWindow(h));
    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    // Leaving the link with the button down cancels the press, and coming back before the release
    // does not revive it. The target cannot be opened, so an attempt would have produced an error
    // box, as the second press shows.
    link.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 2));
    link.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 2));
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(boxes.empty());

    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(LastBox(), CString(u"Unable to open hyperlink:\n\nPath not found."));
    // Only an opened link may count as visited, so a failure leaves the flag alone.
    EXPECT_FALSE(link.GetVisited());
    link.DestroyWindow();

    // Several ShellExecute codes share one string, such as the three DDE failures 28 to 30. Codes
    // without a string of their own, here 4 and 99, get 1281.
    const std::pair<INT_PTR, UINT> codes[] = {{0, 1282}, {8, 1282}, {2, 1283}, {32, 1283}, {3, 1284},
                                              {5, 1285}, {11, 1286}, {26, 1288}, {27, 1287}, {31, 1287},
                                              {28, 1289}, {29, 1289}, {30, 1289}, {4, 1281}, {99, 1281}};
    for (auto [code, id] : codes) EXPECT_EQ(CHyperLink::ErrorStringId(code), id) << code;
}

TEST(RunProgram, CommandLineQuotingAndSplitting)
{
    // A program path with a space is quoted once and never twice, and a missing or empty argument
    // string adds no trailing space.
    EXPECT_EQ(BuildCommandLine(u"/opt/My Tool/t", u"-x"), CString(u"\"/opt/My Tool/t\" -x"));
    EXPECT_EQ(BuildCommandLine(u"\"/opt/My Tool/t\"", u"-x"), CString(u"\"/opt/My Tool/t\" -x"));
    EXPECT_EQ(BuildCommandLine(u"/opt/tool/t", nullptr), CString(u"/opt/tool/t"));
    EXPECT_EQ(BuildCommandLine(u"/opt/My Tool/t", u""), CString(u"\"/opt/My Tool/t\""));

    struct Case
    {
        std::u16string line;
        std::vector<std::u16string> args;
    };
    // Two backslashes before a quote give one backslash and the quote opens a span, so a\\"b c"
    // becomes a\b c. One backslash before a quote gives a literal quote. Backslashes elsewhere
    // stay as they are, a doubled quote inside a span gives one quote, and an empty pair gives an
    // empty argument.
    const Case cases[] = {
        {u"\"/opt/a b/t\" x y", {u"/opt/a b/t", u"x", u"y"}},
        {u"t \"a b\" c", {u"t", u"a b", u"c"}},
        {u"t a\\\\\"b c\"", {u"t", u"a\\b c"}},
        {u"t a\\\"b", {u"t", u"a\"b"}},
        {u"t a\\b\\", {u"t", u"a\\b\\"}},
        {u"t \"a\"\"b\"", {u"t", u"a\"b"}},
        {u"c:\\x\\t.exe \"\"", {u"c:\\x\\t.exe", u""}},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::SplitCommandLine(c.line), c.args) << CString(c.line).ToUtf8();

    // Quoting must be undone exactly by splitting. The leading t takes the program's place, so the
    // argument comes back as element 1, and a size of 2 shows that it was not broken apart at a
    // space.
    for (CString s : {CString(u"plain"), CString(u"a b"), CString(u"say \"hi\""), CString(u"end\\"), CString(u"x\\\" y")}) {
        auto split = win32::SplitCommandLine((CString(u"t ") + QuoteCommandLineArgument(s)).str());
        ASSERT_EQ(split.size(), 2u);
        EXPECT_EQ(split[1], s.str());
    }
}

TEST(RunProgram, StartsInTheCallersFolderWithItsArgumentsAndFailsCleanly)
{
    TempFolder dir;
    fs::path log = dir / "log.txt";
    // The space in the script's name makes the run fail unless the program path is quoted.
    fs::path script = dir.Recorder("rec er.sh", log);
    fs::path cwd = fs::current_path();
    // With true as the last argument the call returns after the program has ended, so the exit
    // code and the log can be read at once. The caller owns the returned handle and closes it.
    win32::HPROCESS p = RunProgramWithArguments(CString::FromUtf8(script.string()), u"one \"two three\"", true);
    ASSERT_TRUE(p);
    EXPECT_EQ(win32::GetExitCodeProcess(p), 0u);
    win32::CloseProcessHandle(p);
    auto lines = TempFolder::Lines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], cwd.string());
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[2], "two three");

    EXPECT_EQ(RunProgram(u"/nonexistent/program --x", false), nullptr);
    // The log exists by now but has no execute permission, so starting it fails just like a
    // missing program.
    EXPECT_EQ(RunProgram(CString::FromUtf8((dir / "log.txt").string()), false), nullptr);  // not executable
    EXPECT_EQ(RunCommandLineAsShell(u"/nonexistent/program"), 2);
    EXPECT_EQ(RunCommandLineAsShell(u"true"), 32);
}

TEST(RunProgram, AProgramPathIsOneArgumentWhateverItHolds)
{
    // beside the folder "q\"dir" lies a program "q" that must not run in its place
    TempFolder dir;
    // The folder must exist before Recorder writes into it, since opening a stream creates no
    // folders.
    fs::create_directories(dir / "q\"dir");
    fs::path log = dir / "log.txt", decoyLog = dir / "decoy.txt";
    fs::path program = dir.Recorder("q\"dir/t.sh", log);
    dir.Recorder("q", decoyLog);
    // Pumps messages until the log has n lines or the limit runs out, then returns whatever is
    // there, so a timeout shows up as a failed comparison.
    auto lines = [&](size_t n) {
        AfxPumpUntil([&] { return TempFolder::Lines(log).size() >= n; }, 10000);
        return TempFolder::Lines(log);
    };
    const CString path = CString::FromUtf8(program.string());

    EXPECT_GT(ShellExecute(nullptr, u"open", path, u"x \"y z\"", nullptr, SW_SHOWNORMAL), 32);
    EXPECT_EQ(lines(3), (std::vector<std::string>{fs::current_path().string(), "x", "y z"}));
    // Removed so that the next wait cannot be satisfied by lines from this run.
    fs::remove(log);

    win32::HPROCESS p = RunProgramWithArguments(path, u"one", true);
    ASSERT_TRUE(p);
    win32::CloseProcessHandle(p);
    EXPECT_EQ(lines(2), (std::vector<std::string>{fs::current_path().string(), "one"}));
    // The decoy creates its log as its first action, so a missing file proves that it was never
    // started.
    EXPECT_FALSE(fs::exists(decoyLog));
}

TEST_F(Link, WaitingForAProgramKeepsMessagesFlowing)
{
    int dispatched = 0;
    struct Counter : CWnd
    {
        int* n;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
        {
            if (m == WM_USER + 7) ++*n;
            return CWnd::WindowProc(m, w, l);
        }
    } counter;
    counter.n = &dispatched;
    ASSERT_TRUE(counter.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    // Posted and not sent, so the message stays queued until something pumps. Only the wait inside
    // RunProgram can dispatch it before the count is checked.
    counter.PostMessage(WM_USER + 7);
    win32::HPROCESS p = RunProgram(u"sleep 0.3", true);
    ASSERT_TRUE(p);
    // A timeout of 0 merely polls, so this result means the program had already ended when
    // RunProgram returned.
    EXPECT_EQ(win32::WaitForProcess(p, 0), WAIT_OBJECT_0);
    EXPECT_EQ(dispatched, 1);
    win32::CloseProcessHandle(p);
    counter.DestroyWindow();
}

TEST_F(Link, FallbackHandsTheTargetToTheHtmHandlerAsOneArgument)
{
    TempRegistry reg;
    TempFolder dir;
    fs::path log = dir / "args.txt";
    fs::path browser = dir.Recorder("browser.sh", log);
    // Writes the unnamed default value of a key under the user's classes. The text is stored as
    // UTF-16 with the low byte first, and the two zero bytes at the end are the terminator that a
    // REG_SZ size includes.
    auto setDefault = [](const CString& key, const CString& value) {
        HKEY k = nullptr;
        ASSERT_EQ(win32::RegCreateKeyEx(HKEY_CURRENT_USER, CString(u"Software\\Classes\\") + key, 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        std::vector<BYTE> b;
        for (char16_t c : value.str()) b.push_back(BYTE(c)), b.push_back(BYTE(c >> 8));
        b.push_back(0), b.push_back(0);
        win32::RegSetValueEx(k, nullptr, 0, REG_SZ, b.data(), static_cast<DWORD>(b.size()));
        win32::RegCloseKey(k);
    };
    // a long class name is read whole
    const CString cls = CString(u"PraxiumTest.Html.") + CString(std::u16string(150, u'x'));
    setDefault(u".htm", cls);
    setDefault(cls + CString(u"\\shell\\open\\command"),
               CString(u"\"") + CString::FromUtf8(browser.string()) + CString(u"\" --new \"%1\" --tail"));
    // The scheme has no handler registered here, which forces the fallback to the .htm class.
    // Spliced in unescaped, the quotes and spaces would split the target into several arguments.
    const CString target = u"praxium-none:page one.htm\" --evil \"x";
    INT_PTR r = ShellOpenUrl(target, SW_SHOWNORMAL);
    EXPECT_EQ(r, 32);
    ASSERT_TRUE(WaitForFile(log));
    auto lines = TempFolder::Lines(log);
    // The folder, --new and the target make three lines. The --tail that follows the placeholder
    // in the registered command is not passed on.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "--new");
    EXPECT_EQ(lines[2], target.ToUtf8());
}
