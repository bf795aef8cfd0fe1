// Menus: the item model behind the handles, menu bars and pop-ups over the toolkit's menus,
// templates, and accelerators.
#include "platform/mfc/ui/menu.h"

#include "platform/mfc/ui/qt/core.h"
#include "platform/mfc/ui/qt/paint_bridge.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/wnd.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <map>
#include <unordered_map>

namespace mfcui {

// One entry of a menu. When sub is set the entry opens a pop-up, and command searches skip it in
// favour of what that pop-up holds. The entry counts as the owner of sub: DestroyMenu, DeleteMenu
// and ModifyMenu take the sub-menu down with it, and RemoveMenu alone leaves it alive.
struct MenuItem
{
    UINT type = 0;   // MFT_ flags
    UINT state = 0;  // MFS_ flags
    UINT id = 0;
    HMENU sub = nullptr;
    std::u16string text;
    // For an owner-drawn item this holds the text argument of AppendMenu as a raw value, and text
    // stays empty.
    ULONG_PTR data = 0;
    QImage icon;  // a copy: the caller may destroy its icon
};

struct MenuData
{
    std::vector<MenuItem> items;
    bool popup = false;
    // Kept in step by SetMenu, which adds the window, and DropMenuBar, which takes it out.
    // SyncBars finds the bars to rebuild through it.
    std::vector<HWND> barOf;  // windows that show this menu as their bar
};

namespace {
std::unordered_map<HMENU, std::unique_ptr<MenuData>> g_menus;
// Handles are plain numbers, not addresses: 0x50000, then 0x50004 and so on. The counter only
// moves forward, so the handle of a destroyed menu is not handed out again and lookups with it
// fail.
uintptr_t g_nextMenu = 0x50000;
// Holds the objects that CMenu::FromHandle returns, one per menu handle. An entry dies with its
// menu in DestroyMenu, so a pointer from FromHandle must not be kept past that.
std::unordered_map<HMENU, std::unique_ptr<CMenu>> g_menuWrappers;
// When set, TrackPopupMenu shows nothing and takes the hook's return value as the chosen command,
// with 0 meaning no choice.
std::function<UINT(HMENU, POINT)> g_trackHook;

struct Accel
{
    std::vector<ACCEL> entries;
};
std::unordered_map<HACCEL, Accel> g_accels;
uintptr_t g_nextAccel = 0x60000;
bool g_hasMenuFont = false;
QFont g_menuFont;
}  // namespace

// Setting a default-constructed QFont drops an earlier explicit font, so the widget falls back to
// the one it inherits once g_hasMenuFont is cleared.
static void ApplyMenuFont(QWidget* w)
{
    if (g_hasMenuFont) w->setFont(g_menuFont);
    else w->setFont(QFont());
}

// Turns a handle into its data, or null for an unknown or destroyed menu; the handle functions
// rely on this as their validity check. The data sits behind a unique_ptr, so the pointer survives
// growth of the map and ends only with DestroyMenu.
MenuData* M(HMENU h)
{
    auto it = g_menus.find(h);
    return it == g_menus.end() ? nullptr : it->second.get();
}

static HMENU NewMenu(bool popup)
{
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
    g_nextMenu += 4;
    auto d = std::make_unique<MenuData>();
    d->popup = popup;
    g_menus[h] = std::move(d);
    return h;
}

// finds an item by command (searching sub-menus) or by position
static MenuItem* FindItem(HMENU h, UINT item, UINT flags, HMENU* owner = nullptr, int* index = nullptr)
{
    MenuData* m = M(h);
    if (!m) return nullptr;
    // By position the search stays in h and never enters a sub-menu. The returned pointer leads
    // into the items vector, so inserting or erasing items there makes it invalid.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = h;
        if (index) *index = static_cast<int>(item);
        return &m->items[item];
    }
    // By command the search goes depth first in item order, and the first match wins when ids
    // repeat. Entries with a sub-menu and separators never match themselves. owner and index then
    // name the menu that really holds the item, which can lie below h.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (!it.sub && it.id == item && !(it.type & MFT_SEPARATOR)) {
            if (owner) *owner = h;
            if (index) *index = static_cast<int>(i);
            return &it;
        }
        if (it.sub)
            if (MenuItem* f = FindItem(it.sub, item, flags, owner, index)) return f;
    }
    return nullptr;
}

void SyncBars(HMENU h);

static QString ItemText(const MenuItem& it)
{
    QString t = QStr(it.text);
    return t;
}

static void FillQMenu(QMenu* qm, HMENU h, HWND owner);

