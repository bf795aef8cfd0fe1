/*
 * Measures, draws, edits and stores free text labels, and does the same, apart from editing, for
 * an axis made of text cells. A label hangs on its left bottom corner: CalcSize derives the other
 * two edges from text and font, and UpdateRelativePosition records the corner as fractions of the
 * plot. The axis divides its pixel range evenly among the labels whose mark is set, and its
 * drawing, grid and position lookup share that division. Both Serialize methods read into locals
 * and check them before changing the object, so a refused record leaves it as it was.
 */
#include "charts/label.h"
#include "charts/chartsupport.h"

#include "framework/colorcontrol.h"
#include "framework/drawhelpers.h"
#include "framework/fontproppage.h"
#include "framework/gdiplusplus.h"
#include "framework/winappex.h"
#include "platform/win32/kernel.h"
#include "resources/praxium/ids/framework_pickers.h"

#include <algorithm>
#include <cmath>

// Lets an archive create a CLabel from its stored class name; it does so with the default
// constructor and then calls Serialize.
IMPLEMENT_SERIAL(CLabel, CObject, VERSIONABLE_SCHEMA | 1)

using namespace Gdiplusplus;

using namespace chartsupport;

namespace {

// Upper limit, in characters, for texts read from an archive; longer ones are refused.
constexpr int kMaxLabelText = 4096;


// Zeroes the whole field first and copies at most LF_FACESIZE - 1 characters, so the name stays
// terminated even when it is cut.
void SetFace(LOGFONTW& lf, std::u16string_view face)
{
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), char16_t(0));
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
}

// Null when the application object is of another class; callers then skip the profile.
CWinAppEx* App() { return dynamic_cast<CWinAppEx*>(AfxGetApp()); }

}  // namespace

// ---- label ----

CLabel::CLabel()
{
    m_font.lfHeight = -16;
    m_font.lfWeight = 400;
    m_font.lfCharSet = 0;
    m_font.lfOutPrecision = OUT_STROKE_PRECIS;
    m_font.lfClipPrecision = CLIP_STROKE_PRECIS;
    m_font.lfQuality = PROOF_QUALITY;
    m_font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    SetFace(m_font, u"Arial");
    if (CWinAppEx* app = App()) {
        // The built-in font goes in as the starting value. ApplyProperties writes the same profile
        // entry, so a new label begins with the font last confirmed for a label.
        LOGFONTW stored = m_font;
        app->GetProfileFont(kProfileSection, stored);
        // a profile is outside input: a font no label can draw is not taken
        if (stored.lfHeight >= -kMaxFontHeight && stored.lfHeight <= kMaxFontHeight && stored.lfWidth >= 0 &&
            stored.lfWidth <= kMaxFontHeight)
            m_font = stored;
    }
}

CLabel::~CLabel() = default;

// Measures in a memory DC, so it works without a window, and with the unscaled font. Left and
// bottom stay fixed: with left 50, bottom 200 and a text of 80 by 20, right becomes 130 and top
// 180.
void CLabel::CalcSize()
{
    CDC screen;
    screen.Attach(::CreateCompatibleDC(nullptr));
    CFont font;
    font.CreateFontIndirect(&m_font);
    CFont* old = screen.SelectObject(&font);
    const CSize e = screen.GetTextExtent(m_strText);
    // A font can't be deleted while it is selected, so the old one goes back before the DC and the
    // local font are destroyed.
    screen.SelectObject(old);
    screen.DeleteDC();
    m_rect.right = m_rect.left + e.cx;
    m_rect.top = m_rect.bottom - e.cy;
}

// Scales a copy of the font and leaves m_font alone: height -16 on a 96 dpi screen becomes -80 at
// 480 dpi. Only the font is put back afterwards; colours, background mode and alignment stay
// changed, so a caller that goes on using the DC must save it.
void CLabel::Draw(CDC* dc, int resolution)
{
    LOGFONTW lf = m_font;
    lf.lfHeight = Scale(lf.lfHeight, resolution);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&font);
    if (m_bFill) {
        dc->SetBkMode(OPAQUE);
        dc->SetBkColor(MapPrintColor(dc, m_background));
    } else {
        dc->SetBkMode(TRANSPARENT);
    }
    dc->SetTextColor(MapPrintColor(dc, m_textColor));
    dc->SetTextAlign(TA_BOTTOM);
    // With TA_BOTTOM the y value is the lower edge of the text. Options are 0, so the rectangle
    // neither clips nor fills; a filled background comes from the OPAQUE mode set above.
    dc->ExtTextOut(m_rect.left, m_rect.bottom, 0, &m_rect, m_strText, nullptr);
    dc->SelectObject(oldFont);
}

