#pragma once
// A view of self-drawing items in rows of two columns, a name and a value column with a splitter
// between them, in collapsible groups: a group row and the items under it up to the next one.
#include "platform/gdi/cdc.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/ui/frame.h"

class CPropertyGrid;

class CGridItemBase
{
public:
    enum Flags : UINT { Expanded = 0x0001, Selected = 0x0002, Group = 0x8000 };

    explicit CGridItemBase(LPCTSTR text = u"") : m_strText(text ? text : u"") {}
    virtual ~CGridItemBase() = default;
    // Draws the item in its row; the name and value rectangles are a pixel shorter than the row.
    virtual void Draw(CDC* dc, const CRect& row, const CRect& name, const CRect& value) = 0;
    // A click at x past the splitter; true when the item takes it.
    virtual bool OnValueClick(const CRect& value, int x) { return false; }

    CPropertyGrid* GetGrid() const { return m_pGrid; }
    const CString& GetText() const { return m_strText; }
    void SetText(LPCTSTR text) { m_strText = text ? text : u""; }
    UINT GetFlags() const { return m_nFlags; }
    bool IsGroup() const { return (m_nFlags & Group) != 0; }
    bool IsExpanded() const { return (m_nFlags & Expanded) != 0; }
    bool IsSelected() const { return (m_nFlags & Selected) != 0; }

protected:
    friend class CPropertyGrid;
    CPropertyGrid* m_pGrid = nullptr;
    CString m_strText;
    UINT m_nFlags = 0;
};

// A group row: a plus or minus box in the gutter and a bold title; it starts collapsed.
class CGridItemTab : public CGridItemBase
{
public:
    explicit CGridItemTab(LPCTSTR text = u"") : CGridItemBase(text) { m_nFlags |= Group; }
    void Draw(CDC* dc, const CRect& row, const CRect& name, const CRect& value) override;
};

class CPropertyGrid : public CView
{
    DECLARE_DYNAMIC(CPropertyGrid)

public:
    static constexpr UINT SplitterCursorId = 30980;

    CPropertyGrid();
    ~CPropertyGrid() override;

    // The grid owns the items it holds.
    int AddItem(CGridItemBase* item);
    int InsertItem(int index, CGridItemBase* item);
    void DeleteItem(int index);
    void RemoveAllItems(bool deleteItems);
    CGridItemBase* GetItem(int index) const;
    int IndexOf(const CGridItemBase* item) const;
    int GetItemCount() const { return static_cast<int>(m_items.GetSize()); }

    CGridItemBase* GetSelectedItem() const { return m_pSelected; }
    void SelectItem(CGridItemBase* item);
    // Expands or collapses a group row; the scroll bar follows.
    void ExpandGroup(int index, bool expand);

    int GetTopRow() const { return m_nTopRow; }
    void SetTopRow(int row);
    int GetRowHeight() const { return m_nRowHeight; }
    int GetRowsPerPage() const { return m_nRowsPerPage; }
    int GetSplitterPos() const { return m_nSplitter; }
    void SetSplitterPos(int x) { m_nSplitter = x; }
    int GetGutterWidth() const { return m_nGutter; }
    CFont* GetFont() { return &m_font; }
    CFont* GetBoldFont() { return &m_boldFont; }

    // page -1: the rows per page.
    void UpdateScrollBar(int page = -1);

    // Rows are the visible items: all but the members of a collapsed group.
    int NextRow(int index) const;
    int NextGroup(int index) const;
    int GroupOf(int index) const;
    int PrevRow(int index) const;
    int ItemOfRow(int row) const;
    // The row of a visible item; -1 for a hidden member or an index out of range.
    int RowOfItem(int index) const;
    int GetRowCount() const;
    int GetRowsFromTop() const;

    void OnDraw(CDC* dc) override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    UINT OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

protected:
    virtual void OnSelChanged(CGridItemBase* item, bool changed) {}
    virtual void OnValueClicked(CGridItemBase* item) {}
    virtual void OnItemClicked(CGridItemBase* item) {}
    virtual bool HitTestSplitter(int x, int y);

    HCURSOR SplitterCursor() const;
    void Repaint();

    int m_nGutter = 16;
    COLORREF m_crGutter;
    int m_nSplitter = 100;
    int m_nTopRow = 0;
    int m_nRowHeight = 20;
    int m_nRowsPerPage = 0;
    CFont m_font;
    CFont m_boldFont;
    CGridItemBase* m_pSelected = nullptr;
    CTypedPtrArray<CPtrArray, CGridItemBase*> m_items;

    DECLARE_MESSAGE_MAP()
};
