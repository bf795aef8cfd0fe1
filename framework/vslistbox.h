#pragma once
// A compact editor for an ordered list of named entries: a caption row with small buttons (new,
// delete, up, down) over a list whose entries are renamed in place, inserted, deleted and moved
// with the keyboard or the buttons. The owner takes part through IVSListBoxNotifier.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/controls.h"

#include <memory>
#include <vector>

class CVSListCtrl;
class CVSListCtrlItem;
class CDib;

class IVSListBoxNotifier
{
public:
    virtual ~IVSListBoxNotifier() = default;
    virtual CVSListCtrlItem* OnCreateNewItem() = 0;
    virtual BOOL OnItemQuery(CVSListCtrlItem*) { return TRUE; }
    virtual BOOL OnCanLeaveItem(CVSListCtrlItem*) { return TRUE; }
    virtual void OnSelectionChanged(CVSListCtrlItem*) {}
    virtual void OnAfterAddItem(CVSListCtrlItem*) {}
    virtual void OnAfterRenameItem(CVSListCtrlItem*) {}
    virtual BOOL OnBeforeRemoveItem(CVSListCtrlItem*) { return TRUE; }
    virtual void OnAfterMoveItemUp(CVSListCtrlItem*) {}
    virtual void OnAfterMoveItemDown(CVSListCtrlItem*) {}
};

class CVSListCtrlItem
{
public:
    static constexpr DWORD selected = 0x1, changedByEdit = 0x4000;

    virtual ~CVSListCtrlItem() = default;
    virtual void Draw(CDC* dc, const CRect& row, BOOL listHasFocus);
    // Renames the entry in place over its row; true when the text changed.
    virtual BOOL Edit(CVSListCtrl* list, const CRect& row);
    virtual CString GetText() const = 0;
    virtual void SetText(const CString& text) = 0;

    DWORD m_dwFlags = 0;
};

// An entry that only holds its text.
class CVSListCtrlTextItem : public CVSListCtrlItem
{
public:
    explicit CVSListCtrlTextItem(const CString& text = CString()) : m_text(text) {}
    CString GetText() const override { return m_text; }
    void SetText(const CString& text) override { m_text = text; }

private:
    CString m_text;
};

// An edit field that runs its own message loop until a key or a click outside ends it. The key
// that ended it stays readable afterwards.
class CInPlaceEdit : public CEdit
{
public:
    // firstChar above 31 replaces the text and the caret goes behind it; otherwise the text is
    // selected. Arrows end editing unless firstChar is 1.
    CInPlaceEdit(CWnd* parent, const CRect& rect, DWORD extraStyle, const CString& text, UINT firstChar,
                 const LOGFONTW* font = nullptr);
    ~CInPlaceEdit() override;

    // True when the text changed.
    BOOL RunModal();
    BOOL RunModalLoop() { return RunModal(); }
    UINT GetExitKey() const { return m_nExitKey; }
    CString GetStartText() const { return m_strStart; }

private:
    void Widen();
    CString m_strStart;
    CRect m_rect;
    UINT m_nExitKey = 0;
    bool m_bArrowsEnd;
    std::unique_ptr<CFont> m_font;
    bool m_bActive = false;
};

class CVSListCtrl : public CWnd
{
public:
    CVSListCtrl();
    ~CVSListCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int AddItem(CVSListCtrlItem* item);
    void SelectItem(int index);
    BOOL SetCurSel(CVSListCtrlItem* item);
    void NewItem();
    void DeleteItem();
    void MoveItemUp();
    void MoveItemDown();
    void RemoveAll();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    CVSListCtrlItem* GetItem(int index) const;
    int IndexOf(const CVSListCtrlItem* item) const;
    CVSListCtrlItem* GetCurrent() const { return m_current; }
    int GetCurSel() const { return IndexOf(m_current); }
    int GetFirstVisible() const { return m_first; }
    int GetVisibleCount() const { return m_visible; }
    int GetItemHeight() const { return m_itemHeight; }
    int GetMarginWidth() const { return m_marginWidth; }
    void SetMarginWidth(int width) { m_marginWidth = width; }
    void SetNotifier(IVSListBoxNotifier* notifier) { m_notifier = notifier; }
    IVSListBoxNotifier* GetNotifier() const { return m_notifier; }
    void SetListFont(HFONT font);
    HFONT GetListFont() const { return m_font; }
    void EnsureVisible(int index);
    void UpdateScrollBar();
    // Renames the entry in place; the notifier hears a changed name.
    void EditCurrent();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    UINT OnGetDlgCode() { return DLGC_WANTARROWS; }
    void OnSetFocus(CWnd*) { Invalidate(); }
    void OnKillFocus(CWnd*) { Invalidate(); }

private:
    CRect RowRect(int index) const;
    void Navigate(UINT key);
    void Redraw();

    int m_marginWidth = 0;
    COLORREF m_marginColour;
    int m_first = 0;
    int m_itemHeight = 20;
    int m_visible = 0;
    HFONT m_font = nullptr;
    CFont m_ownFont;
    CVSListCtrlItem* m_current = nullptr;
    std::vector<CVSListCtrlItem*> m_items;
    IVSListBoxNotifier* m_notifier = nullptr;
    DECLARE_MESSAGE_MAP()
};

class CVSListBox : public CStatic
{
public:
    static constexpr UINT BUTTON_NEW = 1, BUTTON_DELETE = 2, BUTTON_UP = 4, BUTTON_DOWN = 8;

    CVSListBox();
    ~CVSListBox() override;

    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetStandardButtons(UINT flags = BUTTON_NEW | BUTTON_DELETE | BUTTON_UP | BUTTON_DOWN);
    // An image button at the end of the row; its tooltip names the shortcut.
    BOOL AddButton(UINT imageId, UINT tooltipId, UINT key = 0, UINT modifiers = 0, int command = 0);
    CString GetItemText(int index) const;
    CVSListCtrl& GetList() { return m_list; }
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    CButton* GetButton(int index) const { return m_buttons.at(static_cast<size_t>(index)).get(); }
    CString GetButtonTooltip(int index) const { return m_tooltips.at(static_cast<size_t>(index)); }
    const CRect& GetCaptionRect() const { return m_caption; }
    void AdjustLayout();

    void PreSubclassWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnEnable(BOOL enable);
    void OnSetFocus(CWnd*);
    UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
    LRESULT OnSetFont(WPARAM font, LPARAM redraw);
    LRESULT OnGetFont(WPARAM, LPARAM);

private:
    void CreateList();
    CVSListCtrl m_list;
    std::vector<std::unique_ptr<CButton>> m_buttons;
    std::vector<std::unique_ptr<CDib>> m_pictures;  // the buttons' pictures
    std::vector<CString> m_tooltips;
    std::vector<std::pair<UINT, UINT>> m_keys;
    std::vector<int> m_commands;
    UINT m_standard = 0;
    int m_buttonWidth = 0, m_buttonHeight = 0;
    CRect m_caption;
    CFont m_font;
    DECLARE_MESSAGE_MAP()
};
