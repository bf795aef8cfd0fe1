// The font page: sizes and heights at the screen's resolution, the styles a family offers, the
// lists of families, the page without outline fonts, the face field's length, and a picture.
#include "framework/colorcontrol.h"
#include "framework/linestylectrl.h"
#include "framework/fontproppage.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/dc.h"
#include "resources/praxium/ids/framework_pickers.h"
#include "dlg_builder.h"
#include "drawing_fixture.h"
#include "ui_fixture.h"

#include <filesystem>

namespace {

// Leaves the third member empty. Only the bitmap family in the table below fills it, with the
// pixel heights that the font really has.
EnumFontFace Face(LONG weight, bool italic) { return EnumFontFace{weight, italic, {}}; }

EnumFontFamily Outline(std::u16string name, std::vector<EnumFontFace> faces)
{
    return EnumFontFamily{std::move(name), TRUETYPE_FONTTYPE, std::move(faces)};
}

// The table is not in alphabetical order, yet a later test expects Heavy as the first item of the
// outline-only list. What counts there is the order the box gives its items, not the order here.
std::vector<EnumFontFamily> Families()
{
    return {
        Outline(u"Liberation Sans", {Face(400, false), Face(700, false), Face(400, true), Face(700, true)}),
        Outline(u"Heavy", {Face(700, false)}),
        Outline(u"Slanted", {Face(400, true)}),
        // one name begins with the whole other one, in both orders
        Outline(u"Mono Wide", {Face(400, false)}),
        Outline(u"Mono", {Face(400, false)}),
        Outline(u"Serif", {Face(400, false)}),
        Outline(u"Serif Display", {Face(400, false)}),
        EnumFontFamily{u"Fixed", RASTER_FONTTYPE, {EnumFontFace{400, false, {13, 16}}}},
    };
}

// Heights follow the GDI rule: a negative value is the character height in pixels, a positive one
// the cell height, and 0 asks for the default.
LOGFONT FontOf(const char16_t* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0)
{
    LOGFONT lf{};
    // Stops at 31 characters. The structure was zeroed first, so the last element stays the
    // terminator even when the name is cut.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    return lf;
}

// Holds the page as a child of a plain dialog. Open builds both, Choose and Type act as the user
// would, and TakeBack reads the result. The fixture owns both objects, so a reference returned by
// Open is good only until TearDown.
class FontPage : public UiTest
{
protected:
    std::unique_ptr<CDialog> sheet;
    std::unique_ptr<CKTFontPropPage> page;

    void SetUp() override
    {
        UiTest::SetUp();
        // Comes before any page is created, since a dialog template that names an unregistered
        // window class cannot be created. A fatal failure here makes the test framework skip the
        // test body.
        ASSERT_TRUE(RegisterControlClasses());
        SetEnumFontFamiliesForTest(Families());
    }
    void TearDown() override
    {
        // The sheet is null when a test ends before Open. Destroying the parent window also
        // destroys the page's window, so both C++ objects are released only after their windows
        // are gone.
        if (sheet) sheet->DestroyWindow();
        sheet.reset();
        page.reset();
        // An empty list stands for the installed fonts, so the made-up families do not leak into
        // later tests.
        SetEnumFontFamiliesForTest({});
        UiTest::TearDown();
    }
    CKTFontPropPage& Open(const LOGFONT& lf, bool trueTypeOnly = true, UINT templateId = IDD_FONT_PAGE)
    {
        page = std::make_unique<CKTFontPropPage>(templateId, trueTypeOnly);
        // Set before the window is created, because the controls get their first contents from
        // m_lf.
        page->m_lf = lf;
        // the page in a plain window, as a sheet holds it
        sheet = std::make_unique<CDialog>();
        sheet->CreateIndirect(TestDlgBuilder(WS_POPUP | WS_CAPTION, 250, 180, u"Options").bytes());
        EXPECT_TRUE(page->EnsureCreated(sheet.get()));
        page->ShowWindow(SW_SHOW);
        sheet->ShowWindow(SW_SHOW);
        return *page;
    }
    static CString Text(CComboBox& box)
    {
        CString s;
        box.GetWindowText(s);
        return s;
    }
    static std::vector<CString> Items(CComboBox& box)
    {
        std::vector<CString> out;
        for (int i = 0; i < box.GetCount(); ++i) {
            CString s;
            box.GetLBText(i, s);
            out.push_back(s);
        }
        return out;
    }
    // Selects an item and tells the page about it. CB_SETCURSEL sends no CBN_SELCHANGE to the
    // parent, so without the explicit message the page would not react.
    static void Choose(CKTFontPropPage& p, CComboBox& box, int id, const char16_t* text)
    {
        int k = box.FindStringExact(-1, text);
        // Ends only this helper when the text is missing; the calling test goes on with the old
        // selection.
        ASSERT_GE(k, 0) << CString(text);
        box.SetCurSel(k);
        p.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box.m_hWnd));
    }
    // Sends the two notifications in the order of real typing: CBN_EDITUPDATE before the changed
    // text is shown, CBN_EDITCHANGE after it.
    static void Type(CKTFontPropPage& p, CComboBox& box, int id, const char16_t* text)
    {
        box.SetWindowText(text);
        p.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_EDITUPDATE), reinterpret_cast<LPARAM>(box.m_hWnd));
        p.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(box.m_hWnd));
    }
    // Moves the controls' state into m_lf by the dialog data exchange and returns a copy, so later
    // changes to the page do not alter what the test holds.
    LOGFONT TakeBack()
    {
        EXPECT_TRUE(page->UpdateData(TRUE));
        return page->m_lf;
    }
};

