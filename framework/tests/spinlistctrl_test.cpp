// The seven-segment spin control: the font file held while any control lives, the layout numbers,
// notifications of new numbers only, and the stored form.
#include "framework/spinlistctrl.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/dc.h"
#include "platform/resources/resources.h"
#include "resources/fwpictures.h"
#include "ui_fixture.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr UINT kSpinId = 9, kPicture = 5310;

// A parent that counts the commands coming from the spin control. The count runs over the host's
// whole life, so tests compare it with a running total.
class SpinHost : public CWnd
{
public:
    int commands = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        // The notification code in the high word is not looked at, so a command with this id
        // counts whatever its code.
        if (msg == WM_COMMAND && LOWORD(wp) == kSpinId) ++commands;
        return CWnd::WindowProc(msg, wp, lp);
    }
};

class SpinList : public UiTest
{
protected:
    std::unique_ptr<SpinHost> host;
    HMODULE pictures = nullptr;

    void SetUp() override
    {
        UiTest::SetUp();
        // Registered once per process and kept for the later tests; TearDown takes the module out
        // of the chain but does not free it.
        static HMODULE module = RegisterFrameworkTestPictures();
        pictures = module;
        ASSERT_NE(pictures, nullptr);
        AfxAddResourceModule(pictures);
        AfxSetResourceHandle(pictures);  // pictures are read from the current resource module
        host = std::make_unique<SpinHost>();
        ASSERT_TRUE(host->CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, nullptr));
    }
    void TearDown() override
    {
        // The window goes first, while the module its pictures come from is still in the chain.
        host.reset();
        AfxRemoveResourceModule(pictures);
        AfxSetResourceHandle(nullptr);  // the program's module again
        UiTest::TearDown();
    }
    // The caller owns the control. The tests keep it in a local, so it ends before TearDown
    // destroys the host it is a child of. The x position lets two controls stand side by side.
    std::unique_ptr<CSpinListCtrl> Make(int x = 0)
    {
        auto c = std::make_unique<CSpinListCtrl>();
        EXPECT_TRUE(c->Create(WS_VISIBLE, CRect(x, 10, x + 80, 40), host.get(), kSpinId));
        return c;
    }
};

// The width of a digit and of a point in a face, at an em of 100 pixels.
std::pair<LONG, LONG> DigitAndPoint(const char16_t* face)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont f;
    // A negative height asks for the em height, a positive one for the cell height. If the face is
    // not installed, GDI picks another font without an error, so the widths are what tells them
    // apart.
    f.CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, face);
    CFont* old = dc.SelectObject(&f);
    LONG digit = dc.GetTextExtent(CString(u"8")).cx, point = dc.GetTextExtent(CString(u".")).cx;
    // A font must not be deleted while it is selected, so the old one goes back before f ends.
    dc.SelectObject(old);
    return {digit, point};
}

TEST_F(SpinList, FontFileStaysWhileAnyControlLivesAndGoesWithTheLast)
{
    // The count is shared by all controls of the process, so the test is meaningful only if no
    // other control is still alive.
    ASSERT_EQ(CSpinListCtrl::FontUsers(), 0);
    auto first = Make(0);
    auto second = Make(120);
    EXPECT_EQ(CSpinListCtrl::FontUsers(), 2);
    EXPECT_EQ(CString(CSpinListCtrl::DisplayFace()), CString(u"Seg7")) << "SEG7.FON is in the program's folder";
    first.reset();
    EXPECT_EQ(CSpinListCtrl::FontUsers(), 1);
    EXPECT_EQ(CString(second->m_font.lfFaceName), CString(u"Seg7"));
    auto [digit, point] = DigitAndPoint(u"Seg7");
    EXPECT_EQ(digit, 60) << "the second control still draws Seg7";
    EXPECT_EQ(point, digit) << "one cell for every character";
    // An em of 20 at the ratio measured above, 60 per 100, gives a cell of 12.
    second->m_font.lfHeight = -20;
    second->Layout(TRUE);
    EXPECT_EQ(second->GetCharWidth(), 12);
    second.reset();
    EXPECT_EQ(CSpinListCtrl::FontUsers(), 0);
    // The face name now resolves to a substitute, whose point is narrower than its digit; in Seg7
    // both were 60.
    auto [after, afterPoint] = DigitAndPoint(u"Seg7");
    EXPECT_LT(afterPoint, after) << "the font file went with the last control";
}

