// Free text labels and the label axis: placement, drawing anchors, the default label font, cells
// and the stored forms.
#include "charts/label.h"
#include "framework/gdiplusplus.h"
#include "framework/winappex.h"
#include "platform/gdi/recording.h"
#include "platform/mfc/file.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"
#include "framework/linestylectrl.h"

#include "charts/tests/storedbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace storedbytes;




// The label's stored body for "Hi" at (10, 20, 30, 40), relative (0.25, 0.75), filled, the
// default font.
Bytes LabelBody(double rx = 0.25)
{
    // The horizontal fraction is a parameter so that a test can place an invalid number in an
    // otherwise valid record.
    Bytes v;
    Put32(v, 1);
    Put32(v, 0x00FFFFFF);
    // A COLORREF keeps red in its lowest byte, so this is the text colour RGB(255, 0, 0).
    Put32(v, 0x000000FF);
    PutString(v, u"Hi");
    PutDouble(v, rx);
    PutDouble(v, 0.75);
    for (DWORD w : {10u, 20u, 30u, 40u}) Put32(v, w);
    // The font follows in LOGFONT order: height, width, escapement, orientation and weight as
    // 32-bit values, then the eight byte-sized fields up to pitch and family. The face name is
    // written as a string and not as a fixed array.
    Put32(v, static_cast<DWORD>(-16));
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 400);
    v.insert(v.end(), {0, 0, 0, 0, 3, 2, 2, 0x22});
    PutString(v, u"Arial");
    return v;
}

}  // namespace

TEST(Label, NewLabelSitsInTheMiddleAndKeepsItsFractionsWithoutAPlot)
{
    CLabel l;
    EXPECT_EQ(l.m_relX, 0.5);
    EXPECT_EQ(l.m_relY, 0.5);
    EXPECT_EQ(l.m_font.lfHeight, -16);
    EXPECT_EQ(l.m_font.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::u16string(l.m_font.lfFaceName), u"Arial");

    l.m_rect.SetRect(60, 0, 90, 150);
    // A plot with no width, no height or neither gives nothing to divide by, so the fractions have
    // to stay at their last values.
    for (const CRect& empty : {CRect(0, 0, 0, 0), CRect(50, 50, 50, 300), CRect(50, 50, 300, 50)}) {
        l.UpdateRelativePosition(empty);
        EXPECT_EQ(l.m_relX, 0.5);
        EXPECT_EQ(l.m_relY, 0.5);
    }
    l.UpdateRelativePosition(CRect(40, 50, 140, 250));
    // The anchor is the lower left corner (60, 150): (60 - 40) / 100 = 0.2 across and (150 - 50) /
    // 200 = 0.5 down.
    EXPECT_DOUBLE_EQ(l.m_relX, 0.2);
    EXPECT_DOUBLE_EQ(l.m_relY, 0.5);
}

TEST(Label, SizeDrawingAndFillInBothForms)
{
    CLabel l;
    l.m_strText = u"Peak";
    // Only left and bottom hold meaningful values here. CalcSize has to work out right and top
    // from the text and leave the anchor in place.
    l.m_rect.SetRect(20, 0, 0, 100);
    l.CalcSize();
    EXPECT_GT(l.m_rect.Width(), 0);
    EXPECT_GT(l.m_rect.Height(), 0);
    EXPECT_EQ(l.m_rect.left, 20);
    EXPECT_EQ(l.m_rect.bottom, 100);

    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(300, 200, &log));
    l.m_bFill = TRUE;
    l.Draw(&dc, 96);
    EXPECT_EQ(log.Find("SetBkMode").back().args[0], OPAQUE);
    // With bottom alignment the y passed to the text call is the lower edge of the text, which is
    // why 100, the rectangle's bottom, is expected below.
    EXPECT_EQ(log.Find("SetTextAlign").back().args[0], static_cast<long>(TA_BOTTOM));
    const auto texts = log.Find("ExtTextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[0], 20);
    EXPECT_EQ(texts[0].args[1], 100);

    // the GDI+ form refits the rectangle only when it fills it
    const CRect fitted = l.m_rect;
    // The width of 500 is far too large for the text, so it is easy to see whether drawing has
    // fitted the rectangle again.
    l.m_rect.right = l.m_rect.left + 500;
    l.m_rect.top = 0;
    l.m_bFill = FALSE;
    {
        // The block ends the graphics object's life before the checks and before a second one is
        // made on the same device context.
        Gdiplusplus::GGraphics g(&dc);
        l.DrawPlus(g);
    }
    EXPECT_EQ(l.m_rect.right, 520);
    l.m_bFill = TRUE;
    {
        Gdiplusplus::GGraphics g(&dc);
        l.DrawPlus(g);
    }
    EXPECT_LT(l.m_rect.right, 520);
    // GDI and GDI+ measure text slightly differently, so the two widths need only agree to within
    // 6 pixels.
    EXPECT_NEAR(l.m_rect.Width(), fitted.Width(), 6);
    EXPECT_EQ(l.m_rect.bottom, 100);
}

