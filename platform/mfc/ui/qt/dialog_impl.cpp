// Dialog templates, dialog units, the dialog manager's default procedure and keyboard handling.
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dlgtemplate.h"

#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/kernel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Little-endian cursor over a dialog template, used by Parse below. Failure is sticky: a read past
// the end clears ok() and yields a zero value, so Parse can read a run of fields and test ok()
// once afterwards. The data is borrowed, not copied, and must outlive the reader.
class Reader
{
public:
    Reader(const BYTE* d, size_t n) : m_d(d), m_n(n) {}
    bool ok() const { return m_ok; }
    size_t pos() const { return m_p; }
    // The low byte comes first: bytes 34 12 (hex) give 0x1234. Bounds are tested before the two
    // bytes are touched.
    WORD Word()
    {
        if (m_p + 2 > m_n) return Fail<WORD>();
        WORD v = static_cast<WORD>(m_d[m_p] | (m_d[m_p + 1] << 8));
        m_p += 2;
        return v;
    }
    DWORD Dword()
    {
        // Two statements rather than one expression, because the low word must be read before the
        // high one and the operands of | have no fixed evaluation order.
        DWORD lo = Word();
        DWORD hi = Word();
        return lo | (hi << 16);
    }
    BYTE Byte()
    {
        if (m_p + 1 > m_n) return Fail<BYTE>();
        return m_d[m_p++];
    }
    short Short() { return static_cast<short>(Word()); }
    // Ends at the zero word, which is consumed, or at the end of the data. An unterminated string
    // therefore returns what was read so far, with ok() false.
    CString Sz()
    {
        std::u16string s;
        for (;;) {
            WORD c = Word();
            if (!m_ok || c == 0) break;
            s += static_cast<char16_t>(c);
        }
        return CString(std::move(s));
    }
    // a name or an ordinal (0xFFFF then the number); empty for 0x0000
    void SzOrOrd(CString& name, int& ord)
    {
        if (m_p + 2 > m_n) {
            Fail<int>();
            return;
        }
        // Peeks without moving. If it is not the 0xFFFF marker, Sz reads the same word again as
        // the first character, or as the terminator of an empty name. An output that does not
        // apply is left untouched, so a caller's preset ordinal of -1 still tells a name from a
        // number.
        WORD first = static_cast<WORD>(m_d[m_p] | (m_d[m_p + 1] << 8));
        if (first == 0xFFFF) {
            m_p += 2;
            ord = Word();
            return;
        }
        name = Sz();
    }
    // Rounds the offset from the template's start, not the memory address: 18 becomes 20, 20
    // stays. The result may lie past the end; the bounds test of the next read then catches it.
    void Align4() { m_p = (m_p + 3) & ~static_cast<size_t>(3); }
    std::vector<BYTE> Bytes(size_t n)
    {
        if (m_p + n > m_n) {
            Fail<int>();
            return {};
        }
        std::vector<BYTE> v(m_d + m_p, m_d + m_p + n);
        m_p += n;
        return v;
    }

private:
    // Moves the position to the end as well, so a later read of a field fails too instead of
    // resuming in the middle of the data.
    template <class T>
    T Fail()
    {
        m_ok = false;
        m_p = m_n;
        return T{};
    }
    const BYTE* m_d;
    size_t m_n;
    size_t m_p = 0;
    bool m_ok = true;
};

// Maps the class numbers a template may hold in place of a name. Other numbers turn into "#" and
// the decimal value, so 0x86 gives "#134".
CString StandardClass(int ord)
{
    switch (ord) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return CString::Formatted(u"#%d", ord);
    }
}

}  // namespace

