/*
 * Wraps GDI handles in C++ objects that delete them when they go out of scope. The create methods
 * of the drawing objects and of CDC pass a new handle to Attach, which records the C++ object in
 * the handle's record so that FromHandle can find it again. CDC then selects those objects and
 * forwards drawing to its output handle, while measuring calls go to the attribute handle and fall
 * back to the output one. Selecting returns the object replaced; select that one back before
 * destroying the new one, because GDI does not expect an object to be deleted while a DC uses it.
 */
#pragma once
// The framework's device-context and drawing-object classes over the handle interface.
//
// Handles that the classes did not create are wrapped on demand (FromHandle, SelectObject):
// such a wrapper belongs to the handle and lives until the handle is deleted, so a pointer
// returned by SelectObject stays valid while the object exists.
#include "platform/gdi/gdi.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/object.h"

// CFont, CBitmap and CPalette take a CDC pointer before the class is defined, so their methods
// that read its handles have their bodies in cdc.cpp.
class CDC;

// Holds at most one handle; null means empty. The destructor deletes whatever is held, so call
// Detach first when the handle must outlive the object.
class CGdiObject : public CObject
{
    DECLARE_DYNAMIC(CGdiObject)

public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    // Two objects with the same handle would both delete it, so copying is ruled out.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Assigning this directly bypasses the record that Attach and Detach maintain, and FromHandle
    // would then not return this object.
    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Lets the object stand where a GDI function wants a handle. Ownership stays here, so do not
    // delete the result.
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    // Hands the handle to the caller, who then has to delete it; this object is empty afterwards.
    HGDIOBJ Detach();
    // Returns FALSE when nothing is held. The emptied object can be filled again by another create
    // call.
    BOOL DeleteObject();
    // The size and buffer must suit the kind of object held, such as a LOGPEN for a pen. The
    // result is the number of bytes stored, 0 on failure.
    int GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
    UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
    BOOL CreateStockObject(int index);
    BOOL UnrealizeObject() { return m_hObject != nullptr; }

    // The wrapper of a handle: the object attached to it, or one made for it.
    static CGdiObject* FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject
{
    DECLARE_DYNAMIC(CPen)

public:
    CPen() = default;
    // A constructor cannot report failure; if the pen could not be made, m_hObject stays null and
    // GetSafeHandle shows it.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    CPen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr)
    {
        CreatePen(style, width, brush, styleCount, styles);
    }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    // The style combines pen type, dash, cap and join flags. The array gives dash and gap lengths
    // and belongs to PS_USERSTYLE; other styles need the defaults of 0 and null.
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr)
    {
        return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush,
                                     static_cast<DWORD>(styleCount), styles));
    }
    BOOL CreatePenIndirect(const LOGPEN* lp) { return Attach(::CreatePenIndirect(lp)); }
    // Suits pens made from a plain style, width and colour; one made from a LOGBRUSH is described
    // by an EXTLOGPEN, which GetExtLogPen reads.
    int GetLogPen(LOGPEN* lp) const { return GetObject(sizeof(LOGPEN), lp); }
    int GetExtLogPen(EXTLOGPEN* lp) const { return GetObject(sizeof(EXTLOGPEN), lp); }
    // The downcast holds for wrappers because they are built by handle type; an object attached to
    // a pen handle must likewise be a CPen.
    static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
};

// Known by name only at this point, so the CBrush methods that read the bitmap's handle are
// defined in cdc.cpp.
class CBitmap;

class CBrush : public CGdiObject
{
    DECLARE_DYNAMIC(CBrush)

public:
    CBrush() = default;
    // Explicit, because a COLORREF is a plain integer and any number could otherwise turn into a
    // brush silently.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    explicit CBrush(CBitmap* bitmap);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
    BOOL CreatePatternBrush(CBitmap* bitmap);
    // Takes the system colour as it is now; a later change of the colour scheme does not reach
    // this brush. The brush is a new one owned by this object, not the shared system brush.
    BOOL CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
    int GetLogBrush(LOGBRUSH* lb) const { return GetObject(sizeof(LOGBRUSH), lb); }
    static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
};