void CLabel::DrawPlus(GGraphics& g)
{
    LOGFONTW lf = m_font;
    g.SetFont(lf);
    if (m_bFill) {
        Gdiplus::RectF box{};
        // GDI+ measures text differently from the GDI call in CalcSize, so the box is measured
        // again for the fill. This changes m_rect, and with it the area that hit testing uses.
        g.MeasureString(m_strText.GetString(), m_strText.GetLength(), g.GetFont(), Gdiplus::PointF{0, 0}, &box);
        // The cast drops the fraction and one pixel makes up for it: a width of 60.4 gives 61.
        m_rect.right = m_rect.left + static_cast<int>(box.Width) + 1;
        m_rect.top = m_rect.bottom - static_cast<int>(box.Height) + 1;
        g.FillRect(GColor::FromCOLORREF(m_background), m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height());
    }
    g.SetTextColor(m_textColor);
    // Near and near put the text's top left corner at the given point, unlike Draw, which anchors
    // at the bottom.
    g.SetStringAlignment(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear);
    g.DrawString(m_strText.GetString(), m_strText.GetLength(), g.GetFont(),
                 Gdiplus::PointF{Gdiplus::REAL(m_rect.left), Gdiplus::REAL(m_rect.top)}, &g.GetStringFormat(),
                 &g.GetBrush());
}

void CLabel::UpdateRelativePosition(const CRect& plot)
{
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    if (w == 0 || h == 0) return;  // before the first layout, or a collapsed pane
    // The inverse of CChartBase::PlaceLabels: left 200 in a plot from 100 to 500 gives 0.25. A
    // label outside the plot gets a fraction below 0 or above 1, which is allowed.
    m_relX = static_cast<double>(m_rect.left - plot.left) / w;
    m_relY = static_cast<double>(m_rect.bottom - plot.top) / h;
}

void CLabel::ApplyProperties(const CString& text, COLORREF textColor, COLORREF background, BOOL fill,
                             const LOGFONTW& font)
{
    m_strText = text;
    m_textColor = textColor;
    m_background = background;
    m_bFill = fill;
    m_font = font;
    // Must follow the new text and font. Since left and bottom don't move, the stored fractions
    // stay valid.
    CalcSize();
    if (CWinAppEx* app = App()) app->WriteProfileFont(kProfileSection, m_font);
}

bool CLabel::EditProperties(CWnd* parent)
{
    CPropertySheet sheet(IDS_CHART_PROPERTIES, parent);
    CLabelPropPage page;
    // The pages work on copies, so cancelling leaves the label untouched.
    page.m_strText = m_strText;
    page.m_textColor = m_textColor;
    page.m_background = m_background;
    page.m_bFill = m_bFill;
    CKTFontPropPage fontPage(IDD_FONT_PAGE, true);
    fontPage.m_lf = m_font;
    fontPage.m_color = m_textColor;
    sheet.AddPage(&page);
    sheet.AddPage(&fontPage);
    if (sheet.DoModal() != IDOK) return false;
    ApplyProperties(page.m_strText, page.m_textColor, page.m_background, page.m_bFill, fontPage.m_lf);
    return true;
}

