// The value field with step arrows: the step rule, the press, repeat and release cycle, the
// styles that ignore clicks, the height and the stored form.
#include "framework/valuecontrol.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/dc.h"
#include "ui_fixture.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr UINT kFieldId = 5;

// Parent window of the fields under test. It records each WM_COMMAND it receives, with both
// parameters and the time of arrival, and so shows when a field reports a change. The two vectors
// grow together, so equal indexes mean the same notice only as long as a test does not clear just
// one of them.
class FieldHost : public CWnd
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    std::vector<std::chrono::steady_clock::time_point> when;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        if (msg == WM_COMMAND) {
            commands.emplace_back(wp, lp);
            when.push_back(std::chrono::steady_clock::now());
            // The notice ends here and does not reach the base class, so its command handling
            // cannot affect a test.
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// Feeds the key through SendInput instead of sending the field a message, because Ctrl matters as
// a held key while the mouse message is handled. A key put down stays down until a second call
// with false.
void FieldKey(int vk, bool down)
{
    INPUT i;
    i.ki.wVk = static_cast<WORD>(vk);
    i.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &i, sizeof(INPUT));
}

// Packs a client position as mouse messages carry it. The cast to WORD keeps the low 16 bits, so a
// negative coordinate survives for a reader that takes the half as signed: -5 travels as 0xFFFB.
LPARAM FieldPoint(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

POINT FieldCentre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Gives each test a fresh host with one three-row field, so values and recorded notices start
// empty. Mouse messages are sent straight to the field and are handled before the call returns,
// which lets a test check the state right after Press or Release.
class ValueField : public UiTest
{
protected:
    std::unique_ptr<FieldHost> host;
    std::unique_ptr<CValueControl> field;

    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<FieldHost>();
        ASSERT_TRUE(host->CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
        field = Make(WS_VISIBLE | VCS_THREEROWS);
    }
    void TearDown() override
    {
        // The child goes before its parent window, and both go before the base fixture takes down
        // what they were created on.
        field.reset();
        host.reset();
        // Ctrl goes up whatever the test did, since a key left down would make the next test's
        // steps tenfold.
        FieldKey(VK_CONTROL, false);
        UiTest::TearDown();
    }
    // Creates a field on the host, which must already exist. The height of 60 in the rectangle is
    // provisional: GetHeight depends on the style, so the size is corrected after creation, and
    // SWP_NOMOVE keeps the position. The fields share one id, so their notices look alike to the
    // host.
    std::unique_ptr<CValueControl> Make(DWORD style, int x = 10)
    {
        auto f = std::make_unique<CValueControl>();
        EXPECT_TRUE(f->Create(u"Kp", style, CRect(x, 10, x + 100, 70), host.get(), kFieldId));
        f->SetWindowPos(nullptr, 0, 0, 100, f->GetHeight(), SWP_NOMOVE | SWP_NOZORDER);
        // Handles what creation and resizing left in the queue, so that it does not mix with the
        // messages a test sends.
        AfxPumpPendingMessages();
        return f;
    }
    void Press(bool increasing) { field->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, FieldPoint(FieldCentre(field->GetArrowRect(increasing)))); }
    void Release(bool increasing) { field->SendMessage(WM_LBUTTONUP, 0, FieldPoint(FieldCentre(field->GetArrowRect(increasing)))); }
    void Click(bool increasing)
    {
        Press(increasing);
        Release(increasing);
    }
};

