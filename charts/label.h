#pragma once
// Free text labels on a chart, their property page, and the category axis of names.
#include "charts/axis.h"
#include "platform/mfc/ui/propsheet.h"
#include "resources/praxium/ids/charts.h"

class CLabel : public CObject
{
    DECLARE_SERIAL(CLabel)
public:
    static constexpr LPCTSTR kProfileSection = u"Label";

    // Takes the default label font of the profile when the application keeps one.
    CLabel();
    ~CLabel() override;

    void Serialize(CArchive& ar) override;

    // Fits the rectangle to the text on the screen; the lower left corner stays.
    void CalcSize();
    // resolution: pixels per inch of the output, against the screen's horizontal resolution.
    void Draw(CDC* dc, int resolution);
    void DrawPlus(Gdiplusplus::GGraphics& g);
    // The lower left corner as fractions of the plot; a plot without width or height keeps the
    // fractions there are.
    void UpdateRelativePosition(const CRect& plot);
    // The label's properties in a sheet; true when the user confirmed.
    bool EditProperties(CWnd* parent);
    // What a confirmed sheet does: the values are taken, the size fitted, and the font becomes the
    // default of labels made later.
    void ApplyProperties(const CString& text, COLORREF textColor, COLORREF background, BOOL fill,
                         const LOGFONTW& font);

    BOOL m_bFill = FALSE;
    COLORREF m_background = RGB(255, 255, 255);
    COLORREF m_textColor = 0;
    LOGFONTW m_font;
    CString m_strText;
    CRect m_rect;
    double m_relX = 0.5;
    double m_relY = 0.5;
};

class CLabelPropPage : public CPropertyPage
{
public:
    static constexpr UINT IDD = IDD_CHART_LABEL_PAGE;
    CLabelPropPage();
    void DoDataExchange(CDataExchange* dx) override;

    CString m_strText;
    COLORREF m_textColor = 0;
    COLORREF m_background = RGB(255, 255, 255);
    BOOL m_bFill = FALSE;
};

class CLabelAxis : public CObject
{
public:
    enum : DWORD { flagHorizontal = 0x800, flagFromStart = 0x4000 };
    static constexpr int kMaxLabels = 4096;

    CLabelAxis();
    ~CLabelAxis() override;

    void Serialize(CArchive& ar) override;

    void AddLabel(const CString& text, BYTE mark, BOOL atFront);
    bool IsMarked(int index) const;
    int CountMarked() const;
    void SetPixelRange(int start, int end)
    {
        m_nPixelStart = start;
        m_nPixelEnd = end;
    }
    int Measure(CDC* dc);
    void Draw(CDC* dc, int position, BOOL drawLine);
    void DrawGrid(CDC* dc, const LOGPEN& style, int from, int to);
    // The low and high pixel of the k-th marked label's cell; false without marked labels.
    bool GetLabelPos(int cell, int& low, int& high) const;
    CPen* CreateAxisPen(CDC* dc, const LOGPEN& style, CPen& pen) const;
    // The centre of the k-th cell, counted from the pixel start (horizontal labels) or from
    // the end the second flags choose.
    int CellCentre(int cell, bool fromStart) const;

    BOOL IsHorizontal() const { return (m_flags & flagHorizontal) != 0; }
    const CRect& GetMargins() const { return m_margins; }
    int GetThickness() const { return m_nThickness; }

    BOOL m_bLayoutDirty = FALSE;
    int m_nResX = 96, m_nResY = 96;
    int m_nThickness = 0;
    CRect m_margins;
    int m_nPixelStart = 0, m_nPixelEnd = 100;
    BOOL m_bShown = TRUE;
    int m_nTickLength = 4;
    DWORD m_flags = 0x90F;
    DWORD m_flags2 = 0x100;
    COLORREF m_color = 0;
    LOGFONTW m_font;
    CStringArray m_labels;
    CByteArray m_marks;
    CString m_strTitle;
};