TEST_F(FontPage, SizesAndHeightsFollowTheScreenResolution)
{
    CKTFontPropPage& p = Open(FontOf(u"Liberation Sans", -13));
    // Fatal, because the heights expected below are worked out for this resolution: height =
    // -(points * 96 / 72), rounded.
    ASSERT_EQ(p.SizeBox().m_dpi, 96) << "the offscreen screen has 96 dots per inch";
    // Backwards the same rule gives 13 * 72 / 96 = 9.75, shown as 10.
    EXPECT_EQ(Text(p.SizeBox()), CString(u"10")) << "-13 at 96 dpi is 10 points";
    EXPECT_EQ(Items(p.SizeBox()).size(), 15u) << "the standard sizes of an outline font";
    EXPECT_EQ(Items(p.SizeBox()).front(), CString(u"8"));
    EXPECT_EQ(Items(p.SizeBox()).back(), CString(u"48"));

    Choose(p, p.SizeBox(), IDC_FONT_SIZE, u"12");
    // 12 * 96 / 72 = 16 exactly, negative because it is a character height.
    EXPECT_EQ(TakeBack().lfHeight, -16);

    Type(p, p.SizeBox(), IDC_FONT_SIZE, u"13");
    EXPECT_EQ(Text(p.SizeBox()), CString(u"13")) << "a size not in the list keeps its text";
    // 13 * 96 / 72 = 17.33, rounded to 17.
    EXPECT_EQ(TakeBack().lfHeight, -17);

    Type(p, p.SizeBox(), IDC_FONT_SIZE, u"x");
    // The first item is 8 points: 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(p.SizeBox().GetHeight(-1), -11) << "no number: the first item";
}

// AddSize returns the index where the item went, or -1 for a height already present. Order goes by
// the height's magnitude, so negative heights run from -11 to -27 down the list and positive ones
// from 12 to 24.
TEST_F(FontPage, AddSizeKeepsTheOrderOfHeights)
{
    CKTFontPropPage& p = Open(FontOf(u"Liberation Sans", -16));
    CKTSizeComboBox& box = p.SizeBox();
    box.ResetContent();
    EXPECT_EQ(box.AddSize(12), 0);
    EXPECT_EQ(box.AddSize(8), 0) << "a smaller size goes first";
    EXPECT_EQ(box.AddSize(20), 2);
    EXPECT_EQ(box.AddSize(12), -1) << "the same height again adds nothing";
    // The second argument gives the height directly instead of deriving it from the points. -13
    // falls between -11 (8 points) and -16 (12 points), hence index 1.
    EXPECT_EQ(box.AddSize(10, -13), 1);
    box.ResetContent();
    EXPECT_EQ(box.AddSize(12, 16), 0);
    EXPECT_EQ(box.AddSize(9, 12), 0) << "positive heights ascend too";
    EXPECT_EQ(box.AddSize(18, 24), 2);
    // The list now holds 12, 16 and 24, so the size added first has moved to index 1.
    EXPECT_EQ(box.GetHeight(1), 16);
}

// One family with the style names expected in the style box, in the order of the list, since whole
// vectors are compared.
struct StyleCase
{
    const char16_t* family;
    std::vector<const char16_t*> offered;
};

