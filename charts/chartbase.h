#pragma once
// The view under every chart: the plot rectangle its derived class lays out, the free text
// labels (added, dragged, edited, deleted), the context menus and double clicks per region, and
// the output resolution that lets one drawing code serve the screen, printers and metafiles.
#include "charts/label.h"
#include "framework/exportformat.h"
#include "platform/mfc/ui/frame.h"
#include "resources/praxium/ids/charts.h"

#include <ostream>
#include <vector>

class CChartBase : public CView
{
    DECLARE_DYNAMIC(CChartBase)
public:
    enum Region { regionNone = 0, regionXAxis = 1, regionValueAxis = 2, regionPlot = 3, regionLabel = 4 };

    CChartBase();
    ~CChartBase() override;

    void OnDraw(CDC* dc) override = 0;

    // The chart's own operations, in this order: derived charts override them.
    virtual void SetModified();
    virtual void SetDocumentModified();
    virtual int WriteDataText(std::wostream& out);
    virtual void SetResolution(int x, int y);
    virtual int GetPlotTop() const;
    virtual void ShowContextMenu(int x, int y, UINT menuId, int defaultItem);
    virtual void OnPlotRightClick(int x, int y);
    virtual void ShowProperties();
    virtual void OnPlotDoubleClick(int x, int y);
    virtual void OnXAxisRightClick(int x, int y, int axis);
    virtual void OnXAxisDoubleClick(int x, int y, int axis);
    virtual void OnValueAxisRightClick(int x, int y, int axis);
    virtual void OnValueAxisDoubleClick(int x, int y, int axis);
    virtual void OnLabelRightClick(int x, int y);
    virtual void OnLabelDoubleClick(int x, int y);
    virtual void OnLabelMoved();
    virtual bool PreContextMenu(int x, int y, int region);
    virtual void ExportText();
    virtual void DrawChartPlus(Gdiplusplus::GGraphics& g);
    virtual void DrawDataPlus(Gdiplusplus::GGraphics& g);
    virtual void DrawData(CDC* dc);
    virtual void DrawLabelsPlus(Gdiplusplus::GGraphics& g);
    virtual void DrawLabels(CDC* dc);
    virtual bool DragChartOut();
    virtual void LayoutPlus(Gdiplusplus::GGraphics& g, const CRect& rect) = 0;
    virtual void Layout(CDC* dc, const CRect& rect) = 0;
    virtual int HitTest(int x, int y, int& axis) = 0;
    virtual void PlaceLabels();

    // A label at a client point, confined to the client area; text null: string 1216.
    CLabel* AddLabel(int x, int y, LPCTSTR text, bool drawNow);
    void DeleteLabels();
    CLabel* HitTestLabel(int x, int y);
    void LayoutToClient();
    CPen* SelectScaledPen(CDC* dc, UINT style, int widthX, int widthY, COLORREF color, CPen& pen) const;
    CBrush* SelectMappedBrush(CDC* dc, UINT style, COLORREF color, ULONG_PTR hatch, CBrush& brush) const;
    // The client rectangle; the output rectangle while the chart has no window.
    CRect GetChartClientRect() const;

    const CRect& GetPlotRect() const { return m_rcPlot; }
    const std::vector<CLabel*>& GetLabels() const { return m_labels; }
    static CLabel* GetSelectedLabel();
    static bool IsDraggingLabel();

    bool m_bGdiPlus = false;
    bool m_bDragOut = false;
    CRect m_rcOutput;
    CRect m_rcPlot;
    int m_nExtraLeft = 0;
    int m_nResX = 96, m_nResY = 96;
    BOOL m_bLayoutNeeded = TRUE;
    COLORREF m_background = RGB(255, 255, 255);
    BOOL m_bGridInFront = FALSE;
    bool m_bPrintDialog = false;
    double m_marginLeft = 2.0, m_marginRight = 2.0, m_marginTop = 3.0, m_marginBottom = 3.0;
    UINT m_nXAxisMenu = 0, m_nValueAxisMenu = 0, m_nPlotMenu = 0, m_nLabelMenu = 0;
    CExport m_export;

    // The message handlers.
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnContextMenu(CWnd* wnd, CPoint point);
    void OnRedraw();
    void OnBackgroundColor();
    void OnProperties();
    void OnAddLabel();
    void OnDeleteLabel();
    void OnLabelProperties();

protected:
    // The label's property sheet; true when confirmed. Charts under test answer without a dialog.
    virtual bool EditLabel(CLabel* label);
    virtual COLORREF PickBackground(COLORREF initial);
    void DeleteLabel(CLabel* label);
    int ScreenResX() const;
    std::vector<CLabel*> m_labels;
    DECLARE_MESSAGE_MAP()
};
