/*
 * Keeps rows of command buttons as docked bars: it loads them from toolbar resources, lays them
 * out, paints them and turns clicks into WM_COMMAND messages for the owner. The bars share one
 * registry, one set of picture strips and one command-to-image table, so an image index means the
 * same picture on each bar. Inserted buttons are cloned and owned by their bar. Layout gives each
 * button the rectangle that painting and hit testing read, so changes to the buttons or the icon
 * size need AdjustLayout before they show properly. Update handlers set the checked and disabled
 * bits, and painting and clicks obey them.
 */
#include "platform/mfc/ui/mfctoolbar.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/framewndex.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/propsheet.h"
#include "platform/resources/resources.h"

#include <algorithm>

namespace {
// The registry holds plain pointers and owns no bar: the constructor adds a bar and the destructor
// takes it out, so the loops over it meet only live bars.
std::vector<CMFCToolBar*>& AllToolbars()
{
    // A local static is built at the first call, so a bar constructed during static initialisation
    // can already register itself.
    static std::vector<CMFCToolBar*> all;
    return all;
}
// Icon size and customize mode are global to all bars, not kept for each bar.
BOOL g_largeIcons = FALSE;
BOOL g_customizing = FALSE;

// Copies a menu with its pop-ups, so a button owns what it shows.
HMENU CopyMenu(HMENU src, bool popup)
{
    // A null or dead handle gives null, which callers take as "no menu": the button then holds
    // none and ShowButtonMenu opens nothing.
    if (!src || !::IsMenu(src)) return nullptr;
    HMENU dst = popup ? ::CreatePopupMenu() : ::CreateMenu();
    int n = ::GetMenuItemCount(src);
    for (int i = 0; i < n; ++i) {
        char16_t text[256] = {};
        MENUITEMINFO mi;
        mi.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING | MIIM_DATA;
        mi.dwTypeData = text;
        // One less than the buffer, which leaves room for the terminating null.
        mi.cch = 255;
        if (!::GetMenuItemInfo(src, static_cast<UINT>(i), TRUE, &mi)) continue;
        // Pop-ups are copied recursively, so the copy shares no submenu handle with its source and
        // either one can be destroyed alone.
        if (mi.hSubMenu) mi.hSubMenu = CopyMenu(mi.hSubMenu, true);
        mi.dwTypeData = text;
        ::InsertMenuItem(dst, static_cast<UINT>(i), TRUE, &mi);
    }
    return dst;
}

// An update handler's view of one toolbar button.
class CToolCmdUI : public CCmdUI
{
public:
    // Must be set before DoUpdate runs, with m_nIndex as the button's position in this bar,
    // because Set finds the button through both.
    CMFCToolBar* bar = nullptr;
    // Stays false while handlers only confirm the present state, which spares the bar a repaint on
    // each idle pass.
    bool changed = false;
    void Set(UINT bit, bool on)
    {
        CMFCToolBarButton* b = bar->GetButton(static_cast<int>(m_nIndex));
        if (!b) return;
        UINT style = on ? (b->m_nStyle | bit) : (b->m_nStyle & ~bit);
        if (style != b->m_nStyle) {
            b->m_nStyle = style;
            changed = true;
        }
    }
    void Enable(BOOL on) override
    {
        // Enabling clears a bit, hence the negation. m_bEnableChanged then records that a handler
        // has decided, so the button is not disabled for lack of one.
        Set(TBBS_DISABLED, !on);
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override
    {
        // Each call writes both bits, so the two states exclude each other: 2 clears TBBS_CHECKED
        // and sets TBBS_INDETERMINATE, and 0 clears both.
        Set(TBBS_CHECKED, check == 1);
        Set(TBBS_INDETERMINATE, check == 2);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(LPCTSTR) override {}
};
}  // namespace

// ---- command manager ---------------------------------------------------------------------------

void CCommandManager::SetCmdImage(UINT command, int image, BOOL user)
{
    // 0 stands for a separator and -1 is no command id either, so neither may get an entry in the
    // tables.
    if (command == 0 || command == static_cast<UINT>(-1)) return;
    (user ? m_userImages : m_images)[command] = image;
}

// Gives -1 for an unknown command. SetButtons passes that on as the image, and painting then falls
// back to the button's text.
int CCommandManager::GetCmdImage(UINT command, BOOL user) const
{
    const auto& m = user ? m_userImages : m_images;
    auto it = m.find(command);
    return it == m.end() ? -1 : it->second;
}

void CCommandManager::ClearCmdImage(UINT command)
{
    m_images.erase(command);
    m_userImages.erase(command);
}

void CCommandManager::ClearAllCmdImages()
{
    m_images.clear();
    m_userImages.clear();
}

CCommandManager* GetCmdMgr()
{
    static CCommandManager manager;
    return &manager;
}

// ---- buttons -----------------------------------------------------------------------------------

IMPLEMENT_SERIAL(CMFCToolBarButton, CObject, 1)
IMPLEMENT_SERIAL(CMFCToolBarMenuButton, CMFCToolBarButton, 1)

CMFCToolBarButton::CMFCToolBarButton() = default;

CMFCToolBarButton::CMFCToolBarButton(UINT id, int image, LPCTSTR text, BOOL userImage, BOOL locked)
    : m_nID(id), m_strText(text ? text : u""), m_bUserButton(userImage), m_bLocked(locked), m_iImage(image)
{
}

CMFCToolBarButton::~CMFCToolBarButton() = default;

// The parent bar and the rectangle are left out because they belong to the place, not the button:
// InsertButton sets the first and LayoutButtons the second.
void CMFCToolBarButton::CopyFrom(const CMFCToolBarButton& src)
{
    m_nID = src.m_nID;
    m_nStyle = src.m_nStyle;
    m_strText = src.m_strText;
    m_bUserButton = src.m_bUserButton;
    m_bLocked = src.m_bLocked;
    m_bImage = src.m_bImage;
    m_bText = src.m_bText;
    m_iImage = src.m_iImage;
}

void CMFCToolBarButton::Serialize(CArchive& ar)
{
    // the state bits are the update handlers' and are not kept
    if (ar.IsStoring()) {
        // The order and widths of these fields are the stored format, so the reading branch must
        // match them one for one. Only the low 16 bits of the style are written; a button read
        // back starts with the upper bits clear until the next update pass.
        ar << static_cast<DWORD>(m_nID) << static_cast<DWORD>(m_nStyle & 0xFFFF) << static_cast<LONG>(m_iImage)
           << m_strText << static_cast<BYTE>(m_bUserButton ? 1 : 0) << static_cast<BYTE>(m_bImage ? 1 : 0)
           << static_cast<BYTE>(m_bText ? 1 : 0);
    } else {
        DWORD id = 0, style = 0;
        LONG image = -1;
        BYTE user = 0, img = 1, txt = 0;
        ar >> id >> style >> image >> m_strText >> user >> img >> txt;
        m_nID = id;
        m_nStyle = style;
        m_iImage = image;
        m_bUserButton = user != 0;
        m_bImage = img != 0;
        m_bText = txt != 0;
    }
}

CMFCToolBarMenuButton::CMFCToolBarMenuButton() = default;

CMFCToolBarMenuButton::CMFCToolBarMenuButton(UINT id, HMENU menu, int image, LPCTSTR text, BOOL userImage)
    : CMFCToolBarButton(id, image, text, userImage)
{
    SetMenu(menu);
}

CMFCToolBarMenuButton::~CMFCToolBarMenuButton()
{
    if (m_hMenu) ::DestroyMenu(m_hMenu);
}

// The button keeps a deep copy, so the caller still owns the menu passed in and must destroy it
// itself. Null leaves the button without a menu.
void CMFCToolBarMenuButton::SetMenu(HMENU menu)
{
    if (m_hMenu) ::DestroyMenu(m_hMenu);
    m_hMenu = CopyMenu(menu, true);
}

// The caller owns the returned copy and must destroy it, as ShowButtonMenu does after tracking.
HMENU CMFCToolBarMenuButton::CreateMenu() const { return CopyMenu(m_hMenu, true); }

void CMFCToolBarMenuButton::CopyFrom(const CMFCToolBarButton& src)
{
    CMFCToolBarButton::CopyFrom(src);
    // A plain button as the source changes only the base fields, and the menu already held stays.
    if (auto* m = dynamic_cast<const CMFCToolBarMenuButton*>(&src)) {
        SetMenu(m->m_hMenu);
        m_bDrawDownArrow = m->m_bDrawDownArrow;
        m_bMenuOnly = m->m_bMenuOnly;
    }
}

void CMFCToolBarMenuButton::Serialize(CArchive& ar)
{
    CMFCToolBarButton::Serialize(ar);
    // the menu's commands and texts, one level deep, as the button shows them
    if (ar.IsStoring()) {
        int n = m_hMenu ? ::GetMenuItemCount(m_hMenu) : 0;
        // A button without a menu writes 0, and reading 0 gives a null menu again, not an empty
        // pop-up.
        ar << static_cast<LONG>(n);
        for (int i = 0; i < n; ++i) {
            CString text;
            CMenu::FromHandle(m_hMenu)->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            ar << static_cast<DWORD>(::GetMenuItemID(m_hMenu, i)) << text;
        }
    } else {
        LONG n = 0;
        ar >> n;
        // The count comes from the archive, so a negative one or one above 65535 is refused before
        // any item is read.
        if (n < 0 || n > 0xFFFF) AfxThrowArchiveException(CArchiveException::badIndex);
        HMENU menu = n ? ::CreatePopupMenu() : nullptr;
        for (LONG i = 0; i < n; ++i) {
            DWORD id = 0;
            CString text;
            ar >> id >> text;
            ::AppendMenu(menu, id ? MF_STRING : MF_SEPARATOR, id, text);
        }
        // The old menu goes only after every item has been read, so an archive exception on the
        // way leaves the button with the menu it had.
        if (m_hMenu) ::DestroyMenu(m_hMenu);
        m_hMenu = menu;
    }
}

// ---- toolbar -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMFCToolBar, CPane)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CMFCToolBar::CMFCToolBar() { AllToolbars().push_back(this); }

CMFCToolBar::~CMFCToolBar()
{
    auto& all = AllToolbars();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

BOOL CMFCToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, TBSTYLE_FLAT, style, CRect(1, 1, 1, 1), id); }

// The toolbar style and the border rectangle are accepted but not used. The bar starts at 100 by
// 26 pixels, and the parent becomes the owner that receives its commands.
BOOL CMFCToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id)
{
    if (!CPane::CreateEx(0, nullptr, style, CRect(0, 0, 100, 26), parent, id, 0)) return FALSE;
    SetOwner(parent);
    return TRUE;
}

