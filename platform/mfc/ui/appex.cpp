/*
 * Holds the application's shared user-interface helpers: tooltip settings by type, named context
 * menus, shortcut labels and the current visual manager. The tooltip, menu and keyboard managers
 * are single objects, made when an accessor at the end is first called with create set. A context
 * menu is loaded, updated by its target window and tracked, and the chosen command is then posted
 * to that window. The Office style is stored apart from the visual manager, so it can be chosen
 * before or after a manager is installed.
 */
#include "platform/mfc/ui/appex.h"

#include "platform/mfc/ui/menu.h"
#include "platform/resources/chain.h"

// ---- tooltips ----------------------------------------------------------------------------------

void CTooltipManager::SetTooltipParams(UINT types, CRuntimeClass* tooltipClass, CMFCToolTipInfo* params)
{
    // Splits the mask into single bits, each with its own entry: types 0x3 writes entries 0x1 and
    // 0x2. The test of bit itself ends the loop if the shift runs out of the top and gives 0.
    for (UINT bit = 1; bit && bit <= AFX_TOOLTIP_TYPE_ALL; bit <<= 1) {
        if (!(types & bit)) continue;
        Entry& e = m_entries[bit];
        e.cls = tooltipClass;
        // Null parameters put the type back to default settings.
        e.info = params ? *params : CMFCToolTipInfo{};
    }
}

BOOL CTooltipManager::GetTooltipParams(UINT type, CMFCToolTipInfo& params, CRuntimeClass** tooltipClass) const
{
    // Entries are keyed by single bits, so a combined mask finds nothing; params is then left
    // unchanged.
    auto it = m_entries.find(type);
    if (it == m_entries.end()) return FALSE;
    params = it->second.info;
    if (tooltipClass) *tooltipClass = it->second.cls;
    return TRUE;
}

BOOL CTooltipManager::IsThemed(UINT type) const
{
    auto it = m_entries.find(type);
    return it != m_entries.end() && it->second.info.m_bVislManagerTheme;
}

// ---- context menus -----------------------------------------------------------------------------

CContextMenuManager::~CContextMenuManager()
{
    for (auto& [name, m] : m_menus)
        if (m.menu) ::DestroyMenu(m.menu);
}

BOOL CContextMenuManager::AddMenu(LPCTSTR name, UINT resourceId)
{
    if (!name) return FALSE;
    // Loaded before the old entry is touched, so a failed load leaves an earlier menu of that name
    // in place.
    HMENU menu = ::LoadMenu(nullptr, resourceId);
    if (!menu) return FALSE;
    auto it = m_menus.find(CString(name));
    // The manager owns its menus. Replacing one also destroys its submenus, so handles that
    // GetMenuByName gave out for that name become invalid.
    if (it != m_menus.end() && it->second.menu) ::DestroyMenu(it->second.menu);
    m_menus[CString(name)] = Named{resourceId, menu};
    return TRUE;
}

BOOL CContextMenuManager::AddMenu(UINT nameId, UINT resourceId)
{
    CString name;
    if (!AfxLoadString(nameId, name)) return FALSE;
    return AddMenu(name, resourceId);
}

HMENU CContextMenuManager::GetMenuByName(LPCTSTR name, UINT* resourceId) const
{
    auto it = name ? m_menus.find(CString(name)) : m_menus.end();
    if (it == m_menus.end()) return nullptr;
    if (resourceId) *resourceId = it->second.resourceId;
    // The popup is the first submenu of the loaded menu bar. It still belongs to the manager, and
    // the caller must not destroy it.
    return ::GetSubMenu(it->second.menu, 0);
}

