// Metafiles read by other programs: an enhanced and a placeable Windows metafile are written to
// the build folder and converted by Debian's readers (emf2svg, libwmf), and a picture of the
// playback beside the direct drawing is kept for a person to look at.
#include "platform/gdi/metafile.h"
#include "platform/gdi/qt_bridge.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kDir = std::string(PRAXIUM_BIN_DIR) + "/metafiles";

// Draws the one sample used for both metafiles and for the direct comparison. It depends on
// nothing but the context, and puts the old objects back before deleting its own.
void Picture(HDC dc)
{
    HBRUSH fill = CreateSolidBrush(RGB(255, 220, 0));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 160));
    HGDIOBJ ob = SelectObject(dc, fill);
    HGDIOBJ op = SelectObject(dc, pen);
    Rectangle(dc, 10, 10, 150, 90);
    Ellipse(dc, 170, 10, 290, 110);
    POINT wave[60];
    // The wave repeats every ten points: offsets run 0, -6, -12, -18, -24, then -30 back to -6, so
    // y swings between 150 and 120.
    for (int i = 0; i < 60; ++i) wave[i] = POINT{10 + i * 5, 150 + ((i % 10) < 5 ? -(i % 5) * 6 : -(5 - i % 5) * 6)};
    Polyline(dc, wave, 60);
    LOGFONTW lf;
    lf.lfHeight = -18;
    std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ of = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(160, 0, 0));
    TextOutW(dc, 20, 170, u"Voltage 5 V", 11);
    SelectObject(dc, of);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(font);
    DeleteObject(pen);
    DeleteObject(fill);
}

// The unit is 0.01 mm: 300 * 2540 / 96 = 7937.5 and 200 * 2540 / 96 = 5291.7, both cut to whole
// numbers.
const RECT kFrame{0, 0, 7937, 5291};  // 300 by 200 pixels at 96 dots per inch

void Write(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, so the searches in the tests then fail.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The shell's exit status is 0 when the tool is on the path. A missing tool leads to a skipped
// test and not to a failed one.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST(MetaFilesOutside, EnhancedMetafileIsReadByAnotherProgram)
{
    // The folder has to exist before Write, because an output stream does not create directories.
    QDir().mkpath(QString::fromStdString(kDir));
    // The description is two strings, each ended by a null, with one more null at the end, which
    // the literal itself supplies.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kFrame, u"Praxium\0Sample\0");
    Picture(dc);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // The first call, without a buffer, returns the size needed; the second fills the buffer.
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    std::string path = kDir + "/sample.emf";
    Write(path, bytes);

    // the played picture beside the one drawn directly
    QImage img(600, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    HDC idc = QtCreateImageDC(&img);
    Picture(idc);
    // The left 300 columns hold the direct drawing and the right 300 the playback, so pixel x is
    // compared with x + 300.
    RECT right{300, 0, 600, 200};
    PlayEnhMetaFile(idc, emf, &right);
    DeleteDC(idc);
    img.save(QString::fromStdString(kDir + "/played_beside_drawn.png"));
    int differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) differ += img.pixel(x, y) != img.pixel(x + 300, y);
    // One pixel in a hundred may differ: 60000 / 100 = 600.
    EXPECT_LE(differ, 300 * 200 / 100) << "antialiased text may differ at its edges";
    DeleteEnhMetaFile(emf);

    // A skip leaves the test at this point, so the playback comparison and the release of the
    // metafile are done before it.
    if (!Have("emf2svg-conv")) GTEST_SKIP() << "emf2svg is not installed";
    std::string svg = kDir + "/sample.emf.svg";
    // A result left by an earlier run must not satisfy the checks if the converter writes nothing.
    std::remove(svg.c_str());
    ASSERT_EQ(std::system(("emf2svg-conv -i " + path + " -o " + svg + " >/dev/null 2>&1").c_str()), 0);
    std::string text = ReadText(svg);
    EXPECT_NE(text.find("Voltage 5 V"), std::string::npos);
    EXPECT_NE(text.find("<ellipse"), std::string::npos);
    // RGB(255, 220, 0) in hexadecimal is FF, DC, 00.
    EXPECT_NE(text.find("#FFDC00"), std::string::npos) << "the brush colour";
}

TEST(MetaFilesOutside, PlaceableWindowsMetafileIsReadByAnotherProgram)
{
    QDir().mkpath(QString::fromStdString(kDir));
    HDC dc = CreateMetaFileW(nullptr);
    Picture(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<BYTE> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    // 300 by 200 logical units at 96 per inch
    BYTE head[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0xC8, 0x00, 96, 0, 0, 0, 0, 0};
    // The sum is taken once the size and resolution are in place. Its own word, bytes 20 and 21,
    // is filled in afterwards, low byte first.
    WORD sum = GdiPlaceableChecksum(head);
    head[20] = static_cast<BYTE>(sum & 0xFF);
    head[21] = static_cast<BYTE>(sum >> 8);
    // The placeable header goes in front of the ordinary metafile bytes, which do not contain it.
    std::vector<BYTE> file(head, head + 22);
    file.insert(file.end(), bits.begin(), bits.end());
    std::string path = kDir + "/sample.wmf";
    Write(path, file);

    if (!Have("wmf2svg")) GTEST_SKIP() << "libwmf's tools are not installed";
    std::string svg = kDir + "/sample.wmf.svg";
    std::remove(svg.c_str());
    ASSERT_EQ(std::system(("wmf2svg -o " + svg + " " + path + " >/dev/null 2>&1").c_str()), 0);
    std::string text = ReadText(svg);
    // libwmf writes the text character by character at its advances
    EXPECT_NE(text.find(">V</text>"), std::string::npos);
    // The colour is expected by name from this converter, where the enhanced metafile's converter
    // is expected to write #FFDC00.
    EXPECT_NE(text.find("fill:gold"), std::string::npos);
    EXPECT_NE(text.find("<ellipse"), std::string::npos);
    EXPECT_NE(text.find("<polyline"), std::string::npos);
}

}  // namespace
