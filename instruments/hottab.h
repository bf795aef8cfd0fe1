#pragma once
// A row of equal tabs across the top of a page of a face. A click on another tab sends
// WM_COMMAND with the control id plus the tab's index, before the selection moves to it.
#include "instruments/interactiverecords.h"
#include "instruments/hotspot.h"

class CHotTabControl : public CHotspot
{
public:
    CHotTabControl();
    ~CHotTabControl() override;

    // Appends a tab; the control owns it.
    void AddTab(const CString& caption, LONG value = -1, BYTE enabled = 1);
    // Removes and deletes the tab; false for an index that is no tab.
    BOOL RemoveTab(int index);
    INT_PTR GetTabCount() const { return m_tabs.GetSize(); }
    CHotTabItem* GetTab(int index) const { return index >= 0 && index < m_tabs.GetSize() ? m_tabs[index] : nullptr; }
    // The tab under a point (layout units), -1 for none.
    int TabAt(int x, int y) const;
    // The rectangle a tab is drawn in: the last one takes what the equal widths leave over.
    RECT TabRect(int index) const;

    BOOL SetOrigin(int x, int y) override;
    BOOL HitTest(int x, int y) override;
    void SetHover(BOOL over, const POINT* point) override;
    BOOL OnMouseMove(int x, int y) override;
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Serialize(CArchive& ar) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    CHotTabItemArray m_tabs;  // owned
    int m_selected = -1;
    int m_hot = -1;
};
