/*
 * Does integer arithmetic on points, sizes and rectangles, first as free functions over the plain
 * platform structs, then as value classes derived from those structs. The free functions check
 * their pointers, and all but the tests write through the first one. CRect's members of the same
 * name forward to them, so both layers give the same results. A rectangle is empty when right <=
 * left or bottom <= top, and that one test steers intersection and union.
 */
#pragma once
// Points, sizes and rectangles of the framework, and the platform's rectangle functions.
// CRect keeps the platform's conventions: right and bottom are exclusive, nothing is
// normalised unless asked.
#include "platform/win32/types.h"

#include <algorithm>

inline BOOL SetRect(RECT* r, int l, int t, int rr, int b)
{
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
inline BOOL SetRectEmpty(RECT* r)
{
    if (!r) return FALSE;
    *r = RECT{};
    return TRUE;
}
inline BOOL CopyRect(RECT* d, const RECT* s)
{
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
// An extent of zero or less on either axis counts as empty, so the unnormalised {10, 0, 5, 5} is
// empty although its fields are not zero. A null pointer counts as empty too.
inline BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
inline BOOL PtInRect(const RECT* r, POINT p)
{
    // The far edges are outside: in {0, 0, 10, 10} the point (0, 0) is in and (10, 5) is not. Two
    // rectangles sharing an edge therefore do not both claim a point on it.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
inline BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
inline BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
inline BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r) return FALSE;
    // Both sides move, so the width grows by 2 * dx. Negative amounts shrink and can cross the
    // edges: {10, 10, 20, 20} with dx = -6 gets left 16 and right 14, which is unnormalised.
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
// Empty result (all zero) when the two do not overlap; returns whether they do.
inline BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b)
{
    if (!d || !a || !b) return FALSE;
    // Takes the larger near edges and the smaller far ones: {0, 0, 10, 10} and {5, 5, 20, 20} give
    // {5, 5, 10, 10}. Rectangles that merely touch give zero width and count as not overlapping.
    // The result is complete before d is written, so d may be a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *d = RECT{};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
// An empty rectangle does not take part.
inline BOOL UnionRect(RECT* d, const RECT* a, const RECT* b)
{
    if (!d || !a || !b) return FALSE;
    // Both tests come before the first write to d, which may be a or b. Empty inputs must be left
    // out because their coordinates would stretch the result: {0, 0, 0, 0} with {50, 50, 60, 60}
    // gives the second, not {0, 0, 60, 60}.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *d = RECT{};
        return FALSE;
    }
    if (ea) {
        *d = *b;
        return TRUE;
    }
    if (eb) {
        *d = *a;
        return TRUE;
    }
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    return TRUE;
}

class CSize : public SIZE
{
public:
    CSize() noexcept = default;
    CSize(int x, int y) noexcept : SIZE{x, y} {}
    CSize(SIZE s) noexcept : SIZE(s) {}
    // Explicit, like CPoint(SIZE), so that points and sizes convert into each other only on
    // request and overloads taking either stay unambiguous.
    explicit CSize(POINT p) noexcept : SIZE{p.x, p.y} {}
    bool operator==(SIZE o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(SIZE o) const { return !(*this == o); }
    void operator+=(SIZE o)
    {
        cx += o.cx;
        cy += o.cy;
    }
    void operator-=(SIZE o)
    {
        cx -= o.cx;
        cy -= o.cy;
    }
    CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
    CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    void SetSize(int x, int y)
    {
        cx = x;
        cy = y;
    }
};

class CPoint : public POINT
{
public:
    CPoint() noexcept = default;
    CPoint(int x0, int y0) noexcept : POINT{x0, y0} {}
    CPoint(POINT p) noexcept : POINT(p) {}
    explicit CPoint(SIZE s) noexcept : POINT{s.cx, s.cy} {}
    void SetPoint(int x0, int y0)
    {
        x = x0;
        y = y0;
    }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    bool operator==(POINT o) const { return x == o.x && y == o.y; }
    bool operator!=(POINT o) const { return !(*this == o); }
    void operator+=(SIZE s) { Offset(s); }
    void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
    void operator+=(POINT p) { Offset(p); }
    void operator-=(POINT p) { Offset(-p.x, -p.y); }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    // The difference of two points is a distance, hence a CSize: (5, 7) - (2, 3) is 3 by 4.
    // Subtracting a SIZE gives a point instead.
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

class CRect : public RECT
{
public:
    CRect() noexcept = default;
    CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    CRect(const RECT& r) noexcept : RECT(r) {}
    // A null pointer gives the all-zero rectangle.
    CRect(const RECT* r) noexcept : RECT(r ? *r : RECT{}) {}
    // Because right and bottom are exclusive, position plus size needs no correction: (10, 20) and
    // 30 by 40 give {10, 20, 40, 60}.
    CRect(POINT p, SIZE s) noexcept : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    CRect(POINT tl, POINT br) noexcept : RECT{tl.x, tl.y, br.x, br.y} {}

    // Negative when the rectangle is not normalised.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // The reference is a view of left and top inside this rectangle, so writing through it moves
    // that corner alone and changes the size. It relies on CPoint adding nothing to POINT's two
    // fields.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division drops the half: {0, 0, 5, 5} has its centre at (2, 2).
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // The leading :: is needed in these forwarders; without it the name would find the member
    // itself.
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than empty: {5, 5, 5, 5} is empty but not null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    BOOL EqualRect(const RECT* r) const { return ::EqualRect(this, r); }

    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRect(POINT tl, POINT br) { ::SetRect(this, tl.x, tl.y, br.x, br.y); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    // A null source leaves this rectangle unchanged.
    void CopyRect(const RECT* r) { ::CopyRect(this, r); }

    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void InflateRect(SIZE s) { ::InflateRect(this, s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Here r holds four margins, not a position, and must not be null.
    void InflateRect(const RECT* r) { InflateRect(r->left, r->top, r->right, r->bottom); }
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(SIZE s) { ::InflateRect(this, -s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }
    void DeflateRect(const RECT* r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
    void OffsetRect(SIZE s) { ::OffsetRect(this, s.cx, s.cy); }
    void MoveToX(int x)
    {
        // The right edge comes first, while Width() can still see the old left: {10, 0, 30, 5}
        // moved to 100 gets right 120, then left 100. In the other order the width would change.
        right = x + Width();
        left = x;
    }
    void MoveToY(int y)
    {
        bottom = y + Height();
        top = y;
    }
    void MoveToXY(int x, int y)
    {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect()
    {
        // The axes are swapped independently: {10, 0, 5, 5} becomes {5, 0, 10, 5}. Until then the
        // emptiness and point tests treat such a rectangle as holding nothing.
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }

    bool operator==(const RECT& r) const { return left == r.left && top == r.top && right == r.right && bottom == r.bottom; }
    bool operator!=(const RECT& r) const { return !(*this == r); }
    void operator+=(POINT p) { OffsetRect(p); }
    void operator+=(SIZE s) { OffsetRect(s); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
    // This rectangle is both operand and destination; without an overlap it ends up all zero.
    void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
    void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
    CRect operator+(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    CRect operator-(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    CRect operator&(const RECT& o) const
    {
        // The call below writes r on every path, zeroes included, so r needs no initial value.
        CRect r;
        ::IntersectRect(&r, this, &o);
        return r;
    }
    CRect operator|(const RECT& o) const
    {
        CRect r;
        ::UnionRect(&r, this, &o);
        return r;
    }
};
