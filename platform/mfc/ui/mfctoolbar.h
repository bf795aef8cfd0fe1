#pragma once
// The feature pack's toolbar: buttons loaded from a toolbar resource (version, image size, the
// commands) with their image strips (normal, hot, large), reloaded at run time from buttons,
// separators and menu buttons whose menu is made when it opens; the image strips every toolbar
// shares; the command manager that knows each command's image; update handlers on idle.
#include "platform/mfc/object.h"
#include "platform/mfc/ui/pane.h"

#include <map>
#include <memory>
#include <vector>

class CArchive;
class CDC;

// Button styles. The low word is the kind; the high bits are the state the update handlers set.
constexpr UINT TBBS_BUTTON = 0x0, TBBS_SEPARATOR = 0x1, TBBS_CHECKBOX = 0x2, TBBS_GROUP = 0x4,
               TBBS_CHECKGROUP = TBBS_GROUP | TBBS_CHECKBOX, TBBS_DROPDOWN = 0x8, TBBS_CHECKED = 0x10000,
               TBBS_PRESSED = 0x20000, TBBS_DISABLED = 0x40000, TBBS_INDETERMINATE = 0x80000,
               TBBS_HIDDEN = 0x100000;
constexpr DWORD TBSTYLE_FLAT = 0x0800, TBSTYLE_TRANSPARENT = 0x8000;
// The resource type of toolbar resources.
constexpr UINT RT_TOOLBAR_ID = 241;

// Image strips: pictures of one size, by index. Bitmap strips are cut into pictures of the strip's
// height-derived size; silver (192, 192, 192) is transparent.
class CMFCToolBarImages
{
public:
    CMFCToolBarImages();
    ~CMFCToolBarImages();
    CMFCToolBarImages(const CMFCToolBarImages&) = delete;
    CMFCToolBarImages& operator=(const CMFCToolBarImages&) = delete;

    void SetImageSize(SIZE size);
    SIZE GetImageSize() const { return m_size; }
    int GetCount() const;
    BOOL IsValid() const { return GetCount() > 0; }
    // Appends the pictures of a bitmap resource; false when there is none.
    BOOL Load(UINT bitmapId);
    // Appends an icon scaled to the picture size; its index, -1 for a bad icon.
    int AddIcon(HICON icon, BOOL alpha = TRUE);
    // Puts the icon at the index; the strip grows with empty pictures to reach it.
    BOOL ReplaceIcon(int index, HICON icon);
    void Clear();
    // Draws the picture with its top-left corner at (x, y), scaled to size (0: its own); greyed
    // for a disabled button.
    BOOL Draw(CDC* dc, int x, int y, int index, BOOL disabled = FALSE, SIZE size = SIZE{0, 0}) const;
    // The colour of a pixel of a picture (tests); CLR_INVALID outside.
    COLORREF GetPixel(int index, int x, int y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    SIZE m_size{16, 15};
};

// The image of each command, for menus and the toolbar's customisation.
class CCommandManager
{
public:
    void SetCmdImage(UINT command, int image, BOOL userImage = FALSE);
    // -1 when the command has no image.
    int GetCmdImage(UINT command, BOOL userImage = FALSE) const;
    void ClearCmdImage(UINT command);
    void ClearAllCmdImages();

private:
    std::map<UINT, int> m_images, m_userImages;
};
CCommandManager* GetCmdMgr();

class CMFCToolBarButton : public CObject
{
    DECLARE_SERIAL(CMFCToolBarButton)

public:
    CMFCToolBarButton();
    CMFCToolBarButton(UINT id, int image, LPCTSTR text = nullptr, BOOL userImage = FALSE, BOOL locked = FALSE);
    ~CMFCToolBarButton() override;

    UINT m_nID = 0;
    UINT m_nStyle = TBBS_BUTTON;
    CString m_strText;
    BOOL m_bUserButton = FALSE;
    BOOL m_bLocked = FALSE;
    BOOL m_bImage = TRUE;
    BOOL m_bText = FALSE;

    int GetImage() const { return m_iImage; }
    void SetImage(int image) { m_iImage = image; }
    const CRect& Rect() const { return m_rect; }
    void SetRect(const CRect& r) { m_rect = r; }
    BOOL IsSeparator() const { return (m_nStyle & TBBS_SEPARATOR) != 0; }
    BOOL IsDisabled() const { return (m_nStyle & TBBS_DISABLED) != 0; }
    BOOL IsChecked() const { return (m_nStyle & TBBS_CHECKED) != 0; }
    // Menu buttons open a menu from their arrow.
    virtual BOOL HasMenu() const { return FALSE; }
    // The toolbar that holds the button, null for a loose one.
    CWnd* GetParentWnd() const { return m_pWndParent; }

