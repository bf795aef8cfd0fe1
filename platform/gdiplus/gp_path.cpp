// Paths and matrices.
#include "platform/gdiplus/gdiplus_internal.h"

#include <cmath>

namespace Gdiplus {

// The new path lives on the heap and belongs to the caller until it goes back through
// GdipDeletePath.
Status GdipCreatePath(FillMode mode, GpPath** path)
{
    if (!path) return InvalidParameter;
    auto* p = new GpPath;
    p->fill = mode;
    *path = p;
    return Ok;
}

// The copy takes geometry, fill mode and the open-figure flag together, so the clone can go on
// with a half-built figure without touching the source.
Status GdipClonePath(GpPath* path, GpPath** clone)
{
    if (!path || !clone) return InvalidParameter;
    *clone = new GpPath(*path);
    return Ok;
}

Status GdipDeletePath(GpPath* path)
{
    if (!path) return InvalidParameter;
    delete path;
    return Ok;
}

Status GdipResetPath(GpPath* path)
{
    if (!path) return InvalidParameter;
    path->p = QPainterPath();
    path->figureOpen = false;
    // A reset path goes back to alternate filling, whatever mode it was created with, so a caller
    // that needs another mode must set it again.
    path->fill = FillModeAlternate;
    return Ok;
}

// Counts Qt path elements: a move or a line is one and a cubic curve is three. A rectangle gives
// 5, one move and four lines.
Status GdipGetPointCount(GpPath* path, INT* count)
{
    if (!path || !count) return InvalidParameter;
    *count = path->p.elementCount();
    return Ok;
}

Status GdipSetPathFillMode(GpPath* path, FillMode mode)
{
    if (!path) return InvalidParameter;
    path->fill = mode;
    return Ok;
}

Status GdipGetPathFillMode(GpPath* path, FillMode* mode)
{
    if (!path || !mode) return InvalidParameter;
    *mode = path->fill;
    return Ok;
}

Status GdipStartPathFigure(GpPath* path)
{
    if (!path) return InvalidParameter;
    // Ends the figure by clearing the flag alone: no closing line is drawn, and the points already
    // added stay as they are.
    path->figureOpen = false;
    return Ok;
}

Status GdipClosePathFigure(GpPath* path)
{
    if (!path) return InvalidParameter;
    // Only an open figure gets a closing line. After a rectangle, ellipse, pie or polygon the flag
    // is already false, so closing again adds nothing.
    if (path->figureOpen) path->p.closeSubpath();
    path->figureOpen = false;
    return Ok;
}

Status GdipClosePathFigures(GpPath* path) { return GdipClosePathFigure(path); }

Status GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!path) return InvalidParameter;
    // Join has to come before lineTo, because lineTo draws from wherever the path currently ends.
    path->Join(QPointF(x1, y1));
    path->p.lineTo(x2, y2);
    return Ok;
}

Status GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2)
{
    return GdipAddPathLine(path, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}

Status GdipAddPathLine2(GpPath* path, const PointF* pts, INT n)
{
    // A single point is accepted: it goes through Join and the loop then adds no line.
    if (!path || !pts || n < 1) return InvalidParameter;
    path->Join(QPointF(pts[0].X, pts[0].Y));
    for (INT i = 1; i < n; ++i) path->p.lineTo(pts[i].X, pts[i].Y);
    return Ok;
}

Status GdipAddPathLine2I(GpPath* path, const Point* pts, INT n)
{
    if (!path || !pts || n < 1) return InvalidParameter;
    path->Join(QPointF(pts[0].X, pts[0].Y));
    for (INT i = 1; i < n; ++i) path->p.lineTo(pts[i].X, pts[i].Y);
    return Ok;
}

Status GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    if (!path || w <= 0 || h <= 0) return InvalidParameter;
    ArcInto(path->p, QRectF(x, y, w, h), start, sweep, path->figureOpen);
    // The figure stays open after an arc, so a following segment can continue it and
    // GdipClosePathFigure has something to close.
    path->figureOpen = true;
    return Ok;
}

Status GdipAddPathArcI(GpPath* path, INT x, INT y, INT w, INT h, REAL start, REAL sweep)
{
    return GdipAddPathArc(path, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h), start, sweep);
}