// Decodes the header, then the controls, in stored order. The result is complete or nullopt: a
// template cut short anywhere yields no partial dialog.
std::optional<DialogTemplate> DialogTemplate::Parse(const BYTE* data, size_t size)
{
    // 18 bytes is the fixed part of the old header: style 4, extended style 4, count 2, and four
    // 2-byte coordinates.
    if (!data || size < 18) return std::nullopt;
    Reader r(data, size);
    DialogTemplate t;
    WORD w0 = r.Word(), w1 = r.Word();
    // The first two words decide the layout. In the old form they are the halves of the style, so
    // they are kept and joined below rather than read again.
    t.extended = w0 == 1 && w1 == 0xFFFF;
    WORD count;
    if (t.extended) {
        t.helpId = r.Dword();
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        t.style = static_cast<DWORD>(w0) | (static_cast<DWORD>(w1) << 16);
        t.exStyle = r.Dword();
    }
    count = r.Word();
    // The comma operator runs left to right, which keeps these reads in stored order.
    t.x = r.Short(), t.y = r.Short(), t.cx = r.Short(), t.cy = r.Short();
    r.SzOrOrd(t.menuName, t.menuOrdinal);
    r.SzOrOrd(t.className, t.classOrdinal);
    t.title = r.Sz();
    // The font fields exist in the data only when the style announces them. Reading them otherwise
    // would shift the position of what follows.
    if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
        t.pointSize = r.Word();
        if (t.extended) {
            t.weight = r.Word();
            t.italic = r.Byte();
            t.charset = r.Byte();
        }
        t.typeface = r.Sz();
    }
    if (!r.ok()) return std::nullopt;
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a 4-byte boundary, and the strings before it can end off one.
        r.Align4();
        DialogItemTemplate it;
        if (t.extended) {
            it.helpId = r.Dword();
            it.exStyle = r.Dword();
            it.style = r.Dword();
        } else {
            // The old form stores style before extended style, the reverse of the extended form.
            it.style = r.Dword();
            it.exStyle = r.Dword();
        }
        it.x = r.Short(), it.y = r.Short(), it.cx = r.Short(), it.cy = r.Short();
        // The id is 32 bits wide in the extended form and 16 in the old one.
        it.id = t.extended ? r.Dword() : r.Word();
        // SzOrOrd leaves this at -1 when the class is given by name, so a number from 0 up means
        // an ordinal was read.
        int classOrd = -1;
        r.SzOrOrd(it.className, classOrd);
        if (classOrd >= 0) it.className = StandardClass(classOrd);
        r.SzOrOrd(it.title, it.titleOrdinal);
        WORD extra = r.Word();
        if (extra) {
            // the old form counts the size word itself
            size_t n = t.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
            it.extra = r.Bytes(n);
        }
        // Tested per control, so a count larger than the data really holds stops at the first
        // control that runs out.
        if (!r.ok()) return std::nullopt;
        t.items.push_back(std::move(it));
    }
    return t;
}

