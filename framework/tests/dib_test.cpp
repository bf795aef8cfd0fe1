/*
 * Checks bitmap conversion, file writing, archiving and resource loading by comparing raw bytes
 * and single pixels. Results are turned into byte vectors, from a file or from a memory archive,
 * and fields are then read at fixed little-endian offsets. Where a form can be loaded again, the
 * test also sends the bytes back through a reader and looks at the outcome. The damaged-archive
 * cases start from a good stored bitmap and spoil one thing in each copy.
 */
#include "framework/dib.h"

#include "drawing_fixture.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/resources/module.h"
#include "platform/resources/tests/resbuilder.h"

#include <filesystem>
#include <fstream>

namespace {

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the result.
std::vector<BYTE> ReadAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

DWORD U32(const std::vector<BYTE>& b, size_t o)
{
    // Bytes promote to int, so the top one is made a DWORD first; a value of 0x80 or more shifted
    // by 24 would not fit a signed int. There is no bounds check: o + 3 must lie inside b.
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<DWORD>(b[o + 3]) << 24);
}

TEST(Dib, DeviceBitmapToBmpFileAndBackThroughOurOwnReader)
{
    TestBitmapDC dc(5, 3, RGB(10, 20, 30));
    dc.SetPixel(0, 0, RGB(255, 0, 0));
    dc.SetPixel(4, 2, RGB(0, 0, 255));
    dc.SelectObject(dc.old);  // the bitmap out of the device context
    HGLOBAL dib = DDBToDIB(dc.bitmap, BI_RGB, 0, nullptr);
    ASSERT_NE(dib, nullptr);
    // Header of 40 bytes plus 5 x 3 pixels of 4 bytes, 100 in all. Rows of 32-bit pixels are
    // multiples of four already and need no padding.
    EXPECT_EQ(GlobalSize(dib), 40u + 5 * 3 * 4);
    auto path = std::filesystem::temp_directory_path() / "praxium_dib_test.bmp";
    ASSERT_TRUE(WriteDIB(path.u16string().c_str(), dib));
    std::vector<BYTE> file = ReadAll(path);
    // The bytes are in memory by now, so removing the file here leaves nothing behind when a later
    // assertion fails.
    std::filesystem::remove(path);
    // the file header as the format lays it out
    ASSERT_EQ(file.size(), GlobalSize(dib) + 14);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), file.size());
    EXPECT_EQ(U32(file, 6), 0u);
    // Pixels start at 14 + 40 = 54, because no colour table stands between the header and 32-bit
    // pixels.
    EXPECT_EQ(U32(file, 10), 54u);
    EXPECT_EQ(U32(file, 14), 40u);   // information header
    EXPECT_EQ(U32(file, 18), 5u);
    EXPECT_EQ(U32(file, 22), 3u);
    EXPECT_EQ(file[28], 32);
    // bottom row first: its first pixel is (0,2), blue, green, red, reserved
    EXPECT_EQ(file[54 + 0], 30);
    EXPECT_EQ(file[54 + 2], 10);
    // A row takes 5 x 4 = 20 bytes, so the third stored row starts 40 bytes into the pixels, and
    // red is the third byte of a pixel.
    EXPECT_EQ(file[54 + 2 * 20 + 2], 255);  // (0,0) in the last stored row: red
    // read back by the second reader, the drawing layer's own
    HBITMAP back = GdiCreateDIBSectionFromPackedDib(file.data() + 14, file.size() - 14);
    ASSERT_NE(back, nullptr);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, back);
    EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mdc, 4, 2), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(mdc, 2, 1), RGB(10, 20, 30));
    // The bitmap has to leave the device context before DeleteObject can free it.
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(back);
    GlobalFree(dib);
    dc.SelectObject(&dc.bitmap);
}

