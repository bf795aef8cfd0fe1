// The toolkit's own texts follow the UI language the program asks for: a message box's buttons
// and the file dialog's labels.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/languages.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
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

}  // namespace
