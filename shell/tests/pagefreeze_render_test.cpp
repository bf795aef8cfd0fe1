// A frozen page as the engine draws it: the learner's inputs printed as plain text.
#include "shell/htmldoc.h"
#include "shell/pagefreeze.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWebEngineView>

#include <gtest/gtest.h>

// the web engine's own mismatched deletes and lasting objects are out of our reach
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\n"; }

namespace {

// Loads the HTML in a view of its own, runs the event loop until loading has finished and the
// paint had time to follow, and returns what the widget shows.
QImage render(const std::u16string& html)
{
    // QApplication keeps references to argc and argv for as long as it lives, so they must outlast
    // this call.
    static int argc = 1;
    static char arg0[] = "pagefreeze_render_test";
    static char* argv[] = {arg0, nullptr};
    // Qt allows one application object per process. It is made on the first call, reused on the
    // second and left alive.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    QWebEngineView view;
    // Both pictures need the same size, or they would differ for that reason alone.
    view.resize(640, 420);
    bool loaded = false;
    // A failed load also ends the wait, because the signal's success flag is ignored.
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    view.setHtml(QString::fromStdU16String(html));
    view.show();
    QElapsedTimer t;
    t.start();
    while (!loaded && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // the first paint of a loaded page comes a little later
    const qint64 end = t.elapsed() + 600;
    while (t.elapsed() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // ASSERT_TRUE would not compile here, since it returns without a value.
    EXPECT_TRUE(loaded);
    return view.grab().toImage();
}

}  // namespace

TEST(PageFreezeRender, FrozenPageShowsTheInputsAsText)
{
    const char16_t* page =
        u"<h2>Measuring a resistor</h2>"
        u"<p>Measured value: <input type=\"text\" size=\"6\" value=\"4.7 k&#937;\"> "
        u"<input type=\"button\" value=\"Check\"></p>"
        u"<p>Range: <select size=\"3\"><option>-</option><option>2 k&#937;</option>"
        u"<option selected>20 k&#937;</option></select> <input type=\"checkbox\" checked> within tolerance</p>"
        u"<div><span><textarea rows=\"3\">The meter showed 4.7 k&#937; in the 20 k&#937; range.</textarea></span></div>"
        u"<p>Notes:</p><textarea rows=\"2\"></textarea>";
    auto port = mshtml::DomPort::FromHtml(page, u"pkg://course/p1.htm");
    // Drawn first, because RewriteCoursePage changes this same document in place.
    const QImage before = render(port->OuterHtml());
    RewriteCoursePage(port->Document());
    const std::u16string frozen = port->OuterHtml();
    EXPECT_EQ(frozen.find(u"<input type=\"text\""), std::u16string::npos);
    EXPECT_EQ(frozen.find(u"<textarea"), std::u16string::npos);
    // The value has 6 characters and the field a size of 6. The filler brings the text to size
    // plus two, hence two underscores.
    EXPECT_NE(frozen.find(u"<nobr>4.7 k\u03a9__</nobr>"), std::u16string::npos);
    const QImage after = render(frozen);
    // A null picture would also be unequal to the first one and let the next check pass.
    ASSERT_FALSE(after.isNull());
    EXPECT_NE(before, after);
    before.save(QStringLiteral(PRAXIUM_TEST_BINARY_DIR "/page_before_freezing.png"));
    after.save(QStringLiteral(PRAXIUM_TEST_BINARY_DIR "/page_frozen.png"));
}
