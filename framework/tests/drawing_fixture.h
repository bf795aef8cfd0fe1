/*
 * Gives a drawing test a bitmap of known size and colour that it can paint on and read back pixel
 * by pixel.
 */
#pragma once
// A memory device context with a white colour bitmap for the drawing tests.
#include "platform/gdi/cdc.h"

#include <gtest/gtest.h>

struct TestBitmapDC : CDC
{
    CBitmap bitmap;
    CGdiObject* old = nullptr;
    int w, h;
    TestBitmapDC(int width, int height, COLORREF fill = RGB(255, 255, 255)) : w(width), h(height)
    {
        CreateCompatibleDC(nullptr);
        // The bitmap's format is taken from the display, because one made compatible with a fresh
        // memory context would be monochrome.
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        bitmap.Attach(::CreateCompatibleBitmap(screen, w, h));
        ::DeleteDC(screen);
        old = SelectObject(&bitmap);
        FillSolidRect(0, 0, w, h, fill);
    }
    // The bitmap must leave the context before the member that owns it is destroyed.
    ~TestBitmapDC() override { SelectObject(old); }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += GetPixel(x, y) == c;
        return n;
    }
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v.push_back(GetPixel(x, y));
        return v;
    }
};