Status GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4)
{
    if (!path) return InvalidParameter;
    path->Join(QPointF(x1, y1));
    // The first point went through Join; the cubic takes the next two as control points and the
    // fourth as its end.
    path->p.cubicTo(x2, y2, x3, y3, x4, y4);
    return Ok;
}

Status GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL w, REAL h)
{
    if (!path) return InvalidParameter;
    path->p.addRect(QRectF(x, y, w, h));
    // The rectangle is a complete figure, so the flag is cleared and whatever comes next does not
    // continue from its corner.
    path->figureOpen = false;
    return Ok;
}

Status GdipAddPathRectangleI(GpPath* path, INT x, INT y, INT w, INT h)
{
    return GdipAddPathRectangle(path, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL w, REAL h)
{
    if (!path) return InvalidParameter;
    path->p.addEllipse(QRectF(x, y, w, h));
    path->figureOpen = false;
    return Ok;
}

Status GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT w, INT h)
{
    return GdipAddPathEllipse(path, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipAddPathPie(GpPath* path, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    if (!path || w <= 0 || h <= 0) return InvalidParameter;
    QRectF box(x, y, w, h);
    path->p.moveTo(box.center());
    // The path has just moved to the centre, so true is passed in place of the stored flag: the
    // arc continues from the centre. Closing afterwards draws the other straight edge back to it.
    ArcInto(path->p, box, start, sweep, true);
    path->p.closeSubpath();
    path->figureOpen = false;
    return Ok;
}

Status GdipAddPathPolygon(GpPath* path, const PointF* pts, INT n)
{
    if (!path || !pts || n < 3) return InvalidParameter;
    QPolygonF poly;
    for (INT i = 0; i < n; ++i) poly << QPointF(pts[i].X, pts[i].Y);
    path->p.addPolygon(poly);
    // addPolygon leaves its outline open, so the edge from the last point back to the first comes
    // from this call.
    path->p.closeSubpath();
    path->figureOpen = false;
    return Ok;
}

Status GdipAddPathPolygonI(GpPath* path, const Point* pts, INT n)
{
    // The points are read here, so they are checked here; a null path is caught by
    // GdipAddPathPolygon.
    if (!pts || n < 3) return InvalidParameter;
    std::vector<PointF> f;
    for (INT i = 0; i < n; ++i) f.push_back(PointF{static_cast<REAL>(pts[i].X), static_cast<REAL>(pts[i].Y)});
    return GdipAddPathPolygon(path, f.data(), n);
}

Status GdipAddPathPath(GpPath* path, const GpPath* add, BOOL connect)
{
    if (!path || !add) return InvalidParameter;
    // Connecting needs an open figure to connect from and at least one element to connect to.
    // connectPath then links the two with a line, while addPath keeps the added figures separate.
    if (connect && path->figureOpen && add->p.elementCount() > 0) {
        QPainterPath a = add->p;
        path->p.connectPath(a);
    } else {
        path->p.addPath(add->p);
    }
    path->figureOpen = add->figureOpen;
    return Ok;
}

Status GdipGetPathWorldBounds(GpPath* path, RectF* bounds, const GpMatrix* matrix, const GpPen* pen)
{
    if (!path || !bounds) return InvalidParameter;
    // The matrix is applied to a copy, so asking for bounds leaves the path itself as it was.
    QPainterPath p = matrix ? matrix->m.map(path->p) : path->p;
    QRectF r = p.boundingRect();
    if (pen) {
        // Half of the stroke lies on each side of the outline. Bounds of 10, 10, 20, 20 with a pen
        // of width 4 become 8, 8, 24, 24.
        qreal h = pen->width / 2;
        r.adjust(-h, -h, h, h);
    }
    *bounds = RectF{static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()), static_cast<REAL>(r.height())};
    return Ok;
}

Status GdipTransformPath(GpPath* path, GpMatrix* matrix)
{
    if (!path) return InvalidParameter;
    // A null matrix means no transformation and still returns Ok.
    if (matrix) path->p = matrix->m.map(path->p);
    return Ok;
}

Status GdipIsVisiblePathPoint(GpPath* path, REAL x, REAL y, GpGraphics*, BOOL* result)
{
    if (!path || !result) return InvalidParameter;
    *result = path->Filled().contains(QPointF(x, y));
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// Matrices: the platform's m11 m12 m21 m22 dx dy, row vectors like Qt's.

Status GdipCreateMatrix(GpMatrix** m)
{
    if (!m) return InvalidParameter;
    *m = new GpMatrix;
    return Ok;
}

Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** m)
{
    if (!m) return InvalidParameter;
    *m = new GpMatrix;
    (*m)->m.setMatrix(m11, m12, 0, m21, m22, 0, dx, dy, 1);
    return Ok;
}

Status GdipCloneMatrix(GpMatrix* m, GpMatrix** clone)
{
    if (!m || !clone) return InvalidParameter;
    *clone = new GpMatrix(*m);
    return Ok;
}

Status GdipDeleteMatrix(GpMatrix* m)
{
    if (!m) return InvalidParameter;
    delete m;
    return Ok;
}

Status GdipSetMatrixElements(GpMatrix* m, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    if (!m) return InvalidParameter;
    // The third column stays 0, 0, 1, which keeps the matrix affine; the translation sits in the
    // bottom row. All earlier contents are replaced.
    m->m.setMatrix(m11, m12, 0, m21, m22, 0, dx, dy, 1);
    return Ok;
}

// The caller's array needs room for six values, written in the same order GdipSetMatrixElements
// takes them.
Status GdipGetMatrixElements(const GpMatrix* m, REAL* e)
{
    if (!m || !e) return InvalidParameter;
    e[0] = static_cast<REAL>(m->m.m11());
    e[1] = static_cast<REAL>(m->m.m12());
    e[2] = static_cast<REAL>(m->m.m21());
    e[3] = static_cast<REAL>(m->m.m22());
    e[4] = static_cast<REAL>(m->m.dx());
    e[5] = static_cast<REAL>(m->m.dy());
    return Ok;
}

// With row vectors the left factor acts first, so append puts t after the existing matrix and
// prepend puts it before. For a scale by 2 and a translation by 10, x = 3 becomes 16 when the
// translation is appended and 26 when it is prepended.
static void Apply(GpMatrix* m, const QTransform& t, MatrixOrder order) { m->m = order == MatrixOrderAppend ? m->m * t : t * m->m; }

Status GdipTranslateMatrix(GpMatrix* m, REAL dx, REAL dy, MatrixOrder order)
{
    if (!m) return InvalidParameter;
    Apply(m, QTransform::fromTranslate(dx, dy), order);
    return Ok;
}

Status GdipScaleMatrix(GpMatrix* m, REAL sx, REAL sy, MatrixOrder order)
{
    if (!m) return InvalidParameter;
    Apply(m, QTransform::fromScale(sx, sy), order);
    return Ok;
}

Status GdipRotateMatrix(GpMatrix* m, REAL angle, MatrixOrder order)
{
    if (!m) return InvalidParameter;
    // Starts from the identity, so r is a pure rotation in degrees and Apply alone decides the
    // order.
    QTransform r;
    r.rotate(angle);
    Apply(m, r, order);
    return Ok;
}

Status GdipMultiplyMatrix(GpMatrix* m, const GpMatrix* other, MatrixOrder order)
{
    if (!m || !other) return InvalidParameter;
    Apply(m, other->m, order);
    return Ok;
}

Status GdipInvertMatrix(GpMatrix* m)
{
    if (!m) return InvalidParameter;
    bool ok = false;
    QTransform inv = m->m.inverted(&ok);
    // A singular matrix, such as a scale by 0 in x, has no inverse. The call fails before the
    // assignment, so m keeps its old value.
    if (!ok) return InvalidParameter;
    m->m = inv;
    return Ok;
}

Status GdipTransformMatrixPoints(GpMatrix* m, PointF* pts, INT n)
{
    if (!m || !pts || n < 0) return InvalidParameter;
    // The points are overwritten in place, and a count of 0 is a valid call that changes nothing.
    for (INT i = 0; i < n; ++i) {
        QPointF q = m->m.map(QPointF(pts[i].X, pts[i].Y));
        pts[i] = PointF{static_cast<REAL>(q.x()), static_cast<REAL>(q.y())};
    }
    return Ok;
}

}  // namespace Gdiplus
