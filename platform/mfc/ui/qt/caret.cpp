// The caret and the moving of window contents (ScrollWindow, ScrollWindowEx).
#include "platform/mfc/ui/qt/core.h"
#include "platform/mfc/ui/user.h"
#include "platform/win32/kernel.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

using namespace mfcui;

namespace {

// Keeps the program's one caret in g_caret, draws it by inverting pixels while a window paints,
// and shifts a window's drawn contents for scrolling. The caret calls change the shared state and
// ask the host widget for an update; the pixels change later, when PaintCaret runs. A timer flips
// the blink phase while the caret is shown. A new caret starts hidden, so nothing appears until
// ShowCaret follows CreateCaret. Scrolling moves the backing image, the region waiting to be
// drawn, the caret and, on request, the child windows together.
struct Caret
{
    HWND owner = nullptr;
    QSize size;
    QPoint pos;
    // A count rather than a flag: the caret shows at 0, so two HideCaret calls need two ShowCaret
    // calls.
    int hidden = 1;  // created hidden
    bool on = true;  // the blink phase
    QTimer* timer = nullptr;
};
Caret g_caret;
UINT g_blinkMs = 0;  // 0: the toolkit's rate

Window* CaretWindow()
{
    if (!g_caret.owner) return nullptr;
    Window* w = W(g_caret.owner);
    if (!w) g_caret.owner = nullptr;  // its window went
    return w;
}

void RepaintCaret()
{
    Window* w = CaretWindow();
    if (!w || !w->host || w->redrawOff) return;
    QRect r(ClientOrigin(w) + g_caret.pos, g_caret.size);
    w->host->update(r);
}

// Begins a full visible phase, so a caret that keeps moving does not blink out on the way. With an
// INFINITE time the timer stays stopped and the caret stays lit.
void RestartBlink()
{
    g_caret.on = true;
    if (!g_caret.timer) return;
    UINT ms = GetCaretBlinkTime();
    g_caret.timer->stop();
    if (ms != INFINITE && g_caret.owner && g_caret.hidden == 0) g_caret.timer->start(static_cast<int>(ms));
}

bool OwnedBy(HWND h) { return CaretWindow() && (!h || h == g_caret.owner); }

}  // namespace

namespace mfcui {
void PaintCaret(Window* w, QPainter& p)
{
    if (!w || w->h != g_caret.owner || g_caret.hidden != 0 || !g_caret.on) return;
    QRect client(ClientOrigin(w), ClientSize(w));
    QRect r = QRect(ClientOrigin(w) + g_caret.pos, g_caret.size).intersected(client);
    if (r.isEmpty()) return;
    p.save();
    p.setClipRect(r);
    // XOR with white inverts what is below: black turns white and white turns black.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(r, Qt::white);
    p.restore();
}
}  // namespace mfcui

BOOL CreateCaret(HWND h, HBITMAP, int width, int height)
{
    if (!W(h) || !IsUiThread()) return FALSE;
    DestroyCaret();
    g_caret.owner = h;
    g_caret.size = QSize(width > 0 ? width : GetSystemMetrics(SM_CXBORDER),
                         height > 0 ? height : GetSystemMetrics(SM_CYBORDER));
    g_caret.pos = QPoint();
    g_caret.hidden = 1;
    g_caret.on = true;
    // The timer is made once and kept by DestroyCaret for the next caret; qApp owns it.
    if (!g_caret.timer) {
        g_caret.timer = new QTimer(qApp);
        QObject::connect(g_caret.timer, &QTimer::timeout, [] {
            if (!CaretWindow()) {
                g_caret.timer->stop();
                return;
            }
            g_caret.on = !g_caret.on;
            RepaintCaret();
        });
    }
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!g_caret.owner) return FALSE;
    // The repaint comes first because it needs the owner, position and size that the next line
    // clears.
    RepaintCaret();
    g_caret = Caret{nullptr, QSize(), QPoint(), 1, true, g_caret.timer};
    if (g_caret.timer) g_caret.timer->stop();
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!CaretWindow()) return FALSE;
    if (g_caret.pos == QPoint(x, y)) return TRUE;
    // Marks the old place while the position still holds it; the second repaint marks the new one.
    RepaintCaret();
    g_caret.pos = QPoint(x, y);
    RestartBlink();
    RepaintCaret();
    return TRUE;
}

BOOL GetCaretPos(POINT* pt)
{
    if (!pt || !CaretWindow()) return FALSE;
    *pt = POINT{g_caret.pos.x(), g_caret.pos.y()};
    return TRUE;
}

