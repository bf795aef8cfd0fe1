// Caption and value panels: the layout after a size change, the shown text, redrawing only a
// changed value, the drag-out, the tooltip over the whole panel and the stored forms.
#include "framework/valuewindow.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/oledrag.h"
#include "ui_fixture.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The panel under test with two additions: it counts its paints, so a test can tell a redraw from
// a mere store, and it returns a settable text as its value text, which stays empty until a test
// fills it.
class CountingPanel : public CValueWindow
{
public:
    int draws = 0;
    CString valueText;
    void DrawContent(CDC* dc) override
    {
        ++draws;
        // The base still does the real drawing, so counting changes nothing about the paint
        // itself.
        CValueWindow::DrawContent(dc);
    }
    void GetValueText(CString& text) const override { text = valueText; }
};

class Panels : public UiTest
{
protected:
    // The panels are children of this window. The tests hold them in locals, so they are gone
    // before TearDown resets the host.
    std::unique_ptr<CWnd> host;
    std::vector<DragOffer> offers;

    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<CWnd>();
        ASSERT_TRUE(host->CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 260, nullptr, nullptr));
        // The hook stands in for a real drag: it records what was offered and reports a copy at
        // once, so no mouse movement or drop target is needed.
        AfxSetDragDropHook([this](const DragOffer& o) {
            offers.push_back(o);
            return DROPEFFECT_COPY;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture by pointer, so it has to be taken out before the fixture
        // ends.
        AfxSetDragDropHook(nullptr);
        host.reset();
        UiTest::TearDown();
    }
    // Creates a visible panel and forces its first paint, so the layout and the draw count are
    // settled before a test reads them. It uses EXPECT because the ASSERT macros return without a
    // value and cannot stand in a function that returns one.
    std::unique_ptr<CountingPanel> Make(const CRect& rc, const CString& caption)
    {
        auto p = std::make_unique<CountingPanel>();
        EXPECT_TRUE(p->Create(WS_VISIBLE, rc, host.get(), 10));
        p->SetCaption(caption);
        p->UpdateWindow();
        return p;
    }
    static int ClientHeight(CWnd& w)
    {
        CRect rc;
        w.GetClientRect(&rc);
        return rc.Height();
    }
    // Sets the client height rather than the window height: the frame is the difference between
    // the two and is added back. SWP_NOMOVE makes the zero position ignored, and the forced paint
    // brings the layout up to date before the caller looks.
    static void Resize(CWnd& w, int clientHeight)
    {
        CRect win, client;
        w.GetWindowRect(&win);
        w.GetClientRect(&client);
        int frame = win.Height() - client.Height();
        w.SetWindowPos(nullptr, 0, 0, win.Width(), clientHeight + frame, SWP_NOMOVE | SWP_NOZORDER);
        w.UpdateWindow();
    }
};

TEST_F(Panels, EmptyCaptionLeavesTheWholePanelToTheValue)
{
    auto p = Make(CRect(0, 0, 120, 60), CString());
    EXPECT_FALSE(p->IsLayoutDirty());
    EXPECT_EQ(p->GetCaptionHeight(), 0);
    // With no caption the value font takes the full client height, since nothing is subtracted for
    // a caption row.
    EXPECT_EQ(p->m_valueFontHeight, ClientHeight(*p));
    EXPECT_GT(p->GetMargin(), 0);
}

TEST_F(Panels, ValueFontFollowsThePanelHeightAfterASizeChange)
{
    auto p = Make(CRect(0, 0, 160, 80), u"U1");
    const int caption = p->GetCaptionHeight();
    ASSERT_GT(caption, 10) << "height of the caption text + 3";
    struct Case
    {
        int valueArea, fontHeight;
    };
    // The value font is as high as the area below the caption, but not under 10: an area of 37
    // gives 37 and one of 100 gives 100, while 8 and 0 both give 10.
    for (Case k : {Case{37, 37}, Case{8, 10}, Case{0, 10}, Case{100, 100}}) {
        SCOPED_TRACE(k.valueArea);
        Resize(*p, caption + k.valueArea);
        ASSERT_EQ(ClientHeight(*p), caption + k.valueArea);
        EXPECT_FALSE(p->IsLayoutDirty()) << "the paint recomputed it";
        EXPECT_EQ(p->m_valueFontHeight, k.fontHeight);
    }
    // The area of 50 left below the caption would give 50 if automatic height were still on, so
    // -20 shows that the panel height no longer counts.
    p->m_autoHeight = FALSE;
    Resize(*p, caption + 50);
    EXPECT_EQ(p->m_valueFontHeight, -20) << "without automatic height the caption font's";
}