    virtual void CopyFrom(const CMFCToolBarButton& src);
    void Serialize(CArchive& ar) override;

protected:
    int m_iImage = -1;
    CRect m_rect;
    CWnd* m_pWndParent = nullptr;
    friend class CMFCToolBar;
};

class CMFCToolBarMenuButton : public CMFCToolBarButton
{
    DECLARE_SERIAL(CMFCToolBarMenuButton)

public:
    CMFCToolBarMenuButton();
    // The menu is copied; the caller keeps its own.
    CMFCToolBarMenuButton(UINT id, HMENU menu, int image, LPCTSTR text = nullptr, BOOL userImage = FALSE);
    ~CMFCToolBarMenuButton() override;

    BOOL HasMenu() const override { return TRUE; }
    // A new pop-up for the button's arrow; the caller destroys it. Null: nothing opens.
    virtual HMENU CreateMenu() const;
    void SetMenu(HMENU menu);
    // The arrow is drawn to the right of the picture.
    BOOL m_bDrawDownArrow = TRUE;
    // Commands of the button itself open the menu too (no separate arrow).
    BOOL m_bMenuOnly = FALSE;

    void CopyFrom(const CMFCToolBarButton& src) override;
    void Serialize(CArchive& ar) override;

protected:
    HMENU m_hMenu = nullptr;  // our own copy
};

// Which image strips a toolbar loads beside its resource.
struct CMFCToolBarInfo
{
    UINT m_uiColdResID = 0;
    UINT m_uiHotResID = 0;
    UINT m_uiDisabledResID = 0;
    UINT m_uiLargeColdResID = 0;
    UINT m_uiLargeHotResID = 0;
    UINT m_uiLargeDisabledResID = 0;
    UINT m_uiMenuResID = 0;
    UINT m_uiMenuDisabledResID = 0;
};

class CToolTipCtrl;

class CMFCToolBar : public CPane
{
public:
    CMFCToolBar();
    ~CMFCToolBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                  CRect borders = CRect(1, 1, 1, 1), UINT id = AFX_IDW_TOOLBAR);
    // The buttons of the toolbar resource with the images of its strips (the bitmap of the same id
    // unless the hot strip is given). The commands' images go to the command manager.
    virtual BOOL LoadToolBar(UINT resourceId, UINT coldId = 0, UINT menuId = 0, BOOL locked = FALSE,
                             UINT disabledId = 0, UINT menuDisabledId = 0, UINT hotId = 0);
    virtual BOOL LoadToolBarEx(UINT resourceId, CMFCToolBarInfo& params, BOOL locked = FALSE);

    // Buttons. Inserting copies the button (its run-time class is kept).
    int InsertButton(const CMFCToolBarButton& button, int index = -1);
    int InsertSeparator(int index = -1);
    void RemoveAllButtons();
    BOOL RemoveButton(int index);
    // Replaces the first (or every) button of the command; the number replaced.
    int ReplaceButton(UINT command, const CMFCToolBarButton& button, BOOL all = FALSE);
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    CMFCToolBarButton* GetButton(int index) const;
    int CommandToIndex(UINT command) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    // Buttons by command id (0 gives a separator), and the ids back.
    void SetButtons(const std::vector<UINT>& commands);
    std::vector<UINT> GetButtons() const;
    // After buttons changed: lays them out again and has the frame place the bar again.
    virtual void AdjustLayout();
    int LayoutCount() const { return m_layouts; }
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // The button under a point of the client area, -1 for none.
    int HitTest(CPoint pt) const;
    // Presses the button as a click would (arrow: its menu).
    void ClickButton(int index, BOOL onArrow = FALSE);

    // Every toolbar that exists, in creation order.
    static const std::vector<CMFCToolBar*>& GetAllToolbars();
    // Removes every button of the command from every toolbar; true when any was removed.
    static bool RemoveCommandEverywhere(UINT command);
    // The strips every toolbar shares.
    static CMFCToolBarImages* GetImages();
    static CMFCToolBarImages* GetColdImages();
    static CMFCToolBarImages* GetLargeImages();
    static void SetLargeIcons(BOOL large = TRUE);
    static BOOL IsLargeIcons();
    static BOOL IsCustomizeMode();
    static void SetCustomizeMode(BOOL on);
    // The picture size at which buttons draw now.
    static SIZE GetCurrentImageSize();

    void OnPaint();
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseLeave();
    int HotButton() const { return m_iHot; }
    // The tooltip of a button: the part of its command's string after the first line break (the
    // first part is the status bar's prompt), else the button's text; empty for none.
    virtual CString GetButtonTip(int index) const;
    // The tooltip that follows the pointer over the buttons; null before the pointer came.
    const CToolTipCtrl* GetToolTips() const { return m_tips.get(); }

protected:
    void LayoutButtons();
    BOOL OnArrow(int index, CPoint pt) const;
    void ShowButtonMenu(int index);
    void SendCommand(UINT id);
    std::vector<std::unique_ptr<CMFCToolBarButton>> m_buttons;
    int m_layouts = 0;
    int m_iHot = -1;
    int m_iPressed = -1;
    BOOL m_bLocked = FALSE;
    std::unique_ptr<CToolTipCtrl> m_tips;
    DECLARE_MESSAGE_MAP()
};