static QAction* MakeAction(QWidget* parentMenu, const MenuItem& it, HMENU h, HWND owner, QActionGroup*)
{
    QString text = ItemText(it);
    QString shortcut;
    // Splits "Open\tCtrl+O" into the label "Open" and the key label "Ctrl+O"; without a tab the
    // whole text is the label.
    int tab = static_cast<int>(text.indexOf('\t'));
    if (tab >= 0) {
        shortcut = text.mid(tab + 1);
        text = text.left(tab);
    }
    QAction* a = nullptr;
    if (it.sub) {
        auto* sub = new QMenu(text, parentMenu);
        ApplyMenuFont(sub);
        HMENU subH = it.sub;
        // the frame shows the prompt of the highlighted item, and its idle text once the menu closes
        QObject::connect(sub, &QMenu::hovered, sub, [owner, subH](QAction* a) {
            // The lambdas keep the window handle rather than a pointer and check it on each
            // signal, as the window can be gone while the toolkit menu still exists.
            if (!IsWindow(owner) || a->isSeparator()) return;
            UINT flags = a->menu() ? MF_POPUP : 0;
            if (!a->isEnabled()) flags |= MF_GRAYED;
            ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(a->data().toUInt()), static_cast<WORD>(flags)),
                          reinterpret_cast<LPARAM>(subH));
        });
        QObject::connect(sub, &QMenu::aboutToHide, sub, [owner] {
            // Both words 0xFFFF together with a null menu is the Win32 form of WM_MENUSELECT for a
            // closed menu.
            if (IsWindow(owner)) ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0xFFFF), 0);
        });
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subH, owner, h] {
            // update handlers run when the pop-up opens, then the items are shown as they are
            int index = 0;
            // The position is looked up by handle at opening time, because items may have been
            // inserted or removed in the parent since this action was made. It stays 0 if the
            // pop-up is no longer listed there.
            if (MenuData* pm = M(h))
                for (size_t i = 0; i < pm->items.size(); ++i)
                    if (pm->items[i].sub == subH) index = static_cast<int>(i);
            SendMenuInit(owner, subH, static_cast<UINT>(index));
            FillQMenu(sub, subH, owner);
        });
        // Fills the pop-up at once, and MakeAction and FillQMenu call each other down the tree, so
        // all levels exist before anything opens. A menu must therefore not contain itself.
        FillQMenu(sub, subH, owner);
        a = sub->menuAction();
    } else {
        // the key label after the tab is shown as written, in any language ("Strg+P",
        // "Alt+Nach-links"): the pop-up draws it in its shortcut column. Accelerators run through
        // the accelerator table, not through the toolkit.
        a = new QAction(shortcut.isEmpty() ? text : text + '\t' + shortcut, parentMenu);
        UINT id = it.id;
        // Posting rather than sending lets the toolkit finish its signal before the command
        // handler runs, so the handler is free to change or destroy this menu.
        QObject::connect(a, &QAction::triggered, a, [owner, id] {
            if (IsWindow(owner)) ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
    }
    // Either flag alone makes the item unavailable; the toolkit has one disabled state for both.
    a->setEnabled(!(it.state & (MF_GRAYED | MF_DISABLED)));
    if (it.state & MF_CHECKED) {
        a->setCheckable(true);
        a->setChecked(true);
        if (it.type & MFT_RADIOCHECK) {
            // an exclusive group draws the mark as a radio dot
            auto* group = new QActionGroup(a);
            // The group is a child of the action and has it as the only member, so it changes how
            // the mark is drawn without unchecking any neighbours, and it is deleted along with
            // the action.
            group->setExclusive(true);
            a->setActionGroup(group);
        }
    }
    if (it.state & MF_DEFAULT) {
        QFont f = a->font();
        f.setBold(true);
        a->setFont(f);
    }
    if (!it.icon.isNull()) a->setIcon(QIcon(QPixmap::fromImage(it.icon)));
    // The id travels with the action: TrackPopupMenu reads it back as the chosen command, and the
    // hovered handler puts it in WM_MENUSELECT.
    a->setData(static_cast<uint>(it.id));
    return a;
}

// Empties qm and fills it from the current items of h. An unknown handle leaves it empty. It runs
// again on each opening of a sub-menu, which is how changes made by the owner's update handlers
// reach the screen.
static void FillQMenu(QMenu* qm, HMENU h, HWND owner)
{
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // it.
    for (QAction* a : qm->actions()) {
        qm->removeAction(a);
        if (!a->menu() || a->menu()->parent() == qm) a->deleteLater();
    }
    MenuData* m = M(h);
    if (!m) return;
    for (const MenuItem& it : m->items) {
        if (it.type & MFT_SEPARATOR) {
            qm->addSeparator();
            continue;
        }
        qm->addAction(MakeAction(qm, it, h, owner, nullptr));
    }
}

// Remembers which menu the bar was built from. DropMenuBar unlinks the window through this handle
// and not through the menu field of the window.
class MenuBarWidget : public QMenuBar
{
public:
    MenuBarWidget(QWidget* parent, HMENU m, HWND owner) : QMenuBar(parent), menu(m), owner(owner) {}
    HMENU menu;
    HWND owner;
};

// Builds the bar's top level anew from the model. The cast relies on SetMenu, which stores a
// MenuBarWidget in menuBar. Without a bar nothing happens, and with a destroyed menu the bar is
// left empty.
void RebuildBar(Window* w)
{
    auto* bar = static_cast<MenuBarWidget*>(w->menuBar);
    if (!bar) return;
    bar->clear();
    MenuData* m = M(bar->menu);
    if (!m) return;
    for (const MenuItem& it : m->items) {
        // Separators have no place in a bar here, so positions in the bar can differ from
        // positions in the model.
        if (it.type & MFT_SEPARATOR) continue;
        bar->addAction(MakeAction(bar, it, bar->menu, w->h, nullptr));
    }
}

// Rebuilds the bars that show h itself. A change inside a sub-menu finds barOf empty and costs
// nothing, because that pop-up is filled again when it opens.
void SyncBars(HMENU h)
{
    MenuData* m = M(h);
    if (!m) return;
    for (HWND b : m->barOf)
        if (Window* w = W(b)) RebuildBar(w);
}

// Unlinks the window from the menu and gives up the widget; the menu itself stays alive. A window
// without a bar is left as it is.
void DropMenuBar(Window* w)
{
    if (!w->menuBar) return;
    auto* bar = static_cast<MenuBarWidget*>(w->menuBar);
    if (MenuData* m = M(bar->menu)) m->barOf.erase(std::remove(m->barOf.begin(), m->barOf.end(), w->h), m->barOf.end());
    // Deletion waits for the event loop, since this can be reached from a message handler that
    // runs inside one of the bar's own signals.
    w->menuBar->deleteLater();
    w->menuBar = nullptr;
}

// Sent and not posted: the owner's handlers have to finish changing the items before the caller
// reads them for display. The high word 0 says that this is not the system menu.
void SendMenuInit(HWND owner, HMENU menu, UINT index)
{
    if (IsWindow(owner)) ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(index), 0));
}

// ---- a pop-up for owner-drawn items and column breaks ----------------------------------------