const std::vector<CMFCToolBar*>& CMFCToolBar::GetAllToolbars() { return AllToolbars(); }

bool CMFCToolBar::RemoveCommandEverywhere(UINT command)
{
    bool any = false;
    for (CMFCToolBar* bar : AllToolbars()) {
        bool changed = false;
        // Removing a button shifts those after it, so the search starts afresh each time. With
        // commands 5, 7, 5 and command 5 to remove, it finds index 0, then index 1, then -1.
        for (int i = bar->CommandToIndex(command); i >= 0; i = bar->CommandToIndex(command)) {
            bar->RemoveButton(i);
            changed = true;
        }
        if (changed) {
            bar->AdjustLayout();
            any = true;
        }
    }
    return any;
}

// One strip for all bars: LoadToolBarEx appends each resource's pictures to it, and the image
// numbers in buttons and in the command manager are positions in it.
CMFCToolBarImages* CMFCToolBar::GetImages()
{
    static CMFCToolBarImages images;
    return &images;
}

CMFCToolBarImages* CMFCToolBar::GetColdImages()
{
    static CMFCToolBarImages images;
    return &images;
}

CMFCToolBarImages* CMFCToolBar::GetLargeImages()
{
    static CMFCToolBarImages images;
    return &images;
}

void CMFCToolBar::SetLargeIcons(BOOL large)
{
    // Without a change nothing is done; otherwise every bar is laid out again, as button sizes
    // derive from the icon size.
    if (g_largeIcons == large) return;
    g_largeIcons = large;
    for (CMFCToolBar* bar : AllToolbars()) bar->AdjustLayout();
}