TEST(Label, DrawingScalesTheFontByTheOutputResolution)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(300, 200, &log));
    CLabel l;
    l.m_strText = u"W";
    // the font is gone after drawing: its size shows in the advance of the character
    auto advance = [&](int resolution) {
        // Clearing first means that the one text record found afterwards belongs to this call and
        // not to an earlier one.
        log.Clear();
        l.Draw(&dc, resolution);
        const auto texts = log.Find("ExtTextOut");
        // An unexpected record gives 0, which the check on the screen advance or the comparison of
        // the ratio then turns into a failure.
        return texts.size() == 1 && texts[0].dx.size() == 1 ? texts[0].dx[0] : 0;
    };
    const int screen = advance(96), printer = advance(600);
    ASSERT_GT(screen, 0);
    // The expected ratio is 6.25. Advances are whole pixels, so rounding the small screen value
    // alone can shift it noticeably.
    EXPECT_NEAR(static_cast<double>(printer) / screen, 600.0 / 96, 1.0);
}

TEST(Label, ConfirmedPropertiesSetTheFontOfLaterLabelsOnly)
{
    // Declared before the application, it is in place when the registry key is set and is
    // destroyed only after the application.
    TempRegistry reg;
    CWinAppEx app{u"ChartLab"};
    app.SetRegistryKey(u"Test");
    CLabel before;
    LOGFONTW big = before.m_font;
    big.lfHeight = -30;
    CLabel edited;
    // Confirming the properties does two things: it changes this label and makes its font the
    // default that later constructors pick up.
    edited.ApplyProperties(u"Edited", RGB(1, 2, 3), RGB(4, 5, 6), TRUE, big);
    EXPECT_EQ(edited.m_strText, CString(u"Edited"));
    EXPECT_TRUE(edited.m_bFill);
    EXPECT_GT(edited.m_rect.Width(), 0);
    // This label was constructed before the change and holds a font of its own, so the new default
    // does not reach it.
    EXPECT_EQ(before.m_font.lfHeight, -16);
    CLabel later;
    EXPECT_EQ(later.m_font.lfHeight, -30);
}

TEST(Label, StoredFormAndRefusedFractions)
{
    CLabel l;
    l.m_bFill = TRUE;
    l.m_textColor = RGB(255, 0, 0);
    l.m_strText = u"Hi";
    l.m_relX = 0.25;
    l.m_relY = 0.75;
    l.m_rect.SetRect(10, 20, 30, 40);
    // Comparing whole records pins the order and width of the fields, which a round trip alone
    // would not notice if both directions changed together.
    ASSERT_EQ(StoreBody(l), LabelBody());
    CLabel back;
    LoadBody(back, LabelBody());
    EXPECT_TRUE(back.m_bFill);
    EXPECT_EQ(back.m_textColor, RGB(255, 0, 0));
    EXPECT_EQ(back.m_strText, CString(u"Hi"));
    EXPECT_EQ(back.m_relY, 0.75);
    EXPECT_EQ(back.m_rect, CRect(10, 20, 30, 40));
    // NaN and infinity would spoil the position calculation. 1e9 is finite but far outside a plot,
    // so the load must check the range too.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e9}) {
        CLabel l2;
        EXPECT_THROW(LoadBody(l2, LabelBody(bad)), CArchiveException) << bad;
        // The bad value is refused before it reaches the member, which keeps the constructor's
        // 0.5.
        EXPECT_EQ(l2.m_relX, 0.5);
    }
}

TEST(LabelAxis, MarkedLabelsShareTheSpanInEqualCells)
{
    CLabelAxis a;
    a.m_flags = 0x10F;  // vertical
    // The even ones are marked, so D0, D2 and D4 get cells while D1 and D3 do not.
    for (int i = 0; i < 5; ++i) a.AddLabel(CString::Formatted(u"D%d", i), i % 2 == 0, FALSE);
    // The last argument inserts at the front, which moves D0 to index 1. The marks have to move
    // along with the texts.
    a.AddLabel(u"front", 0, TRUE);
    EXPECT_EQ(a.m_labels[0], CString(u"front"));
    EXPECT_FALSE(a.IsMarked(0));
    EXPECT_TRUE(a.IsMarked(1));
    // An index past the end counts as unmarked and is not an error.
    EXPECT_FALSE(a.IsMarked(99));
    EXPECT_EQ(a.CountMarked(), 3);
    a.SetPixelRange(0, 300);
    int low = 0, high = 0;
    // from the pixel end: the first cell is at the bottom
    ASSERT_TRUE(a.GetLabelPos(0, low, high));
    // The position counts marked labels only, so 0 means D0 although m_labels[0] is the unmarked
    // "front". Three cells share 300 pixels, 100 each, and the first takes 200..300.
    EXPECT_EQ(low, 200);
    EXPECT_EQ(high, 300);
    a.m_flags2 |= CLabelAxis::flagFromStart;
    a.GetLabelPos(0, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    // The flag is cleared again because the drawing checks below expect the first cell at the
    // bottom.
    a.m_flags2 &= ~DWORD(CLabelAxis::flagFromStart);

    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 400, &log));
    a.Measure(&dc);
    a.Draw(&dc, 50, TRUE);
    const auto texts = log.Find("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, u"D0");
    EXPECT_EQ(texts[0].args[1], 250 + 6);  // the centre of the bottom cell, half a line lower
    EXPECT_EQ(texts[2].text, u"D4");
    // D4 has the third cell, 0..100, whose centre is 50.
    EXPECT_EQ(texts[2].args[1], 50 + 6);
    log.Clear();
    a.DrawGrid(&dc, LOGPEN{PS_SOLID, {1, 1}, 0}, 50, 350);
    // Three cells have four boundaries, counting both ends of the span.
    EXPECT_EQ(log.Count("LineTo"), 4u);

    // nothing marked: no labels and no cells
    CLabelAxis none;
    none.AddLabel(u"off", 0, FALSE);
    // With no marked label there is no cell to size, so the call reports false and the span is
    // never divided by zero.
    EXPECT_FALSE(none.GetLabelPos(0, low, high));
    log.Clear();
    none.Draw(&dc, 50, FALSE);
    none.DrawGrid(&dc, LOGPEN{PS_SOLID, {1, 1}, 0}, 0, 100);
    EXPECT_EQ(log.Count("TextOut"), 0u);
    EXPECT_EQ(log.Count("LineTo"), 0u);
}

