/*
 * Stores and restores a lamp style, and turns a rectangle into the place of its ellipse and
 * gradient centre.
 */
#include "instruments/hotstatusinfo.h"

IMPLEMENT_SERIAL(CHotStatusInfo, CObject, 1)

void CHotStatusInfo::Serialize(CArchive& ar)
{
    SerializeValue(ar, m_size);
    CheckStoredRange(ar, m_size, 0, kMaxFaceExtent);
    SerializeLook(ar, m_lit);
    SerializeLook(ar, m_unlit);
}

CHotStatusInfo::Geometry CHotStatusInfo::GetGeometry(const RECT& r, BYTE state) const
{
    const IndicatorLook& l = GetLook(state);
    const LONG p = l.penWidth;
    // The unlit default, pen 2 and offset 7, in a 21 by 21 square at 0,0 gives a 17 by 17 ellipse
    // at 2,2 centred on 7,7.
    return Geometry{r.left + p, r.top + p, (r.right - r.left) - 2 * p, (r.bottom - r.top) - 2 * p,
                    r.left + l.offsetX, r.top + l.offsetY};
}
