// The chart: layout and hit test, the dispatch of right and double clicks per region, labels
// added, dragged, edited and kept in place, drawing curves, and the stored form.
#include "charts/chart.h"
#include "charts/tests/storedbytes.h"
#include "platform/gdi/recording.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/doctemplate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace storedbytes;

namespace {

// A chart that records what its click operations are asked.
class TestChart : public CChart
{
public:
    // Entries stand in the order the chart made its calls. The tests compare the whole vector, so
    // a missing, extra or reordered call fails as well as a wrong one.
    std::vector<std::string> calls;
    bool confirmEdit = true;
    CString editText;
    // Only the menu id and the default item are recorded. The coordinates are dropped, so a test
    // sees which menu was asked for but not where it would open.
    void ShowContextMenu(int, int, UINT menuId, int defaultItem) override
    {
        calls.push_back("menu " + std::to_string(menuId) + " " + std::to_string(defaultItem));
    }
    void OnXAxisDoubleClick(int, int, int axis) override { calls.push_back("x dbl " + std::to_string(axis)); }
    void OnValueAxisDoubleClick(int, int, int axis) override { calls.push_back("value dbl " + std::to_string(axis)); }
    void ShowProperties() override { calls.push_back("properties"); }
    // Stands in for the label dialog: the text is replaced whatever confirmEdit says, and only the
    // return value tells the chart whether the edit was confirmed.
    bool EditLabel(CLabel* label) override
    {
        label->m_strText = editText;
        return confirmEdit;
    }
};

class Doc : public CDocument
{
};

// X axis 0..100 and two value axes (numbers 5 and 6), the second hidden unless asked.
void Populate(CChart& c, bool secondShown = true)
{
    c.GetXAxis()->SetRange(0, 100, 20);
    // The arguments are the axis number, whether it is shown and its name id. The stored form test
    // reads the number 6 and the id 1215 back from a loaded chart.
    c.AddAxis(5, TRUE, 1215)->SetRange(-10, 10, 5);
    // Added last, this axis is the current one, so curves drawn afterwards map through 0..1 and
    // not through the -10..10 of the first axis.
    c.AddAxis(6, secondShown, 1215)->SetRange(0, 1, 0.2);
}

// Gives each test a real chart window inside a popup parent, with a document attached, so that
// clicks arrive as window messages and edits can be seen in the document's modified flag.
class ChartWindow : public ::testing::Test
{
protected:
    CWnd parent;
    // The fixture never deletes the chart. Destroying the parent window takes the child window
    // with it, so the pointer must not be used after TearDown.
    TestChart* chart = nullptr;
    Doc doc;

    // The axes are filled in before the window exists, so a layout during creation already finds
    // them. LayoutToClient comes last because the tests read the plot rectangle without waiting
    // for a paint.
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"charts", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr));
        chart = new TestChart;
        Populate(*chart);
        ASSERT_TRUE(chart->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &parent, 1));
        chart->SetDocument(&doc);
        parent.ShowWindow(SW_SHOW);
        chart->LayoutToClient();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp has failed, so the parent may
        // have no window here.
        if (parent.m_hWnd) parent.DestroyWindow();
    }
    CPoint Screen(int x, int y)
    {
        CPoint p(x, y);
        chart->ClientToScreen(&p);
        return p;
    }
    void RightClick(int x, int y)
    {
        const CPoint p = Screen(x, y);
        // WM_CONTEXTMENU carries screen coordinates, unlike the mouse messages below, which carry
        // client coordinates. That is why the point goes through Screen first.
        chart->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(chart->m_hWnd), MAKELPARAM(p.x, p.y));
    }
    // A move is sent without MK_LBUTTON, so a drag in these tests has to follow from the earlier
    // button press and not from the key flags of the move.
    void Mouse(UINT msg, int x, int y) { chart->SendMessage(msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y)); }
};

}  // namespace

