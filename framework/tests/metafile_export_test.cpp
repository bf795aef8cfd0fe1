// Enhanced and Windows metafiles of the class library, the clipboard guard, the export formats
// with their stored forms, the picture-size dialog and the page setup.
#include "framework/enhmetafile.h"
#include "framework/exportformat.h"
#include "framework/metafile.h"
#include "framework/pagelayoutdialog.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/dialog.h"
#include "resources/praxium/ids/framework_export.h"
#include "resources/praxium/ids/framework_misc.h"

#include "ui_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

// Builds expected binary data by appending values low byte first. Both calls return the object, so
// a whole record can be written as one chain in field order, and b then holds the exact bytes to
// compare or load.
struct Le
{
    std::vector<BYTE> b;
    Le& u16(unsigned v)
    {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
        return *this;
    }
    // The low word goes first, then the high one: 0x9AC6CDD7 ends up as D7 CD C6 9A.
    Le& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
};

// A file that cannot be opened gives an empty vector, just like an empty file, so an empty result
// does not tell the two apart.
std::vector<BYTE> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

// The process id keeps test processes that run side by side from writing to the same file. Whoever
// writes the file also has to remove it.
std::string TempPath(const char* name) { return "/tmp/praxium_mf_" + std::to_string(getpid()) + "_" + name; }

// A plain Windows metafile: one rectangle.
std::vector<BYTE> PlainWmf()
{
    Le e;
    // The header counts in 16-bit words: 9 for itself, 7 for the rectangle and 3 for the end
    // record, 19 words or 38 bytes in total. The later 7 is the size of the largest record. Adding
    // a record means changing both the sum and, if it is longer, that maximum.
    e.u16(1).u16(9).u16(0x300).u32(9 + 7 + 3).u16(0).u32(7).u16(0);
    // A rectangle record stores its corners backwards: bottom 720, right 1440, top 0, left 0.
    e.u32(7).u16(0x041B).u16(720).u16(1440).u16(0).u16(0);
    // The end record has a size of 3 words and function 0; a reader stops here.
    e.u32(3).u16(0);
    return e.b;
}

// Puts the 22-byte placeable header in front of the plain metafile. The box starts at 0,0, and its
// size in inches is right / inch by bottom / inch.
std::vector<BYTE> Placeable(unsigned right, unsigned bottom, unsigned inch)
{
    Le h;
    h.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(right).u16(bottom).u16(inch).u32(0);
    WORD sum = 0;
    // The checksum is the XOR of the ten words before it. The loop has to run while h holds
    // exactly those 20 bytes, so the sum is appended afterwards.
    for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<WORD>(h.b[i] | h.b[i + 1] << 8);
    h.u16(sum);
    std::vector<BYTE> w = PlainWmf();
    h.b.insert(h.b.end(), w.begin(), w.end());
    return h.b;
}

class MetaFiles : public UiTest
{
};

