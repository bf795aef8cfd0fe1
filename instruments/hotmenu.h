#pragma once
// The drop-down selector of an instrument face: a skinned button that shows the current choice
// and opens a pop-up list of entries in one or more columns. The entry picked reaches the
// instrument as WM_COMMAND with the entry's command id; the instrument then sets the selection.
#include "instruments/interactiverecords.h"
#include "instruments/hotspot.h"

class CVIView;

struct CHotMenuEntry
{
    int m_command = 0;
    CString m_text;
    bool m_columnBreak = false;  // starts a new column
};

class CHotPopupList : public CWnd
{
public:
    CHotPopupList() = default;
    ~CHotPopupList() override;

    // The entries of the first pop-up of a menu resource (separators skipped, a menu-bar break
    // starts a column); 0 when the menu cannot be loaded or does not start with a pop-up.
    int FillFromMenu(UINT menuId);
    // The ";"-separated parts of the text, numbered from the first id on; blanks after a
    // separator are skipped.
    int FillFromText(const CString& text, int firstId);
    void RemoveAll();
    INT_PTR GetCount() const { return m_entries.GetSize(); }
    const CHotMenuEntry* GetEntry(INT_PTR i) const { return i >= 0 && i < m_entries.GetSize() ? m_entries[i] : nullptr; }

    // Shows the list with its top-left corner at the screen point, at least minWidth layout units
    // wide, and runs it until an entry is chosen or the list is cancelled: the chosen entry's
    // command id, or -1.
    int ShowList(POINT screen, int minWidth, CVIView* view);

    // -- while shown (and for tests) ------------------------------------------------------------
    int GetHighlighted() const { return m_highlight; }
    int GetFirstShown() const { return m_first; }
    int GetShownCount() const { return m_shown; }
    int GetColumns() const { return m_columns; }
    int GetRowsPerColumn() const { return m_rows; }
    int GetColumnWidth() const { return m_columnWidth; }
    int GetRowHeight() const { return m_rowHeight; }
    bool IsScrolling() const { return m_shown < m_entries.GetSize(); }
    // The column and row an entry is drawn in (not scrolling).
    POINT GetCell(int entry) const;

    // What a point of the client area (layout units) is over.
    enum { kOutside = -1, kUpArrow = -2, kDownArrow = -3 };
    int HitTest(POINT p) const;
    // The key handling of the list; true when the key was one of its keys.
    bool HandleKey(UINT key);
    // Ends the list: choose (true) or cancel.
    void EndList(bool choose);
    // The client area as the list paints it, on a device context of the client's size.
    void DrawList(CDC* dc);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Columns, rows, cell sizes and cells on the view's zoom.
    void Measure(int minWidth);
    void Paint();
    void OnArrow(bool down);

    CTypedPtrArray<CPtrArray, CHotMenuEntry*> m_entries;  // owned
    std::vector<POINT> m_cells;
    CVIView* m_view = nullptr;
    int m_highlight = -1;
    int m_first = 0;
    int m_shown = 0;
    int m_rowHeight = 0;
    int m_columnWidth = 0;
    int m_columns = 1;
    int m_rows = 0;
    bool m_result = false;
    bool m_running = false;
};

class CHotMenu : public CHotspot
{
public:
    CHotMenu();

    // The selected entry's text, or an empty text.
    virtual CString GetText();
    // WM_COMMAND with the id to the window; its result.
    virtual LRESULT SendCommand(CWnd* wnd, UINT command);

    void SetSelection(int index) { m_selection = index; }
    int GetSelection() const { return m_selection; }
    BOOL IsPressed() const { return m_pressed != 0; }
    CHotPopupList& GetList() { return m_list; }
    int FillFromText(const CString& text, int firstId) { return m_list.FillFromText(text, firstId); }

    void Serialize(CArchive& ar) override;
    // Opens the list below the button; false when the list has no entries.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    MenuFields m_menu;
    int m_selection = 0;
    BYTE m_pressed = 0;

private:
    CHotPopupList m_list;
};
