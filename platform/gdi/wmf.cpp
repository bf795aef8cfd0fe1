// Windows metafiles: the recording device context (16-bit coordinates, the object table taking
// the lowest free slot), the player into a device context's current mapping, and the
// conversion into an enhanced metafile by playing into an EMF recorder.
#include "platform/gdi/metafile_internal.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/win32/kernel.h"
#include "platform/mfc/cstring.h"

#include <cmath>
#include <map>

using namespace gdi_impl;
using namespace gdi_meta;

bool GdiWriteMetaFileBytes(LPCWSTR file, const std::vector<BYTE>& bytes);

namespace {

// Metafile coordinates are signed 16-bit words. A value out of range is clamped and not wrapped,
// so 40000 becomes 32767 and stays on its side of the origin.
int C16(LONG v) { return static_cast<int>(std::clamp(v, -32768, 32767)); }

// Text goes into the records in code page 1252, and the player reads it back with the same code
// page.
std::string Ansi(const std::u16string& s)
{
    std::string out = CString(s).ToCodePage(1252);
    return out;
}

// WMF region object from rectangles (y-x banded)
void WmfRegion(const std::vector<RECT>& rects, Bytes& out)
{
    // One band of the region: the rectangles with the same top and bottom, kept as pairs of left
    // and right. A rectangle is compared with the last band alone, so the input must already be
    // ordered band by band.
    struct Scan
    {
        LONG top, bottom;
        std::vector<std::pair<LONG, LONG>> xs;
    };
    std::vector<Scan> scans;
    for (const RECT& r : rects) {
        if (scans.empty() || scans.back().top != r.top || scans.back().bottom != r.bottom)
            scans.push_back(Scan{r.top, r.bottom, {}});
        scans.back().xs.push_back({r.left, r.right});
    }
    RECT box{0, 0, 0, 0};
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (i == 0) box = r;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    // The header takes 22 bytes. A scan takes 8 bytes for its two counts, top and bottom, and 4
    // more per pair, so a single rectangle gives 22 + 8 + 4 = 34. maxScan counts coordinates and
    // not pairs, hence the factor 2.
    size_t size = 22;
    size_t maxScan = 0;
    for (const Scan& s : scans) {
        size += 8 + 4 * s.xs.size();
        maxScan = std::max(maxScan, s.xs.size() * 2);
    }
    // WmfPlayer::Region reads this layout back by offset: the number of scans at byte 10, the box
    // from byte 14 and the scans from byte 22. A change to the order or width of a field has to be
    // made in both places.
    out.u16(0);
    out.u16(6);
    out.u32(0);
    out.u16(static_cast<unsigned>(size));
    out.u16(static_cast<unsigned>(scans.size()));
    out.u16(static_cast<unsigned>(maxScan));
    out.i16(C16(box.left));
    out.i16(C16(box.top));
    out.i16(C16(box.right));
    out.i16(C16(box.bottom));
    for (const Scan& s : scans) {
        out.u16(static_cast<unsigned>(s.xs.size() * 2));
        out.i16(C16(s.top));
        out.i16(C16(s.bottom));
        for (auto [l, r] : s.xs) {
            out.i16(C16(l));
            out.i16(C16(r));
        }
        // The count is written again behind the pairs; the player passes over it with its step of
        // 8 + cnt * 2 bytes.
        out.u16(static_cast<unsigned>(s.xs.size() * 2));
    }
}

// Turns the calls reported for a recording context into metafile records appended to out. index
// maps a GDI handle to its slot in the object table, and slotUse tells which slots are taken. Both
// must mirror what a player does on create and delete records, since later records name an object
// by its slot number alone. cur and saved follow the selected pen, brush and font through SaveDC
// and RestoreDC, so that an object still needed is not deleted.
class WmfRecorder : public IGdiRecorder
{
public:
    HDC dc = nullptr;
    HDC reference = nullptr;
    std::u16string file;
    bool hasFile = false;
    Bytes out;
    // The longest record in 16-bit words, kept up to date by End for the header.
    uint32_t maxRecord = 0;
    // Grows when no slot is free and does not shrink, so its size is the largest number of slots
    // in use at one time. Finish writes that number as the size of the object table.
    std::vector<bool> slotUse;
    std::map<HGDIOBJ, unsigned> index;
    struct Sel
    {
        HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
    };
    Sel cur;
    std::vector<Sel> saved;

