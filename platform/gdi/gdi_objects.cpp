// Drawing objects behind the handles: creation, stock objects, GetObject, DeleteObject.
#include "platform/gdi/gdi_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace gdi_impl {

namespace {

// Handles are serial numbers, never reused, so a stale handle can never reach a new object.
struct Registry
{
    // Guards both maps and the counter, not the objects: Lookup hands out a raw pointer after
    // letting go of the lock, so a caller must not use it past a Destroy of the same object.
    std::mutex m;
    std::unordered_map<uintptr_t, Object*> objects;
    // The reverse of objects, so that HandleOf and Destroy need no search. Register and Destroy
    // change both maps under one lock to keep them in step.
    std::unordered_map<const Object*, uintptr_t> ids;
    // Zero is never issued, so a null handle can mean failure. Handles must also stay above
    // COLOR_COUNT, because BrushOrSysColor reads smaller values as a colour index + 1.
    uintptr_t next = 0x1000;
};

Registry& Reg()
{
    static Registry* r = new Registry;  // lives to the end of the process
    return *r;
}

}  // namespace

// The two framework objects are treated differently: wrapper is owned and dies here, while
// attached belongs to the caller and only loses its handle, so it does not keep one that no longer
// resolves.
Object::~Object()
{
    if (wrapper) {
        wrapper->m_hObject = nullptr;  // the wrapper must not delete the handle again
        delete wrapper;
    }
    if (attached) attached->m_hObject = nullptr;
}

// From here on the registry owns the object and Destroy frees it. Fields are filled in before this
// call, since any thread can look the object up once it is in the map. The first two handles are
// 0x1000 and 0x1004.
HGDIOBJ Register(Object* o)
{
    Registry& r = Reg();
    std::lock_guard lock(r.m);
    uintptr_t id = r.next;
    r.next += 4;
    r.objects[id] = o;
    r.ids[o] = id;
    return reinterpret_cast<HGDIOBJ>(id);
}

Object* Lookup(HGDIOBJ h)
{
    if (!h) return nullptr;
    Registry& r = Reg();
    std::lock_guard lock(r.m);
    auto it = r.objects.find(reinterpret_cast<uintptr_t>(h));
    return it == r.objects.end() ? nullptr : it->second;
}

static HGDIOBJ HandleOf(const Object* o)
{
    Registry& r = Reg();
    std::lock_guard lock(r.m);
    auto it = r.ids.find(o);
    return it == r.ids.end() ? nullptr : reinterpret_cast<HGDIOBJ>(it->second);
}

// Frees without looking at stock, selectCount or selectedInto; DeleteObject makes those checks
// before it calls this.
void Destroy(Object* o)
{
    {
        // The inner block ends the lock before the delete. The destructor may delete a framework
        // wrapper, and the mutex is not recursive, so a registry call from there would deadlock if
        // the lock were still held.
        Registry& r = Reg();
        std::lock_guard lock(r.m);
        auto it = r.ids.find(o);
        if (it != r.ids.end()) {
            // The handle is read through the iterator, so this erase has to come before the one
            // that invalidates it.
            r.objects.erase(it->second);
            r.ids.erase(it);
        }
    }
    delete o;
}

HGDIOBJ HandleOfObject(const Object* o) { return HandleOf(o); }

// ---------------------------------------------------------------------------------------------
// Stock objects

