/*
 * Runs the help reader and the help windows against a small compiled help file. The first test
 * reads that file directly; the window tests go through HtmlHelp, pump events until the page has
 * loaded and then ask the engine for title, address and text. A message box hook stands in for the
 * user, so reported errors can be checked without a box on the screen. Open files and windows are
 * shared by the whole process, so the fixture closes them after each test.
 */
#include "platform/htmlhelp/helpfile.h"
#include "platform/htmlhelp/htmlhelp.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/htmlview.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

// The web engine's own code deletes some of its objects through a base of another size; that is
// inside the engine, out of our reach, and would stop every sanitized run that shows a page.
// It also keeps some of its objects until the process ends.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// The suppression is matched against the stack of a leak, so leaks with frames of that library are
// left out while leaks of the program's own code still count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\n"; }

namespace {

const char16_t* helpFile()
{
    // Static, so the returned pointer stays valid for the whole run. The path is widened character
    // by character, which fits ASCII paths.
    static const std::u16string path = [] {
        std::string p = PRAXIUM_TEST_HELP;
        return std::u16string(p.begin(), p.end());
    }();
    return path.c_str();
}

// Collects message box texts for as long as a test runs. The hook answers IDOK at once; a real box
// would wait for a click and hang the run.
struct Shown
{
    std::vector<CString> boxes;
    Shown()
    {
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
    }
    ~Shown()
    {
        // The hook captures this object, so it must be gone before the object is. Closing all then
        // empties the map of open files, and the next test starts without entries.
        AfxSetMessageBoxHook(nullptr);
        HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    }
};

}  // namespace

TEST(HelpFile, ReadsTopicsSystemRecordAndContextMap)
{
    auto f = htmlhelp::HelpFile::Open(PRAXIUM_TEST_HELP);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Title(), "Praxium test help");
    EXPECT_EQ(f->DefaultTopic(), "index.htm");
    EXPECT_EQ(f->TopicOf(1001), "scope.htm");
    // 0x3E9A is 16026. The map stores ids as numbers, so the way an id was written in the help
    // project makes no difference.
    EXPECT_EQ(f->TopicOf(0x3E9A), "meter.htm");
    EXPECT_EQ(f->TopicOf(7), "");
    std::string bytes;
    ASSERT_TRUE(f->Read("scope.htm", bytes));
    EXPECT_NE(bytes.find("two channels"), std::string::npos);
    ASSERT_TRUE(f->Read("/PICS/LOGO.PNG", bytes));  // names without regard to case
    // A PNG file begins with the byte 0x89 and then the letters "PNG", hence the start at 1.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_FALSE(f->Read("missing.htm", bytes));
    EXPECT_FALSE(htmlhelp::HelpFile::Open("/nonexistent/help.chm"));
    // This one exists and is a regular file, so it passes the check on the file's kind and is
    // turned down by chmlib.
    EXPECT_FALSE(htmlhelp::HelpFile::Open(PRAXIUM_TEST_SOURCE_DIR "/platform/htmlhelp/tests/helpsource/index.htm"));
}

class HtmlHelpWindow : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, and so before a help window can create the
    // browser's profile.
    static void SetUpTestSuite() { HtmlUseMemoryProfile(true); }
    // Built before each test body and destroyed after it, which gives the clean-up also when an
    // ASSERT leaves the body early.
    Shown shown;
    const std::u16string file = helpFile();

    static std::u16string WindowText(HWND w)
    {
        CString t;
        CWnd::FromHandle(w)->GetWindowText(t);
        return t.GetString();
    }
};

TEST_F(HtmlHelpWindow, ContextIdOpensItsTopicInAFrameWindow)
{
    // The window name after ">" is cut off, so the entry is stored under the plain path and the
    // calls below find it by file alone.
    HWND w = HtmlHelp(nullptr, (file + u">context").c_str(), HH_HELP_CONTEXT, 1001);
    ASSERT_TRUE(w);
    EXPECT_TRUE(::IsWindow(w));
    EXPECT_EQ(::GetParent(w), nullptr);  // a top-level window
    EXPECT_TRUE(::IsWindowVisible(w));
    EXPECT_EQ(WindowText(w), u"Praxium test help");  // the file's title
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    // rfind with position 0 tests the start of the address and nothing further on.
    EXPECT_EQ(htmlhelp::ShownAddress(file.c_str()).rfind(u"praxium-help://", 0), 0u);
    EXPECT_NE(htmlhelp::ShownAddress(file.c_str()).find(u"/scope.htm"), std::u16string::npos);
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Oscilloscope");
    // the page's text, read back from the engine: served from the help file
    EXPECT_NE(htmlhelp::ShownText(file.c_str()).find(u"The oscilloscope shows two channels."), std::u16string::npos);

    // the second id of the map, written in hex in the file's map, in the same window
    EXPECT_EQ(HtmlHelp(nullptr, file.c_str(), HH_HELP_CONTEXT, 0x3E9A), w);
    // show has reset the loaded flag, so this waits for the second topic and does not return on
    // the first one's.
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_NE(htmlhelp::ShownText(file.c_str()).find(u"Measures voltage and current."), std::u16string::npos);
    EXPECT_EQ(htmlhelp::OpenWindowCount(), 1);

    // a topic's link to another topic of the file follows in the window
    ASSERT_EQ(HtmlHelp(nullptr, file.c_str(), HH_HELP_CONTEXT, 1001), w);
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    auto* view = static_cast<QWebEngineView*>(htmlhelp::WindowWidget(file.c_str()));
    ASSERT_TRUE(view);
    view->page()->runJavaScript(QStringLiteral("document.links[0].click()"));
    // The click reaches the page some time later, and until then the loaded flag is still true
    // from the topic before. WaitForLoad could return too early, so the wait is for the new title.
    EXPECT_TRUE(AfxPumpUntil([&] { return htmlhelp::ShownTitle(file.c_str()) == u"Multimeter"; }, 20000));
    EXPECT_NE(htmlhelp::ShownAddress(file.c_str()).find(u"/meter.htm"), std::u16string::npos);
    EXPECT_TRUE(shown.boxes.empty());
}

