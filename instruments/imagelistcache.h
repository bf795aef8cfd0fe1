#pragma once
// The image lists the skin's button symbols and the tool buttons' pictures are cut from, shared
// among every control that draws from the same bitmap resource: a bitmap is loaded and cut once
// while any control uses it.
#include "platform/gdi/cdc.h"

#include <memory>

constexpr UINT ILD_NORMAL = 0x0;
constexpr UINT ILD_TRANSPARENT = 0x1;

// Images of one size side by side in a bitmap, with a mask colour that stays transparent.
class CImageListRC
{
public:
    CImageListRC() = default;
    CImageListRC(const CImageListRC&) = delete;
    CImageListRC& operator=(const CImageListRC&) = delete;
    ~CImageListRC();

    // From the bitmap resource of the current resource module; false when there is none.
    bool Create(WORD bitmapId, int imageWidth, int imageHeight, bool masked, COLORREF mask);
    int GetImageCount() const { return m_count; }
    SIZE GetImageSize() const { return SIZE{m_width, m_height}; }
    bool IsMasked() const { return m_masked; }
    COLORREF GetMaskColour() const { return m_mask; }
    // Draws an image with its top-left corner at the point; ILD_TRANSPARENT leaves the mask
    // colour out.
    BOOL Draw(CDC* dc, int image, POINT point, UINT style) const;

    LONG m_useCount = 0;

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_count = 0;
    bool m_masked = false;
    COLORREF m_mask = 0;
};

// The tool-button form: images are squares of the bitmap's height; height receives it.
CImageListRC* AcquireImageList(WORD bitmapId, int* height, COLORREF mask);
// The strip form: count images of the bitmap's width / count; masked lists leave magenta out.
CImageListRC* AcquireImageStrip(WORD bitmapId, int count, int* width, int* height, BOOL masked);
// One user less; the list goes with its last user.
void ReleaseImageList(WORD bitmapId);
// The number of lists held (for tests).
size_t ImageListCacheSize();
