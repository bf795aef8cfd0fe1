#pragma once
// A lamp style: the size and the colours of a round indicator lamp, lit and unlit. The skin
// carries an ordered list of them; a lamp uses one by index or owns one of its own.
#include "instruments/vidata.h"
#include "platform/mfc/object.h"

namespace Gdiplusplus {
class GGraphics;
}
using Gdiplusplus::GGraphics;

class CHotStatusInfo : public CObject
{
    DECLARE_SERIAL(CHotStatusInfo)

public:
    // Where one state is drawn inside a rectangle: the ellipse and the gradient centre.
    struct Geometry
    {
        LONG x, y, width, height;
        LONG centreX, centreY;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    CHotStatusInfo() = default;
    CHotStatusInfo(const CHotStatusInfo&) = default;
    CHotStatusInfo& operator=(const CHotStatusInfo&) = default;

    // The 13 values in record order, bare (the skin wraps them in an object record).
    void Serialize(CArchive& ar) override;

    const IndicatorLook& GetLook(BYTE state) const { return state ? m_lit : m_unlit; }
    Geometry GetGeometry(const RECT& r, BYTE state) const;
    // A gradient ellipse in the state's colours, outlined with the state's pen.
    void Draw(GGraphics* graphics, const RECT* r, BYTE state) const;

    friend bool operator==(const CHotStatusInfo& a, const CHotStatusInfo& b)
    {
        return a.m_size == b.m_size && a.m_lit == b.m_lit && a.m_unlit == b.m_unlit;
    }

    LONG m_size = 21;
    IndicatorLook m_lit{1, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 5, 5};
    IndicatorLook m_unlit{2, 0xFF000000, 0xFF1717FF, 0xFF000059, 7, 7};
};
