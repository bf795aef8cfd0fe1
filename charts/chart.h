#pragma once
// The chart with an X axis, value axes side by side on the left, grid and zero lines, the
// curves of the derived views, drawn through an off-screen buffer, and its stored form.
#include "charts/chartbase.h"
#include "platform/mfc/ui/oledrop.h"

#include <functional>
#include <vector>

class CChart;

// The chart's drop target: asks the chart.
class CChartDropTarget : public COleDropTarget
{
public:
    explicit CChartDropTarget(CChart* chart) : m_pChart(chart) {}
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

private:
    CChart* m_pChart;
};

class CChart : public CChartBase
{
    DECLARE_SERIAL(CChart)
public:
    static constexpr DWORD kStoredSchema = 3;
    // What a stored chart may hold: more is no chart a view can show.
    static constexpr DWORD_PTR kMaxAxes = 64;
    static constexpr DWORD_PTR kMaxLabels = 1000;

    CChart();
    ~CChart() override;

    void Serialize(CArchive& ar) override;
    void OnDraw(CDC* dc) override;
    void SetResolution(int x, int y) override;
    void DrawChartPlus(Gdiplusplus::GGraphics& g) override;
    void LayoutPlus(Gdiplusplus::GGraphics& g, const CRect& rect) override;
    void Layout(CDC* dc, const CRect& rect) override;
    int HitTest(int x, int y, int& axis) override;
    // Dropped Unicode text: copy with Ctrl, else move; it becomes an opaque label.
    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point);

    // The chart's own operations, in this order.
    virtual void FillPlotBackgroundPlus(Gdiplusplus::GGraphics& g);
    virtual void FillPlotBackground(CDC* dc);
    virtual void GetScaleLimits(int axis, double& lowestMinimum, double& highestMaximum, double& lowestMaximum);
    virtual bool AutoScale(bool query, void* entries);
    virtual void LoadAxisName(CAxis* axis, CString& name);
    // Background and axes (step three of drawing); card views draw their own.
    virtual void DrawAxes(CDC* dc);

    CAxis* AddAxis(int number, BOOL shown, UINT nameId);
    CAxis* InsertAxis(int index, int number, BOOL shown, UINT nameId);
    void RemoveAllAxes();
    CAxis* GetFirstShownValueAxis() const;
    void GetValueAxisRange(int index, double& minimum, double& maximum, double& step) const;
    void ToggleValueAxis(int index);
    void AssignXAxis(const CAxis& axis);
    void SetAxisFont(const LOGFONTW& font);
    void SetValueAxisFont(const LOGFONTW& font);
    void SetXAxisFont(const LOGFONTW& font);
    void ClipToPlotArea(CDC* dc);
    void InvalidatePlotArea(bool updateNow);
    void DrawGrid(CDC* dc);
    void DrawGridPlus(Gdiplusplus::GGraphics& g);

    int XValueToPixel(double value) const { return m_pXAxis->LinearValueToPixel(value); }
    double XPixelToValue(int pixel) const { return m_pXAxis->PixelToValue(pixel); }
    void SetYAxisTitle(UINT stringId);
    // Curves against the current value axis: none draws nothing.
    void DrawCurve(CDC* dc, int count, double dx, const double* values, const LOGPEN& style);
    void DrawXYCurve(CDC* dc, int count, const double* xs, const double* ys, const LOGPEN& style);

    // A label with the caller's text and colour at a client point.
    CLabel* AddCurveLabel(int x, int y, const CString& text, COLORREF color);

    CAxis* GetXAxis() const { return m_pXAxis; }
    CAxis* GetCurrentAxis() const { return m_pCurrentAxis; }
    const std::vector<CAxis*>& GetValueAxes() const { return m_axes; }

    LOGPEN m_gridX{8, {0, 0}, 0};
    LOGPEN m_gridY{8, {0, 0}, 0};
    LOGPEN m_zeroX{0, {0, 0}, 0};
    LOGPEN m_zeroY{0, {0, 0}, 0};
    int m_nStartPage = 0;
    int m_nScaleAxis = 0;
    bool m_bDropTarget = true;
    CChartDropTarget m_dropTarget{this};

    int OnCreate(LPCREATESTRUCT cs);

protected:
    // The grid axis: the first shown value axis, else value axis 0.
    CAxis* GetGridAxis() const;
    void LayoutWith(const CRect& rect, const std::function<void(CAxis*)>& measure);
    std::vector<CAxis*> m_axes;
    CAxis* m_pXAxis = nullptr;
    CAxis* m_pCurrentAxis = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Enters the chart classes into the by-name registry; a program calls it at start-up, since the
// chart library is static and a view made by class name is named nowhere else.
void RegisterChartClasses();