UINT CContextMenuManager::TrackPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL rightAlign)
{
    if (!popup || !wnd) return 0;
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed;
    // TPM_NONOTIFY leaves sending the command to the caller.
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | (rightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    return static_cast<UINT>(::TrackPopupMenu(popup, flags, x, y, 0, wnd->m_hWnd, nullptr));
}

BOOL CContextMenuManager::ShowPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL ownMessage, BOOL rightAlign)
{
    if (!popup || !wnd) return FALSE;
    CWnd* target = ownMessage ? wnd : static_cast<CWnd*>(wnd->GetTopLevelFrame());
    if (!target) target = wnd;
    // A -1 in either coordinate replaces both with the cursor position: (-1, 40) opens at the
    // cursor, not at height 40.
    if (x == -1 || y == -1) {
        POINT p;
        ::GetCursorPos(&p);
        x = p.x;
        y = p.y;
    }
    // the items' update handlers of the window that gets the command
    ::SendMessage(target->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    UINT chosen = TrackPopupMenu(popup, x, y, target, rightAlign);
    // Posted, not sent, so the handler runs after this call has returned and a menu loaded just
    // for it is gone. A dismissed menu still returns TRUE.
    if (chosen) target->PostMessage(WM_COMMAND, chosen);
    return TRUE;
}

BOOL CContextMenuManager::ShowPopupMenu(UINT resourceId, int x, int y, CWnd* wnd, BOOL ownMessage, BOOL rightAlign)
{
    HMENU menu = ::LoadMenu(nullptr, resourceId);
    if (!menu) return FALSE;
    BOOL shown = ShowPopupMenu(::GetSubMenu(menu, 0), x, y, wnd, ownMessage, rightAlign);
    ::DestroyMenu(menu);
    return shown;
}

// ---- keyboard ----------------------------------------------------------------------------------

namespace {
CString KeyName(WORD key)
{
    // For letters and digits the virtual key code equals the character code.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return CString(static_cast<char16_t>(key));
    if (key >= 0x70 && key <= 0x87) {
        CString f;
        // 0x70 gives 0x70 - 0x6F = 1, so "F1"; the upper end 0x87 gives "F24".
        f.Format(u"F%d", key - 0x6F);
        return f;
    }
    switch (key) {
    case 0x25: return u"Left";
    case 0x26: return u"Up";
    case 0x27: return u"Right";
    case 0x28: return u"Down";
    case 0x2D: return u"Ins";
    case 0x2E: return u"Del";
    case 0x24: return u"Home";
    case 0x23: return u"End";
    case 0x21: return u"PgUp";
    case 0x22: return u"PgDn";
    case 0x0D: return u"Enter";
    case 0x1B: return u"Esc";
    case 0x09: return u"Tab";
    case 0x20: return u"Space";
    default: break;
    }
    CString hex;
    // Keys without a name here show their code: 0xBB becomes "0xBB".
    hex.Format(u"0x%02X", key);
    return hex;
}
}  // namespace

BOOL CKeyboardManager::FindDefaultAccelerator(UINT command, CString& label, CFrameWnd* frame, BOOL)
{
    label.Empty();
    if (!frame || !frame->m_hAccelTable) return FALSE;
    // A null buffer asks for the number of entries; the second call fills a vector of that size.
    int n = ::CopyAcceleratorTable(frame->m_hAccelTable, nullptr, 0);
    if (n <= 0) return FALSE;
    std::vector<ACCEL> entries(static_cast<size_t>(n));
    ::CopyAcceleratorTable(frame->m_hAccelTable, entries.data(), n);
    // The first entry for the command wins, in table order. Control, Shift and 'S' as a virtual
    // key give "Ctrl+Shift+S"; without FVIRTKEY the key is already a character and skips KeyName.
    for (const ACCEL& a : entries) {
        if (a.cmd != command) continue;
        if (a.fVirt & FCONTROL) label += u"Ctrl+";
        if (a.fVirt & FSHIFT) label += u"Shift+";
        if (a.fVirt & FALT) label += u"Alt+";
        label += (a.fVirt & FVIRTKEY) ? KeyName(a.key) : CString(static_cast<char16_t>(a.key));
        return TRUE;
    }
    return FALSE;
}

// ---- visual managers ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007, CMFCVisualManager)

namespace {
std::unique_ptr<CMFCVisualManager>& Instance()
{
    static std::unique_ptr<CMFCVisualManager> manager;
    return manager;
}
CMFCVisualManagerOffice2007::Style g_officeStyle = CMFCVisualManagerOffice2007::Office2007_LunaBlue;
}  // namespace

CMFCVisualManager::CMFCVisualManager() = default;
CMFCVisualManager::~CMFCVisualManager() = default;

void CMFCVisualManager::SetDefaultManager(CRuntimeClass* managerClass)
{
    CObject* made = managerClass ? managerClass->CreateObject() : nullptr;
    // A class that makes something other than a visual manager has its object deleted, and the
    // current manager stays. A null class changes nothing either.
    auto* manager = dynamic_cast<CMFCVisualManager*>(made);
    if (!manager) {
        delete made;
        return;
    }
    // Destroys the previous manager, so pointers from an earlier GetInstance end here. The new one
    // is installed before it applies its colours.
    Instance().reset(manager);
    manager->OnUpdateSystemColors();
}

CMFCVisualManager* CMFCVisualManager::GetInstance()
{
    // Without an installed manager the plain base class serves, whose colour update does nothing.
    if (!Instance()) Instance() = std::make_unique<CMFCVisualManager>();
    return Instance().get();
}

void CMFCVisualManager::OnUpdateSystemColors() {}
COLORREF CMFCVisualManager::GetToolbarFaceColor() const { return ::GetSysColor(COLOR_BTNFACE); }
COLORREF CMFCVisualManager::GetHighlightColor() const { return ::GetSysColor(COLOR_HIGHLIGHT); }

BOOL CMFCVisualManagerOffice2007::SetStyle(Style style, LPCTSTR)
{
    if (style < Office2007_LunaBlue || style > Office2007_Silver) return FALSE;
    g_officeStyle = style;
    // Recolours at once if an Office 2007 manager is active. Otherwise the stored style takes
    // effect when SetDefaultManager installs one.
    if (auto* m = dynamic_cast<CMFCVisualManagerOffice2007*>(Instance().get())) m->OnUpdateSystemColors();
    return TRUE;
}

CMFCVisualManagerOffice2007::Style CMFCVisualManagerOffice2007::GetStyle() { return g_officeStyle; }

void CMFCVisualManagerOffice2007::OnUpdateSystemColors()
{
    // every style gets the neutral palette; the silver one a slightly cooler face
    switch (g_officeStyle) {
    case Office2007_Silver: AfxApplyNeutralStyle(RGB(233, 235, 238), RGB(106, 142, 190)); break;
    case Office2007_ObsidianBlack: AfxApplyNeutralStyle(RGB(226, 226, 226), RGB(90, 110, 140)); break;
    default: AfxApplyNeutralStyle(RGB(236, 239, 244), RGB(80, 130, 200)); break;
    }
}

// ---- the application's managers ------------------------------------------------------------------

CTooltipManager* AfxGetTooltipManager(BOOL create)
{
    // With create FALSE the result is null until some earlier call has made the manager; the
    // static keeps ownership, so callers must not delete it.
    static std::unique_ptr<CTooltipManager> m;
    if (!m && create) m = std::make_unique<CTooltipManager>();
    return m.get();
}

CContextMenuManager* AfxGetContextMenuManager(BOOL create)
{
    static std::unique_ptr<CContextMenuManager> m;
    if (!m && create) m = std::make_unique<CContextMenuManager>();
    return m.get();
}

CKeyboardManager* AfxGetKeyboardManager(BOOL create)
{
    static std::unique_ptr<CKeyboardManager> m;
    if (!m && create) m = std::make_unique<CKeyboardManager>();
    return m.get();
}
