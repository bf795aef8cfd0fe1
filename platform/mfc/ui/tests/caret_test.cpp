// The caret over a window's canvas, and window contents moved by ScrollWindow.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/wnd.h"
#include "platform/win32/kernel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class Canvas : public CWnd
{
};

// Pumps the messages left by creation before returning, so that they do not arrive in the middle
// of a test's drawing and disturb its pixels or update region.
std::unique_ptr<Canvas> MakeCanvas()
{
    auto c = std::make_unique<Canvas>();
    EXPECT_TRUE(c->CreateEx(0, nullptr, u"canvas", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    AfxPumpPendingMessages();
    return c;
}

// Three stripes of 20 rows: red, green, then blue below; nothing left to paint.
void PaintStripes(HWND h)
{
    HDC dc = ::GetDC(h);
    RECT r{0, 0, 200, 20};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0)), green = ::CreateSolidBrush(RGB(0, 255, 0)),
           blue = ::CreateSolidBrush(RGB(0, 0, 255));
    ::FillRect(dc, &r, red);
    r = RECT{0, 20, 200, 40};
    ::FillRect(dc, &r, green);
    r = RECT{0, 40, 200, 100};
    ::FillRect(dc, &r, blue);
    ::ReleaseDC(h, dc);
    ::DeleteObject(red);
    ::DeleteObject(green);
    ::DeleteObject(blue);
    ::ValidateRect(h, nullptr);
}

// Reads the window's canvas through a DC. The caret does not show up here; Shot is what captures
// it.
COLORREF PixelAt(HWND h, int x, int y)
{
    HDC dc = ::GetDC(h);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(h, dc);
    return c;
}

// Goes through a file in the temporary folder, where a later shot of the same name replaces the
// earlier one. RGB32 gives the pixels a fixed layout, so callers can mask with 0xFFFFFF and
// compare plain RGB values.
QImage Shot(HWND h, const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / "praxium-caret-test";
    std::filesystem::create_directories(dir);
    auto file = dir / name;
    EXPECT_TRUE(AfxSaveWindowImage(h, CString::FromUtf8(file.string())));
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

// Puts the blink time back when the test ends, also when an ASSERT leaves it early. It must be
// declared before the test sets its own time, since the old value is read on construction.
struct BlinkTime
{
    UINT was = ::GetCaretBlinkTime();
    ~BlinkTime() { ::SetCaretBlinkTime(was); }
};

TEST(ScrollWindow, MovesTheCanvasAndInvalidatesOnlyTheUncoveredPart)
{
    struct Case
    {
        int dx, dy;
        UINT flags;
        POINT probe;
        COLORREF expected;
        RECT update;  // empty: nothing waits to be painted
    };
    // In the first case the content moves up 20 rows, so row 5 shows what was at row 25, the green
    // stripe, and rows 80 to 100 are uncovered. The last case scrolls the same way without
    // SW_INVALIDATE: the pixels move, but nothing is left to paint.
    const Case cases[] = {
        {0, -20, SW_INVALIDATE, {5, 5}, RGB(0, 255, 0), {0, 80, 200, 100}},
        {0, 20, SW_INVALIDATE, {5, 25}, RGB(255, 0, 0), {0, 0, 200, 20}},
        {30, 0, SW_INVALIDATE, {35, 5}, RGB(255, 0, 0), {0, 0, 30, 100}},
        {0, -20, 0, {5, 25}, RGB(0, 0, 255), {}},
    };
    auto c = MakeCanvas();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy << " flags " << k.flags);
        PaintStripes(c->m_hWnd);
        RECT got{};
        int kind = ::ScrollWindowEx(c->m_hWnd, k.dx, k.dy, nullptr, nullptr, nullptr, &got, k.flags);
        EXPECT_EQ(kind, SIMPLEREGION);
        EXPECT_EQ(PixelAt(c->m_hWnd, k.probe.x, k.probe.y), k.expected);
        RECT pending{};
        BOOL waits = ::GetUpdateRect(c->m_hWnd, &pending, FALSE);
        EXPECT_EQ(waits != FALSE, !::IsRectEmpty(&k.update));
        if (waits) EXPECT_TRUE(::EqualRect(&pending, &k.update));
        // The uncovered rectangle is reported even when it is not invalidated. For the case
        // without flags the expected update is empty with top 0, so 80 is added to get the
        // uncovered strip's top.
        EXPECT_EQ(got.top, k.update.top + (k.flags ? 0 : 80));
    }
}