class CFont : public CGdiObject
{
    DECLARE_DYNAMIC(CFont)

public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
    // A positive height means the cell height and a negative one the character height, both in
    // logical units; 0 lets the font mapper choose a default.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCWSTR face)
    {
        return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    // A font of the size in tenths of a point on the device (the screen when null).
    BOOL CreatePointFont(int pointSize10, LPCWSTR face, CDC* dc = nullptr);
    // Here lfHeight is read as tenths of a point, not as logical units, so 90 asks for 9 points.
    // The result depends on the mapping of dc at the time of the call.
    BOOL CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
    static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
};

class CBitmap : public CGdiObject
{
    DECLARE_DYNAMIC(CBitmap)

public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // GDI expects each row of bits padded to a 16-bit boundary. With null bits the pixels start
    // out undefined.
    BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits)
    {
        return Attach(::CreateBitmap(w, h, planes, bpp, bits));
    }
    BOOL CreateBitmapIndirect(const BITMAP* bm) { return Attach(::CreateBitmapIndirect(bm)); }
    // Pass the DC that will finally show the picture: a fresh memory DC holds a 1 by 1 monochrome
    // bitmap, and a bitmap compatible with it is monochrome too.
    BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
    int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
    // Copies at most count bytes of raw pixel rows and returns how many were copied, so the buffer
    // must hold count bytes.
    DWORD GetBitmapBits(DWORD count, void* bits) const
    {
        return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(count), bits));
    }
    DWORD SetBitmapBits(DWORD count, const void* bits)
    {
        return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits));
    }
    // This is a size in tenths of a millimetre that a program may store with the bitmap, not its
    // pixel size; GetBitmap gives the pixels.
    CSize GetBitmapDimension() const
    {
        SIZE s{};
        ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &s);
        return s;
    }
    // Returns the dimension stored before the call.
    CSize SetBitmapDimension(int w, int h)
    {
        SIZE s{};
        ::SetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), w, h, &s);
        return s;
    }
    static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
};

class CPalette : public CGdiObject
{
    DECLARE_DYNAMIC(CPalette)

public:
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    BOOL CreatePalette(const LOGPALETTE* lp) { return Attach(::CreatePalette(lp)); }
    BOOL CreateHalftonePalette(CDC* dc);
    // For a palette, GetObject stores a single WORD with the number of entries; a failed call
    // counts as 0.
    int GetEntryCount() const
    {
        WORD n = 0;
        return GetObject(sizeof(WORD), &n) ? n : 0;
    }
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const
    {
        return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, out);
    }
    UINT GetNearestPaletteIndex(COLORREF c) const { return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), c); }
    static CPalette* FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
};

class CRgn : public CGdiObject
{
    DECLARE_DYNAMIC(CRgn)

public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    // The right and bottom edges are outside the region: 0,0,10,10 covers the pixels 0 to 9 in
    // both directions.
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(const RECT* rc) { return Attach(::CreateRectRgnIndirect(rc)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreateEllipticRgnIndirect(const RECT* rc) { return Attach(::CreateEllipticRgnIndirect(rc)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) { return Attach(::CreateRoundRectRgn(l, t, r, b, w, h)); }
    BOOL CreatePolygonRgn(const POINT* pts, int n, int mode) { return Attach(::CreatePolygonRgn(pts, n, mode)); }
    // The points of the polygons follow one another in pts, and counts tells how many belong to
    // each: counts {4, 3} with n = 2 reads 7 points.
    BOOL CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int n, int mode)
    {
        return Attach(::CreatePolyPolygonRgn(pts, counts, n, mode));
    }
    // Writes the result into this region, which must already hold a handle; call CreateRectRgn
    // first if it is empty. The region may also be one of its own sources. The result tells
    // whether the region is empty, a rectangle or complex, or that the call failed.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode)
    {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                            b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
    // The other region is dereferenced, so it must not be null.
    BOOL EqualRgn(const CRgn* o) const { return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(o->m_hObject)); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    int GetRgnBox(RECT* rc) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), rc); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    BOOL RectInRegion(const RECT* rc) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), rc); }
    // Reshapes the existing region and keeps its handle, unlike CreateRectRgn, which replaces the
    // handle.
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
    void SetRectRgn(const RECT* rc) { SetRectRgn(rc->left, rc->top, rc->right, rc->bottom); }
    static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
};