namespace {

// The stock flag is set before registering, which makes DeleteObject leave the pen alone. With dc
// set, the colour comes from the device context and c is only the stored value.
HGDIOBJ MakeStockPen(UINT style, COLORREF c, bool dc = false)
{
    auto* p = new Pen;
    p->style = style;
    p->color = c;
    p->dcPen = dc;
    p->stock = true;
    return Register(p);
}

HGDIOBJ MakeStockBrush(UINT style, COLORREF c, bool dc = false)
{
    auto* b = new Brush;
    b->lb.lbStyle = style;
    b->lb.lbColor = c;
    b->dcBrush = dc;
    b->stock = true;
    return Register(b);
}

HGDIOBJ MakeStockFont(const LOGFONTW& lf)
{
    auto* f = new Font;
    f->lf = lf;
    f->stock = true;
    return Register(f);
}

// Cuts the name to LF_FACESIZE - 1 characters and always terminates it: with a size of 32, a
// 40-character name keeps 31. The face must not be null; CreateFontW tests that first.
void SetFace(LOGFONTW& lf, const char16_t* face)
{
    size_t n = std::char_traits<char16_t>::length(face);
    n = std::min<size_t>(n, LF_FACESIZE - 1);
    std::copy(face, face + n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
}

LOGFONTW MakeLogFont(LONG h, LONG weight, BYTE pitch, const char16_t* face)
{
    LOGFONTW lf;
    lf.lfHeight = h;
    lf.lfWeight = weight;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = pitch;
    SetFace(lf, face);
    return lf;
}

// The objects table is indexed by the stock constants, and a slot without an object stays null.
// The sysBrushes start empty and are made by SysColorBrush on first use.
struct Stock
{
    HGDIOBJ objects[20] = {};
    HGDIOBJ monoBitmap = nullptr;
    HGDIOBJ sysBrushes[COLOR_COUNT] = {};
};

// The first call builds the whole table, and the language makes other threads wait for it. Nothing
// inside the initialiser may call Stocks or GetStockObject, as that would re-enter a static still
// being built.
Stock& Stocks()
{
    static Stock* s = [] {
        auto* st = new Stock;
        st->objects[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
        st->objects[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(192, 192, 192));
        st->objects[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(128, 128, 128));
        st->objects[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(64, 64, 64));
        st->objects[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
        st->objects[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
        st->objects[WHITE_PEN] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
        st->objects[BLACK_PEN] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
        st->objects[NULL_PEN] = MakeStockPen(PS_NULL, 0);
        st->objects[OEM_FIXED_FONT] = MakeStockFont(MakeLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Terminal"));
        st->objects[ANSI_FIXED_FONT] = MakeStockFont(MakeLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier"));
        st->objects[ANSI_VAR_FONT] = MakeStockFont(MakeLogFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif"));
        st->objects[SYSTEM_FONT] = MakeStockFont(SystemLogFont());
        st->objects[DEVICE_DEFAULT_FONT] = MakeStockFont(SystemLogFont());
        {
            // The order of the colours matters beyond this palette: CreateHalftonePalette puts the
            // first ten at its start and the last ten at its end.
            auto* p = new Palette;
            // the twenty static colours of the platform's default palette
            static const BYTE sys[20][3] = {
                {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
            for (auto& c : sys) p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
            p->stock = true;
            st->objects[DEFAULT_PALETTE] = Register(p);
        }
        st->objects[SYSTEM_FIXED_FONT] = MakeStockFont(MakeLogFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Fixedsys"));
        st->objects[DEFAULT_GUI_FONT] = MakeStockFont(DefaultGuiLogFont());
        st->objects[DC_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255), true);
        st->objects[DC_PEN] = MakeStockPen(PS_SOLID, 0, true);
        // The image is RGB32 like that of other bitmaps; only bpp makes it monochrome to callers.
        // WidthBytes gives ((1 * 1 + 15) / 16) * 2 = 2 for it.
        auto* mono = new Bitmap;
        mono->image = QImage(1, 1, QImage::Format_RGB32);
        mono->image.fill(Qt::white);
        mono->bpp = 1;
        mono->stock = true;
        st->monoBitmap = Register(mono);
        return st;
    }();
    return *s;
}

}  // namespace

const LOGFONTW& SystemLogFont()
{
    static LOGFONTW lf = MakeLogFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System");
    return lf;
}

const LOGFONTW& DefaultGuiLogFont()
{
    static LOGFONTW lf = [] {
        // A negative height asks for the character height without internal leading, a positive one
        // for the cell height. At 96 dpi, 11 pixels is about 8 points.
        LOGFONTW f = MakeLogFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg");
        f.lfCharSet = DEFAULT_CHARSET;
        return f;
    }();
    return lf;
}

HGDIOBJ StockMonoBitmap() { return Stocks().monoBitmap; }

// Keeps one brush per index and refreshes its colour on each call, so the handle stays the same
// when the system colours change. A handle fetched earlier shows the new colour only after the
// next call for that index.
HBRUSH SysColorBrush(int index)
{
    if (index < 0 || index >= COLOR_COUNT) return nullptr;
    Stock& st = Stocks();
    if (!st.sysBrushes[index]) st.sysBrushes[index] = MakeStockBrush(BS_SOLID, ::GetSysColor(index));
    // The lookup keeps working because these are stock brushes, which DeleteObject does not free.
    auto* b = AsBrush(st.sysBrushes[index]);
    if (b) b->lb.lbColor = ::GetSysColor(index);  // follows SetSysColors
    return static_cast<HBRUSH>(st.sysBrushes[index]);
}

// The platform accepts a system colour index + 1 in place of a brush.
Brush* BrushOrSysColor(HBRUSH h)
{
    // A value of 1 means colour 0 and COLOR_COUNT means the last colour. Zero falls through to
    // AsBrush, which gives null, and real handles start far higher.
    auto v = reinterpret_cast<uintptr_t>(h);
    if (v > 0 && v <= static_cast<uintptr_t>(COLOR_COUNT)) return AsBrush(SysColorBrush(static_cast<int>(v) - 1));
    return AsBrush(h);
}

}  // namespace gdi_impl

using namespace gdi_impl;

HGDIOBJ GetStockObject(int index)
{
    // The table has 20 slots, and number 9 has no stock object.
    if (index < 0 || index >= 20 || index == 9) return nullptr;
    return Stocks().objects[index];
}

HBRUSH GetSysColorBrush(int index) { return SysColorBrush(index); }

// ---------------------------------------------------------------------------------------------
// Creation

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles)
{
    UINT kind = style & PS_STYLE_MASK;
    if (kind > PS_ALTERNATE) return nullptr;
    // A user style needs 1 to 16 lengths; they are copied into the pen below, so the caller's
    // array may go away after the call.
    if (kind == PS_USERSTYLE && (styleCount == 0 || styleCount > 16 || !styles)) return nullptr;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    if (!geometric && width != 1) return nullptr;  // cosmetic pens are one pixel wide
    // The alternate style exists for cosmetic pens only.
    if (kind == PS_ALTERNATE && geometric) return nullptr;
    auto* p = new Pen;
    // The full style word is kept, caps, joins and type included, because GetObjectType and
    // GetObjectW test PS_GEOMETRIC in it.
    p->style = style;
    p->width = static_cast<int>(width);
    if (brush) {
        p->brush = *brush;
        p->color = brush->lbColor;
        // A pen with a hollow brush paints nothing, so its kind becomes PS_NULL. Only the kind
        // bits change.
        if (brush->lbStyle == BS_NULL) p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
    }
    if (kind == PS_USERSTYLE) p->user.assign(styles, styles + styleCount);
    // The caller passes 1, but 0 is stored: that stands for one device pixel whatever the mapping,
    // while 1 would be a logical unit.
    if (!geometric) p->width = 0;
    return static_cast<HPEN>(Register(p));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Masking drops the type, cap and join bits, so a pen made here never reports as OBJ_EXTPEN. A
    // kind this call does not support, such as PS_USERSTYLE, becomes solid.
    UINT kind = static_cast<UINT>(style) & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME && kind != PS_ALTERNATE) kind = PS_SOLID;
    auto* p = new Pen;
    p->style = kind;
    // A negative width counts as 0. A dashed pen of width 1 keeps its dashes, while one of width 3
    // turns solid below.
    p->width = width < 0 ? 0 : width;
    p->color = color & 0x00FFFFFF;
    // a wide pen made this way draws solid lines, as on the platform
    if (p->width > 1 && kind != PS_NULL && kind != PS_INSIDEFRAME) p->style = PS_SOLID;
    return static_cast<HPEN>(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp)
{
    if (!lp) return nullptr;
    // Only the x part of the width counts; y is ignored.
    return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new Brush;
    b->lb.lbStyle = BS_SOLID;
    b->lb.lbColor = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto* b = new Brush;
    b->lb.lbStyle = BS_HATCHED;
    b->lb.lbColor = color & 0x00FFFFFF;
    b->lb.lbHatch = static_cast<ULONG_PTR>(hatch);
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    Bitmap* bm = AsBitmap(bitmap);
    if (!bm) return nullptr;
    // A caller can write a DIB section's bits directly, so the image is brought up to date before
    // it is copied. While the bitmap is selected into a device context, the image is taken as it
    // stands.
    if (bm->dibSection && !bm->selectedInto) bm->DibBitsToImage();
    auto* b = new Brush;
    b->lb.lbStyle = BS_PATTERN;
    // Kept for GetObjectW to report. The brush has its own pixels, and since handles are not
    // reused, this one cannot come to name another object after the bitmap is deleted.
    b->lb.lbHatch = reinterpret_cast<ULONG_PTR>(bitmap);
    // Pixels() blackens a bitmap that was never written; copying image directly could pick up
    // whatever its memory held.
    b->pattern = bm->Pixels().copy();  // the brush keeps its own copy
    // Recorded separately because the RGB32 copy no longer shows the source's depth.
    b->monoPattern = bm->bpp == 1;
    return static_cast<HBRUSH>(Register(b));
}



HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb) return nullptr;
    // The style decides what lbHatch holds: a hatch number, a bitmap handle, or the address of a
    // packed DIB.
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
        auto* b = new Brush;
        b->lb.lbStyle = BS_NULL;
        return static_cast<HBRUSH>(Register(b));
    }
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8: {
        bool ok = false;
        HBITMAP bmp = CreateBitmapFromDibBlock(reinterpret_cast<const void*>(lb->lbHatch), &ok);
        if (!bmp) return nullptr;
        HBRUSH br = CreatePatternBrush(bmp);
        // The temporary bitmap can go at once, because the brush made from it copied the pixels.
        DeleteObject(bmp);
        return br;
    }
    default:
        return nullptr;
    }
}

HFONT CreateFontIndirectW(const LOGFONTW* lf)
{
    if (!lf) return nullptr;
    auto* f = new Font;
    f->lf = *lf;
    // The caller's name may fill the whole array without a terminator.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Register(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face) SetFace(lf, face);
    return CreateFontIndirectW(&lf);
}

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    if (!lp || lp->palNumEntries == 0 || lp->palVersion != 0x300) return nullptr;
    auto* p = new Palette;
    // palPalEntry is a trailing array, so the caller must supply palNumEntries entries behind the
    // header.
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return static_cast<HPALETTE>(Register(p));
}

HPALETTE CreateHalftonePalette(HDC)
{
    auto* p = new Palette;
    // the static colours at both ends, a 6x6x6 colour cube and a grey ramp between them
    auto* def = AsPalette(GetStockObject(DEFAULT_PALETTE));
    // 10 static colours, 216 of the cube, 20 greys and 10 more static colours make 256 entries.
    for (int i = 0; i < 10; ++i) p->entries.push_back(def->entries[static_cast<size_t>(i)]);
    static const BYTE lv[6] = {0, 51, 102, 153, 204, 255};
    // Red varies fastest, so a cube colour sits at 10 + r + 6g + 36b in level numbers. Levels r =
    // 5, g = 0, b = 1 give index 51, the colour (255, 0, 51).
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) p->entries.push_back(PALETTEENTRY{lv[r], lv[g], lv[b], 0});
    while (p->entries.size() < 246) {
        // The cube ends at 226, so the greys run from 8 at index 226 to 8 + 19 * 12 = 236 at index
        // 245.
        auto v = static_cast<BYTE>(8 + (p->entries.size() - 226) * 12);
        p->entries.push_back(PALETTEENTRY{v, v, v, 0});
    }
    for (int i = 10; i < 20; ++i) p->entries.push_back(def->entries[static_cast<size_t>(i)]);
    return static_cast<HPALETTE>(Register(p));
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out)
{
    Palette* p = AsPalette(pal);
    if (!p) return 0;
    // Without a buffer the answer is the size of the whole palette, whatever start and count say.
    if (!out) return static_cast<UINT>(p->entries.size());
    UINT n = 0;
    // Stops at whichever ends first, the palette or count: with 20 entries, start 18 and count 5
    // copy 2. A start past the end copies none.
    for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n) out[n] = p->entries[i];
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c)
{
    Palette* p = AsPalette(pal);
    if (!p || p->entries.empty()) return CLR_INVALID;
    UINT best = 0;
    long bestD = -1;
    for (UINT i = 0; i < p->entries.size(); ++i) {
        const auto& e = p->entries[i];
        long dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
        // Squared distance in RGB. Grey 130 against the default palette is 3 * 2 * 2 = 12 away
        // from entry 12 (128, 128, 128), which wins.
        long d = dr * dr + dg * dg + db * db;
        // A bestD of -1 means nothing compared yet. The strict comparison leaves a tie with the
        // lowest index.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Queries and deletion

DWORD GetObjectType(HGDIOBJ h)
{
    if (Object* o = Lookup(h)) {
        // Geometric pens are stored as OBJ_PEN too, so that AsPen finds them; the difference is
        // made only in this answer.
        if (o->type == OBJ_PEN && static_cast<Pen*>(o)->style & PS_GEOMETRIC) return OBJ_EXTPEN;
        return o->type;
    }
    if (DC* dc = AsDC(static_cast<HDC>(h))) return dc->kind == DC::Memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

int GetObjectW(HGDIOBJ h, int size, void* out)
{
    // For pens, brushes, fonts and bitmaps a null out asks for the size needed. A buffer that is
    // too small gives 0, except for fonts, which are copied in part.
    Object* o = Lookup(h);
    if (!o) return 0;
    switch (o->type) {
    case OBJ_PEN: {
        auto* p = static_cast<Pen*>(o);
        // A cosmetic pen with a user style also takes the extended form, since LOGPEN has no
        // fields for a dash pattern.
        bool ext = (p->style & PS_GEOMETRIC) || !p->user.empty();
        if (ext) {
            if (!out) return static_cast<int>(sizeof(EXTLOGPEN));
            if (size < static_cast<int>(sizeof(EXTLOGPEN))) return 0;
            auto* e = static_cast<EXTLOGPEN*>(out);
            *e = EXTLOGPEN{};
            e->elpPenStyle = p->style;
            e->elpWidth = static_cast<DWORD>(p->width);
            e->elpBrushStyle = p->brush.lbStyle;
            e->elpColor = p->color;
            e->elpHatch = p->brush.lbHatch;
            e->elpNumEntries = static_cast<DWORD>(p->user.size());
            if (!p->user.empty()) e->elpStyleEntry[0] = p->user[0];
            return static_cast<int>(sizeof(EXTLOGPEN));
        }
        if (!out) return static_cast<int>(sizeof(LOGPEN));
        if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
        auto* lp = static_cast<LOGPEN*>(out);
        lp->lopnStyle = p->style;
        lp->lopnWidth = POINT{p->width, 0};
        lp->lopnColor = p->color;
        return static_cast<int>(sizeof(LOGPEN));
    }
    case OBJ_BRUSH: {
        if (!out) return static_cast<int>(sizeof(LOGBRUSH));
        if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        *static_cast<LOGBRUSH*>(out) = static_cast<Brush*>(o)->lb;
        return static_cast<int>(sizeof(LOGBRUSH));
    }
    case OBJ_FONT: {
        if (!out) return static_cast<int>(sizeof(LOGFONTW));
        // Copies as much of the structure as the caller has room for and returns that number of
        // bytes.
        int n = std::min<int>(size, static_cast<int>(sizeof(LOGFONTW)));
        if (n <= 0) return 0;
        std::memcpy(out, &static_cast<Font*>(o)->lf, static_cast<size_t>(n));
        return n;
    }
    case OBJ_BITMAP: {
        auto* b = static_cast<Bitmap*>(o);
        if (!out) return static_cast<int>(sizeof(BITMAP));
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        auto* bm = static_cast<BITMAP*>(out);
        bm->bmType = 0;
        bm->bmWidth = b->image.width();
        bm->bmHeight = b->image.height();
        bm->bmPlanes = 1;
        bm->bmBitsPixel = static_cast<WORD>(b->bpp);
        if (b->dibSection) {
            // DIB section rows are padded to 4 bytes, other bitmaps' rows to 2. Three pixels of 24
            // bits take 12 bytes here and 10 by WidthBytes.
            bm->bmWidthBytes = ((b->image.width() * b->bpp + 31) / 32) * 4;
            // Points at the bitmap's own storage, not a copy, so it is good only while the bitmap
            // lives.
            bm->bmBits = b->dibBits.data();
        } else {
            bm->bmWidthBytes = b->WidthBytes();
            bm->bmBits = nullptr;
        }
        return static_cast<int>(sizeof(BITMAP));
    }
    case OBJ_PAL: {
        // Gives the number of entries only; GetPaletteEntries returns the colours.
        auto* p = static_cast<Palette*>(o);
        if (!out || size < static_cast<int>(sizeof(WORD))) return 0;
        *static_cast<WORD*>(out) = static_cast<WORD>(p->entries.size());
        return static_cast<int>(sizeof(WORD));
    }
    default:
        return 0;
    }
}

BOOL DeleteObject(HGDIOBJ h)
{
    Object* o = Lookup(h);
    if (!o) return FALSE;
    // Reports success but keeps the object, as the stock table and the system colour cache go on
    // handing out its handle.
    if (o->stock) return TRUE;
    if (o->type == OBJ_BITMAP && static_cast<Bitmap*>(o)->selectedInto) {
        o->deletePending = true;  // freed when it leaves the device context
        return TRUE;
    }
    // Still selected somewhere, so it is only marked. Until it is really destroyed, its handle
    // keeps resolving through Lookup.
    if (o->selectCount > 0) {
        o->deletePending = true;
        return TRUE;
    }
    Destroy(o);
    return TRUE;
}
