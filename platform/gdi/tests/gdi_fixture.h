/*
 * Gives a test a memory device context with its own bitmap selected and filled, and reads the
 * result back as pixels. Row, Col and Count go through At and so GetPixel, which takes logical
 * coordinates: a mapping or clip region left on the context changes what they see. The destructor
 * puts the old bitmap back before it deletes anything.
 */
#pragma once
// A memory device context with a white colour bitmap, and pixel helpers.
#include "platform/gdi/cdc.h"

#include <gtest/gtest.h>

#include <string>

struct MemDC
{
    HDC hdc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    int w, h;
    MemDC(int width, int height, COLORREF fill = RGB(255, 255, 255)) : w(width), h(height)
    {
        // The screen context serves as the pattern, since a new memory context holds a monochrome
        // bitmap and would yield another one.
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        hdc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, w, h);
        DeleteDC(screen);
        old = SelectObject(hdc, bmp);
        Fill(fill);
    }
    ~MemDC()
    {
        SelectObject(hdc, old);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
    void Fill(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT rc{0, 0, w, h};
        FillRect(hdc, &rc, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetPixel(hdc, x, y); }
    // One row as text: '#' for pixels of colour c, '.' for others.
    std::string Row(int y, COLORREF c, int from = 0, int to = -1) const
    {
        std::string s;
        // A negative end means the full width; the end itself is excluded.
        if (to < 0) to = w;
        for (int x = from; x < to; ++x) s += At(x, y) == c ? '#' : '.';
        return s;
    }
    std::string Col(int x, COLORREF c, int from = 0, int to = -1) const
    {
        std::string s;
        if (to < 0) to = h;
        for (int y = from; y < to; ++y) s += At(x, y) == c ? '#' : '.';
        return s;
    }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += At(x, y) == c;
        return n;
    }
};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