BOOL CMFCToolBar::IsLargeIcons() { return g_largeIcons; }
BOOL CMFCToolBar::IsCustomizeMode() { return g_customizing; }
void CMFCToolBar::SetCustomizeMode(BOOL on) { g_customizing = on; }

SIZE CMFCToolBar::GetCurrentImageSize()
{
    if (g_largeIcons && GetLargeImages()->IsValid()) return GetLargeImages()->GetImageSize();
    // With no large strip loaded, the size is twice the normal one, so 16 by 15 becomes 32 by 30.
    // OnPaint hands this size to Draw along with the normal pictures.
    if (g_largeIcons) {
        SIZE s = GetImages()->GetImageSize();
        return SIZE{s.cx * 2, s.cy * 2};
    }
    return GetImages()->GetImageSize();
}

BOOL CMFCToolBar::LoadToolBar(UINT resourceId, UINT coldId, UINT menuId, BOOL locked, UINT disabledId,
                              UINT menuDisabledId, UINT hotId)
{
    CMFCToolBarInfo info;
    info.m_uiColdResID = coldId;
    info.m_uiMenuResID = menuId;
    info.m_uiDisabledResID = disabledId;
    info.m_uiMenuDisabledResID = menuDisabledId;
    info.m_uiHotResID = hotId;
    return LoadToolBarEx(resourceId, info, locked);
}