class ColumnPopup : public QWidget
{
public:
    ColumnPopup(HMENU menu, HWND owner) : QWidget(nullptr, Qt::Popup), m_menu(menu), m_owner(owner)
    {
        // Without tracking, move events arrive only while a button is held, and the highlight
        // would not follow the pointer.
        setMouseTracking(true);
        // TrackPopupMenu creates this object on the stack, so the toolkit must not delete it on
        // close.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Sizing happens here so that the caller can read width() and height() for alignment
        // before Run. The owner gets WM_MEASUREITEM already at this point.
        Layout();
    }
    // Returns the chosen command id, or 0 when the pop-up was dismissed.
    UINT Run(QPoint at)
    {
        QRect scr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
        QPoint p = at;
        // Sideways the pop-up is pushed back in: width 200 at x 1800 with a right edge of 1919
        // moves to 1719.
        if (p.x() + width() > scr.right()) p.setX(std::max(scr.left(), scr.right() - width()));
        // Downwards it flips above the given point: height 300 at y 1000 with a bottom edge of
        // 1079 opens at 700, but not higher than the top of the screen.
        if (p.y() + height() > scr.bottom()) p.setY(std::max(scr.top(), p.y() - height()));
        move(p);
        show();
        activateWindow();
        m_loop.exec();
        hide();
        return m_result;
    }
    void Layout()
    {
        MenuData* m = M(m_menu);
        m_cells.clear();
        int x = 0, y = 0, colW = 0, maxH = 0;
        std::vector<int> colStart;
        QFontMetrics fm(font());
        for (size_t i = 0; m && i < m->items.size(); ++i) {
            const MenuItem& it = m->items[i];
            // A break flag starts a new column to the right of the widest cell so far. With cells
            // 50 and 70 wide, the next column begins at x 70. On the first item the flag is
            // ignored, as it would only open an empty column.
            if (i > 0 && (it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
                x += colW;
                y = 0;
                colW = 0;
            }
            int w, h;
            if (it.type & MFT_OWNERDRAW) {
                MEASUREITEMSTRUCT mis;
                mis.CtlType = ODT_MENU;
                mis.itemID = it.id;
                mis.itemData = it.data;
                ::SendMessage(m_owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
                w = static_cast<int>(mis.itemWidth) + 4;
                h = static_cast<int>(mis.itemHeight);
            } else if (it.type & MFT_SEPARATOR) {
                w = 10;
                h = 7;
            } else {
                w = fm.horizontalAdvance(PlainText(it.text)) + 40;
                h = fm.height() + 6;
            }
            m_cells.push_back(QRect(x, y, w, h));
            y += h;
            colW = std::max(colW, w);
            maxH = std::max(maxH, y);
        }
        // cells of one column share its width
        int col = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            (void)col;
            int cx = m_cells[i].x();
            int widest = 0;
            // Cells of one column are recognised by their equal x, so no column list is needed.
            // With widths 50 and 70 both become 70, which makes the whole row react to the
            // pointer.
            for (auto& c : m_cells)
                if (c.x() == cx) widest = std::max(widest, c.width());
            m_cells[i].setWidth(widest);
        }
        int total = 0;
        // QRect::right() is left + width - 1, hence the + 1 to get the full extent.
        for (auto& c : m_cells) total = std::max(total, c.right() + 1);
        // The extra 2 leave one pixel of frame on each side; painting and HitTest shift the cells
        // by (1, 1) to match. An empty menu still gets a 12 by 12 window.
        resize(std::max(total, 10) + 2, std::max(maxH, 10) + 2);
    }
    int HitTest(QPoint p) const
    {
        for (size_t i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].translated(1, 1).contains(p)) return static_cast<int>(i);
        return -1;
    }
    // Says whether entry i can be chosen as a command. It also takes -1 from HitTest and a menu
    // that is gone, so a true result guarantees that M(m_menu) and the index are valid for the
    // caller.
    bool Selectable(int i) const
    {
        MenuData* m = M(m_menu);
        if (!m || i < 0 || i >= static_cast<int>(m->items.size())) return false;
        const MenuItem& it = m->items[static_cast<size_t>(i)];
        return !(it.type & MFT_SEPARATOR) && !(it.state & (MF_GRAYED | MF_DISABLED)) && !it.sub;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        MenuData* m = M(m_menu);
        // Both sizes are checked because the cells date from Layout, while the menu can have
        // gained or lost items since then.
        for (size_t i = 0; m && i < m->items.size() && i < m_cells.size(); ++i) {
            const MenuItem& it = m->items[i];
            QRect r = m_cells[i].translated(1, 1);
            bool sel = static_cast<int>(i) == m_hot;
            if (it.type & MFT_OWNERDRAW) {
                DRAWITEMSTRUCT dis;
                dis.CtlType = ODT_MENU;
                dis.itemID = it.id;
                dis.itemAction = ODA_DRAWENTIRE;
                dis.itemState = (sel ? ODS_SELECTED : 0) | ((it.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                                ((it.state & MF_CHECKED) ? ODS_CHECKED : 0);
                // For menus the Win32 convention is that hwndItem carries the menu handle and not
                // a window.
                dis.hwndItem = reinterpret_cast<HWND>(m_menu);
                // RECT excludes its right and bottom edge, while QRect::right() includes it. For
                // left 1 and width 70 the right edge passed on is 71, not 70.
                dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
                dis.itemData = it.data;
                // The context is borrowed from the painter for this one WM_DRAWITEM and freed
                // right after, so the owner must not keep it.
                HDC dc = MakePainterDc(&p);
                dis.hDC = dc;
                ::SendMessage(m_owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
                FreePainterDc(dc);
                continue;
            }
            if (it.type & MFT_SEPARATOR) {
                p.setPen(palette().color(QPalette::Mid));
                p.drawLine(r.left() + 2, r.center().y(), r.right() - 2, r.center().y());
                continue;
            }
            if (sel && Selectable(static_cast<int>(i))) p.fillRect(r, palette().color(QPalette::Highlight));
            p.setPen(!(it.state & MF_GRAYED) ? (sel ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText))
                                             : palette().color(QPalette::Disabled, QPalette::WindowText));
            // Only the part before the tab is drawn. The 20 pixels on the left are the column for
            // the check mark, which takes pixels 4 to 17 of the cell.
            p.drawText(r.adjusted(20, 0, -4, 0), Qt::AlignVCenter | Qt::TextShowMnemonic, QStr(it.text).section('\t', 0, 0));
            if (it.state & MF_CHECKED) p.drawText(QRect(r.left() + 4, r.top(), 14, r.height()), Qt::AlignCenter, QString(QChar(0x2713)));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        int h = HitTest(e->position().toPoint());
        // Repaints only when the pointer enters another cell, not on each move.
        if (h != m_hot) {
            m_hot = h;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!rect().contains(e->position().toPoint())) {
            End(0);
            return;
        }
        int h = HitTest(e->position().toPoint());
        // A release on a separator, a disabled entry or a gap does nothing and leaves the pop-up
        // open.
        if (Selectable(h)) End(M(m_menu)->items[static_cast<size_t>(h)].id);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A popup window also receives presses outside its area, and such a press dismisses it
        // with result 0.
        if (!rect().contains(e->position().toPoint())) End(0);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        MenuData* m = M(m_menu);
        int n = m ? static_cast<int>(m->items.size()) : 0;
        switch (e->key()) {
        case Qt::Key_Escape: End(0); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (Selectable(m_hot)) End(m->items[static_cast<size_t>(m_hot)].id);
            return;
        case Qt::Key_Down:
        case Qt::Key_Up: {
            int dir = e->key() == Qt::Key_Down ? 1 : -1;
            // At most n steps visit each entry once, so the loop ends even if none can be
            // selected, and the highlight then stays. With n at 0 the body is skipped and the
            // modulo never runs.
            for (int k = 1; k <= n; ++k) {
                // Adding n * 2 keeps the sum positive before the modulo. With 5 items, Down from 4
                // gives (4 + 1 + 10) % 5 = 0 and Up from 0 gives 9 % 5 = 4. With nothing
                // highlighted, Down starts at the first entry and Up at the last.
                int i = ((m_hot < 0 ? (dir > 0 ? -1 : 0) : m_hot) + dir * k + n * 2) % n;
                if (Selectable(i)) {
                    m_hot = i;
                    break;
                }
            }
            update();
            return;
        }
        default: QWidget::keyPressEvent(e);
        }
    }
    void hideEvent(QHideEvent*) override
    {
        // Covers a pop-up hidden from outside, where End was not called: the loop must stop or Run
        // would not return, and m_result keeps its 0. For the hide() in Run the loop has already
        // ended.
        if (m_loop.isRunning()) m_loop.quit();
    }
    void End(UINT r)
    {
        m_result = r;
        m_loop.quit();
    }
    static HDC MakePainterDc(QPainter* p);
    static void FreePainterDc(HDC dc);

    HMENU m_menu;
    HWND m_owner;
    std::vector<QRect> m_cells;
    int m_hot = -1;
    UINT m_result = 0;
    QEventLoop m_loop;
};

// owner-drawn items draw on a context of the pop-up's painter
std::unordered_map<HDC, QPainter*> g_popupDcs;
uintptr_t g_nextPopupDc = 0x70000;
HDC ColumnPopup::MakePainterDc(QPainter* p)
{
    // The context spans the whole pop-up and not one cell, so the item rectangle handed to the
    // owner is in window coordinates.
    HDC dc = QtCreatePainterDC(p, p->device() ? QRect(0, 0, p->device()->width(), p->device()->height()) : QRect());
    // Registers the painter so that PopupPainterOf can find it from the handle while the owner is
    // drawing.
    g_popupDcs[dc] = p;
    return dc;
}
void ColumnPopup::FreePainterDc(HDC dc)
{
    g_popupDcs.erase(dc);
    ::DeleteDC(dc);
}
QPainter* PopupPainterOf(HDC dc)
{
    auto it = g_popupDcs.find(dc);
    return it == g_popupDcs.end() ? nullptr : it->second;
}

// Looks only at the entries of h itself, not at those of its sub-menus. TrackPopupMenu uses it to
// choose between ColumnPopup and a plain QMenu.
static bool NeedsColumnPopup(HMENU h)
{
    MenuData* m = M(h);
    if (!m) return false;
    for (auto& it : m->items)
        if (it.type & (MFT_OWNERDRAW | MFT_MENUBREAK | MFT_MENUBARBREAK)) return true;
    return false;
}

}  // namespace mfcui

using namespace mfcui;

void AfxSetMenuTrackHook(std::function<UINT(HMENU, POINT)> hook) { g_trackHook = std::move(hook); }

// Finds the item by command, in sub-menus too, so an entry that opens a pop-up cannot be given an
// icon this way. A null icon removes the present one.
BOOL AfxSetMenuItemIcon(HMENU h, UINT id, HICON icon)
{
    HMENU owner = nullptr;
    MenuItem* it = FindItem(h, id, MF_BYCOMMAND, &owner);
    if (!it) return FALSE;
    it->icon = icon ? QtIconImage(icon) : QImage();
    SyncBars(owner);
    return TRUE;
}

bool AfxHasMenuItemIcon(HMENU h, UINT id)
{
    MenuItem* it = FindItem(h, id, MF_BYCOMMAND);
    return it && !it->icon.isNull();
}

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }
BOOL IsMenu(HMENU h) { return M(h) != nullptr; }

BOOL DestroyMenu(HMENU h)
{
    MenuData* m = M(h);
    if (!m) return FALSE;
    // The sub-menu handles are collected first, because erasing h below frees the items that hold
    // them.
    std::vector<HMENU> subs;
    for (auto& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    for (HWND b : m->barOf)
        if (Window* w = W(b)) {
            DropMenuBar(w);
            w->menu = nullptr;
            RelayoutFrame(w);
        }
    g_menus.erase(h);
    g_menuWrappers.erase(h);
    // The recursion comes after h has left the map, so a handle met a second time is unknown by
    // then and returns at once.
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

// Translates the AppendMenu style of arguments into an item. The flags decide what the other two
// mean: with MF_POPUP idOrPopup is a menu handle and id stays 0, and with MF_OWNERDRAW text is an
// opaque value that is not read as a string.
static MenuItem ItemFrom(UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    MenuItem it;
    if (flags & MF_SEPARATOR) it.type |= MFT_SEPARATOR;
    if (flags & MF_OWNERDRAW) it.type |= MFT_OWNERDRAW;
    if (flags & MF_MENUBARBREAK) it.type |= MFT_MENUBARBREAK;
    if (flags & MF_MENUBREAK) it.type |= MFT_MENUBREAK;
    if (flags & MF_RIGHTJUSTIFY) it.type |= MFT_RIGHTJUSTIFY;
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(idOrPopup);
    else it.id = static_cast<UINT>(idOrPopup);
    if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(text);
    else if (text && !(flags & MF_SEPARATOR)) it.text = text;
    return it;
}

BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    MenuData* m = M(h);
    if (!m) return FALSE;
    m->items.push_back(ItemFrom(flags, idOrPopup, text));
    SyncBars(h);
    return TRUE;
}

BOOL InsertMenu(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    MenuData* m = M(h);
    if (!m) return FALSE;
    // The default is the end of the list; it holds for position -1, for a position past the end
    // and for a command that is not found.
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        if (position != static_cast<UINT>(-1) && position < m->items.size()) at = position;
    } else {
        HMENU owner = nullptr;
        int idx = -1;
        // The command sits in a sub-menu, so the insertion is repeated there, by position, just
        // before the item found.
        if (FindItem(h, position, MF_BYCOMMAND, &owner, &idx) && owner != h) return InsertMenu(owner, static_cast<UINT>(idx), flags | MF_BYPOSITION, idOrPopup, text);
        if (idx >= 0) at = static_cast<size_t>(idx);
    }
    m->items.insert(m->items.begin() + static_cast<long>(at), ItemFrom(flags & ~MF_BYPOSITION, idOrPopup, text));
    SyncBars(h);
    return TRUE;
}

// Replaces the entry as a whole: state, text and icon that are not given again are lost.
BOOL ModifyMenu(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    HMENU owner = nullptr;
    MenuItem* it = FindItem(h, position, flags, &owner);
    if (!it) return FALSE;
    HMENU oldSub = it->sub;
    *it = ItemFrom(flags & ~MF_BYPOSITION, idOrPopup, text);
    // The old pop-up belonged to this entry and would be unreachable now. It is kept when the
    // caller passes the same handle again.
    if (oldSub && oldSub != it->sub) DestroyMenu(oldSub);
    SyncBars(owner);
    return TRUE;
}

// Takes the entry out but leaves its sub-menu alive, so the caller can go on using that handle and
// becomes responsible for it. DeleteMenu is the variant that destroys it.
BOOL RemoveMenu(HMENU h, UINT position, UINT flags)
{
    HMENU owner = nullptr;
    int idx = -1;
    if (!FindItem(h, position, flags, &owner, &idx)) return FALSE;
    MenuData* m = M(owner);
    m->items.erase(m->items.begin() + idx);
    SyncBars(owner);
    return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags)
{
    HMENU owner = nullptr;
    int idx = -1;
    MenuItem* it = FindItem(h, position, flags, &owner, &idx);
    if (!it) return FALSE;
    // Read before the removal, which destroys the entry that it points to.
    HMENU sub = it->sub;
    // idx counts within owner, which may be a sub-menu of h, so the removal has to address owner
    // by position.
    RemoveMenu(owner, static_cast<UINT>(idx), MF_BYPOSITION);
    if (sub) DestroyMenu(sub);
    return TRUE;
}

UINT EnableMenuItem(HMENU h, UINT item, UINT flags)
{
    HMENU owner = nullptr;
    MenuItem* it = FindItem(h, item, flags, &owner);
    if (!it) return static_cast<UINT>(-1);
    UINT old = it->state & (MF_GRAYED | MF_DISABLED);
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    // A bar is rebuilt only on a real change, so update handlers that set the same state again
    // cost little. The return value is the previous state, or -1 if there is no such item.
    if (old != (it->state & (MF_GRAYED | MF_DISABLED))) SyncBars(owner);
    return old;
}

// Sets or clears the plain check mark and drops a radio mark left by CheckMenuRadioItem. No bar is
// rebuilt here; a pop-up picks up the mark when it is filled on opening.
DWORD CheckMenuItem(HMENU h, UINT item, UINT flags)
{
    HMENU owner = nullptr;
    MenuItem* it = FindItem(h, item, flags, &owner);
    if (!it) return static_cast<DWORD>(-1);
    DWORD old = it->state & MF_CHECKED;
    it->state = (it->state & ~MF_CHECKED) | (flags & MF_CHECKED);
    it->type &= ~MFT_RADIOCHECK;
    return old;
}

// Checks one item of a range and unchecks the others: with 10 to 12 and check 11, items 10 and 12
// lose their mark. Numbers without an item are skipped. An unchecked item may keep MFT_RADIOCHECK,
// which MakeAction reads only together with MF_CHECKED.
BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags)
{
    bool found = false;
    for (UINT i = first; i <= last; ++i) {
        MenuItem* it = FindItem(h, i, flags);
        if (!it) continue;
        found = true;
        if (i == check) {
            it->state |= MF_CHECKED;
            it->type |= MFT_RADIOCHECK;
        } else {
            it->state &= ~MF_CHECKED;
        }
        if (i == UINT(-1)) break;
    }
    return found;
}

