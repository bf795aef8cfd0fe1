// The test chart drawn offscreen: written as pictures for a person to look at, and the GDI+
// rendering compared with the device-context rendering.
#include "charts/chart.h"
#include "framework/gdiplusplus.h"
#include "framework/tests/drawing_fixture.h"
#include "platform/mfc/ui/dc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// On a picture 640 pixels wide this puts at least 25 samples on each pixel column.
constexpr int kSamples = 16384;
constexpr COLORREF kRed = RGB(220, 0, 0), kBlue = RGB(0, 0, 220);

// X axis in ms, "U [#V]" in mV and "I [#A]", grid and zero lines, a curve of 16384 samples, an
// X-Y curve and three labels, one of them opaque.
class PictureChart : public CChart
{
public:
    // The logarithmic form has one vertical axis and leaves u empty. The drawing methods tell the
    // two forms apart by that alone.
    explicit PictureChart(bool logarithmic = false)
    {
        m_gridX = m_gridY = LOGPEN{PS_DOT, {1, 1}, RGB(150, 150, 150)};
        m_zeroX = m_zeroY = LOGPEN{PS_SOLID, {1, 1}, RGB(90, 90, 90)};
        m_background = RGB(255, 255, 240);
        if (logarithmic) {
            GetXAxis()->SetRange(0, 100, 0);
            GetXAxis()->SetTitle(CString(u"f [#Hz]"));
            CAxis* y = AddAxis(0, TRUE, 1215);
            y->SetFlags(CAxis::flagLog | CAxis::flagNumeric, CAxis::flagLog);
            y->SetRange(3, 2000, 0);
            y->SetTitle(CString(u"|Z| [#Ohm]"));
            // The values climb from 3 to about 2159. The last two points lie above the axis limit
            // of 2000, so the curve runs out of the range at its end.
            for (int i = 0; i <= 100; ++i) {
                xs.push_back(i);
                ys.push_back(3 * std::pow(10.0, i / 35.0));
            }
            return;
        }
        GetXAxis()->SetRange(0, 0.02, 0);
        GetXAxis()->SetTitle(CString(u"t [#s]"));
        AddAxis(0, TRUE, 1215)->SetRange(-0.01, 0.01, 0);
        // This relies on AddAxis leaving the new axis as the current one.
        m_pCurrentAxis->SetTitle(CString(u"U [#V]"));
        AddAxis(1, TRUE, 1215)->SetRange(-2, 2, 0);
        m_pCurrentAxis->SetTitle(CString(u"I [#A]"));
        // Three periods with an amplitude of 0.008, inside the axis range of 0.01 either way.
        for (int i = 0; i < kSamples; ++i) u.push_back(0.008 * std::sin(i * 6.283 * 3 / kSamples));
        // 200 steps of 0.0314 make 6.28, almost exactly a full turn, so the curve closes to an
        // ellipse. It spans 0.004 to 0.016 in x and 1.2 either way in y.
        for (int i = 0; i <= 200; ++i) {
            xs.push_back(0.01 + 0.006 * std::cos(i * 0.0314));
            ys.push_back(1.2 * std::sin(i * 0.0314));
        }
        AddLabel(0, 0, u"Peak", false)->m_relX = 0.2;
        m_labels.back()->m_relY = 0.1;
        // The fill colour set below is one of the three colours that the comparison test counts,
        // so changing it here means changing it there.
        AddLabel(0, 0, u"Opaque label", false)->m_bFill = TRUE;
        m_labels.back()->m_relX = 0.55;
        m_labels.back()->m_relY = 0.5;
        m_labels.back()->m_background = RGB(255, 255, 160);
        AddLabel(0, 0, u"I(t)", false)->m_textColor = kBlue;
        m_labels.back()->m_relX = 0.7;
        m_labels.back()->m_relY = 0.9;
    }
    void DrawData(CDC* dc) override
    {
        if (u.empty()) {
            m_pCurrentAxis = m_axes[0];
            DrawXYCurve(dc, static_cast<int>(xs.size()), xs.data(), ys.data(), LOGPEN{PS_SOLID, {2, 2}, kRed});
            return;
        }
        // The curve calls take no vertical axis. They are steered by m_pCurrentAxis, which has to
        // be set before each of them.
        m_pCurrentAxis = m_axes[0];
        DrawCurve(dc, kSamples, 0.02 / kSamples, u.data(), LOGPEN{PS_SOLID, {2, 2}, kRed});
        m_pCurrentAxis = m_axes[1];
        DrawXYCurve(dc, static_cast<int>(xs.size()), xs.data(), ys.data(), LOGPEN{PS_SOLID, {2, 2}, kBlue});
    }
    void DrawDataPlus(Gdiplusplus::GGraphics& g) override
    {
        // Here the points are turned into pixels by hand, with the vertical axis passed in. An
        // empty vx means evenly spaced samples, with x as the index times dx.
        auto curve = [&](CAxis* y, const std::vector<double>& vx, const std::vector<double>& vy, double dx, COLORREF c) {
            std::vector<Gdiplus::PointF> pts;
            for (size_t i = 0; i < vy.size(); ++i) {
                const double x = vx.empty() ? i * dx : vx[i];
                pts.push_back(Gdiplus::PointF{Gdiplus::REAL(GetXAxis()->ValueToPixel(x)), Gdiplus::REAL(y->ValueToPixel(vy[i]))});
            }
            Gdiplusplus::GPen pen(Gdiplusplus::GColor::FromCOLORREF(c), 2.0f);
            g.DrawLines(&pen, pts.data(), static_cast<int>(pts.size()));
        };
        if (u.empty()) {
            curve(m_axes[0], xs, ys, 0, kRed);
            return;
        }
        curve(m_axes[0], {}, u, 0.02 / kSamples, kRed);
        curve(m_axes[1], xs, ys, 0, kBlue);
    }
    std::vector<double> u, xs, ys;
};

