// The formula dialog: its template, the buttons that type into the formula, and the check on OK.
#include "framework/formindialog.h"

#include "framework/tests/ui_fixture.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dlgtemplate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

namespace {

// Apart from 500, each id is the character code of what the button types, as 48 for "0" and 176
// for the degree sign.
const std::map<int, const char16_t*> kCharacterButtons = {
    {48, u"0"}, {49, u"1"}, {50, u"2"}, {51, u"3"}, {52, u"4"}, {53, u"5"}, {54, u"6"},
    {55, u"7"}, {56, u"8"}, {57, u"9"}, {46, u"."}, {42, u"*"}, {47, u"/"}, {43, u"+"},
    {45, u"-"}, {40, u"("}, {41, u")"}, {88, u"X"}, {176, u"\u00B0"}, {500, u"C"}};
// Indexed by the button's id minus IDC_FORMULA_FUNC_FIRST, so the order matters: entry 22 is IN
// and entry 25 is PI, and the tests below click them by these offsets.
const char16_t* const kFunctions[] = {u"SIN",  u"COS", u"TAN", u"ASIN", u"ACOS", u"ATAN", u"SINH", u"COSH",
                                      u"TANH", u"EXP", u"LN",  u"LOG",  u"SQR",  u"SQRT", u"ABS",  u"SQU",
                                      u"SAW",  u"RND", u"GE",  u"GT",   u"LE",   u"LT",   u"IN",   u"DEG",
                                      u"RAD",  u"PI",  u"TRI", u"PWM",  u"PHA"};

// Runs the dialog without a modal loop, so a test can send it commands and look at its controls
// between them. The dialog belongs to the fixture and is released before the base class tears
// down.
class FormulaDialog : public UiTest
{
protected:
    std::unique_ptr<CFormInDialog> dlg;

