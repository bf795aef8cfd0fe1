// The toolkit's own texts follow the UI language the program asks for (a message box's buttons,
// the file dialog's labels), and the menus' key labels show as written in any language.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/languages.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next box with No, after noting its buttons' texts.
QStringList AnswerNo()
{
    auto texts = std::make_shared<QStringList>();
    QTimer* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll->stop();
        poll->deleteLater();
        for (QAbstractButton* b : box->buttons()) *texts << b->text();
        box->button(QMessageBox::No)->click();
    });
    poll->start(5);
    EXPECT_EQ(AfxShowMessageBox(nullptr, u"?", u"Box", MB_YESNO, 0), IDNO);
    return *texts;
}

QString LookIn()
{
    QFileDialog d;
    d.setOption(QFileDialog::DontUseNativeDialog);
    return d.labelText(QFileDialog::LookIn);
}

TEST(ToolkitLanguage, MessageBoxButtonsAndFileDialogFollowTheLanguage)
{
    struct Case
    {
        LANGID language;
        LANGID loaded;
        QStringList buttons;
        const char* lookIn;
    };
    AfxPumpPendingMessages();  // the toolkit runs on this thread
    const Case cases[] = {
        {win32::LANGID_GERMAN, win32::LANGID_GERMAN, {"&Ja", "&Nein"}, "Suchen in:"},
        {win32::LANGID_ENGLISH_US, win32::LANGID_ENGLISH_US, {"&Yes", "&No"}, "Look in:"},
        {0x0C07, 0x0C07, {"&Ja", "&Nein"}, "Suchen in:"},  // Austrian German: the German catalogue
        {0x042A, win32::LANGID_ENGLISH_US, {"&Yes", "&No"}, "Look in:"},  // none for Vietnamese
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        AfxSetToolkitLanguage(c.language);
        EXPECT_EQ(AnswerNo(), c.buttons);
        EXPECT_EQ(AfxGetToolkitLanguage(), c.loaded);
        EXPECT_EQ(LookIn().toStdString(), c.lookIn);
    }
    AfxSetToolkitLanguage(win32::LANGID_ENGLISH_US);
}

// A pop-up's key labels are shown as the menu writes them, in a language the toolkit's key names
// do not know as well.
TEST(ToolkitLanguage, MenuKeyLabelsShowAsWritten)
{
    AfxPumpPendingMessages();
    HWND owner = ::CreateWindowEx(0, u"Static", u"owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    HMENU popup = ::CreatePopupMenu();
    ::AppendMenu(popup, MF_STRING, 10, u"&Zurück\tAlt+Nach-links");
    ::AppendMenu(popup, MF_STRING, 11, u"&Drucken...\tStrg+P");
    ::AppendMenu(popup, MF_STRING, 12, u"&Back\tAlt+Left");
    ::AppendMenu(popup, MF_STRING, 13, u"&Ohne");
    QStringList texts;
    int width = 0, widest = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        for (QAction* a : menu->actions()) {
            texts << a->text();
            widest = std::max(widest, menu->fontMetrics().horizontalAdvance(QString(a->text()).replace('\t', ' ')));
        }
        width = menu->width();
        menu->close();
    });
    poll.start(5);
    EXPECT_EQ(::TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 0);
    EXPECT_EQ(texts, (QStringList{"&Zurück\tAlt+Nach-links", "&Drucken...\tStrg+P", "&Back\tAlt+Left", "&Ohne"}));
    EXPECT_GT(width, widest) << "label and keys side by side";
    ::DestroyMenu(popup);
    ::DestroyWindow(owner);
}

}  // namespace
