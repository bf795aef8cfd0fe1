#pragma once
// Pictures on a face (an embedded image or a bitmap resource with its top-left colour
// transparent) and titled group frames. Neither reacts to the mouse.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"
#include "instruments/layoutreader.h"

#include <cstdint>
#include <memory>

class CDib;
namespace Gdiplusplus {
class GImage;
}

class CHotBitmap : public CHotspot
{
public:
    CHotBitmap();
    ~CHotBitmap() override;

    // The embedded image, or null.
    Gdiplusplus::GImage* GetImage() const { return m_image.get(); }
    // Replaces the embedded image by an image file's bytes (empty: none); false when the bytes
    // are no image the loader reads.
    bool SetImageBytes(std::vector<BYTE> bytes);

    void Serialize(CArchive& ar) override;
    // Right and bottom from the picture's own size.
    void RecalcRect() override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
    // The bitmap resource stretched into the rectangle with its top-left colour left out; grey
    // where the resource is missing.
    void Paint(CDC* dc, BOOL flag) override;

    BitmapFields m_bitmap;

private:
    // The resource of the current id, loaded once; null when it is missing.
    CDib* GetResourceBitmap();
    // The embedded image into the rectangle, its top-left colour left out when transparent.
    void DrawPicture(GGraphics* g, const RECT& dest);

    std::unique_ptr<Gdiplusplus::GImage> m_image;
    // The embedded image scaled to its device size (with the transparent colour left out), kept
    // until that size changes: scaling a large picture at every paint is slow.
    std::unique_ptr<Gdiplusplus::GImage> m_scaled;
    SIZE m_scaledSize{};
    BYTE m_scaledTransparent = 0;
    std::unique_ptr<CDib> m_resource;
    DWORD m_resourceId = 0;
    bool m_resourceTried = false;
};

class CHotGroupBox : public CHotspot
{
public:
    CHotGroupBox();

    void Serialize(CArchive& ar) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    GroupBoxFields m_group;
};