TEST_F(ValueField, StepsFollowTheRule)
{
    // One click from a starting value. A positive step is used as given, zero asks for the
    // automatic step, and a negative one is a minimum whose size counts only where the automatic
    // step is smaller: -2 moves -5 to -3, but 250 still moves by 10.
    struct Case
    {
        double minimum, maximum, step, value;
        bool up, ctrl;
        double expected;
    };
    // Going down, a step that is at least the value less the step is divided by ten, and equality
    // counts. From 10 with step 5, 5 >= 5 gives 0.5 and the result 9.5; from 11, 5 >= 6 fails and
    // the result is 6. The limits apply last: 1.2 - 0.5 = 0.7 becomes 1, and 29998 + 5 becomes
    // 30000.
    const Case cases[] = {
        {0.1, 10, 0.1, 10, true, false, 10},    // at the maximum: no change
        {0.1, 10, 0.1, 5, true, false, 5.1},
        {1, 30000, 5, 3, false, false, 2.5},    // 5 >= 3 - 5: the step shrinks to 0.5
        {1, 30000, 5, 1.2, false, false, 1},    // below the minimum: the minimum
        {1, 30000, 5, 3, true, false, 8},
        {1, 30000, 5, 10, false, false, 9.5},
        {1, 30000, 5, 10, true, false, 15},
        {1, 30000, 5, 11, false, false, 6},
        {1, 30000, 5, 29998, true, false, 30000},
        {1, 30000, 5, 100, true, true, 150},    // Ctrl: ten times the step
        {1, 30000, 5, 200, false, true, 150},
        {1, 30000, 5, 100, false, true, 95},    // 50 >= 100 - 50: the tenfold step shrinks again
        {0, 1000, 0, 250, true, false, 260},    // automatic: 10 at 250
        {0, 1000, 0, 250, false, false, 240},
        {0, 1000, 0, 50, true, false, 51},      // 1 at 50
        {0, 1000, 0, 1, true, false, 11},       // 10 at 1
        {0, 1000, 0, 0, true, false, 0},        // 0 does not move
        {-100, 100, 0, -5, true, false, -5},    // a negative value has no automatic step
        {-100, 100, -2, -5, true, false, -3},   // but a configured minimum step moves it
        {0, 1000, -2, 250, true, false, 260},   // the minimum step does not cut the automatic one
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "range " << k.minimum << ".." << k.maximum << " step " << k.step
                                        << " from " << k.value << (k.up ? " up" : " down") << (k.ctrl ? " with Ctrl" : ""));
        field->SetRange(k.minimum, k.maximum, k.step, 1);
        field->DrawValue(k.value);
        // The starting value must be stored unrounded, or the expected result would belong to
        // another start.
        ASSERT_EQ(field->GetValue(), k.value);
        // Drops the notice of the previous row, so the count below belongs to this click alone.
        host->commands.clear();
        FieldKey(VK_CONTROL, k.ctrl);
        Click(k.up);
        FieldKey(VK_CONTROL, false);
        EXPECT_NEAR(field->GetValue(), k.expected, 1e-9);
        // A notice is due only if the value really changed. At the maximum, or at 0 with the
        // automatic step, the click must stay silent.
        size_t notices = field->GetValue() == k.value ? 0u : 1u;
        ASSERT_EQ(host->commands.size(), notices);
        if (notices) {
            // The id is in the low word and the notification code is 0. The second parameter is 0
            // too, not the window handle that control notifications usually carry.
            EXPECT_EQ(host->commands[0].first, MAKEWPARAM(kFieldId, 0));
            EXPECT_EQ(host->commands[0].second, 0);
        }
    }
}

// The press only arms the field: tracking, capture and a first timer of 500 ms. A click shorter
// than that gets its single step from the release, which must also undo all three.
TEST_F(ValueField, AClickStepsOnceAtTheRelease)
{
    field->SetRange(1, 30000, 5, 0);
    field->DrawValue(100.0);
    Press(false);
    EXPECT_TRUE(field->IsTracking());
    EXPECT_TRUE(field->IsTimerRunning());
    EXPECT_EQ(field->GetRepeatInterval(), 500);
    EXPECT_EQ(::GetCapture(), field->m_hWnd);
    EXPECT_EQ(field->GetValue(), 100) << "nothing at the press";
    Release(false);
    EXPECT_EQ(field->GetValue(), 95);
    EXPECT_EQ(host->commands.size(), 1u);
    EXPECT_FALSE(field->IsTracking());
    EXPECT_FALSE(field->IsTimerRunning());
    EXPECT_EQ(::GetCapture(), nullptr);
}