TEST(Chart, LayoutPlacesThePlotFromTheAxes)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(600, 400, &log));
    const CRect out(0, 0, 600, 400);

    CChart both;
    Populate(both);
    both.Layout(&dc, out);
    const CRect& p = both.GetPlotRect();
    const CAxis* x = both.GetXAxis();
    // The shown value axes stand side by side to the left of the plot. The output starts at 0, so
    // the plot's left edge is simply the sum of their thicknesses.
    EXPECT_EQ(p.left, both.GetValueAxes()[0]->GetThickness() + both.GetValueAxes()[1]->GetThickness());
    EXPECT_EQ(p.bottom, 400 - x->GetMargins().bottom);
    EXPECT_EQ(p.right, 600 - x->GetMargins().right);
    // The top margin comes from a value axis, while the right and bottom margins come from the X
    // axis. The cases below hide one kind at a time to reach the fallback values.
    EXPECT_EQ(p.top, both.GetValueAxes()[0]->GetMargins().top);
    EXPECT_FALSE(both.m_bLayoutNeeded);

    // no shown value axis: the X axis' left margin and 10 pixels lower
    CChart none;
    Populate(none, false);
    // Populate has hidden only the second value axis. Hiding the first as well leaves none shown.
    none.GetValueAxes()[0]->m_bShown = FALSE;
    none.Layout(&dc, out);
    EXPECT_EQ(none.GetPlotRect().left, none.GetXAxis()->GetMargins().left);
    EXPECT_EQ(none.GetPlotRect().top, 10);

    // X axis hidden: 10 pixels right and below
    CChart hidden;
    Populate(hidden);
    hidden.GetXAxis()->m_bShown = FALSE;
    hidden.Layout(&dc, out);
    // The output is 600 by 400, so the fixed 10 pixels give 590 and 390 in place of the X axis'
    // margins.
    EXPECT_EQ(hidden.GetPlotRect().right, 590);
    EXPECT_EQ(hidden.GetPlotRect().bottom, 390);

    // the extra left margin scales as MulDiv rounds
    CChart extra;
    Populate(extra);
    extra.m_nExtraLeft = 7;
    extra.SetResolution(150, 150);
    extra.Layout(&dc, out);
    // A second chart at the same resolution but without the extra margin cancels out the axis
    // thicknesses, so the difference is the scaled margin alone.
    CChart plain;
    Populate(plain);
    plain.SetResolution(150, 150);
    plain.Layout(&dc, out);
    // 7 * 150 / 96 is 10.94, which rounds to 11. Plain integer division would give 10.
    EXPECT_EQ(extra.GetPlotRect().left - plain.GetPlotRect().left, 11);
}

TEST(Chart, HitTestRegionsAndAxisIndex)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(600, 400, &log));
    CChart c;
    Populate(c);
    // An X axis hit reports the axis number, here 9, while a value axis hit reports its index in
    // GetValueAxes: 0 or 1, although the axes are numbered 5 and 6.
    c.GetXAxis()->m_nNumber = 9;
    c.Layout(&dc, CRect(0, 0, 600, 400));
    const CRect p = c.GetPlotRect();
    // Index 0 is the axis next to the plot, so a point one pixel further left than its thickness
    // already belongs to index 1.
    const int inner = c.GetValueAxes()[0]->GetThickness();
    // The plot's edges are not symmetric: the top row and the right column give no region, while
    // the bottom row still counts as plot. A point left of both axes falls back to index 0.
    const struct { int x, y, region, axis; } cases[] = {
        {p.left + 5, p.top + 5, CChart::regionPlot, 0},
        {p.left + 5, p.bottom, CChart::regionPlot, 0},     // the bottom row belongs to the plot
        {p.left + 5, p.bottom + 1, CChart::regionXAxis, 9},
        {p.left + 5, p.top, CChart::regionNone, 0},
        {p.right, p.top + 5, CChart::regionNone, 0},
        {p.left - 1, p.top + 5, CChart::regionValueAxis, 0},
        {p.left - inner - 1, p.top + 5, CChart::regionValueAxis, 1},
        {-50, p.top + 5, CChart::regionValueAxis, 0},  // left of every axis
    };
    for (const auto& t : cases) {
        // Starting from -1 shows that HitTest writes the axis even for regions that have none,
        // where 0 is expected.
        int axis = -1;
        EXPECT_EQ(c.HitTest(t.x, t.y, axis), t.region) << t.x << "," << t.y;
        EXPECT_EQ(axis, t.axis) << t.x << "," << t.y;
    }
    CLabel* l = c.AddLabel(p.left + 20, p.top + 40, u"L", false);
    int axis = -1;
    // The point lies inside the plot too, so this also fixes the precedence: a label is found
    // before the region beneath it.
    EXPECT_EQ(c.HitTest(l->m_rect.left + 1, l->m_rect.bottom - 1, axis), CChart::regionLabel);
}