int GetMenuItemCount(HMENU h)
{
    MenuData* m = M(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int pos)
{
    MenuData* m = M(h);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(pos)];
    // A pop-up entry has no command and gives -1, the same as a bad position; a separator gives 0.
    if (it.sub) return static_cast<UINT>(-1);
    return (it.type & MFT_SEPARATOR) ? 0 : it.id;
}

HMENU GetSubMenu(HMENU h, int pos)
{
    MenuData* m = M(h);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return nullptr;
    return m->items[static_cast<size_t>(pos)].sub;
}

int GetMenuString(HMENU h, UINT item, LPTSTR buf, int max, UINT flags)
{
    MenuItem* it = FindItem(h, item, flags);
    if (!it) return 0;
    int n = static_cast<int>(it->text.size());
    // Without a buffer the full length is returned, not counting the terminator, so callers can
    // size one. CMenu::GetMenuString makes use of this.
    if (!buf || max <= 0) return n;
    // One place is kept for the terminator: 10 characters into a buffer of 5 copy 4 and return 4.
    n = std::min(n, max - 1);
    std::copy_n(it->text.data(), n, buf);
    buf[n] = 0;
    return n;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags)
{
    MenuItem* it = FindItem(h, item, flags);
    if (!it) return static_cast<UINT>(-1);
    UINT s = it->state | (it->type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_MENUBARBREAK | MFT_MENUBREAK));
    // For a pop-up entry the second byte carries the number of items and the low byte the flags. A
    // plain sub-menu with 3 items gives 0x300 | MF_POPUP = 0x310.
    if (it->sub) s = (s & 0xFF) | (static_cast<UINT>(GetMenuItemCount(it->sub)) << 8) | MF_POPUP;
    return s;
}