// The ticks are sent by hand and the test pumps no messages, so the real timer cannot add one and
// the counts are exact: 10, one tick to 11, two more to 13, the release to 14, with four notices.
TEST_F(ValueField, HoldingRepeatsWithEachTimerTickAndOnceMoreAtTheRelease)
{
    field->SetRange(0, 1000, 1, 0);
    field->DrawValue(10.0);
    Press(true);
    // The first tick does two things: it steps, and it shortens the interval from 500 to 100 ms.
    field->SendMessage(WM_TIMER, CValueControl::RepeatTimer, 0);
    EXPECT_EQ(field->GetValue(), 11);
    EXPECT_EQ(field->GetRepeatInterval(), 100) << "after the first repeat every 100 ms";
    field->SendMessage(WM_TIMER, CValueControl::RepeatTimer, 0);
    field->SendMessage(WM_TIMER, CValueControl::RepeatTimer, 0);
    EXPECT_EQ(field->GetValue(), 13);
    Release(true);
    EXPECT_EQ(field->GetValue(), 14);
    EXPECT_EQ(host->commands.size(), 4u);
    // Stopping a timer does not remove a WM_TIMER already in the queue, so the handler itself must
    // ignore a tick when nothing is tracked.
    field->SendMessage(WM_TIMER, CValueControl::RepeatTimer, 0);
    EXPECT_EQ(field->GetValue(), 14) << "a late tick after the release does nothing";
}

TEST_F(ValueField, HeldArrowRepeatsOnTheRealTimerNotBeforeHalfASecond)
{
    field->SetRange(0, 1000, 1, 0);
    field->DrawValue(10.0);
    // Taken before the press, so that the measured wait contains the whole first interval. The
    // lower bounds of 450 and 80 ms leave some slack for timer accuracy, and there is no upper
    // bound because a loaded machine may be late.
    auto pressed = std::chrono::steady_clock::now();
    Press(true);
    ASSERT_TRUE(AfxPumpUntil([&] { return host->commands.size() >= 3; }, 20000));
    EXPECT_GE(host->when[0] - pressed, std::chrono::milliseconds(450)) << "the first repeat waits";
    EXPECT_GE(host->when[1] - host->when[0], std::chrono::milliseconds(80)) << "then every 100 ms";
    // Read again after the pump, as more than three ticks may have arrived. Each notice stands for
    // one step of 1, so three ticks and the release end at 10 + 3 + 1 = 14.
    size_t before = host->commands.size();
    Release(true);
    EXPECT_EQ(host->commands.size(), before + 1);
    EXPECT_EQ(field->GetValue(), 10.0 + static_cast<double>(before + 1));
}

TEST_F(ValueField, LeavingTheArrowStopsWithoutAStep)
{
    field->SetRange(0, 1000, 1, 0);
    field->DrawValue(10.0);
    Press(true);
    RECT arrow = field->GetArrowRect(true);
    // One pixel below the top edge is still inside the arrow; the next move, five above it, is
    // outside and cancels the press. The later release then finds nothing tracked, unlike a
    // release on the arrow, which steps.
    field->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, FieldPoint(POINT{arrow.left + 2, arrow.top + 1}));
    EXPECT_TRUE(field->IsTracking()) << "still on the arrow";
    field->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, FieldPoint(POINT{arrow.left + 2, arrow.top - 5}));
    EXPECT_FALSE(field->IsTracking());
    EXPECT_FALSE(field->IsTimerRunning());
    EXPECT_EQ(::GetCapture(), nullptr);
    Release(true);
    EXPECT_EQ(field->GetValue(), 10);
    EXPECT_TRUE(host->commands.empty());
}

TEST_F(ValueField, ClicksAreIgnoredWithoutArrowsOrAboveTheArrowRow)
{
    // Placed beside the first field, which covers 10 to 110. The last one reaches past the host's
    // width of 300, which does not matter because the clicks are sent to the window directly.
    auto noArrows = Make(WS_VISIBLE | VCS_THREEROWS | VCS_NOARROWS, 120);
    auto captionOnly = Make(WS_VISIBLE | VCS_CAPTIONONLY, 240);
    for (CValueControl* f : {noArrows.get(), captionOnly.get()}) {
        f->SetRange(0, 100, 1, 0);
        CRect rc;
        f->GetClientRect(&rc);
        // A spot near the bottom right corner. The range and step would let the value rise from 0,
        // so a click wrongly taken shows in GetValue.
        POINT p{rc.right - 10, rc.bottom - 4};
        f->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, FieldPoint(p));
        EXPECT_FALSE(f->IsTracking());
        f->SendMessage(WM_LBUTTONUP, 0, FieldPoint(p));
        EXPECT_EQ(f->GetValue(), 0);
    }
    field->SetRange(0, 100, 1, 0);
    RECT arrow = field->GetArrowRect(true);
    field->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, FieldPoint(POINT{arrow.left + 5, arrow.top - 1}));
    EXPECT_FALSE(field->IsTracking()) << "above the arrow row";
    EXPECT_TRUE(host->commands.empty());
}