TEST(Chart, LabelsKeepTheirPlaceAfterAResizeAndAtAnotherResolution)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(1200, 800, &log));
    CChart c;
    Populate(c);
    // a label added before any layout keeps finite fractions
    CLabel* early = c.AddLabel(50, 50, u"early", false);
    // The plot rectangle is still empty, so there is no width or height to divide by and the label
    // keeps the 0.5 it was constructed with.
    EXPECT_EQ(early->m_relX, 0.5);
    c.Layout(&dc, CRect(0, 0, 600, 400));
    const CRect p = c.GetPlotRect();
    // The given point becomes the label's lower left corner. Its place is kept as fractions of the
    // plot, here about 1/4 across and 1/2 down.
    CLabel* l = c.AddLabel(p.left + p.Width() / 4, p.top + p.Height() / 2, u"quarter", false);
    c.Layout(&dc, CRect(0, 0, 1200, 800));
    const CRect q = c.GetPlotRect();
    // One pixel of tolerance covers the integer divisions here and the rounding from fraction to
    // pixel.
    EXPECT_NEAR(l->m_rect.left, q.left + q.Width() / 4, 1);
    EXPECT_NEAR(l->m_rect.bottom, q.top + q.Height() / 2, 1);
    // The output rectangle stays the same, but the axes take a different share of it at 300 dpi.
    // The label has to follow the new plot and not its old pixels.
    c.SetResolution(300, 300);
    c.Layout(&dc, CRect(0, 0, 1200, 800));
    const CRect r = c.GetPlotRect();
    EXPECT_NEAR(l->m_rect.left, r.left + r.Width() / 4, 1);
    EXPECT_NEAR(l->m_rect.bottom, r.top + r.Height() / 2, 1);
}

TEST_F(ChartWindow, RightAndDoubleClicksGoToTheirRegion)
{
    // A different id for each region lets the recorded entry name the region that was hit.
    chart->m_nPlotMenu = 101;
    chart->m_nXAxisMenu = 102;
    chart->m_nValueAxisMenu = 103;
    chart->m_nLabelMenu = 104;
    const CRect p = chart->GetPlotRect();
    const int inner = chart->GetValueAxes()[0]->GetThickness();
    RightClick(p.left + 10, p.top + 10);
    RightClick(p.left + 10, p.bottom + 5);
    RightClick(p.left - inner - 2, p.top + 10);
    CLabel* l = chart->AddLabel(p.left + 50, p.top + 60, u"Label", false);
    // The label sits inside the plot, so getting menu 104 and not 101 shows that it takes the
    // click first.
    RightClick(l->m_rect.left + 1, l->m_rect.bottom - 2);
    EXPECT_EQ(chart->calls, (std::vector<std::string>{"menu 101 0", "menu 102 -1", "menu 103 -1", "menu 104 -1"}));

    chart->calls.clear();
    Mouse(WM_LBUTTONDBLCLK, p.left - inner - 2, p.top + 10);
    Mouse(WM_LBUTTONDBLCLK, p.left - 1, p.top + 10);
    Mouse(WM_LBUTTONDBLCLK, p.left + 10, p.bottom + 5);
    Mouse(WM_LBUTTONDBLCLK, p.left + 10, p.top + 10);
    // The points go from the outer value axis to the inner one, hence index 1 before index 0.
    EXPECT_EQ(chart->calls, (std::vector<std::string>{"value dbl 1", "value dbl 0", "x dbl 0", "properties"}));

    // while a label is dragged no chart shows a menu
    chart->calls.clear();
    // The drag state is asked of CChartBase without a chart object, so it is shared. The button
    // must be released before the test ends, or a later test would start in the middle of a drag.
    Mouse(WM_LBUTTONDOWN, l->m_rect.left + 1, l->m_rect.bottom - 2);
    ASSERT_TRUE(CChartBase::IsDraggingLabel());
    RightClick(p.left + 10, p.top + 10);
    EXPECT_TRUE(chart->calls.empty());
    Mouse(WM_LBUTTONUP, l->m_rect.left + 1, l->m_rect.bottom - 2);
    EXPECT_FALSE(CChartBase::IsDraggingLabel());
}