BOOL GetMenuItemInfo(HMENU h, UINT item, BOOL byPos, MENUITEMINFO* info)
{
    MenuItem* it = FindItem(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it || !info) return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->type;
    if (info->fMask & MIIM_STATE) info->fState = it->state;
    if (info->fMask & MIIM_ID) info->wID = it->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->sub;
    if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch > 0) {
            size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
            std::copy_n(it->text.data(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
        }
        // Reports the full length even if the copy was cut: with 12 characters and cch 5, 4 are
        // copied and cch comes back as 12.
        info->cch = static_cast<UINT>(it->text.size());
    }
    return TRUE;
}

BOOL SetMenuItemInfo(HMENU h, UINT item, BOOL byPos, const MENUITEMINFO* info)
{
    HMENU owner = nullptr;
    MenuItem* it = FindItem(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
    if (!it || !info) return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) it->type = info->fType;
    if (info->fMask & MIIM_STATE) it->state = info->fState;
    if (info->fMask & MIIM_ID) it->id = info->wID;
    if (info->fMask & MIIM_SUBMENU) it->sub = info->hSubMenu;
    if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
    // A null dwTypeData leaves the present text as it is, even when the mask asks for it.
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData) it->text = info->dwTypeData;
    SyncBars(owner);
    return TRUE;
}