// Loading must read the fields in exactly the order in which they are stored, with the font last.
void CLabel::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << LONG(m_bFill) << DWORD(m_background) << DWORD(m_textColor) << m_strText << m_relX << m_relY
           << LONG(m_rect.left) << LONG(m_rect.top) << LONG(m_rect.right) << LONG(m_rect.bottom);
        StoreLogFont(ar, m_font);
        return;
    }
    LONG fill = 0, l = 0, t = 0, r = 0, b = 0;
    DWORD background = 0, color = 0;
    CString text;
    double rx = 0, ry = 0;
    ar >> fill >> background >> color >> text >> rx >> ry >> l >> t >> r >> b;
    LOGFONTW font;
    LoadLogFont(ar, font);
    // the fractions place the label after every layout: they must be numbers a plot can hold
    if (!std::isfinite(rx) || !std::isfinite(ry) || std::abs(rx) > 1e4 || std::abs(ry) > 1e4) Refuse();
    // Refuse throws, so the assignments below run only for a record that passed the checks.
    if (text.GetLength() > kMaxLabelText) Refuse();
    for (LONG v : {l, t, r, b})
        if (v < -kPixelBound || v > kPixelBound) Refuse();
    m_bFill = fill != 0;
    m_background = background;
    m_textColor = color;
    m_strText = text;
    m_relX = rx;
    m_relY = ry;
    m_rect.SetRect(l, t, r, b);
    m_font = font;
}

// ---- property page ----

CLabelPropPage::CLabelPropPage() : CPropertyPage(IDD) {}

void CLabelPropPage::DoDataExchange(CDataExchange* dx)
{
    // The same function fills the controls and reads them back; dx decides the direction.
    CPropertyPage::DoDataExchange(dx);
    DDX_ColorControl(dx, IDC_LABEL_TEXT_COLOR, m_textColor);
    DDX_ColorControl(dx, IDC_LABEL_BACK_COLOR, m_background);
    DDX_Text(dx, IDC_LABEL_TEXT, m_strText);
    DDX_Check(dx, IDC_LABEL_FILL, m_bFill);
}

// ---- label axis ----

CLabelAxis::CLabelAxis()
{
    m_font.lfHeight = -12;
    m_font.lfCharSet = DEFAULT_CHARSET;
    m_font.lfOutPrecision = OUT_TT_PRECIS;
    m_font.lfClipPrecision = CLIP_STROKE_PRECIS;
    SetFace(m_font, u"Arial");
    m_nResX = m_nResY = ScreenDpi();
}

CLabelAxis::~CLabelAxis() = default;

// Texts and marks are parallel arrays, so both must change at the same index. A mark of 0 keeps
// the text in the list but gives it no cell.
void CLabelAxis::AddLabel(const CString& text, BYTE mark, BOOL atFront)
{
    if (atFront) {
        m_labels.InsertAt(0, text);
        m_marks.InsertAt(0, mark);
    } else {
        m_labels.Add(text);
        m_marks.Add(mark);
    }
}

bool CLabelAxis::IsMarked(int index) const
{
    // The arrays can differ in length after loading, which limits their sizes but doesn't compare
    // them; a text without a mark counts as unmarked.
    return index >= 0 && index < m_marks.GetSize() && index < m_labels.GetSize() && m_marks[index] != 0;
}

int CLabelAxis::CountMarked() const
{
    int n = 0;
    for (int i = 0; i < m_labels.GetSize(); ++i) n += IsMarked(i) ? 1 : 0;
    return n;
}

// Here k counts marked labels and is not an index into m_labels. The centre lies (2k + 1) / 2n
// along the span: with 4 marked labels over 400 pixels, k = 0 gives 50 and k = 1 gives 150. The
// fraction is kept in whole numbers until the one division.
int CLabelAxis::CellCentre(int k, bool fromStart) const
{
    const int n = CountMarked();
    // Avoids dividing by zero when nothing is marked.
    if (n == 0) return fromStart ? m_nPixelStart : m_nPixelEnd;
    const int span = m_nPixelEnd - m_nPixelStart;
    const int offset = win32::MulDiv(2 * k + 1, span, 2 * n);
    return fromStart ? m_nPixelStart + offset : m_nPixelEnd - offset;
}

