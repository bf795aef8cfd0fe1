// The standard control classes over the toolkit's widgets.
#include "platform/mfc/ui/controls.h"

#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/kernel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/menu.h"

// Puts the Win32 control message interface on Qt widgets. RegisterBuiltinClasses registers the
// window classes under one procedure, BuiltinProc, and MakeControl builds the Control object for a
// window's class kind. Messages go from BuiltinProc to that object's Proc; what it leaves
// unhandled goes back to the widget as native input or on to DefWindowProc. In the other direction
// Qt signals become notifications and scroll messages to the parent window. The shared Window
// record holds style, text, id and parent, and the programmatic counter is raised while code
// changes a widget, so that signal handlers can tell such changes from the user's.
const LPCTSTR UPDOWN_CLASS = u"msctls_updown32", PROGRESS_CLASS = u"msctls_progress32",
              TRACKBAR_CLASS = u"msctls_trackbar32", WC_TABCONTROL = u"SysTabControl32",
              WC_TREEVIEW = u"SysTreeView32", WC_LISTVIEW = u"SysListView32", ANIMATE_CLASS = u"SysAnimate32",
              TOOLTIPS_CLASS = u"tooltips_class32";

namespace mfcui {

ATOM RegisterClassInternal(const WNDCLASS* wc, Builtin kind);
std::unique_ptr<Control> MakeTreeControl(Window* w);

// Copies text into a caller's buffer of max UTF-16 units, the terminator included, and returns the
// number of units copied without it. "hello" with max 4 stores "hel" and a zero and returns 3.
static LRESULT CopyOut(const QString& s, WPARAM max, LPARAM buf)
{
    auto* out = reinterpret_cast<LPTSTR>(buf);
    // The test for 0 has to come before the subtraction below, since max is unsigned and 0 - 1
    // would wrap to a huge count.
    if (!out || max == 0) return 0;
    std::u16string u = U16(s);
    size_t n = std::min(u.size(), static_cast<size_t>(max) - 1);
    std::copy_n(u.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Copies the whole text and its terminator with no length check, because the list and combo
// messages that use it carry no buffer size. The caller must have made room for the length from
// LB_GETTEXTLEN or CB_GETLBTEXTLEN plus one unit. A null buffer gives -1, the value of LB_ERR and
// CB_ERR.
static LRESULT CopyOutUnbounded(const QString& s, LPARAM buf)
{
    auto* out = reinterpret_cast<LPTSTR>(buf);
    if (!out) return -1;
    std::u16string u = U16(s);
    std::copy(u.begin(), u.end(), out);
    out[u.size()] = 0;
    return static_cast<LRESULT>(u.size());
}

static QString Arg(LPARAM lp) { return QStr(reinterpret_cast<LPCTSTR>(lp)); }

// ---- buttons ---------------------------------------------------------------------------------

class ButtonControl : public Control
{
public:
    using Control::Control;
    // The button kinds are numbers within the mask, not single flags, so they must be compared for
    // equality. BS_AUTOCHECKBOX is 3, which shares its bits with BS_DEFPUSHBUTTON (1) and
    // BS_CHECKBOX (2), and a plain bit test would mix them up.
    DWORD Kind() const { return win->style & BS_TYPEMASK; }
    bool IsCheck() const
    {
        DWORD k = Kind();
        return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
    }
    bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }
    bool IsAuto() const { return Kind() == BS_AUTOCHECKBOX || Kind() == BS_AUTO3STATE || Kind() == BS_AUTORADIOBUTTON; }
    bool IsPush() const { return Kind() == BS_PUSHBUTTON || Kind() == BS_DEFPUSHBUTTON || Kind() == BS_PUSHBOX || Kind() == BS_OWNERDRAW; }

    // Chooses the widget from the style bits as they are now. A later BM_SETSTYLE changes what
    // Kind() answers but keeps the widget made here, which is why the rest of the class asks
    // qobject_cast for the widget type before using it.
    QWidget* CreateWidget(QWidget* host) override
    {
        DWORD k = Kind();
        QString text = MnemonicText(win->text);
        if (k == BS_GROUPBOX) {
            auto* g = new QGroupBox(PlainText(win->text), host);
            // Controls framed by a group box are its siblings, not its children. Letting the mouse
            // pass through keeps the box from taking clicks meant for a sibling that it covers.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            return g;
        }
        QAbstractButton* b;
        if (IsCheck()) {
            auto* c = new QCheckBox(text, host);
            c->setTristate(k == BS_3STATE || k == BS_AUTO3STATE);
            b = c;
        } else if (IsRadio()) {
            auto* r = new QRadioButton(text, host);
            // Qt would make all radio buttons under one parent widget exclude each other. Here the
            // groups are bounded by WS_GROUP instead, so Qt's rule is switched off and
            // UncheckGroupSiblings does the work.
            r->setAutoExclusive(false);
            b = r;
        } else {
            auto* p = new QPushButton(text, host);
            // An auto-default button in a Qt dialog takes over the Return key when it gets the
            // focus. With that off, being the default depends on BS_DEFPUSHBUTTON here and in
            // BM_SETSTYLE.
            p->setAutoDefault(false);
            p->setDefault(k == BS_DEFPUSHBUTTON);
            b = p;
        }
        b->setFocusPolicy(Qt::StrongFocus);
        // The clicked signal comes from a user's click and from click(), as used by BM_CLICK, but
        // not from setChecked or setCheckState. Both real and simulated clicks therefore end in
        // OnClicked.
        connect(b, &QAbstractButton::clicked, this, [this] { OnClicked(); });
        return b;
    }

    QAbstractButton* B() const { return qobject_cast<QAbstractButton*>(widget); }
    LRESULT m_image = 0;  // the handle given with BM_SETIMAGE

    // Returns the state in BM_GETCHECK's numbers: 0 unchecked, 1 checked, 2 indeterminate. Push
    // buttons have no check mark in the widget, so for them the last value set is kept in m_check
    // and handed back.
    int Check() const
    {
        if (auto* c = qobject_cast<QCheckBox*>(widget)) return c->checkState() == Qt::Checked ? 1 : c->checkState() == Qt::PartiallyChecked ? 2 : 0;
        if (auto* r = qobject_cast<QRadioButton*>(widget)) return r->isChecked() ? 1 : 0;
        return m_check;
    }

    // Sets the state without it counting as a click. The counter is raised and lowered rather than
    // set, so calls can nest. A radio button takes 1 as checked and turns 2 into unchecked, since
    // it has no third state.
    void SetCheckState(int s)
    {
        ++programmatic;
        if (auto* c = qobject_cast<QCheckBox*>(widget)) c->setCheckState(s == 1 ? Qt::Checked : s == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        else if (auto* r = qobject_cast<QRadioButton*>(widget)) r->setChecked(s == 1);
        else m_check = s;
        --programmatic;
    }

    // Runs after Qt has changed the mark. It puts the mark right for the button's kind first and
    // tells the parent last, so a parent that asks for the check state while handling BN_CLICKED
    // reads the final value.
    void OnClicked()
    {
        if (programmatic) return;
        HWND h = win->h;
        if (IsCheck() || IsRadio()) {
            // the toolkit has already toggled; the platform's plain check boxes do not toggle themselves
            int now = Check();
            // A check box or radio button without an auto style must leave its mark to the parent.
            // Qt has already flipped it, so the state from before the click is put back from
            // m_lastCheck; the parent may then send BM_SETCHECK in answer to BN_CLICKED.
            if (!IsAuto()) SetCheckState(m_lastCheck);
            else if (IsRadio()) {
                // With Qt's exclusion off, a click on a checked radio button unchecks it. Setting
                // 1 again makes a second click on the chosen button leave it chosen.
                SetCheckState(1);
                UncheckGroupSiblings();
            }
            (void)now;
        }
        // This must follow the corrections above: the value is what the next click on a non-auto
        // button falls back to. BM_SETCHECK refreshes it for the same reason.
        m_lastCheck = Check();
        NotifyParent(BN_CLICKED);
        (void)h;
    }

    // Clears the other auto radio buttons of the group, found by position among the parent's
    // children. For the children A (WS_GROUP), B, C, D (WS_GROUP), a click on B walks back to A
    // and forward to D, so A and C are cleared and D is outside. Without a parent, or if the
    // window is not in the list, nothing happens.
    void UncheckGroupSiblings()
    {
        if (!win->parent) return;
        auto& sib = win->parent->children;
        auto me = std::find(sib.begin(), sib.end(), win);
        if (me == sib.end()) return;
        auto isAutoRadio = [](Window* w) {
            return w->cls->builtin == Builtin::Button && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        };
        // the group runs from the last WS_GROUP control at or before us to the next one after us
        auto first = me;
        while (first != sib.begin() && !((*first)->style & WS_GROUP)) --first;
        // Starting one past the clicked button matters: if it carries WS_GROUP itself, a search
        // starting at it would stop at once and give an empty group.
        auto last = me + 1;
        while (last != sib.end() && !((*last)->style & WS_GROUP)) ++last;
        // The siblings are cleared by message rather than directly, so each one also updates its
        // own m_lastCheck. Their programmatic counter is raised meanwhile and no BN_CLICKED is
        // sent for them. Siblings that are other kinds of control are passed over.
        for (auto it = first; it != last; ++it)
            if (*it != win && isAutoRadio(*it)) ::SendMessage((*it)->h, BM_SETCHECK, BST_UNCHECKED, 0);
    }

    // Tells the dialog code how to treat the button. BS_DEFPUSHBUTTON has to be tested before
    // IsPush(), because IsPush() is true for it as well and would report it as a button that is
    // not the default.
    UINT DlgCode() override
    {
        if (Kind() == BS_GROUPBOX) return DLGC_STATIC;
        if (IsRadio()) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (Kind() == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (IsPush()) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        switch (msg) {
        case BM_GETCHECK: return Check();
        case BM_SETCHECK:
            SetCheckState(static_cast<int>(wp));
            m_lastCheck = Check();
            return 0;
        // Joins the check state with the pressed and focus flags. A checked button that is held
        // down and has the focus gives 1 | 4 | 8 = 13.
        case BM_GETSTATE: return Check() | (B() && B()->isDown() ? BST_PUSHED : 0) | (widget->hasFocus() ? BST_FOCUS : 0);
        case BM_SETSTATE:
            if (B()) B()->setDown(wp != 0);
            return 0;
        case BM_SETSTYLE: {
            // Only the low 16 bits hold button styles; the high half holds general window styles
            // such as WS_CHILD and must survive. Style 0x50010000 with wp 1 becomes 0x50010001.
            win->style = (win->style & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFF);
            if (auto* p = qobject_cast<QPushButton*>(widget)) p->setDefault(Kind() == BS_DEFPUSHBUTTON);
            return 0;
        }
        case BM_CLICK:
            if (B() && widget->isEnabled()) B()->click();
            return 0;
        case BM_GETIMAGE: return m_image;
        // Keeps the handle only to answer BM_GETIMAGE and returns the previous one, so the sender
        // can release it; nothing is deleted here. The button shows a picture made from the image,
        // and an empty picture removes the icon.
        case BM_SETIMAGE: {
            // a bitmap's magenta pixels are transparent, as the framework's image buttons draw them
            LRESULT old = m_image;
            m_image = lp;
            QImage picture;
            if (wp == IMAGE_BITMAP) {
                if (QImage* img = QtBitmapImage(reinterpret_cast<HBITMAP>(lp))) {
                    // The conversion gives a separate image to write to, so blanking the magenta
                    // pixels leaves the sender's bitmap as it was. It also supplies the alpha
                    // channel that the transparent value 0 needs.
                    picture = img->convertToFormat(QImage::Format_ARGB32);
                    for (int y = 0; y < picture.height(); ++y)
                        for (int x = 0; x < picture.width(); ++x)
                            if ((picture.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) picture.setPixel(x, y, 0);
                }
            } else if (wp == IMAGE_ICON) {
                picture = QtIconImage(reinterpret_cast<HICON>(lp));
            }
            if (B()) {
                B()->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
                if (!picture.isNull()) B()->setIconSize(picture.size());
            }
            return old;
        }
        case WM_SETTEXT:
            win->text = lp ? reinterpret_cast<LPCTSTR>(lp) : u"";
            if (auto* g = qobject_cast<QGroupBox*>(widget)) g->setTitle(PlainText(win->text));
            else if (B()) B()->setText(MnemonicText(win->text));
            return TRUE;
        case WM_GETDLGCODE: return DlgCode();
        // The focus cases report to the parent and then clear handled, so BuiltinProc goes on to
        // the default processing. Returning them as handled would cut that off.
        case WM_SETFOCUS:
            NotifyParentIfNotify(BN_SETFOCUS);
            handled = false;
            return 0;
        case WM_KILLFOCUS:
            NotifyParentIfNotify(BN_KILLFOCUS);
            handled = false;
            return 0;
        }
        handled = false;
        return 0;
    }

    // Focus notifications are sent only to parents that asked for them with BS_NOTIFY, unlike
    // BN_CLICKED, which OnClicked sends without that style.
    void NotifyParentIfNotify(WORD code)
    {
        if (win->style & BS_NOTIFY) NotifyParent(code);
    }

    int m_check = 0;
    // The check state as it stood after the last click or BM_SETCHECK, which is the state before
    // the next click.
    int m_lastCheck = 0;
};

// ---- edits -----------------------------------------------------------------------------------

// ES_UPPERCASE: typed and inserted letters become capitals.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // QLineEdit lets a validator rewrite the text it is shown, and that is how the capitals get
    // in. The answer is Acceptable in each case, so no input is refused.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// An edit control over one of two widgets: QLineEdit for a single line, QPlainTextEdit with
// ES_MULTILINE. Exactly one of L() and P() is non-null once the widget exists, and the methods
// branch on that. Text changes come in through Changed(), which copies them to win->text and
// notifies the parent.
class EditControl : public Control
{
public:
    using Control::Control;
    bool Multi() const { return win->style & ES_MULTILINE; }
    QLineEdit* L() const { return qobject_cast<QLineEdit*>(widget); }
    QPlainTextEdit* P() const { return qobject_cast<QPlainTextEdit*>(widget); }

    QWidget* CreateWidget(QWidget* host) override
    {
        QWidget* w;
        if (Multi()) {
            auto* p = new QPlainTextEdit(host);
            // The text and the read-only flag are set before the signal is connected, so filling
            // in the starting text neither marks the control as modified nor notifies the parent.
            p->setPlainText(QStr(win->text));
            p->setReadOnly(win->style & ES_READONLY);
            p->setFrameShape((win->exStyle & WS_EX_CLIENTEDGE) || (win->style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
            p->setLineWrapMode((win->style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            p->setVerticalScrollBarPolicy((win->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            p->setHorizontalScrollBarPolicy((win->style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            // Makes Tab move on to the next control; by default QPlainTextEdit would put a tab
            // character into the text.
            p->setTabChangesFocus(true);
            connect(p, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
            w = p;
        } else {
            auto* l = new QLineEdit(QStr(win->text), host);
            l->setFrame((win->exStyle & WS_EX_CLIENTEDGE) || (win->style & WS_BORDER));
            l->setReadOnly(win->style & ES_READONLY);
            if (win->style & ES_PASSWORD) l->setEchoMode(QLineEdit::Password);
            if (win->style & ES_CENTER) l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            else if (win->style & ES_RIGHT) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A line edit holds one validator, so ES_NUMBER wins when both styles are given.
            // Digits have no capitals, so nothing is lost by that.
            if (win->style & ES_NUMBER) l->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), l));
            else if (win->style & ES_UPPERCASE) l->setValidator(new UpperCaseValidator(l));
            // Qt emits textEdited before textChanged, so m_prev still holds the text from before
            // the keystroke. The handler depends on that order to be able to go back.
            connect(l, &QLineEdit::textEdited, this, [this, l](const QString& t) {
                // the limit holds for typing; text set by a message may be longer
                if (t.size() > m_limit && t.size() > m_prev.size()) {
                    // The counter, together with m_prev being the restored text, makes Changed()
                    // return at once for the setText below. Otherwise putting the old text back
                    // would itself be reported as a change.
                    ++programmatic;
                    // Moves the caret back by as much as the edit added. With limit 5 and "hello",
                    // typing x at the end gives length 6 and caret 6, so the caret returns to 6 -
                    // (6 - 5) = 5.
                    int pos = l->cursorPosition() - static_cast<int>(t.size() - m_prev.size());
                    l->setText(m_prev);
                    l->setCursorPosition(std::max(0, pos));
                    --programmatic;
                    MessageBeep(0);
                    NotifyParent(EN_MAXTEXT);
                }
            });
            connect(l, &QLineEdit::textChanged, this, [this] { Changed(); });
            w = l;
        }
        w->setFocusPolicy(Qt::StrongFocus);
        return w;
    }

    QString Text() const { return L() ? L()->text() : P()->toPlainText(); }

    // Brings m_prev and win->text up to date before telling the parent, so a handler of EN_UPDATE
    // or EN_CHANGE sees the new text. The modified flag is set only when programmatic is zero, so
    // text set through SetText does not count as an edit.
    void Changed()
    {
        if (L() && programmatic && L()->text() == m_prev) return;
        m_prev = Text();
        win->text = U16(Text());
        if (L() && !programmatic) m_modified = true;
        if (P() && !programmatic) m_modified = true;
        // the platform tells the parent about programmatic changes too
        int saved = programmatic;
        // The counter is set to 0 for the two notifications and then restored to its old value,
        // not just raised by one. The decrement in SetText must find the number it left there, or
        // the count would drift.
        programmatic = 0;
        NotifyParent(EN_UPDATE);
        NotifyParent(EN_CHANGE);
        programmatic = saved;
    }

    // Replaces the whole text as a change made by code. QPlainTextEdit separates lines with a bare
    // line feed, so CR LF pairs are reduced first. win->text is then taken from the widget, not
    // from s, and so mirrors what the control really holds.
    void SetText(const QString& s)
    {
        ++programmatic;
        if (L()) L()->setText(s);
        else {
            QString t = s;
            t.replace("\r\n", "\n");
            P()->setPlainText(t);
        }
        --programmatic;
        win->text = U16(Text());
    }

    // Gives the selection as start and end positions, with a <= b. When nothing is selected both
    // are the caret position, so a == b means an empty selection.
    void GetSel(int& a, int& b) const
    {
        if (L()) {
            if (L()->hasSelectedText()) {
                a = L()->selectionStart();
                b = a + static_cast<int>(L()->selectedText().size());
            } else {
                a = b = L()->cursorPosition();
            }
        } else {
            QTextCursor c = P()->textCursor();
            a = c.selectionStart();
            b = c.selectionEnd();
        }
    }

    // Follows the EM_SETSEL conventions: a start of -1 removes the selection, and a negative end
    // means the end of the text. On "hello", (0, -1) becomes 0 to 5 and selects everything, and
    // (2, 99) becomes 2 to 5.
    void SetSel(int a, int b)
    {
        int len = static_cast<int>(Text().size());
        if (a == -1) {
            // no selection; the caret stays
            int x, y;
            GetSel(x, y);
            a = b = y;
        }
        if (b < 0 || b > len) b = len;
        if (a > len) a = len;
        if (L()) {
            L()->setSelection(a, b - a);
        } else {
            // Setting one position and then moving with KeepAnchor is how a text cursor gets a
            // selection: a becomes the fixed end and b the caret. The cursor is a copy, so it has
            // to be handed back with setTextCursor to take effect.
            QTextCursor c = P()->textCursor();
            c.setPosition(a);
            c.setPosition(b, QTextCursor::KeepAnchor);
            P()->setTextCursor(c);
        }
    }

    UINT DlgCode() override
    {
        UINT c = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        // With ES_WANTRETURN a multi-line edit claims all keys, so Return starts a new line
        // instead of pressing the dialog's default button. Without the style, Return is left to
        // the dialog.
        if (Multi() && (win->style & ES_WANTRETURN)) c |= DLGC_WANTALLKEYS;
        return c;
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        switch (msg) {
        case WM_SETTEXT:
            SetText(Arg(lp));
            // Must come after SetText: text given by the program starts out unmodified, whatever
            // the flag was before.
            m_modified = false;
            return TRUE;
        case WM_GETTEXT: return CopyOut(Text(), wp, lp);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(U16(Text()).size());
        case EM_GETSEL: {
            int a, b;
            GetSel(a, b);
            if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(a);
            if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(b);
            // The return value has just 16 bits for each position, so larger ones are cut to
            // 0xFFFF. Callers with long texts need the two pointers, which get the full values.
            return MAKELONG(static_cast<WORD>(std::min(a, 0xFFFF)), static_cast<WORD>(std::min(b, 0xFFFF)));
        }
        case EM_SETSEL: SetSel(static_cast<int>(static_cast<INT_PTR>(wp)), static_cast<int>(lp)); return 0;
        // Inserts at the caret in place of the selection. The programmatic counter is not raised,
        // so the change marks the text as modified and notifies the parent as typing does.
        case EM_REPLACESEL:
            if (L()) L()->insert(Arg(lp));
            else P()->insertPlainText(Arg(lp));
            return 0;
        case EM_GETMODIFY: return m_modified ? TRUE : FALSE;
        case EM_SETMODIFY: m_modified = wp != 0; return 0;
        case EM_LIMITTEXT:
            // A limit of 0 asks for the largest one. The value is only stored here; the textEdited
            // handler of the single-line widget applies it, so text already in the control is not
            // cut.
            m_limit = wp ? static_cast<int>(wp) : 0x7FFFFFFE;
            return 0;
        case EM_GETLIMITTEXT: return m_limit;
        case EM_SETREADONLY:
            if (L()) L()->setReadOnly(wp != 0);
            else P()->setReadOnly(wp != 0);
            if (wp) win->style |= ES_READONLY;
            else win->style &= ~ES_READONLY;
            return TRUE;
        case EM_GETLINECOUNT: return L() ? 1 : P()->document()->blockCount();
        // A text block's length counts its closing separator, hence the - 1. A paragraph "abc" has
        // block length 4 and gives 3.
        case EM_LINELENGTH: return L() ? static_cast<LRESULT>(Text().size()) : P()->textCursor().block().length() - 1;
        case EM_SCROLLCARET:
            if (P()) P()->ensureCursorVisible();
            return TRUE;
        case EM_CANUNDO: return L() ? L()->isUndoAvailable() : P()->document()->isUndoAvailable();
        case EM_UNDO:
        case WM_UNDO:
            if (L()) L()->undo();
            else P()->undo();
            return TRUE;
        case WM_CUT:
            if (L()) L()->cut();
            else P()->cut();
            return 0;
        case WM_COPY:
            if (L()) L()->copy();
            else P()->copy();
            return 0;
        case WM_PASTE:
            if (L()) L()->paste();
            else P()->paste();
            return 0;
        case WM_CLEAR:
            if (L()) L()->del();
            else P()->textCursor().removeSelectedText();
            return 0;
        case WM_GETDLGCODE: return DlgCode();
        case WM_CHAR:
            // A real keystroke still has its native event, and handing that to the widget gives
            // Qt's own editing. What follows is for a WM_CHAR that has no such event because code
            // sent it.
            if (RedeliverNativeInput(win, msg)) return 0;
            // a character sent by code: type it
            {
                QString s(QChar(static_cast<char16_t>(wp)));
                // Backspace is character 8, so it must be dealt with before the test below drops
                // everything under 32.
                if (wp == VK_BACK) {
                    if (L()) L()->backspace();
                    return 0;
                }
                if (wp < 32) return 0;
                // Inserting by code has to keep the digits-only rule itself in order to beep. Here
                // the character is refused before the widget sees it.
                if ((win->style & ES_NUMBER) && !s[0].isDigit()) {
                    MessageBeep(0);
                    return 0;
                }
                if (L()) L()->insert(s);
                else P()->insertPlainText(s);
            }
            return 0;
        case WM_SETFOCUS:
            NotifyParent(EN_SETFOCUS);
            handled = false;
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(EN_KILLFOCUS);
            handled = false;
            return 0;
        }
        handled = false;
        return 0;
    }

    bool m_modified = false;
    int m_limit = 30000;
    // The text as of the last Changed() call. It is what an edit over the limit is returned to,
    // and it lets Changed() recognise that return.
    QString m_prev;
};

// ---- statics ---------------------------------------------------------------------------------

class StaticControl : public Control
{
public:
    using Control::Control;
    DWORD Kind() const { return win->style & SS_TYPEMASK; }
    QWidget* CreateWidget(QWidget* host) override
    {
        DWORD k = Kind();
        // The line, frame and rectangle kinds show no text or picture, so a bare QFrame is enough
        // for them. In Proc the cast to QLabel then gives null, and the text and image messages
        // only store their values.
        if (k == SS_ETCHEDHORZ || k == SS_ETCHEDVERT || k == SS_ETCHEDFRAME || k == SS_BLACKFRAME || k == SS_GRAYFRAME ||
            k == SS_WHITEFRAME || k == SS_BLACKRECT || k == SS_GRAYRECT || k == SS_WHITERECT) {
            auto* f = new QFrame(host);
            if (k == SS_ETCHEDHORZ) f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            else if (k == SS_ETCHEDVERT) f->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            else if (k == SS_ETCHEDFRAME) f->setFrameStyle(QFrame::Box | QFrame::Sunken);
            else if (k >= SS_BLACKFRAME) f->setFrameStyle(QFrame::Box | QFrame::Plain);
            else {
                f->setAutoFillBackground(true);
                QPalette p = f->palette();
                p.setColor(QPalette::Window, k == SS_BLACKRECT ? QColor(Qt::black) : k == SS_GRAYRECT ? QColor(Qt::gray) : QColor(Qt::white));
                f->setPalette(p);
            }
            // Without SS_NOTIFY a static is invisible to the mouse, and clicks go to what lies
            // beneath it. With the style it takes the mouse itself, which the click cases in Proc
            // rely on.
            f->setAttribute(Qt::WA_TransparentForMouseEvents, !(win->style & SS_NOTIFY));
            return f;
        }
        auto* l = new QLabel(host);
        Apply(l);
        // an image set before the widget existed
        if (m_image) l->setPixmap(PixmapOf(m_image, k == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP));
        l->setAttribute(Qt::WA_TransparentForMouseEvents, !(win->style & SS_NOTIFY));
        return l;
    }
    // Carries text and style over to the label; it runs at creation and again on WM_SETTEXT. For
    // icon and bitmap kinds it sets only the alignment and returns, so their window text is not
    // shown and does not replace the picture.
    void Apply(QLabel* l)
    {
        DWORD k = Kind();
        if (k == SS_ICON || k == SS_BITMAP) {
            l->setAlignment((win->style & SS_CENTERIMAGE) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
            return;
        }
        QString t = (win->style & SS_NOPREFIX) ? QStr(win->text) : PlainText(win->text);
        l->setText(t);
        // Plain format keeps Qt from reading text that looks like markup, such as "<b>", as rich
        // text.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(k != SS_LEFTNOWORDWRAP && k != SS_SIMPLE && !(win->style & 0xC000));
        Qt::Alignment a = k == SS_CENTER ? Qt::AlignHCenter : k == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        a |= (win->style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        l->setAlignment(a);
        if (win->style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        auto* l = qobject_cast<QLabel*>(widget);
        switch (msg) {
        case WM_SETTEXT:
            win->text = lp ? reinterpret_cast<LPCTSTR>(lp) : u"";
            if (l) Apply(l);
            if (win->customPaint) InvalidateRect(win->h, nullptr, TRUE);
            return TRUE;
        case STM_SETICON:
        case STM_SETIMAGE: {
            // The two messages carry the handle in different places: STM_SETICON in wp,
            // STM_SETIMAGE in lp with the image type in wp. The previous handle is returned to the
            // sender and not deleted here.
            LPARAM image = msg == STM_SETICON ? static_cast<LPARAM>(wp) : lp;
            LRESULT old = m_image;
            m_image = image;
            if (l) l->setPixmap(PixmapOf(image, msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp)));
            // an icon static takes the icon's size, as on the platform
            if (image && Kind() == SS_ICON && !(win->style & SS_CENTERIMAGE))
                ::SetWindowPos(win->h, nullptr, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return old;
        }
        case STM_GETICON:
        case STM_GETIMAGE: return m_image;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_LBUTTONDOWN:
            // The click is reported and then left unhandled, so BuiltinProc still passes the mouse
            // event on to the widget or to the default processing.
            if (win->style & SS_NOTIFY) NotifyParent(STN_CLICKED);
            handled = false;
            return 0;
        case WM_LBUTTONDBLCLK:
            if (win->style & SS_NOTIFY) NotifyParent(STN_DBLCLK);
            handled = false;
            return 0;
        }
        handled = false;
        return 0;
    }
    static QPixmap PixmapOf(LPARAM image, UINT type);
    // Handle of the current image, 0 for none. It is kept even when no label exists yet, and
    // CreateWidget then shows it.
    LPARAM m_image = 0;
};

// Hook that turns an image handle into a pixmap. While it is null, or for a null handle, PixmapOf
// returns an empty pixmap and the label shows no picture.
QPixmap (*g_imagePixmap)(LPARAM image, UINT type) = nullptr;
QPixmap StaticControl::PixmapOf(LPARAM image, UINT type)
{
    return g_imagePixmap && image ? g_imagePixmap(image, type) : QPixmap();
}

// ---- list boxes ------------------------------------------------------------------------------

static int FindIn(const QStringList& items, int start, const QString& s, bool exact)
{
    int n = static_cast<int>(items.size());
    if (n == 0) return -1;
    int from = start < 0 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const QString& it = items[i];
        // Without exact, an entry matches if it begins with s, as typing the first letters in a
        // list does.
        bool hit = exact ? it.compare(s, Qt::CaseInsensitive) == 0 : it.startsWith(s, Qt::CaseInsensitive);
        if (hit) return i;
    }
    return -1;
}

// Items of owner-drawn list and combo boxes: the parent measures and draws them (WM_MEASUREITEM,
// WM_DRAWITEM) on a device context over the toolkit's painter.
class OwnerDrawDelegate : public QStyledItemDelegate
{
public:
    OwnerDrawDelegate(QObject* parent, Window* w, UINT type) : QStyledItemDelegate(parent), win(w), ctlType(type) {}
    Window* win;
    UINT ctlType;
    int itemHeight = 16;
    bool variable = false;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        if (!win || !win->parent) return;
        DRAWITEMSTRUCT dis;
        dis.CtlType = ctlType;
        dis.CtlID = static_cast<UINT>(win->id);
        dis.itemID = static_cast<UINT>(index.row());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ((opt.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                        ((opt.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0) |
                        (!(opt.state & QStyle::State_Enabled) ? ODS_DISABLED : 0);
        dis.hwndItem = win->h;
        QRect r = opt.rect;
        // A RECT's right and bottom lie just past the last pixel, while QRect::right() is the last
        // pixel itself. Adding the width to left gives the right value: left 0 and width 50 become
        // 0 and 50, where right() would give 49.
        dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        dis.itemData = static_cast<ULONG_PTR>(index.data(Qt::UserRole).toLongLong());
        // The parent draws with the same painter that Qt goes on using for the next items. Saving
        // and restoring around the call keeps the parent's pens, fonts and clipping out of them.
        // The device context lasts only for this call, so the parent must not keep it.
        p->save();
        HDC dc = QtCreatePainterDC(p, QRect(QPoint(0, 0), p->device() ? QSize(p->device()->width(), p->device()->height()) : QSize()));
        dis.hDC = dc;
        ::SendMessage(win->parent->h, WM_DRAWITEM, win->id, reinterpret_cast<LPARAM>(&dis));
        ::DeleteDC(dc);
        p->restore();
    }
    // For the variable style the parent is asked again for the item in question, with itemHeight
    // offered as the starting value. In the fixed style the height from MeasureFixed or
    // LB_SETITEMHEIGHT is used and no message is sent.
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        int h = itemHeight;
        if (variable && win && win->parent) {
            MEASUREITEMSTRUCT mis;
            mis.CtlType = ctlType;
            mis.CtlID = static_cast<UINT>(win->id);
            mis.itemID = static_cast<UINT>(index.row());
            mis.itemHeight = static_cast<UINT>(itemHeight);
            mis.itemData = static_cast<ULONG_PTR>(index.data(Qt::UserRole).toLongLong());
            ::SendMessage(win->parent->h, WM_MEASUREITEM, win->id, reinterpret_cast<LPARAM>(&mis));
            h = static_cast<int>(mis.itemHeight);
        }
        return QSize(opt.rect.width(), h);
    }
    // the fixed height is asked for once, when the control is made
    void MeasureFixed(const QFont& f)
    {
        // The font's height plus 2 is the height that stands if there is no parent to ask or the
        // parent leaves the structure alone.
        itemHeight = QFontMetrics(f).height() + 2;
        if (!win || !win->parent) return;
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ctlType;
        mis.CtlID = static_cast<UINT>(win->id);
        mis.itemHeight = static_cast<UINT>(itemHeight);
        ::SendMessage(win->parent->h, WM_MEASUREITEM, win->id, reinterpret_cast<LPARAM>(&mis));
        // A height of 0 from the parent would leave rows that cannot be seen or clicked, so at
        // least 1 is kept.
        itemHeight = std::max(1, static_cast<int>(mis.itemHeight));
    }
};

// A list box over QListWidget, which holds the items; the 64-bit item value lives under
// Qt::UserRole, where the owner-draw delegate reads it too. Changes made by messages raise
// programmatic, so only the user's own selection reaches the parent as LBN_SELCHANGE.
class ListBoxControl : public Control
{
public:
    using Control::Control;
    QListWidget* Lw() const { return static_cast<QListWidget*>(widget); }
    bool Multi() const { return win->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
    QWidget* CreateWidget(QWidget* host) override
    {
        auto* l = new QListWidget(host);
        // The order of the tests decides when several style bits are set: LBS_NOSEL comes first,
        // then the extended style, then the plain multiple one.
        l->setSelectionMode((win->style & LBS_NOSEL)        ? QAbstractItemView::NoSelection
                            : (win->style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                            : (win->style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                            : QAbstractItemView::SingleSelection);
        l->setFrameShape((win->exStyle & WS_EX_CLIENTEDGE) || (win->style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        // Uniform sizes let the view measure one item and use that for the rest. With the variable
        // owner-draw style the rows differ, so the shortcut must be off.
        l->setUniformItemSizes(!(win->style & LBS_OWNERDRAWVARIABLE));
        l->setFocusPolicy(Qt::StrongFocus);
        if (win->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
            m_draw = new OwnerDrawDelegate(l, win, ODT_LISTBOX);
            m_draw->variable = win->style & LBS_OWNERDRAWVARIABLE;
            // The height must be asked for before the delegate goes to the list, so that the first
            // layout already has it. The parent therefore gets WM_MEASUREITEM while the control is
            // still being created.
            m_draw->MeasureFixed(l->font());
            l->setItemDelegate(m_draw);
        }
        connect(l, &QListWidget::itemSelectionChanged, this, [this] {
            if (programmatic) return;
            if (win->style & LBS_NOTIFY) NotifyParent(LBN_SELCHANGE);
        });
        connect(l, &QListWidget::itemDoubleClicked, this, [this] {
            if (win->style & LBS_NOTIFY) NotifyParent(LBN_DBLCLK);
        });
        return l;
    }
    QStringList Texts() const
    {
        QStringList s;
        for (int i = 0; i < Lw()->count(); ++i) s << Lw()->item(i)->text();
        return s;
    }
    // Inserts and returns the position really used; -1 or a position past the end means append.
    // The counter is raised because inserting a row can move the view's current item.
    int Insert(int at, const QString& s)
    {
        ++programmatic;
        int n = Lw()->count();
        if (at < 0 || at > n) at = n;
        Lw()->insertItem(at, s);
        --programmatic;
        return at;
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        // The count is taken before the message acts. After a deletion the new count is therefore
        // n - 1, and an added string without sorting goes to position n.
        int n = Lw()->count();
        int i = static_cast<int>(static_cast<INT_PTR>(wp));
        switch (msg) {
        case LB_ADDSTRING: {
            QString s = Arg(lp);
            int at = n;
            if (win->style & LBS_SORT) {
                // Finds the sorted place by walking past entries that compare less or equal,
                // ignoring case. New duplicates so land after the old ones: adding "pear" to
                // "apple", "Pear" gives index 2.
                at = 0;
                while (at < n && Lw()->item(at)->text().compare(s, Qt::CaseInsensitive) <= 0) ++at;
            }
            return Insert(at, s);
        }
        case LB_INSERTSTRING: return Insert(i, Arg(lp));
        case LB_DELETESTRING:
            if (i < 0 || i >= n) return LB_ERR;
            ++programmatic;
            // takeItem only detaches the item and leaves it to the caller, so it must be deleted
            // here.
            delete Lw()->takeItem(i);
            --programmatic;
            return n - 1;
        case LB_RESETCONTENT:
            ++programmatic;
            Lw()->clear();
            --programmatic;
            return 0;
        case LB_GETCOUNT: return n;
        case LB_GETCURSEL: {
            // With multiple selection the message means the item with the caret. In a
            // single-selection box the selected item is asked for instead, because a list can have
            // a current row with nothing selected.
            if (Multi()) return Lw()->currentRow();
            auto sel = Lw()->selectedItems();
            return sel.isEmpty() ? LB_ERR : Lw()->row(sel.front());
        }
        case LB_SETCURSEL:
            if (Multi()) return LB_ERR;
            ++programmatic;
            if (i < 0 || i >= n) {
                Lw()->clearSelection();
                Lw()->setCurrentRow(-1);
                --programmatic;
                return i == -1 ? 0 : LB_ERR;
            }
            Lw()->setCurrentRow(i);
            Lw()->scrollToItem(Lw()->item(i));
            --programmatic;
            return i;
        case LB_GETSEL:
            if (i < 0 || i >= n) return LB_ERR;
            return Lw()->item(i)->isSelected() ? 1 : 0;
        case LB_SETSEL: {
            // In this message the index comes in lp and the new state in wp, the reverse of the
            // usual order, so i is not used. An index of -1 addresses all items.
            int idx = static_cast<int>(lp);
            ++programmatic;
            if (idx == -1)
                for (int k = 0; k < n; ++k) Lw()->item(k)->setSelected(wp != 0);
            else if (idx >= 0 && idx < n)
                Lw()->item(idx)->setSelected(wp != 0);
            --programmatic;
            return idx < n ? 0 : LB_ERR;
        }
        case LB_GETSELCOUNT: return Multi() ? Lw()->selectedItems().size() : LB_ERR;
        case LB_GETSELITEMS: {
            int* out = reinterpret_cast<int*>(lp);
            int c = 0;
            // Here wp, and so i, is the size of the caller's array. The loop stops when the array
            // is full, so the result is the smaller of the array size and the number selected.
            for (int k = 0; k < n && c < i; ++k)
                if (Lw()->item(k)->isSelected()) out[c++] = k;
            return c;
        }
        case LB_GETTEXT: return i < 0 || i >= n ? LB_ERR : CopyOutUnbounded(Lw()->item(i)->text(), lp);
        case LB_GETTEXTLEN: return i < 0 || i >= n ? LB_ERR : static_cast<LRESULT>(U16(Lw()->item(i)->text()).size());
        case LB_GETITEMDATA: return i < 0 || i >= n ? LB_ERR : Lw()->item(i)->data(Qt::UserRole).toLongLong();
        case LB_SETITEMDATA:
            if (i < 0 || i >= n) return LB_ERR;
            Lw()->item(i)->setData(Qt::UserRole, static_cast<qlonglong>(lp));
            return 0;
        case LB_FINDSTRING: return FindIn(Texts(), i, Arg(lp), false);
        case LB_FINDSTRINGEXACT: return FindIn(Texts(), i, Arg(lp), true);
        case LB_SELECTSTRING: {
            int k = FindIn(Texts(), i, Arg(lp), false);
            // Selecting by way of LB_SETCURSEL reuses its scrolling and its silence towards the
            // parent. The result is the index found, not the inner call's answer.
            if (k >= 0) Proc(LB_SETCURSEL, static_cast<WPARAM>(k), 0, handled);
            handled = true;
            return k;
        }
        case LB_GETTOPINDEX: {
            // itemAt takes viewport coordinates; a point just inside the corner hits the first
            // visible row. No item there, as in an empty list, gives 0.
            QListWidgetItem* it = Lw()->itemAt(2, 2);
            return it ? Lw()->row(it) : 0;
        }
        case LB_SETTOPINDEX:
            if (i < 0 || i >= n) return LB_ERR;
            Lw()->scrollToItem(Lw()->item(i), QAbstractItemView::PositionAtTop);
            return 0;
        case LB_GETITEMHEIGHT:
            if (m_draw) return m_draw->itemHeight;
            return n ? Lw()->visualItemRect(Lw()->item(0)).height() : Lw()->fontMetrics().height() + 2;
        case LB_SETITEMHEIGHT:
            if (m_draw) {
                // The height applies only to owner-drawn lists, whose delegate reports it to the
                // view. The items must be laid out again, because the view keeps the sizes it
                // asked for earlier.
                m_draw->itemHeight = std::max(1, static_cast<int>(LOWORD(lp)));
                Lw()->doItemsLayout();
            }
            return 0;
        case LB_GETITEMRECT: {
            if (i < 0 || i >= n || !lp) return LB_ERR;
            QRect r = Lw()->visualItemRect(Lw()->item(i));
            // visualItemRect measures from the viewport, which lies inside the frame, while the
            // sender expects the control's own coordinates. With a frame 1 pixel wide, a first row
            // at (0, 0) is reported at (1, 1).
            QPoint off = Lw()->viewport()->mapTo(Lw(), QPoint(0, 0));
            r.translate(off);
            *reinterpret_cast<RECT*>(lp) = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
            return 0;
        }
        case LB_ITEMFROMPOINT: {
            QPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // The reverse of LB_GETITEMRECT's shift: the point comes in the control's coordinates
            // and itemAt wants the viewport's. A point on no item returns the item count in the
            // low word and 1 in the high word.
            QListWidgetItem* it = Lw()->itemAt(Lw()->viewport()->mapFrom(Lw(), p));
            return it ? Lw()->row(it) : MAKELONG(static_cast<WORD>(n), 1);
        }
        case LB_GETCARETINDEX: return Lw()->currentRow();
        case LB_SETCARETINDEX:
            ++programmatic;
            // With multiple selection the caret moves by itself, and NoUpdate keeps Qt from
            // selecting the row along with it.
            if (Multi()) Lw()->setCurrentRow(i, QItemSelectionModel::NoUpdate);
            else Lw()->setCurrentRow(i);
            --programmatic;
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            if (win->style & LBS_NOTIFY) NotifyParent(LBN_SETFOCUS);
            handled = false;
            return 0;
        case WM_KILLFOCUS:
            if (win->style & LBS_NOTIFY) NotifyParent(LBN_KILLFOCUS);
            handled = false;
            return 0;
        }
        handled = false;
        return 0;
    }
    OwnerDrawDelegate* m_draw = nullptr;
};

// ---- combo boxes -----------------------------------------------------------------------------

class OwnerDrawCombo : public QComboBox
{
public:
    OwnerDrawCombo(QWidget* parent, Window* w) : QComboBox(parent), win(w) {}
    Window* win;
    void paintEvent(QPaintEvent* e) override
    {
        // an editable box shows its text in the edit field; only the list is drawn by the owner
        if (isEditable()) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // Clearing the text in the style option, not in the box, stops the style from drawing it
        // under the parent's picture.
        opt.currentText.clear();
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        if (!win || !win->parent || currentIndex() < 0) return;
        QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(win->id);
        dis.itemID = static_cast<UINT>(currentIndex());
        dis.itemAction = ODA_DRAWENTIRE;
        // ODS_COMBOBOXEDIT lets the parent tell the closed field from a row of the list. A focused
        // field is also reported as selected, so that the parent draws it highlighted.
        dis.itemState = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_FOCUS | ODS_SELECTED : 0) | (!isEnabled() ? ODS_DISABLED : 0);
        dis.hwndItem = win->h;
        dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        dis.itemData = static_cast<ULONG_PTR>(itemData(currentIndex()).toLongLong());
        HDC dc = QtCreatePainterDC(&p, rect());
        dis.hDC = dc;
        ::SendMessage(win->parent->h, WM_DRAWITEM, win->id, reinterpret_cast<LPARAM>(&dis));
        ::DeleteDC(dc);
    }
};

// A combo box over QComboBox. An editable box has a text that need not match an entry, so the
// methods handle the index and the edit text separately. m_cur remembers the index given by
// SetCur, for putting back after Qt moves it.
class ComboControl : public Control
{
public:
    using Control::Control;
    QComboBox* C() const { return static_cast<QComboBox*>(widget); }
    // The low two bits hold the kind as a number: 1 simple, 2 drop-down, 3 drop-down list. Only
    // kind 3 has no edit field.
    DWORD Kind() const { return win->style & 3; }
    QWidget* CreateWidget(QWidget* host) override
    {
        bool owner = win->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
        QComboBox* c = owner ? new OwnerDrawCombo(host, win) : new QComboBox(host);
        c->setEditable(Kind() != CBS_DROPDOWNLIST);
        if (owner) {
            m_draw = new OwnerDrawDelegate(c, win, ODT_COMBOBOX);
            m_draw->variable = win->style & CBS_OWNERDRAWVARIABLE;
            m_draw->MeasureFixed(c->font());
            c->setItemDelegate(m_draw);
        }
        // By default Qt adds the typed text to the list when Return is pressed. The entries must
        // change by messages only, or the indexes held by the parent would shift.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMaxVisibleItems(20);
        c->setFocusPolicy(Qt::StrongFocus);
        // activated is emitted for the user's choice and not for setCurrentIndex, so this handler
        // needs no test of programmatic. It also comes when the user picks the entry that was
        // current already.
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] {
            NotifyParent(CBN_SELCHANGE);
            NotifyParent(CBN_SELENDOK);
        });
        if (c->lineEdit()) {
            connect(c->lineEdit(), &QLineEdit::textEdited, this, [this] {
                NotifyParent(CBN_EDITUPDATE);
                NotifyParent(CBN_EDITCHANGE);
            });
        }
        return c;
    }
    // Gives the widget's natural height, that of the closed box, or -1 while there is no widget to
    // ask.
    int FixedHeight() const override
    {
        // a simple box's list opens below its edit field like a drop-down's
        return widget ? widget->sizeHint().height() : -1;
    }
    QStringList Texts() const
    {
        QStringList s;
        for (int i = 0; i < C()->count(); ++i) s << C()->itemText(i);
        return s;
    }
    int Insert(int at, const QString& s)
    {
        ++programmatic;
        int n = C()->count();
        if (at < 0 || at > n) at = n;
        // SetCur below empties the edit field when there is no selection, so what was typed is
        // saved here and put back afterwards.
        QString edit = C()->isEditable() ? C()->currentText() : QString();
        int cur = m_cur;
        C()->insertItem(at, s);
        // An entry put at or before the remembered one moves it down by one. With 2 remembered,
        // inserting at 1 makes it 3, and inserting at 3 leaves it at 2.
        if (cur >= at) cur++;
        // Qt selects the first entry added to an empty box by itself. Setting the remembered index
        // again undoes that, so a box without a selection stays without one.
        SetCur(cur);
        if (C()->isEditable() && cur < 0) C()->setEditText(edit);
        --programmatic;
        return at;
    }
    // Sets the remembered index and the widget's together. An index of -1 means no selection, and
    // then an editable box also loses its text.
    void SetCur(int i)
    {
        ++programmatic;
        m_cur = i;
        C()->setCurrentIndex(i);
        if (i < 0 && C()->isEditable()) C()->setEditText(QString());
        --programmatic;
    }
    int Cur() const { return C()->currentIndex(); }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        int n = C()->count();
        int i = static_cast<int>(static_cast<INT_PTR>(wp));
        switch (msg) {
        case CB_ADDSTRING: {
            QString s = Arg(lp);
            int at = n;
            if (win->style & CBS_SORT) {
                at = 0;
                while (at < n && C()->itemText(at).compare(s, Qt::CaseInsensitive) <= 0) ++at;
            }
            return Insert(at, s);
        }
        case CB_INSERTSTRING: return Insert(i, Arg(lp));
        case CB_DELETESTRING:
            if (i < 0 || i >= n) return CB_ERR;
            ++programmatic;
            C()->removeItem(i);
            // Qt chooses the current index after a removal, so the remembered one is read back
            // from the widget instead of being worked out.
            m_cur = C()->currentIndex();
            --programmatic;
            return n - 1;
        case CB_RESETCONTENT:
            ++programmatic;
            C()->clear();
            m_cur = -1;
            if (C()->isEditable()) C()->setEditText(QString());
            --programmatic;
            return 0;
        case CB_GETCOUNT: return n;
        case CB_GETCURSEL: {
            int c = Cur();
            // an edited text that is not an entry means no selection
            if (c >= 0 && C()->isEditable() && C()->currentText() != C()->itemText(c)) return CB_ERR;
            return c < 0 ? CB_ERR : c;
        }
        case CB_SETCURSEL:
            if (i < 0 || i >= n) {
                SetCur(-1);
                return CB_ERR;
            }
            SetCur(i);
            return i;
        case CB_GETLBTEXT: return i < 0 || i >= n ? CB_ERR : CopyOutUnbounded(C()->itemText(i), lp);
        case CB_GETLBTEXTLEN: return i < 0 || i >= n ? CB_ERR : static_cast<LRESULT>(U16(C()->itemText(i)).size());
        case CB_GETITEMDATA: return i < 0 || i >= n ? CB_ERR : C()->itemData(i).toLongLong();
        case CB_SETITEMDATA:
            if (i < 0 || i >= n) return CB_ERR;
            C()->setItemData(i, static_cast<qlonglong>(lp));
            return 0;
        case CB_FINDSTRING: return FindIn(Texts(), i, Arg(lp), false);
        case CB_FINDSTRINGEXACT: return FindIn(Texts(), i, Arg(lp), true);
        case CB_SELECTSTRING: {
            int k = FindIn(Texts(), i, Arg(lp), false);
            if (k >= 0) SetCur(k);
            return k;
        }
        case CB_SHOWDROPDOWN:
            if (wp) C()->showPopup();
            else C()->hidePopup();
            return TRUE;
        case CB_GETDROPPEDSTATE: return C()->view() && C()->view()->isVisible();
        case CB_LIMITTEXT:
            // A limit of 0 means the largest one, and 32767 is the maximum length a QLineEdit has
            // by default.
            if (C()->lineEdit()) C()->lineEdit()->setMaxLength(wp ? static_cast<int>(wp) : 32767);
            return TRUE;
        case CB_SETEDITSEL:
            if (C()->lineEdit()) {
                // Start and end come as signed 16-bit halves of lp. On a text of length 5, (0, -1)
                // becomes 0 to 5 and selects everything; a start of -1 is set equal to the end,
                // which leaves just a caret.
                int a = static_cast<SHORT>(LOWORD(lp)), b = static_cast<SHORT>(HIWORD(lp));
                int len = static_cast<int>(C()->lineEdit()->text().size());
                if (b < 0 || b > len) b = len;
                if (a < 0) a = b;
                C()->lineEdit()->setSelection(a, b - a);
            }
            return TRUE;
        case CB_GETITEMHEIGHT: return C()->fontMetrics().height() + 2;
        case CB_SETITEMHEIGHT: return 0;
        case CB_SETDROPPEDWIDTH: C()->view()->setMinimumWidth(i); return i;
        case WM_SETTEXT:
            ++programmatic;
            if (C()->isEditable()) C()->setEditText(Arg(lp));
            else {
                // A box without an edit field can only show one of its entries, so setting the
                // text means choosing the entry with that whole text, ignoring case. If there is
                // none, the selection stays and CB_ERR is returned.
                int k = C()->findText(Arg(lp), Qt::MatchFixedString);
                if (k < 0) {
                    // This early return has to lower the counter itself. Left raised, it would
                    // make later changes look like the program's own.
                    --programmatic;
                    return CB_ERR;
                }
                SetCur(k);
            }
            --programmatic;
            return TRUE;
        case WM_GETTEXT: return CopyOut(C()->currentText(), wp, lp);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(U16(C()->currentText()).size());
        // While the list is open the box claims all keys, so Return and Escape act on the list and
        // do not close the dialog.
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | (C()->view()->isVisible() ? DLGC_WANTALLKEYS : 0);
        case WM_SETFOCUS:
            NotifyParent(CBN_SETFOCUS);
            handled = false;
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(CBN_KILLFOCUS);
            handled = false;
            return 0;
        }
        handled = false;
        return 0;
    }
    int m_cur = -1;
    OwnerDrawDelegate* m_draw = nullptr;
};

// ---- scroll bars -----------------------------------------------------------------------------

class ScrollBarControl : public Control
{
public:
    using Control::Control;
    QWidget* CreateWidget(QWidget* host) override
    {
        auto* b = new QScrollBar((win->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
        // The address of state is handed to the setup, so state is a member and lives as long as
        // the control. The sync afterwards brings the new widget in line with it.
        SetupScrollBar(win, b, SB_CTL, &state);
        SyncScrollBar(&state);
        return b;
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        switch (msg) {
        case SBM_SETPOS: return ::SetScrollPos(win->h, SB_CTL, static_cast<int>(wp), static_cast<BOOL>(lp));
        case SBM_GETPOS: return state.si.nPos;
        case SBM_SETRANGE: ::SetScrollRange(win->h, SB_CTL, static_cast<int>(wp), static_cast<int>(lp), FALSE); return 0;
        case SBM_GETRANGE:
            if (wp) *reinterpret_cast<int*>(wp) = state.si.nMin;
            if (lp) *reinterpret_cast<int*>(lp) = state.si.nMax;
            return 0;
        case SBM_SETSCROLLINFO: return ::SetScrollInfo(win->h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp), static_cast<BOOL>(wp));
        case SBM_GETSCROLLINFO: return ::GetScrollInfo(win->h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
        }
        handled = false;
        return 0;
    }
    ScrollBarState state;
};

// Gives the scroll data of a window whose control is a ScrollBarControl and null for other
// windows, including one with no control. The pointer belongs to the control and must not outlive
// it.
ScrollBarState* ControlScrollState(Window* w)
{
    auto* c = w && w->control ? dynamic_cast<ScrollBarControl*>(w->control.get()) : nullptr;
    return c ? &c->state : nullptr;
}

// ---- up-down ---------------------------------------------------------------------------------

std::function<DWORD()> g_upDownClock;
// The current time in milliseconds for the up-down control: from the clock set by
// AfxSetUpDownClock, or from the system tick count when none is set.
DWORD UpDownNow() { return g_upDownClock ? g_upDownClock() : win32::GetTickCount(); }

class UpDownWidget : public QWidget
{
public:
    UpDownWidget(QWidget* parent, bool horz) : QWidget(parent)
    {
        up = new QToolButton(this);
        down = new QToolButton(this);
        up->setArrowType(horz ? Qt::RightArrow : Qt::UpArrow);
        down->setArrowType(horz ? Qt::LeftArrow : Qt::DownArrow);
        for (auto* b : {up, down}) {
            b->setAutoRepeat(true);
            b->setAutoRepeatDelay(400);
            // A held arrow starts repeating after 400 ms and then clicks about every 60 ms, some
            // 16 times a second. Each repeat emits clicked, and so becomes a step of its own.
            b->setAutoRepeatInterval(60);
            // The arrows never take the keyboard focus, so it stays in the buddy edit while the
            // user clicks them.
            b->setFocusPolicy(Qt::NoFocus);
        }
        QBoxLayout* lay = horz ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        // Up means right in a horizontal control, so it goes last in the row, but it comes first
        // in a column.
        if (horz) {
            lay->addWidget(down);
            lay->addWidget(up);
        } else {
            lay->addWidget(up);
            lay->addWidget(down);
        }
    }
    QToolButton* up;
    QToolButton* down;
};

// An up-down control that steps a number and, with UDS_SETBUDDYINT, shows it in a neighbouring
// window, the buddy. Step is the centre: it reads the buddy, asks the parent, limits the result,
// writes the buddy and reports a scroll. m_pos is the last accepted number; the buddy's text may
// be ahead of it when the user has typed.
class UpDownControl : public Control
{
public:
    using Control::Control;
    QWidget* CreateWidget(QWidget* host) override
    {
        auto* u = new UpDownWidget(host, win->style & UDS_HORZ);
        // An arrow button passes true, so its step is multiplied by the acceleration table. The
        // arrow keys in eventFilter leave it out and move by one.
        connect(u->up, &QToolButton::clicked, this, [this] { Step(+1, true); });
        connect(u->down, &QToolButton::clicked, this, [this] { Step(-1, true); });
        connect(u->up, &QToolButton::pressed, this, [this] { m_pressedAt = UpDownNow(); });
        connect(u->down, &QToolButton::pressed, this, [this] { m_pressedAt = UpDownNow(); });
        connect(u->up, &QToolButton::released, this, [this] { EndScroll(); });
        connect(u->down, &QToolButton::released, this, [this] { EndScroll(); });
        // Waits for the event loop, when the creating code has finished and may have named a buddy
        // by message. With this object as the context, the call is dropped if the control is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { AutoBuddy(); });
        return u;
    }
    // Takes the window just before this one in the order of siblings as the buddy. A buddy that
    // has been set already is kept.
    void AutoBuddy()
    {
        if (!(win->style & UDS_AUTOBUDDY) || m_buddy || !win->parent) return;
        HWND prev = ::GetWindow(win->h, GW_HWNDPREV);
        if (prev) SetBuddy(prev);
    }
    // Stores the buddy even when it is no window known here; reading and showing then fall back on
    // m_pos. The steps go in order: lay the two out side by side, watch the buddy's keys, and
    // write the position into it.
    void SetBuddy(HWND b)
    {
        m_buddy = b;
        Window* bw = W(b);
        if (!bw) return;
        if (win->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
            RECT r;
            ::GetWindowRect(b, &r);
            POINT tl{r.left, r.top};
            ::ScreenToClient(win->parent->h, &tl);
            int bwid = r.right - r.left, bh = r.bottom - r.top;
            // The control takes its room from the buddy, so the pair keeps the buddy's old
            // outline. A buddy at x 10 and 100 wide with an arrow strip of 16 becomes 84 wide, and
            // a right-aligned strip starts at 94. At least 16 pixels are taken, however narrow the
            // control was made.
            int mine = std::max(16, static_cast<int>(win->host->width()));
            if (win->style & UDS_ALIGNRIGHT) {
                ::SetWindowPos(b, nullptr, tl.x, tl.y, bwid - mine, bh, SWP_NOZORDER | SWP_NOACTIVATE);
                ::SetWindowPos(win->h, nullptr, tl.x + bwid - mine, tl.y, mine, bh, SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                ::SetWindowPos(b, nullptr, tl.x + mine, tl.y, bwid - mine, bh, SWP_NOZORDER | SWP_NOACTIVATE);
                ::SetWindowPos(win->h, nullptr, tl.x, tl.y, mine, bh, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        if ((win->style & UDS_ARROWKEYS) && bw->control && bw->control->widget) bw->control->widget->installEventFilter(this);
        if (win->style & UDS_SETBUDDYINT) ShowPos();
    }
    // Sees the buddy's events before the buddy does. Up and Down become one step and an
    // end-of-scroll message, and returning true keeps them from moving the caret; other events
    // pass through untouched.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Up) {
                Step(+1);
                EndScroll();
                return true;
            }
            if (k->key() == Qt::Key_Down) {
                Step(-1);
                EndScroll();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
    // Returns the number in the buddy, or m_pos when there is no buddy to read. ok turns false
    // only when the buddy's text is not a number, and the caller then decides whether m_pos will
    // do.
    int ReadBuddy(bool* ok) const
    {
        *ok = true;
        if (!(win->style & UDS_SETBUDDYINT) || !W(m_buddy)) return m_pos;
        QString t = QStr(GetWindowTextString(m_buddy).str());
        // ShowPos groups the digits with commas and the user may type the separator of the local
        // language, so both are removed before parsing: "1,234" is read as 1234.
        t.remove(QLocale().groupSeparator());
        t.remove(',');
        bool good = false;
        int v = t.trimmed().toInt(&good, m_base);
        if (!good) {
            *ok = false;
            return m_pos;
        }
        return v;
    }
    // Writes m_pos to the buddy in a form that ReadBuddy can take in again. In base 10, 1234
    // becomes "1,234", or "1234" with UDS_NOTHOUSANDS; in base 16, 255 becomes "0xFF".
    void ShowPos()
    {
        if (!(win->style & UDS_SETBUDDYINT) || !W(m_buddy)) return;
        QString t = QString::number(m_pos, m_base);
        if (m_base == 16) t = "0x" + t.toUpper();
        else if (!(win->style & UDS_NOTHOUSANDS) && std::abs(m_pos) >= 1000) t = QLocale(QLocale::English).toString(m_pos);
        ::SetWindowText(m_buddy, U16(t).c_str());
    }
    // the step of a held arrow, by the acceleration table
    int Increment() const
    {
        if (m_accel.empty()) return 1;
        // Whole seconds since m_pressedAt. The subtraction is unsigned, so it stays right when the
        // tick count runs over to 0.
        DWORD held = (UpDownNow() - m_pressedAt) / 1000;
        // The table is sorted by time, so the last entry that has been reached wins. With entries
        // (0 s, 1), (2 s, 5) and (5 s, 20), a time of 3 s gives 5. The first entry serves as the
        // start even if its time is not up yet.
        UINT inc = m_accel.front().nInc;
        for (const UDACCEL& a : m_accel)
            if (a.nSec <= held) inc = a.nInc;
        // A table may hold 0 or a value too large for an int; the limits keep the step at 1 or
        // more and positive.
        return static_cast<int>(std::clamp<UINT>(inc, 1, 0x7FFFFFFF));
    }
    // Moves the position by dir, +1 for the up arrow and -1 for the down arrow. Reading comes
    // first, asking the parent second and storing last, so a refusal leaves the buddy's text
    // alone.
    void Step(int dir, bool held = false)
    {
        if (held) dir *= Increment();
        bool ok;
        int cur = ReadBuddy(&ok);
        // What the user typed becomes the starting point, brought into the range first. With range
        // 0 to 10 and "50" typed, the up arrow starts from 10. Unreadable text is ignored and the
        // last position is used. The bounds are sorted because std::clamp needs the lower one
        // first.
        if (ok) m_pos = std::clamp(cur, std::min(m_min, m_max), std::max(m_min, m_max));
        // a range whose minimum is above its maximum turns the arrows round
        int delta = m_min <= m_max ? dir : -dir;
        NMUPDOWN nm;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = m_pos;
        nm.iDelta = delta;
        // The parent may refuse the step by returning nonzero, or change nm.iDelta in the
        // structure. The new position is computed from nm afterwards for that reason, not from
        // delta.
        if (NotifyParentNM(&nm.hdr)) return;
        int lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
        int np = m_pos + nm.iDelta;
        // Past an end the position stops there, or with UDS_WRAP jumps to the other end. In 0 to
        // 9, a step up from 9 gives 10 and so 0 with wrapping, 9 without it.
        if (np > hi) np = (win->style & UDS_WRAP) ? lo : hi;
        if (np < lo) np = (win->style & UDS_WRAP) ? hi : lo;
        // At the end of a range without wrapping nothing has changed, so the buddy is not
        // rewritten and the parent gets no scroll message.
        if (np == m_pos && !(win->style & UDS_WRAP)) return;
        m_pos = np;
        ShowPos();
        Scroll(SB_THUMBPOSITION, m_pos);
    }
    void EndScroll() { Scroll(SB_ENDSCROLL, m_pos); }
    // Reports to the parent as a scroll bar would, horizontally or vertically by style. The
    // message has 16 bits for the position, so a parent using a wider range should ask with
    // UDM_GETPOS32.
    void Scroll(UINT code, int pos)
    {
        if (!win->parent) return;
        UINT m = (win->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        ::SendMessage(win->parent->h, m, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(win->h));
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        switch (msg) {
        case UDM_SETRANGE:
            // The maximum comes in the low word and the minimum in the high one, both signed;
            // UDM_GETRANGE packs them the same way. UDM_SETRANGE32 has them the other way round,
            // minimum first, in wp.
            m_max = static_cast<SHORT>(LOWORD(lp));
            m_min = static_cast<SHORT>(HIWORD(lp));
            return 0;
        case UDM_SETRANGE32:
            m_min = static_cast<int>(wp);
            m_max = static_cast<int>(lp);
            return 0;
        case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(m_max), static_cast<WORD>(m_min));
        case UDM_GETRANGE32:
            if (wp) *reinterpret_cast<int*>(wp) = m_min;
            if (lp) *reinterpret_cast<int*>(lp) = m_max;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            int old = m_pos;
            int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lp)) : static_cast<int>(lp);
            m_pos = std::clamp(v, std::min(m_min, m_max), std::max(m_min, m_max));
            ShowPos();
            return old;
        }
        case UDM_GETPOS: {
            bool ok;
            int v = ReadBuddy(&ok);
            // The high word is the error flag: 1 says that the buddy's text was no number and the
            // low word is the last good position.
            return MAKELONG(static_cast<WORD>(ok ? v : m_pos), ok ? 0 : 1);
        }
        case UDM_GETPOS32: {
            bool ok;
            int v = ReadBuddy(&ok);
            if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
            return ok ? v : m_pos;
        }
        case UDM_SETBUDDY: {
            HWND old = m_buddy;
            SetBuddy(reinterpret_cast<HWND>(wp));
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(m_buddy);
        case UDM_SETBASE: {
            int old = m_base;
            // Only bases 10 and 16 are taken; another value leaves the base as it was. ShowPos
            // depends on there being just these two.
            if (wp == 10 || wp == 16) m_base = static_cast<int>(wp);
            return old;
        }
        case UDM_GETBASE: return m_base;
        case UDM_SETACCEL: {
            auto* table = reinterpret_cast<const UDACCEL*>(lp);
            // Refuses an empty table and one of more than 64 entries before touching the pointer's
            // data, and keeps the old table then.
            if (!table || wp == 0 || wp > 64) return FALSE;
            m_accel.assign(table, table + wp);
            // Increment takes the last entry whose time has come, so the order by time is
            // required. A stable sort keeps entries with equal times in the sender's order, and
            // the later one wins.
            std::stable_sort(m_accel.begin(), m_accel.end(),
                             [](const UDACCEL& a, const UDACCEL& b) { return a.nSec < b.nSec; });
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* table = reinterpret_cast<UDACCEL*>(lp);
            // Without a table the step is 1 from the start, and the answer shows just that as a
            // single entry. The full number of entries is returned even if the caller's array was
            // too small to take them.
            std::vector<UDACCEL> shown = m_accel.empty() ? std::vector<UDACCEL>{UDACCEL{0, 1}} : m_accel;
            if (table)
                for (size_t i = 0; i < shown.size() && i < wp; ++i) table[i] = shown[i];
            return static_cast<LRESULT>(shown.size());
        }
        case WM_GETDLGCODE: return 0;
        }
        handled = false;
        return 0;
    }
    // the platform's default range runs from 100 down to 0
    int m_min = 100, m_max = 0, m_pos = 0, m_base = 10;
    std::vector<UDACCEL> m_accel;
    // The time of an arrow button's last pressed signal, in UpDownNow's milliseconds.
    DWORD m_pressedAt = 0;
    // The buddy's handle, not a pointer to its window. The methods look it up again through W() at
    // the time of use.
    HWND m_buddy = nullptr;
};

// ---- progress, trackbar ----------------------------------------------------------------------

class ProgressControl : public Control
{
public:
    using Control::Control;
    QProgressBar* P() const { return static_cast<QProgressBar*>(widget); }
    QWidget* CreateWidget(QWidget* host) override
    {
        auto* p = new QProgressBar(host);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        p->setOrientation((win->style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        return p;
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        int old = m_pos;
        switch (msg) {
        case PBM_SETRANGE: {
            LRESULT r = MAKELONG(static_cast<WORD>(m_min), static_cast<WORD>(m_max));
            // The halves are read as unsigned words, so this message covers 0 to 65535.
            // PBM_SETRANGE32 takes full integers, negative ones included.
            m_min = LOWORD(lp), m_max = HIWORD(lp);
            Apply();
            return r;
        }
        case PBM_SETRANGE32: {
            LRESULT r = MAKELONG(static_cast<WORD>(m_min), static_cast<WORD>(m_max));
            m_min = static_cast<int>(wp), m_max = static_cast<int>(lp);
            Apply();
            return r;
        }
        case PBM_GETRANGE:
            if (lp) {
                reinterpret_cast<int*>(lp)[0] = m_min;
                reinterpret_cast<int*>(lp)[1] = m_max;
            }
            return wp ? m_min : m_max;
        case PBM_SETPOS: m_pos = static_cast<int>(wp); Apply(); return old;
        case PBM_DELTAPOS: m_pos += static_cast<int>(wp); Apply(); return old;
        case PBM_SETSTEP: {
            int s = m_step;
            m_step = static_cast<int>(wp);
            return s;
        }
        case PBM_STEPIT:
            m_pos += m_step;
            // Passing the end starts the bar again from the beginning, carrying the excess over.
            // With range 0 to 100 and step 10, a step from 95 gives 105 and then 5.
            if (m_pos > m_max) m_pos = m_min + (m_pos - m_max);
            Apply();
            return old;
        case PBM_GETPOS: return m_pos;
        case PBM_SETMARQUEE:
            // A range of 0 to 0 is Qt's sign for a busy bar without a value. m_min and m_max are
            // left alone, so the next Apply brings the real range back and ends the busy display.
            if (wp) P()->setRange(0, 0);
            else Apply();
            return TRUE;
        }
        handled = false;
        return 0;
    }
    // Limits the position, then sets the range before the value, since QProgressBar ignores a
    // value outside its current range. The bounds are sorted first because std::clamp needs them
    // in order.
    void Apply()
    {
        m_pos = std::clamp(m_pos, std::min(m_min, m_max), std::max(m_min, m_max));
        P()->setRange(m_min, m_max);
        P()->setValue(m_pos);
    }
    int m_min = 0, m_max = 100, m_pos = 0, m_step = 10;
};

// A trackbar over QSlider. The slider itself holds the range, position and step sizes, so the
// messages read and write it directly, and the user's movements go to the parent as scroll
// messages.
class TrackbarControl : public Control
{
public:
    using Control::Control;
    QSlider* S() const { return static_cast<QSlider*>(widget); }
    QWidget* CreateWidget(QWidget* host) override
    {
        auto* s = new QSlider((win->style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
        s->setRange(0, 100);
        s->setPageStep(20);
        s->setSingleStep(1);
        if (!(win->style & TBS_NOTICKS))
            s->setTickPosition((win->style & TBS_BOTH) ? QSlider::TicksBothSides : (win->style & TBS_TOP) ? QSlider::TicksAbove : QSlider::TicksBelow);
        s->setTickInterval((win->style & TBS_AUTOTICKS) ? 1 : 0);
        s->setFocusPolicy(Qt::StrongFocus);
        // A vertical QSlider has its minimum at the bottom; the platform's trackbar has it at the
        // top.
        if (win->style & TBS_VERT) s->setInvertedAppearance(true);
        connect(s, &QAbstractSlider::actionTriggered, this, [this](int a) {
            UINT code = a == QAbstractSlider::SliderSingleStepAdd ? TB_LINEDOWN
                        : a == QAbstractSlider::SliderSingleStepSub ? TB_LINEUP
                        : a == QAbstractSlider::SliderPageStepAdd   ? TB_PAGEDOWN
                        : a == QAbstractSlider::SliderPageStepSub   ? TB_PAGEUP
                        : a == QAbstractSlider::SliderToMinimum     ? TB_TOP
                        : a == QAbstractSlider::SliderToMaximum     ? TB_BOTTOM
                                                                    : 0xFFFF;
            // Dragging also raises an action, SliderMove, which is not in the list above and ends
            // here. The sliderMoved signal reports drags, so sending them from both places would
            // tell the parent twice.
            if (code == 0xFFFF) return;
            // Qt emits actionTriggered before the slider's value is updated. Going through the
            // event loop first makes value() give the new position. Using this object as the
            // context drops the call if the control is gone by then.
            QTimer::singleShot(0, this, [this, code] {
                Scroll(code, S()->value());
                Scroll(TB_ENDTRACK, S()->value());
            });
        });
        connect(s, &QAbstractSlider::sliderMoved, this, [this](int p) { Scroll(TB_THUMBTRACK, p); });
        // The end of a drag sends the final position and then TB_ENDTRACK, so the parent can do
        // costly work once instead of at each TB_THUMBTRACK.
        connect(s, &QAbstractSlider::sliderReleased, this, [this] {
            Scroll(TB_THUMBPOSITION, S()->value());
            Scroll(TB_ENDTRACK, S()->value());
        });
        return s;
    }
    void Scroll(UINT code, int pos)
    {
        if (!win || !win->parent) return;
        UINT m = (win->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        ::SendMessage(win->parent->h, m, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(win->h));
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        // Blocks the slider's signals until Proc returns, so that positions and ranges set by
        // message are not reported to the parent as movements by the user.
        QSignalBlocker b(S());
        switch (msg) {
        case TBM_GETPOS: return S()->value();
        case TBM_SETPOS: S()->setValue(static_cast<int>(lp)); return 0;
        // The minimum is in the low word and the maximum in the high one, both signed. The up-down
        // control's UDM_SETRANGE has them the other way round.
        case TBM_SETRANGE: S()->setRange(static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))); return 0;
        case TBM_SETRANGEMIN: S()->setMinimum(static_cast<int>(lp)); return 0;
        case TBM_SETRANGEMAX: S()->setMaximum(static_cast<int>(lp)); return 0;
        case TBM_GETRANGEMIN: return S()->minimum();
        case TBM_GETRANGEMAX: return S()->maximum();
        case TBM_SETTICFREQ: S()->setTickInterval(static_cast<int>(wp)); return 0;
        case TBM_SETPAGESIZE: {
            int o = S()->pageStep();
            S()->setPageStep(static_cast<int>(lp));
            return o;
        }
        case TBM_GETPAGESIZE: return S()->pageStep();
        case TBM_SETLINESIZE: {
            int o = S()->singleStep();
            S()->setSingleStep(static_cast<int>(lp));
            return o;
        }
        case TBM_GETLINESIZE: return S()->singleStep();
        case TBM_SETTIC:
        case TBM_CLEARTICS: return TRUE;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        }
        handled = false;
        return 0;
    }
};

// ---- tab control -----------------------------------------------------------------------------

class TabWidget : public QWidget
{
public:
    explicit TabWidget(QWidget* parent) : QWidget(parent)
    {
        bar = new QTabBar(this);
        bar->setDrawBase(false);
        bar->setExpanding(false);
        frame = new QFrame(this);
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->lower();
    }
    void resizeEvent(QResizeEvent*) override
    {
        int h = bar->sizeHint().height();
        bar->setGeometry(0, 0, width(), h);
        // The frame starts one pixel inside the strip, so the tabs appear joined to it. With a
        // strip 24 high in a widget 200 high, it starts at 23 and is 177 high.
        frame->setGeometry(0, h - 1, width(), height() - h + 1);
    }
    QTabBar* bar;
    QFrame* frame;
};

// A tab control over TabWidget. m_cur is the selection the parent has agreed to; the tab bar may
// differ from it for a moment, while the parent is being asked about a change.
class TabControl : public Control
{
public:
    using Control::Control;
    TabWidget* T() const { return static_cast<TabWidget*>(widget); }
    QWidget* CreateWidget(QWidget* host) override
    {
        auto* t = new TabWidget(host);
        t->bar->setFocusPolicy(Qt::StrongFocus);
        connect(t->bar, &QTabBar::tabBarClicked, this, [this](int i) { m_clicked = i; });
        connect(t->bar, &QTabBar::currentChanged, this, [this](int i) {
            // Skips changes made by messages and the change back below. Without the second test,
            // returning to the old tab would ask the parent once more.
            if (programmatic || m_reverting) return;
            NMHDR h;
            // Qt reports the change when it has already happened, while the platform asks first.
            // m_cur is still the old tab during TCN_SELCHANGING, so the parent reads the old
            // selection, and a nonzero answer switches the bar back.
            h.code = TCN_SELCHANGING;
            if (NotifyParentNM(&h)) {
                m_reverting = true;
                T()->bar->setCurrentIndex(m_cur);
                m_reverting = false;
                return;
            }
            // Must be set before TCN_SELCHANGE, because a parent usually asks for the current tab
            // in its handler to choose the page to show.
            m_cur = i;
            NMHDR c;
            c.code = TCN_SELCHANGE;
            NotifyParentNM(&c);
        });
        return t;
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        handled = true;
        QTabBar* b = T()->bar;
        int i = static_cast<int>(wp);
        auto* item = reinterpret_cast<TCITEM*>(lp);
        switch (msg) {
        case TCM_INSERTITEM: {
            if (!item) return -1;
            ++programmatic;
            int at = b->insertTab(i, (item->mask & TCIF_TEXT) ? PlainText(item->pszText ? item->pszText : u"") : QString());
            b->setTabData(at, static_cast<qlonglong>((item->mask & TCIF_PARAM) ? item->lParam : 0));
            // The first tab becomes the selected one, as Qt does too, without telling the parent.
            if (b->count() == 1) m_cur = 0;
            b->setCurrentIndex(m_cur);
            --programmatic;
            return at;
        }
        case TCM_SETITEM:
            if (!item || i < 0 || i >= b->count()) return FALSE;
            if (item->mask & TCIF_TEXT) b->setTabText(i, PlainText(item->pszText ? item->pszText : u""));
            if (item->mask & TCIF_PARAM) b->setTabData(i, static_cast<qlonglong>(item->lParam));
            return TRUE;
        case TCM_GETITEM:
            if (!item || i < 0 || i >= b->count()) return FALSE;
            // The sender supplies the buffer and its size in cchTextMax; a longer title is cut to
            // fit and still gets its terminator.
            if ((item->mask & TCIF_TEXT) && item->pszText) CopyOut(b->tabText(i), static_cast<WPARAM>(item->cchTextMax), reinterpret_cast<LPARAM>(item->pszText));
            if (item->mask & TCIF_PARAM) item->lParam = static_cast<LPARAM>(b->tabData(i).toLongLong());
            return TRUE;
        case TCM_DELETEITEM:
            if (i < 0 || i >= b->count()) return FALSE;
            ++programmatic;
            b->removeTab(i);
            // Qt picks the neighbour to select when the current tab goes, and renumbers the rest,
            // so the index is read back from it.
            m_cur = b->currentIndex();
            --programmatic;
            return TRUE;
        case TCM_DELETEALLITEMS:
            ++programmatic;
            while (b->count()) b->removeTab(0);
            m_cur = -1;
            --programmatic;
            return TRUE;
        case TCM_GETITEMCOUNT: return b->count();
        case TCM_GETCURSEL:
        case TCM_GETCURFOCUS: return b->count() ? m_cur : -1;
        case TCM_SETCURSEL:
        case TCM_SETCURFOCUS: {
            if (i < 0 || i >= b->count()) return -1;
            int old = m_cur;
            ++programmatic;
            m_cur = i;
            b->setCurrentIndex(i);
            --programmatic;
            return old;
        }
        // Converts between the control's outline and the page area inside it: wp nonzero goes
        // outwards, zero inwards. With tabs 22 high, the outline (0, 0, 200, 100) gives the page
        // (2, 24, 198, 98), and the other direction gives back the same outline.
        case TCM_ADJUSTRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return 0;
            int top = b->sizeHint().height();
            if (wp) r->left -= 2, r->right += 2, r->top -= top + 2, r->bottom += 2;
            else r->left += 2, r->right -= 2, r->top += top + 2, r->bottom -= 2;
            return 0;
        }
        case TCM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r || i < 0 || i >= b->count()) return FALSE;
            QRect q = b->tabRect(i);
            *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
            return TRUE;
        }
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        }
        handled = false;
        return 0;
    }
    int m_cur = -1;
    int m_clicked = -1;
    bool m_reverting = false;
};

// ---- animation ---------------------------------------------------------------------------------

// The platform played AVI clips; the toolkit has no AVI decoder. The control shows a turning busy
// mark while it plays, which is what its users show it for.
class BusyMark : public QWidget
{
public:
    using QWidget::QWidget;
    int phase = 0;
    bool playing = false;
    void paintEvent(QPaintEvent*) override
    {
        if (!playing) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int n = 12;
        QPointF c(width() / 2.0, height() / 2.0);
        // Half the shorter side less a margin of 3. The dots sit at 0.75 of this and have a radius
        // of one sixth of it, so the ring stays inside the widget.
        double r = std::min(width(), height()) / 2.0 - 3;
        for (int i = 0; i < n; ++i) {
            double a = 2 * 3.14159265 * i / n;
            // Gives each dot a grey by its distance from phase: the dot at phase gets 60, the
            // darkest, and the one just before it 60 + 180 * 11 / 12 = 225. Adding n before
            // subtracting keeps the remainder from going negative. As phase grows, the dark dot
            // moves on and the ring seems to turn.
            int shade = 60 + 180 * ((i + n - phase) % n) / n;
            p.setBrush(QColor(shade, shade, shade));
            p.setPen(Qt::NoPen);
            p.drawEllipse(c + QPointF(std::cos(a) * r * 0.75, std::sin(a) * r * 0.75), r / 6, r / 6);
        }
    }
};

// Plays and stops the busy mark by the animation messages. What is opened is not looked at; m_open
// only records that something is open, since ACM_PLAY fails without it.
class AnimateControl : public Control
{
public:
    using Control::Control;
    QWidget* CreateWidget(QWidget* host) override
    {
        m_mark = new BusyMark(host);
        // The timer belongs to the control and the mark to the host widget. Neither is deleted by
        // hand.
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // The phase runs from 0 to 11, matching the 12 dots that BusyMark draws. At 80 ms a
            // tick, one turn takes 960 ms.
            m_mark->phase = (m_mark->phase + 1) % 12;
            m_mark->update();
        });
        return m_mark;
    }
    LRESULT Proc(UINT msg, WPARAM, LPARAM lp, bool& handled) override
    {
        handled = true;
        switch (msg) {
        case ACM_OPEN:
            // A null lp closes the clip, which also stops the mark. With ACS_AUTOPLAY, opening
            // starts it at once.
            m_open = lp != 0;
            if (!m_open) Stop();
            else if (win->style & ACS_AUTOPLAY) Play();
            return TRUE;
        case ACM_PLAY:
            if (!m_open) return FALSE;
            Play();
            return TRUE;
        case ACM_STOP: Stop(); return TRUE;
        }
        handled = false;
        return 0;
    }
    void Play()
    {
        m_mark->playing = true;
        m_timer->start(80);
    }
    void Stop()
    {
        m_mark->playing = false;
        m_timer->stop();
        // The repaint is needed to clear the mark: paintEvent draws nothing when playing is false,
        // and with the timer stopped nothing else would ask for it.
        m_mark->update();
    }
    BusyMark* m_mark = nullptr;
    QTimer* m_timer = nullptr;
    bool m_open = false;
};

// ---- registration ----------------------------------------------------------------------------

static LRESULT BuiltinProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = W(h);
    if (!w) return 0;
    if (w->control) {
        bool handled = false;
        LRESULT r = w->control->Proc(msg, wp, lp, handled);
        if (handled) return r;
        switch (msg) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL:
            // Native input reaches the widget only after the window procedures had their turn, so
            // code that subclasses a control can hold a key or click back. If there is no native
            // event to pass on, the message falls through to the default processing.
            if (RedeliverNativeInput(w, msg)) {
                if (msg == WM_MOUSEWHEEL) return 0;
                // F1 goes on to DefWindowProc even after the widget has had it; on Windows that is
                // where the request for help comes from.
                if (msg == WM_KEYDOWN && wp == VK_F1) break;
                return 0;
            }
            break;
        // Reached only when Proc does not answer the message itself, so a class can give its code
        // in either place.
        case WM_GETDLGCODE: return w->control->DlgCode();
        case WM_ERASEBKGND:
            // The widget paints its own background, so erasing is reported as done. Controls with
            // custom painting still need the default erase.
            if (!w->customPaint) return 1;
            break;
        }
    }
    return ::DefWindowProc(h, msg, wp, lp);
}

// Registers the control classes and the dialog class once; later calls return at once. A new kind
// of control needs both an entry in defs and a case in MakeControl, since the class carries only
// the kind.
void RegisterBuiltinClasses()
{
    static bool done = false;
    if (done) return;
    done = true;
    struct Def
    {
        LPCTSTR name;
        Builtin kind;
        UINT style;
        int bg;
    };
    const Def defs[] = {
        {u"Button", Builtin::Button, CS_DBLCLKS, 0},
        {u"Edit", Builtin::Edit, CS_DBLCLKS, 0},
        {u"Static", Builtin::Static, CS_DBLCLKS, 0},
        {u"ListBox", Builtin::ListBox, CS_DBLCLKS, 0},
        {u"ComboBox", Builtin::ComboBox, CS_DBLCLKS, 0},
        {u"ScrollBar", Builtin::ScrollBar, CS_DBLCLKS, 0},
        {UPDOWN_CLASS, Builtin::UpDown, 0, 0},
        {PROGRESS_CLASS, Builtin::Progress, 0, 0},
        {TRACKBAR_CLASS, Builtin::Trackbar, 0, 0},
        {WC_TABCONTROL, Builtin::Tab, CS_DBLCLKS, 0},
        {ANIMATE_CLASS, Builtin::Animate, 0, 0},
        {WC_TREEVIEW, Builtin::TreeView, CS_DBLCLKS, 0},
    };
    for (const Def& d : defs) {
        WNDCLASS wc;
        wc.style = d.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = &BuiltinProc;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = d.name;
        RegisterClassInternal(&wc, d.kind);
    }
    // the dialog class
    WNDCLASS wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = &::DefDlgProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    // A class background may be given as a system colour's number plus one in place of a brush
    // handle. The added one keeps colour number 0 from looking like no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.cbWndExtra = 32;
    // The platform's own name for the standard dialog class, which programs look up literally.
    // Unlike the control classes it uses DefDlgProc as its procedure.
    wc.lpszClassName = u"#32770";
    RegisterClassInternal(&wc, Builtin::Dialog);
}

// Creates the control object for a window and passes ownership to the caller. Kinds without a
// control here, such as Dialog, give null, and BuiltinProc then treats the window with the default
// processing alone.
std::unique_ptr<Control> MakeControl(Builtin kind, Window* w)
{
    switch (kind) {
    case Builtin::Button: return std::make_unique<ButtonControl>(w);
    case Builtin::Edit: return std::make_unique<EditControl>(w);
    case Builtin::Static: return std::make_unique<StaticControl>(w);
    case Builtin::ListBox: return std::make_unique<ListBoxControl>(w);
    case Builtin::ComboBox: return std::make_unique<ComboControl>(w);
    case Builtin::ScrollBar: return std::make_unique<ScrollBarControl>(w);
    case Builtin::UpDown: return std::make_unique<UpDownControl>(w);
    case Builtin::Progress: return std::make_unique<ProgressControl>(w);
    case Builtin::Trackbar: return std::make_unique<TrackbarControl>(w);
    case Builtin::Tab: return std::make_unique<TabControl>(w);
    case Builtin::Animate: return std::make_unique<AnimateControl>(w);
    case Builtin::TreeView: return MakeTreeControl(w);
    default: return nullptr;
    }
}

}  // namespace mfcui

// Replaces the clock that times held up-down arrows, for instance with one that a test moves by
// hand. It must count in milliseconds; an empty function brings the system tick count back.
void AfxSetUpDownClock(std::function<DWORD()> clock) { mfcui::g_upDownClock = std::move(clock); }