namespace mfcui {

// Dialog fonts: the template's face, mapped to a font of this system with similar metrics.
QFont DialogFont(const CString& face, int pointSize, int weight, bool italic)
{
    QString f = QStr(face.str());
    QString lower = f.toLower();
    QString family;
    // The prefix test also covers names such as "MS Shell Dlg 2". An empty face, from a template
    // that names none, lands here too.
    if (lower.isEmpty() || lower.startsWith("ms shell dlg") || lower == "ms sans serif" || lower == "tahoma" ||
        lower == "microsoft sans serif" || lower == "segoe ui" || lower == "arial" || lower == "helv")
        family = "Liberation Sans";
    else if (lower == "courier new" || lower == "courier" || lower == "fixedsys" || lower == "lucida console")
        family = "Liberation Mono";
    else if (lower == "times new roman")
        family = "Liberation Serif";
    else
        family = f;
    // The mapped family may not be installed. DejaVu Sans is tried next, then whatever the system
    // uses as its general font.
    if (!QFontDatabase::families().contains(family)) {
        if (QFontDatabase::families().contains("DejaVu Sans")) family = "DejaVu Sans";
        else family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    QFont q(family);
    // points at the platform's 96 pixels per inch
    q.setPixelSize(std::max(1, win32::MulDiv(pointSize > 0 ? pointSize : 8, 96, 72)));
    if (weight >= 600) q.setBold(true);
    q.setItalic(italic);
    q.setStyleStrategy(QFont::PreferAntialias);
    return q;
}

// Base units: the average width of the alphabet and the line height of the font.
void BaseUnits(const QFont& f, int& bx, int& by)
{
    // The string holds 52 letters, so w / 26 is twice the average width, and adding 1 before
    // halving rounds to nearest. A width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5.
    QFontMetrics fm(f);
    int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    bx = (w / 26 + 1) / 2;
    by = fm.height();
    // A font without usable metrics would make the dialog collapse to nothing; 6 by 13 are also
    // the defaults in DialogData.
    if (bx <= 0) bx = 6;
    if (by <= 0) by = 13;
}

static QFont SystemDialogFont() { return DialogFont(u"MS Shell Dlg", 8, 400, false); }

// Builds the dialog hidden, creates its controls, sends WM_INITDIALOG, then sets focus, centres
// and shows it. Creation and messages run foreign code that can destroy the dialog, so W(h) is
// asked again before the record is used. Returns null if the dialog did not survive.
static HWND CreateFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init)
{
    EnsureApp();
    QFont font = (t.style & (DS_SETFONT | DS_SHELLFONT)) ? DialogFont(t.typeface, t.pointSize, t.weight, t.italic)
                                                         : SystemDialogFont();
    int bx, by;
    BaseUnits(font, bx, by);
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height. With a base of 6 by 13, 50 units across are 75 pixels and 16 units down are 26.
    auto X = [&](int v) { return win32::MulDiv(v, bx, 4); };
    auto Y = [&](int v) { return win32::MulDiv(v, by, 8); };
    // Visibility is held back so that the user does not see the dialog being filled and moved; the
    // template's own flag is consulted at the end.
    DWORD style = t.style & ~WS_VISIBLE;
    LPCTSTR cls = u"#32770";
    CString clsName = t.className;
    // cls points into clsName, which must therefore live until the window is created.
    if (!clsName.IsEmpty()) cls = clsName;
    bool child = style & WS_CHILD;
    int x = X(t.x), y = Y(t.y);
    // A popup's position is relative to the owner's client area unless DS_ABSALIGN asks for screen
    // coordinates. A child's position is already relative to its parent.
    if (!child && owner && !(style & DS_ABSALIGN)) {
        POINT p{x, y};
        ::ClientToScreen(owner, &p);
        x = p.x, y = p.y;
    }
    HWND h = ::CreateWindowEx(t.exStyle, cls, t.title, style, x, y, X(t.cx), Y(t.cy), owner, nullptr, nullptr, nullptr);
    if (!h) return nullptr;
    Window* w = W(h);
    // Messages sent during creation may have reached DefDlgProc, which makes this record on
    // demand; it must not be replaced.
    if (!w->dlg) w->dlg = std::make_unique<DialogData>();
    // Set once the window exists, so the procedure sees no messages from the creation itself.
    w->dlg->proc = proc;
    w->dlg->baseX = bx;
    w->dlg->baseY = by;
    w->dlg->helpId = t.helpId;
    w->dlg->font = MakeFontHandle(font);
    ApplyFont(w, w->dlg->font);
    // Stores the pointer under its window-long index too. DefDlgProc calls dlg->proc, so changing
    // this entry alone does not change which procedure runs.
    if (proc) w->longs[DWLP_DLGPROC] = reinterpret_cast<LONG_PTR>(proc);
    // the client area is the template's size, whatever the frame adds
    ::SetWindowPos(h, nullptr, 0, 0, X(t.cx), Y(t.cy), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const DialogItemTemplate& it : t.items) {
        // A copy, because the creation parameter is a non-const pointer. It is gone at the end of
        // this pass, so a control must read it while being created.
        std::vector<BYTE> extra = it.extra;
        LPCTSTR title = it.titleOrdinal >= 0 ? nullptr : it.title.GetString();
        // WS_CHILD is forced whatever the template says. The id travels in the menu argument cut
        // to 16 bits, so an extended id of 0xFFFFFFFF becomes 0xFFFF.
        HWND c = ::CreateWindowEx(it.exStyle | WS_EX_NOPARENTNOTIFY, it.className, title, (it.style | WS_CHILD),
                                  X(it.x), Y(it.y), X(it.cx), Y(it.cy), h,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id & 0xFFFF)), nullptr,
                                  extra.empty() ? nullptr : extra.data());
        // Creating the control may have destroyed the dialog, and w would then dangle.
        if (!W(h)) return nullptr;
        if (!c) {
            // By default one missing control cancels the whole dialog; with this style bit the
            // control is skipped and the rest is still built.
            if (!(t.style & 0x10 /*DS_NOFAILCREATE*/)) {
                fprintf(stderr, "dialog: control class \"%s\" could not be created\n", it.className.ToUtf8().c_str());
                ::DestroyWindow(h);
                return nullptr;
            }
            continue;
        }
        ::SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(w->dlg->font), FALSE);
        if (it.titleOrdinal >= 0) {
            // an icon or bitmap by resource id; the resource module resolves it
            extern LPARAM (*g_loadImageById)(UINT id, UINT type);
            DWORD kind = it.style & SS_TYPEMASK;
            if (g_loadImageById && (kind == SS_ICON || kind == SS_BITMAP)) {
                LPARAM img = g_loadImageById(static_cast<UINT>(it.titleOrdinal), kind == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP);
                // The icon message carries the handle in wParam; the image message carries the
                // type there and the handle in lParam.
                if (img) ::SendMessage(c, kind == SS_ICON ? STM_SETICON : STM_SETIMAGE, kind == SS_ICON ? static_cast<WPARAM>(img) : IMAGE_BITMAP, img);
            }
        }
    }
    // the default push button
    for (Window* c : w->children)
        if (c->cls->builtin == Builtin::Button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            // The first default button among the children wins. Without one, defId keeps its
            // initial IDOK.
            w->dlg->defId = static_cast<int>(c->id);
            break;
        }
    HWND first = ::GetNextDlgTabItem(h, nullptr, FALSE);
    // A nonzero answer asks for the focus to be placed here; zero means the procedure has placed
    // it itself.
    LRESULT setFocus = ::SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
    if (!W(h)) return nullptr;
    if (setFocus && first) {
        ::SetFocus(first);
        // Moving the focus runs handlers that may destroy the control, hence the new check. The
        // range 0 to -1 selects the whole text.
        if (W(first) && (::SendMessage(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) ::SendMessage(first, EM_SETSEL, 0, -1);
    }
    // A template position of 0,0 is treated like DS_CENTER. Centring happens after WM_INITDIALOG,
    // so it uses the size the procedure left. The reference is the owner's top-level window if the
    // owner is visible, else the work area.
    if (!child && (style & DS_CENTER || (t.x == 0 && t.y == 0))) {
        RECT me, area;
        ::GetWindowRect(h, &me);
        if (owner && ::IsWindowVisible(owner)) ::GetWindowRect(::GetAncestor(owner, GA_ROOT), &area);
        else ::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
        int cx = me.right - me.left, cy = me.bottom - me.top;
        ::SetWindowPos(h, nullptr, area.left + (area.right - area.left - cx) / 2, area.top + (area.bottom - area.top - cy) / 2,
                       0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (t.style & WS_VISIBLE) ::ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

// Null until a loader is installed; CreateFromTemplate then leaves out images given by number.
LPARAM (*g_loadImageById)(UINT id, UINT type) = nullptr;

}  // namespace mfcui

using namespace mfcui;

// Null for malformed data as well as for a dialog that could not be built or was destroyed while
// being built.
HWND AfxCreateDialogIndirect(const std::vector<BYTE>& bytes, HWND owner, DLGPROC proc, LPARAM init)
{
    auto t = DialogTemplate::Parse(bytes.data(), bytes.size());
    if (!t) return nullptr;
    return CreateFromTemplate(*t, owner, proc, init);
}

BOOL MapDialogRect(HWND dialog, RECT* r)
{
    Window* w = W(dialog);
    if (!w || !r) return FALSE;
    // A window without dialog data is measured with the defaults of DialogData.
    int bx = w->dlg ? w->dlg->baseX : 6, by = w->dlg ? w->dlg->baseY : 13;
    r->left = win32::MulDiv(r->left, bx, 4);
    r->right = win32::MulDiv(r->right, bx, 4);
    r->top = win32::MulDiv(r->top, by, 8);
    r->bottom = win32::MulDiv(r->bottom, by, 8);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    // Qt's font classes need the application object to exist first.
    EnsureApp();
    int bx, by;
    BaseUnits(SystemDialogFont(), bx, by);
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(bx), static_cast<WORD>(by)));
}

// Records the result and the ended flag but does not destroy the window. The posted WM_NULL gives
// a loop that is blocked on the queue something to wake up for.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Window* w = W(dialog);
    if (!w) return FALSE;
    if (!w->dlg) w->dlg = std::make_unique<DialogData>();
    w->dlg->result = result;
    w->dlg->ended = true;
    ::PostMessage(dialog, WM_NULL, 0, 0);
    return TRUE;
}