    // Returns the offset at which the record starts. The length is written as 0 and filled in by
    // End with that offset, so one record has to be ended before the next begins.
    size_t Begin(unsigned fn)
    {
        size_t at = out.size();
        out.u32(0);
        out.u16(fn);
        return at;
    }
    // The length counts 16-bit words including the 6 bytes of length and function, so an odd
    // number of bytes is padded first. A LineTo has 6 + 4 bytes and gets the length 5.
    void End(size_t at)
    {
        if ((out.size() - at) % 2) out.u8(0);
        uint32_t words = static_cast<uint32_t>((out.size() - at) / 2);
        out.put32(at, words);
        maxRecord = std::max(maxRecord, words);
    }
    void Simple(unsigned fn, std::initializer_list<LONG> params)  // in the record's order
    {
        size_t at = Begin(fn);
        for (LONG v : params) out.i16(C16(v));
        End(at);
    }
    // A colour is one 32-bit value. It cannot go through Simple, which would clamp it to 16 bits.
    // The mask drops the top byte of the COLORREF.
    void Colour(unsigned fn, COLORREF c)
    {
        size_t at = Begin(fn);
        out.u32(c & 0xFFFFFF);
        End(at);
    }
    // Takes the lowest free slot, as WmfPlayer::Add does: with slots 0 and 2 taken the result is
    // 1. If the two chose differently, the records that follow would name the wrong objects.
    unsigned Slot()
    {
        for (size_t i = 0; i < slotUse.size(); ++i)
            if (!slotUse[i]) {
                slotUse[i] = true;
                return static_cast<unsigned>(i);
            }
        slotUse.push_back(true);
        return static_cast<unsigned>(slotUse.size() - 1);
    }
    // The delete record goes out together with the change to slotUse, so that a player has
    // released the number before the next create record reuses it.
    void FreeSlot(unsigned i)
    {
        Simple(META_DELETEOBJECT, {static_cast<LONG>(i)});
        slotUse[i] = false;
    }
    // RestoreDC can bring an object of a saved state back into use, so its slot has to last until
    // then.
    bool InSaved(HGDIOBJ h) const
    {
        for (const Sel& s : saved)
            if (s.pen == h || s.brush == h || s.font == h) return true;
        return false;
    }
    // Gives up the slot of h unless the current selection or a saved state still uses it. A handle
    // that is not in index, such as one of the context's first objects, has no slot and is
    // ignored.
    void Free(HGDIOBJ h)
    {
        auto it = index.find(h);
        if (it == index.end() || InSaved(h) || cur.pen == h || cur.brush == h || cur.font == h) return;
        FreeSlot(it->second);
        index.erase(it);
    }
    // Returns the slot of h and writes a create record if it has none yet; asking again for an
    // object with a slot writes nothing. The result is -1 for an unknown handle and for types
    // other than pen, brush and font.
    int Create(HGDIOBJ h)
    {
        auto it = index.find(h);
        if (it != index.end()) return static_cast<int>(it->second);
        DC* d = AsDC(dc);
        Object* o = Lookup(h);
        // A small number in place of a handle means a system colour plus one, so 6 stands for the
        // colour with index 5. From here on h is the real brush handle, and index is filled under
        // that handle.
        if (!o && reinterpret_cast<intptr_t>(h) > 0 && reinterpret_cast<intptr_t>(h) <= COLOR_COUNT) {
            h = GetSysColorBrush(static_cast<int>(reinterpret_cast<intptr_t>(h) - 1));
            o = Lookup(h);
        }
        if (!o) return -1;
        if (o->type == OBJ_PEN) {
            auto* p = static_cast<Pen*>(o);
            size_t at = Begin(META_CREATEPENINDIRECT);
            UINT style = p->Kind();
            // The pen record holds a plain style number and no dash pattern, so these two styles
            // are recorded as dotted. The cap and join bits stay in the style word.
            if (style == PS_USERSTYLE || style == PS_ALTERNATE) style = PS_DOT;
            out.u16(style | (p->style & (PS_ENDCAP_MASK | PS_JOIN_MASK)));
            out.i16(C16(p->width));
            out.i16(0);
            // A DC pen has its colour in the context and not in the object; the DC brush below is
            // handled the same way.
            out.u32((p->dcPen ? d->s.dcPenColor : p->color) & 0xFFFFFF);
            End(at);
        } else if (o->type == OBJ_BRUSH) {
            auto* b = static_cast<Brush*>(o);
            UINT st = b->lb.lbStyle;
            // A brush with a pattern image is written as a packed DIB, the header directly
            // followed by the bits. The player finds it at byte 10, behind the record head and the
            // two words for style and usage.
            if (st != BS_SOLID && st != BS_NULL && st != BS_HATCHED && !b->pattern.isNull()) {
                std::vector<BYTE> bmi, bits;
                ImageToDib24(b->pattern, bmi, bits);
                size_t at = Begin(META_DIBCREATEPATTERNBRUSH);
                out.u16(BS_DIBPATTERNPT);
                out.u16(DIB_RGB_COLORS);
                out.raw(bmi.data(), bmi.size());
                out.raw(bits.data(), bits.size());
                End(at);
            } else {
                size_t at = Begin(META_CREATEBRUSHINDIRECT);
                // Any style other than hatched and null is written as solid here, and the hatch
                // word is 0 unless the brush is hatched.
                out.u16(st == BS_HATCHED || st == BS_NULL ? st : BS_SOLID);
                out.u32((b->dcBrush ? d->s.dcBrushColor : b->lb.lbColor) & 0xFFFFFF);
                out.u16(st == BS_HATCHED ? static_cast<unsigned>(b->lb.lbHatch) : 0);
                End(at);
            }
        } else if (o->type == OBJ_FONT) {
            const LOGFONTW& lf = static_cast<Font*>(o)->lf;
            size_t at = Begin(META_CREATEFONTINDIRECT);
            out.i16(C16(lf.lfHeight));
            out.i16(C16(lf.lfWidth));
            out.i16(C16(lf.lfEscapement));
            out.i16(C16(lf.lfOrientation));
            out.i16(C16(lf.lfWeight));
            out.u8(lf.lfItalic);
            out.u8(lf.lfUnderline);
            out.u8(lf.lfStrikeOut);
            out.u8(lf.lfCharSet);
            out.u8(lf.lfOutPrecision);
            out.u8(lf.lfClipPrecision);
            out.u8(lf.lfQuality);
            out.u8(lf.lfPitchAndFamily);
            std::u16string face;
            for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face.push_back(lf.lfFaceName[i]);
            std::string a = Ansi(face);
            // The name field has a fixed size of 32 bytes. The resize cuts a longer name and fills
            // up a shorter one, and the last byte is zero in both cases, so at most 31 characters
            // remain.
            a.resize(32, '\0');
            a[31] = 0;
            out.raw(a.data(), 32);
            End(at);
        } else {
            return -1;
        }
        unsigned i = Slot();
        index[h] = i;
        return static_cast<int>(i);
    }
    // The new object is created and selected before the old one is freed, so the record stream
    // does not delete an object that is still selected. Selecting the same handle again must not
    // free it. Other object types, and handles that Create refuses, leave no record.
    void Select(HGDIOBJ h, DWORD type)
    {
        HGDIOBJ* slot = type == OBJ_PEN ? &cur.pen : type == OBJ_BRUSH ? &cur.brush : type == OBJ_FONT ? &cur.font : nullptr;
        if (!slot) return;
        int i = Create(h);
        if (i < 0) return;
        Simple(META_SELECTOBJECT, {i});
        HGDIOBJ old = *slot;
        *slot = h;
        if (old && old != h) Free(old);
    }
    // an object for one call only
    int Temp(HGDIOBJ h, bool* drop)
    {
        // An object that already had a slot is in use elsewhere and must keep it, so drop is set
        // just for one created by this call.
        bool had = index.count(h) != 0;
        int i = Create(h);
        *drop = i >= 0 && !had;
        return i;
    }
    // The entry is looked up by slot and not by handle, because Create may have replaced a system
    // colour number with the real brush handle and filed the entry under that.
    void DropTemp(HGDIOBJ h, bool drop, int i)
    {
        if (!drop) return;
        FreeSlot(static_cast<unsigned>(i));
        for (auto it = index.begin(); it != index.end(); ++it)
            if (it->second == static_cast<unsigned>(i)) {
                index.erase(it);
                break;
            }
        (void)h;
    }
    // Region objects are not entered in index, so the caller has to give the slot back with
    // FreeSlot once the record that uses it is written.
    int RegionObject(const std::vector<RECT>& rects)
    {
        size_t at = Begin(META_CREATEREGION);
        WmfRegion(rects, out);
        End(at);
        return static_cast<int>(Slot());
    }
    // The count comes first and then the points with x before y, unlike the reversed parameters of
    // the simple records.
    void Points(unsigned fn, const std::vector<POINT>& pts)
    {
        size_t at = Begin(fn);
        out.i16(C16(static_cast<LONG>(pts.size())));
        for (const POINT& p : pts) {
            out.i16(C16(p.x));
            out.i16(C16(p.y));
        }
        End(at);
    }
    // The sizes and positions go out source first, with height before width and y before x. For
    // META_STRETCHDIB the player reads them as p(3) to p(10) and expects the DIB at byte 28: 6 for
    // the head, 4 for rop, 2 for the usage and 16 for the eight words.
    void Dib(unsigned fn, const QImage& img, LONG x, LONG y, LONG w, LONG h, LONG xs, LONG ys, LONG ws, LONG hs, DWORD rop)
    {
        std::vector<BYTE> bmi, bits;
        ImageToDib24(img, bmi, bits);
        size_t at = Begin(fn);
        out.u32(rop);
        if (fn == META_STRETCHDIB) out.u16(DIB_RGB_COLORS);
        out.i16(C16(hs));
        out.i16(C16(ws));
        out.i16(C16(ys));
        out.i16(C16(xs));
        out.i16(C16(h));
        out.i16(C16(w));
        out.i16(C16(y));
        out.i16(C16(x));
        out.raw(bmi.data(), bmi.size());
        out.raw(bits.data(), bits.size());
        End(at);
    }
    void TextRecord(LONG x, LONG y, UINT options, const RECT* rc, const std::u16string& text, const std::vector<int>& dx)
    {
        std::string a = Ansi(text);
        size_t at = Begin(META_EXTTEXTOUT);
        out.i16(C16(y));
        out.i16(C16(x));
        out.i16(C16(static_cast<LONG>(a.size())));
        out.u16(options & (ETO_OPAQUE | ETO_CLIPPED));
        if (rc && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
            out.i16(C16(rc->left));
            out.i16(C16(rc->top));
            out.i16(C16(rc->right));
            out.i16(C16(rc->bottom));
        }
        out.raw(a.data(), a.size());
        // Text of odd length is padded so that the advances start on a word: 5 characters take 6
        // bytes.
        if (a.size() % 2) out.u8(0);
        // Advances are written when there is one for each byte of the converted text. Without them
        // the player draws with the default spacing.
        if (a.size() == dx.size())
            for (int v : dx) out.i16(C16(v));
        End(at);
    }