// Gives the edges of cell k. With 4 cells over pixels 0 to 400, k = 1 yields 100 to 200 counted
// from the start, or 200 to 300 counted from the end. Neighbours share an edge because both
// compute it from the same product. When it returns false, low and high are not set; k is not
// checked against the count.
bool CLabelAxis::GetLabelPos(int k, int& low, int& high) const
{
    const int n = CountMarked();
    if (n == 0) return false;
    const int span = m_nPixelEnd - m_nPixelStart;
    if (m_flags2 & flagFromStart) {
        low = m_nPixelStart + win32::MulDiv(2 * k, span, 2 * n);
        high = m_nPixelStart + win32::MulDiv(2 * k + 2, span, 2 * n);
    } else {
        low = m_nPixelEnd - win32::MulDiv(2 * k + 2, span, 2 * n);
        high = m_nPixelEnd - win32::MulDiv(2 * k, span, 2 * n);
    }
    return true;
}

CPen* CLabelAxis::CreateAxisPen(CDC* dc, const LOGPEN& style, CPen& pen) const
{
    // A temporary CAxis with this axis's resolutions does the work. The pen belongs to the caller
    // and must outlive its use in the DC.
    CAxis a;
    a.m_nResX = m_nResX;
    a.m_nResY = m_nResY;
    return a.CreateAxisPen(dc, style, pen);
}

int CLabelAxis::Measure(CDC* dc)
{
    const int saved = dc->SaveDC();
    LOGFONTW lf = m_font;
    lf.lfHeight = win32::MulDiv(lf.lfHeight, m_nResY, ScreenDpi());
    CFont font;
    font.CreateFontIndirect(&lf);
    dc->SelectObject(&font);
    int w = 0, cx = 0, cy = 0;
    for (int i = 0; i < m_labels.GetSize(); ++i) {
        if (!IsMarked(i)) continue;
        const CSize e = dc->GetTextExtent(m_labels[i]);
        // A vertical axis must be wide enough for its longest marked text, so the maximum is kept.
        w = std::max(w, static_cast<int>(e.cx));
        cx = e.cx;
        cy = e.cy;
    }
    const int tick = Scale(m_nTickLength, m_nResY);
    const int title = m_strTitle.IsEmpty() ? 0 : cy;
    if (IsHorizontal()) {
        m_margins.left = m_margins.right = cx / 2 + 1;
        m_margins.bottom = tick + cy + 2 + title;
    } else {
        // With tick 4, widest text 60, font height -12 and a title line of 15, this is 4 + 60 + 6
        // + 15 = 85. The absolute value is needed because font heights are usually negative.
        m_nThickness = tick + w + std::abs(lf.lfHeight) / 2 + title;
        m_margins.right = 0;
        m_margins.left = m_nThickness;
        m_margins.top = m_margins.bottom = cy / 2 + 2;
    }
    dc->RestoreDC(saved);
    return m_nThickness;
}

void CLabelAxis::Draw(CDC* dc, int position, BOOL drawLine)
{
    const int saved = dc->SaveDC();
    LOGFONTW lf = m_font;
    lf.lfHeight = Scale(lf.lfHeight, m_nResY);
    const int fh = lf.lfHeight;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc->SelectObject(&font);
    dc->SetTextColor(m_color);
    dc->SetBkMode(TRANSPARENT);
    // Width 0 gives a line of one device pixel at any resolution.
    CPen pen(PS_SOLID, 0, m_color);
    dc->SelectObject(&pen);
    const bool horizontal = IsHorizontal();
    if (drawLine) {
        if (horizontal) {
            dc->MoveTo(m_nPixelStart, position);
            dc->LineTo(m_nPixelEnd, position);
        } else {
            dc->MoveTo(position, m_nPixelStart);
            dc->LineTo(position, m_nPixelEnd);
        }
    }
    const int labelY = position + Scale(m_nTickLength, m_nResY);
    // Texts end two tick lengths to the left of the line: position 100 with a scaled tick of 4
    // gives 92.
    const int labelX = position - 2 * Scale(m_nTickLength, m_nResX);
    dc->SetTextAlign(horizontal ? TA_CENTER : TA_BOTTOM | TA_RIGHT);
    const bool fromStart = (m_flags2 & flagFromStart) != 0;
    // Counts marked labels, so an unmarked text leaves no gap in the row of cells.
    int k = 0;
    for (int i = 0; i < m_labels.GetSize(); ++i) {
        if (!IsMarked(i)) continue;
        if (horizontal)
            dc->TextOut(CellCentre(k, true), labelY, m_labels[i]);
        else
            dc->TextOut(labelX, CellCentre(k, fromStart) - fh / 2, m_labels[i]);
        ++k;
    }
    if (!m_strTitle.IsEmpty()) {
        CString title = m_strTitle;
        if (horizontal) {
            dc->SetTextAlign(TA_RIGHT);
            // Subtracting the negative height puts the title one line below the labels.
            dc->TextOut(m_nPixelEnd, labelY - fh, title);
        } else {
            const bool oem = lf.lfCharSet == OEM_CHARSET;
            LOGFONTW turned = lf;
            // Angles are in tenths of a degree counterclockwise, so 900 makes the title read
            // upwards.
            turned.lfEscapement = turned.lfOrientation = oem ? 2700 : 900;
            CFont rotated;
            rotated.CreateFontIndirect(&turned);
            dc->SelectObject(&rotated);
            dc->SetTextAlign(oem ? TA_LEFT : TA_RIGHT);
            if (oem) title.MakeReverse();
            dc->TextOut(position - fh / 4 - m_nThickness, m_nPixelStart, title);
            // The rotated font is destroyed at the end of this block and must not be selected in
            // the DC by then.
            dc->SelectObject(&font);
        }
    }
    m_font.lfEscapement = m_font.lfOrientation = 0;
    dc->RestoreDC(saved);
}

