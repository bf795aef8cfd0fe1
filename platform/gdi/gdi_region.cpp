// Regions and clipping.
#include "platform/gdi/gdi_internal.h"

namespace gdi_impl {

// Creates, combines and queries regions stored as QRegion behind handles, and maintains the clip
// of a device context. Region calls resolve their handles first and report a failure value when
// one does not resolve. The calls that change a clip share one path: start from the current clip
// or, without one, from the device bounds, combine, store the result and call ClipChanged. They
// then return the complexity of EffectiveClip, which is not necessarily that of the stored clip.
static int RegionType(const QRegion& r)
{
    // The empty test comes first because an empty region has no rectangles and would otherwise be
    // reported as complex.
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

static HRGN NewRegion(const QRegion& r)
{
    auto* o = new Region;
    o->rgn = r;
    return static_cast<HRGN>(Register(o));
}

// Sorts swapped corners and turns the exclusive right and bottom into QRect's inclusive ones.
// Box(10, 20, 0, 5) gives left 0, top 5, right 9, bottom 19, so 10 by 15 pixels. Equal edges give
// a right below left, which isValid rejects; callers rely on that to detect zero area.
static QRect Box(int l, int t, int r, int b)
{
    return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}

}  // namespace gdi_impl

using namespace gdi_impl;

HRGN CreateRectRgn(int l, int t, int r, int b)
{
    QRect box = Box(l, t, r, b);
    // A box without area still yields a real handle, to an empty region.
    return NewRegion(box.isValid() ? QRegion(box) : QRegion());
}

HRGN CreateRectRgnIndirect(const RECT* rc) { return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr; }

HRGN CreateEllipticRgn(int l, int t, int r, int b)
{
    QRect box = Box(l, t, r, b);
    return NewRegion(box.isValid() ? QRegion(box, QRegion::Ellipse) : QRegion());
}

HRGN CreateEllipticRgnIndirect(const RECT* rc)
{
    return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
{
    QRect box = Box(l, t, r, b);
    if (!box.isValid()) return NewRegion(QRegion());
    QPainterPath path;
    // w and h are the full width and height of the corner ellipse while addRoundedRect takes
    // radii, hence the halving; 2.0 keeps the half for odd sizes, so 5 gives 2.5.
    path.addRoundedRect(QRectF(box), w / 2.0, h / 2.0);
    return NewRegion(QRegion(path.toFillPolygon().toPolygon()));
}

HRGN CreatePolygonRgn(const POINT* pts, int n, int mode)
{
    if (!pts || n < 2) return nullptr;
    QPolygon poly(n);
    for (int i = 0; i < n; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    return NewRegion(QRegion(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode)
{
    if (!pts || !counts || polys <= 0) return nullptr;
    QPainterPath path;
    path.setFillRule(mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
        // Nothing has been registered yet, so returning here leaves no handle behind.
        if (counts[i] < 2) return nullptr;
        QPolygonF poly;
        for (int k = 0; k < counts[i]; ++k) poly << QPointF(p[k].x, p[k].y);
        path.addPolygon(poly);
        path.closeSubpath();
        // pts is one flat array: with counts {4, 3} the second polygon starts at pts[4].
        p += counts[i];
    }
    QRegion r;
    // toFillPolygons keeps subpaths with overlapping bounds in one polygon, so the fill rule sees
    // a hole together with its outline. The groups are then joined into one region.
    for (const QPolygonF& poly : path.toFillPolygons()) r ^= QRegion(poly.toPolygon(), path.fillRule());
    return NewRegion(r);
}

// dest must already be a region and receives the result. It may also be a or b, since the
// operators build a new QRegion before the assignment. b is ignored for RGN_COPY.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    Region* d = AsRegion(dest);
    Region* ra = AsRegion(a);
    Region* rb = AsRegion(b);
    if (!d || !ra) return ERROR;
    if (mode != RGN_COPY && !rb) return ERROR;
    switch (mode) {
    case RGN_AND:
        d->rgn = ra->rgn & rb->rgn;
        break;
    case RGN_OR:
        d->rgn = ra->rgn | rb->rgn;
        break;
    case RGN_XOR:
        d->rgn = ra->rgn ^ rb->rgn;
        break;
    case RGN_DIFF:
        d->rgn = ra->rgn - rb->rgn;
        break;
    case RGN_COPY:
        d->rgn = ra->rgn;
        break;
    default:
        // An unknown mode leaves dest as it was.
        return ERROR;
    }
    return RegionType(d->rgn);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    Region* ra = AsRegion(a);
    Region* rb = AsRegion(b);
    return ra && rb && ra->rgn == rb->rgn;
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    Region* r = AsRegion(rgn);
    if (!r) return ERROR;
    r->rgn.translate(dx, dy);
    return RegionType(r->rgn);
}

int GetRgnBox(HRGN rgn, RECT* rc)
{
    Region* r = AsRegion(rgn);
    if (!r || !rc) return ERROR;
    // QRect's right and bottom are the last pixels inside, so one is added to each: columns 0 to 9
    // are reported as 0 to 10. An empty region gives an all-zero rectangle.
    QRect b = r->rgn.boundingRect();
    *rc = r->rgn.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return RegionType(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    Region* r = AsRegion(rgn);
    return r && r->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN rgn, const RECT* rc)
{
    Region* r = AsRegion(rgn);
    if (!r || !rc) return FALSE;
    QRect box = Box(rc->left, rc->top, rc->right, rc->bottom);
    return box.isValid() && r->rgn.intersects(box);
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b)
{
    Region* o = AsRegion(rgn);
    if (!o) return FALSE;
    QRect box = Box(l, t, r, b);
    // Only the contents change; the handle stays valid.
    o->rgn = box.isValid() ? QRegion(box) : QRegion();
    return TRUE;
}

std::vector<RECT> GdiGetRegionRects(HRGN rgn)
{
    std::vector<RECT> v;
    Region* r = AsRegion(rgn);
    if (!r) return v;
    // A handle that does not resolve and an empty region both give an empty list.
    for (const QRect& q : r->rgn) v.push_back(RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1});
    return v;
}

// ---------------------------------------------------------------------------------------------
// Clipping. The clip region is kept in device pixels; rectangles given in logical units are
// mapped first.

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode)
{
    DC* dc = AsDC(hdc);
    if (!dc) return ERROR;
    dc->Rec("ExtSelectClipRgn", {mode}, {}, {}, rgn);
    Region* r = AsRegion(rgn);
    if (!r) {
        if (mode != RGN_COPY) return ERROR;
        dc->s.hasClip = false;  // a null region removes the clip
        dc->s.clip = QRegion();
        dc->ClipChanged();
        return RegionType(dc->EffectiveClip());
    }
    // Without a clip the whole surface counts as selected, so RGN_DIFF cuts a hole into the device
    // bounds.
    QRegion cur = dc->s.hasClip ? dc->s.clip : QRegion(dc->DeviceBounds());
    switch (mode) {
    case RGN_COPY:
        cur = r->rgn;
        break;
    case RGN_AND:
        cur &= r->rgn;
        break;
    case RGN_OR:
        cur |= r->rgn;
        break;
    case RGN_XOR:
        cur ^= r->rgn;
        break;
    case RGN_DIFF:
        cur -= r->rgn;
        break;
    default:
        // The clip is stored only after the switch, so an unknown mode leaves it unchanged.
        return ERROR;
    }
    dc->s.clip = cur;
    dc->s.hasClip = true;
    dc->ClipChanged();
    return RegionType(dc->EffectiveClip());
}

// Goes through RGN_COPY, so a null region removes the clip.
int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int l, int t, int r, int b)
{
    DC* dc = AsDC(hdc);
    if (!dc) return ERROR;
    dc->Rec("IntersectClipRect", {l, t, r, b}, {POINT{l, t}, POINT{r, b}});
    QRegion cur = dc->s.hasClip ? dc->s.clip : QRegion(dc->DeviceBounds());
    cur &= QRegion(dc->DevRect(l, t, r, b));
    dc->s.clip = cur;
    dc->s.hasClip = true;
    dc->ClipChanged();
    return RegionType(dc->EffectiveClip());
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b)
{
    DC* dc = AsDC(hdc);
    if (!dc) return ERROR;
    dc->Rec("ExcludeClipRect", {l, t, r, b}, {POINT{l, t}, POINT{r, b}});
    QRegion cur = dc->s.hasClip ? dc->s.clip : QRegion(dc->DeviceBounds());
    cur -= QRegion(dc->DevRect(l, t, r, b));
    dc->s.clip = cur;
    dc->s.hasClip = true;
    dc->ClipChanged();
    return RegionType(dc->EffectiveClip());
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    DC* dc = AsDC(hdc);
    if (!dc) return ERROR;
    dc->Rec("OffsetClipRgn", {dx, dy});
    // With no clip there is nothing to move, yet the call still reports the effective clip.
    if (dc->s.hasClip) {
        // The device length is given the sign of dx and flipped again when the axis is mirrored.
        int ddx = dc->DevLenX(dx) * (dx < 0 ? -1 : 1) * (dc->ScaleX() < 0 ? -1 : 1);
        int ddy = dc->DevLenY(dy) * (dy < 0 ? -1 : 1) * (dc->ScaleY() < 0 ? -1 : 1);
        dc->s.clip.translate(ddx, ddy);
        dc->ClipChanged();
    }
    return RegionType(dc->EffectiveClip());
}

int GetClipBox(HDC hdc, RECT* rc)
{
    DC* dc = AsDC(hdc);
    if (!dc || !rc) return ERROR;
    QRegion eff = dc->EffectiveClip();
    if (eff.isEmpty()) {
        *rc = RECT{};
        return NULLREGION;
    }
    QRect b = eff.boundingRect();
    // Both corners are mapped and then sorted, because a mirrored axis swaps them.
    POINT a = dc->ToLogical(POINT{b.left(), b.top()});
    POINT c = dc->ToLogical(POINT{b.right() + 1, b.bottom() + 1});
    *rc = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return RegionType(eff);
}

// Returns -1 for a bad handle, 0 without a clip (rgn is left alone) and 1 after copying. It copies
// the stored clip, in device pixels, and not the effective one.
int GetClipRgn(HDC hdc, HRGN rgn)
{
    DC* dc = AsDC(hdc);
    Region* r = AsRegion(rgn);
    if (!dc || !r) return -1;
    if (!dc->s.hasClip) return 0;
    r->rgn = dc->s.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    DC* dc = AsDC(hdc);
    // -1 is nonzero, so a caller that only tests for nonzero takes a bad context for a visible
    // point.
    if (!dc) return -1;
    return dc->EffectiveClip().contains(dc->Dev(x, y));
}

BOOL RectVisible(HDC hdc, const RECT* rc)
{
    DC* dc = AsDC(hdc);
    if (!dc || !rc) return FALSE;
    QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
    return !d.isEmpty() && dc->EffectiveClip().intersects(d);
}