TEST(Dib, ColourTableSizes)
{
    // Fills only the fields that matter here: header size at 0, bits a pixel at 14 and colours
    // used at 32. The vector is a temporary, but it lives until the call that takes its data() has
    // returned.
    auto header = [](WORD bits, DWORD used) {
        std::vector<BYTE> h(40, 0);
        h[0] = 40;
        h[14] = static_cast<BYTE>(bits);
        h[32] = static_cast<BYTE>(used);
        h[33] = static_cast<BYTE>(used >> 8);
        return h;
    };
    // Zero colours used means the full table for the depth: 2^8 = 256 entries, 1024 bytes at four
    // each.
    EXPECT_EQ(DIBNumColors(header(8, 0).data()), 256);
    EXPECT_EQ(DIBPaletteSize(header(8, 0).data()), 1024);
    EXPECT_EQ(DIBNumColors(header(8, 20).data()), 20);
    EXPECT_EQ(DIBNumColors(header(24, 0).data()), 0);
    EXPECT_EQ(DIBNumColors(header(1, 0).data()), 2);
    // The 12-byte header keeps its bit count at offset 10 and has no field for colours used, so 4
    // bits give 16 entries.
    std::vector<BYTE> core(12, 0);
    core[0] = 12;
    core[10] = 4;
    EXPECT_EQ(DIBNumColors(core.data()), 16);
    EXPECT_EQ(DIBPaletteSize(core.data()), 48);  // three bytes an entry in the old header
}

TEST(Dib, WriteToAnUnwritablePathReportsAndFails)
{
    int reports = 0;
    // The reporter holds a reference to the local counter, so it must be reset before the test
    // returns.
    CException::SetReporter([&](const CString&, UINT) { return ++reports; });
    HGLOBAL dib = GlobalAlloc(GHND, 40);
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    p[0] = 40;
    GlobalUnlock(dib);
    EXPECT_FALSE(WriteDIB(u"/nonexistent-dir/x.bmp", dib));
    EXPECT_EQ(reports, 1);
    GlobalFree(dib);
    CException::SetReporter(nullptr);
}

std::vector<BYTE> Store(CDib& d)
{
    // The archive sits in an inner scope because its destructor flushes buffered data to the file;
    // the bytes are complete only after that.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        d.Serialize(ar);
    }
    return file.GetBytes();
}

TEST(Dib, ArchiveFormOfAMonochromeBitmap)
{
    // 17 pixels of one bit need three bytes, padded to four a row. The 0x80 in the third byte is
    // the seventeenth pixel.
    BYTE rows[12] = {0xFF, 0xFF, 0x80, 0, 0x00, 0x00, 0x00, 0, 0xAA, 0xAA, 0x80, 0};
    CDib d;
    ASSERT_TRUE(d.AttachBitmap(CreateBitmap(17, 3, 1, 1, rows)));
    std::vector<BYTE> bytes = Store(d);
    ASSERT_EQ(bytes.size(), 4u + 24u + 12u);
    EXPECT_EQ(U32(bytes, 0), 12u);   // ((1 x 17 + 31) / 32) x 4 x 3
    EXPECT_EQ(U32(bytes, 4), 0u);    // type
    EXPECT_EQ(U32(bytes, 8), 17u);   // width
    EXPECT_EQ(U32(bytes, 12), 3u);   // height
    EXPECT_EQ(U32(bytes, 16), 4u);   // bytes a line
    EXPECT_EQ(bytes[20], 1);         // planes
    EXPECT_EQ(bytes[22], 1);         // bits a pixel
    // Pixels follow the 4-byte length and the 24-byte header, at 28; the third row is at 28 + 2 x
    // 4 = 36.
    EXPECT_EQ(bytes[28], 0xFF);
    EXPECT_EQ(bytes[36], 0xAA);

    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CDib back;
    back.Serialize(ar);
    EXPECT_EQ(back.GetBitmapInfo().bmWidth, 17);
    BYTE out[12] = {};
    back.GetBitmapBits(12, out);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[2], 0x80);
    EXPECT_EQ(out[8], 0xAA);
    EXPECT_NE(back.GetPalette()->GetSafeHandle(), nullptr);

    CDib none;
    // A CDib without a bitmap stores just a zero length, with no header after it.
    EXPECT_EQ(Store(none), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(CDib::StoredLength(BITMAP{0, 10, 2, 40, 1, 32, nullptr}), 80u);
    EXPECT_EQ(CDib::StoredLength(BITMAP{0, 10, 2, 0, 1, 1, nullptr}), 8u);
    // At 4 bits a row has 40 bits, which round up to 8 bytes, so two rows take 16. Taken as 3 bits
    // it would be 30 bits and 4 bytes a row.
    EXPECT_EQ(CDib::StoredLength(BITMAP{0, 10, 2, 0, 1, 3, nullptr}), 16u);  // 3 bits count as 4
}

