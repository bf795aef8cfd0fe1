// Mapping modes on the recording device context.
#include "platform/gdi/cdc.h"
#include "platform/gdi/recording.h"

#include <gtest/gtest.h>

namespace {

// A new fixture is made for each test, so mapping, objects and log start fresh. The log is
// declared before hdc, which takes its address, and outlives the DeleteDC in the destructor.
struct RecDC : ::testing::Test
{
    CGdiRecordLog log;
    HDC hdc = CreateRecordingDC(800, 600, &log);
    ~RecDC() override { DeleteDC(hdc); }
    POINT Dev(int x, int y)
    {
        POINT p{x, y};
        LPtoDP(hdc, &p, 1);
        return p;
    }
};

TEST_F(RecDC, TextModeMapsOriginsOnly)
{
    // In text mode device = logical - window origin + viewport origin: first 100 - 100 = 0, then
    // with the viewport moved 100 - 100 + 10 = 10.
    SetWindowOrgEx(hdc, 100, 50, nullptr);
    EXPECT_EQ(Dev(100, 50), (POINT{0, 0}));
    SetViewportOrgEx(hdc, 10, 20, nullptr);
    EXPECT_EQ(Dev(100, 50), (POINT{10, 20}));
    // extents are ignored outside the scalable modes
    EXPECT_TRUE(SetWindowExtEx(hdc, 5, 5, nullptr));
    EXPECT_EQ(Dev(101, 51), (POINT{11, 21}));
}

TEST_F(RecDC, AnisotropicThousandfoldExtentsRoundLikeMulDiv)
{
    // the instrument views' zoom: window extent x1000, viewport x1000 then x150/100
    SetMapMode(hdc, MM_ANISOTROPIC);
    // The extents start at 1 and are multiplied, then divided: 1 * 1000 / 1 = 1000, then 1000 *
    // 150 / 100 = 1500. At an extent of 1 the factor 1.5 could not be held in whole numbers.
    ScaleWindowExtEx(hdc, 1000, 1, 1000, 1, nullptr);
    ScaleViewportExtEx(hdc, 1000, 1, 1000, 1, nullptr);
    ScaleViewportExtEx(hdc, 150, 100, 150, 100, nullptr);
    SIZE we{}, ve{};
    GetWindowExtEx(hdc, &we);
    GetViewportExtEx(hdc, &ve);
    EXPECT_EQ(we, (SIZE{1000, 1000}));
    EXPECT_EQ(ve, (SIZE{1500, 1500}));
    struct Case
    {
        int in, out;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {-3, -5}, {-1, -2}, {7, 11}, {200, 300}};
    // Halves round away from zero on both sides: 3 gives 4.5 and so 5, -3 gives -4.5 and so -5.
    // Plain integer division would give 4 and -4.
    for (auto c : cases) EXPECT_EQ(Dev(c.in, c.in), (POINT{c.out, c.out})) << c.in;
    // back to logical units
    POINT p{5, 5};
    DPtoLP(hdc, &p, 1);
    // 5 * 1000 / 1500 is 3.33, which rounds to 3.
    EXPECT_EQ(p, (POINT{3, 3}));
    // the recorded call carries the device coordinates
    log.Clear();
    MoveToEx(hdc, 3, 7, nullptr);
    LineTo(hdc, 200, -3);
    auto lines = log.Find("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    // The arguments stay logical, while the device list holds both ends, the first from MoveToEx:
    // 3 * 1.5 = 4.5 becomes 5 and 7 * 1.5 = 10.5 becomes 11.
    EXPECT_EQ(lines[0].args, (std::vector<long>{200, -3}));
    ASSERT_EQ(lines[0].device.size(), 2u);
    EXPECT_EQ(lines[0].device[0], (POINT{5, 11}));
    EXPECT_EQ(lines[0].device[1], (POINT{300, -5}));
}

TEST_F(RecDC, IsotropicKeepsUnitsSquare)
{
    SetMapMode(hdc, MM_ISOTROPIC);
    SetWindowExtEx(hdc, 100, 100, nullptr);
    // The axes would scale by 4 and 2. The smaller factor wins, so x shrinks from 400 to 200.
    SetViewportExtEx(hdc, 400, -200, nullptr);
    SIZE ve{};
    GetViewportExtEx(hdc, &ve);
    EXPECT_EQ(ve, (SIZE{200, -200}));  // the wider axis shrinks, the sign stays
    EXPECT_EQ(Dev(50, 50), (POINT{100, -100}));
}

TEST_F(RecDC, MetricModesFollowTheResolution)
{
    SetMapMode(hdc, MM_LOMETRIC);  // 0.1 mm, y upwards
    // 254 tenths of a millimetre are one inch, so 96 pixels at this resolution; y is negated
    // because device rows run down.
    EXPECT_EQ(Dev(254, 254), (POINT{96, -96}));
    SetMapMode(hdc, MM_HIENGLISH);
    EXPECT_EQ(Dev(1000, -500), (POINT{96, 48}));
    SetMapMode(hdc, MM_TWIPS);
    // A twip is 1/1440 inch, so 720 make half an inch, 48 pixels.
    EXPECT_EQ(Dev(1440, 720), (POINT{96, -48}));
    SetMapMode(hdc, MM_TEXT);
    EXPECT_EQ(Dev(10, 10), (POINT{10, 10}));
}

TEST_F(RecDC, SaveAndRestoreBringBackMappingAndObjects)
{
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(hdc);
    EXPECT_EQ(level, 1);
    SelectObject(hdc, red);
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowExtEx(hdc, 10, 10, nullptr);
    SetViewportExtEx(hdc, 20, 20, nullptr);
    SetTextColor(hdc, RGB(1, 2, 3));
    SaveDC(hdc);
    SetBkMode(hdc, TRANSPARENT);
    // Going back to level 1 also drops the level saved after it, which leaves the stack empty for
    // the next restore.
    EXPECT_TRUE(RestoreDC(hdc, 1));
    EXPECT_EQ(GetMapMode(hdc), MM_TEXT);
    EXPECT_EQ(GetTextColor(hdc), 0u);
    EXPECT_EQ(GetBkMode(hdc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_FALSE(RestoreDC(hdc, -1));  // nothing saved any more
    // The restore has deselected the red pen, so the delete takes effect at once and the handle
    // has no type afterwards.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), 0u);
}

TEST_F(RecDC, DeletingASelectedObjectWaitsUntilItIsDeselected)
{
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    SelectObject(hdc, b);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(GetObjectType(b), OBJ_BRUSH);  // still in use
    // Selecting another brush ends the last use, and the pending delete is carried out here.
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetObjectType(b), 0u);
    EXPECT_EQ(SelectObject(hdc, b), nullptr);  // a stale handle selects nothing
}

}  // namespace