TEST_F(SpinList, LayoutPlacesTheTextThePictureAndTheSpinButton)
{
    auto c = Make();
    c->SetRange(0, 180, 0, 3);
    c->m_font.lfHeight = -20;  // an em of 20: a cell of 12
    c->Layout(TRUE);
    // The numbers below rest on this width: (3 digits + 1 margin cell) * 12 = 48, which is also
    // where the spin button starts.
    ASSERT_EQ(c->GetCharWidth(), 12);
    EXPECT_EQ(c->GetTextLeft(), 1);
    EXPECT_EQ(c->GetTextRight(), 48) << "three digits and the margin cell";
    EXPECT_EQ(c->GetTextTop(), 4);
    CRect rc;
    c->GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 48 + ::GetSystemMetrics(SM_CXVSCROLL)) << "sized to fit";
    CRect spin;
    c->GetSpin()->GetWindowRect(&spin);
    c->ScreenToClient(&spin);
    EXPECT_EQ(spin.left, 48);
    EXPECT_EQ(spin.top, 1);
    EXPECT_TRUE(c->GetSpin()->IsWindowVisible());

    // the number ends at 42: its last ink is left of it, past the cell's middle
    c->SetValue(88, 88);
    // Paints at once, as the pixels are read back directly below.
    c->UpdateWindow();
    HDC dc = ::GetDC(c->m_hWnd);
    // Stays -1 if no dark pixel is found, and then the lower bound of 36 fails. A blank control
    // therefore can't pass. The scan keeps off the outermost rows and stops at 48, where the spin
    // button begins.
    int rightmost = -1;
    for (int x = 1; x < 48; ++x)
        for (int y = 2; y < rc.bottom - 2; ++y)
            if (GetRValue(::GetPixel(dc, x, y)) < 128) rightmost = std::max(rightmost, x);
    ::ReleaseDC(c->m_hWnd, dc);
    EXPECT_LT(rightmost, 42);
    EXPECT_GT(rightmost, 42 - 6);

    c->m_picture = kPicture;
    // Positive this time, so it is the height of the whole cell and not of the em as with -20
    // above.
    c->m_font.lfHeight = 14;  // a cell 14 pixels high
    c->Layout(TRUE);
    EXPECT_EQ(c->GetTextLeft(), 18) << "the picture's 16 pixels and one more";
    EXPECT_EQ(c->GetLayoutHeight(), 22) << "14 + 8 is more than the picture's 16";
    // Four cells as before, moved right by the picture's 16 pixels.
    EXPECT_EQ(c->GetTextRight(), c->GetCharWidth() * 4 + 16);
}

TEST_F(SpinList, NotifiesOnlyANewNumberUnlessAlwaysNotify)
{
    auto c = Make();
    c->SetRange(0, 100, 0, 3);
    c->SetSpinRange(0, 100, 100);
    // Value and position both start at 100, so the first step below repeats the number already
    // shown.
    c->SetValue(100, 100);
    struct Step
    {
        UINT code;
        int position;
        bool always;
        int notices;  // after this step
        double value;
    };
    // The steps run on one control and build on each other: the second moves the value to 99, and
    // the fifth sends 99 again to show that the flag alone brings the notice. The notices are
    // running totals.
    const Step steps[] = {
        {SB_THUMBPOSITION, 100, false, 0, 100},  // the shown number
        {SB_THUMBPOSITION, 99, false, 1, 99},
        {SB_THUMBTRACK, 42, false, 1, 99},       // only thumb positions count
        {SB_ENDSCROLL, 42, false, 1, 99},
        {SB_THUMBPOSITION, 99, true, 2, 99},     // always-notify
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "code " << s.code << " position " << s.position);
        c->m_alwaysNotify = s.always;
        // Imitates what an up-down control sends its parent: the scroll code in the low word, the
        // position in the high word and its own window in lParam.
        c->SendMessage(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(s.code), static_cast<WORD>(s.position)),
                       reinterpret_cast<LPARAM>(c->GetSpin()->m_hWnd));
        EXPECT_EQ(host->commands, s.notices);
        EXPECT_EQ(c->GetValue(), s.value);
    }
    UDACCEL accel[4];
    // Room for 4 entries is offered and 2 are in use. The second says that after one second of
    // holding the button the step becomes 10.
    EXPECT_EQ(c->GetSpin()->GetAccel(4, accel), 2u) << "the default table";
    EXPECT_EQ(accel[1].nSec, 1u);
    EXPECT_EQ(accel[1].nInc, 10u);
}

