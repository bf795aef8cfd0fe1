#pragma once
// The static splitter: a fixed grid of panes (here one row of columns) whose windows are children
// of the splitter with the pane ids AFX_IDW_PANE_FIRST + 16 * row + column. Column widths change
// at run time; a column of width 0 is hidden together with its splitter bar; the program may
// swap a pane's window with one it keeps hidden elsewhere and may forbid dragging the bar.
#include "platform/mfc/ui/frame.h"

#include <vector>

class CSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CSplitterWnd)

public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    // A window of the context's class (the given class wins) in the pane, of the initial size.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    BOOL IsChildPane(CWnd* wnd, int* row, int* col) const;
    CWnd* GetPane(int row, int col) const;
    // The frame's active view when it is one of the panes, else null.
    CWnd* GetActivePane(int* row = nullptr, int* col = nullptr) const;

    // A column's wanted width and the width below which it is hidden.
    void SetColumnInfo(int col, int ideal, int minimum);
    void GetColumnInfo(int col, int& current, int& minimum) const;
    void SetRowInfo(int row, int ideal, int minimum);
    void GetRowInfo(int row, int& current, int& minimum) const;
    virtual void RecalcLayout();

    // The width of the bar between two columns (and of the gap it leaves).
    void SetSplitterWidth(int width);
    int GetSplitterWidth() const { return m_cxSplitterGap; }
    // Whether the user may drag the bars.
    void SetDragEnabled(BOOL enabled) { m_bDragEnabled = enabled; }
    BOOL IsDragEnabled() const { return m_bDragEnabled; }
    // Whether a bar shows after the column (false when the column is hidden).
    BOOL IsSplitterBarVisible(int col) const;
    // The bar's rectangle after the column in client coordinates; empty when hidden.
    CRect GetSplitterBarRect(int col) const;

    // Puts the window into the pane: the window that held it is hidden and takes the id the new
    // window had, the new one takes the pane's id and shows. Returns the window taken out (null
    // when the pane was empty). The new window must be a child of the splitter.
    CWnd* SwapPaneWindow(int row, int col, CWnd* wnd);

    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);

    // The platform's sizes, public so derived splitters may set them as they did.
    int m_cxSplitter = 7, m_cySplitter = 7, m_cxSplitterGap = 7, m_cySplitterGap = 7, m_cxBorder = 0,
        m_cyBorder = 0;

protected:
    struct Info
    {
        int ideal = 0, minimum = 0, current = 0;
    };
    std::vector<Info> m_cols, m_rows;
    int m_nRows = 0, m_nCols = 0;
    BOOL m_bDragEnabled = TRUE;
    int m_iTracking = -1;   // the column whose bar is dragged
    int m_trackOffset = 0;
    int HitBar(CPoint pt) const;
    DECLARE_MESSAGE_MAP()
};

// The feature pack's splitter; it draws as the plain one here.
class CSplitterWndEx : public CSplitterWnd
{
    DECLARE_DYNAMIC(CSplitterWndEx)
};