BOOL ShowCaret(HWND h)
{
    if (!OwnedBy(h) || g_caret.hidden == 0) return FALSE;
    if (--g_caret.hidden == 0) {
        RestartBlink();
        RepaintCaret();
    }
    return TRUE;
}

BOOL HideCaret(HWND h)
{
    if (!OwnedBy(h)) return FALSE;
    if (g_caret.hidden++ == 0) {
        if (g_caret.timer) g_caret.timer->stop();
        RepaintCaret();
    }
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    if (g_blinkMs) return g_blinkMs;
    EnsureApp();
    int flash = QApplication::cursorFlashTime();  // a whole on-off cycle; 0 or less: no blinking
    // A cycle of 1000 ms gives 500 ms for each phase.
    return flash > 0 ? static_cast<UINT>(flash / 2) : INFINITE;
}

BOOL SetCaretBlinkTime(UINT ms)
{
    // Zero is refused because in g_blinkMs it stands for the toolkit's rate.
    if (ms == 0) return FALSE;
    g_blinkMs = ms;
    RestartBlink();
    RepaintCaret();
    return TRUE;
}

BOOL AfxIsCaretDrawn(HWND h)
{
    Window* w = CaretWindow();
    return w && w->h == h && g_caret.hidden == 0 && g_caret.on && w->host && w->host->isVisible();
}

// ---- moving window contents ------------------------------------------------------------------

static QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

int ScrollWindowEx(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, RECT* updateRect,
                   UINT flags)
{
    Window* w = W(h);
    if (updateRect) *updateRect = RECT{};
    if (!w || !IsUiThread()) return 0;  // ERROR
    QRect all(QPoint(0, 0), ClientSize(w));
    QRect area = scroll ? ToQRect(*scroll).intersected(all) : all;
    // without a clip rectangle the contents stay inside the scrolled rectangle
    QRect limit = clip ? ToQRect(*clip).intersected(all) : area;
    QRect target = area.translated(dx, dy).intersected(limit);
    // With a client area of 100 by 100 and dy of -10, the target is rows 0 to 89 and rows 90 to 99
    // are uncovered.
    QRegion uncovered = QRegion(area.intersected(limit)) - QRegion(target);
    // Pixels can be moved only when the backing image is current and has the client's size;
    // otherwise the whole area within the limit counts as uncovered.
    bool canvas = (!w->control || w->customPaint) && !w->backingPending && w->backing.size() == all.size();
    if (area.isEmpty() || (dx == 0 && dy == 0)) {
        uncovered = QRegion();
    } else if (canvas && !target.isEmpty()) {
        // Source and target overlap in the same image, so the pixels are copied out before they
        // are drawn back.
        QImage moved = w->backing.copy(area);
        QPainter p(&w->backing);
        p.setClipRect(target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft() + QPoint(dx, dy), moved);
        p.end();
        // what was waiting to be drawn inside the area moves along with it
        QRegion pending = w->invalid & QRegion(area);
        w->invalid -= pending;
        w->invalid += pending.translated(dx, dy) & QRegion(limit);
    } else {
        uncovered = QRegion(area.intersected(limit));
    }
    // A caret wholly inside the scrolled area goes along, so it stays beside the same text.
    if (g_caret.owner == h && area.contains(QRect(g_caret.pos, g_caret.size))) g_caret.pos += QPoint(dx, dy);
    if (flags & SW_SCROLLCHILDREN)
        for (Window* c : w->children) {
            RECT r;
            ::GetWindowRect(c->h, &r);
            POINT tl{r.left, r.top};
            ::ScreenToClient(h, &tl);
            if (area.contains(QPoint(tl.x, tl.y)))
                ::SetWindowPos(c->h, nullptr, tl.x + dx, tl.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    QRect b = uncovered.boundingRect();
    // QRect's right and bottom are inclusive and RECT's are not, hence left plus width.
    if (updateRect && !b.isEmpty()) *updateRect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    if (flags & SW_INVALIDATE)
        for (const QRect& r : uncovered) {
            RECT rr{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
            ::InvalidateRect(h, &rr, (flags & SW_ERASE) ? TRUE : FALSE);
        }
    if (w->host && !w->redrawOff) w->host->update(QRect(ClientOrigin(w), all.size()));
    return uncovered.isEmpty() ? NULLREGION : SIMPLEREGION;
}

BOOL ScrollWindow(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    // NULLREGION is not 0, so a scroll that uncovers nothing still counts as success.
    return ScrollWindowEx(h, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE) != 0;
}
