// The framework's device-context and drawing-object classes.
#include "platform/gdi/cdc.h"

#include "platform/gdi/gdi_internal.h"

#include <cstdlib>

using namespace gdi_impl;

namespace {

// a * b / c rounded half away from zero; 0 when c is 0
int MulDivRound(int a, int b, int c)
{
    if (c == 0) return 0;
    // The product is formed in 64 bits because two large ints would overflow an int; the quotient
    // must still fit an int for the cast at the end.
    long long n = static_cast<long long>(a) * b;
    long long q = n / c, r = n % c;
    // Division truncates toward zero, so the quotient moves one step outward when the remainder is
    // at least half of c: 7/2 gives 3 remainder 1 and becomes 4, -7/2 gives -3 remainder -1 and
    // becomes -4.
    if (r != 0 && 2 * std::llabs(r) >= std::llabs(static_cast<long long>(c))) q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

}  // namespace

// Each line pairs with the DECLARE_DYNAMIC in the class, and its second name must be the direct
// base for runtime type checks to follow the hierarchy.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

// ---------------------------------------------------------------------------------------------
// Drawing objects

CGdiObject::~CGdiObject()
{
    if (m_hObject) DeleteObject();
}

// Takes over h. A null handle is turned away before anything changes, so a failed create call
// leaves the object held so far in place.
BOOL CGdiObject::Attach(HGDIOBJ h)
{
    if (!h) return FALSE;
    // Attaching the handle that is already held must not delete it, hence the comparison.
    if (m_hObject && m_hObject != h) DeleteObject();
    m_hObject = h;
    if (Object* o = Lookup(h)) o->attached = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    // The back pointer is cleared only by the object it names; a wrapper made by FromHandle is not
    // recorded there.
    if (Object* o = Lookup(h))
        if (o->attached == this) o->attached = nullptr;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    // Detach runs first, while the record can still be looked up, so the handle is deleted with no
    // pointer back to this object.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h)
{
    Object* o = Lookup(h);
    if (!o) return nullptr;
    // An attached object wins over a wrapper, so code that created a pen gets its own CPen back.
    if (o->attached) return o->attached;
    if (!o->wrapper) {
        // The class has to match the handle type because the typed FromHandle versions downcast
        // the result without a check.
        switch (o->type) {
        case OBJ_PEN:
            o->wrapper = new CPen;
            break;
        case OBJ_BRUSH:
            o->wrapper = new CBrush;
            break;
        case OBJ_FONT:
            o->wrapper = new CFont;
            break;
        case OBJ_BITMAP:
            o->wrapper = new CBitmap;
            break;
        case OBJ_REGION:
            o->wrapper = new CRgn;
            break;
        case OBJ_PAL:
            o->wrapper = new CPalette;
            break;
        default:
            o->wrapper = new CGdiObject;
            break;
        }
        o->wrapper->m_hObject = h;
    }
    return o->wrapper;
}

CBrush::CBrush(CBitmap* bitmap) { CreatePatternBrush(bitmap); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap)
{
    return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h)
{
    return dc ? Attach(::CreateCompatibleBitmap(dc->m_hDC, w, h)) : FALSE;
}

// A null dc is passed on as a null handle, whereas CreateCompatibleBitmap refuses it.
BOOL CPalette::CreateHalftonePalette(CDC* dc) { return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr)); }

BOOL CFont::CreatePointFont(int pointSize10, LPCWSTR face, CDC* dc)
{
    LOGFONTW lf;
    lf.lfCharSet = DEFAULT_CHARSET;
    // lfHeight carries tenths of a point for the moment, 105 for 10.5 points;
    // CreatePointFontIndirect converts it.
    lf.lfHeight = pointSize10;
    if (face) {
        int n = 0;
        while (face[n] && n < LF_FACESIZE - 1) {
            lf.lfFaceName[n] = face[n];
            ++n;
        }
    }
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* plf, CDC* dc)
{
    if (!plf) return FALSE;
    // Works on a copy, so the caller's structure keeps its height in tenths of a point.
    LOGFONTW lf = *plf;
    // tenths of a point to logical units of the device (the screen without one)
    HDC hdc = dc ? (dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC) : nullptr;
    HDC screen = nullptr;
    if (!hdc) hdc = screen = ::CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    // 720 is 72 points per inch times ten: 120 tenths at 96 pixels per inch give 96 * 120 / 720 =
    // 16 pixels.
    POINT pt{0, MulDivRound(::GetDeviceCaps(hdc, LOGPIXELSY), lf.lfHeight, 720)};
    POINT org{0, 0};
    ::DPtoLP(hdc, &pt, 1);
    ::DPtoLP(hdc, &org, 1);
    // Subtracting the converted origin leaves a pure length, whatever origin the mapping has. The
    // negative sign asks the font mapper for character height instead of cell height.
    lf.lfHeight = -std::abs(pt.y - org.y);
    if (screen) ::DeleteDC(screen);
    return CreateFontIndirect(&lf);
}