TEST_F(MetaFiles, PlaceableFileOfAHundredByFiftyMillimetres)
{
    CMetaFile mf(100, 50);
    CMetaFileDC* dc = mf.CreateDC();
    ASSERT_NE(dc, nullptr);
    dc->Rectangle(0, 0, 100, 50);
    // Closing the recording context is what produces the metafile handle, so this has to come
    // before GetHandle and SaveAs.
    mf.Close(dc);
    ASSERT_NE(mf.GetHandle(), nullptr);
    std::string path = TempPath("p.wmf");
    ASSERT_TRUE(mf.SaveAs(CString::FromUtf8(path), TRUE));
    std::vector<BYTE> file = ReadAll(path);
    std::remove(path.c_str());
    // key, handle, box 0 0 5670 2835, 1440 per inch, reserved
    Le h;
    // The expected box follows 56.7 units per millimetre: 100 mm gives 5670 and 50 mm gives 2835.
    h.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(5670).u16(2835).u16(1440).u32(0);
    // The zero words of the header leave an XOR unchanged, so just the two halves of the key, the
    // box size and the units per inch appear here.
    WORD sum = 0xCDD7 ^ 0x9AC6 ^ 5670 ^ 2835 ^ 1440;
    h.u16(sum);
    // Has to be an ASSERT: with a shorter file the range of 22 bytes below would run past the end
    // of the vector.
    ASSERT_GE(file.size(), 22u);
    EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 22), h.b);
    // The first call, without a buffer, returns the size needed; the second one fills the buffer.
    // What follows the placeable header in the file must be these bytes and nothing more.
    std::vector<BYTE> bits(GetMetaFileBitsEx(mf.GetHandle(), 0, nullptr));
    GetMetaFileBitsEx(mf.GetHandle(), static_cast<UINT>(bits.size()), bits.data());
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 22, file.end()), bits);
    // the picture record for the clipboard: anisotropic, hundredths of millimetres
    HGLOBAL pict = mf.GetMetaFilePict();
    auto* mp = static_cast<METAFILEPICT*>(GlobalLock(pict));
    EXPECT_EQ(mp->mm, MM_ANISOTROPIC);
    // The extents are in hundredths of a millimetre, so 100 mm is 10000 and 50 mm is 5000.
    EXPECT_EQ(mp->xExt, 10000);
    EXPECT_EQ(mp->yExt, 5000);
    // The record carries a metafile of its own, not the handle mf still holds. It therefore has to
    // be deleted separately, and before the block is freed, because GlobalFree knows nothing of
    // the handle stored inside.
    EXPECT_NE(mp->hMF, mf.GetHandle());
    DeleteMetaFile(mp->hMF);
    GlobalFree(pict);
}

TEST_F(MetaFiles, APictureTooLargeForThePlaceableBoxIsRefused)
{
    BYTE head[22];
    // The edges are 16-bit values. At 56.7 units per millimetre 1155 mm gives 65489, which still
    // fits, while 1156 mm would give about 65545, above 65535.
    EXPECT_TRUE(CMetaFile::PlaceableHeader(1155, 10, head));
    // The right edge sits at offset 10, after the key (4 bytes), the handle, left and top (2 bytes
    // each), low byte first.
    EXPECT_EQ(head[10] | head[11] << 8, 65489);
    EXPECT_FALSE(CMetaFile::PlaceableHeader(1156, 10, head));
    CMetaFile mf(1200, 100);
    std::string path = TempPath("big.wmf");
    // The refusal comes with a message and leaves no content at the path, so a caller never finds
    // half a picture there.
    EXPECT_FALSE(mf.SaveAs(CString::FromUtf8(path), TRUE));
    EXPECT_EQ(LastBox(), CString(u"The picture is too large for a Windows metafile (at most 1155 mm)."));
    EXPECT_TRUE(ReadAll(path).empty());
}

