// Records the test pictures of type 300 at build time with the drawing layer's own recorders:
// an enhanced metafile, the same drawing as a Windows metafile and as a placeable one.
//   praxium-record-pictures <folder>
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The shapes stay inside 100 x 50 units, the extent that the placeable header in main states.
void Draw(HDC dc)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(32, 80, 192));
    HBRUSH brush = ::CreateSolidBrush(RGB(232, 192, 64));
    // The former objects are kept so that they can be selected again below. GDI objects must not
    // be deleted while a device context still has them selected.
    HGDIOBJ op = ::SelectObject(dc, pen), ob = ::SelectObject(dc, brush);
    ::Rectangle(dc, 10, 10, 90, 40);
    ::Ellipse(dc, 20, 15, 50, 35);
    ::MoveToEx(dc, 0, 0, nullptr);
    ::LineTo(dc, 99, 49);
    ::SelectObject(dc, op);
    ::SelectObject(dc, ob);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
}

bool Write(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is reported here too, because writing to an unopened stream leaves it in an
    // error state.
    return static_cast<bool>(out);
}

void Put16(std::vector<BYTE>& o, unsigned v)
{
    // Low byte first, as metafiles store words: 1440 (0x05A0) becomes A0 05. Bits above the
    // sixteenth are dropped.
    o.push_back(static_cast<BYTE>(v));
    o.push_back(static_cast<BYTE>(v >> 8));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: praxium-record-pictures <folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    // The frame is given in hundredths of a millimetre.
    RECT frame{0, 0, 2500, 1250};  // 25 x 12.5 mm
    HDC emfDc = ::CreateEnhMetaFile(nullptr, nullptr, &frame, u"PRAXIUM\0Recorded test picture\0\0");
    if (!emfDc) return 1;
    Draw(emfDc);
    HENHMETAFILE emf = ::CloseEnhMetaFile(emfDc);
    // The call without a buffer returns the size, the next one copies the bits. A size of 0 leaves
    // the vector empty, which the check at the end catches.
    std::vector<BYTE> emfBytes(::GetEnhMetaFileBits(emf, 0, nullptr));
    ::GetEnhMetaFileBits(emf, static_cast<UINT>(emfBytes.size()), emfBytes.data());
    ::DeleteEnhMetaFile(emf);

    HDC wmfDc = ::CreateMetaFile(nullptr);
    if (!wmfDc) return 1;
    Draw(wmfDc);
    HMETAFILE wmf = ::CloseMetaFile(wmfDc);
    std::vector<BYTE> wmfBytes(::GetMetaFileBitsEx(wmf, 0, nullptr));
    ::GetMetaFileBitsEx(wmf, static_cast<UINT>(wmfBytes.size()), wmfBytes.data());
    ::DeleteMetaFile(wmf);

    // the placeable form: 100 x 50 units at 1440 units per inch before the same records
    std::vector<BYTE> placeable;
    Put16(placeable, ALDUS_PLACEABLE_KEY & 0xFFFF);
    Put16(placeable, ALDUS_PLACEABLE_KEY >> 16);
    for (unsigned v : {0u, 0u, 0u, 100u, 50u, 1440u, 0u, 0u}) Put16(placeable, v);
    // The checksum covers the ten words written so far, so it must come after them and before the
    // records.
    Put16(placeable, ::GdiPlaceableChecksum(placeable.data()));
    placeable.insert(placeable.end(), wmfBytes.begin(), wmfBytes.end());

    // Both recordings are checked before the first write. The placeable vector is no test for
    // this, since its header alone makes it non-empty.
    bool ok = !emfBytes.empty() && !wmfBytes.empty() && Write(dir + "/recorded.emf", emfBytes) &&
              Write(dir + "/recorded.wmf", wmfBytes) && Write(dir + "/recorded_placeable.wmf", placeable);
    return ok ? 0 : 1;
}