TEST(LabelAxis, StoredForm)
{
    CLabelAxis a;
    a.AddLabel(u"A", 1, FALSE);
    a.AddLabel(u"B", 0, FALSE);
    a.m_strTitle = u"Ch";
    // The resolution is part of the record, so it is fixed here to make the expected bytes the
    // same on every screen.
    a.m_nResX = a.m_nResY = 96;
    Bytes expected;
    for (DWORD w : {1u, 96u, 96u, 1u, 4u, 0x90Fu, 0x100u, 0u}) Put32(expected, w);
    Put32(expected, static_cast<DWORD>(-12));
    for (int i = 0; i < 4; ++i) Put32(expected, 0);
    expected.insert(expected.end(), {0, 0, 0, 1, 4, 2, 0, 0});
    PutString(expected, u"Arial");
    expected.insert(expected.end(), {2, 0});
    PutString(expected, u"A");
    PutString(expected, u"B");
    // The marks follow the texts as a second counted array: the count 2, then one byte for each
    // label, 1 for A and 0 for B.
    expected.insert(expected.end(), {2, 0, 1, 0});
    PutString(expected, u"Ch");
    ASSERT_EQ(StoreBody(a), expected);

    CLabelAxis back;
    Bytes other = expected;
    // Byte 4 is the low byte of the horizontal resolution, right after the leading DWORD. It
    // changes 96 into 44.
    other[4] = 44;  // the stored resolution is not taken
    LoadBody(back, other);
    // Sizes measured before the load no longer fit the new texts and font, so the axis asks for a
    // new layout.
    EXPECT_TRUE(back.m_bLayoutDirty);
    EXPECT_EQ(back.m_labels.GetSize(), 2);
    EXPECT_TRUE(back.IsMarked(0));
    EXPECT_FALSE(back.IsMarked(1));
    EXPECT_EQ(back.m_strTitle, CString(u"Ch"));
    EXPECT_NE(back.m_nResX, 44);
}

TEST(Label, TextsAndTheLabelPageComeFromTheResources)
{
    // The resources and the string loader must both be in place before the first LoadString below.
    ASSERT_TRUE(RegisterPraxiumResources());
    AfxInstallStringLoader();
    const struct { UINT id; const char16_t* text; } strings[] = {
        {IDS_CHART_PROPERTIES, u"Properties"}, {IDS_CHART_X_AXIS, u"X-Axis"}, {IDS_CHART_Y_AXIS, u"Y-Axis"},
        {IDS_CHART_LABEL_TEXT, u"Text"},
    };
    for (const auto& s : strings) {
        CString t;
        t.LoadString(s.id);
        EXPECT_EQ(t, CString(s.text)) << s.id;
    }
    // The page's template can only create its controls when their window classes are already
    // registered.
    RegisterControlClasses();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"sheet", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    {
        CLabelPropPage page;
        page.m_strText = u"Peak";
        page.m_bFill = TRUE;
        page.m_textColor = RGB(200, 0, 0);
        ASSERT_TRUE(page.EnsureCreated(&parent));
        // FALSE copies the members into the controls, and TRUE further down copies the controls
        // back into the members.
        page.UpdateData(FALSE);
        CString shown;
        page.GetDlgItemText(IDC_LABEL_TEXT, shown);
        EXPECT_EQ(shown, CString(u"Peak"));
        page.SetDlgItemText(IDC_LABEL_TEXT, u"Valley");
        page.CheckDlgButton(IDC_LABEL_FILL, BST_UNCHECKED);
        ASSERT_TRUE(page.UpdateData(TRUE));
        EXPECT_EQ(page.m_strText, CString(u"Valley"));
        EXPECT_FALSE(page.m_bFill);
        // The colour was not touched in the page, so it has to survive the trip through its
        // control unchanged.
        EXPECT_EQ(page.m_textColor, RGB(200, 0, 0));
        page.DestroyWindow();
    }
    parent.DestroyWindow();
}