TEST_F(ValueField, HeightFollowsTheStyleWithTheDefaultFont)
{
    // Measures the system font independently of the control, with a capital that carries a
    // diaeresis and a letter with a descender, to get the full line height.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(SYSTEM_FONT));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, u"\u00c4g", 2, &size);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // A row is the text height plus 2. For a text height of 16, h is 18 and the three heights
    // below are 59, 40 and 24. The last term is twice the border width: 6 for a border of 3.
    const int h = size.cy + 2;
    ASSERT_GT(size.cy, 8);
    EXPECT_EQ(CValueControl::GetRowHeight(), h);
    EXPECT_EQ(field->GetHeight(), 3 * h + 1 + 4);
    field->m_controlStyle = 0;
    EXPECT_EQ(field->GetHeight(), 2 * h + 4);
    // Caption only wins over three rows, so a single row is left.
    field->m_controlStyle = VCS_CAPTIONONLY | VCS_THREEROWS;
    field->m_borderWidth = 3;
    EXPECT_EQ(field->GetHeight(), h + 6);
}

TEST_F(ValueField, DrawValueOnlyStoresWhileHiddenOrWithTheValueHidden)
{
    field->SetRange(0, 10, 0.1, 2);
    field->ShowWindow(SW_HIDE);
    field->DrawValue(3.25);
    EXPECT_EQ(field->GetValue(), 3.25);
    field->ShowWindow(SW_SHOW);
    field->DrawValue(4.5);
    EXPECT_EQ(field->GetValue(), 4.5);
    // the drawn text is in the value row
    CRect rc;
    field->GetClientRect(&rc);
    int h = CValueControl::GetRowHeight();
    // No messages are pumped between DrawValue and this reading, so the test relies on the field
    // drawing at once instead of waiting for a paint message.
    HDC dc = ::GetDC(field->m_hWnd);
    // Counts pixels in the text colour inside the second row, keeping clear of the edges: with h =
    // 18, y runs from 22 to 37.
    int dark = 0;
    for (int x = 2; x < rc.right - 2; ++x)
        for (int y = h + 4; y < 2 * h + 2; ++y)
            if (::GetPixel(dc, x, y) == ::GetSysColor(COLOR_WINDOWTEXT)) ++dark;
    ::ReleaseDC(field->m_hWnd, dc);
    EXPECT_GT(dark, 10);
}