TEST_F(ChartWindow, AddedLabelsAreConfinedToTheClientArea)
{
    // In the 600 by 400 client area the left edge is held within 10..590 and the bottom edge
    // within 10..400. For example x = 900 becomes 590 and y = -40 becomes 10.
    const struct { int x, y, left, bottom; } cases[] = {
        {900, 100, 590, 100},
        {-40, 100, 10, 100},
        {100, 900, 100, 400},
        {100, -40, 100, 10},
        {200, 150, 200, 150},
    };
    for (const auto& c : cases) {
        CLabel* l = chart->AddLabel(c.x, c.y, nullptr, false);
        EXPECT_EQ(l->m_rect.left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(l->m_rect.bottom, c.bottom) << c.x << "," << c.y;
        // A null text is replaced by a default that is not empty.
        EXPECT_FALSE(l->m_strText.IsEmpty());
    }
}

TEST_F(ChartWindow, DraggingMovesALabelAndOnlyAMoveMarksTheDocument)
{
    CLabel* l = chart->AddLabel(200, 200, u"drag me", false);
    const CRect start = l->m_rect;
    // Press and release at one point make a click, not a move: neither the rectangle nor the
    // document may change.
    Mouse(WM_LBUTTONDOWN, start.left + 2, start.bottom - 2);
    Mouse(WM_LBUTTONUP, start.left + 2, start.bottom - 2);
    EXPECT_EQ(l->m_rect, start);
    EXPECT_FALSE(doc.IsModified());

    Mouse(WM_LBUTTONDOWN, start.left + 2, start.bottom - 2);
    // The label shifts by the distance from the grab point: from +2 to +32 is 30 to the right,
    // from -2 to -12 is 10 up.
    Mouse(WM_MOUSEMOVE, start.left + 32, start.bottom - 12);
    Mouse(WM_LBUTTONUP, start.left + 32, start.bottom - 12);
    EXPECT_EQ(l->m_rect.left, start.left + 30);
    EXPECT_EQ(l->m_rect.bottom, start.bottom - 10);
    EXPECT_TRUE(doc.IsModified());
    const CRect p = chart->GetPlotRect();
    // The move must also renew the stored fraction, otherwise the next layout would put the label
    // back where it was.
    EXPECT_NEAR(l->m_relX, double(l->m_rect.left - p.left) / p.Width(), 1e-12);
}

TEST_F(ChartWindow, ClearingALabelsTextDeletesIt)
{
    CLabel* keep = chart->AddLabel(100, 100, u"keep", false);
    CLabel* gone = chart->AddLabel(300, 200, u"gone", false);
    // Called for its side effect: the label it finds becomes the selected one, which the
    // properties command then works on.
    chart->HitTestLabel(gone->m_rect.left + 1, gone->m_rect.bottom - 1);
    // With confirmEdit left at true, the chart receives a confirmed but empty text, which it takes
    // as a request to delete the label.
    chart->editText = u"";
    chart->SendMessage(WM_COMMAND, ID_CHART_LABEL_PROPERTIES, 0);
    ASSERT_EQ(chart->GetLabels().size(), 1u);
    EXPECT_EQ(chart->GetLabels()[0], keep);
    EXPECT_TRUE(doc.IsModified());
    // The selection is shared state, so after the deletion it must not go on pointing at the label
    // that is gone.
    EXPECT_EQ(CChartBase::GetSelectedLabel(), nullptr);
}

TEST(Chart, CurvesAfterLoadingAChartWithoutValueAxesDrawNothing)
{
    CChart source;
    source.GetXAxis()->SetRange(0, 10, 2);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        source.Serialize(ar);
        // Closing the archive flushes its buffer into the file. Without it GetBytes could return
        // an incomplete record.
        ar.Close();
    }
    CChart c;
    // The target starts with two value axes and a current one, so the load has something to
    // replace. The current axis must become null and not point at an axis that was dropped.
    Populate(c);
    const Bytes bytes = file.GetBytes();
    LoadBody(c, bytes);
    EXPECT_EQ(c.GetCurrentAxis(), nullptr);
    EXPECT_TRUE(c.GetValueAxes().empty());
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(300, 200, &log));
    const double values[] = {1, 2, 3};
    c.DrawCurve(&dc, 3, 1.0, values, LOGPEN{PS_SOLID, {1, 1}, 0});
    c.DrawXYCurve(&dc, 3, values, values, LOGPEN{PS_SOLID, {1, 1}, 0});
    // Setting the title also goes through the current axis and has to cope with there being none.
    c.SetYAxisTitle(1215);
    EXPECT_EQ(log.Count("PolylineTo") + log.Count("Polyline"), 0u);
}