BOOL InsertMenuItem(HMENU h, UINT item, BOOL byPos, const MENUITEMINFO* info)
{
    if (!info) return FALSE;
    UINT flags = (info->fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_MENUBARBREAK | MFT_MENUBREAK)) | (info->fState & (MF_GRAYED | MF_CHECKED | MF_DEFAULT));
    UINT_PTR idOrPopup = info->wID;
    if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu) {
        flags |= MF_POPUP;
        idOrPopup = reinterpret_cast<UINT_PTR>(info->hSubMenu);
    }
    if (!InsertMenu(h, item, flags | (byPos ? MF_BYPOSITION : MF_BYCOMMAND), idOrPopup, info->dwTypeData)) return FALSE;
    return TRUE;
}

BOOL SetMenuDefaultItem(HMENU h, UINT item, UINT byPos)
{
    MenuData* m = M(h);
    if (!m) return FALSE;
    for (auto& it : m->items) it.state &= ~MF_DEFAULT;
    // Item -1 means no default at all, so the work is done once the old marks are cleared.
    if (item == static_cast<UINT>(-1)) return TRUE;
    MenuItem* it = FindItem(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it) return FALSE;
    it->state |= MF_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU h, UINT byPos, UINT)
{
    MenuData* m = M(h);
    if (!m) return static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MF_DEFAULT) return byPos ? static_cast<UINT>(i) : m->items[i].id;
    return static_cast<UINT>(-1);
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    // Menus are shown on the UI thread only; a call from another thread fails instead of waiting.
    if (!M(h) || !IsUiThread()) return FALSE;
    // Comes before any layout, so the pop-up is built from the items as the owner's handlers left
    // them.
    if (!(flags & TPM_NONOTIFY)) SendMenuInit(owner, h, 0);
    UINT chosen = 0;
    if (g_trackHook) {
        chosen = g_trackHook(h, POINT{x, y});
    } else if (NeedsColumnPopup(h)) {
        ColumnPopup pop(h, owner);
        QPoint at(x, y);
        // Alignment moves the point before Run fits it to the screen: with width 120 and x 300,
        // right alignment gives 180 and centring 240.
        if (flags & TPM_RIGHTALIGN) at.rx() -= pop.width();
        else if (flags & TPM_CENTERALIGN) at.rx() -= pop.width() / 2;
        if (flags & TPM_BOTTOMALIGN) at.ry() -= pop.height();
        else if (flags & TPM_VCENTERALIGN) at.ry() -= pop.height() / 2;
        chosen = pop.Run(at);
    } else {
        QMenu qm;
        if (Window* ow = W(owner)) qm.setFont(ow->host->font());
        FillQMenu(&qm, h, owner);
        // commands from a tracked menu are the return value, not posted twice
        for (QAction* a : qm.findChildren<QAction*>()) a->disconnect();
        QPoint at(x, y);
        // The menu is not shown yet, so its size comes from the hint and not from width().
        QSize sz = qm.sizeHint();
        if (flags & TPM_RIGHTALIGN) at.rx() -= sz.width();
        else if (flags & TPM_CENTERALIGN) at.rx() -= sz.width() / 2;
        if (flags & TPM_BOTTOMALIGN) at.ry() -= sz.height();
        else if (flags & TPM_VCENTERALIGN) at.ry() -= sz.height() / 2;
        QAction* a = qm.exec(at);
        if (a && !a->menu()) chosen = a->data().toUInt();
    }
    // With TPM_RETURNCMD the id is the result and no command is posted; 0 then means that nothing
    // was chosen. Without it the result is TRUE even when the menu was dismissed.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && IsWindow(owner)) ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

// Gives a top-level window a menu bar; a window with a parent is refused. A null or unknown handle
// just removes the bar. The previous menu is not destroyed and remains the caller's.
BOOL SetMenu(HWND hwnd, HMENU menu)
{
    Window* w = W(hwnd);
    if (!w || w->parent) return FALSE;
    DropMenuBar(w);
    w->menu = menu;
    if (MenuData* m = M(menu)) {
        auto* bar = new MenuBarWidget(w->host, menu, hwnd);
        // Keeps the bar inside the window on platforms that would move it to a shared system bar.
        bar->setNativeMenuBar(false);
        ApplyMenuFont(bar);
        w->menuBar = bar;
        m->barOf.push_back(hwnd);
        RebuildBar(w);
        bar->show();
    }
    RelayoutFrame(w);
    NotifyGeometry(w);
    return TRUE;
}

void AfxSetMenuFont(const LOGFONTW* font)
{
    g_hasMenuFont = font != nullptr;
    if (font) {
        int symbolMap = 0;
        // lfHeight is negative when it gives the character height, so only its size is passed: -12
        // becomes 12.
        g_menuFont = QtFontForLogFontCell(*font, std::abs(static_cast<double>(font->lfHeight)), &symbolMap);
    }
    for (auto& [h, data] : g_menus)
        for (HWND b : data->barOf)
            if (Window* w = W(b); w && w->menuBar) {
                ApplyMenuFont(w->menuBar);
                // The font on the bar alone is not enough: its pop-ups receive theirs when
                // MakeAction creates them, so they have to be made again. A new bar height then
                // calls for a new layout.
                RebuildBar(w);
                RelayoutFrame(w);
                NotifyGeometry(w);
            }
}

int AfxGetMenuBarHeight(HWND hwnd)
{
    Window* w = W(hwnd);
    return w && w->menuBar ? w->menuBar->sizeHint().height() : 0;
}

HMENU GetMenu(HWND hwnd)
{
    Window* w = W(hwnd);
    // Checks the menu as well, so a window whose menu was destroyed does not return a dead handle.
    return w && M(w->menu) ? w->menu : nullptr;
}

// Also the way to show changes that do not rebuild the bar themselves, such as CheckMenuItem on
// one of its top-level items.
BOOL DrawMenuBar(HWND hwnd)
{
    Window* w = W(hwnd);
    if (!w) return FALSE;
    RebuildBar(w);
    return TRUE;
}

// ---- templates --------------------------------------------------------------------------------

