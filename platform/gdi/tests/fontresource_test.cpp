// Font files added to the process: the face is found while any add holds, and stays out of the
// enumeration when it is not to be enumerated.
#include "gdi_fixture.h"

#include "platform/gdi/recording.h"

#include <QString>

#include <set>
#include <string>

namespace {

// A zeroed request with DEFAULT_CHARSET asks for each family in each character set. Windows may
// report a family several times, once per set or style, and the set folds these into one, so
// count() answers 0 or 1.
std::set<std::u16string> Families()
{
    std::set<std::u16string> out;
    LOGFONTW any{};
    any.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        nullptr, &any,
        [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
            // The lambda must be captureless to convert to the callback pointer, so the set
            // travels through LPARAM. Returning 1 keeps the enumeration going, where 0 would end
            // it.
            reinterpret_cast<std::set<std::u16string>*>(p)->insert(lf->lfFaceName);
            return 1;
        },
        reinterpret_cast<LPARAM>(&out), 0);
    return out;
}

// Widths of a digit, a point and a blank in the face at 100 pixels.
struct Widths
{
    LONG digit, point, blank;
};
Widths Measure(const char16_t* face)
{
    CGdiRecordLog log;
    HDC dc = CreateRecordingDC(400, 200, &log);
    // The font is created anew on each call, so the face is looked up among the fonts added at
    // that moment. A negative height sets the em itself to 100 pixels, so 0.6 em reads as 60.
    HFONT f = CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, OEM_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE d{}, p{}, b{};
    GetTextExtentPoint32W(dc, u"8", 1, &d);
    GetTextExtentPoint32W(dc, u".", 1, &p);
    GetTextExtentPoint32W(dc, u" ", 1, &b);
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return {d.cx, p.cx, b.cx};
}

const std::u16string kFont = QString(PRAXIUM_SEG7_FONT).toStdU16String();

TEST(FontResources, AddedFaceIsFoundWhileAnyAddHoldsAndNotEnumerated)
{
    Widths before = Measure(u"Seg7");
    ASSERT_LT(before.point, before.digit) << "a stand-in face is proportional";
    EXPECT_EQ(AddFontResourceExW(kFont.c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr), 1);
    Widths seg = Measure(u"Seg7");
    EXPECT_EQ(seg.point, seg.digit) << "fixed pitch: every character is one cell";
    EXPECT_EQ(seg.blank, seg.digit);
    EXPECT_EQ(seg.digit, 60) << "a cell is 0.6 em";
    EXPECT_EQ(Families().count(u"Seg7"), 0u) << "not enumerated";

    // Two adds are now outstanding. The first remove leaves one and the face stays; the second
    // leaves none.
    EXPECT_EQ(AddFontResourceExW(kFont.c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr), 1);
    EXPECT_TRUE(RemoveFontResourceExW(kFont.c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr));
    EXPECT_EQ(Measure(u"Seg7").point, seg.point) << "the second add still holds it";
    EXPECT_TRUE(RemoveFontResourceExW(kFont.c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr));
    EXPECT_LT(Measure(u"Seg7").point, Measure(u"Seg7").digit) << "gone with the last remove";
    EXPECT_FALSE(RemoveFontResourceExW(kFont.c_str(), FR_PRIVATE, nullptr));
}

TEST(FontResources, EnumeratedUnlessAskedNotToAndMissingFilesAddNothing)
{
    ASSERT_EQ(AddFontResourceExW(kFont.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(Families().count(u"Seg7"), 1u);
    EXPECT_TRUE(RemoveFontResourceExW(kFont.c_str(), FR_PRIVATE, nullptr));
    // Families() enumerates afresh, so the result shows the state after the remove.
    EXPECT_EQ(Families().count(u"Seg7"), 0u);
    EXPECT_EQ(AddFontResourceExW(u"NO-SUCH-FONT.FON", FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(AddFontResourceExW(u"/etc/hostname", FR_PRIVATE, nullptr), 0) << "no font";
    EXPECT_FALSE(RemoveFontResourceExW(u"NO-SUCH-FONT.FON", FR_PRIVATE, nullptr));
}

}  // namespace