TEST_F(Panels, ShownTextAndItsLimit)
{
    struct Case
    {
        double value;
        int decimals;
        const char16_t* text;
    };
    // 1e11 goes over to the exponent form while 1e10 is still written out. With two decimals,
    // -1e18 needs a sign, 19 digits, the point and 2 digits, 23 characters in all, and -1e15 needs
    // 1 + 16 + 1 + 2 = 20. The last row is a tie, 2.5 without decimals, and it goes to the even 2.
    const Case cases[] = {
        {1e11, 2, u"1e+11"},
        {1e10, 0, u"10000000000"},
        {-1e18, 2, u""},                      // 23 characters: shown empty
        {-1e15, 2, u"-1000000000000000.00"},  // 20 characters
        {3.14159, 3, u"3.142"},
        {2.5, 0, u"2"},
    };
    // Writes the stored value directly, because SetValue keeps nothing while there is no window
    // and this panel never gets one.
    struct Shown : CValueWindow
    {
        void Put(double v) { m_value = v; }
    } p;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        p.Put(k.value);
        p.m_decimals = k.decimals;
        EXPECT_EQ(p.FormatValue(), CString(k.text));
    }
}

TEST_F(Panels, SetValueDrawsOnlyAChangedValueOfAnExistingWindow)
{
    CountingPanel early;
    early.SetValue(5);
    EXPECT_EQ(early.GetValue(), 0) << "no window: not stored";

    auto p = Make(CRect(0, 0, 120, 60), u"I");
    // Creation has already painted the panel, so the checks count from here and not from zero.
    int before = p->draws;
    p->SetValue(1.5);
    EXPECT_EQ(p->draws, before + 1) << "drawn at once";
    EXPECT_EQ(p->GetValue(), 1.5);
    p->SetValue(1.5);
    EXPECT_EQ(p->draws, before + 1) << "the shown value is not drawn again";
    // Hiding comes last because it separates the two effects of SetValue: the number must change
    // while the draw count stays where it was.
    p->ShowWindow(SW_HIDE);
    p->SetValue(2.5);
    EXPECT_EQ(p->GetValue(), 2.5);
    EXPECT_EQ(p->draws, before + 1) << "hidden: stored only";
}

TEST_F(Panels, DragOutOffersTheValueTextForCopyingOnly)
{
    auto p = Make(CRect(0, 0, 120, 60), u"U");
    // The same press is sent twice. The first one finds an empty value text and must offer
    // nothing, so the single offer counted below belongs to the second.
    p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
    EXPECT_TRUE(offers.empty()) << "a plain panel has no value text";
    p->valueText = u"U = 5.00 V";
    p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].allowed, DROPEFFECT_COPY);
    const std::vector<BYTE>* text = offers[0].Find("text/plain");
    ASSERT_NE(text, nullptr);
    // Compares just the ten characters of the text itself, so whatever may follow them in the
    // offered data does not matter here.
    EXPECT_EQ(std::string(text->begin(), text->end()).substr(0, 10), "U = 5.00 V");
}

TEST_F(Panels, TooltipCoversTheWholePanel)
{
    auto p = Make(CRect(0, 0, 120, 60), u"U");
    p->SetToolTip(u"Output voltage");
    CRect rc;
    p->GetClientRect(&rc);
    // Checks both extreme corners and a point two pixels from the top, in the caption's part. The
    // right and bottom of a client rectangle lie just outside it, hence the - 1.
    for (POINT pt : {POINT{0, 0}, POINT{rc.right - 1, rc.bottom - 1}, POINT{rc.right / 2, 2}})
        EXPECT_EQ(p->GetToolTipCtrl().TextAt(p.get(), pt), CString(u"Output voltage")) << pt.x << "," << pt.y;
}

// Returns the bytes an object writes. The archive sits in its own scope because closing it flushes
// its buffer into the file; the length read afterwards would otherwise be too short.
std::vector<BYTE> Stored(CObject& o)
{
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        o.Serialize(ar);
    }
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// Takes the bytes by value: the memory file works directly on this copy, which lives until the
// archive and the file are gone.
void LoadPanel(CObject& o, std::vector<BYTE> bytes)
{
    CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&f, CArchive::load);
    o.Serialize(ar);
}

