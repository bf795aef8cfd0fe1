#pragma once
// A drum scale: a fixed cursor line in the middle and a numbered scale sliding under it, so that
// the value under the cursor is the current one. Horizontal (numbers grow to the right) or
// vertical (numbers grow upwards). It only displays.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"

class CHotSlidingScale : public CHotspot
{
public:
    CHotSlidingScale();

    // A positive span and at least one major division.
    bool HasScale() const { return m_scale.Check() == nullptr; }

    void Serialize(CArchive& ar) override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    SlidingScaleFields m_scale;
    double m_value = 0.0;      // set by the instrument
    double m_lastDrawn = 0.0;  // what Draw showed last

private:
    void DrawHorizontal(GGraphics* g);
    void DrawVertical(GGraphics* g);
};