    void Open(const CString& preset = CString(), CForComp* compiler = nullptr)
    {
        dlg = std::make_unique<CFormInDialog>(compiler);
        // Must come before Create, because the edit field receives the preset while the dialog is
        // being set up.
        dlg->SetFormula(preset);
        ASSERT_TRUE(dlg->Create(IDD_FORMULA));
    }
    void TearDown() override
    {
        dlg.reset();
        UiTest::TearDown();
    }
    // Sends the parent the command that a pressed button would send. No mouse is involved and the
    // focus does not move to the button.
    void Click(int id)
    {
        HWND b = ::GetDlgItem(dlg->m_hWnd, id);
        ASSERT_TRUE(b) << id;
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
    }
    CEdit* Edit() const { return static_cast<CEdit*>(dlg->GetDlgItem(IDC_FORMULA_EDIT)); }
    CString Formula() const
    {
        CString t;
        dlg->GetDlgItemText(IDC_FORMULA_EDIT, t);
        return t;
    }
    CString ErrorText() const
    {
        CString t;
        dlg->GetDlgItemText(IDC_FORMULA_ERROR, t);
        return t;
    }
    // Start and end of the selection; equal values mean a bare caret at that place.
    std::pair<int, int> Selection() const
    {
        int s = 0, e = 0;
        Edit()->GetSel(s, e);
        return {s, e};
    }
};

TEST_F(FormulaDialog, TemplateHasTheButtonsWithTheirCaptions)
{
    Open();
    for (const auto& [id, caption] : kCharacterButtons) {
        CWnd* b = dlg->GetDlgItem(id);
        ASSERT_TRUE(b) << id;
        CString text;
        b->GetWindowText(text);
        EXPECT_EQ(text, CString(caption)) << id;
    }
    // Walks the ids of the function buttons, so a gap in the id range or a caption out of order
    // shows up at its index.
    for (int i = 0; i <= IDC_FORMULA_FUNC_LAST - IDC_FORMULA_FUNC_FIRST; ++i) {
        CWnd* b = dlg->GetDlgItem(IDC_FORMULA_FUNC_FIRST + i);
        ASSERT_TRUE(b) << i;
        CString text;
        b->GetWindowText(text);
        EXPECT_EQ(text, CString(kFunctions[i]));
    }
    for (int id : {IDC_FORMULA_NAME, IDC_FORMULA_ERROR, IDOK, IDCANCEL}) EXPECT_TRUE(dlg->GetDlgItem(id)) << id;
    // The style makes the edit field turn typed letters into capitals, which the formula language
    // needs: the compiler refuses "sin(X)".
    EXPECT_TRUE(Edit()->GetStyle() & ES_UPPERCASE);

    // typed letters become capitals
    Edit()->SetFocus();
    Edit()->SendMessage(WM_CHAR, u's');
    Edit()->SendMessage(WM_CHAR, u'i');
    EXPECT_EQ(Formula(), CString(u"SI"));
}

TEST_F(FormulaDialog, GermanTemplateMatchesTheEnglishOne)
{
    // Reads the dialog template straight from a module's resources without creating a window, so
    // both languages can be compared as data.
    auto parse = [](HMODULE module) {
        HRSRC r = FindResource(module, MAKEINTRESOURCE(IDD_FORMULA), RT_DIALOG);
        auto bytes = ResourceBytes(module, r);
        return DialogTemplate::Parse(bytes.data(), bytes.size());
    };
    const auto en = parse(AfxGetInstanceHandle());
    HMODULE de = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
    ASSERT_TRUE(de);
    const auto german = parse(de);
    // The parsed template is still read after this, so it must not point into the module's memory.
    FreeResourceModule(de);
    ASSERT_TRUE(en && german);
    EXPECT_EQ(en->title, CString(u"Formula"));
    EXPECT_EQ(german->title, CString(u"Formel"));
    // in both languages no control covers another, and the template holds them all
    for (const DialogTemplate* t : {&*en, &*german}) {
        for (size_t i = 0; i < t->items.size(); ++i) {
            const DialogItemTemplate& a = t->items[i];
            EXPECT_LE(a.x + a.cx, t->cx) << a.id;
            EXPECT_LE(a.y + a.cy, t->cy) << a.id;
            // Starting at i + 1 compares each pair once and no control with itself.
            for (size_t j = i + 1; j < t->items.size(); ++j) {
                const DialogItemTemplate& b = t->items[j];
                // Two rectangles are apart when one ends before the other begins on either axis.
                // Edges that touch count as apart: a control at x = 10 with width 20 may have a
                // neighbour at x = 30.
                const bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x || a.y + a.cy <= b.y || b.y + b.cy <= a.y;
                EXPECT_TRUE(apart) << t->title.ToUtf8() << ": " << a.id << " and " << b.id;
            }
        }
    }
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(german->items.size(), en->items.size());
    for (size_t i = 0; i < en->items.size(); ++i) {
        EXPECT_EQ(german->items[i].id, en->items[i].id);
        // This range covers the character and function buttons, from 40 for "(" upwards. Their
        // captions are part of the formula language and so must not be translated.
        if (en->items[i].id >= 40 && en->items[i].id <= 400) {
            EXPECT_EQ(german->items[i].title, en->items[i].title);
        }
    }
}

TEST_F(FormulaDialog, ButtonsInsertAfterTheSelection)
{
    Open(u"X+");
    EXPECT_EQ(Formula(), CString(u"X+"));

    // Selects the whole text, which typing would replace. A button instead inserts at the end of
    // the selection.
    Edit()->SetSel(0, 2);
    Click(49);  // "1" goes after the selection, which is kept as text
    EXPECT_EQ(Formula(), CString(u"X+1"));
    EXPECT_EQ(Selection(), std::make_pair(3, 3));
    // The focus has to be in the formula after a click, so that the user can go on typing at the
    // caret.
    EXPECT_EQ(CWnd::GetFocus(), Edit());

    Click(42);
    Click(IDC_FORMULA_FUNC_FIRST);  // SIN(): the caret inside the parenthesis
    EXPECT_EQ(Formula(), CString(u"X+1*SIN()"));
    // "X+1*" is four characters and "SIN(" four more, so the caret stands at 8 and the next button
    // fills the argument.
    EXPECT_EQ(Selection(), std::make_pair(8, 8));
    Click(88);
    EXPECT_EQ(Formula(), CString(u"X+1*SIN(X)"));

    Edit()->SetSel(0, 0);
    Click(IDC_FORMULA_FUNC_FIRST + 22);  // IN(;)
    EXPECT_EQ(Formula(), CString(u"IN(;)X+1*SIN(X)"));
    // Of the two arguments the first comes first: the caret stands at 3, between "(" and ";".
    EXPECT_EQ(Selection(), std::make_pair(3, 3));
    Click(IDC_FORMULA_FUNC_FIRST + 25);  // PI is a value: the caret goes after it
    EXPECT_EQ(Formula(), CString(u"IN(PI;)X+1*SIN(X)"));
    // Inserted at 3 and two characters long, so the caret moves to 5 and the degree sign can
    // follow directly.
    EXPECT_EQ(Selection(), std::make_pair(5, 5));
    Click(176);
    EXPECT_EQ(Formula(), CString(u"IN(PI\u00B0;)X+1*SIN(X)"));

    Click(IDC_FORMULA_CLEAR);
    EXPECT_EQ(Formula(), CString());
}

TEST_F(FormulaDialog, OkChecksTheFormula)
{
    Open(u"SIN (X)");
    Click(IDOK);
    ASSERT_TRUE(::IsWindow(dlg->m_hWnd));  // stays open
    EXPECT_EQ(ErrorText(), CString(u"\"(\" expected."));
    EXPECT_EQ(CWnd::GetFocus(), Edit());
    // The compiler reports position 4 for this text, and the dialog puts the caret there.
    EXPECT_EQ(Selection(), std::make_pair(4, 4));  // just past the blank
    EXPECT_EQ(dlg->GetFormula(), CString(u"SIN (X)"));  // the preset; nothing accepted yet

    dlg->SetDlgItemText(IDC_FORMULA_EDIT, u"2*X+1");
    Click(IDOK);
    EXPECT_EQ(dlg->GetFormula(), CString(u"2*X+1"));
    // An accepted formula also clears the message left by the failed attempt.
    EXPECT_EQ(ErrorText(), CString());
    // The compiler keeps the program compiled by the check on OK, so it can be evaluated without
    // compiling again: 2 * 3 + 1 = 7.
    EXPECT_EQ(dlg->GetCompiler().Evaluate(3), 7);
}

TEST_F(FormulaDialog, ModalRunAcceptsAnEmptyFormulaAndOwnsItsCompiler)
{
    // Counts how often the compiler is destroyed. The dialog holds it through the base class, so
    // this relies on the virtual destructor.
    struct Counting : CForComp {
        int* deleted;
        explicit Counting(int* d) : deleted(d) {}
        ~Counting() override { ++*deleted; }
    };
    int deleted = 0;
    {
        CFormInDialog modal(new Counting(&deleted));
        modal.SetFormula(u"X");
        // DoModal does not return until the dialog closes, so the input has to come from a hook
        // that receives the dialog's window. It empties the field and then presses OK.
        AfxSetModalHook([](HWND h) {
            ::SetDlgItemText(h, IDC_FORMULA_EDIT, u"");
            ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(h, IDOK)));
        });
        EXPECT_EQ(modal.DoModal(), IDOK);
        // The hook is global and would drive the next modal dialog too if it stayed.
        AfxSetModalHook(nullptr);
        EXPECT_EQ(modal.GetFormula(), CString());
        // Still alive after DoModal, since callers may use the compiler through the dialog. It
        // goes with the dialog at the closing brace, and exactly once.
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);

    CFormInDialog cancelled;
    cancelled.SetFormula(u"X");
    AfxSetModalHook([](HWND h) {
        ::SetDlgItemText(h, IDC_FORMULA_EDIT, u"SIN(X)");
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(h, IDCANCEL)));
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    AfxSetModalHook(nullptr);
    // Cancel drops the edited text and keeps the preset.
    EXPECT_EQ(cancelled.GetFormula(), CString(u"X"));
}

