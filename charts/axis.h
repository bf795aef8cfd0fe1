#pragma once
// One axis of a chart: its range with the label step and display unit, the mapping between
// values and pixels (linear or logarithmic, either direction), the room its labels need, and
// the drawing of its line, ticks, labels, grid lines and title, on a device context and on a
// GDI+ surface (the ...Plus forms).
#include "platform/gdi/cdc.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/geometry.h"

namespace Gdiplusplus {
class GGraphics;
}

// Pixels are kept within this bound, far outside any output, so that a value the axis cannot
// place (NaN, infinite, far outside the range, a logarithm of 0) still gives a defined integer.
constexpr int kPixelBound = 1 << 24;
// The saturating conversion of a pixel taken from a double: NaN goes to the lower bound.
int SaturatePixel(double pixel);

// Extends the range to round ends and returns a step of 2, 5 or 10 times a power of ten that
// divides it into about intervals parts. A non-finite, inverted or too narrow range (one where
// adding the step changes nothing) is left unchanged and the step is returned as it was.
double NiceAxisScale(double& minimum, double& maximum, double& step, int intervals);

// What the scale page edits for one axis.
struct CAxisSettings
{
    double minimum = 0;
    double maximum = 100;
    double step = 20;
    int minorTicks = 1;
    int logarithmic = 0;
    COLORREF color = 0;
    CString title;
    DWORD flags = 0;
};

class CAxis : public CObject
{
    DECLARE_SERIAL(CAxis)
public:
    enum : DWORD {
        flagNumeric = 0x8,
        flagLog = 0x10,
        flagCategory = 0x20,
        flagHorizontal = 0x800,
        flagValueAxis = 0x1000,
        flagNoMinimumBox = 0x2000,
        flagReversed = 0x4000,
        flagNoColor = 0x8000,
        flagNoTitle = 0x10000,
        flagsDefault = 0x90F,
    };
    enum : DWORD { gridNoMinimumLine = 0x100, gridNoMaximumLine = 0x200 };
    static constexpr DWORD kStoredSchema = 3;
    static constexpr UINT IDS_X_AXIS = 1214;  // "X-Axis"

    CAxis();
    ~CAxis() override;
    CAxis(const CAxis& other);
    // Copies everything but the layout flag and the decimals.
    CAxis& operator=(const CAxis& other);

    void Serialize(CArchive& ar) override;
    virtual void DrawTitlePlus(Gdiplusplus::GGraphics& g, int position);
    virtual void DrawTitle(CDC* dc, int position);

    void SetRange(double minimum, double maximum, double step);
    void SetZoomRange(double minimum, double maximum, int intervals);
    BOOL GetRange(double& minimum, double& maximum, double& step) const;
    void AutoScale(int intervals);
    void SaveRange();
    void RestoreRange();
    void SetFlags(DWORD mask, DWORD bits) { m_flags = (m_flags & ~mask) | bits; m_bLayoutDirty = TRUE; }
    DWORD GetFlags() const { return m_flags; }
    void SetGridFlags(DWORD flags) { m_gridFlags = flags; }
    DWORD GetGridFlags() const { return m_gridFlags; }
    void SetPixelRange(int start, int end);
    void UpdateTransform();

    int ValueToPixel(double value) const;
    int LinearValueToPixel(double value) const;
    double PixelToValue(int pixel) const;
    double LinearPixelToValue(int pixel) const;

    void SetTitle(const CString& text);
    void SetTitle(UINT stringId);
    const CString& GetTitle() const { return m_strTitle; }
    // The title line as drawn: the template with the unit's prefix.
    CString GetTitleText() const;

    int MeasurePlus(Gdiplusplus::GGraphics& g);
    int Measure(CDC* dc);
    void DrawPlus(Gdiplusplus::GGraphics& g, int position, BOOL drawLine);
    void Draw(CDC* dc, int position, BOOL drawLine);
    void DrawGridPlus(Gdiplusplus::GGraphics& g, const LOGPEN& grid, const LOGPEN& zeroLine, int from, int to);
    void DrawGrid(CDC* dc, const LOGPEN& grid, const LOGPEN& zeroLine, int from, int to);
    CPen* CreateAxisPen(CDC* dc, const LOGPEN& style, CPen& pen) const;
    void MeasureText(Gdiplusplus::GGraphics& g, const CString& text, CRect& out) const;

    void GetSettings(CAxisSettings& s) const;
    void ApplySettings(const CAxisSettings& s);

    // The values the labels, ticks and grid lines sit at, transformed (logarithms on a
    // logarithmic axis). Bounded in number, so no range or step can hang a paint.
    std::vector<double> LabelValues() const;
    std::vector<double> TickValues() const;
    std::vector<double> GridValues() const;
    CString LabelText(double transformedValue) const;

    BOOL IsHorizontal() const { return (m_flags & flagHorizontal) != 0; }
    BOOL IsReversed() const { return (m_flags & flagReversed) != 0; }
    BOOL IsLog() const { return (m_flags & flagLog) != 0; }
    int GetPixelStart() const { return m_nPixelStart; }
    int GetPixelEnd() const { return m_nPixelEnd; }
    // The pixel of the transformed maximum (of the minimum when reversed): where the plot ends.
    int GetEndPixel() const { return LinearValueToPixel(IsReversed() ? m_tMin : m_tMax); }
    int GetThickness() const { return m_nThickness; }
    const CRect& GetMargins() const { return m_margins; }
    double GetMinimum() const { return m_min; }
    double GetMaximum() const { return m_max; }
    double GetStep() const { return m_step; }
    double GetUnit() const { return m_unit; }
    int GetDecimals() const { return m_nDecimals; }
    BOOL IsLayoutDirty() const { return m_bLayoutDirty; }

    UINT m_nNameId = IDS_X_AXIS;
    int m_nNumber = 0;
    BOOL m_bShown = TRUE;
    int m_nOrigin = 0;
    int m_nResX = 96;
    int m_nResY = 96;
    int m_nMinorTicks = 1;
    int m_nTickLength = 4;
    COLORREF m_color = 0;
    LOGFONTW m_font;
    CString m_strName;
    CString m_strTitle;
    BOOL m_bLayoutDirty = TRUE;
    BOOL m_bLog = FALSE;
    double m_tMin = 0, m_tMax = 100;
    double m_scale = 1;
    int m_nDecimals = 0;
    double m_min = 0, m_max = 100, m_step = 20, m_unit = 1;
    double m_savedMin = 0, m_savedMax = 100, m_savedStep = 20, m_savedUnit = 1;
    int m_nPixelStart = 0, m_nPixelEnd = 100;
    int m_nThickness = 0;
    CRect m_margins;
    DWORD m_flags = flagsDefault;
    DWORD m_gridFlags = gridNoMinimumLine;

private:
    void CopyFrom(const CAxis& other);
    LOGFONTW ScaledFont(int resolution) const;
};

// The stored form of a font: five 32-bit values, eight bytes, the face name as a string.
// Loading refuses heights and widths beyond 1000 and weights beyond 1000.
void StoreLogFont(CArchive& ar, const LOGFONTW& font);
void LoadLogFont(CArchive& ar, LOGFONTW& font);

// The unit of a label step: a power of ten whose exponent is a multiple of three.
double UnitFromStep(double step);