namespace {
// Reader over a template that never goes past the end. A read that does not fit clears ok, moves
// to the end and returns 0; ok is not set again, so callers can read several fields and test once.
struct Bytes
{
    const BYTE* d;
    size_t n, p = 0;
    bool ok = true;
    WORD Word()
    {
        if (p + 2 > n) {
            ok = false;
            p = n;
            return 0;
        }
        // Low byte first, whatever the machine's own order: the bytes 34 12 give 0x1234.
        WORD v = static_cast<WORD>(d[p] | (d[p + 1] << 8));
        p += 2;
        return v;
    }
    DWORD Dword()
    {
        DWORD lo = Word();
        return lo | (static_cast<DWORD>(Word()) << 16);
    }
    std::u16string Sz()
    {
        std::u16string s;
        for (;;) {
            WORD c = Word();
            // Testing ok as well as the terminator stops the loop when the text is cut off by the
            // end of the data.
            if (!ok || !c) break;
            s += static_cast<char16_t>(c);
        }
        return s;
    }
    // Rounds up to a multiple of 4 counted from the start of the template, not by memory address:
    // 5 becomes 8, and 8 stays.
    void Align4() { p = (p + 3) & ~static_cast<size_t>(3); }
};

// Pop-ups nest far less deeply in any real menu; the readers, searches and DestroyMenu recurse
// once per level, so a template nested deeper is refused.
constexpr int kMaxMenuDepth = 64;

// Reads one level of the older template format into a menu and calls itself for each pop-up.
// MF_END marks the last entry of a level; on a pop-up it ends the level that holds the pop-up,
// after the nested one has been read.
bool ReadOld(Bytes& b, HMENU into, int depth = 0)
{
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        WORD opt = b.Word();
        if (!b.ok) return false;
        if (opt & MF_POPUP) {
            std::u16string text = b.Sz();
            HMENU sub = CreatePopupMenu();
            // a pop-up that fails to read is in no menu yet: it goes here, with what it holds
            if (!ReadOld(b, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            // From here on the sub-menu belongs to into and is destroyed with it if a later entry
            // fails.
            AppendMenu(into, (opt & ~(MF_END | MF_POPUP)) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            // A plain entry has an id between its flags and its text, which a pop-up entry lacks.
            WORD id = b.Word();
            std::u16string text = b.Sz();
            UINT flags = opt & ~MF_END;
            // An entry with no id, no text and no flags apart from MF_END stands for a separator.
            if (id == 0 && text.empty() && !(opt & ~MF_END)) flags |= MF_SEPARATOR;
            AppendMenu(into, flags, id, text.c_str());
        }
        if (!b.ok) return false;
        if (opt & MF_END) return true;
    }
}

bool ReadEx(Bytes& b, HMENU into, int depth = 0)
{
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        // Entries start on a multiple of 4, and the text before them can end anywhere, so the
        // padding is skipped first.
        b.Align4();
        DWORD type = b.Dword();
        DWORD state = b.Dword();
        DWORD id = b.Dword();
        WORD flags = b.Word();
        std::u16string text = b.Sz();
        if (!b.ok) return false;
        MENUITEMINFO mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mi.fType = type;
        mi.fState = state;
        mi.wID = id;
        mi.dwTypeData = text.data();
        // Bit 0x01 says that a help id and a nested level follow this entry; 0x80 below marks the
        // last entry of the level.
        if (flags & 0x01) {
            b.Align4();
            b.Dword();  // help id
            HMENU sub = CreatePopupMenu();
            if (!ReadEx(b, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mi.fMask |= MIIM_SUBMENU;
            mi.hSubMenu = sub;
        }
        // Position -1 lies past the end, so InsertMenu appends and the template order is kept.
        InsertMenuItem(into, static_cast<UINT>(-1), TRUE, &mi);
        if (flags & 0x80) return true;
    }
}
}  // namespace

// Builds a whole menu from template bytes or returns null; the caller owns the result. Data that
// ends too early leaves no half-built menu behind.
HMENU LoadMenuIndirect(const void* tmpl, size_t size)
{
    Bytes b{static_cast<const BYTE*>(tmpl), size};
    WORD version = b.Word();
    WORD offset = b.Word();
    HMENU m = CreateMenu();
    bool ok;
    if (version == 0) {
        // Here the offset counts from behind the two header words.
        b.p += offset;
        ok = ReadOld(b, m);
    } else if (version == 1) {
        size_t start = b.p;
        b.Dword();  // help id
        // Here the offset also counts from behind the header words, so it covers the help id: an
        // offset of 4 leads to byte 8.
        b.p = start + offset;
        ok = ReadEx(b, m);
    } else {
        ok = false;
    }
    if (!ok) {
        // Takes along the pop-ups already linked in; the readers have destroyed those that were
        // not linked yet.
        DestroyMenu(m);
        return nullptr;
    }
    return m;
}

HMENU LoadMenu(HINSTANCE, UINT id)
{
    std::vector<BYTE> bytes;
    if (!AfxFindUiResource(RT_MENU_ID, id, bytes)) return nullptr;
    return LoadMenuIndirect(bytes.data(), bytes.size());
}

// ---- accelerators -------------------------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    // An empty table is refused, so LoadAcceleratorsIndirect also returns null for data without a
    // complete entry.
    if (!entries || count <= 0) return nullptr;
    HACCEL h = reinterpret_cast<HACCEL>(g_nextAccel);
    g_nextAccel += 4;
    g_accels[h].entries.assign(entries, entries + count);
    return h;
}

HACCEL LoadAcceleratorsIndirect(const void* data, size_t size)
{
    Bytes b{static_cast<const BYTE*>(data), size};
    std::vector<ACCEL> v;
    // Each record takes 8 bytes: flags, key, command and a word that is skipped. A cut-off last
    // record is ignored.
    while (b.p + 8 <= size) {
        ACCEL a;
        WORD flags = b.Word();
        // Bit 0x80 only marks the last record and is kept out of fVirt: 0x8D is stored as 0x0D and
        // ends the loop.
        a.fVirt = static_cast<BYTE>(flags & 0x7F);
        a.key = b.Word();
        a.cmd = b.Word();
        b.Word();
        v.push_back(a);
        if (flags & 0x80) break;
    }
    return CreateAcceleratorTable(v.data(), static_cast<int>(v.size()));
}

HACCEL LoadAccelerators(HINSTANCE, UINT id)
{
    std::vector<BYTE> bytes;
    if (!AfxFindUiResource(RT_ACCELERATOR_ID, id, bytes)) return nullptr;
    return LoadAcceleratorsIndirect(bytes.data(), bytes.size());
}

BOOL DestroyAcceleratorTable(HACCEL h) { return g_accels.erase(h) > 0; }

int CopyAcceleratorTable(HACCEL h, ACCEL* out, int count)
{
    auto it = g_accels.find(h);
    if (it == g_accels.end()) return 0;
    int n = static_cast<int>(it->second.entries.size());
    // Without a target the number of entries is returned, so the caller can size its array first.
    if (!out) return n;
    int k = std::min(n, count);
    std::copy_n(it->second.entries.begin(), k, out);
    return k;
}

// Returns 1 when the message matched an entry and was turned into a command, and the caller should
// then not process it further. The first matching entry wins.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg)
{
    auto it = g_accels.find(table);
    if (it == g_accels.end() || !msg || !IsWindow(hwnd)) return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !chr) return 0;
    bool shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0, alt = ::GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : it->second.entries) {
        bool match;
        if (a.fVirt & FVIRTKEY) {
            // Shift, Ctrl and Alt must all agree with the entry, pressed or not, so an entry for
            // Ctrl+S does not fire on Ctrl+Shift+S.
            match = keyDown && msg->wParam == a.key && shift == ((a.fVirt & FSHIFT) != 0) &&
                    ctrl == ((a.fVirt & FCONTROL) != 0) && alt == ((a.fVirt & FALT) != 0);
        } else {
            // A character entry checks only Alt, since Shift and Ctrl have already shaped the
            // character in wParam.
            match = chr && msg->wParam == a.key && alt == ((a.fVirt & FALT) != 0);
        }
        if (!match) continue;
        // update handlers of the frame decide whether the command runs (its WM_COMMAND checks them)
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // The table is not touched after the send, as the command handler may have destroyed it.
        return 1;
    }
    return 0;
}