BOOL CMFCToolBar::LoadToolBarEx(UINT resourceId, CMFCToolBarInfo& params, BOOL locked)
{
    // version, picture width and height, count, then one command per entry (0 a separator)
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(resourceId), MAKEINTRESOURCE(RT_TOOLBAR_ID));
    HRSRC res = module ? ::FindResource(module, MAKEINTRESOURCE(resourceId), MAKEINTRESOURCE(RT_TOOLBAR_ID)) : nullptr;
    if (!res) return FALSE;
    std::span<const BYTE> bytes = ResourceBytes(module, res);
    // Words are put together from bytes, low byte first, so neither the alignment of the resource
    // nor the byte order of the machine matters. The index counts words and is not checked here.
    auto word = [&](size_t i) -> WORD {
        return static_cast<WORD>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    };
    // The size test must come first, since word(0) reads the bytes it vouches for.
    if (bytes.size() < 8 || word(0) != 1) return FALSE;
    const WORD w = word(1), h = word(2), count = word(3);
    // The header takes 8 bytes and each entry 2, so a bar of three entries needs at least 14
    // bytes. This check covers every word read in the loop below.
    if (w == 0 || h == 0 || bytes.size() < 8 + size_t(count) * 2) return FALSE;

    m_bLocked = locked;
    CMFCToolBarImages* images = GetImages();
    // Must be taken before Load appends the new pictures. If other bars have already put 10
    // pictures in the strip, this bar's first command gets image 10.
    const int base = images->GetCount();
    // Only the first bar loaded sets the picture size; later ones join a strip whose size is
    // already fixed.
    if (base == 0) images->SetImageSize(SIZE{w, h});
    UINT hot = params.m_uiHotResID ? params.m_uiHotResID : resourceId;
    if (!images->Load(hot)) return FALSE;
    if (params.m_uiColdResID) {
        if (GetColdImages()->GetCount() == 0) GetColdImages()->SetImageSize(SIZE{w, h});
        GetColdImages()->Load(params.m_uiColdResID);
    }
    // The large hot pictures win over the large cold ones, because there is a single large strip
    // for both looks.
    UINT large = params.m_uiLargeHotResID ? params.m_uiLargeHotResID : params.m_uiLargeColdResID;
    if (large) {
        if (GetLargeImages()->GetCount() == 0) GetLargeImages()->SetImageSize(SIZE{w * 2, h * 2});
        GetLargeImages()->Load(large);
    }

    // The failure returns lie above this line, so a resource that cannot be loaded leaves the
    // existing buttons in place.
    RemoveAllButtons();
    int image = base;
    for (WORD i = 0; i < count; ++i) {
        UINT id = word(4 + i);
        // A separator uses up an entry but no picture. Entries 100, 0, 101 with base 10 give
        // command 100 image 10 and command 101 image 11.
        if (id == 0) {
            InsertSeparator();
            continue;
        }
        GetCmdMgr()->SetCmdImage(id, image);
        InsertButton(CMFCToolBarButton(id, image, nullptr, FALSE, locked));
        ++image;
    }
    AdjustLayout();
    return TRUE;
}