// The record as the archive's primitives write it, in the documented order.
std::vector<BYTE> PanelForm(LONG fontHeight, const CString& face, double value, LONG decimals, LONG valueHeight)
{
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << static_cast<DWORD>(1) << LONG(5) << LONG(23);                   // version, margin, caption height
        ar << fontHeight << LONG(0) << LONG(0) << LONG(0) << LONG(700);        // the font's five numbers
        ar << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(0) << BYTE(0);
        ar << face;
        ar << DWORD(0x0000FF) << DWORD(0xFFFFFF) << CString(u"U1") << LONG(7);  // colours, caption, user value
        // After the caption part comes a second version word for the value part. The 2 near the
        // end is the number the tests read back as the alignment.
        ar << static_cast<DWORD>(1) << value << decimals << valueHeight << LONG(1) << LONG(2) << DWORD(0xFFFFFF)
           << DWORD(0);
    }
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

TEST_F(Panels, StoredFormsCarryTheirVersionWords)
{
    CValueWindow p;
    p.m_captionFont = LOGFONT{};
    p.m_captionFont.lfHeight = -20;
    p.m_captionFont.lfWeight = 700;
    // Six characters, so that the closing zero of the five-letter name is copied too.
    std::copy_n(u"Arial", 6, p.m_captionFont.lfFaceName);
    p.m_captionTextColor = 0x0000FF;
    p.m_userValue = 7;
    std::vector<BYTE> form = PanelForm(-20, u"Arial", 2.5, 3, 37);
    LoadPanel(p, form);
    EXPECT_EQ(p.GetCaption(), CString(u"U1"));
    EXPECT_EQ(p.GetValue(), 2.5);
    EXPECT_EQ(p.m_decimals, 3);
    EXPECT_EQ(p.m_valueFontHeight, 37);
    EXPECT_EQ(p.m_alignment, 2);
    EXPECT_EQ(p.m_userValue, 7);
    // Storing what was just loaded must give the same bytes, which checks the order and width of
    // the fields in both directions at once.
    EXPECT_EQ(Stored(p), form) << "stored back byte for byte";
}

TEST_F(Panels, LoadingBoundsTheFontAndRefusesANonFiniteValue)
{
    CValueWindow p;
    CString longFace(std::u16string(80, u'F').c_str());
    // Every bounded number lies far outside its range here. The sign of the font height survives
    // the limit, and the face of 80 characters is cut to 31, since a LOGFONT name has room for 32
    // with its closing zero.
    LoadPanel(p, PanelForm(-2000000000, longFace, 1, 100000, 2000000000));
    EXPECT_EQ(p.m_captionFont.lfHeight, -CCaptionWindow::MaxFontHeight);
    EXPECT_EQ(CString(p.m_captionFont.lfFaceName).GetLength(), 31);
    EXPECT_EQ(p.m_decimals, CValueWindow::MaxDecimals);
    EXPECT_EQ(p.m_valueFontHeight, CCaptionWindow::MaxFontHeight);

    CValueWindow q;
    // The same panel takes both bad records, so a caption or value left behind by the first failed
    // load would still show after the second.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(LoadPanel(q, PanelForm(-20, u"Arial", bad, 2, 30)), CArchiveException);
        EXPECT_EQ(q.GetCaption(), CString()) << "nothing taken";
        EXPECT_EQ(q.GetValue(), 0);
    }
}

TEST_F(Panels, Screenshots)
{
    auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // Keeps the panels alive until the picture is taken; a panel destroyed at the end of its loop
    // round would be missing from it.
    std::vector<std::unique_ptr<CountingPanel>> panels;
    const CRect places[] = {CRect(5, 5, 105, 45), CRect(110, 5, 260, 85), CRect(5, 90, 410, 250)};
    const double values[] = {1.25, -12.5, 230.0};
    for (int i = 0; i < 3; ++i) {
        auto p = Make(places[i], CString::Formatted(u"U%d", i + 1));
        p->m_decimals = 2;
        p->m_captionBackground = RGB(0, 0, 128);
        p->m_captionTextColor = RGB(255, 255, 255);
        p->m_valueTextColor = RGB(0, 96, 0);
        p->SetValue(values[i]);
        // The colours and decimals are plain fields, and writing them asks for no paint, so the
        // whole panel is marked for repainting here.
        p->Invalidate();
        panels.push_back(std::move(p));
    }
    EXPECT_TRUE(AfxSaveWindowImage(host->m_hWnd, CString::FromUtf8((dir / "valuepanels.png").string())));
}

}  // namespace
