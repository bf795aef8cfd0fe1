// Device contexts over Qt paint devices, as the window layer makes them, and recording devices.
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/recording.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Bridge, PaintDeviceContextKeepsToTheUpdateRegion)
{
    QtEnsureApplication();
    QImage canvas(40, 30, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QRegion update(QRect(10, 5, 10, 10));
    HDC hdc = QtCreatePaintDeviceDC(&canvas, &update);
    ASSERT_NE(hdc, nullptr);
    RECT box{};
    EXPECT_EQ(GetClipBox(hdc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{10, 5, 20, 15}));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 40, 30};
    FillRect(hdc, &all, red);
    DeleteObject(red);
    DeleteDC(hdc);  // the painter ends here
    EXPECT_EQ(canvas.pixel(10, 5), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(9, 5), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(20, 15), qRgb(255, 255, 255));
}

TEST(Bridge, LentPainterAndImageDeviceContext)
{
    QtEnsureApplication();
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.translate(5, 5);  // the painter's transform is where device pixels start
        HDC hdc = QtCreatePainterDC(&p, QRect(0, 0, 15, 15));
        ASSERT_NE(hdc, nullptr);
        SelectObject(hdc, GetStockObject(BLACK_BRUSH));
        SelectObject(hdc, GetStockObject(NULL_PEN));
        Rectangle(hdc, 0, 0, 3, 3);
        DeleteDC(hdc);
        EXPECT_TRUE(p.isActive());  // the painter stays the caller's
    }
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(255, 255, 255));
    bool released = false;
    HDC img = QtCreateImageDC(&canvas, [&] { released = true; });
    SetROP2(img, R2_NOT);
    MoveToEx(img, 0, 19, nullptr);
    LineTo(img, 20, 19);
    DeleteDC(img);
    EXPECT_TRUE(released);
    EXPECT_EQ(canvas.pixel(3, 19), qRgb(0, 0, 0));
}

TEST(Bridge, RecordingLikeAPrinterMeasuresLikeIt)
{
    PRINTERDCSETUP setup;
    setup.dpi = 300;
    HDC printer = CreatePdfPrinterDC(nullptr, setup);
    CGdiRecordLog log;
    HDC rec = CreateRecordingDCLike(printer, 1000, 1000, &log);
    EXPECT_EQ(GetDeviceCaps(rec, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(rec, TECHNOLOGY), DT_RASPRINTER);
    Ellipse(rec, 0, 0, 10, 10);
    EXPECT_EQ(log.Count("Ellipse"), 1u);
    DeleteDC(rec);
    DeleteDC(printer);
}

}  // namespace

namespace {

// An object destroyed at the program's end, after every test, gives its icon back then, as a
// global list of tools does.
struct IconKeptToTheEnd
{
    HICON icon = nullptr;
    ~IconKeptToTheEnd()
    {
        if (icon && !::DestroyIcon(icon)) std::abort();
    }
} g_keptIcon;

}  // namespace

TEST(Bridge, IconsCanBeGivenBackAtTheProgramsEnd)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    g_keptIcon.icon = QtCreateIconFromImage(image);
    ASSERT_NE(g_keptIcon.icon, nullptr);
    EXPECT_EQ(QtIconImage(g_keptIcon.icon).pixel(3, 3), QColor(Qt::red).rgba());
}