TEST(Chart, CurvesMapThroughTheAxesAndTheXYCurveIsClipped)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(600, 400, &log));
    CChart c;
    Populate(c);
    c.Layout(&dc, CRect(0, 0, 600, 400));
    // Layout may have written to the log, so it is cleared and the counts below belong to the
    // curve alone.
    log.Clear();
    // With a step of 25 these four samples lie at x = 0, 25, 50 and 75. The first becomes the
    // MoveToEx and the other three the PolylineTo.
    const double values[] = {-10, 0, 10, std::numeric_limits<double>::quiet_NaN()};
    c.DrawCurve(&dc, 4, 25.0, values, LOGPEN{PS_SOLID, {1, 1}, RGB(255, 0, 0)});
    const CAxis* y = c.GetValueAxes()[1];  // the current axis is the one added last
    const auto moves = log.Find("MoveToEx");
    const auto lines = log.Find("PolylineTo");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    EXPECT_EQ(moves[0].args, (std::vector<long>{c.GetXAxis()->ValueToPixel(0), y->ValueToPixel(-10)}));
    // Index 1 of the polyline is the third sample, so x is 2 * 25 = 50 and the value is 10.
    EXPECT_EQ(lines[0].points[1].x, c.GetXAxis()->ValueToPixel(50));
    EXPECT_EQ(lines[0].points[1].y, y->ValueToPixel(10));
    // A NaN has no pixel, and the curve gets the negative pixel bound as a defined coordinate in
    // its place.
    EXPECT_EQ(lines[0].points[2].y, -kPixelBound);
    EXPECT_EQ(log.Count("IntersectClipRect"), 0u);

    log.Clear();
    // One array serves as x and y, giving the points (-10, -10) and (0, 0). The first lies outside
    // both axis ranges, which is where clipping matters.
    c.DrawXYCurve(&dc, 2, values, values, LOGPEN{PS_SOLID, {1, 1}, 0});
    const auto clips = log.Find("IntersectClipRect");
    ASSERT_EQ(clips.size(), 1u);
    const CRect p = c.GetPlotRect();
    // A clip rectangle excludes its right and bottom edges, so the added 1 keeps the column at
    // p.right and the row at p.bottom drawable.
    EXPECT_EQ(clips[0].args, (std::vector<long>{p.left + 1, p.top, p.right + 1, p.bottom + 1}));
    EXPECT_EQ(log.Count("Polyline"), 1u);
    // Balanced saves and restores mean the clip does not outlast the call and cut off later
    // drawing.
    EXPECT_EQ(log.Count("SaveDC"), log.Count("RestoreDC"));
}

