// The whole test face in every skin with every display showing a value: the pictures a person
// looks at until the shell shows instrument windows.
#include "instruments/hotanalogmeter.h"
#include "instruments/hotlcd.h"
#include "instruments/hotlcdmatrix.h"
#include "instruments/hotprogress.h"
#include "instruments/hotslidingscale.h"
#include "instruments/hotvalue.h"
#include "instruments/layoutreader.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/gdi/metafile.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Opens one instrument window from a layout resource, gives its displays fixed values and draws
// the whole face, once per skin into a canvas saved as PNG and once into an enhanced metafile that
// an external converter turns into SVG. Both tests register the resources and apply a skin before
// the face is opened, then set the values, draw, and destroy the window. The skin manager is
// shared global state, so it is freed before a skin is applied and again at the end. The opener
// returns null when the layout resource cannot be found, which both tests check before going on.
CVIWindow* OpenTestFace()
{
    HMODULE module = RegisterInstrumentTestResources();
    HRSRC res = FindResource(module, MAKEINTRESOURCE(10999), MAKEINTRESOURCE(kLayoutResourceType));
    if (!res) return nullptr;
    auto span = ResourceBytes(module, res);
    // CMemFile works on the buffer it is given, so this copy must outlive the file and the
    // archive; it is declared before both.
    std::vector<BYTE> bytes(span.begin(), span.end());
    auto* w = new CVIWindow;
    w->CreateInstrumentWindow(nullptr);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    DWORD version;
    LayoutMasks masks;
    // Version and masks are not used again. The call moves the archive past the prefix, so that
    // LoadLayout starts at its own first byte.
    ReadLayoutPrefix(ar, version, masks);
    w->LoadLayout(ar);
    w->OnInitInstrument();
    w->OnLayoutLoaded();
    return w;
}

template <class T>
T* Find(CVIWindow* w, DWORD type, int id)
{
    // The cast is unchecked: type must belong to T. A null lookup result stays null, and
    // ShowValues dereferences at once, so the layout must hold each id used there.
    return static_cast<T*>(w->FindHotspotByType(type, id));
}

// What an instrument would show on the face.
void ShowValues(CVIWindow* w)
{
    auto* meter = Find<CHotAnalogMeter>(w, kHotAnalogMeter, 800);
    meter->m_meter.range1Shown = 1;
    meter->m_meter.range1From = 0;
    meter->m_meter.range1To = 1.5;
    meter->m_meter.range1Colour = 0xB900A000;
    meter->SetValue(5.2);
    auto* small = Find<CHotLcdMatrix>(w, kHotLcdMatrix, 810);
    small->SetLine(0, u"123");
    auto* matrix = Find<CHotLcdMatrix>(w, kHotLcdMatrix, 811);
    matrix->SetLine(0, u"U = 12.35 V");
    matrix->SetLineFormat(1, u"f = %d Hz", 1000);
    matrix->SetLine(2, u"25\u00DF C \u007E OK");
    auto* lcd = Find<CHotLCD>(w, kHotLCD, 830);
    lcd->ShowText(u"12.50 JHL");
    lcd->PrintText(0, 2, u"ABCDEFGHI 0123456789");
    lcd->PrintText(0, 4, u"<=> ?@ +-*/");
    Find<CHotLCD>(w, kHotLCD, 831)->ShowWord(1234);
    // Fields set directly request no repaint; the pictures come from a DrawFace call made
    // afterwards.
    Find<CHotValue>(w, kHotValue, 820)->m_value.value = 12.346;
    Find<CHotSlidingScale>(w, kHotSlidingScale, 840)->m_value = 37.5;
    Find<CHotSlidingScale>(w, kHotSlidingScale, 841)->m_value = 2.5;
    Find<CHotProgress>(w, kHotProgress, 850)->SetPos(60);
    Find<CHotProgress>(w, kHotProgress, 851)->SetPos(40);
    Find<CHotSlider>(w, kHotSlider, 860)->SetPos(70);
}