    void Record(HDC hdc, const GdiRecord& r) override;
    // Adds the end record and puts the 18 byte header in front. The size in the header counts
    // words and includes the header itself: 106 bytes of records give (18 + 106) / 2 = 62. To be
    // called once, since a second call would append another end record.
    std::vector<BYTE> Finish()
    {
        Simple(META_EOF, {});
        Bytes h;
        h.u16(1);  // in memory
        h.u16(9);
        h.u16(0x0300);
        h.u32(static_cast<uint32_t>((18 + out.size()) / 2));
        h.u16(static_cast<unsigned>(slotUse.size()));
        h.u32(maxRecord);
        h.u16(0);
        h.raw(out.b.data(), out.size());
        return std::move(h.b);
    }
};

void WmfRecorder::Record(HDC hdc, const GdiRecord& r)
{
    DC* d = AsDC(hdc);
    if (!d) return;
    const auto& a = r.args;
    // An argument that the record does not carry reads as 0.
    auto arg = [&](size_t i) -> LONG { return i < a.size() ? static_cast<LONG>(a[i]) : 0; };
    const std::string& n = r.name;
    // The format stores the parameters of a call last first: SetWindowExtEx(x, y) is written as y,
    // x, and the scale calls as yDenom, yNum, xDenom, xNum. The player turns them round again by
    // reading p(1) before p(0).
    if (n == "SetMapMode") Simple(META_SETMAPMODE, {arg(0)});
    else if (n == "SetWindowExtEx") Simple(META_SETWINDOWEXT, {arg(1), arg(0)});
    else if (n == "SetWindowOrgEx") Simple(META_SETWINDOWORG, {arg(1), arg(0)});
    else if (n == "SetViewportExtEx") Simple(META_SETVIEWPORTEXT, {arg(1), arg(0)});
    else if (n == "SetViewportOrgEx") Simple(META_SETVIEWPORTORG, {arg(1), arg(0)});
    else if (n == "OffsetWindowOrgEx") Simple(META_OFFSETWINDOWORG, {arg(1), arg(0)});
    else if (n == "OffsetViewportOrgEx") Simple(META_OFFSETVIEWPORTORG, {arg(1), arg(0)});
    else if (n == "ScaleWindowExtEx") Simple(META_SCALEWINDOWEXT, {arg(3), arg(2), arg(1), arg(0)});
    else if (n == "ScaleViewportExtEx") Simple(META_SCALEVIEWPORTEXT, {arg(3), arg(2), arg(1), arg(0)});
    else if (n == "SetBkMode") Simple(META_SETBKMODE, {arg(0)});
    else if (n == "SetBkColor") Colour(META_SETBKCOLOR, static_cast<COLORREF>(arg(0)));
    else if (n == "SetTextColor") Colour(META_SETTEXTCOLOR, static_cast<COLORREF>(arg(0)));
    else if (n == "SetROP2") Simple(META_SETROP2, {arg(0)});
    else if (n == "SetTextAlign") Simple(META_SETTEXTALIGN, {arg(0)});
    else if (n == "SetPolyFillMode") Simple(META_SETPOLYFILLMODE, {arg(0)});
    else if (n == "SetStretchBltMode") Simple(META_SETSTRETCHBLTMODE, {arg(0)});
    else if (n == "SetTextCharacterExtra") Simple(META_SETTEXTCHAREXTRA, {arg(0)});
    else if (n == "SaveDC") {
        Simple(META_SAVEDC, {});
        saved.push_back(cur);
    } else if (n == "RestoreDC") {
        // saved states are named relative to the current one, as players number them their own way
        LONG level = arg(0) > 0 ? arg(0) - static_cast<LONG>(saved.size()) - 1 : arg(0);
        // With three states saved, RestoreDC(2) becomes 2 - 3 - 1 = -2. An absolute level would go
        // wrong in a player whose context already has saved states, such as the one Play makes
        // itself. A level of 0, or a positive one above the number of saved states, does not come
        // out negative and is not written.
        if (level < 0) Simple(META_RESTOREDC, {level});
        LONG lv = arg(0), cnt = static_cast<LONG>(saved.size());
        // The position in saved, counted from 1: with three states, -1 gives 3. Restoring removes
        // that state and those saved after it.
        LONG target = lv < 0 ? cnt + lv + 1 : lv;
        if (target > 0 && target <= cnt) {
            Sel was = cur;
            cur = saved[static_cast<size_t>(target - 1)];
            saved.resize(static_cast<size_t>(target - 1));
            // Free runs after cur and saved have taken their new values, so an object that the
            // restored state or an older one still uses keeps its slot.
            for (HGDIOBJ h : {was.pen, was.brush, was.font})
                if (h) Free(h);
        }
    } else if (n == "SelectObject") Select(r.object, static_cast<DWORD>(arg(0)));
    else if (n == "MoveToEx") Simple(META_MOVETO, {arg(1), arg(0)});
    else if (n == "LineTo") Simple(META_LINETO, {arg(1), arg(0)});
    else if (n == "Rectangle") Simple(META_RECTANGLE, {arg(3), arg(2), arg(1), arg(0)});
    else if (n == "Ellipse") Simple(META_ELLIPSE, {arg(3), arg(2), arg(1), arg(0)});
    else if (n == "RoundRect") Simple(META_ROUNDRECT, {arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
    else if (n == "Arc" || n == "Pie" || n == "Chord") {
        unsigned fn = n == "Arc" ? META_ARC : n == "Pie" ? META_PIE : META_CHORD;
        Simple(fn, {arg(7), arg(6), arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
    } else if (n == "ArcTo") {
        // no record of its own: a line to the start and the arc
        Simple(META_ARC, {arg(7), arg(6), arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
    } else if (n == "SetPixel") {
        size_t at = Begin(META_SETPIXEL);
        out.u32(static_cast<uint32_t>(arg(2)) & 0xFFFFFF);
        out.i16(C16(arg(1)));
        out.i16(C16(arg(0)));
        End(at);
    } else if (n == "Polyline") Points(META_POLYLINE, r.points);
    else if (n == "Polygon") Points(META_POLYGON, r.points);
    else if (n == "PolylineTo") {
        // A META_POLYLINE record neither starts at the current position nor moves it. So the
        // position is put in front of the points, and a move to the last point follows for the
        // calls that continue from there.
        std::vector<POINT> pts{d->s.curPos};
        pts.insert(pts.end(), r.points.begin(), r.points.end());
        Points(META_POLYLINE, pts);
        if (!r.points.empty()) Simple(META_MOVETO, {r.points.back().y, r.points.back().x});
    } else if (n == "PolyBezier") {
        // no Bézier record: the curve as a polyline
        QPainterPath path(QPointF(r.points[0].x, r.points[0].y));
        // After the start point, each curve takes two control points and an end point. An
        // incomplete group at the end adds no curve.
        for (size_t i = 1; i + 2 < r.points.size(); i += 3)
            path.cubicTo(r.points[i].x, r.points[i].y, r.points[i + 1].x, r.points[i + 1].y, r.points[i + 2].x, r.points[i + 2].y);
        std::vector<POINT> pts;
        for (const QPolygonF& poly : path.toSubpathPolygons())
            for (const QPointF& q : poly) pts.push_back(POINT{Round(q.x()), Round(q.y())});
        Points(META_POLYLINE, pts);
    } else if (n == "PolyPolyline") {
        // Several open lines have no common record here, so each part becomes its own polyline. k
        // is the index of the part's first point.
        size_t k = 0;
        for (int c : r.counts) {
            std::vector<POINT> part(r.points.begin() + static_cast<LONG>(k), r.points.begin() + static_cast<LONG>(k + c));
            Points(META_POLYLINE, part);
            k += static_cast<size_t>(c);
        }
    } else if (n == "PolyPolygon") {
        // The record holds the number of polygons, then their point counts, then the points of all
        // polygons in one run.
        size_t at = Begin(META_POLYPOLYGON);
        out.u16(static_cast<unsigned>(r.counts.size()));
        for (int c : r.counts) out.u16(static_cast<unsigned>(c));
        for (const POINT& p : r.points) {
            out.i16(C16(p.x));
            out.i16(C16(p.y));
        }
        End(at);
    } else if (n == "FillRect" || n == "FrameRect" || n == "InvertRect" || n == "FillRgn" || n == "FrameRgn" ||
               n == "InvertRgn") {
        // Shapes of these calls are written as a temporary region object that the paint record
        // names by slot; a rectangle becomes a region of one band. An empty region writes nothing.
        std::vector<RECT> rects;
        if (n == "FillRect" || n == "FrameRect" || n == "InvertRect") rects = {RECT{arg(0), arg(1), arg(2), arg(3)}};
        else rects = LogicalRegionRects(static_cast<HRGN>(r.object));
        if (rects.empty()) return;
        int rg = RegionObject(rects);
        if (n == "InvertRect" || n == "InvertRgn") Simple(META_INVERTREGION, {rg});
        else {
            // The rectangle calls carry their brush in object. The region calls need object for
            // the region, so their brush is in brush, and the context's selected brush fills in
            // when that is null.
            HGDIOBJ brush = (n == "FillRect" || n == "FrameRect") ? r.object : (r.brush ? r.brush : d->s.brush);
            bool drop;
            int b = Temp(brush, &drop);
            if (b >= 0) {
                // A frame record ends with the height and then the width of the border. FrameRect
                // uses a border of 1 unit both ways.
                if (n == "FillRect" || n == "FillRgn") Simple(META_FILLREGION, {rg, b});
                else Simple(META_FRAMEREGION, {rg, b, n == "FrameRect" ? 1 : arg(1), n == "FrameRect" ? 1 : arg(0)});
                DropTemp(brush, drop, b);
            }
        }
        FreeSlot(static_cast<unsigned>(rg));
    } else if (n == "IntersectClipRect") Simple(META_INTERSECTCLIPRECT, {arg(3), arg(2), arg(1), arg(0)});
    else if (n == "ExcludeClipRect") Simple(META_EXCLUDECLIPRECT, {arg(3), arg(2), arg(1), arg(0)});
    else if (n == "OffsetClipRgn") Simple(META_OFFSETCLIPRGN, {arg(1), arg(0)});
    else if (n == "ExtSelectClipRgn") {
        if (!r.object) return;  // a metafile cannot take the clip away again
        std::vector<RECT> rects = GdiGetRegionRects(static_cast<HRGN>(r.object));
        // clipping regions are device units; the player takes region records as logical
        for (RECT& rc : rects) {
            // Where the mapping flips an axis, as with y pointing up, converted corners change
            // sides. They are sorted again so that left stays below right and top below bottom.
            POINT p0 = d->ToLogical({rc.left, rc.top}), p1 = d->ToLogical({rc.right, rc.bottom});
            rc = RECT{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
        }
        // An empty region still has an effect, as it clips everything away, so it is recorded as
        // one rectangle without area.
        if (rects.empty()) rects.push_back(RECT{0, 0, 0, 0});
        int rg = RegionObject(rects);
        Simple(META_SELECTCLIPREGION, {rg});
        // Selecting a clipping region works with a copy of it, so the region object can be deleted
        // straight after the select record.
        FreeSlot(static_cast<unsigned>(rg));
    } else if (n == "TextOut" || n == "ExtTextOut") {
        // The rectangle is in arguments 3 to 6 and is passed on when the call has them.
        RECT rc{arg(3), arg(4), arg(5), arg(6)};
        TextRecord(arg(0), arg(1), static_cast<UINT>(arg(2)), a.size() >= 7 ? &rc : nullptr, r.text, r.dx);
    } else if (n == "DrawTextLine") {
        // This call gives its position, clip and advances in device units, while the record needs
        // logical ones. With a window extent of 2 and a viewport extent of 1, an advance of 7
        // pixels becomes 14 units.
        POINT p = d->ToLogical({arg(0), arg(1)});
        POINT c0 = d->ToLogical({arg(3), arg(4)}), c1 = d->ToLogical({arg(5), arg(6)});
        RECT clip{c0.x, c0.y, c1.x, c1.y};
        std::vector<int> dx;
        for (int v : r.dx) dx.push_back(d->IsIdentity() ? v : win32::MulDiv(v, d->s.winExt.cx, d->s.vpExt.cx));
        UINT align = d->s.textAlign;
        // The position is the left top corner of the line, which is what an alignment of 0 means.
        // Any other alignment is switched off for this one record and put back after it.
        if (align != 0) Simple(META_SETTEXTALIGN, {0});
        TextRecord(p.x, p.y, arg(2) ? ETO_CLIPPED : 0, arg(2) ? &clip : nullptr, r.text, dx);
        if (align != 0) Simple(META_SETTEXTALIGN, {static_cast<LONG>(align)});
    } else if (n == "BitBlt" || n == "StretchBlt" || n == "TransparentBlt") {
        bool stretch = n != "BitBlt";
        LONG x = arg(0), y = arg(1), w = arg(2), h = arg(3), xs = arg(4), ys = arg(5);
        LONG ws = stretch ? arg(6) : w, hs = stretch ? arg(7) : h;
        DWORD rop = n == "TransparentBlt" ? SRCCOPY : static_cast<DWORD>(stretch ? arg(8) : arg(6));
        // Tests whether the result of the raster operation depends on the source. SRCCOPY,
        // 0xCC0020, leaves 0x330000 after the shift, the XOR and the mask, while PATCOPY,
        // 0xF00021, leaves 0. Without a source the call needs no bitmap and becomes a pattern
        // fill.
        bool needs = n == "TransparentBlt" || (((rop >> 2) ^ rop) & 0x330000) != 0;
        if (!needs || !r.source) {
            size_t at = Begin(META_PATBLT);
            out.u32(rop);
            out.i16(C16(h));
            out.i16(C16(w));
            out.i16(C16(y));
            out.i16(C16(x));
            End(at);
            return;
        }
        if (!stretch) {
            DC* s = AsDC(r.source);
            if (s) {
                // BitBlt copies pixel for pixel, so the source size follows from the destination's
                // size in device units. A width of 100 at two units per pixel covers 50 pixels,
                // which are 50 units of a source in MM_TEXT.
                POINT d0 = d->ToDevice({x, y}), d1 = d->ToDevice({x + w, y + h});
                POINT s0 = s->ToDevice({xs, ys});
                POINT s1 = s->ToLogical({s0.x + (d1.x - d0.x), s0.y + (d1.y - d0.y)});
                ws = s1.x - xs;
                hs = s1.y - ys;
            }
        }
        QImage img = SourceArea(r.source, xs, ys, ws, hs);
        if (img.isNull()) return;
        // The image holds just the source area, so the source rectangle starts at 0, 0 and spans
        // the whole image.
        Dib(META_STRETCHDIB, img, x, y, w, h, 0, 0, img.width(), img.height(), rop);
    } else if (n == "PatBlt") {
        size_t at = Begin(META_PATBLT);
        out.u32(static_cast<uint32_t>(arg(4)));
        out.i16(C16(arg(3)));
        out.i16(C16(arg(2)));
        out.i16(C16(arg(1)));
        out.i16(C16(arg(0)));
        End(at);
    } else if (n == "StretchDIBits") {
        QImage img = GdiDibToImage(static_cast<const BITMAPINFO*>(r.dibInfo), r.dibBits, r.dibUsage, dc);
        if (img.isNull()) return;
        // the source rectangle counted from the bottom row, as for the caller's bitmap
        bool topDown = static_cast<const BITMAPINFO*>(r.dibInfo)->bmiHeader.biHeight < 0;
        // For a top-down bitmap of 100 rows, a source of 20 rows that starts at 10 becomes 100 -
        // 10 - 20 = 70.
        LONG ys = topDown ? img.height() - arg(5) - arg(7) : arg(5);
        Dib(META_STRETCHDIB, img, arg(0), arg(1), arg(2), arg(3), arg(4), ys, arg(6), arg(7), static_cast<DWORD>(arg(8)));
    } else if (!r.pathPoints.empty() && n.rfind("Gdip", 0) == 0) {
        // GDI+ shapes: their outline flattened into polygons
        bool fill = n.find("Fill") != std::string::npos;
        QPainterPath path;
        // Without its lowest bit a point type of 6 begins a figure, 4 takes this point and the
        // next two as a Bézier curve, and other types draw a line. The lowest bit closes the
        // figure; for a curve it is read from the end point, since i has moved on by then.
        for (size_t i = 0; i < r.pathPoints.size(); ++i) {
            POINT p = d->ToLogical(r.pathPoints[i]);
            BYTE t = r.pathTypes[i] & ~BYTE(1);
            if (t == 6) path.moveTo(p.x, p.y);
            else if (t == 4 && i + 2 < r.pathPoints.size()) {
                POINT p1 = d->ToLogical(r.pathPoints[i + 1]), p2 = d->ToLogical(r.pathPoints[i + 2]);
                path.cubicTo(p.x, p.y, p1.x, p1.y, p2.x, p2.y);
                i += 2;
            } else path.lineTo(p.x, p.y);
            if (r.pathTypes[i] & 1) path.closeSubpath();
        }
        COLORREF c = static_cast<COLORREF>(r.args.size() > 1 ? r.args[1] : (r.args.empty() ? 0 : r.args[0]));
        // The argument has red above green above blue, while a COLORREF has red in the lowest
        // byte: 0xFF112233 becomes 0x332211. The top byte is dropped.
        c = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        // The pair of save and restore records puts the player's selection back, so cur need not
        // change for these temporary objects. They are dropped after the restore record, when the
        // player no longer has them selected.
        Simple(META_SAVEDC, {});
        HGDIOBJ obj = fill ? static_cast<HGDIOBJ>(CreateSolidBrush(c))
                           : static_cast<HGDIOBJ>(CreatePen(PS_SOLID, std::max(1, static_cast<int>(Round(r.penWidth))), c));
        bool drop;
        int i = Temp(obj, &drop);
        Simple(META_SELECTOBJECT, {i});
        if (fill) {
            // The polygon record would also outline the shape with the selected pen, so a fill
            // selects the null pen first.
            HGDIOBJ np = GetStockObject(NULL_PEN);
            bool d2;
            int pi = Temp(np, &d2);
            Simple(META_SELECTOBJECT, {pi});
            std::vector<int> counts;
            std::vector<POINT> pts;
            for (const QPolygonF& poly : path.toSubpathPolygons()) {
                counts.push_back(static_cast<int>(poly.size()));
                for (const QPointF& q : poly) pts.push_back(POINT{Round(q.x()), Round(q.y())});
            }
            size_t at = Begin(META_POLYPOLYGON);
            out.u16(static_cast<unsigned>(counts.size()));
            for (int cc : counts) out.u16(static_cast<unsigned>(cc));
            for (const POINT& p : pts) {
                out.i16(C16(p.x));
                out.i16(C16(p.y));
            }
            End(at);
            Simple(META_RESTOREDC, {-1});
            DropTemp(np, d2, pi);
        } else {
            for (const QPolygonF& poly : path.toSubpathPolygons()) {
                std::vector<POINT> pts;
                for (const QPointF& q : poly) pts.push_back(POINT{Round(q.x()), Round(q.y())});
                Points(META_POLYLINE, pts);
            }
            Simple(META_RESTOREDC, {-1});
        }
        DropTemp(obj, drop, i);
        DeleteObject(obj);
    }
}

// The open recorders by context. The map owns them through plain pointers: CreateMetaFileW hands
// one over, and CloseMetaFile takes it back and deletes it.
std::map<HDC, WmfRecorder*>& WmfRecorders()
{
    static std::map<HDC, WmfRecorder*> m;
    return m;
}

// ---- player
class WmfPlayer
{
public:
    // The target context is borrowed and not deleted here. The bytes are examined in Play, not on
    // construction.
    WmfPlayer(HDC t, const BYTE* d, size_t n) : t(t), all(d, n) {}
    bool Play();

private:
    HDC t;
    Reader all;
    // Runs in parallel with live. A deleted object leaves its place free instead of closing the
    // gap, because the records refer to the others by position.
    std::vector<HGDIOBJ> objects;
    std::vector<bool> live;
    // The target's own pen, brush and font from before playing. They step in when a record deletes
    // an object that is still selected, and go back in at the end.
    HGDIOBJ firstSel[3] = {nullptr, nullptr, nullptr};

    // Takes ownership of o and puts it into the lowest free slot. The file does not state slot
    // numbers on creation; they follow from the order of create and delete records, so this rule
    // has to match the recorder's Slot. With a full table the object is deleted and the result is
    // -1.
    int Add(HGDIOBJ o)
    {
        for (size_t i = 0; i < objects.size(); ++i)
            if (!live[i]) {
                objects[i] = o;
                live[i] = true;
                return static_cast<int>(i);
            }
        if (objects.size() >= 65535) {
            DeleteObject(o);
            return -1;
        }
        objects.push_back(o);
        live.push_back(true);
        return static_cast<int>(objects.size() - 1);
    }
    // Gives null for a number beyond the table and for a slot that was freed, which the callers
    // take as nothing to do.
    HGDIOBJ Obj(uint16_t i) const { return i < objects.size() && live[i] ? objects[i] : nullptr; }
    bool Region(Reader& r, size_t off, HRGN* out)
    {
        // a region object: header, then scans of x pairs
        if (!r.has(off, 22)) return false;
        unsigned scans = r.u16(off + 10);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        size_t p = off + 22;
        for (unsigned s = 0; s < scans; ++s) {
            unsigned cnt = r.u16(p);
            int top = r.i16(p + 2), bottom = r.i16(p + 4);
            // The count is of coordinates, two per rectangle, so it must be even. A scan needs 2
            // bytes for each of them and 2 more for the repeated count. The region built so far is
            // deleted before giving up.
            if (cnt % 2 || !r.has(p + 6, size_t(cnt) * 2 + 2)) {
                DeleteObject(rgn);
                return false;
            }
            for (unsigned k = 0; k < cnt; k += 2) {
                HRGN one = CreateRectRgn(r.i16(p + 6 + k * 2), top, r.i16(p + 8 + k * 2), bottom);
                CombineRgn(rgn, rgn, one, RGN_OR);
                DeleteObject(one);
            }
            p += 8 + size_t(cnt) * 2;
        }
        // Without scans the bounding box from the header serves as the region.
        if (scans == 0) {
            RECT b{r.i16(off + 14), r.i16(off + 16), r.i16(off + 18), r.i16(off + 20)};
            SetRectRgn(rgn, b.left, b.top, b.right, b.bottom);
        }
        *out = rgn;
        return true;
    }
    // topDownSource: the source rectangle counts rows from the top, as for a device context
    void Dib(Reader& r, size_t off, LONG x, LONG y, LONG w, LONG h, LONG xs, LONG ys, LONG ws, LONG hs, DWORD rop,
             bool topDownSource)
    {
        // Works out where the colour table ends, so that CheckDib gets the header with its table
        // and the bits as two separate ranges. A DIB that does not fit into the record is left out
        // without a report to the caller.
        if (!r.has(off, 12)) return;
        size_t cb = r.size() - off;
        uint32_t hsz = r.u32(off);
        if (hsz < 12 || hsz > cb) return;
        // The 12 byte header has its bit count at byte 10 and colours of 3 bytes. The longer
        // headers have the bit count at byte 14 and colours of 4 bytes.
        unsigned bpp = hsz == 12 ? r.u16(off + 10) : r.u16(off + 14);
        uint32_t used = hsz >= 40 ? r.u32(off + 32) : 0;
        uint32_t comp = hsz >= 40 ? r.u32(off + 16) : 0;
        // A colour count of 0 means the full table for the depth: 4 bits per pixel behind a 40
        // byte header give 40 + 16 * 4 = 104 bytes. With BI_BITFIELDS three masks take the place
        // of the table.
        size_t colours = bpp <= 8 ? (used ? used : (1u << std::min(bpp, 8u))) : (comp == BI_BITFIELDS ? 3 : 0);
        size_t table = hsz + colours * (hsz == 12 ? 3 : 4);
        if (table > cb) return;
        DibRef dib;
        if (!CheckDib(r, static_cast<uint32_t>(off), static_cast<uint32_t>(table), static_cast<uint32_t>(off + table),
                      static_cast<uint32_t>(cb - table), dib))
            return;
        // StretchDIBits counts the source rows of a bottom-up DIB from the bottom. In a bitmap of
        // 100 rows, 20 rows that start 10 from the top start at 100 - 10 - 20 = 70.
        if (topDownSource && dib.info->bmiHeader.biHeight > 0) ys = dib.info->bmiHeader.biHeight - ys - hs;
        StretchDIBits(t, x, y, w, h, xs, ys, ws, hs, dib.bits, dib.info, DIB_RGB_COLORS, rop);
    }
    bool Record(uint16_t fn, Reader& r);
};

// Plays the records into t and returns false if the data fails the check or a record could not be
// played. The check has to come first: the loop below steps by the stored lengths, and the check
// has made sure that they are at least 3 words long and stay inside the data up to the end record.
bool WmfPlayer::Play()
{
    if (!GdiCheckMetaFile(all.data(), all.size())) return false;
    unsigned hs = all.u16(2) * 2u;
    unsigned n = all.u16(10);
    objects.reserve(n);
    // Changes that the records make to mapping, colours and clipping are undone by the RestoreDC
    // behind the loop.
    int saved = SaveDC(t);
    firstSel[0] = GetCurrentObject(t, OBJ_PEN);
    firstSel[1] = GetCurrentObject(t, OBJ_BRUSH);
    firstSel[2] = GetCurrentObject(t, OBJ_FONT);
    size_t total = size_t(all.u32(6)) * 2;
    size_t off = hs;
    bool ok = true;
    while (off + 6 <= total) {
        size_t words = all.u32(off);
        uint16_t fn = all.u16(off + 4);
        if (fn == META_EOF) break;
        // The reader for a record covers its own bytes and no more, so the size tests in Record
        // cannot reach into the next one.
        Reader rec = all.sub(off, words * 2);
        // a record that cannot be played is left out and reported; the lengths were checked
        if (!Record(fn, rec)) ok = false;
        off += words * 2;
    }
    RestoreDC(t, saved);
    // The first objects are selected again before the table is emptied, because an object must not
    // be deleted while it is selected.
    SelectObject(t, firstSel[0]);
    SelectObject(t, firstSel[1]);
    SelectObject(t, firstSel[2]);
    for (size_t i = 0; i < objects.size(); ++i)
        if (live[i]) DeleteObject(objects[i]);
    return ok;
}

bool WmfPlayer::Record(uint16_t fn, Reader& r)
{
    size_t n = r.size();
    // Parameters start behind the 6 bytes of length and function, so p(1) is the word at byte 8.
    // need counts the same words: need(2) asks for at least 10 bytes.
    auto p = [&](size_t i) { return static_cast<int>(r.i16(6 + i * 2)); };  // i-th parameter
    auto need = [&](size_t params) { return n >= 6 + params * 2; };
    switch (fn) {
    case META_SETBKCOLOR: if (!need(2)) return false; SetBkColor(t, r.u32(6) & 0xFFFFFF); return true;
    case META_SETTEXTCOLOR: if (!need(2)) return false; SetTextColor(t, r.u32(6) & 0xFFFFFF); return true;
    case META_SETBKMODE: if (!need(1)) return false; SetBkMode(t, p(0)); return true;
    case META_SETMAPMODE: if (!need(1)) return false; SetMapMode(t, p(0)); return true;
    case META_SETROP2: if (!need(1)) return false; SetROP2(t, p(0)); return true;
    case META_SETPOLYFILLMODE: if (!need(1)) return false; SetPolyFillMode(t, p(0)); return true;
    case META_SETSTRETCHBLTMODE: if (!need(1)) return false; SetStretchBltMode(t, p(0)); return true;
    case META_SETTEXTCHAREXTRA: if (!need(1)) return false; SetTextCharacterExtra(t, p(0)); return true;
    case META_SETTEXTALIGN: if (!need(1)) return false; SetTextAlign(t, r.u16(6)); return true;
    case META_SETWINDOWORG: if (!need(2)) return false; SetWindowOrgEx(t, p(1), p(0), nullptr); return true;
    case META_SETWINDOWEXT: if (!need(2)) return false; SetWindowExtEx(t, p(1), p(0), nullptr); return true;
    case META_SETVIEWPORTORG: if (!need(2)) return false; SetViewportOrgEx(t, p(1), p(0), nullptr); return true;
    case META_SETVIEWPORTEXT: if (!need(2)) return false; SetViewportExtEx(t, p(1), p(0), nullptr); return true;
    case META_OFFSETWINDOWORG: if (!need(2)) return false; OffsetWindowOrgEx(t, p(1), p(0), nullptr); return true;
    case META_OFFSETVIEWPORTORG: if (!need(2)) return false; OffsetViewportOrgEx(t, p(1), p(0), nullptr); return true;
    case META_SCALEWINDOWEXT: if (!need(4)) return false; ScaleWindowExtEx(t, p(3), p(2), p(1), p(0), nullptr); return true;
    case META_SCALEVIEWPORTEXT: if (!need(4)) return false; ScaleViewportExtEx(t, p(3), p(2), p(1), p(0), nullptr); return true;
    case META_LINETO: if (!need(2)) return false; LineTo(t, p(1), p(0)); return true;
    case META_MOVETO: if (!need(2)) return false; MoveToEx(t, p(1), p(0), nullptr); return true;
    case META_EXCLUDECLIPRECT: if (!need(4)) return false; ExcludeClipRect(t, p(3), p(2), p(1), p(0)); return true;
    case META_INTERSECTCLIPRECT: if (!need(4)) return false; IntersectClipRect(t, p(3), p(2), p(1), p(0)); return true;
    case META_OFFSETCLIPRGN: if (!need(2)) return false; OffsetClipRgn(t, p(1), p(0)); return true;
    case META_ARC: case META_PIE: case META_CHORD: {
        if (!need(8)) return false;
        int l = p(7), tp = p(6), rt = p(5), b = p(4), xs = p(3), ys = p(2), xe = p(1), ye = p(0);
        if (fn == META_ARC) Arc(t, l, tp, rt, b, xs, ys, xe, ye);
        else if (fn == META_PIE) Pie(t, l, tp, rt, b, xs, ys, xe, ye);
        else Chord(t, l, tp, rt, b, xs, ys, xe, ye);
        return true;
    }
    case META_ELLIPSE: if (!need(4)) return false; Ellipse(t, p(3), p(2), p(1), p(0)); return true;
    case META_RECTANGLE: if (!need(4)) return false; Rectangle(t, p(3), p(2), p(1), p(0)); return true;
    case META_ROUNDRECT: if (!need(6)) return false; RoundRect(t, p(5), p(4), p(3), p(2), p(1), p(0)); return true;
    // The colour fills the first two words, so y is p(2) and x is p(3).
    case META_SETPIXEL: if (!need(4)) return false; SetPixelV(t, p(3), p(2), r.u32(6) & 0xFFFFFF); return true;
    case META_PATBLT: if (!need(6)) return false; PatBlt(t, p(5), p(4), p(3), p(2), r.u32(6)); return true;
    case META_SAVEDC: SaveDC(t); return true;
    case META_RESTOREDC: if (!need(1)) return false; RestoreDC(t, p(0)); return true;
    case META_POLYGON:
    case META_POLYLINE: {
        if (!need(1)) return false;
        int cnt = p(0);
        // A point takes 4 bytes, and the points start at byte 8 behind the count. The test comes
        // before the allocation, so a count larger than the record reserves no memory.
        if (cnt < 0 || !r.has(8, size_t(cnt) * 4)) return false;
        std::vector<POINT> pts(static_cast<size_t>(cnt));
        for (int i = 0; i < cnt; ++i) pts[static_cast<size_t>(i)] = {r.i16(8 + size_t(i) * 4), r.i16(10 + size_t(i) * 4)};
        // Fewer than two points draw nothing, yet the record counts as played.
        if (cnt >= 2) (fn == META_POLYGON ? Polygon(t, pts.data(), cnt) : Polyline(t, pts.data(), cnt));
        return true;
    }
    case META_POLYPOLYGON: {
        if (!need(1)) return false;
        unsigned polys = r.u16(6);
        if (!r.has(8, size_t(polys) * 2)) return false;
        std::vector<INT> counts(polys);
        size_t total = 0;
        for (unsigned i = 0; i < polys; ++i) {
            counts[i] = r.u16(8 + size_t(i) * 2);
            total += static_cast<size_t>(counts[i]);
        }
        size_t at = 8 + size_t(polys) * 2;
        // The sum of the counts must fit into the rest of the record before the points are
        // allocated and read.
        if (!r.has(at, total * 4)) return false;
        std::vector<POINT> pts(total);
        for (size_t i = 0; i < total; ++i) pts[i] = {r.i16(at + i * 4), r.i16(at + i * 4 + 2)};
        // One polygon with fewer than two points drops the whole record, without reporting a
        // failure.
        for (INT c : counts)
            if (c < 2) return true;
        if (polys) PolyPolygon(t, pts.data(), counts.data(), static_cast<int>(polys));
        return true;
    }
    case META_TEXTOUT: {
        if (!need(1)) return false;
        int len = p(0);
        // The text is stored with an even number of bytes, so a length of 5 takes 6. y and x come
        // after it, which is why 4 more bytes are needed.
        size_t strBytes = (static_cast<size_t>(std::max(len, 0)) + 1) & ~size_t(1);
        if (len < 0 || !r.has(8, strBytes + 4)) return false;
        std::string s(reinterpret_cast<const char*>(r.data() + 8), static_cast<size_t>(len));
        std::u16string u = CString::FromCodePage(s, 1252).str();
        int y = r.i16(8 + strBytes), x = r.i16(10 + strBytes);
        TextOutW(t, x, y, reinterpret_cast<LPCWSTR>(u.c_str()), static_cast<int>(u.size()));
        return true;
    }
    case META_EXTTEXTOUT: {
        if (!need(4)) return false;
        int y = p(0), x = p(1), len = p(2);
        unsigned opts = r.u16(12);
        size_t at = 14;
        RECT rc{};
        // The rectangle is stored just when one of the two options is set. It takes 8 bytes and
        // moves the start of the text from byte 14 to byte 22.
        bool hasRect = opts & (ETO_OPAQUE | ETO_CLIPPED);
        if (hasRect) {
            if (!r.has(at, 8)) return false;
            rc = {r.i16(at), r.i16(at + 2), r.i16(at + 4), r.i16(at + 6)};
            at += 8;
        }
        if (len < 0 || !r.has(at, static_cast<size_t>(len))) return false;
        std::string s(reinterpret_cast<const char*>(r.data() + at), static_cast<size_t>(len));
        at += (static_cast<size_t>(len) + 1) & ~size_t(1);
        std::u16string u = CString::FromCodePage(s, 1252).str();
        std::vector<INT> dx;
        // The advances are optional. They are used when a complete set is present and the
        // converted text still has one character per byte; otherwise the text gets its default
        // spacing.
        if (u.size() == static_cast<size_t>(len) && r.has(at, static_cast<size_t>(len) * 2) && len > 0)
            for (int i = 0; i < len; ++i) dx.push_back(r.i16(at + size_t(i) * 2));
        ExtTextOutW(t, x, y, opts & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rc : nullptr, reinterpret_cast<LPCWSTR>(u.c_str()),
                    static_cast<UINT>(u.size()), dx.empty() ? nullptr : dx.data());
        return true;
    }
    case META_CREATEPENINDIRECT: {
        if (!need(5)) return false;
        LOGPEN lp{r.u16(6), POINT{r.i16(8), 0}, r.u32(12) & 0xFFFFFF};
        // The mask keeps the cap and join bits out of the comparison. A style above PS_INSIDEFRAME
        // cannot be made from a LOGPEN and is replaced by a solid line.
        if ((lp.lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) lp.lopnStyle = PS_SOLID;
        Add(CreatePenIndirect(&lp));
        return true;
    }
    case META_CREATEBRUSHINDIRECT: {
        if (!need(4)) return false;
        LOGBRUSH lb{r.u16(6), r.u32(8) & 0xFFFFFF, r.u16(12)};
        // Pattern styles need data that this record does not hold, so they turn into solid. A
        // hatch number out of range turns into horizontal lines.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) lb.lbStyle = BS_SOLID;
        if (lb.lbStyle == BS_HATCHED && lb.lbHatch > HS_DIAGCROSS) lb.lbHatch = HS_HORIZONTAL;
        Add(CreateBrushIndirect(&lb));
        return true;
    }
    case META_CREATEFONTINDIRECT: {
        if (!need(9)) return false;
        LOGFONTW lf;
        lf.lfHeight = r.i16(6);
        lf.lfWidth = r.i16(8);
        lf.lfEscapement = r.i16(10);
        lf.lfOrientation = r.i16(12);
        lf.lfWeight = r.i16(14);
        lf.lfItalic = r.u8(16);
        lf.lfUnderline = r.u8(17);
        lf.lfStrikeOut = r.u8(18);
        lf.lfCharSet = r.u8(19);
        lf.lfOutPrecision = r.u8(20);
        lf.lfClipPrecision = r.u8(21);
        lf.lfQuality = r.u8(22);
        lf.lfPitchAndFamily = r.u8(23);
        std::string face;
        // The name ends at a zero byte, after 32 bytes or at the end of the record, whichever
        // comes first.
        for (size_t i = 24; i < n && i < 24 + 32 && r.u8(i); ++i) face.push_back(static_cast<char>(r.u8(i)));
        std::u16string u = CString::FromCodePage(face, 1252).str();
        for (size_t i = 0; i < u.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = u[i];
        Add(CreateFontIndirectW(&lf));
        return true;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        if (!need(2)) return false;
        HBRUSH b = nullptr;
        Reader dibR = r.sub(10, n - 10);
        if (dibR.size() >= 12) {
            uint32_t hsz = dibR.u32(0);
            unsigned bpp = hsz == 12 ? dibR.u16(10) : dibR.u16(14);
            uint32_t used = hsz >= 40 ? dibR.u32(32) : 0;
            size_t colours = bpp <= 8 ? (used ? used : (1u << std::min(bpp, 8u))) : 0;
            size_t table = hsz + colours * (hsz == 12 ? 3 : 4);
            DibRef dib;
            if (table <= dibR.size() &&
                CheckDib(dibR, 0, static_cast<uint32_t>(table), static_cast<uint32_t>(table),
                         static_cast<uint32_t>(dibR.size() - table), dib)) {
                QImage img = QtDecodeDib(dib.info, dib.bits);
                if (HBITMAP bmp = QtCreateBitmapFromImage(img)) {
                    b = CreatePatternBrush(bmp);
                    DeleteObject(bmp);
                }
            }
        }
        // When the DIB cannot be read, a black brush takes the slot. Without an entry the objects
        // created later would get other numbers than the records expect.
        Add(b ? static_cast<HGDIOBJ>(b) : GetStockObject(BLACK_BRUSH));
        return true;
    }
    case META_CREATEPATTERNBRUSH:
    case META_CREATEPALETTE:
        // The contents of these records are not read. A stock object fills the slot, again to keep
        // the numbering in step.
        Add(fn == META_CREATEPALETTE ? GetStockObject(DEFAULT_PALETTE) : GetStockObject(GRAY_BRUSH));
        return true;
    case META_CREATEREGION: {
        HRGN rgn = nullptr;
        if (!Region(r, 6, &rgn)) return false;
        Add(rgn);
        return true;
    }
    case META_SELECTOBJECT: {
        if (!need(1)) return false;
        HGDIOBJ o = Obj(r.u16(6));
        if (!o) return true;
        // The same record type selects regions, and for a region that means setting the clip.
        if (GetObjectType(o) == OBJ_REGION) SelectClipRgn(t, static_cast<HRGN>(o));
        else SelectObject(t, o);
        return true;
    }
    case META_SELECTCLIPREGION: {
        if (!need(1)) return false;
        HGDIOBJ o = Obj(r.u16(6));
        if (o && GetObjectType(o) == OBJ_REGION) SelectClipRgn(t, static_cast<HRGN>(o));
        return true;
    }
    case META_SELECTPALETTE:
    case META_REALIZEPALETTE:
    case META_SETRELABS:
    case META_SETMAPPERFLAGS:
    case META_ESCAPE:
        return true;
    case META_DELETEOBJECT: {
        if (!need(1)) return false;
        uint16_t i = r.u16(6);
        if (HGDIOBJ o = Obj(i)) {
            // an object still selected leaves the target first
            for (int k = 0; k < 3; ++k) {
                UINT type = k == 0 ? OBJ_PEN : k == 1 ? OBJ_BRUSH : OBJ_FONT;
                if (GetCurrentObject(t, type) == o) SelectObject(t, firstSel[k]);
            }
            DeleteObject(o);
            // From here on the next create record can take this slot, as in the recorder.
            live[i] = false;
        }
        return true;
    }
    case META_FILLREGION:
    case META_FRAMEREGION:
    case META_INVERTREGION:
    case META_PAINTREGION: {
        if (!need(1)) return false;
        if (fn == META_INVERTREGION || fn == META_PAINTREGION) {
            HGDIOBJ o = Obj(r.u16(6));
            if (o && GetObjectType(o) == OBJ_REGION) (fn == META_INVERTREGION ? InvertRgn(t, static_cast<HRGN>(o)) : PaintRgn(t, static_cast<HRGN>(o)));
            return true;
        }
        if (fn == META_FILLREGION) {
            if (!need(2)) return false;
            HGDIOBJ rg = Obj(r.u16(6)), b = Obj(r.u16(8));
            if (rg && b && GetObjectType(rg) == OBJ_REGION && GetObjectType(b) == OBJ_BRUSH) FillRgn(t, static_cast<HRGN>(rg), static_cast<HBRUSH>(b));
            return true;
        }
        if (!need(4)) return false;
        HGDIOBJ rg = Obj(r.u16(6)), b = Obj(r.u16(8));
        // The border width is the last parameter, p(3), with the height before it. Both are raised
        // to at least 1.
        if (rg && b && GetObjectType(rg) == OBJ_REGION && GetObjectType(b) == OBJ_BRUSH)
            FrameRgn(t, static_cast<HRGN>(rg), static_cast<HBRUSH>(b), std::max(1, p(3)), std::max(1, p(2)));
        return true;
    }
    case META_DIBBITBLT: {
        // with a bitmap: rop, ys, xs, h, w, yd, xd, DIB; without: one more reserved word
        if (!need(8)) return false;
        // The form without a bitmap has exactly 9 parameter words. The reserved word pushes the
        // destination back by one, to p(5) through p(8) where the other form has p(4) through
        // p(7).
        bool noBitmap = n == 6 + 9 * 2;
        DWORD rop = r.u32(6);
        if (noBitmap) {
            PatBlt(t, p(8), p(7), p(6), p(5), rop);
            return true;
        }
        // This operation does not scale, so the destination size is passed as the source size too.
        // The DIB starts at byte 22, behind the head and 8 words.
        Dib(r, 22, p(7), p(6), p(5), p(4), p(3), p(2), p(5), p(4), rop, true);
        return true;
    }
    case META_DIBSTRETCHBLT: {
        if (!need(10)) return false;
        // Two words more than in META_DIBBITBLT, for the source height and width; the reserved
        // word shifts the destination here as well.
        bool noBitmap = n == 6 + 11 * 2;
        DWORD rop = r.u32(6);
        if (noBitmap) {
            PatBlt(t, p(10), p(9), p(8), p(7), rop);
            return true;
        }
        // rop, srcH, srcW, ys, xs, destH, destW, yd, xd
        Dib(r, 26, p(9), p(8), p(7), p(6), p(5), p(4), p(3), p(2), rop, true);
        return true;
    }
    case META_STRETCHDIB: {
        if (!need(11)) return false;
        DWORD rop = r.u32(6);
        // rop, usage, srcH, srcW, ys, xs, destH, destW, yd, xd
        Dib(r, 28, p(10), p(9), p(8), p(7), p(6), p(5), p(4), p(3), rop, false);
        return true;
    }
    case META_SETDIBTODEV: {
        if (!need(9)) return false;
        // usage, scans, start, ys, xs, h, w, yd, xd
        Dib(r, 24, p(8), p(7), p(6), p(5), p(4), p(3), p(6), p(5), SRCCOPY, false);
        return true;
    }
    default:
        // An unknown function is passed over and does not make the playback count as failed.
        return true;
    }
}

}  // namespace

// Walks the chain of records without playing them. The data must have a known type, header size
// and version, a total size within the given bytes, and an end record that the chain reaches. The
// minimum of 24 bytes is the 18 byte header plus an end record of 6.
bool GdiCheckMetaFile(const BYTE* data, size_t size)
{
    if (!data || size < 18) return false;
    Reader r(data, size);
    unsigned type = r.u16(0), hw = r.u16(2), version = r.u16(4);
    if ((type != 1 && type != 2) || hw != 9 || (version != 0x0300 && version != 0x0100)) return false;
    size_t total = size_t(r.u32(6)) * 2;
    if (total > size || total < 18 + 6) return false;
    size_t off = 18;
    while (off + 6 <= total) {
        size_t words = r.u32(off);
        // A record has at least 3 words, its length and function; a length of 0 would keep the
        // loop in place. Halving the remaining bytes, and not doubling words, keeps a huge length
        // from overflowing the comparison.
        if (words < 3 || words > (total - off) / 2) return false;
        if (r.u16(off + 4) == META_EOF) return true;
        off += words * 2;
    }
    return false;
}

bool GdiIsWmfDC(HDC hdc) { return WmfRecorders().count(hdc) != 0; }
// The result is null for a context that is not a metafile, and also for one without a reference
// context.
HDC GdiWmfReference(HDC hdc)
{
    auto it = WmfRecorders().find(hdc);
    return it == WmfRecorders().end() ? nullptr : it->second->reference;
}

HDC CreateMetaFileW(LPCWSTR file)
{
    EnsureGuiApplication();
    auto rec = std::make_unique<WmfRecorder>();
    if (file) {
        rec->hasFile = true;
        rec->file = file;
    }
    SIZE s = GdiGetScreenSize();
    HDC dc = CreateRecordingDCLike(nullptr, s.cx, s.cy, rec.get());
    if (!dc) return nullptr;
    rec->dc = dc;
    DC* d = AsDC(dc);
    // a player starts from the target's objects; the recording starts from the defaults
    rec->cur = {d->s.pen, d->s.brush, d->s.font};
    // From here the map owns the recorder until CloseMetaFile takes it out.
    WmfRecorders()[dc] = rec.release();
    return dc;
}

// Ends the recording and deletes the context. The recorder is detached from the context first,
// since it is destroyed when this function returns and must not receive further calls. If the
// named file cannot be written, the result is null, and by then the context is gone as well.
HMETAFILE CloseMetaFile(HDC hdc)
{
    auto it = WmfRecorders().find(hdc);
    if (it == WmfRecorders().end()) return nullptr;
    std::unique_ptr<WmfRecorder> rec(it->second);
    WmfRecorders().erase(it);
    GdiSetRecorder(hdc, nullptr);
    DeleteDC(hdc);
    std::vector<BYTE> bytes = rec->Finish();
    if (rec->hasFile) {
        // The type is a little-endian word at the start, so changing the lowest byte turns 1 into
        // 2.
        bytes[0] = 2;  // on disk
        if (!GdiWriteMetaFileBytes(rec->file.c_str(), bytes)) return nullptr;
    }
    return NewWmf(std::move(bytes));
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE mf)
{
    const std::vector<BYTE>* b = WmfBytes(mf);
    if (!b || !AsDC(hdc)) return FALSE;
    // Playing works on a copy, so it does not depend on the handle keeping its bytes in place
    // meanwhile. The result is FALSE even if a single record failed and the others were drawn.
    std::vector<BYTE> copy = *b;
    WmfPlayer p(hdc, copy.data(), copy.size());
    return p.Play() ? TRUE : FALSE;
}

bool GdiPlayMetaFileBytes(HDC hdc, const BYTE* data, size_t size)
{
    WmfPlayer p(hdc, data, size);
    return p.Play();
}

// Converts by playing the records into an enhanced metafile that is being recorded. pict supplies
// the mapping mode and, with positive extents, the size in hundredths of a millimetre; otherwise
// the frame covers the whole reference device. Unlike in PlayMetaFile, one failed record discards
// the result.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* pict)
{
    if (!data || !GdiCheckMetaFile(data, size)) return nullptr;
    HDC ref = reference ? reference : CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    int dpiX = GetDeviceCaps(ref, LOGPIXELSX), dpiY = GetDeviceCaps(ref, LOGPIXELSY);
    int w = GetDeviceCaps(ref, HORZRES), h = GetDeviceCaps(ref, VERTRES);
    if (!reference) DeleteDC(ref);
    RECT frame;
    int mm = MM_ANISOTROPIC;
    SIZE vp{w, h};
    bool sized = pict && pict->xExt > 0 && pict->yExt > 0;
    if (sized) {
        mm = pict->mm;
        frame = RECT{0, 0, pict->xExt, pict->yExt};
        // Turns hundredths of a millimetre into pixels, 2540 to the inch: an extent of 5080 at 96
        // dots per inch gives 192.
        vp = SIZE{static_cast<LONG>(Round(pict->xExt * dpiX / 2540.0)), static_cast<LONG>(Round(pict->yExt * dpiY / 2540.0))};
    } else {
        // The same conversion the other way: 1920 pixels at 96 dots per inch give 50800.
        frame = RECT{0, 0, static_cast<LONG>(Round(w * 2540.0 / dpiX)), static_cast<LONG>(Round(h * 2540.0 / dpiY))};
        // Without a usable size just the modes with a fixed scale are taken over from pict. The
        // two scalable modes would need the extents, so they stay at MM_ANISOTROPIC.
        if (pict && pict->mm != MM_ISOTROPIC && pict->mm != MM_ANISOTROPIC && pict->mm >= MM_TEXT) mm = pict->mm;
    }
    HDC dc = CreateEnhMetaFileW(reference, nullptr, &frame, nullptr);
    if (!dc) return nullptr;
    SetMapMode(dc, mm);
    if (mm == MM_ISOTROPIC || mm == MM_ANISOTROPIC) {
        // a picture that never sets its window plays 1:1; one that does fills the frame
        Reader r(data, size);
        bool setsWindow = false;
        size_t total = size_t(r.u32(6)) * 2, off = size_t(r.u16(2)) * 2;
        // Walks the records as Play does, looking for a window extent. The data has passed
        // GdiCheckMetaFile above.
        while (off + 6 <= total) {
            size_t words = r.u32(off);
            uint16_t fn = r.u16(off + 4);
            if (fn == META_SETWINDOWEXT) setsWindow = true;
            if (fn == META_EOF || words < 3) break;
            off += words * 2;
        }
        // The viewport is set before playing, so that a window extent met in the records is mapped
        // onto these pixels.
        if (setsWindow) SetViewportExtEx(dc, vp.cx, vp.cy, nullptr);
    }
    WmfPlayer p(dc, data, size);
    bool ok = p.Play();
    // The context is closed even after a failure, because closing releases it and returns the
    // handle that is then deleted.
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    if (!ok && emf) {
        DeleteEnhMetaFile(emf);
        return nullptr;
    }
    return emf;
}