int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, int index)
{
    // The clone is made through the runtime class, so a menu button passed by base reference stays
    // a menu button and its CopyFrom duplicates the menu too. The caller's object may be a
    // temporary. A class that cannot be created, or is no toolbar button, gives -1.
    CObject* made = button.GetRuntimeClass()->CreateObject();
    auto* copy = dynamic_cast<CMFCToolBarButton*>(made);
    if (!copy) {
        delete made;
        return -1;
    }
    copy->CopyFrom(button);
    copy->m_pWndParent = this;
    // the command manager knows each command by the image it was last put on a toolbar with
    if (!copy->IsSeparator() && copy->GetImage() >= 0) GetCmdMgr()->SetCmdImage(copy->m_nID, copy->GetImage(), copy->m_bUserButton);
    // Any index out of range, such as a negative one, means the end. The bar is not laid out here;
    // callers do that once after their last change.
    if (index < 0 || index > GetCount()) index = GetCount();
    m_buttons.insert(m_buttons.begin() + index, std::unique_ptr<CMFCToolBarButton>(copy));
    return index;
}

int CMFCToolBar::InsertSeparator(int index)
{
    CMFCToolBarButton sep;
    sep.m_nStyle = TBBS_SEPARATOR;
    return InsertButton(sep, index);
}

void CMFCToolBar::RemoveAllButtons()
{
    m_buttons.clear();
    // Both are positions in the vector, so they would point at nothing or at another button once
    // it changes.
    m_iHot = m_iPressed = -1;
}

BOOL CMFCToolBar::RemoveButton(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_buttons.erase(m_buttons.begin() + index);
    m_iHot = m_iPressed = -1;
    return TRUE;
}

int CMFCToolBar::ReplaceButton(UINT command, const CMFCToolBarButton& button, BOOL all)
{
    int replaced = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_buttons[static_cast<size_t>(i)]->IsSeparator() || m_buttons[static_cast<size_t>(i)]->m_nID != command) continue;
        RemoveButton(i);
        // The replacement takes the old position, and the loop then moves past it, so a
        // replacement with the same command is not replaced again. The return value counts the
        // buttons replaced.
        InsertButton(button, i);
        ++replaced;
        if (!all) break;
    }
    if (replaced) AdjustLayout();
    return replaced;
}

CMFCToolBarButton* CMFCToolBar::GetButton(int index) const
{
    // Null for any index out of range lets callers pass on the -1 of HitTest or CommandToIndex and
    // test only the pointer.
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].get() : nullptr;
}

int CMFCToolBar::CommandToIndex(UINT command) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const auto& b = m_buttons[static_cast<size_t>(i)];
        if (!b->IsSeparator() && b->m_nID == command) return i;
    }
    return -1;
}

UINT CMFCToolBar::GetItemID(int index) const
{
    CMFCToolBarButton* b = GetButton(index);
    return b && !b->IsSeparator() ? b->m_nID : 0;
}

void CMFCToolBar::GetItemRect(int index, LPRECT rect) const
{
    CMFCToolBarButton* b = GetButton(index);
    *rect = b ? static_cast<RECT>(b->Rect()) : RECT{};
}

UINT CMFCToolBar::GetButtonStyle(int index) const
{
    CMFCToolBarButton* b = GetButton(index);
    return b ? b->m_nStyle : 0;
}

void CMFCToolBar::SetButtonStyle(int index, UINT style)
{
    if (CMFCToolBarButton* b = GetButton(index)) {
        // This repaints but does not lay out, so a change of TBBS_HIDDEN takes effect in the
        // rectangles only at the next layout.
        b->m_nStyle = style;
        if (m_hWnd) Invalidate();
    }
}

// Takes the form GetButtons returns, with 0 for a separator. Menus and texts are not part of it,
// and the caller must still call AdjustLayout.
void CMFCToolBar::SetButtons(const std::vector<UINT>& commands)
{
    RemoveAllButtons();
    for (UINT id : commands) {
        if (id == 0) InsertSeparator();
        else InsertButton(CMFCToolBarButton(id, GetCmdMgr()->GetCmdImage(id)));
    }
}