// Reads the whole file from its start and leaves the position at the end. An archive that wrote to
// it must be closed first, or its buffered bytes are missing.
std::vector<BYTE> Bytes(CMemFile& f)
{
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// The form as the archive's primitives write it, in the documented order.
std::vector<BYTE> SpinForm(double minimum, double maximum, double value, LONG digits, LONG decimals, LONG height,
                           const CString& face)
{
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << minimum << maximum << value << digits << decimals << LONG(12) << DWORD(0) << LONG(4);
        // The font record starts here in LOGFONT order: height, width, escapement, orientation and
        // weight. The eight single bytes follow, the fourth of them being the character set 255,
        // then the face name.
        ar << height << LONG(0) << LONG(0) << LONG(0) << LONG(400);
        ar << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(255) << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(1);
        ar << face << DWORD(0x0000FF) << DWORD(0xFFFFFF);
    }
    return Bytes(f);
}

// The memory file works on the caller's buffer and does not copy it. The bytes are a parameter by
// value, so they outlive both the file and the archive.
void LoadSpin(CSpinListCtrl& c, std::vector<BYTE> bytes)
{
    CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&f, CArchive::load);
    c.Serialize(ar);
}

TEST_F(SpinList, StoredFormWithTheFontRecordAndItsBounds)
{
    // No window is created: loading and storing work on the members alone.
    CSpinListCtrl c;
    std::vector<BYTE> form = SpinForm(0, 180, 1, 3, 0, 21, u"Seg7");
    LoadSpin(c, form);
    EXPECT_EQ(c.m_maximum, 180);
    EXPECT_EQ(c.GetValue(), 1);
    EXPECT_EQ(c.m_font.lfCharSet, 255);
    EXPECT_EQ(c.m_textColor, 0x0000FFu);
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        c.Serialize(ar);
    }
    EXPECT_EQ(Bytes(out), form) << "stored back byte for byte";

    CString longFace(std::u16string(70, u'S').c_str());
    // Digits, decimals and font height lie far outside their limits. They are cut to the limit
    // rather than refused, and the height keeps its sign, so it remains an em height.
    LoadSpin(c, SpinForm(0, 1, 0, 100000, 999, -900000, longFace));
    EXPECT_EQ(c.m_digits, CSpinListCtrl::MaxDigits);
    EXPECT_EQ(c.m_decimals, CSpinListCtrl::MaxDecimals);
    EXPECT_EQ(c.m_font.lfHeight, -CSpinListCtrl::MaxFontHeight);
    // The face field holds 32 characters including the terminator, so 31 of the 70 remain.
    EXPECT_EQ(CString(c.m_font.lfFaceName).GetLength(), 31);

    CSpinListCtrl d;
    // Unlike the oversized numbers above, a value that is not finite makes the load fail, in the
    // minimum as well as in the value.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(LoadSpin(d, SpinForm(bad, 1, 0, 3, 0, 21, u"Seg7")), CArchiveException);
        EXPECT_THROW(LoadSpin(d, SpinForm(0, 1, bad, 3, 0, 21, u"Seg7")), CArchiveException);
        // Still the default of 100 and not the 1 from the refused form, so the members are left
        // alone until the numbers have been checked.
        EXPECT_EQ(d.m_maximum, 100) << "nothing taken";
    }
}

TEST_F(SpinList, Screenshot)
{
    auto a = Make(10);
    a->m_picture = kPicture;
    a->SetRange(0, 180, 0, 3);
    a->SetSpinRange(0, 180, 1);
    a->SetValue(1, 1);
    // The picture was set directly as a member, so the layout has to be computed again to make
    // room for it.
    a->Layout(TRUE);
    auto b = Make(150);
    b->SetRange(0, 100, 0, 3);
    b->SetSpinRange(0, 100, 100);
    b->SetValue(100, 100);
    b->m_textColor = RGB(200, 0, 0);
    b->m_background = RGB(20, 20, 20);
    b->Layout(TRUE);
    auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // Checks that the image could be saved, not what it looks like; that is left to the eye.
    EXPECT_TRUE(AfxSaveWindowImage(host->m_hWnd, CString::FromUtf8((dir / "spinlistctrl.png").string())));
}

}  // namespace