static bool IsTabStop(Window* c)
{
    return (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

// Searches direct children in list order, wrapping round. The starting control is tried last and
// is also the answer when nothing qualifies, so a null control can give null back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Window* d = W(dialog);
    if (!d || d->children.empty()) return nullptr;
    auto& v = d->children;
    int n = static_cast<int>(v.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (v[static_cast<size_t>(i)]->h == control) start = i;
    for (int k = 1; k <= n; ++k) {
        // Without a start, the search runs from the first child, or from the last when going back.
        // The double modulo keeps the index positive: with 4 children, one step back from 0 is -1,
        // which becomes 3.
        int i = start < 0 ? (previous ? n - k : k - 1) : ((start + (previous ? -k : k)) % n + n) % n;
        Window* c = v[static_cast<size_t>(i)];
        if (IsTabStop(c)) return c->h;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    Window* d = W(dialog);
    Window* c = W(control);
    if (!d || !c) return nullptr;
    auto& v = d->children;
    auto me = std::find(v.begin(), v.end(), c);
    if (me == v.end()) return nullptr;
    // A group runs from the nearest WS_GROUP control at or before this one up to the next
    // WS_GROUP. With A and D marked among A B C D, the group of C is A B C, and the step after C
    // wraps to A.
    auto first = me;
    while (first != v.begin() && !((*first)->style & WS_GROUP)) --first;
    auto last = me + 1;
    while (last != v.end() && !((*last)->style & WS_GROUP)) ++last;
    std::vector<Window*> group(first, last);
    int n = static_cast<int>(group.size());
    int at = static_cast<int>(me - first);
    for (int k = 1; k < n; ++k) {
        Window* g = group[static_cast<size_t>(((at + (previous ? -k : k)) % n + n) % n)];
        if ((g->style & WS_VISIBLE) && !(g->style & WS_DISABLED)) return g->h;
    }
    return control;
}

// A focused push button that is a direct child takes Enter for itself. Otherwise the dialog is
// asked by message, so its procedure can answer; the result may be null.
static HWND FindDefaultButton(Window* d)
{
    HWND focus = ::GetFocus();
    Window* f = W(focus);
    if (f && f->parent == d && f->cls->builtin == Builtin::Button) {
        DWORD k = f->style & BS_TYPEMASK;
        if (k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON) return focus;
    }
    LRESULT def = ::SendMessage(d->h, DM_GETDEFID, 0, 0);
    int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    return ::GetDlgItem(d->h, id);
}

static void PressButton(HWND dialog, int id, HWND button)
{
    // A missing button still sends the command, so Escape works in a dialog that has no Cancel
    // button.
    if (button && !::IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// TRUE means the message was used up here and must not be dispatched as well. The control is first
// asked which keys it wants for itself.
BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    Window* d = W(dialog);
    if (!d || !msg) return FALSE;
    if (msg->hwnd != dialog && !::IsChild(dialog, msg->hwnd)) return FALSE;
    // nested child dialogs (property pages) belong to the outer dialog's keyboard handling
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR && msg->message != WM_SYSCHAR) return FALSE;
    UINT code = static_cast<UINT>(::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
    if (code & DLGC_WANTMESSAGE) return FALSE;
    // the control's own top-level dialog handles navigation among its siblings
    HWND container = ::GetParent(msg->hwnd);
    if (!container || !W(container)) container = dialog;
    // The parent of a top-level dialog can be its owner, so a message to the dialog itself must
    // not use that.
    if (msg->hwnd == dialog) container = dialog;
    if (msg->message == WM_KEYDOWN) {
        bool shift = ::GetKeyState(VK_SHIFT) < 0;
        bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
        switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB || ctrl) return FALSE;
            HWND next = ::GetNextDlgTabItem(container, msg->hwnd == container ? nullptr : msg->hwnd, shift);
            if (next) {
                ::SetFocus(next);
                if (::SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessage(next, EM_SETSEL, 0, -1);
            }
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) return FALSE;
            HWND next = ::GetNextDlgGroupItem(container, msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            // The group search returns the same control when there is nowhere to go. The key is
            // swallowed in that case too.
            if (next && next != msg->hwnd) {
                ::SetFocus(next);
                if (::SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) ::SendMessage(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            if (code & DLGC_WANTALLKEYS) return FALSE;
            // This searches the outer dialog, so a push button focused inside a nested page does
            // not count as the default one.
            HWND b = FindDefaultButton(d);
            int id = b ? ::GetDlgCtrlID(b) : IDOK;
            PressButton(dialog, id, b);
            return TRUE;
        }
        case VK_ESCAPE: {
            if (code & DLGC_WANTALLKEYS) return FALSE;
            HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
            PressButton(dialog, IDCANCEL, cancel);
            return TRUE;
        }
        default: return FALSE;
        }
    }
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == '\t')) {
        // their key-down has done the work
        return !(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)) || msg->wParam == '\t';
    }
    if (msg->message == WM_SYSCHAR) {
        // Alt + the underlined letter of a control, or of the static in front of one
        QChar ch = QChar(static_cast<char16_t>(msg->wParam)).toLower();
        auto& v = d->children;
        for (size_t i = 0; i < v.size(); ++i) {
            const std::u16string& t = v[i]->text;
            for (size_t k = 0; k + 1 < t.size(); ++k) {
                if (t[k] != u'&') continue;
                // A doubled ampersand is a literal one and both characters are skipped. In "Save
                // && E&xit" the letter is therefore x.
                if (t[k + 1] == u'&') {
                    ++k;
                    continue;
                }
                // The first single ampersand decides; the search then goes on with the next
                // control.
                if (QChar(t[k + 1]).toLower() != ch) break;
                Window* target = v[i];
                if (target->cls->builtin == Builtin::Static) {
                    if (i + 1 >= v.size()) return TRUE;
                    target = v[i + 1];
                }
                // A hidden or disabled target does not use up the key, so a later control with the
                // same letter can still take it.
                if (!(target->style & WS_VISIBLE) || (target->style & WS_DISABLED)) break;
                if (target->cls->builtin == Builtin::Button) {
                    DWORD kind = target->style & BS_TYPEMASK;
                    ::SetFocus(target->h);
                    if (kind != BS_GROUPBOX) ::SendMessage(target->h, BM_CLICK, 0, 0);
                } else {
                    ::SetFocus(target->h);
                    if (::SendMessage(target->h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessage(target->h, EM_SETSEL, 0, -1);
                }
                return TRUE;
            }
        }
        return FALSE;
    }
    return FALSE;
}

// The dialog procedure gets the message first, and the defaults below run when there is none or it
// returns zero.
LRESULT DefDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = W(h);
    if (!w) return 0;
    if (!w->dlg) w->dlg = std::make_unique<DialogData>();
    if (w->dlg->proc) {
        // Cleared before the call so that a result left by an earlier message is not returned for
        // this one.
        w->longs[DWLP_MSGRESULT] = 0;
        INT_PTR r = w->dlg->proc(h, msg, wp, lp);
        if (!W(h)) return 0;
        if (r) {
            // For these messages the return value is itself the answer. For others nonzero just
            // means handled, and the answer is what the procedure stored under DWLP_MSGRESULT.
            if (msg == WM_INITDIALOG || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT ||
                msg == WM_CTLCOLORBTN || msg == WM_CTLCOLORLISTBOX || msg == WM_GETDLGCODE)
                return r;
            return w->longs[DWLP_MSGRESULT];
        }
    }
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: {
        HWND cancel = ::GetDlgItem(h, IDCANCEL);
        // Closing turns into a posted Cancel command. A disabled Cancel button blocks it; a
        // missing one does not.
        if (!cancel || ::IsWindowEnabled(cancel))
            ::PostMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: return MAKELONG(static_cast<WORD>(w->dlg->defId), DC_HASDEFID);
    case DM_SETDEFID: {
        // the old default loses the look, the new one takes it
        if (HWND old = ::GetDlgItem(h, w->dlg->defId))
            if ((::GetWindowLongPtr(old, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ::SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        w->dlg->defId = static_cast<int>(wp);
        if (HWND nb = ::GetDlgItem(h, w->dlg->defId))
            if ((::GetWindowLongPtr(nb, GWL_STYLE) & BS_TYPEMASK) == BS_PUSHBUTTON) ::SendMessage(nb, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        // With lParam set, wParam is the control's handle; otherwise it is a direction, nonzero
        // meaning backwards.
        HWND target = lp ? reinterpret_cast<HWND>(wp) : ::GetNextDlgTabItem(h, ::GetFocus(), wp != 0);
        if (target) {
            ::SetFocus(target);
            if (::SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessage(target, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = ::GetFocus();
            // Remembered here so that WM_SETFOCUS can put the focus back when the dialog regains
            // it.
            if (f && ::IsChild(h, f)) w->dlg->lastFocus = f;
        }
        return 0;
    case WM_SETFOCUS:
        // W rejects a control destroyed in the meantime; the first tab stop then takes the focus.
        if (W(w->dlg->lastFocus)) ::SetFocus(w->dlg->lastFocus);
        else if (HWND first = ::GetNextDlgTabItem(h, nullptr, FALSE)) ::SetFocus(first);
        return 0;
    case WM_ERASEBKGND: return ::DefWindowProc(h, msg, wp, lp);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->dlg->font ? w->dlg->font : w->font);
    case WM_COMMAND:
        // a dialog without a procedure of its own closes on OK and Cancel
        if (!w->dlg->proc && !w->cwnd && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(h, LOWORD(wp));
        return 0;
    case WM_HELP:
        // Passed up to the parent, or to the owner if there is no parent.
        if (w->parent || w->owner) return ::SendMessage(w->parent ? w->parent->h : w->owner, msg, wp, lp);
        return 0;
    default: return ::DefWindowProc(h, msg, wp, lp);
    }
}

// ---- dialog item helpers ------------------------------------------------------------------------

BOOL SetDlgItemText(HWND d, int id, LPCTSTR text) { return ::SetWindowText(::GetDlgItem(d, id), text); }

UINT GetDlgItemText(HWND d, int id, LPTSTR buffer, int max)
{
    return static_cast<UINT>(::GetWindowText(::GetDlgItem(d, id), buffer, max));
}

BOOL SetDlgItemInt(HWND d, int id, UINT value, BOOL isSigned)
{
    // The same bits print differently: 0xFFFFFFFF is "-1" signed and "4294967295" unsigned.
    CString s = isSigned ? CString::Formatted(u"%d", static_cast<int>(value)) : CString::Formatted(u"%u", value);
    return ::SetDlgItemText(d, id, s);
}

UINT GetDlgItemInt(HWND d, int id, BOOL* translated, BOOL isSigned)
{
    // Early returns leave this FALSE, which is how a caller tells a failure from a genuine 0.
    if (translated) *translated = FALSE;
    HWND c = ::GetDlgItem(d, id);
    if (!c) return 0;
    CString s = GetWindowTextString(c);
    s.Trim();
    std::string a = s.ToUtf8();
    if (a.empty()) return 0;
    char* end = nullptr;
    // The conversion functions set errno on error but do not clear it, so an old ERANGE would look
    // like a new one.
    errno = 0;
    long long v = isSigned ? std::strtoll(a.c_str(), &end, 10) : static_cast<long long>(std::strtoull(a.c_str(), &end, 10));
    // Anything left after the digits refuses the text, so "12a" and "abc" both fail.
    if (!end || *end || errno == ERANGE) return 0;
    if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (a[0] == '-' || v > UINT32_MAX)) return 0;
    if (translated) *translated = TRUE;
    // A negative number comes back as its bit pattern, -5 as 0xFFFFFFFB; the caller casts it to
    // int.
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND d, int id, UINT check) { return ::SendMessage(::GetDlgItem(d, id), BM_SETCHECK, check, 0) == 0 && ::GetDlgItem(d, id); }

UINT IsDlgButtonChecked(HWND d, int id)
{
    HWND c = ::GetDlgItem(d, id);
    return c ? static_cast<UINT>(::SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND d, int first, int last, int check)
{
    // Ids without a control are skipped. If check lies outside the range, the whole group ends up
    // cleared.
    for (int id = first; id <= last; ++id)
        if (HWND c = ::GetDlgItem(d, id)) ::SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND d, int id, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND c = ::GetDlgItem(d, id);
    // A missing control gives 0, which looks the same as a control answering 0.
    return c ? ::SendMessage(c, msg, wp, lp) : 0;
}