TEST_F(MetaFiles, LoadingTheThreeKindsOfPicture)
{
    // One object takes the three kinds in turn, so each load also has to replace the picture
    // before it. The description shows which kind was recognised.
    CEnhMetaFile emf;
    // 1440 units at 1440 per inch are one inch, or 2540 hundredths of a millimetre; 720 units are
    // half of that, 1270.
    std::vector<BYTE> p = Placeable(1440, 720, 1440);
    ASSERT_NE(emf.LoadFromMemory(p.data(), p.size()), nullptr);
    EXPECT_EQ(emf.GetDescription(), CString(u"WMF - Aldus Format"));
    EXPECT_EQ(emf.GetFrameHimetric().right, 2540);
    EXPECT_EQ(emf.GetFrameHimetric().bottom, 1270);
    EXPECT_EQ(emf.GetFrameHimetric().left, 0);

    std::vector<BYTE> plain = PlainWmf();
    ASSERT_NE(emf.LoadFromMemory(plain.data(), plain.size()), nullptr);
    EXPECT_EQ(emf.GetDescription(), CString(u"Windows 3.x MetaFile"));
    // A plain metafile states no size of its own, so its frame is expected to be the whole screen.
    SIZE screen = GdiGetScreenSize();
    EXPECT_EQ(emf.GetFramePixels().right, screen.cx);
    EXPECT_EQ(emf.GetFramePixels().bottom, screen.cy);

    RECT frame{0, 0, 5080, 2540};
    // The description is two strings, each ended by a null, and a further null closes the list.
    // The literal writes one null at its end and the compiler adds the last, so dropping the
    // written one would leave the list unterminated.
    CEnhMetaFileDC* dc = emf.CreateDC(frame, nullptr, u"Praxium\0Chart\0");
    ASSERT_NE(dc, nullptr);
    dc->Ellipse(0, 0, 50, 50);
    emf.CloseDC();
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf.GetHandle(), 0, nullptr));
    GetEnhMetaFileBits(emf.GetHandle(), static_cast<UINT>(bytes.size()), bytes.data());
    CEnhMetaFile again;
    ASSERT_NE(again.LoadFromMemory(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(again.GetDescription().Left(7), CString(u"Praxium"));
    // The frame must survive the trip through raw bytes unchanged. 5080 hundredths of a millimetre
    // are two inches, hence about 192 pixels below, with a little room for rounding.
    EXPECT_EQ(again.GetFrameHimetric().right, 5080);
    // 96 pixels over 2540 hundredths of a millimetre, through the screen's size in millimetres
    EXPECT_NEAR(again.GetFramePixels().right, 192, 2);
}

TEST_F(MetaFiles, ShortOrDamagedPicturesAreRefused)
{
    CEnhMetaFile emf;
    std::vector<BYTE> p = Placeable(1440, 720, 1440);
    struct Case
    {
        const char* what;
        std::vector<BYTE> data;
        size_t size;
    };
    // With zero units per inch the box cannot be turned into a size, as that would need a division
    // by zero.
    std::vector<BYTE> noScale = Placeable(1440, 720, 0);
    std::vector<BYTE> plain = PlainWmf();
    RECT frame{0, 0, 100, 100};
    // Besides supplying the enhanced test data, this leaves emf holding a valid picture when the
    // loop starts.
    emf.CreateDC(frame)->Rectangle(0, 0, 10, 10);
    emf.CloseDC();
    std::vector<BYTE> enh(GetEnhMetaFileBits(emf.GetHandle(), 0, nullptr));
    GetEnhMetaFileBits(emf.GetHandle(), static_cast<UINT>(enh.size()), enh.data());
    // The sizes cut each kind in a different place. The placeable data has 60 bytes and loses 2;
    // the plain one has 38 and loses exactly its 6-byte end record; 8 bytes do not even cover the
    // 18-byte header.
    std::vector<Case> cases = {
        {"enhanced, shorter than its size", enh, enh.size() - 4},
        {"placeable, shorter than its size", p, p.size() - 2},
        {"placeable without units per inch", noScale, noScale.size()},
        {"plain, shorter than its size", plain, plain.size() - 6},
        {"a few bytes", plain, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // the bytes end where the data ends: a copy of exactly that length
        std::vector<BYTE> exact(c.data.begin(), c.data.begin() + static_cast<long>(c.size));
        EXPECT_EQ(emf.LoadFromMemory(exact.data(), exact.size()), nullptr);
        // A failed load must also drop the picture held before. The first case proves this, since
        // emf still holds the rectangle then; the later ones start out empty.
        EXPECT_EQ(emf.GetHandle(), nullptr);
    }
}

TEST_F(MetaFiles, SavingAnEmptyPictureCreatesAnEmptyFile)
{
    CEnhMetaFile emf;
    std::string path = TempPath("empty.emf");
    {
        // The old content makes a save that leaves the file alone visible, because "old" would
        // still be there. The block closes the stream before the save begins.
        std::ofstream junk(path);
        junk << "old";
    }
    EXPECT_TRUE(emf.SaveToFile(CString::FromUtf8(path), TRUE));
    EXPECT_TRUE(ReadAll(path).empty());
    // whatever the extension, the file holds the enhanced picture's bytes
    RECT frame{0, 0, 1000, 1000};
    emf.CreateDC(frame)->Rectangle(1, 1, 20, 20);
    emf.CloseDC();
    std::string wmfPath = TempPath("asked.wmf");
    EXPECT_TRUE(emf.SaveToFile(CString::FromUtf8(wmfPath), TRUE));
    std::vector<BYTE> file = ReadAll(wmfPath);
    // An enhanced metafile has its signature, a space followed by "EMF", at offset 40, so 44 bytes
    // are needed to reach its end.
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(file[40], 0x20);
    EXPECT_EQ(file[41], 'E');
    std::remove(path.c_str());
    std::remove(wmfPath.c_str());
    // The folder does not exist, so the save has to report failure through its result. With FALSE
    // as second argument no message box may appear, which the last check confirms.
    EXPECT_FALSE(emf.SaveToFile(u"/nonexistent-folder/x.emf", FALSE));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MetaFiles, ClipboardTakesThePictureOnceAndGivesItInBothForms)
{
    CEnhMetaFile emf;
    RECT frame{0, 0, 2540, 2540};
    CEnhMetaFileDC* dc = emf.CreateDC(frame);
    CBrush red(RGB(255, 0, 0));
    RECT all{0, 0, 96, 96};
    dc->FillRect(&all, &red);
    emf.CloseDC();
    // Copying gives the picture away: the handle is null afterwards, and a second copy fails for
    // want of a picture.
    EXPECT_TRUE(emf.CopyToClipboard(TRUE, nullptr));
    EXPECT_EQ(emf.GetHandle(), nullptr);
    EXPECT_FALSE(emf.CopyToClipboard(TRUE, nullptr));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
    // Handles from GetClipboardData stay the property of the clipboard. They are read while it is
    // open and not deleted here, unlike the record from GetMetaFilePict.
    auto back = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ASSERT_NE(back, nullptr);
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(back, sizeof h, &h);
    EXPECT_EQ(h.rclFrame.right, 2540);
    HGLOBAL pict = GetClipboardData(CF_METAFILEPICT);
    ASSERT_NE(pict, nullptr);
    auto* mp = static_cast<METAFILEPICT*>(GlobalLock(pict));
    EXPECT_EQ(mp->mm, MM_ANISOTROPIC);
    EXPECT_EQ(mp->xExt, 2540);
    EXPECT_NE(GetMetaFileBitsEx(mp->hMF, 0, nullptr), 0u);
    CloseClipboard();

    // a Windows metafile put on the clipboard comes back as an enhanced one
    CMetaFile wmf(50, 20);
    CMetaFileDC* wdc = wmf.CreateDC();
    wdc->Rectangle(0, 0, 10, 10);
    wmf.Close(wdc);
    EXPECT_TRUE(wmf.CopyToClipboard(TRUE, nullptr));
    EXPECT_EQ(wmf.GetHandle(), nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto conv = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    // The header is read before the clipboard closes, and the result is checked after. An ASSERT
    // that failed in between would return at once and leave the clipboard open for the tests that
    // follow.
    bool converted = conv && GetEnhMetaFileHeader(conv, sizeof h, &h);
    CloseClipboard();
    ASSERT_TRUE(converted);
    // The size in millimetres survives the conversion: 50 by 20 mm becomes 5000 by 2000
    // hundredths.
    EXPECT_EQ(h.rclFrame.right, 5000);
    EXPECT_EQ(h.rclFrame.bottom, 2000);
    EXPECT_FALSE(wmf.CopyToClipboard(TRUE, nullptr));
    EXPECT_EQ(LastBox(), CString(u"Not enough memory to copy clipboard."));
}

TEST_F(MetaFiles, ClipboardGuardAndText)
{
    {
        CClipboard c;
        // The guard ends with this block and releases the clipboard, but the text stays there for
        // the next guard to read.
        ASSERT_TRUE(c.SetText(u"kept"));
    }
    {
        CClipboard c;
        // An empty text is refused before the clipboard is touched, so it does not wipe out the
        // text stored above.
        EXPECT_FALSE(c.SetText(CString()));
        EXPECT_FALSE(c.IsOpen());  // nothing opened for an empty text
        CString t;
        // Reading opens the clipboard through the guard, which keeps it until the block ends. That
        // is why OpenClipboard fails inside the block and succeeds right after it.
        EXPECT_TRUE(c.GetText(t));
        EXPECT_EQ(t, CString(u"kept"));
        // while this guard holds the clipboard, nobody else opens it
        EXPECT_FALSE(OpenClipboard(nullptr));
    }
    EXPECT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
}

TEST_F(MetaFiles, RecordingContextAnswersFromItsAttributeContext)
{
    CEnhMetaFile emf;
    RECT frame{0, 0, 1000, 1000};
    CEnhMetaFileDC* dc = emf.CreateDC(frame);
    // The frame is just 10 mm wide, yet visibility and clip box are expected to answer as for the
    // screen. A context that merely records has no surface of its own to ask.
    RECT big{-100000, -100000, 100000, 100000};
    EXPECT_TRUE(dc->RectVisible(&big));
    RECT box;
    EXPECT_NE(dc->GetClipBox(&box), ERROR);
    SIZE screen = GdiGetScreenSize();
    EXPECT_EQ(box.right, screen.cx);
    EXPECT_TRUE(dc->PtVisible(10, 10));
    // destroying the object while it records throws the recording away
}

// ---- export formats

std::vector<BYTE> Store(const std::function<void(CArchive&)>& f)
{
    // The memory file has to outlive the archive, which writes its buffered data into it on Close.
    // Reading before that could miss the end.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        f(ar);
        ar.Close();
    }
    // Writing left the position at the end, so without the rewind the read would return nothing.
    mem.SeekToBegin();
    std::vector<BYTE> out(static_cast<size_t>(mem.GetLength()));
    mem.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

void Load(const std::vector<BYTE>& bytes, const std::function<void(CArchive&)>& f)
{
    CMemFile mem;
    mem.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    // The archive reads from the current position, which stands behind the last byte just written.
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    f(ar);
}

class Export : public UiTest
{
};

TEST_F(Export, StoredFormsOfBothVersions)
{
    CExport ex;
    auto* bmp = new CExportFormatBmp(IDS_METAFILE_FILTER);
    auto* wmf = new CExportFormatWmf(IDS_METAFILE_FILTER);
    ex.Add(bmp);
    ex.Add(wmf);
    // Both formats are changed after Add through the same pointers, and the changes show in the
    // stored bytes: the list refers to these objects and holds no copies.
    ex.m_nDestination = 1;
    ex.m_nFormat = 1;
    bmp->m_strPath = u"a";
    wmf->m_nWidth = 200;
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { ex.Serialize(ar); });
    // version, destination, index; per format: version 2, width, height, then version 1 and
    // the path as a framework string (one byte of length, then the text, UTF-16 marked)
    Le e;
    e.u32(1).u32(1).u32(1);
    e.u32(2).u32(400).u32(350).u32(1);
    // The path bytes come from the archive's own string output, so this test pins the order of the
    // fields without repeating the string encoding.
    std::vector<BYTE> pathBytes = Store([](CArchive& ar) { ar << CString(u"a"); });
    e.b.insert(e.b.end(), pathBytes.begin(), pathBytes.end());
    e.u32(2).u32(200).u32(150).u32(1);
    std::vector<BYTE> empty = Store([](CArchive& ar) { ar << CString(); });
    e.b.insert(e.b.end(), empty.begin(), empty.end());
    EXPECT_EQ(bytes, e.b);

    // The stored data names no format types, so the reader must add the same kinds in the same
    // order before loading. Otherwise sizes and paths would land in the wrong format.
    CExport back;
    back.Add(new CExportFormatBmp(IDS_METAFILE_FILTER));
    back.Add(new CExportFormatWmf(IDS_METAFILE_FILTER));
    Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_nDestination, 1);
    EXPECT_EQ(back.m_nFormat, 1);
    EXPECT_EQ(back.m_formats[0]->m_strPath, CString(u"a"));
    EXPECT_EQ(static_cast<CExportFormatWmf*>(back.m_formats[1])->m_nWidth, 200);

    // version 1: the size only, the path stays as it was
    Le v1;
    // The data ends after version, width and height. An attempt to read a path from it would run
    // past the end.
    v1.u32(1).u32(77).u32(66);
    CExportFormatBmp old(IDS_METAFILE_FILTER);
    old.m_strPath = u"kept";
    Load(v1.b, [&](CArchive& ar) { old.Serialize(ar); });
    EXPECT_EQ(old.m_nWidth, 77);
    EXPECT_EQ(old.m_nHeight, 66);
    EXPECT_EQ(old.m_strPath, CString(u"kept"));
}

TEST_F(Export, NamesAndExtensionsAndTextWriters)
{
    CExportFormatWmf f(IDS_METAFILE_FILTER);  // "Metafiles (*.wmf)|*.wmf|All Files|*.*|"
    // The name is the filter text before the first bar, and the extension is taken from the first
    // pattern without its "*.".
    EXPECT_EQ(GetName(f), CString(u"Metafiles (*.wmf)"));
    EXPECT_EQ(GetDefaultExtension(f), CString(u"wmf"));
    std::basic_ostringstream<char16_t, CTextTraits> out;
    InsertCString(out, u"U/V");
    WriteTab(out);
    InsertCString(out, u"I/A");
    WriteCrLf(out);
    // The stream's string has other character traits than std::u16string, so the two do not
    // compare directly; it is rebuilt from its data and length.
    EXPECT_EQ(std::u16string(out.str().data(), out.str().size()), std::u16string(u"U/V\tI/A\r\n"));
}

TEST_F(Export, PictureSizeLimits)
{
    struct Step
    {
        int kind;
        const char* width;
        const char16_t* message;  // null: accepted
    };
    // Kind 0 is a size in pixels, accepted from 10 to 1000, and kind 1 a size in millimetres, from
    // 10 to 320. The steps try both ends of each range, values just outside and a text that is no
    // number.
    std::vector<Step> steps = {
        {1, "9", u"The number is too small. Cannot be smaller than 10."},
        {0, "1001", u"The number is too big. Cannot be greater than 1000."},
        {1, "321", u"The number is too big. Cannot be greater than 320."},
        {1, "320", nullptr},
        {0, "1000", nullptr},
        {0, "10", nullptr},
        {1, "10", nullptr},
        {0, "1x", u"Invalid character(s) in number."},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.width);
        // The boxes of the step before must go, or the check for an accepted size would see an old
        // message.
        boxes.clear();
        bool stayed = false;
        AfxSetModalHook([&](HWND h) {
            ::SetDlgItemText(h, IDC_EXPORT_WIDTH, CString::FromUtf8(s.width));
            ::SendMessage(h, WM_COMMAND, IDOK, 0);
            // SendMessage returns once OK has been handled, so a dialog still visible here has
            // refused the input. It then needs a Cancel, or DoModal would never return; this is
            // why a refused step ends with IDCANCEL.
            stayed = ::IsWindow(h) && ::IsWindowVisible(h);
            if (stayed) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        CExpSizeDialog dlg(s.kind, 50, 60);
        INT_PTR r = dlg.DoModal();
        AfxSetModalHook(nullptr);
        if (s.message) {
            EXPECT_EQ(r, IDCANCEL);
            EXPECT_EQ(LastBox(), CString(s.message));
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(dlg.m_nWidth, atoi(s.width));
            EXPECT_EQ(dlg.m_nHeight, 60);
        }
    }
    // a format takes the size only with OK
    CExportFormatWmf f(IDS_METAFILE_FILTER);
    // The height is typed in and then cancelled, so the format must keep its 150.
    AfxSetModalHook([](HWND h) {
        ::SetDlgItemText(h, IDC_EXPORT_HEIGHT, u"99");
        ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
    });
    f.EditOptions(nullptr);
    EXPECT_EQ(f.m_nHeight, 150);
    AfxSetModalHook([](HWND h) {
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_EXPORT_WIDTH)), CString(u"150"));
        ::SetDlgItemText(h, IDC_EXPORT_HEIGHT, u"99");
        ::PostMessage(h, WM_COMMAND, IDOK, 0);
    });
    f.EditOptions(nullptr);
    AfxSetModalHook(nullptr);
    EXPECT_EQ(f.m_nHeight, 99);
}