TEST(Chart, StoredFormRoundTripsAndKeepsTheRunningNameIds)
{
    CChart c;
    Populate(c);
    c.m_background = RGB(1, 2, 3);
    c.m_gridY = LOGPEN{PS_DOT, {1, 1}, RGB(9, 9, 9)};
    c.m_marginTop = 4.5;
    c.AddLabel(10, 10, u"first", false)->m_bFill = TRUE;
    c.AddLabel(20, 30, u"second", false);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        c.Serialize(ar);
        ar.Close();
    }
    Bytes bytes = file.GetBytes();
    // schema, plot rectangle, then the axis array with the first axis' class record
    Bytes head;
    Put32(head, 3);
    // The chart was never laid out, so its plot rectangle is stored as four zeros.
    for (int i = 0; i < 4; ++i) Put32(head, 0);
    // In the archive's little-endian form this is the array count 2, the new class tag 0xFFFF, the
    // class schema 1, the name length 5 and the name.
    head.insert(head.end(), {2, 0, 0xFF, 0xFF, 1, 0, 5, 0, 'C', 'A', 'x', 'i', 's'});
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);

    // the export settings close the record: version, destination, format, then the picture
    // format (150 x 150 mm) and the bitmap format (400 x 350 pixels), each with its empty path
    Bytes tail;
    for (DWORD w : {1u, 0u, 0u, 2u, 150u, 150u, 1u}) Put32(tail, w);
    PutString(tail, u"");
    for (DWORD w : {2u, 400u, 350u, 1u}) Put32(tail, w);
    PutString(tail, u"");
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);

    CChart back;
    // The name ids differ from the stored 1215 to show which side wins. When the axis counts
    // match, the loaded axes take the ids the chart already had, while the rest, such as the
    // number 6, comes from the record.
    back.AddAxis(0, TRUE, 2001);
    back.AddAxis(1, TRUE, 2002);
    LoadBody(back, bytes);
    ASSERT_EQ(back.GetValueAxes().size(), 2u);
    EXPECT_EQ(back.GetValueAxes()[0]->m_nNameId, 2001u);  // the running view's ids
    EXPECT_EQ(back.GetValueAxes()[1]->m_nNumber, 6);
    // Loading makes the first axis current, unlike AddAxis, which leaves the last one current.
    EXPECT_EQ(back.GetCurrentAxis(), back.GetValueAxes()[0]);
    EXPECT_EQ(back.m_background, RGB(1, 2, 3));
    EXPECT_EQ(back.m_gridY.lopnStyle, static_cast<UINT>(PS_DOT));
    EXPECT_EQ(back.m_marginTop, 4.5);
    ASSERT_EQ(back.GetLabels().size(), 2u);
    EXPECT_TRUE(back.GetLabels()[0]->m_bFill);
    EXPECT_EQ(back.GetLabels()[1]->m_strText, CString(u"second"));
    EXPECT_TRUE(back.m_bLayoutNeeded);

    // another axis count keeps the stored ids
    CChart other;
    // One axis against two stored ones: the ids cannot be paired up, so those in the record stay.
    other.AddAxis(0, TRUE, 2001);
    LoadBody(other, bytes);
    EXPECT_EQ(other.GetValueAxes()[0]->m_nNameId, 1215u);
}

TEST(Chart, SchemaTwoHasNoExportSettingsAndDamagedChartsAreRefused)
{
    CChart c;
    Populate(c);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        c.Serialize(ar);
        ar.Close();
    }
    Bytes bytes = file.GetBytes();
    // the same chart as schema 2 ends before the export settings
    CMemFile exportOnly;
    {
        CArchive ar(&exportOnly, CArchive::store);
        // Storing the settings on their own gives their length, so the record can be cut without a
        // byte count written into the test.
        c.m_export.Serialize(ar);
        ar.Close();
    }
    Bytes two = bytes;
    // The schema is a little-endian DWORD at the start, so changing its first byte turns 3 into 2.
    two[0] = 2;
    two.resize(two.size() - exportOnly.GetBytes().size());
    CChart back;
    // A value set before the load shows that a schema 2 record leaves the export settings as they
    // were.
    back.m_export.m_nFormat = 1;
    LoadBody(back, two);
    EXPECT_EQ(back.m_export.m_nFormat, 1);
    EXPECT_EQ(back.GetValueAxes().size(), 2u);

    // an axis count beyond what a chart shows, and an axis named twice
    Bytes many = bytes;
    // The count sits at byte 20, after 4 bytes of schema and 16 of rectangle. 0xFFFF in a 16-bit
    // count announces a 32-bit one, and the inserted bytes make that 0x100, or 256 axes.
    many[20] = 0xFF, many[21] = 0xFF;
    many.insert(many.begin() + 22, {0x00, 0x01, 0x00, 0x00});
    CChart refused;
    EXPECT_THROW(LoadBody(refused, many), CArchiveException);
    // one axis object named twice in the array: the second is a reference to the first
    CMemFile twice;
    {
        CArchive ar(&twice, CArchive::store);
        CAxis axis;
        ar << DWORD(3) << LONG(0) << LONG(0) << LONG(0) << LONG(0);
        ar.WriteCount(2);
        ar.WriteObject(&axis);
        // The archive remembers the object and writes only a reference this time. Accepting it on
        // loading would put the same axis pointer into the array twice.
        ar.WriteObject(&axis);
        ar.Close();
    }
    CChart dup;
    EXPECT_THROW(LoadBody(dup, twice.GetBytes()), CArchiveException);
}

