#include "platform/htmlhelp/helpfile.h"
#include "platform/htmlhelp/htmlhelp.h"

#include "platform/mfc/ui/msgbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// The web engine's own code deletes some of its objects through a base of another size; that is
// inside the engine, out of our reach, and would stop every sanitized run that shows a page.
// It also keeps some of its objects until the process ends.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\n"; }

namespace {

// the scheme is known to the engine only when registered before the application object
const bool g_registered = [] {
    HtmlHelpRegisterScheme();
    return true;
}();

const char16_t* helpFile()
{
    static const std::u16string path = [] {
        std::string p = PRAXIUM_TEST_HELP;
        return std::u16string(p.begin(), p.end());
    }();
    return path.c_str();
}

QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "htmlhelp_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance()) ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                                                                      : new QApplication(argc, argv);
    return *a;
}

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
    EXPECT_EQ(f->TopicOf(0x3E9A), "meter.htm");
    EXPECT_EQ(f->TopicOf(7), "");
    std::string bytes;
    ASSERT_TRUE(f->Read("scope.htm", bytes));
    EXPECT_NE(bytes.find("two channels"), std::string::npos);
    ASSERT_TRUE(f->Read("/PICS/LOGO.PNG", bytes));  // names without regard to case
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_FALSE(f->Read("missing.htm", bytes));
    EXPECT_FALSE(htmlhelp::HelpFile::Open("/nonexistent/help.chm"));
    EXPECT_FALSE(htmlhelp::HelpFile::Open(PRAXIUM_TEST_SOURCE_DIR "/platform/htmlhelp/tests/helpsource/index.htm"));
}

TEST(HtmlHelp, ContextIdsDefaultTopicAndErrors)
{
    app();
    Shown shown;
    const std::u16string file = helpFile();
    ASSERT_TRUE(HtmlHelp(nullptr, (file + u">context").c_str(), HH_HELP_CONTEXT, 1001));
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_NE(htmlhelp::ShownAddress(file.c_str()).find(u"/scope.htm"), std::u16string::npos);
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Oscilloscope");  // served from the help file

    ASSERT_TRUE(HtmlHelp(nullptr, file.c_str(), HH_DISPLAY_TOPIC, 0));
    ASSERT_TRUE(htmlhelp::WaitForLoad(file.c_str(), 20000));
    EXPECT_NE(htmlhelp::ShownAddress(file.c_str()).find(u"/index.htm"), std::u16string::npos);
    EXPECT_EQ(htmlhelp::OpenWindowCount(), 1);  // one window per help file
    auto* w = static_cast<QWidget*>(htmlhelp::WindowWidget(file.c_str()));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Praxium test help"));
    EXPECT_EQ(htmlhelp::ShownTitle(file.c_str()), u"Praxium help");
    QElapsedTimer painted;
    painted.start();
    while (painted.elapsed() < 600) QApplication::processEvents(QEventLoop::AllEvents, 20);
    w->grab().toImage().save(QStringLiteral(PRAXIUM_TEST_BINARY_DIR "/htmlhelp_default_topic.png"));

    EXPECT_TRUE(shown.boxes.empty());
    EXPECT_FALSE(HtmlHelp(nullptr, file.c_str(), HH_HELP_CONTEXT, 4242));
    EXPECT_FALSE(HtmlHelp(nullptr, (file + u"::/nothing.htm").c_str(), HH_DISPLAY_TOPIC, 0));
    EXPECT_FALSE(HtmlHelp(nullptr, u"/nonexistent/help.chm", HH_HELP_CONTEXT, 1001));
    ASSERT_EQ(shown.boxes.size(), 3u);
    EXPECT_NE(std::u16string(shown.boxes[0].GetString()).find(u"4242"), std::u16string::npos);

    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    QApplication::processEvents();
    EXPECT_EQ(htmlhelp::OpenWindowCount(), 0);
}