std::vector<UINT> CMFCToolBar::GetButtons() const
{
    std::vector<UINT> ids;
    for (const auto& b : m_buttons) ids.push_back(b->IsSeparator() ? 0 : b->m_nID);
    return ids;
}

namespace {
constexpr int kSeparatorWidth = 8;
int ArrowWidth() { return CMFCToolBar::IsLargeIcons() ? 16 : 11; }
}  // namespace

void CMFCToolBar::LayoutButtons()
{
    SIZE img = GetCurrentImageSize();
    // The 7 extra pixels are 3 before the picture and 4 after it, which leaves room for the
    // one-pixel shift of a pressed button.
    const int bw = img.cx + 7, bh = img.cy + 7;
    int x = 2;
    for (auto& b : m_buttons) {
        if (b->m_nStyle & TBBS_HIDDEN) {
            // An empty rectangle hides the button everywhere at once: painting skips it, no point
            // hits it and it adds nothing to the bar's length.
            b->m_rect = CRect();
            continue;
        }
        int w = b->IsSeparator() ? kSeparatorWidth : bw;
        auto* menu = dynamic_cast<CMFCToolBarMenuButton*>(b.get());
        // With 16-pixel pictures a button is 23 wide, or 34 with its own arrow part. A menu-only
        // button gets no extra width because a click anywhere on it opens the menu.
        if (menu && menu->m_bDrawDownArrow && !menu->m_bMenuOnly) w += ArrowWidth();
        b->m_rect = CRect(x, 2, x + w, 2 + bh);
        x += w;
    }
}

void CMFCToolBar::AdjustLayout()
{
    ++m_layouts;
    LayoutButtons();
    // Without a window the rectangles are still computed, so buttons can be set up and measured
    // before Create.
    if (!m_hWnd) return;
    Invalidate();
    if (CFrameWnd* f = GetDockSiteFrameWnd()) f->RecalcLayout();
}

CSize CMFCToolBar::CalcFixedLayout(BOOL, BOOL horz)
{
    SIZE img = GetCurrentImageSize();
    // Only the buttons are placed here, not AdjustLayout, which would ask the frame to lay out
    // again in the middle of measuring.
    LayoutButtons();
    int length = 4;
    for (auto& b : m_buttons) length += b->Rect().Width();
    // The button height of picture plus 7, with 2 pixels above and below: 15-pixel pictures make a
    // bar 26 high.
    const int thick = img.cy + 11;
    return horz ? CSize(length, thick) : CSize(img.cx + 11, length);
}

int CMFCToolBar::HitTest(CPoint pt) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const auto& b = m_buttons[static_cast<size_t>(i)];
        if (!b->IsSeparator() && b->Rect().PtInRect(pt)) return i;
    }
    return -1;
}

BOOL CMFCToolBar::OnArrow(int index, CPoint pt) const
{
    auto* menu = dynamic_cast<CMFCToolBarMenuButton*>(GetButton(index));
    if (!menu) return FALSE;
    if (menu->m_bMenuOnly) return TRUE;
    // A button from x 2 to 36 with an 11-pixel arrow part opens its menu from x 25 on; left of
    // that a click sends its command.
    return menu->m_bDrawDownArrow && pt.x >= menu->Rect().right - ArrowWidth();
}

void CMFCToolBar::SendCommand(UINT id)
{
    CWnd* owner = GetOwner();
    if (!owner) owner = GetDockSiteFrameWnd();
    // Posted, not sent, so the handler runs after the bar's own mouse handling has returned and
    // may rebuild the buttons. The id is cut to 16 bits to fit the low word.
    if (owner) owner->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CMFCToolBar::ShowButtonMenu(int index)
{
    auto* button = dynamic_cast<CMFCToolBarMenuButton*>(GetButton(index));
    if (!button) return;
    // the menu is made now, so it shows what exists at this moment
    HMENU menu = button->CreateMenu();
    if (!menu) return;
    CRect r = button->Rect();
    CPoint at(r.left, r.bottom);
    ClientToScreen(&at);
    CWnd* owner = GetOwner();
    if (!owner) owner = GetDockSiteFrameWnd();
    UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0,
                                                     owner ? owner->m_hWnd : m_hWnd, nullptr));
    ::DestroyMenu(menu);
    // TPM_RETURNCMD makes tracking return the chosen id instead of sending it, and 0 when the user
    // cancels. The choice then takes the same route as a plain button's click.
    if (chosen) SendCommand(chosen);
}