TEST(Chart, ClassesAreMadeByName)
{
    // CreateObject looks classes up by name, so they have to be registered before the loop asks
    // for them.
    RegisterChartClasses();
    for (const char* name : {"CChart", "CAxis", "CLabel", "CScopeData"}) {
        std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(name));
        ASSERT_TRUE(o) << name;
        EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, name);
    }
}

TEST_F(ChartWindow, DroppedTextBecomesAnOpaqueLabel)
{
    // The control key makes the drop a copy. Without a key, as in the second drop below, it is a
    // move, and a label is added either way.
    EXPECT_EQ(AfxDropTextForTest(chart->m_hWnd, u"dropped", POINT{220, 160}, MK_CONTROL), DROPEFFECT_COPY);
    ASSERT_EQ(chart->GetLabels().size(), 1u);
    const CLabel* l = chart->GetLabels()[0];
    EXPECT_EQ(l->m_strText, CString(u"dropped"));
    EXPECT_TRUE(l->m_bFill);
    EXPECT_EQ(l->m_rect.left, 220);
    EXPECT_EQ(l->m_rect.bottom, 160);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(AfxDropTextForTest(chart->m_hWnd, u"moved", POINT{100, 100}, 0), DROPEFFECT_MOVE);
    EXPECT_EQ(chart->GetLabels().size(), 2u);
}

TEST(Chart, TheFuzzSeedsAreChartsThatLoad)
{
    const std::string dir = PRAXIUM_TEST_SOURCE_DIR "/fuzz/chart_reader/corpus/";
    for (const char* name : {"two-axes-and-labels", "no-value-axes", "logarithmic-value-axis"}) {
        std::ifstream in(dir + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        // The stream iterators take every byte as it is, white space included. The extra
        // parentheses keep the line from being read as a function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CChart c;
        EXPECT_NO_THROW(LoadBody(c, bytes)) << name;
        // and what they hold lays out into a plot
        CGdiRecordLog log;
        CDC dc;
        dc.Attach(CreateRecordingDC(640, 480, &log));
        c.Layout(&dc, CRect(0, 0, 640, 480));
        // A record can load and still leave no room for a plot, so the layout is checked as well.
        EXPECT_GT(c.GetPlotRect().Width(), 0) << name;
        EXPECT_GT(c.GetPlotRect().Height(), 0) << name;
    }
}

TEST(Chart, AMirroredWindowIsUnmirroredAndDrawsTheSamePicture)
{
    std::vector<COLORREF> pictures[2];
    // The first pass creates a plain window and the second a right-to-left one. Everything else is
    // the same, so any difference in the output comes from the mirroring.
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"charts", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr));
        auto* chart = new TestChart;
        Populate(*chart);
        chart->AddLabel(120, 100, u"label", false);
        ASSERT_TRUE(chart->CreateEx(mirrored ? WS_EX_LAYOUTRTL : 0, nullptr, nullptr, WS_CHILD | WS_VISIBLE,
                                    CRect(0, 0, 320, 240), &parent, 1));
        // The style must be gone once the window exists, otherwise the device would mirror the
        // chart's coordinates.
        EXPECT_EQ(chart->GetExStyle() & WS_EX_LAYOUTRTL, 0u);
        chart->SetResolution(96, 96);
        CGdiRecordLog log;
        CDC dc;
        dc.Attach(CreateRecordingDC(320, 240, &log));
        dc.m_bPrinting = TRUE;  // straight onto the recording, not through a back buffer
        chart->OnDraw(&dc);
        // All the numeric arguments of the text calls are strung together in one list. COLORREF
        // serves here only as an integer type for them.
        for (const GdiRecord& r : log.Find("TextOut"))
            for (long v : r.args) pictures[mirrored].push_back(static_cast<COLORREF>(v));
        parent.DestroyWindow();
    }
    // Two empty lists would compare equal, so this makes sure that text was drawn at all.
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_EQ(pictures[0], pictures[1]);
}