TEST(Dib, CorruptArchivesAreRefusedBeforeAllocating)
{
    BYTE rows[12] = {};
    CDib d;
    d.AttachBitmap(CreateBitmap(17, 3, 1, 1, rows));
    std::vector<BYTE> good = Store(d);
    struct Case
    {
        const char* what;
        size_t offset;
        BYTE value;
        bool truncate;
    } cases[] = {
        {"length beyond the data", 3, 0x10, false},
        {"rows longer than the length", 16, 0x40, false},
        {"a height that needs more bytes", 12, 0x20, false},
        {"bits a pixel of no format", 22, 3, false},
        {"pixels cut short", 0, 0, true},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so one fault cannot hide another. For example, 0x20 at
        // offset 12 makes the height 32, which needs 128 bytes where 12 are stored.
        std::vector<BYTE> bad = good;
        if (c.truncate)
            bad.resize(bad.size() - 5);
        else
            bad[c.offset] = c.value;
        CMemFile file(bad.data(), static_cast<UINT>(bad.size()));
        CArchive ar(&file, CArchive::load);
        CDib back;
        EXPECT_THROW(back.Serialize(ar), CArchiveException) << c.what;
        EXPECT_EQ(back.GetSafeHandle(), nullptr) << c.what;
    }
}

TEST(Dib, ResourceBitmapWithItsColourTableAsPalette)
{
    // a 2 x 2 bitmap of 8 bits with three colours in use, as a bitmap resource holds it
    std::vector<BYTE> dib(40 + 3 * 4 + 8, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 2;
    dib[12] = 1;
    dib[14] = 8;
    dib[32] = 3;  // colours used
    // Each entry is stored as blue, green, red, reserved, so 0, 0, 255, 0 is red.
    const BYTE table[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue
    std::copy(table, table + 12, dib.begin() + 40);
    // Pixels begin after the header and table, 40 + 12 = 52. Two 8-bit pixels are padded to four
    // bytes, which puts the top row at px[4].
    BYTE* px = dib.data() + 52;
    px[0] = 0;  // bottom row: red, green
    px[1] = 1;
    px[4] = 2;  // top row: blue, red
    px[5] = 0;
    ResBuilder rb;
    rb.Entry(ResBuilder::Ord(2), ResBuilder::Ord(77), 0x409, dib);
    std::string error;
    auto module = CResourceModule::FromBytes(u"test", rb.bytes, error);
    ASSERT_TRUE(module) << error;
    HMODULE h = AdoptResourceModule(std::move(module));
    CDib d;
    ASSERT_TRUE(d.LoadResourceBitmap(h, MAKEINTRESOURCE(77)));
    EXPECT_EQ(d.GetBitmapInfo().bmWidth, 2);
    EXPECT_EQ(d.GetBitmapInfo().bmBitsPixel, 8);
    // The count comes from the colours-used field, not from the 256 entries that 8 bits could
    // address.
    EXPECT_EQ(d.GetPalette()->GetEntryCount(), 3);
    PALETTEENTRY e[3];
    d.GetPalette()->GetPaletteEntries(0, 3, e);
    EXPECT_EQ(e[2].peBlue, 255);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, d.m_hObject);
    // Rows are stored bottom up: (0,0) is px[4], index 2, blue, and (1,1) is px[1], index 1,
    // green.
    EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(mdc, 1, 1), RGB(0, 255, 0));
    SelectObject(mdc, old);
    DeleteDC(mdc);
    EXPECT_FALSE(d.LoadResourceBitmap(h, MAKEINTRESOURCE(78)));
    FreeResourceModule(h);
}

}  // namespace