std::filesystem::path ScreenshotDir()
{
    auto dir = std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots" / "charts";
    std::filesystem::create_directories(dir);
    return dir;
}

// There is no window to supply a size, so the output rectangle is set by hand and the layout is
// requested anew to fit it.
void Render(PictureChart& c, TestBitmapDC& dc)
{
    c.m_rcOutput = CRect(0, 0, dc.w, dc.h);
    c.m_bLayoutNeeded = TRUE;
    dc.IntersectClipRect(0, 0, dc.w, dc.h);
    c.OnDraw(&dc);
}

// A pixel counts when each of its channels is less than 60 away, which takes in slightly blended
// edges: for kRed, (200, 40, 40) counts and (220, 90, 90) does not. The chart background differs
// from the opaque label by 80 in blue, so it is not mistaken for the label.
int CountNear(TestBitmapDC& dc, COLORREF c)
{
    int n = 0;
    for (COLORREF p : dc.Pixels())
        n += std::abs(GetRValue(p) - GetRValue(c)) < 60 && std::abs(GetGValue(p) - GetGValue(c)) < 60 &&
             std::abs(GetBValue(p) - GetBValue(c)) < 60;
    return n;
}

}  // namespace

TEST(ChartPictures, GdiPlusRenderingMatchesTheDeviceContextWithinATolerance)
{
    PictureChart gdi, plus;
    plus.m_bGdiPlus = true;
    TestBitmapDC a(640, 420), b(640, 420);
    Render(gdi, a);
    Render(plus, b);
    // the two forms measure text in their own ways: the plot moves by a few pixels at most
    const CRect ga = gdi.GetPlotRect(), pb = plus.GetPlotRect();
    EXPECT_NEAR(ga.left, pb.left, 10);
    EXPECT_NEAR(ga.right, pb.right, 10);
    EXPECT_NEAR(ga.top, pb.top, 10);
    EXPECT_NEAR(ga.bottom, pb.bottom, 10);
    for (COLORREF c : {kRed, kBlue, RGB(255, 255, 160)}) {
        const int na = CountNear(a, c), nb = CountNear(b, c);
        // The lower bound keeps two blank pictures from passing as equal. After it the counts may
        // differ by a quarter, so 1000 pixels accept 750 to 1250.
        EXPECT_GT(na, 300) << c;
        EXPECT_NEAR(nb, na, na / 4) << c;
    }
}

// The offscreen platform is only a default, because setenv with a last argument of 0 keeps a value
// already in the environment.
TEST(ChartPictures, WrittenForAPersonToLookAt)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto dir = ScreenshotDir();
    const struct { const char* file; bool plus, log; } pictures[] = {
        {"chart.png", false, false}, {"chart_gdiplus.png", true, false}, {"chart_log.png", false, true}};
    for (const auto& p : pictures) {
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"chart", WS_POPUP, 0, 0, 640, 420, nullptr, nullptr));
        auto* chart = new PictureChart(p.log);
        chart->m_bGdiPlus = p.plus;
        ASSERT_TRUE(chart->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 420), &parent, 1));
        parent.ShowWindow(SW_SHOW);
        chart->UpdateWindow();
        const auto file = dir / p.file;
        ASSERT_TRUE(AfxSaveWindowImage(chart->m_hWnd, CString::FromUtf8(file.string()))) << p.file;
        // Only the size is checked, as a sign that a picture was written; how it looks is left to
        // the person.
        EXPECT_GT(std::filesystem::file_size(file), 2000u) << p.file;
        parent.DestroyWindow();
    }
}
