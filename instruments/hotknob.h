#pragma once
// Circular controls: the rotary knob the learner turns by dragging around its centre, and the
// picture knob that shows one frame of a strip, set by the instrument.
#include "instruments/interactiverecords.h"
#include "instruments/hotspot.h"
#include "platform/gdi/icon.h"

class CImageListRC;

class CHotKnob : public CHotspot
{
public:
    CHotKnob();
    ~CHotKnob() override;

    // The screen angle of a value in degrees, clockwise from the positive x axis. The minimum is
    // not subtracted: with a minimum of 0 the scale runs from 135 to 405 degrees.
    double ValueAngle(int value) const;
    // The value under a point (layout units), truncated and limited to the range.
    int ValueAt(int x, int y) const;
    // Takes the icon drawn in the middle and destroys the one it replaces (null for none).
    void SetIcon(HICON icon, BYTE width, BYTE height);
    HICON GetIcon() const { return m_icon; }
    BOOL IsDragging() const { return m_dragging != 0; }

    BOOL SetOrigin(int x, int y) override;
    // Value to the minimum; true when it changed.
    BOOL Reset() override;
    // Follows the mouse while a button is held.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    BYTE m_minorTicks = 1;
    BYTE m_majorTicks = 1;
    int m_majorStep = 50;
    int m_minorStep = 10;
    DWORD m_light = 0xFFF5F5F5;  // ARGB
    DWORD m_dark = 0xFFA9A9A9;
    DWORD m_outline = 0xFF000000;
    int m_outlineWidth = 1;  // also the number of dimple rings
    DWORD m_tickColour = 0xFF000000;
    BYTE m_dragging = 0;
    BYTE m_iconWidth = 0;
    BYTE m_iconHeight = 0;
    // Places the disc and the centre in the rectangle (Draw and the drag do it first).
    void Layout();
    RECT m_disc{};  // x, y, width, height
    POINT m_centre{};

private:
    HICON m_icon = nullptr;
};

class CHotBitmapKnob : public CHotspot
{
public:
    CHotBitmapKnob();
    ~CHotBitmapKnob() override;

    // Takes the strip through the image-list cache and sizes the control to one frame. A frame
    // count of 0, or a bitmap the module does not have, leaves the knob without a strip (it draws
    // nothing); false then.
    BOOL SetBitmap(DWORD bitmapId, DWORD frames);
    void SetFrame(DWORD frame) { m_knob.frame = frame; }
    DWORD GetFrame() const { return m_knob.frame; }
    const CImageListRC* GetImages() const { return m_images; }

    void Serialize(CArchive& ar) override;
    // The frame at the top-left corner; a frame outside the strip draws nothing.
    void Paint(CDC* dc, BOOL flag) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    BitmapKnobFields m_knob;

private:
    void ReleaseImages();
    CImageListRC* m_images = nullptr;
    WORD m_imagesId = 0;
};