// A device context. m_hDC receives the output; m_hAttribDC answers queries (text metrics,
// device capabilities). Both are normally the same handle.
class CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)

public:
    CDC() = default;
    virtual ~CDC();
    // Copies are ruled out because a DC record can name one attached CDC, and that one deletes it.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // Null makes the queries fall back to m_hDC. Separate handles allow text to be measured for
    // one device while it is drawn on another.
    HDC m_hAttribDC = nullptr;
    // Derived from the device technology in Attach and FromHandle; replacing a handle with the Set
    // or Release methods leaves it unchanged.
    BOOL m_bPrinting = FALSE;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC h);

    BOOL Attach(HDC h);
    HDC Detach();
    // These four methods swap handles without deleting or attaching anything. The destructor and
    // DeleteDC look at m_hDC alone, so a separate attribute handle remains the caller's to delete.
    virtual void SetAttribDC(HDC h) { m_hAttribDC = h; }
    virtual void SetOutputDC(HDC h) { m_hDC = h; }
    virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
    virtual void ReleaseOutputDC() { m_hDC = nullptr; }
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode)
    {
        return Attach(::CreateDCW(driver, device, output, devMode));
    }
    // An information context answers queries about a device but cannot be drawn on.
    BOOL CreateIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode)
    {
        return Attach(::CreateICW(driver, device, output, devMode));
    }
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }

    // State
    virtual int SaveDC() { return ::SaveDC(m_hDC); }
    // Pass the number that SaveDC returned, or -1 for the latest saved state. States saved after
    // the restored one are discarded.
    virtual BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }

    // Objects
    CPen* SelectObject(CPen* pen) { return static_cast<CPen*>(SelectGdiObject(pen)); }
    // The downcast works because GDI returns the object of the same kind that was selected before.
    // Keep the pointer to select it back.
    CBrush* SelectObject(CBrush* brush) { return static_cast<CBrush*>(SelectGdiObject(brush)); }
    virtual CFont* SelectObject(CFont* font) { return static_cast<CFont*>(SelectGdiObject(font)); }
    CBitmap* SelectObject(CBitmap* bmp) { return static_cast<CBitmap*>(SelectGdiObject(bmp)); }
    // A region becomes the clip area, so the result is its complexity and not a previous region.
    // GDI copies the region, and the CRgn may be destroyed right after.
    int SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }
    CGdiObject* SelectObject(CGdiObject* obj) { return SelectGdiObject(obj); }
    // Works on bare handles and returns the previous handle, without making a wrapper.
    HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
    // The index decides the kind of object, so the result is the common base class.
    virtual CGdiObject* SelectStockObject(int index);
    // Palettes need this call of their own, because GDI's SelectObject does not take them.
    // RealizePalette must follow before the colours take effect.
    CPalette* SelectPalette(CPalette* pal, BOOL forceBackground);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    // The pointer still belongs to the pen's owner or to its handle; do not delete it.
    CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
    CBrush* GetCurrentBrush() const { return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
    CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
    CBitmap* GetCurrentBitmap() const
    {
        return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
    }
    CPalette* GetCurrentPalette() const
    {
        return CPalette::FromHandle(static_cast<HPALETTE>(::GetCurrentObject(m_hDC, OBJ_PAL)));
    }
    COLORREF GetNearestColor(COLORREF c) const { return ::GetNearestColor(m_hAttribDC ? m_hAttribDC : m_hDC, c); }
    // Has a visible effect only while the stock DC_BRUSH is selected; SetDCPenColor works likewise
    // with DC_PEN.
    COLORREF SetDCBrushColor(COLORREF c) { return ::SetDCBrushColor(m_hDC, c); }
    COLORREF SetDCPenColor(COLORREF c) { return ::SetDCPenColor(m_hDC, c); }

    // Mapping
    virtual int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetMapMode() const { return ::GetMapMode(m_hAttribDC ? m_hAttribDC : m_hDC); }
    // Viewport values are in device units, window values in logical units. Like the other origin
    // and extent setters, it returns the value that was replaced.
    virtual CPoint SetViewportOrg(int x, int y)
    {
        POINT p{};
        ::SetViewportOrgEx(m_hDC, x, y, &p);
        return p;
    }
    // Goes through the virtual two-number version, so an override in a derived class catches both
    // forms.
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    virtual CPoint OffsetViewportOrg(int dx, int dy)
    {
        POINT p{};
        ::OffsetViewportOrgEx(m_hDC, dx, dy, &p);
        return p;
    }
    CPoint GetViewportOrg() const
    {
        POINT p{};
        ::GetViewportOrgEx(m_hDC, &p);
        return p;
    }
    // Extents count only in the MM_ISOTROPIC and MM_ANISOTROPIC modes; the fixed modes ignore
    // them. In MM_ISOTROPIC set the window extent first, since GDI adjusts the viewport extent to
    // keep both axes equal.
    virtual CSize SetViewportExt(int x, int y)
    {
        SIZE s{};
        ::SetViewportExtEx(m_hDC, x, y, &s);
        return s;
    }
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    // Multiplies before dividing: a horizontal extent of 100 with xn = 3 and xd = 2 becomes 150.
    // Neither divisor may be zero.
    virtual CSize ScaleViewportExt(int xn, int xd, int yn, int yd)
    {
        SIZE s{};
        ::ScaleViewportExtEx(m_hDC, xn, xd, yn, yd, &s);
        return s;
    }
    CSize GetViewportExt() const
    {
        SIZE s{};
        ::GetViewportExtEx(m_hDC, &s);
        return s;
    }
    // Names the logical point that falls on the viewport origin: in MM_TEXT with window origin
    // 0,100 and viewport origin 0,0, logical y 100 lands on device y 0.
    CPoint SetWindowOrg(int x, int y)
    {
        POINT p{};
        ::SetWindowOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint OffsetWindowOrg(int dx, int dy)
    {
        POINT p{};
        ::OffsetWindowOrgEx(m_hDC, dx, dy, &p);
        return p;
    }
    CPoint GetWindowOrg() const
    {
        POINT p{};
        ::GetWindowOrgEx(m_hDC, &p);
        return p;
    }
    virtual CSize SetWindowExt(int x, int y)
    {
        SIZE s{};
        ::SetWindowExtEx(m_hDC, x, y, &s);
        return s;
    }
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    virtual CSize ScaleWindowExt(int xn, int xd, int yn, int yd)
    {
        SIZE s{};
        ::ScaleWindowExtEx(m_hDC, xn, xd, yn, yd, &s);
        return s;
    }
    CSize GetWindowExt() const
    {
        SIZE s{};
        ::GetWindowExtEx(m_hDC, &s);
        return s;
    }
    // Converts in place, so pts must hold n points and their old values are lost.
    void LPtoDP(POINT* pts, int n = 1) const { ::LPtoDP(m_hAttribDC ? m_hAttribDC : m_hDC, pts, n); }
    // A RECT is laid out as two POINTs, left-top then right-bottom, and is converted as such. If
    // the mapping flips an axis, top can end up greater than bottom.
    void LPtoDP(RECT* rc) const { LPtoDP(reinterpret_cast<POINT*>(rc), 2); }
    void LPtoDP(SIZE* s) const;
    void DPtoLP(POINT* pts, int n = 1) const { ::DPtoLP(m_hAttribDC ? m_hAttribDC : m_hDC, pts, n); }
    void DPtoLP(RECT* rc) const { DPtoLP(reinterpret_cast<POINT*>(rc), 2); }
    void DPtoLP(SIZE* s) const;

    // Attributes
    virtual COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    virtual COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    // With TA_UPDATECP set, text output ignores the x and y passed to it and starts at the current
    // position.
    UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
    int SetPolyFillMode(int m) { return ::SetPolyFillMode(m_hDC, m); }
    int GetPolyFillMode() const { return ::GetPolyFillMode(m_hDC); }
    // After choosing HALFTONE, set the brush origin with SetBrushOrg, or brush patterns may be
    // misaligned.
    int SetStretchBltMode(int m) { return ::SetStretchBltMode(m_hDC, m); }
    int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
    CPoint SetBrushOrg(int x, int y)
    {
        POINT p{};
        ::SetBrushOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
    CPoint GetBrushOrg() const
    {
        POINT p{};
        ::GetBrushOrgEx(m_hDC, &p);
        return p;
    }
    int SetArcDirection(int d) { return ::SetArcDirection(m_hDC, d); }
    int GetArcDirection() const { return ::GetArcDirection(m_hDC); }
    int SetTextCharacterExtra(int e) { return ::SetTextCharacterExtra(m_hDC, e); }
    int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(m_hDC); }

    // Lines and shapes
    CPoint MoveTo(int x, int y)
    {
        POINT p{};
        ::MoveToEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // Starts at the current position and stops before the end point, then moves there: from 0,0 to
    // 5,0 it paints x 0 to 4.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const
    {
        POINT p{};
        ::GetCurrentPositionEx(m_hDC, &p);
        return p;
    }
    // Neither uses nor moves the current position, whereas PolylineTo starts there and leaves it
    // at the last point.
    BOOL Polyline(const POINT* pts, int n) { return ::Polyline(m_hDC, pts, n); }
    BOOL PolylineTo(const POINT* pts, int n) { return ::PolylineTo(m_hDC, pts, static_cast<DWORD>(n)); }
    BOOL PolyPolyline(const POINT* pts, const DWORD* counts, int n)
    {
        return ::PolyPolyline(m_hDC, pts, counts, static_cast<DWORD>(n));
    }
    BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
    BOOL PolyPolygon(const POINT* pts, const INT* counts, int n) { return ::PolyPolygon(m_hDC, pts, counts, n); }
    // The first point is the start and each curve adds three more, so n is 4 for one curve and 7
    // for two.
    BOOL PolyBezier(const POINT* pts, int n) { return ::PolyBezier(m_hDC, pts, static_cast<DWORD>(n)); }
    // The pen draws the outline and the brush fills the inside; the right and bottom edges are
    // excluded.
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(const RECT* rc, POINT p) { return RoundRect(rc->left, rc->top, rc->right, rc->bottom, p.x, p.y); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* rc) { return Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
    // The start and end points need not lie on the ellipse: the lines from its centre through them
    // mark where the arc begins and ends. SetArcDirection decides which way round it runs.
    BOOL Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) { return ::Arc(m_hDC, l, t, r, b, xs, ys, xe, ye); }
    BOOL Arc(const RECT* rc, POINT s, POINT e) { return Arc(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y); }
    // Also draws a line from the current position to the start of the arc and leaves the position
    // at its end, which Arc does not do.
    BOOL ArcTo(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
    {
        return ::ArcTo(m_hDC, l, t, r, b, xs, ys, xe, ye);
    }
    BOOL Pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye) { return ::Pie(m_hDC, l, t, r, b, xs, ys, xe, ye); }
    BOOL Pie(const RECT* rc, POINT s, POINT e) { return Pie(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y); }
    BOOL Chord(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
    {
        return ::Chord(m_hDC, l, t, r, b, xs, ys, xe, ye);
    }
    BOOL Chord(const RECT* rc, POINT s, POINT e)
    {
        return Chord(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y);
    }
    // Returns the colour really painted, which may differ from c on a device with few colours, or
    // CLR_INVALID when the point is clipped. SetPixelV skips that answer.
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    // Uses the given brush without selecting it, so the current brush stays. The right and bottom
    // edges are not painted.
    void FillRect(const RECT* rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
    void FillSolidRect(const RECT* rc, COLORREF c);
    void FillSolidRect(int x, int y, int w, int h, COLORREF c);
    void FrameRect(const RECT* rc, CBrush* brush) { ::FrameRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
    void InvertRect(const RECT* rc) { ::InvertRect(m_hDC, rc); }
    // Drawn by exclusive-or, so a second call with the same rectangle removes it; the same holds
    // for InvertRect.
    void DrawFocusRect(const RECT* rc) { ::DrawFocusRect(m_hDC, rc); }
    // The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
    BOOL DrawEdge(RECT* rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags); }
    void Draw3dRect(const RECT* rc, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight);
    // Region and brush are dereferenced here and in the other region calls, so null is not
    // allowed, unlike the brush in FillRect.
    BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
    BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, *rgn); }
    BOOL InvertRgn(CRgn* rgn) { return ::InvertRgn(m_hDC, *rgn); }

    // Text
    virtual BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
    BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s.GetString(), s.GetLength()); }
    // When dx is given it holds the distance from each character cell to the next, so it needs
    // count entries.
    virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx)
    {
        return ::ExtTextOutW(m_hDC, x, y, options, rc, text, count, dx);
    }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rc, const CString& s, const INT* dx)
    {
        return ExtTextOut(x, y, options, rc, s.GetString(), static_cast<UINT>(s.GetLength()), dx);
    }
    // With DT_CALCRECT nothing is drawn and rc receives the size the text needs. A count of -1
    // means the text ends at its terminator.
    virtual int DrawText(LPCWSTR text, int count, RECT* rc, UINT format)
    {
        return ::DrawTextW(m_hDC, text, count, rc, format);
    }
    int DrawText(const CString& s, RECT* rc, UINT format) { return DrawText(s.GetString(), s.GetLength(), rc, format); }
    CSize GetTextExtent(LPCWSTR text, int count) const;
    CSize GetTextExtent(const CString& s) const { return GetTextExtent(s.GetString(), s.GetLength()); }
    // Measures with the font of the output DC, while GetTextExtent uses the attribute DC; they can
    // differ when the two handles do.
    CSize GetOutputTextExtent(LPCWSTR text, int count) const;
    CSize GetOutputTextExtent(const CString& s) const { return GetOutputTextExtent(s.GetString(), s.GetLength()); }
    // fit receives how many characters stay within maxExtent and dx the running widths: three
    // characters of 7 units with a limit of 15 give fit 2 and widths 7 and 14.
    BOOL GetTextExtentExPoint(LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size) const
    {
        return ::GetTextExtentExPointW(m_hAttribDC ? m_hAttribDC : m_hDC, text, count, maxExtent, fit, dx, size);
    }
    BOOL GetTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hAttribDC ? m_hAttribDC : m_hDC, tm); }
    BOOL GetOutputTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hDC, tm); }
    int GetTextFace(int count, LPWSTR face) const { return ::GetTextFaceW(m_hAttribDC ? m_hAttribDC : m_hDC, count, face); }
    int GetTextFace(CString& face) const;
    // Both ends are included, so widths needs last - first + 1 entries, 26 for a to z.
    BOOL GetCharWidth(UINT first, UINT last, INT* widths) const
    {
        return ::GetCharWidth32W(m_hAttribDC ? m_hAttribDC : m_hDC, first, last, widths);
    }

    // Clipping
    virtual int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
    // Combines rgn with the present clip area by mode. A null region is meant for RGN_COPY, which
    // removes the clipping.
    int SelectClipRgn(CRgn* rgn, int mode)
    {
        return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, mode);
    }
    // Can only make the clip area smaller; bracket it with SaveDC and RestoreDC to get the old
    // area back.
    virtual int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(const RECT* rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
    virtual int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(const RECT* rc) { return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom); }
    int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
    virtual int GetClipBox(RECT* rc) const { return ::GetClipBox(m_hDC, rc); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
    BOOL RectVisible(const RECT* rc) const { return ::RectVisible(m_hDC, rc); }

    // Bit-block transfers
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
    }
    // A null source suits raster operations that read no source pixels. When the sizes differ, the
    // mode from SetStretchBltMode decides how pixels are merged.
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop)
    {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    // Source pixels of the colour key are skipped, so the destination shows through there.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT key)
    {
        return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, key);
    }

    // Printing
    int StartDoc(const DOCINFOW* info) { return ::StartDocW(m_hDC, info); }
    int StartDoc(LPCWSTR name);
    // Closes the job opened by StartDoc; in between, each page is enclosed by StartPage and
    // EndPage. AbortDoc ends the job instead when it is to be dropped.
    int EndDoc() { return ::EndDoc(m_hDC); }
    int AbortDoc() { return ::AbortDoc(m_hDC); }
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }

protected:
    // Common path of the typed SelectObject versions, which cast its result back to their own
    // class.
    CGdiObject* SelectGdiObject(CGdiObject* obj);
};
