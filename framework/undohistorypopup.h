#pragma once
// The undo and redo drop-down: the names of the steps, most recent first, of which the user
// chooses the first n with the mouse or the keys; a click elsewhere or Escape chooses none.
#include "platform/gdi/cdc.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/ui/wnd.h"

class CUndoHistoryPopup;

class CUndoHistoryList : public CWnd
{
public:
    static constexpr int VisibleRows = 6;

    int GetSelectedIndex() const { return m_nSel; }
    int GetTopIndex() const { return m_nTop; }
    int GetRowHeight() const { return m_nRowHeight; }

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnKillFocus(CWnd* next);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    UINT OnGetDlgCode() { return DLGC_WANTALLKEYS | DLGC_WANTARROWS; }

protected:
    friend class CUndoHistoryPopup;
    void Changed();

    CUndoHistoryPopup* m_pPopup = nullptr;
    CStringArray m_names;
    int m_nRowHeight = 0;
    int m_nSel = -1;
    int m_nTop = 0;
    bool m_bPressedInside = false;
    DECLARE_MESSAGE_MAP()
};

class CUndoHistoryPopup : public CWnd
{
public:
    CUndoHistoryPopup();
    ~CUndoHistoryPopup() override;

    void SetItems(const CStringArray& names);
    // Shows the list with its top-left at the screen point and returns the number of steps chosen.
    int Track(CPoint point, CWnd* owner, UINT statusId);
    void EndTracking(bool confirmed);
    bool IsTracking() const { return m_bTracking; }

    CUndoHistoryList& GetList() { return m_list; }
    // The status line for the current choice: the string for one step or, formatted, for several.
    CString GetStatusText() const;
    void RedrawStatus();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);

protected:
    CStringArray m_names;
    UINT m_nStatusId = 0;
    bool m_bConfirmed = false;
    bool m_bTracking = false;
    int m_nListWidth = 0, m_nListHeight = 0, m_nStatusHeight = 0;
    CRect m_rcList;
    CUndoHistoryList m_list;
    HWND m_hTopLevel = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Mouse messages for the thread's other windows go to the window instead, in its client form
// and coordinates, and no longer reach their own window. One target at a time.
CWnd* CaptureThreadMouse(CWnd* wnd);
void ReleaseThreadMouse();
