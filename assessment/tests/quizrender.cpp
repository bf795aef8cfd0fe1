// The test course's quiz page as the engine draws it after a learner's answers were checked.
#include "quizfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QUrl>
#include <QWebEngineView>

#include <sstream>

// the web engine's own mismatched deletes and lasting objects are out of our reach
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\n"; }

namespace {

// Loads the HTML into an off-screen sized web view, runs the event loop until loading ends or 20
// seconds pass, and returns a picture of the view.
QImage Render(const std::u16string& html)
{
    // QApplication keeps referring to argc and argv for its whole life, so they must outlast this
    // call.
    static int argc = 1;
    static char arg0[] = "assessment_render_test";
    static char* argv[] = {arg0, nullptr};
    // Created once and left in place, since a process can have only one application object.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    QWebEngineView view;
    view.resize(760, 1280);
    bool loaded = false;
    // The success flag is ignored, so loaded means that loading has ended, not that it went well.
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    // the pictures are found beside the page
    view.setHtml(QString::fromStdU16String(html), QUrl::fromLocalFile(QStringLiteral(QUIZ_COURSE_DIR "/quiz.htm")));
    view.show();
    QElapsedTimer t;
    t.start();
    while (!loaded && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 end = t.elapsed() + 600;  // the first paint comes a little after loading
    while (t.elapsed() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(loaded);
    return view.grab().toImage();
}

// Returns the text inside an element. The open marker is given without its >, so "<body" also
// matches a tag with attributes, and the search for > then skips them. Both markers must occur in
// the text.
std::string Between(const std::string& s, const std::string& open, const std::string& close)
{
    const size_t a = s.find('>', s.find(open)) + 1;
    return s.substr(a, s.find(close, a) - a);
}

class QuizRender : public quiztest::QuizTest
{
};

TEST_F(QuizRender, CheckedQuizShowsItsFeedback)
{
    std::ifstream in(std::string(QUIZ_COURSE_DIR) + "/quiz.htm", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    const std::string path = std::string(QUIZ_COURSE_DIR) + "/quiz.htm";
    // Only the inside of the body is parsed, under the address of the real file.
    auto port = mshtml::DomPort::FromHtml(CString(Between(html, "<body", "</body>").c_str()).str(),
                                          CString(("file://" + path).c_str()).str());
    auto doc = port->Document();
    for (const char16_t* id : {u"Q1_2", u"Q2_1", u"Q2_2", u"Q9_1", u"Q9_6"}) {
        CComPtr<IHTMLInputElement> input;
        HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
        input->put_checked(VARIANT_TRUE);
        // the picture is drawn from markup, which carries only what attributes say
        HtmlSetAttribute(HtmlFindElementById(doc, id), u"checked", u"checked");
    }
    // A text field needs just the attribute, which both the evaluation and the markup can see.
    HtmlSetAttribute(HtmlFindElementById(doc, u"Q3_1"), u"value", u"5");
    auto choose = [doc](const char16_t* id, long index) {
        CComPtr<IHTMLSelectElement> select;
        HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&select));
        select->put_selectedIndex(index);
        // Marks the option at the same index in the markup too, since a selection made through the
        // property alone would not show in the picture.
        HtmlSetAttribute(HtmlCollectionItem(GetTaggedElements(HtmlElementGetAll(HtmlFindElementById(doc, id)), u"option"), index), u"selected", u"selected");
    };
    choose(u"Q3_2", 2);
    choose(u"Q4_1", 1);
    choose(u"Q4_2", 3);
    choose(u"Q4_3", 2);
    HtmlSetAttribute(HtmlFindElementById(doc, u"IQ6"), u"src", u"images/led_left.png", 2);
    CPageQA page;
    // Evaluated on a new page object with no stored results, so the feedback comes from these
    // answers alone.
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(page.FindResult(u"Q6")->m_score, 1);
    // The document holds only the body, so the file's own style block is put back in front of the
    // markup.
    const std::u16string styled = u"<style>" + CString(Between(html, "<style", "</style>").c_str()).str() + u"</style>" + port->OuterHtml();
    // Checked in the text first, so that missing feedback fails here and need not be looked for in
    // the picture.
    EXPECT_NE(styled.find(u"Some of your answers are right, some are wrong."), std::u16string::npos);
    const QImage shot = Render(styled);
    ASSERT_FALSE(shot.isNull());
    // The picture is saved for viewing and is not compared with another.
    EXPECT_TRUE(shot.save(QStringLiteral(PRAXIUM_TEST_BINARY_DIR "/quiz_page_checked.png")));
}

}  // namespace