void CMFCToolBar::ClickButton(int index, BOOL onArrow)
{
    CMFCToolBarButton* b = GetButton(index);
    // The disabled test is repeated here because an update handler may have disabled the button
    // between press and release, and because callers may come without a mouse.
    if (!b || b->IsSeparator() || b->IsDisabled()) return;
    auto* menu = dynamic_cast<CMFCToolBarMenuButton*>(b);
    if (menu && (onArrow || menu->m_bMenuOnly)) ShowButtonMenu(index);
    else SendCommand(b->m_nID);
}

void CMFCToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    // The count is fixed before the loop while handlers may change the bar, hence the null test on
    // each button.
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        CMFCToolBarButton* b = GetButton(static_cast<int>(state.m_nIndex));
        if (!b || b->IsSeparator() || b->m_nID == 0) continue;
        state.m_nID = b->m_nID;
        // commands of the system menu range are never disabled for lack of a handler
        state.DoUpdate(target, disableIfNoHandler && b->m_nID < 0xF000);
    }
    // One repaint for the whole pass, and only if some button's style differs from before.
    if (state.changed && m_hWnd) Invalidate();
}

void CMFCToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(&client, face);
    dc.FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, ::GetSysColor(COLOR_BTNSHADOW));
    const bool large = IsLargeIcons() && GetLargeImages()->IsValid();
    // Cold pictures are shown at rest when there are any, the main strip under the pointer. The
    // large strip serves both looks.
    CMFCToolBarImages* normal = large ? GetLargeImages() : (GetColdImages()->IsValid() ? GetColdImages() : GetImages());
    CMFCToolBarImages* hot = large ? GetLargeImages() : GetImages();
    SIZE img = GetCurrentImageSize();
    for (int i = 0; i < GetCount(); ++i) {
        CMFCToolBarButton* b = GetButton(i);
        CRect r = b->Rect();
        if (r.IsRectEmpty()) continue;
        if (b->IsSeparator()) {
            // A groove of two lines in the middle: a separator from x 48 to 56 gets its shadow at
            // 51 and its highlight at 52.
            int x = r.left + r.Width() / 2;
            dc.FillSolidRect(x - 1, r.top + 2, 1, r.Height() - 4, ::GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(x, r.top + 2, 1, r.Height() - 4, ::GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        const bool disabled = b->IsDisabled();
        const bool isHot = i == m_iHot && !disabled;
        // A held button looks pressed only while the pointer is on it, which shows that letting go
        // elsewhere does nothing. A checked button looks pressed at all times.
        const bool pressed = (i == m_iPressed && isHot) || b->IsChecked();
        if (isHot || pressed) {
            dc.FillSolidRect(&r, pressed ? ::GetSysColor(COLOR_3DLIGHT) : ::GetSysColor(COLOR_BTNHIGHLIGHT));
            dc.Draw3dRect(&r, ::GetSysColor(COLOR_HIGHLIGHT), ::GetSysColor(COLOR_HIGHLIGHT));
        }
        int x = r.left + 3 + (pressed ? 1 : 0), y = r.top + 3 + (pressed ? 1 : 0);
        int index = b->GetImage();
        // The large strip may hold fewer pictures than the normal one; a button beyond its end
        // shows its text instead.
        if (large && index >= GetLargeImages()->GetCount()) index = -1;
        if (index >= 0) {
            CMFCToolBarImages* strip = isHot ? hot : normal;
            // The cold strip may be shorter too, and the main strip then supplies the picture, as
            // the index was counted there.
            if (index >= strip->GetCount()) strip = GetImages();
            strip->Draw(&dc, x, y, index, disabled, img);
        } else if (!b->m_strText.IsEmpty()) {
            CRect t = r;
            dc.SetBkMode(TRANSPARENT);
            dc.SelectStockObject(DEFAULT_GUI_FONT);
            dc.DrawText(b->m_strText, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        }
        auto* menu = dynamic_cast<CMFCToolBarMenuButton*>(b);
        if (menu && menu->m_bDrawDownArrow) {
            // the drop-down arrow: a small triangle at the right
            int ax = r.right - ArrowWidth() / 2 - 3, ay = r.top + r.Height() / 2 - 1;
            COLORREF c = disabled ? ::GetSysColor(COLOR_GRAYTEXT) : ::GetSysColor(COLOR_BTNTEXT);
            // Three rows, each starting one pixel further right and two pixels shorter: 5, 3 and 1
            // wide.
            for (int k = 0; k < 3; ++k) dc.FillSolidRect(ax - 2 + k, ay + k, 5 - 2 * k, 1, c);
        }
    }
}

void CMFCToolBar::OnMouseMove(UINT, CPoint pt)
{
    int hot = HitTest(pt);
    // Moves within one button end here, so the repaint, the tip and the prompt change only when
    // the pointer reaches another button or a gap.
    if (hot == m_iHot) return;
    m_iHot = hot;
    Invalidate();
    // A leave request is used up by the one WM_MOUSELEAVE it brings, so it is made again with each
    // change of the hot button.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&tme);
    // one tool for the whole bar, its text the hot button's tip
    if (!m_tips) {
        m_tips = std::make_unique<CToolTipCtrl>();
        m_tips->Create(this);
        m_tips->AddTool(this, u"");
    }
    m_tips->UpdateTipText(hot >= 0 ? GetButtonTip(hot).GetString() : u"", this);
    // the status bar shows the button's prompt
    if (CFrameWnd* f = GetDockSiteFrameWnd()) {
        // The command id doubles as the string id of its prompt. A gap, or a button with id 0,
        // brings back the idle text.
        UINT id = hot >= 0 ? GetItemID(hot) : AFX_IDS_IDLEMESSAGE_ID;
        f->SendMessage(WM_SETMESSAGESTRING, id ? id : AFX_IDS_IDLEMESSAGE_ID);
    }
}

CString CMFCToolBar::GetButtonTip(int index) const
{
    const CMFCToolBarButton* b = GetButton(index);
    if (!b || b->IsSeparator()) return {};
    CString s;
    if (b->m_nID && s.LoadString(b->m_nID)) {
        // The string holds prompt and tip parted by a line break: "Opens a file\nOpen" gives the
        // tip "Open". Without a break the button's own text is the tip.
        const int nl = s.Find(u'\n');
        if (nl >= 0) return s.Mid(nl + 1);
    }
    return b->m_strText;
}

void CMFCToolBar::OnMouseLeave()
{
    if (m_tips) m_tips->UpdateTipText(u"", this);
    // If no button was hot, the status bar already shows the idle text and there is nothing to
    // repaint.
    if (m_iHot < 0) return;
    m_iHot = -1;
    Invalidate();
    if (CFrameWnd* f = GetDockSiteFrameWnd()) f->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
}

void CMFCToolBar::OnLButtonDown(UINT, CPoint pt)
{
    int i = HitTest(pt);
    CMFCToolBarButton* b = GetButton(i);
    if (!b || b->IsDisabled()) return;
    // Painting shows a button pressed only if it is also hot, so a press without a preceding move
    // must set this too.
    m_iHot = i;
    // The menu opens on the press. m_iPressed is not set on this path, so the release that follows
    // triggers no command.
    if (OnArrow(i, pt)) {
        Invalidate();
        ShowButtonMenu(i);
        return;
    }
    m_iPressed = i;
    // With the capture the release reaches OnLButtonUp even outside the bar, so the pressed state
    // is ended there.
    SetCapture();
    Invalidate();
}

void CMFCToolBar::OnLButtonUp(UINT, CPoint pt)
{
    int pressed = m_iPressed;
    // Cleared before anything else, so the button is drawn released whether or not the click
    // counts.
    m_iPressed = -1;
    if (GetCapture() == this) ::ReleaseCapture();
    Invalidate();
    // A click counts only when press and release meet the same button; dragging off it first
    // cancels the click.
    if (pressed < 0 || HitTest(pt) != pressed) return;
    // Never the arrow here, since OnLButtonDown has dealt with that part and with menu-only
    // buttons.
    ClickButton(pressed, FALSE);
}