void CLabelAxis::DrawGrid(CDC* dc, const LOGPEN& style, int from, int to)
{
    if (style.lopnStyle == PS_NULL) return;
    const int n = CountMarked();
    if (n == 0) return;
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    CPen pen;
    CreateAxisPen(dc, style, pen);
    const int span = m_nPixelEnd - m_nPixelStart;
    const bool fromStart = IsHorizontal() || (m_flags2 & flagFromStart);
    // Draws the cell edges and not the centres, so n cells need n + 1 lines: 4 cells over 400
    // pixels give lines at 0, 100, 200, 300 and 400.
    for (int j = 0; j <= n; ++j) {
        const int off = win32::MulDiv(2 * j, span, 2 * n);
        const int p = fromStart ? m_nPixelStart + off : m_nPixelEnd - off;
        if (IsHorizontal()) {
            dc->MoveTo(p, from);
            dc->LineTo(p, to);
        } else {
            dc->MoveTo(from, p);
            dc->LineTo(to, p);
        }
    }
    dc->RestoreDC(saved);
}

void CLabelAxis::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1) << LONG(m_nResX) << LONG(m_nResY) << LONG(m_bShown) << LONG(m_nTickLength) << m_flags
           << m_flags2 << DWORD(m_color);
        StoreLogFont(ar, m_font);
        m_labels.Serialize(ar);
        m_marks.Serialize(ar);
        ar << m_strTitle;
        return;
    }
    DWORD schema = 0, flags = 0, flags2 = 0, color = 0;
    LONG resX = 0, resY = 0, shown = 1, tick = 4;
    // The resolutions are read to stay in step with the stored order, but the axis keeps its
    // current ones.
    ar >> schema >> resX >> resY >> shown >> tick >> flags >> flags2 >> color;
    if (tick < 0 || tick > 1000) Refuse();
    LOGFONTW font;
    LoadLogFont(ar, font);
    CStringArray labels;
    CByteArray marks;
    labels.Serialize(ar);
    // Checked straight after reading, before the next array is loaded.
    if (labels.GetSize() > kMaxLabels) Refuse();
    marks.Serialize(ar);
    if (marks.GetSize() > kMaxLabels) Refuse();
    CString title;
    ar >> title;
    if (title.GetLength() > kMaxLabelText) Refuse();
    for (int i = 0; i < labels.GetSize(); ++i)
        if (labels[i].GetLength() > kMaxLabelText) Refuse();
    m_bShown = shown != 0;
    m_nTickLength = tick;
    m_flags = flags;
    m_flags2 = flags2;
    m_color = color;
    m_font = font;
    // The local arrays are moved out once the checks are done, which avoids copying the texts.
    m_labels.vec() = std::move(labels.vec());
    m_marks.vec() = std::move(marks.vec());
    m_strTitle = title;
    // Font, texts and tick length may all have changed, so earlier measurements no longer hold.
    m_bLayoutDirty = TRUE;
}