std::vector<BYTE> StoreField(CValueControl& f)
{
    CMemFile file;
    {
        // The inner scope ends the archive before the length is read, since its destructor writes
        // out what is still buffered. The file then stands at its end and has to be rewound.
        CArchive ar(&file, CArchive::store);
        f.Serialize(ar);
    }
    std::vector<BYTE> out(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// Low byte first: 0x800000 becomes 00 00 80 00.
void FieldPut32(std::vector<BYTE>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void FieldPutDouble(std::vector<BYTE>& b, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Builds the expected bytes without using Serialize, so a change in order or width fails the
// tests. The maximum comes before the minimum, the reverse of SetRange. The whole form is 3 * 4 +
// 4 * 8 + 2 * 4 = 52 bytes.
std::vector<BYTE> FieldForm(uint32_t style, uint32_t border, uint32_t colour, double value, double maximum, double minimum,
                       double step, uint32_t decimals, uint32_t reserved)
{
    std::vector<BYTE> b;
    FieldPut32(b, style);
    FieldPut32(b, border);
    FieldPut32(b, colour);
    FieldPutDouble(b, value);
    FieldPutDouble(b, maximum);
    FieldPutDouble(b, minimum);
    FieldPutDouble(b, step);
    FieldPut32(b, decimals);
    FieldPut32(b, reserved);
    return b;
}

// The file works on the caller's buffer without copying it, so the vector is taken by value and
// outlives file and archive. An exception from Serialize passes through to the test.
void LoadField(CValueControl& f, std::vector<BYTE> bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    f.Serialize(ar);
}

TEST_F(ValueField, StoredFormIsTheFieldsInOrderWithoutVersion)
{
    // Storing and loading need no window, only the members.
    CValueControl f;
    f.m_controlStyle = 0x50000004;
    f.m_borderWidth = 2;
    f.m_captionColor = RGB(0, 0, 128);
    f.m_value = 2.5;
    f.SetRange(0.1, 10, 0.1, 1);
    // The colour is 0x800000 because RGB puts blue into the third byte.
    EXPECT_EQ(StoreField(f), FieldForm(0x50000004, 2, 0x800000, 2.5, 10, 0.1, 0.1, 1, 0));

    CValueControl back;
    // The last number, 9, has to come back unchanged in the second StoreField, so a stored form
    // survives loading and storing.
    LoadField(back, FieldForm(4, 3, 0x123456, 7, 30000, 1, 5, 0, 9));
    EXPECT_EQ(back.m_controlStyle, 4u);
    EXPECT_EQ(back.m_borderWidth, 3);
    EXPECT_EQ(back.m_captionColor, 0x123456u);
    EXPECT_EQ(back.GetValue(), 7);
    EXPECT_EQ(back.m_maximum, 30000);
    EXPECT_EQ(back.m_minimum, 1);
    EXPECT_EQ(back.m_step, 5);
    EXPECT_EQ(back.m_reserved, 9u);
    EXPECT_EQ(StoreField(back), FieldForm(4, 3, 0x123456, 7, 30000, 1, 5, 0, 9));
}

TEST_F(ValueField, LoadingBoundsWhatTheFieldDrawsAndRefusesNonFiniteNumbers)
{
    CValueControl f;
    // The count of decimals is above the signed 32-bit range, so it must be bounded before it can
    // turn negative. The top byte of the colour is dropped.
    LoadField(f, FieldForm(4, 100000, 0xFF123456, 1, 2, 0, 1, 4000000000u, 0));
    EXPECT_EQ(f.m_borderWidth, CValueControl::MaxBorderWidth);
    EXPECT_EQ(f.m_decimals, CValueControl::MaxDecimals);
    EXPECT_EQ(f.m_captionColor, 0x123456u);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double d : bad)
        for (int at = 0; at < 4; ++at) {
            // Puts the bad number in turn into value, maximum, minimum and step. With a bad step
            // the value has already been read correctly, yet the 42 must stay: the field may take
            // nothing before all four are checked.
            double n[4] = {1, 2, 0, 1};
            n[at] = d;
            CValueControl g;
            g.m_value = 42;
            EXPECT_THROW(LoadField(g, FieldForm(0, 2, 0, n[0], n[1], n[2], n[3], 0, 0)), CArchiveException) << at;
            EXPECT_EQ(g.GetValue(), 42) << "nothing taken";
        }
    std::vector<BYTE> cut = FieldForm(0, 2, 0, 1, 2, 0, 1, 0, 0);
    // 20 bytes are the three leading integers and the value, so the data ends just before the
    // maximum.
    cut.resize(20);
    CValueControl h;
    EXPECT_THROW(LoadField(h, cut), CArchiveException);
}

TEST_F(ValueField, Screenshots)
{
    auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    field->m_captionColor = RGB(0, 0, 128);
    field->SetRange(0.1, 10, 0.1, 1);
    field->DrawValue(2.5);
    auto off = Make(WS_VISIBLE | VCS_THREEROWS, 130);
    off->SetWindowText(u"Tn");
    off->SetRange(1, 30000, 5, 0);
    off->DrawValue(120.0);
    off->EnableWindow(FALSE);
    field->Invalidate();
    off->Invalidate();
    // The picture is taken while the arrow is held; the release afterwards ends tracking and
    // capture before the windows go.
    Press(true);
    EXPECT_TRUE(AfxSaveWindowImage(host->m_hWnd, CString::FromUtf8((dir / "valuecontrol.png").string())));
    Release(true);
}

}  // namespace