// On a real X display (the child run below): the dialog in both languages as the server shows
// it, with OK and Cancel clear of the function buttons in pixels, written to the screenshots.
TEST_F(FormulaDialog, PictureOnARealDisplay)
{
    // The variable tells the two roles apart. The Qt platform is fixed when the application
    // starts, so the real display needs a second process, which runs this same test with the
    // variable set.
    if (!std::getenv("PRAXIUM_XVFB_CHILD")) {
        // the test itself: this program again under a virtual X server
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing";
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        // readlink writes no terminator. One byte was held back from the size passed to it, so
        // this index is inside the buffer.
        self[n] = 0;
        // The time limit ends a child that hangs, -a picks a free server number, and the filter
        // restricts the child to this test. Its output is discarded, so the exit status and the
        // picture files are what the parent can judge by.
        const std::string command = "PRAXIUM_XVFB_CHILD=1 QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s \"-screen 0 1280x800x24\" '" +
                                    std::string(self) + "' --gtest_filter=FormulaDialog.PictureOnARealDisplay > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        for (const char* file : {"formula-dialog-en-xvfb.png", "formula-dialog-de-xvfb.png"})
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots" / file)) << file;
        // The parent ends here; the rest runs only in the child.
        return;
    }
    // Guards against a child that came up on another platform, where the pictures would not show
    // what an X server draws.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // each language's template as its module holds it: the program's, and its German satellite
    HMODULE german = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
    ASSERT_TRUE(german);
    // Copies the bytes into a vector of its own, the form that CreateIndirect is given below.
    auto templateOf = [](HMODULE module) {
        auto bytes = ResourceBytes(module, FindResource(module, MAKEINTRESOURCE(IDD_FORMULA), RT_DIALOG));
        return std::vector<BYTE>(bytes.begin(), bytes.end());
    };
    struct Language
    {
        HMODULE module;
        const char16_t* caption;
        const char* file;
    };
    for (const Language& language : {Language{AfxGetInstanceHandle(), u"Formula", "formula-dialog-en-xvfb.png"},
                                     Language{german, u"Formel", "formula-dialog-de-xvfb.png"}}) {
        dlg = std::make_unique<CFormInDialog>();
        dlg->SetFormula(u"0.5*SIN(X)");
        ASSERT_TRUE(dlg->CreateIndirect(templateOf(language.module)));
        CString caption;
        dlg->GetWindowText(caption);
        EXPECT_EQ(caption, CString(language.caption));
        // The zero width and height are ignored because of SWP_NOSIZE. The fixed place keeps the
        // window at a known spot on the screen that is grabbed later.
        dlg->SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dlg->ShowWindow(SW_SHOW);
        // The condition is never true, so messages are pumped for the full 700 milliseconds,
        // giving the server time to show the window.
        AfxPumpUntil([] { return false; }, 700);  // mapped and painted by the server
        // the buttons where the server shows them: OK and Cancel below PI, TRI, PWM and PHA
        auto screenRect = [&](int id) {
            CRect r;
            dlg->GetDlgItem(id)->GetWindowRect(&r);
            return r;
        };
        for (int bottom : {IDOK, IDCANCEL})
            for (int id = 325; id <= 328; ++id) {
                const CRect a = screenRect(bottom), b = screenRect(id);
                CRect both;
                EXPECT_FALSE(both.IntersectRect(&a, &b)) << bottom << " and " << id;
                // Not overlapping would also hold for buttons side by side; this demands that the
                // bottom row really lies below.
                EXPECT_GE(a.top, b.bottom) << bottom << " and " << id;
            }
        CRect frame;
        dlg->GetWindowRect(&frame);
        // Window 0 is the whole screen, so the dialog's screen coordinates select the area. The
        // picture thus shows what the server displays, not a separate rendering of the dialog.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.left, frame.top, frame.Width(), frame.Height()).toImage();
        ASSERT_FALSE(shot.isNull());
        std::set<QRgb> colours;
        // Every second pixel in each direction is enough to count colours and leaves a quarter of
        // the reads.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 3u);  // drawn, not an empty area of the screen
        EXPECT_TRUE(shot.save(QString::fromStdString((dir / language.file).string())));
        // Closes this dialog before the next one opens at the same place, so that neither appears
        // in the other's picture.
        dlg.reset();
    }
    // Freed only after the last dialog built from the module's template is gone.
    FreeResourceModule(german);
}

}  // namespace