TEST_F(HtmlHelpWindow, DefaultTopicShowsWithItsPicture)
{
    HWND w = HtmlHelp(nullptr, file.c_str(), HH_DISPLAY_TOPIC, 0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_NE(htmlhelp::ShownAddress(file.c_str()).find(u"/index.htm"), std::u16string::npos);
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Praxium help");
    EXPECT_NE(htmlhelp::ShownText(file.c_str()).find(u"Welcome to the help of the trainer."), std::u16string::npos);
    // a topic named by the caller, and one carried in the file name
    EXPECT_EQ(HtmlHelp(nullptr, file.c_str(), HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(u"/Scope.htm")), w);
    // The topic given was "/Scope.htm": show drops the slash, and chmlib finds "scope.htm" without
    // regard to case.
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Oscilloscope");
    EXPECT_EQ(HtmlHelp(nullptr, (file + u"::/index.htm").c_str(), HH_DISPLAY_TOPIC, 0), w);
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Praxium help");

    // the picture the topic names comes from the help file too
    auto* view = static_cast<QWebEngineView*>(htmlhelp::WindowWidget(file.c_str()));
    ASSERT_TRUE(view);
    bool done = false;
    // Stays -1 when the page has no picture or the script does not answer. A picture that failed
    // to load reports a width of 0, so 96 shows that its bytes came through the scheme and were
    // decoded.
    int width = -1;
    view->page()->runJavaScript(QStringLiteral("document.images.length ? document.images[0].naturalWidth : -1"),
                                [&](const QVariant& v) {
                                    width = v.toInt();
                                    done = true;
                                });
    AfxPumpUntil([&] { return done; }, 10000);
    EXPECT_EQ(width, 96);
    // The condition never holds, so this pumps events for the full half second and gives the view
    // time to draw before the image is saved.
    AfxPumpUntil([] { return false; }, 500);  // painted
    const auto dir = std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(AfxSaveWindowImage(w, CString::FromUtf8((dir / "htmlhelp_default_topic.png").string())));
    EXPECT_TRUE(shown.boxes.empty());
}

TEST_F(HtmlHelpWindow, MissingFilesTopicsAndIdsAreReported)
{
    struct Case
    {
        std::u16string name;
        UINT command;
        DWORD_PTR data;
        std::u16string says;
    };
    // Each case must give exactly one box holding the text in says. "../index.htm" is looked up as
    // "/../index.htm", for the reader does not resolve dots, and no file inside has that name.
    const std::vector<Case> cases = {
        {file, HH_HELP_CONTEXT, 4242, u"4242"},
        {file + u"::/nothing.htm", HH_DISPLAY_TOPIC, 0, u"nothing.htm"},
        {file, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(u"../index.htm"), u"../index.htm"},
        {u"/nonexistent/help.chm", HH_HELP_CONTEXT, 1001, u"/nonexistent/help.chm"},
        {u"/nonexistent/help.chm", HH_DISPLAY_TOPIC, 0, u"/nonexistent/help.chm"},
        {PRAXIUM_TEST_SOURCE_DIR u"/platform/htmlhelp/tests/helpsource/index.htm", HH_DISPLAY_TOPIC, 0, u"cannot be opened"},
        {u"", HH_HELP_CONTEXT, 1001, u"No help file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        shown.boxes.clear();
        EXPECT_EQ(HtmlHelp(nullptr, c.name.c_str(), c.command, c.data), nullptr);
        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_NE(std::u16string(shown.boxes[0].GetString()).find(c.says), std::u16string::npos)
            << std::string(shown.boxes[0].ToUtf8());
    }
    // The help file itself was opened by the first cases, but the topic is checked before a window
    // is made, so none may be there.
    EXPECT_EQ(htmlhelp::OpenWindowCount(), 0);
    EXPECT_EQ(HtmlHelp(nullptr, nullptr, HH_HELP_CONTEXT, 1001), nullptr);  // no name at all
}

TEST_F(HtmlHelpWindow, CloseAllAndTheUsersCloseEndTheWindow)
{
    HWND w = HtmlHelp(nullptr, file.c_str(), HH_DISPLAY_TOPIC, 0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    // The window must be gone when the call returns, without pumping events.
    EXPECT_FALSE(::IsWindow(w));
    EXPECT_EQ(htmlhelp::OpenWindowCount(), 0);

    // closed by the user: the next call makes a new window
    w = HtmlHelp(nullptr, file.c_str(), HH_HELP_CONTEXT, 1001);
    ASSERT_TRUE(w);
    ::SendMessage(w, WM_CLOSE, 0, 0);
    // SendMessage returns after the close was handled, so the frame has already cleared its entry
    // and the checks below need no wait.
    EXPECT_FALSE(::IsWindow(w));
    EXPECT_EQ(htmlhelp::OpenWindowCount(), 0);
    EXPECT_EQ(htmlhelp::ShownAddress(file.c_str()), u"");
    // The help file is still open from the call before; a new window is made for the same entry.
    HWND again = HtmlHelp(nullptr, file.c_str(), HH_HELP_CONTEXT, 1001);
    ASSERT_TRUE(again);
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Oscilloscope");
}