// ---------------------------------------------------------------------------------------------
// Device contexts

CDC::~CDC()
{
    if (m_hDC) {
        DC* dc = AsDC(m_hDC);
        // A CDC made by FromHandle is not the attached one, so destroying it leaves the DC alone.
        if (dc && dc->attached == this) DeleteDC();
    }
}

CDC* CDC::FromHandle(HDC h)
{
    DC* dc = AsDC(h);
    if (!dc) return nullptr;
    if (dc->attached) return dc->attached;
    if (!dc->wrapper) {
        dc->wrapper = new CDC;
        dc->wrapper->m_hDC = dc->wrapper->m_hAttribDC = h;
        dc->wrapper->m_bPrinting = dc->technology == DT_RASPRINTER;
    }
    return dc->wrapper;
}

// Expects a CDC that holds no DC, since a previous handle is overwritten and not deleted. An
// unknown handle changes nothing.
BOOL CDC::Attach(HDC h)
{
    DC* dc = AsDC(h);
    if (!dc) return FALSE;
    m_hDC = m_hAttribDC = h;
    dc->attached = this;
    m_bPrinting = dc->technology == DT_RASPRINTER;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    if (DC* dc = AsDC(h))
        if (dc->attached == this) dc->attached = nullptr;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC()
{
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CGdiObject* CDC::SelectGdiObject(CGdiObject* obj)
{
    // Null covers both a missing argument and a CDC without a DC, so a caller cannot tell these
    // two apart.
    if (!obj || !m_hDC) return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, obj->m_hObject));
}

CGdiObject* CDC::SelectStockObject(int index)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CPalette* CDC::SelectPalette(CPalette* pal, BOOL forceBackground)
{
    if (!pal) return nullptr;
    return CPalette::FromHandle(::SelectPalette(m_hDC, static_cast<HPALETTE>(pal->m_hObject), forceBackground));
}

void CDC::LPtoDP(SIZE* s) const
{
    HDC h = m_hAttribDC ? m_hAttribDC : m_hDC;
    SIZE we{}, ve{};
    ::GetWindowExtEx(h, &we);
    ::GetViewportExtEx(h, &ve);
    // A size has no position, so only the extent ratio counts: 100 units with window extent 254
    // and viewport extent 96 become 38. The absolute value removes the sign of a flipped axis, and
    // a zero window extent yields 0.
    s->cx = std::abs(MulDivRound(s->cx, ve.cx, we.cx));
    s->cy = std::abs(MulDivRound(s->cy, ve.cy, we.cy));
}

void CDC::DPtoLP(SIZE* s) const
{
    HDC h = m_hAttribDC ? m_hAttribDC : m_hDC;
    SIZE we{}, ve{};
    ::GetWindowExtEx(h, &we);
    ::GetViewportExtEx(h, &ve);
    s->cx = std::abs(MulDivRound(s->cx, we.cx, ve.cx));
    s->cy = std::abs(MulDivRound(s->cy, we.cy, ve.cy));
}

void CDC::FillSolidRect(const RECT* rc, COLORREF c)
{
    // the background colour stays set to the fill colour afterwards, as callers expect
    ::SetBkColor(m_hDC, c);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rc, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF c)
{
    RECT rc{x, y, x + w, y + h};
    FillSolidRect(&rc, c);
}

void CDC::Draw3dRect(const RECT* rc, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight)
{
    // The top and left strips stop one short, leaving the top-right and bottom-left corners to the
    // second colour. For a 10 by 6 box at 0,0 the top covers x 0 to 8 and the right strip is x 9,
    // y 0 to 5.
    FillSolidRect(x, y, w - 1, 1, topLeft);
    FillSolidRect(x, y, 1, h - 1, topLeft);
    FillSolidRect(x + w - 1, y, 1, h, bottomRight);
    FillSolidRect(x, y + h - 1, w, 1, bottomRight);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const
{
    SIZE s{};
    ::GetTextExtentPoint32W(m_hAttribDC ? m_hAttribDC : m_hDC, text, count, &s);
    return s;
}

CSize CDC::GetOutputTextExtent(LPCWSTR text, int count) const
{
    SIZE s{};
    ::GetTextExtentPoint32W(m_hDC, text, count, &s);
    return s;
}

int CDC::GetTextFace(CString& face) const
{
    HDC h = m_hAttribDC ? m_hAttribDC : m_hDC;
    // The call without a buffer reports the size to allocate; the second call fills it and its
    // result trims the string.
    int n = ::GetTextFaceW(h, 0, nullptr);
    if (n <= 0) {
        face.Empty();
        return 0;
    }
    std::u16string buf(static_cast<size_t>(n), u'\0');
    int got = ::GetTextFaceW(h, n, buf.data());
    buf.resize(static_cast<size_t>(got));
    face = CString(buf);
    return got;
}

int CDC::StartDoc(LPCWSTR name)
{
    DOCINFOW di;
    di.lpszDocName = name;
    return ::StartDocW(m_hDC, &di);
}