// The table shows the rule: weight and slant can be added to an existing face but not taken away.
// Mono has just a regular face and offers all four styles, while Heavy starts at bold and so
// offers only Bold and Bold Italic.
TEST_F(FontPage, OnlyTheStylesAFamilyHasAreOffered)
{
    const StyleCase cases[] = {
        {u"Liberation Sans", {u"Regular", u"Bold", u"Italic", u"Bold Italic"}},
        {u"Heavy", {u"Bold", u"Bold Italic"}},
        {u"Slanted", {u"Italic", u"Bold Italic"}},
        {u"Mono", {u"Regular", u"Bold", u"Italic", u"Bold Italic"}},
    };
    // Starts at bold italic, a style that each family in the table offers, so the style survives
    // the whole loop.
    CKTFontPropPage& p = Open(FontOf(u"Liberation Sans", -16, FW_BOLD, 1));
    EXPECT_EQ(p.GetStyle(), CKTFontPropPage::STYLE_BOLD_ITALIC);
    for (const StyleCase& c : cases) {
        Choose(p, p.FontBox(), IDC_FONT_NAME, c.family);
        std::vector<CString> want(c.offered.begin(), c.offered.end());
        EXPECT_EQ(Items(p.StyleBox()), want) << CString(c.family);
    }
    // bold italic is offered by every family above; Heavy has no regular, so bold italic survives
    Choose(p, p.FontBox(), IDC_FONT_NAME, u"Heavy");
    EXPECT_EQ(p.GetStyle(), CKTFontPropPage::STYLE_BOLD_ITALIC);
    Choose(p, p.StyleBox(), IDC_FONT_STYLE, u"Bold");
    EXPECT_EQ(p.GetStyle(), CKTFontPropPage::STYLE_BOLD);
    Choose(p, p.FontBox(), IDC_FONT_NAME, u"Slanted");
    EXPECT_EQ(p.GetStyle(), CKTFontPropPage::STYLE_REGULAR) << "a style the family lacks falls back to regular";
    EXPECT_EQ(p.StyleBox().GetCurSel(), 0);

    Choose(p, p.FontBox(), IDC_FONT_NAME, u"Liberation Sans");
    Choose(p, p.StyleBox(), IDC_FONT_STYLE, u"Bold Italic");
    // The chosen style comes back as two separate fields, weight and italic flag, checked below.
    LOGFONT lf = TakeBack();
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
}

// A prefix search for "Mono" would also hit "Mono Wide". Taking that for a duplicate would drop a
// family, and taking it for the chosen face would select the wrong one, so names must be compared
// whole.
TEST_F(FontPage, FamiliesWhoseNamesArePrefixesAreAllListed)
{
    // Passing false admits bitmap fonts, which Fixed needs to appear in the list.
    CKTFontPropPage& p = Open(FontOf(u"Serif", -16), false);
    std::vector<CString> items = Items(p.FontBox());
    for (const char16_t* name : {u"Mono", u"Mono Wide", u"Serif", u"Serif Display", u"Fixed"})
        EXPECT_NE(std::find(items.begin(), items.end(), CString(name)), items.end()) << CString(name);
    EXPECT_EQ(Text(p.FontBox()), CString(u"Serif")) << "the face's own item, not the longer name";
    EXPECT_EQ(p.FontBox().AddFont(FontOf(u"serif", 0), TRUETYPE_FONTTYPE), -1) << "a name again, in any case";
    EXPECT_EQ(p.FontBox().GetFontType(p.FontBox().FindStringExact(-1, u"Fixed")), RASTER_FONTTYPE);

    // a bitmap font lists its own sizes only
    Choose(p, p.FontBox(), IDC_FONT_NAME, u"Fixed");
    // The face's own pixel heights turned into points: 13 * 72 / 96 = 9.75, shown as 10, and 16 *
    // 72 / 96 = 12.
    EXPECT_EQ(Items(p.SizeBox()), (std::vector<CString>{u"10", u"12"}));
    // typing a whole name chooses it
    Type(p, p.FontBox(), IDC_FONT_NAME, u"mono wide");
    EXPECT_EQ(p.FontBox().GetCurSel(), p.FontBox().FindStringExact(-1, u"Mono Wide"));
    // Going from the bitmap font to an outline font brings the standard sizes back.
    EXPECT_EQ(Items(p.SizeBox()).size(), 15u);
}