TEST_F(Export, PictureSizeDialogsAsAPersonSeesThem)
{
    // kept in the build folder for a person to look at
    std::string dir = std::string(PRAXIUM_BIN_DIR) + "/../screenshots";
    std::system(("mkdir -p " + dir).c_str());
    for (int kind : {0, 1}) {
        bool saved = false;
        std::string path = dir + (kind == 0 ? "/picture_size_pixels.png" : "/picture_size_mm.png");
        AfxSetModalHook([&](HWND h) {
            // The picture is taken while the dialog is up. The Cancel is posted, not sent, and so
            // is handled after this hook has returned.
            saved = AfxSaveWindowImage(h, CString::FromUtf8(path));
            ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        // The sizes match the starting values of the two export formats tested above: 400 by 350
        // pixels, and 150 by 150 for the metafile.
        CExpSizeDialog dlg(kind, kind == 0 ? 400 : 150, kind == 0 ? 350 : 150);
        dlg.DoModal();
        AfxSetModalHook(nullptr);
        EXPECT_TRUE(saved);
    }
}

TEST_F(Export, PageSetupShowsMillimetresAndKeepsCentimetres)
{
    CString shown;
    // Returning true stands for OK. The answer is left untouched, so the margins must come back
    // exactly as they went in: 2.5 cm is shown as 25 mm and returns as 2.5.
    AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer&) {
        if (r.kind == CString(u"pagesetup")) shown = r.initial;
        return true;
    });
    CPageLayoutDialog dlg;
    dlg.m_dLeft = dlg.m_dTop = dlg.m_dRight = dlg.m_dBottom = 2.5;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, CString(u"25 25 25 25"));
    EXPECT_DOUBLE_EQ(dlg.m_dLeft, 2.5);
    EXPECT_DOUBLE_EQ(dlg.m_dBottom, 2.5);
    // a new choice comes back in centimetres and the printer stays the application's
    AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer& a) {
        // The order is left, top, right, bottom in millimetres, so 12.5 becomes a bottom margin of
        // 1.25 cm.
        a.files = {CString(u"10 20 15 12.5")};
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_DOUBLE_EQ(dlg.m_dLeft, 1.0);
    EXPECT_DOUBLE_EQ(dlg.m_dTop, 2.0);
    EXPECT_DOUBLE_EQ(dlg.m_dBottom, 1.25);
    HGLOBAL names = nullptr;
    AfxGetPrinterDeviceDefaults(nullptr, &names);
    EXPECT_FALSE(AfxDevNamesDevice(names).IsEmpty());
    GlobalFree(names);
    // Returning false stands for Cancel, and the margin set beforehand must stay at 3.
    AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer&) { return false; });
    dlg.m_dLeft = 3;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_DOUBLE_EQ(dlg.m_dLeft, 3.0);
    AfxSetCommonDialogHook(nullptr);
}

}  // namespace
