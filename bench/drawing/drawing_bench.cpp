/*
 * Times drawing into memory bitmaps: one long polyline, a thousand short labels, the same labels
 * through Qt directly, and a panel of mixed controls. Apart from the Qt pair, the benchmarks draw
 * through a CBackBufferDC laid over a Window, and the label and panel cases put a GGraphics on top
 * of that buffer. Where the buffer is built inside the timed loop, its construction and
 * destruction count in the result. The label benchmark builds it once, so its loop holds text
 * drawing alone.
 */
#include "framework/backbufferdc.h"
#include "framework/gdiplusplus.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

using namespace Gdiplusplus;
using namespace Gdiplus;

namespace {

// A window stand-in: a memory device context with a bitmap of the window's size.
struct Window
{
    CDC dc;
    CBitmap bitmap;
    CGdiObject* old = nullptr;
    Window(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        // A new memory context holds a one-pixel monochrome bitmap, so a bitmap made compatible
        // with dc would be monochrome too. The screen's information context supplies the colour
        // format and can go once the bitmap exists.
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        bitmap.Attach(CreateCompatibleBitmap(screen, w, h));
        DeleteDC(screen);
        old = dc.SelectObject(&bitmap);
    }
    // A bitmap must not be deleted while a context has it selected. Members are destroyed in
    // reverse order, bitmap before dc, so the original bitmap has to be back in place by then.
    ~Window() { dc.SelectObject(old); }
};

void BM_PolylineIntoBackBuffer(benchmark::State& state)
{
    Window win(1000, 600);
    std::vector<POINT> pts(16384);
    for (size_t i = 0; i < pts.size(); ++i) {
        // Spreads 16384 points over 1000 columns, about 16 to a column: i = 8192 gives x = 500 and
        // the last point 999. y stays within 250 of 300, so the curve fits the 600 rows.
        double x = i * 1000.0 / pts.size();
        pts[i] = POINT{static_cast<LONG>(x), static_cast<LONG>(300 + 250 * std::sin(i * 0.01) * std::cos(i * 0.0007))};
    }
    CPen pen(PS_SOLID, 0, RGB(0, 0, 255));
    for (auto _ : state) {
        CBackBufferDC buf(&win.dc, CRect(0, 0, 1000, 600));
        buf.FillSolid(RGB(255, 255, 255));
        CPen* oldPen = buf.SelectObject(&pen);
        buf.Polyline(pts.data(), static_cast<int>(pts.size()));
        // The pen outlives the buffer, which ends with this pass, so it is deselected before the
        // buffer's context goes.
        buf.SelectObject(oldPen);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_PolylineIntoBackBuffer)->Unit(benchmark::kMillisecond);

void BM_DrawString1000(benchmark::State& state)
{
    Window win(800, 600);
    CBackBufferDC buf(&win.dc, CRect(0, 0, 800, 600));
    GGraphics g(&buf);
    g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    LOGFONTW lf;
    lf.lfHeight = -11;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    g.SetFont(lf);
    const char16_t* labels[] = {u"0", u"10", u"20", u"1.5 V", u"Channel A", u"rpm", u"*1000", u"50 Hz"};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Steps of 37 and 13 scatter the labels: i = 21 gives 777 % 760 = 17 across and 273
            // down. Starting points reach at most 759 and 579, inside the 800 by 600 buffer.
            PointF at{static_cast<REAL>((i * 37) % 760), static_cast<REAL>((i * 13) % 580)};
            // The length -1 makes DrawString read the label up to its terminating zero.
            g.DrawString(labels[i % 8], -1, g.GetFont(), at, &g.GetStringFormat(), &g.GetBrush());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DrawString1000)->Unit(benchmark::kMillisecond);

// The toolkit's own drawing of the same 1000 labels in the face the wrapper substitutes, for
// comparison; and the same with each label measured first, as a layout that shapes twice would.
void QtLabels(benchmark::State& state, bool measure)
{
    QImage img(800, 600, QImage::Format_RGB32);
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(11);
    const QString labels[] = {"0", "10", "20", "1.5 V", "Channel A", "rpm", "*1000", "50 Hz"};
    double sum = 0;
    for (auto _ : state) {
        // The painter is made anew for each pass, so its setup is part of the measured time.
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        QFontMetricsF fm(font);
        for (int i = 0; i < 1000; ++i) {
            // drawText takes the baseline, whereas DrawString takes the top of the text. Adding
            // the ascent puts these labels at about the height of those in BM_DrawString1000.
            QPointF at((i * 37) % 760, (i * 13) % 580 + fm.ascent());
            if (measure) sum += fm.horizontalAdvance(labels[i % 8]);
            p.drawText(at, labels[i % 8]);
        }
    }
    // Using the sum here keeps the compiler from dropping the additions of the measured widths.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000);
}
void BM_QtDrawText1000(benchmark::State& state) { QtLabels(state, false); }
void BM_QtMeasureAndDrawText1000(benchmark::State& state) { QtLabels(state, true); }
BENCHMARK(BM_QtDrawText1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtMeasureAndDrawText1000)->Unit(benchmark::kMillisecond);

void BM_SkinnedFaceRepaint(benchmark::State& state)
{
    Window win(600, 400);
    GBitmap icon(24, 24);
    {
        // ig lives only in this block, so drawing into the icon has ended before the loop uses it
        // as a source.
        GGraphics ig(&icon);
        ig.FillRect(GColor(0xFFFF00FF), 0, 0, 24, 24);
        ig.FillEllipse(static_cast<const GBrush*>(nullptr), 0, 0, 0, 0);
        GSolidBrush b(GColor(0xFF2060C0));
        ig.FillEllipse(&b, 2, 2, 20, 20);
    }
    GImageAttributes key;
    // Both bounds are the same magenta, so just that exact colour of the icon's background becomes
    // transparent and the blue disc stays.
    key.SetColorKey(GColor(0xFFFF00FF), GColor(0xFFFF00FF));
    LOGFONTW lf;
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    const char16_t face[] = u"Courier New";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    for (auto _ : state) {
        CBackBufferDC buf(&win.dc, CRect(0, 0, 600, 400));
        buf.FillSolid(RGB(0xB3, 0xB3, 0xB3));
        GGraphics g(&buf);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetCompositingQuality(CompositingQualityHighQuality);
        g.SetFont(lf);
        int n = 0;
        // Each cell adds 8 to n, so 200 items make 25 cells, ten to a column. Row 13 lands at y =
        // 3 * 38 + 4 = 118 and x = 1 * 60 + 4 = 64.
        for (int row = 0; n < 200; ++row) {
            int y = (row % 10) * 38 + 4;
            int x = (row / 10) * 60 + 4;
            // a button face: gradient, rounded corners, borders, caption
            Rect r{x, y, 50, 24};
            GLinearGradientBrush face(r, GColor(0xFFFFFFFF), GColor(0xFF969696), 70, true);
            GPath path;
            // An outline also covers its right and bottom edge, so one pixel less each way keeps
            // the border inside the 50 by 24 face.
            path.AddRoundRect(r.X, r.Y, r.Width - 1, r.Height - 1, 2);
            g.FillPath(&face, &path);
            GPen outer(GColor(0xFF000000), 1);
            g.DrawPath(&outer, &path);
            g.DrawString(u"OK", -1, g.GetFont(), PointF{static_cast<REAL>(x + 16), static_cast<REAL>(y + 5)},
                         &g.GetStringFormat(), &g.GetBrush());
            // a status lamp
            GPath lamp;
            lamp.AddEllipse(static_cast<REAL>(x + 52), static_cast<REAL>(y + 6), 12, 12);
            GPathGradientBrush glow(lamp);
            glow.SetCenterColor(GColor(0xFFFFFFFF));
            GColor surround(0xFFFF0000);
            int one = 1;
            // The count is passed by address because the call also writes back how many colours it
            // used. One colour serves the whole rim.
            glow.SetSurroundColors(&surround, &one);
            // The lamp's middle is at x + 58, y + 12; moving the bright point 3 pixels up and left
            // makes it look lit from that corner.
            glow.SetCenterPoint(PointF{static_cast<REAL>(x + 55), static_cast<REAL>(y + 9)});
            g.FillPath(&glow, &lamp);
            // a scale line and a frame through GDI, an image
            g.DrawLine(&outer, x, y + 30, x + 56, y + 30);
            buf.FrameRect(CRect(x, y + 32, x + 56, y + 36), CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
            // Shrinks the 24-pixel icon to 20 pixels, so scaling and colour keying are both part
            // of the cost.
            g.DrawImage(&icon, Rect{x + 30, y + 2, 20, 20}, 0, 0, 24, 24, &key);
            n += 8;
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SkinnedFaceRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