TEST(ScrollWindow, KeepsToTheScrollRectangleAndMovesWhatWaitedToBePainted)
{
    auto c = MakeCanvas();
    PaintStripes(c->m_hWnd);
    RECT pending{0, 50, 200, 60};
    ::InvalidateRect(c->m_hWnd, &pending, FALSE);
    RECT area{0, 40, 200, 100};
    ASSERT_TRUE(::ScrollWindow(c->m_hWnd, 0, -10, &area, nullptr));
    // Had the scroll ignored the rectangle, the blue of row 45 would have arrived at row 35.
    EXPECT_EQ(PixelAt(c->m_hWnd, 5, 35), RGB(0, 255, 0)) << "rows above the rectangle stay";
    RECT update{};
    ASSERT_TRUE(::GetUpdateRect(c->m_hWnd, &update, FALSE));
    // GetUpdateRect gives the bounding box of the region, so the two separate strips read as one
    // rectangle from 40 to 100.
    const RECT expected{0, 40, 200, 100};  // the moved strip at 40..50 and the uncovered 90..100
    EXPECT_TRUE(::EqualRect(&update, &expected));
}

TEST(Caret, ShowsAfterAShowForEachHideAndIsDrawnOverTheCanvas)
{
    BlinkTime keep;
    // Without blinking the caret cannot be in its off phase when the checks or the screenshot look
    // at it.
    ASSERT_TRUE(::SetCaretBlinkTime(INFINITE));
    auto c = MakeCanvas();
    PaintStripes(c->m_hWnd);
    HWND h = c->m_hWnd;
    ASSERT_TRUE(::CreateCaret(h, nullptr, 2, 16));
    ASSERT_TRUE(::SetCaretPos(50, 45));
    EXPECT_FALSE(::AfxIsCaretDrawn(h)) << "a new caret is hidden";
    ASSERT_TRUE(::ShowCaret(h));
    EXPECT_TRUE(::AfxIsCaretDrawn(h));
    ::HideCaret(h);
    ::HideCaret(h);
    ::ShowCaret(h);
    // Hides add up: after two hides and one show, one hide is still outstanding.
    EXPECT_FALSE(::AfxIsCaretDrawn(h)) << "two hides need two shows";
    ::ShowCaret(h);
    EXPECT_TRUE(::AfxIsCaretDrawn(h));
    EXPECT_FALSE(::ShowCaret(h)) << "a shown caret is not shown twice";

    QImage on = Shot(h, "caret-on.png");
    ASSERT_FALSE(on.isNull());
    // The caret covers x 50 and 51 from row 45 to 60, so this pixel lies inside it and x 52 is the
    // first one to its right. Inverting blue, 0x0000FF, gives 0xFFFF00.
    EXPECT_EQ(on.pixel(50, 50) & 0xFFFFFF, 0xFFFF00u) << "blue inverted";
    EXPECT_EQ(on.pixel(52, 50) & 0xFFFFFF, 0x0000FFu) << "two pixels wide";
    EXPECT_EQ(PixelAt(h, 50, 50), RGB(0, 0, 255)) << "the canvas itself is not drawn on";

    POINT pt{};
    ASSERT_TRUE(::GetCaretPos(&pt));
    EXPECT_EQ(pt.x, 50);
    ASSERT_TRUE(::DestroyCaret());
    EXPECT_FALSE(::AfxIsCaretDrawn(h));
    EXPECT_FALSE(::GetCaretPos(&pt));
    QImage off = Shot(h, "caret-off.png");
    EXPECT_EQ(off.pixel(50, 50) & 0xFFFFFF, 0x0000FFu);
}

TEST(Caret, BlinksAndGoesWithItsWindow)
{
    BlinkTime keep;
    ASSERT_TRUE(::SetCaretBlinkTime(20));
    auto c = MakeCanvas();
    HWND h = c->m_hWnd;
    ASSERT_TRUE(::CreateCaret(h, nullptr, 2, 10));
    ASSERT_TRUE(::ShowCaret(h));
    // Waits for each phase while pumping messages instead of sleeping for a fixed time, so the
    // test does not depend on catching a 20 ms phase at an exact moment.
    EXPECT_TRUE(AfxPumpUntil([h] { return !::AfxIsCaretDrawn(h); }, 10000)) << "off phase";
    EXPECT_TRUE(AfxPumpUntil([h] { return ::AfxIsCaretDrawn(h) != FALSE; }, 10000)) << "on again";
    // Destroying the window takes the caret with it, so the later DestroyCaret has nothing to
    // destroy and returns FALSE.
    c.reset();
    POINT pt{};
    EXPECT_FALSE(::GetCaretPos(&pt)) << "no caret without its window";
    EXPECT_FALSE(::DestroyCaret());
}

}  // namespace