TEST(FacePictures, EverySkinShowsEveryDisplayWithItsValue)
{
    RegisterPraxiumResources();
    const std::string folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/instruments-screenshots";
    // Creates missing parents as well and accepts a folder left from an earlier run.
    std::filesystem::create_directories(folder);
    for (const char16_t* skin : {u"BLUE", u"BLUEFLAT", u"GRAY", u"GRAYFLAT", u"YELLOW"}) {
        SCOPED_TRACE(CString(skin).ToUtf8());
        FreeSkinManager();
        GetSkinManager()->ApplySkin(skin);
        CVIWindow* w = OpenTestFace();
        ASSERT_NE(w, nullptr);
        // A type absent from the layout would leave the picture incomplete without any drawing
        // error.
        for (DWORD type : {kHotAnalogMeter, kHotLcdMatrix, kHotLCD, kHotValue, kHotSlidingScale, kHotProgress, kHotSlider,
                           kHotBitmap, kHotGroupBox})
            EXPECT_NE(w->GetHotspots().FindFirstOfType(type), nullptr) << type;
        ShowValues(w);
        const CRect face(0, 0, 700, 790);
        Canvas picture(face.Width(), face.Height());
        w->DrawFace(picture.DC(), face);
        // the lit dots of the dot-matrix LCD are in the skin's lit colour
        const COLORREF lit = GetSkinManager()->m_dotLit & 0x00FFFFFF;
        // The match is exact, so blended pixels do not count. The top byte was masked off because
        // a plain RGB pixel has zero there.
        EXPECT_GT(picture.Count([&](COLORREF c) { return c == lit; }), 100);
        const std::string file = folder + "/displays-" + CString(skin).ToUtf8() + ".png";
        EXPECT_TRUE(picture.SavePng(CString(file.c_str()).str()));
        // The window object goes with the window, so w must not be used after this call.
        w->DestroyWindow();
        AfxPumpPendingMessages();
    }
    FreeSkinManager();
}

// The face exported as an enhanced metafile and read by Debian's converter keeps its framed
// edges and background: both are written as filled rectangles, which the converter draws.
TEST(FacePictures, ExportedFaceKeepsItsEdgesInAnotherReader)
{
    if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg is not installed";
    RegisterPraxiumResources();
    FreeSkinManager();
    GetSkinManager()->ApplySkin(u"GRAY");
    CVIWindow* w = OpenTestFace();
    ASSERT_NE(w, nullptr);
    ShowValues(w);
    const CRect face(0, 0, 700, 790);
    // The frame is in units of 0.01 mm at 96 dots per inch: 700 * 2540 / 96 gives 18520 and 790 *
    // 2540 / 96 gives 20902.
    const RECT frame{0, 0, 700 * 2540 / 96, 790 * 2540 / 96};
    // Without a file name the metafile stays in memory. The description is two strings, each ended
    // by a zero, and the literal's own terminator closes the list.
    HDC rec = ::CreateEnhMetaFileW(nullptr, nullptr, &frame, u"Praxium\0Face\0");
    ASSERT_NE(rec, nullptr);
    w->DrawFace(CDC::FromHandle(rec), face);
    HENHMETAFILE emf = ::CloseEnhMetaFile(rec);
    w->DestroyWindow();
    AfxPumpPendingMessages();
    FreeSkinManager();
    ASSERT_NE(emf, nullptr);
    // With no buffer the call returns the size needed; the second call copies the bytes.
    std::vector<BYTE> bytes(::GetEnhMetaFileBits(emf, 0, nullptr));
    ::GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    ::DeleteEnhMetaFile(emf);
    const std::string folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/instruments-screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/face-GRAY.emf", svg = path + ".svg";
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // converter opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An SVG left from an earlier run could otherwise be read as this run's result.
    std::remove(svg.c_str());
    ASSERT_EQ(std::system(("emf2svg-conv -i " + path + " -o " + svg + " >/dev/null 2>&1").c_str()), 0);
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    auto hex = [](COLORREF c) {
        // Seven characters and the terminator fill the eight bytes exactly.
        char b[8];
        std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
        return std::string(b);
    };
    // the colours of raised and sunken edges
    for (int colour : {COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT})
        EXPECT_NE(text.find("fill=\"" + hex(::GetSysColor(colour))), std::string::npos) << hex(::GetSysColor(colour));
}

}  // namespace