// ---- the framework's menu object ---------------------------------------------------------------

CMenu::~CMenu()
{
    if (m_hMenu) DestroyMenu();
}

namespace {
// a wrapper does not own its menu
struct WrapperMenu : CMenu
{
    // Clearing the handle first keeps ~CMenu, which runs next, from destroying a menu that the
    // wrapper only refers to.
    ~WrapperMenu() override { m_hMenu = nullptr; }
};
}  // namespace

// The same handle gives the same object each time until the menu is destroyed. Unknown handles,
// null included, give null and leave no entry in the map.
CMenu* CMenu::FromHandle(HMENU h)
{
    if (!M(h)) return nullptr;
    auto& w = g_menuWrappers[h];
    if (!w) {
        w = std::make_unique<WrapperMenu>();
        w->m_hMenu = h;
    }
    return w.get();
}

CMenu* AfxMenuFromHandle(HMENU h) { return CMenu::FromHandle(h); }

// Takes ownership, since the destructor destroys an attached menu. It fails if the object already
// has a menu or the handle is unknown, and so also when a load returned null.
BOOL CMenu::Attach(HMENU h)
{
    if (!M(h) || m_hMenu) return FALSE;
    m_hMenu = h;
    return TRUE;
}

// Hands the menu back to the caller; the destructor will then leave it alone.
HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenu(nullptr, id)); }
BOOL CMenu::LoadMenuIndirect(const void* t, size_t n) { return Attach(::LoadMenuIndirect(t, n)); }
BOOL CMenu::DestroyMenu()
{
    // Detaching first means that the object never holds a dead handle. If the object is a wrapper
    // from FromHandle, the call below deletes it, so no member may be used afterwards.
    HMENU h = Detach();
    return h ? ::DestroyMenu(h) : FALSE;
}
BOOL CMenu::AppendMenu(UINT f, UINT_PTR id, LPCTSTR t) { return ::AppendMenu(m_hMenu, f, id, t); }
BOOL CMenu::InsertMenu(UINT p, UINT f, UINT_PTR id, LPCTSTR t) { return ::InsertMenu(m_hMenu, p, f, id, t); }
BOOL CMenu::ModifyMenu(UINT p, UINT f, UINT_PTR id, LPCTSTR t) { return ::ModifyMenu(m_hMenu, p, f, id, t); }
BOOL CMenu::RemoveMenu(UINT p, UINT f) { return ::RemoveMenu(m_hMenu, p, f); }
BOOL CMenu::DeleteMenu(UINT p, UINT f) { return ::DeleteMenu(m_hMenu, p, f); }
UINT CMenu::EnableMenuItem(UINT i, UINT f) { return ::EnableMenuItem(m_hMenu, i, f); }
UINT CMenu::CheckMenuItem(UINT i, UINT f) { return ::CheckMenuItem(m_hMenu, i, f); }
BOOL CMenu::CheckMenuRadioItem(UINT a, UINT b, UINT c, UINT f) { return ::CheckMenuRadioItem(m_hMenu, a, b, c, f); }
// An object without a menu gives -1 converted to UINT, the largest value, and not 0.
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int p) const { return ::GetMenuItemID(m_hMenu, p); }
// The result is a shared wrapper and not for the caller to delete. An entry without a sub-menu
// gives null.
CMenu* CMenu::GetSubMenu(int p) const { return FromHandle(::GetSubMenu(m_hMenu, p)); }
int CMenu::GetMenuString(UINT i, CString& s, UINT f) const
{
    // The first call only asks for the length. The buffer gets one place more for the terminator,
    // which the resize cuts off again. A missing item gives length 0 and an empty string.
    int n = ::GetMenuString(m_hMenu, i, nullptr, 0, f);
    std::u16string b(static_cast<size_t>(n) + 1, u'\0');
    ::GetMenuString(m_hMenu, i, b.data(), n + 1, f);
    b.resize(static_cast<size_t>(n));
    s = CString(std::move(b));
    return n;
}
UINT CMenu::GetMenuState(UINT i, UINT f) const { return ::GetMenuState(m_hMenu, i, f); }
BOOL CMenu::GetMenuItemInfo(UINT i, MENUITEMINFO* mi, BOOL p) { return ::GetMenuItemInfo(m_hMenu, i, p, mi); }
BOOL CMenu::SetMenuItemInfo(UINT i, const MENUITEMINFO* mi, BOOL p) { return ::SetMenuItemInfo(m_hMenu, i, p, mi); }
BOOL CMenu::SetDefaultItem(UINT i, BOOL p) { return ::SetMenuDefaultItem(m_hMenu, i, p); }
UINT CMenu::GetDefaultItem(UINT f, BOOL p) { return ::GetMenuDefaultItem(m_hMenu, p, f); }
BOOL CMenu::TrackPopupMenu(UINT f, int x, int y, CWnd* owner, LPCRECT r)
{
    return ::TrackPopupMenu(m_hMenu, f, x, y, 0, owner ? owner->m_hWnd : nullptr, r);
}
