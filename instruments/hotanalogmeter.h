#pragma once
// A needle meter: a dial with a scale arc, major and minor ticks with numbers, two coloured
// ranges, two face texts, a glass highlight and a needle with its pivot cap. It only displays.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"

#include <memory>
#include <vector>

namespace Gdiplusplus {
class GBitmap;
}

class CHotAnalogMeter : public CHotspot
{
public:
    enum class Shape { Quadrant, HalfCircle, Circle };
    struct Geometry
    {
        Shape shape;
        POINT pivot;
        int radius;
        float dial[4];  // x, y, width, height
    };

    CHotAnalogMeter();

    // Stores the value; true when the needle moved by more than a thousandth of the span
    // divided by the multiplier.
    BOOL SetValue(double value);
    double GetValue() const { return m_meter.value; }
    // The pivot, radius and dial of the angles and the control's size (control coordinates);
    // sets the circular field.
    Geometry ComputeGeometry();
    const CRect& GetFaceRect() const { return m_face; }
    // The screen angle of a value (degrees clockwise from the positive x axis).
    double ScreenAngle(double value) const;
    // The needle's screen angle: the value times the multiplier, held to the scale.
    double NeedleAngle() const;
    // The scale can be drawn: a positive step and multiplier and a maximum above the minimum.
    bool HasScale() const;

    // The parts of a drawing, in control coordinates: the dial (face, rim, scale, ranges, texts,
    // glass) and on top of it the needle with its pivot. Draw keeps the dial in a picture and
    // draws it again only when the meter's fields or size change.
    void DrawDial(GGraphics* graphics, const Geometry& geometry);
    void DrawNeedle(GGraphics* graphics, const Geometry& geometry);

    void Serialize(CArchive& ar) override;
    void OnLoaded() override;
    BOOL SetOrigin(int x, int y) override;
    BOOL Reset() override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    AnalogMeterFields m_meter;

    // Pixels per 100 mm of the screen, read once; equal when the screen gives no size.
    static void GetScreenResolution(int* x, int* y);

    CHotAnalogMeter(const CHotAnalogMeter&) = delete;
    ~CHotAnalogMeter() override;

private:
    // What the kept dial was drawn from: the fields without the value, the size and the scale.
    std::vector<BYTE> DialKey(float scale) const;

    std::unique_ptr<Gdiplusplus::GBitmap> m_dial;
    std::vector<BYTE> m_dialKey;
    double m_lastShown = 0.0;
    CRect m_face;
    int m_resX = 100, m_resY = 100;
};
