#pragma once
// An offscreen picture to draw on and read pixels from, and saving it as PNG.
#include "framework/gdiplusplus.h"
#include "platform/gdi/cdc.h"

#include <string>

class Canvas
{
public:
    Canvas(int width, int height, COLORREF background = RGB(255, 255, 255)) : m_width(width), m_height(height)
    {
        m_dc.Attach(::CreateCompatibleDC(nullptr));
        // a bitmap compatible with a fresh memory context would be monochrome
        m_bitmap = ::CreateBitmap(width, height, 1, 32, nullptr);
        m_old = ::SelectObject(m_dc.GetSafeHdc(), m_bitmap);
        m_dc.FillSolidRect(0, 0, width, height, background);
    }
    ~Canvas()
    {
        ::SelectObject(m_dc.GetSafeHdc(), m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc.Detach());
    }
    CDC* DC() { return &m_dc; }
    COLORREF At(int x, int y) { return m_dc.GetPixel(x, y) & 0x00FFFFFF; }
    // Pixels that satisfy the test.
    template <class P>
    int Count(P test)
    {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (test(At(x, y))) ++n;
        return n;
    }
    bool SamePicture(Canvas& o)
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) != o.At(x, y)) return false;
        return true;
    }
    // Writes the picture as a PNG file; false when it cannot.
    bool SavePng(const std::u16string& path)
    {
        Gdiplusplus::GBitmap bmp(m_bitmap, nullptr);
        CLSID png{};
        if (!Gdiplusplus::GetEncoderClsid(Gdiplus::ImageFormatPNG, &png)) return false;
        return Gdiplus::GdipSaveImageToFile(bmp.Native(), path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }

private:
    int m_width, m_height;
    CDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};
