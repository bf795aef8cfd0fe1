#pragma once
// The extended application's managers: tooltips, context menus and keyboard, and the visual
// manager that gives the program its look. The platform's silver office style has no toolkit
// equivalent; its nearest here is a light neutral palette over the toolkit's Fusion style (see
// the module's README).
#include "platform/mfc/object.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/frame.h"

#include <map>
#include <memory>

// Kinds of tooltips the manager styles.
constexpr UINT AFX_TOOLTIP_TYPE_DEFAULT = 0x0001, AFX_TOOLTIP_TYPE_TOOLBAR = 0x0002,
               AFX_TOOLTIP_TYPE_TAB = 0x0004, AFX_TOOLTIP_TYPE_MINIFRAME = 0x0008,
               AFX_TOOLTIP_TYPE_DOCKBAR = 0x0010, AFX_TOOLTIP_TYPE_EDIT = 0x0020,
               AFX_TOOLTIP_TYPE_BUTTON = 0x0040, AFX_TOOLTIP_TYPE_TOOLBOX = 0x0080,
               AFX_TOOLTIP_TYPE_PLANNER = 0x0100, AFX_TOOLTIP_TYPE_RIBBON = 0x0200,
               AFX_TOOLTIP_TYPE_CAPTIONBAR = 0x0400, AFX_TOOLTIP_TYPE_ALL = 0xFFFF;

struct CMFCToolTipInfo
{
    BOOL m_bBoldLabel = TRUE;
    BOOL m_bDrawDescription = TRUE;
    BOOL m_bDrawIcon = TRUE;
    BOOL m_bRoundedCorners = FALSE;
    BOOL m_bDrawSeparator = FALSE;
    BOOL m_bVislManagerTheme = FALSE;
    int m_nMaxDescrWidth = 200;
    COLORREF m_clrFill = CLR_INVALID, m_clrFillGradient = CLR_INVALID, m_clrText = CLR_INVALID,
             m_clrBorder = CLR_INVALID;
};

class CTooltipManager
{
public:
    // The tooltip control class and parameters of the kinds in the mask.
    void SetTooltipParams(UINT types, CRuntimeClass* tooltipClass = nullptr, CMFCToolTipInfo* params = nullptr);
    // The parameters of one kind; false when none were set for it.
    BOOL GetTooltipParams(UINT type, CMFCToolTipInfo& params, CRuntimeClass** tooltipClass = nullptr) const;
    // Whether tooltips of that kind follow the visual manager.
    BOOL IsThemed(UINT type) const;

private:
    struct Entry
    {
        CRuntimeClass* cls = nullptr;
        CMFCToolTipInfo info;
    };
    std::map<UINT, Entry> m_entries;
};

// Pop-up menus by name or resource id, shown at a point with their commands going to a window.
class CContextMenuManager
{
public:
    ~CContextMenuManager();
    BOOL AddMenu(LPCTSTR name, UINT resourceId);
    BOOL AddMenu(UINT nameId, UINT resourceId);
    // The first pop-up of the menu resource registered under the name; null when none.
    HMENU GetMenuByName(LPCTSTR name, UINT* resourceId = nullptr) const;
    // Shows the first pop-up of the menu resource; with ownMessage the chosen command goes to
    // the window, else to its top-level frame. False when there is no such menu.
    BOOL ShowPopupMenu(UINT resourceId, int x, int y, CWnd* wnd, BOOL ownMessage = FALSE, BOOL rightAlign = FALSE);
    // Shows a pop-up the caller owns; the chosen command (0 for none), not sent.
    UINT TrackPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL rightAlign = FALSE);
    // The frame's update handlers run for the pop-up's items before it shows.
    BOOL ShowPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL ownMessage = FALSE, BOOL rightAlign = FALSE);

private:
    struct Named
    {
        UINT resourceId;
        HMENU menu;
    };
    std::map<CString, Named> m_menus;
};

// The frame's keyboard: the key text of a command in the frame's accelerators.
class CKeyboardManager
{
public:
    // "Ctrl+P" and the like for the first accelerator of the command; false when none.
    static BOOL FindDefaultAccelerator(UINT command, CString& label, CFrameWnd* frame, BOOL isDefault = TRUE);
    static BOOL IsShowAllAccelerators() { return FALSE; }
};

// Visual managers: the look of the bars and panes. Setting a default manager applies its look to
// the whole program at once.
class CMFCVisualManager : public CObject
{
    DECLARE_DYNCREATE(CMFCVisualManager)

public:
    CMFCVisualManager();
    ~CMFCVisualManager() override;
    static void SetDefaultManager(CRuntimeClass* managerClass);
    static CMFCVisualManager* GetInstance();
    // Applies the manager's palette and style to the toolkit and the system colours.
    virtual void OnUpdateSystemColors();
    // Colours the bars draw with.
    virtual COLORREF GetToolbarFaceColor() const;
    virtual COLORREF GetHighlightColor() const;
};

class CMFCVisualManagerOffice2007 : public CMFCVisualManager
{
    DECLARE_DYNCREATE(CMFCVisualManagerOffice2007)

public:
    enum Style
    {
        Office2007_LunaBlue = 0,
        Office2007_ObsidianBlack = 1,
        Office2007_Aqua = 2,
        Office2007_Silver = 3
    };
    // The style and the resource module that holds it (ignored: the look is the toolkit's).
    static BOOL SetStyle(Style style, LPCTSTR resourceName = nullptr);
    static Style GetStyle();
    void OnUpdateSystemColors() override;
};

// The application's managers, made on first use by the extended application's Init calls.
CTooltipManager* AfxGetTooltipManager(BOOL create = FALSE);
CContextMenuManager* AfxGetContextMenuManager(BOOL create = FALSE);
CKeyboardManager* AfxGetKeyboardManager(BOOL create = FALSE);
// The light neutral palette over the toolkit's Fusion style (platform side).
void AfxApplyNeutralStyle(COLORREF face, COLORREF highlight);