TEST_F(FontPage, TrueTypeOnlyLeavesBitmapFontsOutAndNoneDisablesThePage)
{
    CKTFontPropPage& p = Open(FontOf(u"Fixed", -16), true);
    EXPECT_LT(p.FontBox().FindStringExact(-1, u"Fixed"), 0);
    EXPECT_EQ(Text(p.FontBox()), CString(u"Heavy")) << "a face not listed: the first item";
    // Restarts the fixture within one test. The page behind p is gone after this, and the
    // framework calls TearDown once more at the end, which the null check there allows for.
    TearDown();
    SetUp();
    // Has to follow SetUp, which installs the full table again. With a bitmap family alone and
    // outline fonts required, the list stays empty.
    SetEnumFontFamiliesForTest({EnumFontFamily{u"Fixed", RASTER_FONTTYPE, {EnumFontFace{400, false, {13}}}}});
    CKTFontPropPage& q = Open(FontOf(u"Fixed", -16), true);
    EXPECT_EQ(q.FontBox().GetCount(), 0);
    for (int id : {IDC_FONT_NAME, IDC_FONT_STYLE, IDC_FONT_SIZE, IDC_FONT_STRIKEOUT, IDC_FONT_UNDERLINE})
        EXPECT_FALSE(q.GetDlgItem(id)->IsWindowEnabled()) << id;
}

TEST_F(FontPage, EffectsColourAndALongFaceNameComeBackSafely)
{
    LOGFONT lf = FontOf(u"Liberation Sans", -16);
    lf.lfUnderline = 1;
    CKTFontPropPage& p = Open(lf, true, IDD_FONT_PAGE_COLOR);
    EXPECT_EQ(p.IsDlgButtonChecked(IDC_FONT_UNDERLINE), static_cast<UINT>(BST_CHECKED));
    p.CheckDlgButton(IDC_FONT_STRIKEOUT, BST_CHECKED);
    // CheckDlgButton changes only the check mark and sends no BN_CLICKED, so the click is reported
    // by hand.
    p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FONT_STRIKEOUT, BN_CLICKED), 0);
    // Reads the attributes of the live sample font, before any data exchange has taken place.
    LOGFONT sample{};
    ::GetObject(p.GetSampleFont(), sizeof(sample), &sample);
    EXPECT_EQ(sample.lfStrikeOut, 1) << "the sample follows at once";
    HWND colour = p.GetDlgItem(IDC_FONT_COLOR)->m_hWnd;
    ::SendMessage(colour, CCM_SETCOLOR, 0, RGB(200, 0, 0));
    p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FONT_COLOR, 1), reinterpret_cast<LPARAM>(colour));
    // Checked here before the data exchange and again after it, so taking the values back must
    // keep the colour.
    EXPECT_EQ(p.m_color, RGB(200, 0, 0));

    // a 32-character name keeps its terminator
    p.FontBox().SetWindowText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    LOGFONT back = TakeBack();
    EXPECT_EQ(back.lfStrikeOut, 1);
    EXPECT_EQ(back.lfUnderline, 1);
    // The text has 32 characters, but lfFaceName holds 31 and a terminator, so the final "5" is
    // dropped.
    EXPECT_EQ(CString(back.lfFaceName, 31), CString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
    EXPECT_EQ(back.lfFaceName[31], u'\0');
    EXPECT_EQ(p.m_color, RGB(200, 0, 0));
}

TEST_F(FontPage, TheSampleIsCentredAndAPictureIsWritten)
{
    // Must come before Open, since SetUp has already put the made-up families in place.
    SetEnumFontFamiliesForTest({});  // the installed fonts
    CKTFontPropPage& p = Open(FontOf(u"Liberation Sans", -24, FW_BOLD));
    ASSERT_GT(p.FontBox().GetCount(), 0);
    EXPECT_EQ(Text(p.FontBox()), CString(u"Liberation Sans"));
    CRect r = p.GetSampleRect();
    ASSERT_GT(r.Width(), 0);
    // The bitmap reaches 10 pixels past the sample's right and bottom edges, so text that spills
    // over is still caught by the scan.
    TestBitmapDC mem(r.right + 10, r.bottom + 10);
    p.DrawSample(&mem);
    // The bounds start inside out, so the first painted pixel sets all four. If right is still -1
    // afterwards, nothing was painted.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = 0; y < mem.h; ++y)
        for (int x = 0; x < mem.w; ++x)
            if (mem.GetPixel(x, y) != RGB(255, 255, 255)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the sample was drawn";
    EXPECT_GE(left, r.left);
    // The right and bottom edges of a CRect are exclusive, so the last painted pixel must lie
    // strictly below them.
    EXPECT_LT(right, r.right);
    EXPECT_GE(top, r.top);
    EXPECT_LT(bottom, r.bottom);
    // A few pixels of tolerance, because the ink of the outer letters need not fill their advance
    // widths evenly.
    EXPECT_NEAR((left + right) / 2.0, r.CenterPoint().x, 3) << "centred across";

    auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(AfxSaveWindowImage(sheet->m_hWnd, CString::FromUtf8((dir / "font-page.png").string())));
}

}  // namespace
