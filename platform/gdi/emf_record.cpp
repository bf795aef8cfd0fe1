// The enhanced-metafile device context: a recording device context whose recorder writes an
// EMF record for every call, with the 16-bit point forms where the coordinates fit.
#include "platform/gdi/metafile_internal.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/win32/kernel.h"

#include <cmath>
#include <map>

using namespace gdi_impl;

namespace gdi_meta {

namespace {

// The test covers the whole list, so a single point such as x = 40000 puts every point of the
// record in the 32-bit form. An empty list passes and takes the 16-bit form.
bool Fits16(const std::vector<POINT>& pts)
{
    for (const POINT& p : pts)
        if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767) return false;
    return true;
}

// Record is the entry point: it picks a branch by the call's name, and the helpers append finished
// records to out. Beside the stream the class mirrors what a player will hold: which table slots
// are taken (used), which handle sits in which slot (index), and what is selected now or in saved
// states (cur, saved). Any change to the object records has to keep this mirror in step, or later
// records will name the wrong slot. Finish puts the header in front once the totals are known.
class EmfRecorder : public IGdiRecorder
{
public:
    // Set only after the recording DC exists, because the recorder has to be passed in when that
    // DC is created. The helpers use it for coordinate conversion and pen lookup.
    HDC dc = nullptr;
    // Kept exactly as the caller passed it, so it is null when the screen was used for the
    // measurements.
    HDC reference = nullptr;
    std::u16string file;
    bool hasFile = false;
    bool hasFrame = false;
    RECT frame{};
    // Holds embedded zeros, so its length counts, not its first terminator.
    std::u16string description;
    // Holds the records that follow the header. The header is not in here, so offsets returned by
    // Begin count from the first record after it.
    Bytes out;
    // Counted in End, so the header, which is built without End, has to be added separately.
    uint32_t records = 0;
    // Device units with inclusive edges. A right edge below the left one stands for "empty".
    RECT bounds{0, 0, -1, -1};
    bool anyBounds = false;
    // The size of the reference device in pixels, millimetres and micrometres, each at least one
    // pixel so that Finish can divide by it.
    SIZE devPx{}, devMm{}, devUm{};

    // object table: index 0 stays unused
    std::vector<bool> used{true};
    std::map<HGDIOBJ, uint32_t> index;  // our objects now in the table
    // The pen, brush and font selected at one moment, kept as our handles and not as table
    // indices, since an index can change while the handle stays the same.
    struct Sel
    {
        HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
    };
    Sel cur;
    // One entry per open SaveDC, oldest first, so saved level 1 is element 0.
    std::vector<Sel> saved;

    void Record(HDC hdc, const GdiRecord& r) override;

    // ---- writing
    size_t Begin(uint32_t type)
    {
        // The size field is written as zero here and filled in by End, which needs the returned
        // offset. Nothing else may be started between the two, or its bytes would count as part of
        // this record.
        size_t at = out.size();
        out.u32(type);
        out.u32(0);
        return at;
    }
    void End(size_t at)
    {
        // Padding comes before the size is taken, so the size covers it and the next record starts
        // on a 4-byte boundary.
        out.pad4();
        out.put32(at + 4, static_cast<uint32_t>(out.size() - at));
        ++records;
    }
    void Simple(uint32_t type, std::initializer_list<LONG> v)
    {
        // Two values give a record of 16 bytes: type, size and 4 bytes for each value.
        size_t at = Begin(type);
        for (LONG x : v) out.i32(x);
        End(at);
    }

    void Grow(const RECT& d)  // device units, inclusive
    {
        // The empty box {0, 0, -1, -1} from BoxOf ends here, so a call without points leaves the
        // bounds alone.
        if (d.right < d.left || d.bottom < d.top) return;
        // The first box replaces the initial value instead of being merged, as a merge would pull
        // the bounds to the origin.
        if (!anyBounds) bounds = d;
        else {
            bounds.left = std::min(bounds.left, d.left);
            bounds.top = std::min(bounds.top, d.top);
            bounds.right = std::max(bounds.right, d.right);
            bounds.bottom = std::max(bounds.bottom, d.bottom);
        }
        anyBounds = true;
    }
    RECT BoxOf(const std::vector<POINT>& dev, int extra) const
    {
        // An empty point list returns this inverted box. Otherwise the box is inclusive and
        // widened on all sides: points (10,20) and (30,5) with extra 2 give {8, 3, 32, 22}.
        RECT b{0, 0, -1, -1};
        if (dev.empty()) return b;
        b = {dev[0].x, dev[0].y, dev[0].x, dev[0].y};
        for (const POINT& p : dev) {
            b.left = std::min(b.left, p.x);
            b.top = std::min(b.top, p.y);
            b.right = std::max(b.right, p.x);
            b.bottom = std::max(b.bottom, p.y);
        }
        b.left -= extra;
        b.top -= extra;
        b.right += extra;
        b.bottom += extra;
        return b;
    }
    int PenExtra() const
    {
        DC* d = AsDC(dc);
        Pen* p = d ? AsPen(d->s.pen) : nullptr;
        if (!p || p->Kind() == PS_NULL) return 0;
        // Half the pen's device width lies on each side of the line, rounded down: 5 pixels add 2,
        // and 1 pixel adds nothing.
        return std::max(0, d->DevLenX(p->width) / 2);
    }
    RECT ShapeBox(const GdiRecord& r)
    {
        RECT b = BoxOf(r.device, PenExtra());
        // An empty box stays empty. For corners (10,10) and (20,20) with a one-pixel pen the
        // result is {10, 10, 19, 19}, and the max keeps a shape without width from turning into an
        // inverted box.
        if (b.right >= b.left) {
            // right and bottom edges are exclusive
            b.right = std::max(b.left, b.right - 1);
            b.bottom = std::max(b.top, b.bottom - 1);
        }
        Grow(b);
        return b;
    }

    // ---- objects
    uint32_t Slot()
    {
        // The lowest free slot is reused first, starting at 1. The vector does not shrink, so at
        // the end its size is the highest slot ever used plus one, which Finish writes as the
        // handle count.
        for (size_t i = 1; i < used.size(); ++i)
            if (!used[i]) {
                used[i] = true;
                return static_cast<uint32_t>(i);
            }
        used.push_back(true);
        return static_cast<uint32_t>(used.size() - 1);
    }
    bool InSaved(HGDIOBJ h) const
    {
        // A player that restores a saved state selects that state's objects again, so they must
        // still be in its table.
        for (const Sel& s : saved)
            if (s.pen == h || s.brush == h || s.font == h) return true;
        return false;
    }
    void Free(HGDIOBJ h)
    {
        auto it = index.find(h);
        // Objects that are not in the table, are selected now or belong to a saved state are left
        // alone. Callers must therefore update cur before they call Free, or the object just
        // replaced would still count as selected.
        if (it == index.end() || InSaved(h) || cur.pen == h || cur.brush == h || cur.font == h) return;
        Simple(EMR_DELETEOBJECT, {static_cast<LONG>(it->second)});
        used[it->second] = false;
        index.erase(it);
    }
    void WritePen(uint32_t ih, Pen* p, COLORREF colour)
    {
        // The plain pen record has room only for style, width and colour. Geometric, user-style
        // and alternate pens, and those with a cap or join other than the round default, whose
        // flags are zero, need the extended record.
        bool ext = (p->style & PS_TYPE_MASK) == PS_GEOMETRIC || p->Kind() == PS_USERSTYLE || p->Kind() == PS_ALTERNATE ||
                   (p->style & (PS_ENDCAP_MASK | PS_JOIN_MASK));
        if (!ext) {
            size_t at = Begin(EMR_CREATEPEN);
            out.u32(ih);
            out.u32(p->style);
            out.i32(p->width);
            // The width is stored as a point, of which GDI uses only x.
            out.i32(0);
            out.u32(colour);
            End(at);
            return;
        }
        size_t at = Begin(EMR_EXTCREATEPEN);
        out.u32(ih);
        out.u32(0);  // no brush bitmap
        out.u32(0);
        out.u32(0);
        out.u32(0);
        out.u32(p->style);
        out.u32(static_cast<uint32_t>(p->width));
        // Hatched stays hatched, and any other brush style is written as solid in the given
        // colour.
        out.u32(p->brush.lbStyle == BS_HATCHED ? BS_HATCHED : BS_SOLID);
        out.u32(colour);
        out.u32(static_cast<uint32_t>(p->brush.lbHatch));
        // The dash lengths follow their count, which is zero for a pen without a user style.
        out.u32(static_cast<uint32_t>(p->user.size()));
        for (DWORD d : p->user) out.u32(d);
        End(at);
    }
    void WriteBrush(uint32_t ih, Brush* b, COLORREF colour)
    {
        UINT st = b->lb.lbStyle;
        // A pattern brush is written with its bitmap only if it has an image. Without one it goes
        // on to the simple record below, as a solid brush.
        if ((st == BS_PATTERN || st == BS_DIBPATTERN || st == BS_DIBPATTERNPT || st == BS_PATTERN8X8 ||
             st == BS_DIBPATTERN8X8) &&
            !b->pattern.isNull()) {
            std::vector<BYTE> bmi, bits;
            if (b->monoPattern) {
                // 1 bit per pixel: 0 draws in the text colour, 1 in the background colour
                QImage img = b->pattern.convertToFormat(QImage::Format_RGB32);
                int w = img.width(), h = img.height();
                // Rows of one bit per pixel are padded to 32 bits: a width of 8 gives 4 bytes, a
                // width of 40 gives 8.
                size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
                Bytes hdr;
                // A 40-byte bitmap header followed by two palette entries, black for 0 and white
                // for 1. The positive height means the rows are stored bottom-up.
                hdr.u32(40);
                hdr.i32(w);
                hdr.i32(h);
                hdr.u16(1);
                hdr.u16(1);
                hdr.u32(BI_RGB);
                hdr.u32(static_cast<uint32_t>(stride * static_cast<size_t>(h)));
                hdr.i32(0);
                hdr.i32(0);
                hdr.u32(2);
                hdr.u32(0);
                hdr.u32(0x000000);
                hdr.u32(0xFFFFFF);
                bmi = hdr.b;
                bits.assign(stride * static_cast<size_t>(h), 0);
                for (int y = 0; y < h; ++y) {
                    // Row 0 of the stored bits is the bottom row of the image.
                    auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
                    // The leftmost pixel is the highest bit of a byte, so x = 10 sets 0x20 in byte
                    // 1. Pixels with a grey value of 128 or more become 1, and the rest keep the 0
                    // from assign.
                    for (int x = 0; x < w; ++x)
                        if (qGray(line[x]) >= 128) bits[stride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
                }
            } else {
                ImageToDib24(b->pattern, bmi, bits);
            }
            size_t at = Begin(b->monoPattern ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
            out.u32(ih);
            out.u32(DIB_RGB_COLORS);
            // The bitmap header starts at byte 32: 8 bytes of type and size, then six 4-byte
            // fields. The pixel bits follow the header directly.
            out.u32(32);
            out.u32(static_cast<uint32_t>(bmi.size()));
            out.u32(static_cast<uint32_t>(32 + bmi.size()));
            out.u32(static_cast<uint32_t>(bits.size()));
            out.raw(bmi.data(), bmi.size());
            out.raw(bits.data(), bits.size());
            End(at);
            return;
        }
        size_t at = Begin(EMR_CREATEBRUSHINDIRECT);
        out.u32(ih);
        // Only hatched and null keep their style, so a pattern brush that had no image ends up
        // solid.
        out.u32(st == BS_HATCHED || st == BS_NULL ? st : BS_SOLID);
        out.u32(colour);
        out.u32(st == BS_HATCHED ? static_cast<uint32_t>(b->lb.lbHatch) : 0);
        End(at);
    }
    void WriteFont(uint32_t ih, const LOGFONTW& lf)
    {
        size_t at = Begin(EMR_EXTCREATEFONTINDIRECTW);
        out.u32(ih);
        out.i32(lf.lfHeight);
        out.i32(lf.lfWidth);
        out.i32(lf.lfEscapement);
        out.i32(lf.lfOrientation);
        out.i32(lf.lfWeight);
        out.u8(lf.lfItalic);
        out.u8(lf.lfUnderline);
        out.u8(lf.lfStrikeOut);
        out.u8(lf.lfCharSet);
        out.u8(lf.lfOutPrecision);
        out.u8(lf.lfClipPrecision);
        out.u8(lf.lfQuality);
        out.u8(lf.lfPitchAndFamily);
        // The face name is written at its full fixed length. With it the LOGFONTW part takes 20 +
        // 8 + 64 = 92 bytes, the number the zero fill below subtracts from 320.
        for (int i = 0; i < LF_FACESIZE; ++i) out.u16(lf.lfFaceName[i]);
        // the rest of the extended form (full name, style, script, design vector) stays empty
        for (int i = 0; i < 320 - 92; ++i) out.u8(0);
        End(at);
    }
    // The table index of an object, writing its creation record when it is not there yet.
    // Stock objects are named by the stock flag. 0 when the object cannot be recorded.
    uint32_t Ensure(HGDIOBJ h)
    {
        DC* d = AsDC(dc);
        int stock = StockIndexOf(h);
        // The DC brush and DC pen are left out of the stock path because their colour belongs to
        // the device context. They get a table entry holding the colour of the moment.
        if (stock >= 0 && stock != DC_BRUSH && stock != DC_PEN) return EMF_STOCK | static_cast<uint32_t>(stock);
        auto it = index.find(h);
        // An entry already written is reused as it is. A DC pen or brush whose colour changes
        // later is rewritten by Record, not here.
        if (it != index.end()) return it->second;
        Object* o = Lookup(h);
        // A handle that cannot be looked up gives 0. Slot 0 is never handed out, so callers can
        // take 0 as "nothing to select".
        if (!o) return 0;
        if (o->type == OBJ_PEN) {
            auto* p = static_cast<Pen*>(o);
            uint32_t ih = Slot();
            // The creation record goes into the stream before the index is returned, so any record
            // that uses the index comes after it. This also means Ensure must not be called
            // between Begin and End.
            WritePen(ih, p, p->dcPen ? d->s.dcPenColor : p->color);
            index[h] = ih;
            return ih;
        }
        if (o->type == OBJ_BRUSH) {
            auto* b = static_cast<Brush*>(o);
            uint32_t ih = Slot();
            WriteBrush(ih, b, b->dcBrush ? d->s.dcBrushColor : b->lb.lbColor);
            index[h] = ih;
            return ih;
        }
        if (o->type == OBJ_FONT) {
            uint32_t ih = Slot();
            WriteFont(ih, static_cast<Font*>(o)->lf);
            index[h] = ih;
            return ih;
        }
        return 0;
    }
    void Select(HGDIOBJ h, DWORD type)
    {
        // Only these three types are tracked. Selecting anything else writes nothing.
        HGDIOBJ* slot = type == OBJ_PEN ? &cur.pen : type == OBJ_BRUSH ? &cur.brush : type == OBJ_FONT ? &cur.font : nullptr;
        if (!slot) return;
        uint32_t ih = Ensure(h);
        // Without an index neither the stream nor cur changes, so both still agree on the old
        // object.
        if (!ih) return;
        Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
        // The old handle is remembered because Free refuses whatever cur still names. The stream
        // also selects the new object before the old one is deleted, since GDI does not delete a
        // selected object.
        HGDIOBJ old = *slot;
        *slot = h;
        // The replaced object gives its slot back unless a saved state needs it. If it is selected
        // again later, Ensure writes it anew.
        if (old && old != h) Free(old);
    }
    // A brush used by one call only (FillRect, FillRgn): its index, and whether to drop it after.
    uint32_t TempBrush(HGDIOBJ h, bool* drop)
    {
        *drop = false;
        Brush* b = AsBrush(h);
        if (!b) {
            // a system colour index + 1
            auto idx = reinterpret_cast<intptr_t>(h);
            // Callers may pass a system colour index plus one instead of a brush, so a value of 6
            // becomes the brush of colour 5.
            if (idx > 0 && idx <= COLOR_COUNT) h = GetSysColorBrush(static_cast<int>(idx - 1));
        }
        // This has to be asked before Ensure, which adds the brush to the table. Stock brushes and
        // brushes already in the table are not to be dropped after the call.
        bool had = index.count(h) || StockIndexOf(h) >= 0;
        uint32_t ih = Ensure(h);
        *drop = ih && !had;
        return ih;
    }
    void DropTemp(HGDIOBJ h, bool drop, uint32_t ih)
    {
        // The brush must no longer be selected in the player at this point, which is why
        // FilledRect and FocusFrame call ReselectCurrent first. The region records name their
        // brush by index and do not select it.
        if (!drop) return;
        Simple(EMR_DELETEOBJECT, {static_cast<LONG>(ih)});
        used[ih] = false;
        index.erase(h);
    }

    // ---- records
    void ReselectCurrent()
    {
        // Puts back the pen and brush the caller had, after a helper has selected its own. The
        // stock objects used for a null handle are the defaults of a fresh device context. The
        // font is not touched because no helper that calls this changes it.
        HGDIOBJ pen = cur.pen ? cur.pen : GetStockObject(BLACK_PEN);
        HGDIOBJ brush = cur.brush ? cur.brush : GetStockObject(WHITE_BRUSH);
        if (uint32_t ih = Ensure(pen)) Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
        if (uint32_t ih = Ensure(brush)) Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
    }
    // A fill of device pixels as a rectangle drawn with the null pen, which every reader takes.
    void FilledRect(const QRect& dev, HGDIOBJ brush)
    {
        if (dev.isEmpty()) return;
        DC* d = AsDC(dc);
        bool drop;
        uint32_t ih = TempBrush(brush, &drop);
        // Leaving here, before Grow, keeps the bounds free of a fill that is not recorded.
        if (!ih) return;
        // QRect's right and bottom are inclusive, as Grow expects: left 10 and width 5 give 14.
        // The rectangle corner below uses 16, one step to reach the exclusive edge and one more
        // for the null pen, so pixels 10 to 14 are filled.
        Grow(RECT{dev.left(), dev.top(), dev.right(), dev.bottom()});
        // the null pen leaves out the right and bottom edge
        POINT a = d->ToLogical({dev.left(), dev.top()}), b = d->ToLogical({dev.right() + 2, dev.bottom() + 2});
        Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
        Simple(EMR_SELECTOBJECT, {static_cast<LONG>(EMF_STOCK | NULL_PEN)});
        Simple(EMR_RECTANGLE, {a.x, a.y, b.x, b.y});
        // The temporary brush has to be deselected before DropTemp writes its delete record.
        ReselectCurrent();
        DropTemp(brush, drop, ih);
    }
    // A focus frame: every other pixel of a one-pixel frame inverted, as a pattern brush of
    // black and white squares XORed onto the four sides.
    void FocusFrame(const QRect& dev)
    {
        if (dev.width() <= 0 || dev.height() <= 0) return;
        DC* d = AsDC(dc);
        uint32_t px[64];
        // Squares with an even sum of row and column are white, the others black. XOR with white
        // inverts a pixel and XOR with black leaves it, which gives every other pixel.
        for (int i = 0; i < 64; ++i) px[i] = ((i / 8 + i % 8) % 2) ? 0xFF000000u : 0xFFFFFFFFu;
        HBITMAP bmp = CreateBitmap(8, 8, 1, 32, px);
        HBRUSH checker = CreatePatternBrush(bmp);
        bool drop;
        uint32_t ih = TempBrush(checker, &drop);
        if (ih) {
            Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
            // The sides must not overlap, because a pixel XORed twice returns to its old colour.
            // The corners belong to the top and bottom rows, so a 10 by 6 frame has rows of 10
            // pixels and columns of 4. A height of 1 leaves only the top row, and a width of 1 has
            // no right column.
            std::vector<QRect> sides{QRect(dev.left(), dev.top(), dev.width(), 1)};
            if (dev.height() > 1) sides.emplace_back(dev.left(), dev.bottom(), dev.width(), 1);
            if (dev.height() > 2) {
                sides.emplace_back(dev.left(), dev.top() + 1, 1, dev.height() - 2);
                if (dev.width() > 1) sides.emplace_back(dev.right(), dev.top() + 1, 1, dev.height() - 2);
            }
            for (const QRect& q : sides) {
                POINT a = d->ToLogical({q.left(), q.top()}), b = d->ToLogical({q.right() + 1, q.bottom() + 1});
                // Laid out like the arguments of a BitBlt call: position, size, source position
                // and raster operation. The device corners are exclusive, as ShapeBox expects.
                // PATINVERT does not read a source, so none is set.
                GdiRecord t;
                t.args = {a.x, a.y, b.x - a.x, b.y - a.y, 0, 0, PATINVERT};
                t.device = {POINT{q.left(), q.top()}, POINT{q.right() + 1, q.bottom() + 1}};
                Blit(EMR_BITBLT, t, false, PATINVERT);
            }
            ReselectCurrent();
            DropTemp(checker, drop, ih);
        }
        // The handles live until the records are written, because DropTemp still finds the table
        // entry by the brush handle.
        DeleteObject(checker);
        DeleteObject(bmp);
    }
    void Poly(uint32_t t16, uint32_t t32, const GdiRecord& r)
    {
        // The box is taken from the device points, while the record itself stores the logical
        // ones.
        RECT b = BoxOf(r.device, PenExtra());
        Grow(b);
        bool small = Fits16(r.points);
        size_t at = Begin(small ? t16 : t32);
        out.rect(b);
        // Three points make a record of 40 bytes in the 16-bit form and 52 in the 32-bit form.
        out.u32(static_cast<uint32_t>(r.points.size()));
        for (const POINT& p : r.points) {
            if (small) {
                out.i16(p.x);
                out.i16(p.y);
            } else {
                out.i32(p.x);
                out.i32(p.y);
            }
        }
        End(at);
    }
    void PolyPoly(uint32_t t16, uint32_t t32, const GdiRecord& r)
    {
        RECT b = BoxOf(r.device, PenExtra());
        Grow(b);
        bool small = Fits16(r.points);
        size_t at = Begin(small ? t16 : t32);
        out.rect(b);
        out.u32(static_cast<uint32_t>(r.counts.size()));
        out.u32(static_cast<uint32_t>(r.points.size()));
        // All the counts come before the first point. The points follow as one flat list, and a
        // reader splits it by the counts.
        for (int c : r.counts) out.u32(static_cast<uint32_t>(c));
        for (const POINT& p : r.points) {
            if (small) {
                out.i16(p.x);
                out.i16(p.y);
            } else {
                out.i32(p.x);
                out.i32(p.y);
            }
        }
        End(at);
    }
    void Text(int x, int y, UINT options, const RECT* rc, const std::u16string& text, const std::vector<int>& dx,
              const RECT& devBox)
    {
        Grow(devBox);
        size_t at = Begin(EMR_EXTTEXTOUTW);
        out.rect(devBox);
        out.u32(1);  // compatible graphics mode
        out.f32(0);
        out.f32(0);
        out.i32(x);
        out.i32(y);
        out.u32(static_cast<uint32_t>(text.size()));
        // The text starts at byte 76, right after the fixed part of the record.
        out.u32(76);
        out.u32(options);
        // Without a rectangle an empty one is written, since the field is part of the fixed
        // layout.
        if (rc) out.rect(*rc);
        else out.rect(RECT{0, 0, -1, -1});
        // The advances start at the next 4-byte boundary after the text: 5 characters take 10
        // bytes, rounded up to 12, so the offset is 88. The pad4 after the text must land on the
        // same place.
        size_t dxOff = 76 + ((text.size() * 2 + 3) & ~size_t(3));
        out.u32(text.empty() ? 0 : static_cast<uint32_t>(dxOff));
        for (char16_t c : text) out.u16(c);
        out.pad4();
        // There is one advance for each character, whatever the length of dx. Missing ones are
        // written as 0.
        for (size_t i = 0; i < text.size(); ++i) out.i32(i < dx.size() ? dx[i] : 0);
        End(at);
    }
    RECT TextBox(HDC hdc, int x, int y, const std::u16string& text, const std::vector<int>& dx)
    {
        DC* d = AsDC(hdc);
        LONG w = 0;
        // The width is the sum of the advances in logical units, not a new measurement of the
        // text.
        for (int v : dx) w += v;
        TEXTMETRICW tm;
        GetTextMetricsW(hdc, &tm);
        UINT align = d->s.textAlign;
        // With TA_UPDATECP the text starts at the current position, and x and y are ignored.
        POINT ref = (align & TA_UPDATECP) ? d->s.curPos : POINT{x, y};
        LONG x0 = ref.x, y0 = ref.y;
        // The alignment values share bits (TA_CENTER contains the bit of TA_RIGHT), so the masked
        // value is compared as a whole instead of testing single bits. The vertical values below
        // work the same way.
        UINT h = align & (TA_LEFT | TA_RIGHT | TA_CENTER);
        if (h == TA_RIGHT) x0 -= w;
        else if (h == TA_CENTER) x0 -= w / 2;
        UINT v = align & (TA_TOP | TA_BOTTOM | TA_BASELINE);
        if (v == TA_BASELINE) y0 -= tm.tmAscent;
        else if (v == TA_BOTTOM) y0 -= tm.tmHeight;
        (void)text;
        std::vector<POINT> dev{d->ToDevice(POINT{x0, y0}), d->ToDevice(POINT{x0 + w, y0 + tm.tmHeight})};
        RECT b = BoxOf(dev, 0);
        if (LOGFONTW lf = QtSelectedLogFont(hdc); lf.lfEscapement != 0) {
            // rotated text: a square around the reference point
            LONG rr = std::max(std::labs(b.right - b.left), std::labs(b.bottom - b.top));
            POINT c = d->ToDevice(ref);
            b = {c.x - rr, c.y - rr, c.x + rr, c.y + rr};
        }
        // Turns the exclusive corner into the inclusive edge that the bounds use, without
        // inverting a box that has no extent.
        if (b.right > b.left) b.right -= 1;
        if (b.bottom > b.top) b.bottom -= 1;
        return b;
    }
    void Blit(uint32_t type, const GdiRecord& r, bool stretch, DWORD ropOrKey)
    {
        const auto& a = r.args;
        // The arguments are the destination position and size, then the source position. Only a
        // stretch carries a separate source size.
        LONG x = a[0], y = a[1], w = a[2], h = a[3], xs = a[4], ys = a[5];
        LONG ws = stretch ? a[6] : w, hs = stretch ? a[7] : h;
        RECT box = ShapeBox(r);
        QImage src;
        // A raster operation needs the source if its result changes with the source bit, and the
        // shift by two compares exactly those pairs. SRCCOPY (0xCC) gives 0x33 and needs it,
        // PATCOPY (0xF0) gives 0 and does not. For a transparent blit the value is a colour key,
        // so the type decides.
        bool needs = type == EMR_TRANSPARENTBLT || (((ropOrKey >> 2) ^ ropOrKey) & 0x330000) != 0;
        if (needs && r.source) {
            if (!stretch) {
                // the source area has the destination's size in device pixels
                DC* d = AsDC(dc);
                DC* s = AsDC(r.source);
                if (d && s) {
                    // The destination size goes to device pixels and from there to the source's
                    // logical units. If 10 units cover 20 pixels here and the source maps one to
                    // one, ws becomes 20.
                    POINT d0 = d->ToDevice({x, y}), d1 = d->ToDevice({x + w, y + h});
                    POINT s0 = s->ToDevice({xs, ys});
                    POINT s1 = s->ToLogical({s0.x + (d1.x - d0.x), s0.y + (d1.y - d0.y)});
                    ws = s1.x - xs;
                    hs = s1.y - ys;
                }
            }
            src = SourceArea(r.source, xs, ys, ws, hs);
        }
        std::vector<BYTE> bmi, bits;
        if (!src.isNull()) ImageToDib24(src, bmi, bits);
        size_t at = Begin(stretch || !src.isNull() || type == EMR_TRANSPARENTBLT ? type : EMR_BITBLT);
        bool big = stretch || !src.isNull() || type == EMR_TRANSPARENTBLT;
        // The plain blit record has no fields for the source size, so one with a picture needs the
        // stretch form. Cutting out back to the start of the record is enough to undo Begin,
        // because the record count changes only in End.
        if (!src.isNull() && type == EMR_BITBLT) {
            // written as a stretch from the source pixels
            out.b.resize(at);
            at = Begin(EMR_STRETCHBLT);
            big = true;
        }
        out.rect(box);
        out.i32(x);
        out.i32(y);
        out.i32(w);
        out.i32(h);
        out.u32(ropOrKey);
        // The source position is 0,0 because the embedded picture is already cut to the source
        // area.
        out.i32(0);
        out.i32(0);
        // The identity transform for the source: 1, 0, 0, 1, 0, 0.
        out.f32(1);
        out.f32(0);
        out.f32(0);
        out.f32(1);
        out.f32(0);
        out.f32(0);
        out.u32(GetBkColor(dc));
        out.u32(DIB_RGB_COLORS);
        // The fixed part is 100 bytes, plus 8 for the source width and height in the longer form.
        // The bitmap offsets depend on it.
        uint32_t fixed = big ? 108 : 100;
        // Without a picture both offsets and both sizes are 0.
        out.u32(bmi.empty() ? 0 : fixed);
        out.u32(static_cast<uint32_t>(bmi.size()));
        out.u32(bmi.empty() ? 0 : static_cast<uint32_t>(fixed + bmi.size()));
        out.u32(static_cast<uint32_t>(bits.size()));
        if (big) {
            // With an embedded picture the source size is counted in its own pixels, not in the
            // logical units of the source context.
            out.i32(src.isNull() ? ws : src.width());
            out.i32(src.isNull() ? hs : src.height());
        }
        out.raw(bmi.data(), bmi.size());
        out.raw(bits.data(), bits.size());
        End(at);
    }
    void StretchDib(const GdiRecord& r)
    {
        const auto& a = r.args;
        QImage img = GdiDibToImage(static_cast<const BITMAPINFO*>(r.dibInfo), r.dibBits, r.dibUsage, dc);
        // A bitmap that cannot be read writes no record and, as ShapeBox comes later, does not
        // widen the bounds either.
        if (img.isNull()) return;
        bool topDown = static_cast<const BITMAPINFO*>(r.dibInfo)->bmiHeader.biHeight < 0;
        std::vector<BYTE> bmi, bits;
        // For a top-down bitmap the rows are flipped here and the height is negated below. The two
        // changes cancel out, so the picture looks the same but its rows are stored in the
        // caller's order.
        ImageToDib24(topDown ? img.mirrored(false, true) : img, bmi, bits);
        if (topDown) {
            // keep the row order of the caller's bitmap, which the source rectangle refers to
            Bytes fix;
            fix.i32(-img.height());
            // The height sits at byte 8 of the bitmap header, after the header size and the width.
            std::memcpy(bmi.data() + 8, fix.b.data(), 4);
        }
        RECT box = ShapeBox(r);
        size_t at = Begin(EMR_STRETCHDIBITS);
        out.rect(box);
        out.i32(a[0]);
        out.i32(a[1]);
        // The record wants the source rectangle (a[4] to a[7]) before the destination size (a[2]
        // and a[3]), which goes at the end of the fixed part.
        out.i32(a[4]);
        out.i32(a[5]);
        out.i32(a[6]);
        out.i32(a[7]);
        // The fixed part is 80 bytes long: 8 for type and size, 16 for the box and fourteen 4-byte
        // fields.
        out.u32(80);
        out.u32(static_cast<uint32_t>(bmi.size()));
        out.u32(static_cast<uint32_t>(80 + bmi.size()));
        out.u32(static_cast<uint32_t>(bits.size()));
        // The pixels were converted to 24-bit colour, so the usage the caller passed no longer
        // applies.
        out.u32(DIB_RGB_COLORS);
        out.u32(static_cast<uint32_t>(a[8]));
        out.i32(a[2]);
        out.i32(a[3]);
        out.raw(bmi.data(), bmi.size());
        out.raw(bits.data(), bits.size());
        End(at);
    }
    void Region(uint32_t type, const std::vector<RECT>& rects, uint32_t ihBrush, SIZE stroke)
    {
        DC* d = AsDC(dc);
        std::vector<POINT> dev;
        // The rectangles are logical. Only the box of the record is converted to device units,
        // through both corners of each rectangle.
        for (const RECT& rc : rects) {
            dev.push_back(d->ToDevice({rc.left, rc.top}));
            dev.push_back(d->ToDevice({rc.right, rc.bottom}));
        }
        RECT box = BoxOf(dev, 0);
        if (box.right > box.left) box.right -= 1;
        if (box.bottom > box.top) box.bottom -= 1;
        Grow(box);
        Bytes rd;
        RegionData(rects, rd);
        size_t at = Begin(type);
        out.rect(box);
        out.u32(static_cast<uint32_t>(rd.size()));
        // Invert and paint records have no brush field, and only a frame record has the stroke
        // size. Writing a field too many would shift the region data.
        if (type != EMR_INVERTRGN && type != EMR_PAINTRGN) out.u32(ihBrush);
        if (type == EMR_FRAMERGN) {
            out.i32(stroke.cx);
            out.i32(stroke.cy);
        }
        out.raw(rd.b.data(), rd.size());
        End(at);
    }
    // GDI+ shapes as a GDI path in logical units
    void GdipPath(const GdiRecord& r, bool fill)
    {
        if (r.pathPoints.empty()) return;
        DC* d = AsDC(dc);
        std::vector<POINT> logical;
        // The path arrives in device pixels. The records need logical units, while the boxes keep
        // the device points.
        for (const POINT& p : r.pathPoints) logical.push_back(d->ToLogical(p));
        // Half the pen width is rounded up, so a width of 3 adds 2 pixels. A fill has no outline
        // to add.
        RECT box = BoxOf(r.pathPoints, fill ? 0 : static_cast<int>(std::ceil(r.penWidth / 2)));
        Grow(box);
        // Pixels in the record mean a brush that one colour cannot express. They are painted
        // through a clip path at the end.
        bool plainFill = fill && r.pixels.empty();
        COLORREF colour = static_cast<COLORREF>(r.args.size() > 1 ? r.args[1] : (r.args.empty() ? 0 : r.args[0]));
        // The colour comes as 0xAARRGGBB and is reordered for GDI: 0xFF102030 becomes RGB(0x10,
        // 0x20, 0x30). The alpha part is dropped.
        colour = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        // objects for the call only
        uint32_t ih = Slot();
        if (fill) {
            size_t at = Begin(EMR_CREATEBRUSHINDIRECT);
            out.u32(ih);
            out.u32(BS_SOLID);
            out.u32(colour);
            out.u32(0);
            End(at);
        } else {
            // The pen width is in device pixels and is divided by the scale: 6 pixels at a scale
            // of 2 give 3 units. A zero scale gives 0, which the record below raises to 1.
            LONG w = Round(r.penWidth * d->ScaleX() == 0 ? 0 : r.penWidth / std::max(1e-9, std::fabs(d->ScaleX())));
            size_t at = Begin(EMR_EXTCREATEPEN);
            out.u32(ih);
            for (int i = 0; i < 4; ++i) out.u32(0);
            out.u32(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER);
            out.u32(static_cast<uint32_t>(std::max<LONG>(1, w)));
            out.u32(BS_SOLID);
            out.u32(colour);
            out.u32(0);
            out.u32(0);
            End(at);
        }
        // The restore at the end undoes the selected objects and the clip path in one step. The
        // pair is closed within this call, so saved is not told about it.
        Simple(EMR_SAVEDC, {});
        Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
        if (fill) Simple(EMR_SELECTOBJECT, {static_cast<LONG>(EMF_STOCK | NULL_PEN)});
        Simple(EMR_BEGINPATH, {});
        size_t i = 0;
        while (i < logical.size()) {
            // Bit 0 of a point type marks the end of a closed figure. The rest is 6 for a move, 4
            // for a Bezier point and 2 for a line.
            BYTE t = r.pathTypes[i] & ~BYTE(1);
            if (t == 6) {
                Simple(EMR_MOVETOEX, {logical[i].x, logical[i].y});
                if (r.pathTypes[i] & 1) Simple(EMR_CLOSEFIGURE, {});
                ++i;
                continue;
            }
            size_t j = i;
            // Collects neighbouring points of one type into one record and stops after a point
            // that closes the figure. Types 6, 2, 2, 3 give a move, one line record with three
            // points and a close.
            while (j < logical.size() && (r.pathTypes[j] & ~BYTE(1)) == t) {
                ++j;
                if (r.pathTypes[j - 1] & 1) break;
            }
            std::vector<POINT> part(logical.begin() + static_cast<LONG>(i), logical.begin() + static_cast<LONG>(j));
            GdiRecord tmp;
            tmp.points = part;
            tmp.device.assign(r.pathPoints.begin() + static_cast<LONG>(i), r.pathPoints.begin() + static_cast<LONG>(j));
            Poly(t == 4 ? EMR_POLYBEZIERTO16 : EMR_POLYLINETO16, t == 4 ? EMR_POLYBEZIERTO : EMR_POLYLINETO, tmp);
            if (r.pathTypes[j - 1] & 1) Simple(EMR_CLOSEFIGURE, {});
            i = j;
        }
        Simple(EMR_ENDPATH, {});
        if (plainFill || !fill) {
            size_t at = Begin(fill ? EMR_FILLPATH : EMR_STROKEPATH);
            out.rect(box);
            End(at);
        } else {
            // a gradient or texture: its pixels inside the outline
            Simple(EMR_SELECTCLIPPATH, {RGN_AND});
            QImage img(reinterpret_cast<const uchar*>(r.pixels.data()), r.pixelWidth, r.pixelHeight,
                       QImage::Format_ARGB32_Premultiplied);
            // The stored bitmap has no alpha channel, so the picture is blended onto white first.
            QImage flat(img.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, img);
            p.end();
            std::vector<BYTE> bmi, bits;
            ImageToDib24(flat, bmi, bits);
            // The picture starts at the top left of the path's box, which has no margin for a
            // fill.
            POINT tl = d->ToLogical({box.left, box.top});
            POINT br = d->ToLogical({box.left + r.pixelWidth, box.top + r.pixelHeight});
            size_t at = Begin(EMR_STRETCHDIBITS);
            out.rect(box);
            out.i32(tl.x);
            out.i32(tl.y);
            out.i32(0);
            out.i32(0);
            out.i32(r.pixelWidth);
            out.i32(r.pixelHeight);
            out.u32(80);
            out.u32(static_cast<uint32_t>(bmi.size()));
            out.u32(static_cast<uint32_t>(80 + bmi.size()));
            out.u32(static_cast<uint32_t>(bits.size()));
            out.u32(DIB_RGB_COLORS);
            out.u32(SRCCOPY);
            out.i32(br.x - tl.x);
            out.i32(br.y - tl.y);
            out.raw(bmi.data(), bmi.size());
            out.raw(bits.data(), bits.size());
            End(at);
        }
        // Restoring first takes the temporary object out of the selection, so the delete that
        // follows can work.
        Simple(EMR_RESTOREDC, {-1});
        Simple(EMR_DELETEOBJECT, {static_cast<LONG>(ih)});
        // This slot was never entered in index, so freeing the flag is all that is left to do.
        used[ih] = false;
    }

    std::vector<BYTE> Finish();
};

void EmfRecorder::Record(HDC hdc, const GdiRecord& r)
{
    DC* d = AsDC(hdc);
    // Nothing is recorded for a handle that is not one of our device contexts. Neither is a call
    // whose name matches no branch below.
    if (!d) return;
    const auto& a = r.args;
    // Missing arguments read as 0, so the branches need not check the count, except where a
    // missing argument has its own meaning.
    auto arg = [&](size_t i) -> LONG { return i < a.size() ? static_cast<LONG>(a[i]) : 0; };
    const std::string& n = r.name;
    // The two Offset calls below have no record type of their own. They are written as the
    // resulting origin: an origin of 10 moved by 5 is recorded as 15.
    if (n == "SetMapMode") Simple(EMR_SETMAPMODE, {arg(0)});
    else if (n == "SetWindowExtEx") Simple(EMR_SETWINDOWEXTEX, {arg(0), arg(1)});
    else if (n == "SetWindowOrgEx") Simple(EMR_SETWINDOWORGEX, {arg(0), arg(1)});
    else if (n == "SetViewportExtEx") Simple(EMR_SETVIEWPORTEXTEX, {arg(0), arg(1)});
    else if (n == "SetViewportOrgEx") Simple(EMR_SETVIEWPORTORGEX, {arg(0), arg(1)});
    else if (n == "OffsetWindowOrgEx") Simple(EMR_SETWINDOWORGEX, {d->s.winOrg.x + arg(0), d->s.winOrg.y + arg(1)});
    else if (n == "OffsetViewportOrgEx") Simple(EMR_SETVIEWPORTORGEX, {d->s.vpOrg.x + arg(0), d->s.vpOrg.y + arg(1)});
    else if (n == "ScaleWindowExtEx") Simple(EMR_SCALEWINDOWEXTEX, {arg(0), arg(1), arg(2), arg(3)});
    else if (n == "ScaleViewportExtEx") Simple(EMR_SCALEVIEWPORTEXTEX, {arg(0), arg(1), arg(2), arg(3)});
    else if (n == "SetBrushOrgEx") Simple(EMR_SETBRUSHORGEX, {arg(0), arg(1)});
    else if (n == "SetBkMode") Simple(EMR_SETBKMODE, {arg(0)});
    else if (n == "SetBkColor") Simple(EMR_SETBKCOLOR, {arg(0)});
    else if (n == "SetTextColor") Simple(EMR_SETTEXTCOLOR, {arg(0)});
    else if (n == "SetROP2") Simple(EMR_SETROP2, {arg(0)});
    else if (n == "SetTextAlign") Simple(EMR_SETTEXTALIGN, {arg(0)});
    else if (n == "SetPolyFillMode") Simple(EMR_SETPOLYFILLMODE, {arg(0)});
    else if (n == "SetStretchBltMode") Simple(EMR_SETSTRETCHBLTMODE, {arg(0)});
    else if (n == "SetArcDirection") Simple(EMR_SETARCDIRECTION, {arg(0)});
    else if (n == "SetDCBrushColor" || n == "SetDCPenColor") {
        // the DC objects are written as plain objects with the colour they draw with
        bool brush = n == "SetDCBrushColor";
        HGDIOBJ h = brush ? cur.brush : cur.pen;
        Object* o = Lookup(h);
        bool isDc = o && (brush ? static_cast<Brush*>(o)->dcBrush : static_cast<Pen*>(o)->dcPen);
        if (isDc && !InSaved(h)) {
            auto it = index.find(h);
            if (it != index.end()) {
                // A table entry cannot change its colour, so a second object is written, selected
                // and only then is the old one deleted.
                uint32_t ih = Slot();
                if (brush) WriteBrush(ih, static_cast<Brush*>(o), static_cast<COLORREF>(arg(0)));
                else WritePen(ih, static_cast<Pen*>(o), static_cast<COLORREF>(arg(0)));
                Simple(EMR_SELECTOBJECT, {static_cast<LONG>(ih)});
                Simple(EMR_DELETEOBJECT, {static_cast<LONG>(it->second)});
                used[it->second] = false;
                // The handle now points to the new slot, so a later Free deletes the right entry.
                it->second = ih;
            }
        }
    } else if (n == "SaveDC") {
        Simple(EMR_SAVEDC, {});
        saved.push_back(cur);
    } else if (n == "RestoreDC") {
        // saved states are named relative to the current one, as players number them their own way
        LONG level = arg(0) > 0 ? arg(0) - static_cast<LONG>(saved.size()) - 1 : arg(0);
        // With three saved states, RestoreDC(1) becomes 1 - 3 - 1 = -3. A level above the number
        // of saved states does not come out negative and is not written.
        if (level < 0) Simple(EMR_RESTOREDC, {level});
        LONG lv = arg(0);
        LONG cnt = static_cast<LONG>(saved.size());
        // Turns a relative level into an absolute one: -1 with three saved states is 3, the
        // latest.
        LONG target = lv < 0 ? cnt + lv + 1 : lv;
        if (target > 0 && target <= cnt) {
            Sel back = saved[static_cast<size_t>(target - 1)];
            // Restoring a state also discards it and every later one, as GDI does.
            saved.resize(static_cast<size_t>(target - 1));
            Sel was = cur;
            cur = back;
            // Runs after cur and saved have changed, so Free keeps what the restored state or an
            // older one still uses.
            for (HGDIOBJ h : {was.pen, was.brush, was.font})
                if (h) Free(h);
        }
    } else if (n == "SelectObject") {
        Select(r.object, static_cast<DWORD>(arg(0)));
    } else if (n == "MoveToEx") {
        Simple(EMR_MOVETOEX, {arg(0), arg(1)});
    } else if (n == "LineTo") {
        Grow(BoxOf(r.device, PenExtra()));
        Simple(EMR_LINETO, {arg(0), arg(1)});
    } else if (n == "Rectangle" || n == "Ellipse") {
        RECT b = ShapeBox(r);
        (void)b;
        Simple(n == "Rectangle" ? EMR_RECTANGLE : EMR_ELLIPSE, {arg(0), arg(1), arg(2), arg(3)});
    } else if (n == "RoundRect") {
        ShapeBox(r);
        Simple(EMR_ROUNDRECT, {arg(0), arg(1), arg(2), arg(3), arg(4), arg(5)});
    } else if (n == "Arc" || n == "Pie" || n == "Chord" || n == "ArcTo") {
        ShapeBox(r);
        uint32_t t = n == "Arc" ? EMR_ARC : n == "Pie" ? EMR_PIE : n == "Chord" ? EMR_CHORD : EMR_ARCTO;
        Simple(t, {arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7)});
    } else if (n == "SetPixel") {
        Grow(BoxOf(r.device, 0));
        Simple(EMR_SETPIXELV, {arg(0), arg(1), arg(2)});
    } else if (n == "Polyline") Poly(EMR_POLYLINE16, EMR_POLYLINE, r);
    else if (n == "Polygon") Poly(EMR_POLYGON16, EMR_POLYGON, r);
    else if (n == "PolyBezier") Poly(EMR_POLYBEZIER16, EMR_POLYBEZIER, r);
    else if (n == "PolylineTo") {
        GdiRecord t = r;
        // The first segment starts at the current position. It is not in the record's points but
        // has to count for the box.
        t.device.push_back(d->ToDevice(d->s.curPos));
        Poly(EMR_POLYLINETO16, EMR_POLYLINETO, t);
    } else if (n == "PolyPolyline") PolyPoly(EMR_POLYPOLYLINE16, EMR_POLYPOLYLINE, r);
    else if (n == "PolyPolygon") PolyPoly(EMR_POLYPOLYGON16, EMR_POLYPOLYGON, r);
    else if (n == "FillRect") {
        FilledRect(d->DevRect(arg(0), arg(1), arg(2), arg(3)), r.object);
    } else if (n == "DrawEdge") {
        RECT rc{arg(0), arg(1), arg(2), arg(3)};
        // An edge is broken up into filled rectangles, each with a brush of its own that is
        // created, used and dropped within one round.
        for (const EdgePiece& e : EdgePieces(d, rc, static_cast<UINT>(arg(4)), static_cast<UINT>(arg(5)), nullptr)) {
            HBRUSH b = CreateSolidBrush(e.colour);
            FilledRect(e.dev, b);
            DeleteObject(b);
        }
    } else if (n == "DrawFocusRect") {
        FocusFrame(d->DevRect(arg(0), arg(1), arg(2), arg(3)));
    } else if (n == "FrameRect" || n == "InvertRect") {
        std::vector<RECT> one{RECT{arg(0), arg(1), arg(2), arg(3)}};
        if (n == "InvertRect") {
            Region(EMR_INVERTRGN, one, 0, {});
            return;
        }
        bool drop;
        uint32_t ih = TempBrush(r.object, &drop);
        if (!ih) return;
        // A rectangle frame is recorded as a region frame one unit wide and high.
        Region(EMR_FRAMERGN, one, ih, SIZE{1, 1});
        DropTemp(r.object, drop, ih);
    } else if (n == "FillRgn" || n == "FrameRgn" || n == "InvertRgn") {
        HRGN rgn = static_cast<HRGN>(r.object);
        std::vector<RECT> rects = LogicalRegionRects(rgn);
        if (n == "InvertRgn") {
            Region(EMR_INVERTRGN, rects, 0, {});
            return;
        }
        // A call without a brush of its own uses the one selected in the device context.
        HGDIOBJ brush = r.brush ? r.brush : d->s.brush;
        bool drop;
        uint32_t ih = TempBrush(brush, &drop);
        if (!ih) return;
        Region(n == "FillRgn" ? EMR_FILLRGN : EMR_FRAMERGN, rects, ih, SIZE{arg(0), arg(1)});
        DropTemp(brush, drop, ih);
    } else if (n == "IntersectClipRect") Simple(EMR_INTERSECTCLIPRECT, {arg(0), arg(1), arg(2), arg(3)});
    else if (n == "ExcludeClipRect") Simple(EMR_EXCLUDECLIPRECT, {arg(0), arg(1), arg(2), arg(3)});
    else if (n == "OffsetClipRgn") Simple(EMR_OFFSETCLIPRGN, {arg(0), arg(1)});
    else if (n == "ExtSelectClipRgn") {
        Bytes rd;
        // Without a region the data stays empty and a size of 0 is written. Clip regions are in
        // device units, so the plain region rectangles are used here and not the logical ones as
        // for FillRgn.
        if (r.object) RegionData(GdiGetRegionRects(static_cast<HRGN>(r.object)), rd);
        size_t at = Begin(EMR_EXTSELECTCLIPRGN);
        out.u32(static_cast<uint32_t>(rd.size()));
        out.u32(static_cast<uint32_t>(arg(0)));
        out.raw(rd.b.data(), rd.size());
        End(at);
    } else if (n == "TextOut" || n == "ExtTextOut") {
        RECT rc{arg(3), arg(4), arg(5), arg(6)};
        // Position and options take three arguments, and the rectangle makes it seven.
        bool hasRect = a.size() >= 7;
        UINT options = static_cast<UINT>(arg(2));
        RECT box = TextBox(hdc, arg(0), arg(1), r.text, r.dx);
        // An opaque rectangle paints beyond the text, so the bounds have to cover it as well. Its
        // last row and column are left out because those edges are exclusive.
        if (hasRect && (options & ETO_OPAQUE)) {
            std::vector<POINT> dev{d->ToDevice({rc.left, rc.top}), d->ToDevice({rc.right - 1, rc.bottom - 1})};
            Grow(BoxOf(dev, 0));
        }
        Text(arg(0), arg(1), options, hasRect ? &rc : nullptr, r.text, r.dx, box);
    } else if (n == "DrawTextLine") {
        // a line laid out by DrawText, in device units
        POINT p = d->ToLogical({arg(0), arg(1)});
        POINT c0 = d->ToLogical({arg(3), arg(4)}), c1 = d->ToLogical({arg(5), arg(6)});
        RECT clip{c0.x, c0.y, c1.x, c1.y};
        std::vector<int> dx;
        // The advances are converted to logical units: 10 pixels with a window extent of 100 and a
        // viewport extent of 200 become 5.
        for (int v : r.dx) dx.push_back(d->IsIdentity() ? v : win32::MulDiv(v, d->s.winExt.cx, d->s.vpExt.cx));
        LONG w = 0;
        // Sums the device advances and not the converted ones, because the box is in device units.
        for (int v : r.dx) w += v;
        TEXTMETRICW tm;
        GetTextMetricsW(hdc, &tm);
        RECT box{arg(0), arg(1), arg(0) + w - 1, arg(1) + d->DevLenY(tm.tmHeight) - 1};
        UINT align = d->s.textAlign;
        // The position is already the top left corner of the line, so the alignment is set to 0
        // for this one record and then put back. Otherwise a player would shift the text a second
        // time.
        if (align != 0) Simple(EMR_SETTEXTALIGN, {0});
        Text(p.x, p.y, arg(2) ? ETO_CLIPPED : 0, arg(2) ? &clip : nullptr, r.text, dx, box);
        if (align != 0) Simple(EMR_SETTEXTALIGN, {static_cast<LONG>(align)});
    } else if (n == "BitBlt") Blit(EMR_BITBLT, r, false, static_cast<DWORD>(arg(6)));
    else if (n == "StretchBlt") Blit(EMR_STRETCHBLT, r, true, static_cast<DWORD>(arg(8)));
    else if (n == "TransparentBlt") Blit(EMR_TRANSPARENTBLT, r, true, static_cast<DWORD>(arg(8)));
    else if (n == "PatBlt") {
        GdiRecord t = r;
        // The raster operation moves from argument 4 to 6, and zeros take the place of the source
        // position, to match the layout Blit reads.
        t.args = {arg(0), arg(1), arg(2), arg(3), 0, 0, arg(4)};
        t.source = nullptr;
        Blit(EMR_BITBLT, t, false, static_cast<DWORD>(arg(4)));
    } else if (n == "StretchDIBits") StretchDib(r);
    else if (n == "GdipGraphicsClear") {
        std::vector<RECT> one{RECT{0, 0, d->width, d->height}};
        // Clearing covers the whole surface, so its device corners are converted to the logical
        // units Region takes.
        POINT a0 = d->ToLogical({0, 0}), a1 = d->ToLogical({d->width, d->height});
        one[0] = RECT{a0.x, a0.y, a1.x, a1.y};
        uint32_t c = static_cast<uint32_t>(arg(0));
        HBRUSH b = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        bool drop;
        uint32_t ih = TempBrush(b, &drop);
        Region(EMR_FILLRGN, one, ih, {});
        DropTemp(b, drop, ih);
        DeleteObject(b);
    } else if (!r.pathPoints.empty() && n.rfind("Gdip", 0) == 0) {
        // The name decides: with "Fill" in it the path is filled, otherwise it is stroked.
        bool fill = n.find("Fill") != std::string::npos;
        GdipPath(r, fill);
    }
}

std::vector<BYTE> EmfRecorder::Finish()
{
    // The end record is 20 bytes long: no palette entries, their offset 16 and the record size
    // again as the last value. It is written before the header so that the totals include it, and
    // it means Finish may run only once per recorder.
    Simple(EMR_EOF, {0, 16, 20});
    Bytes h;
    std::u16string desc = description;
    bool hasDesc = !desc.empty();
    RECT fr = frame;
    RECT b = anyBounds ? bounds : RECT{0, 0, -1, -1};
    if (!hasFrame) {
        // the frame is the bounds in 0.01 mm, edges included
        auto hx = [&](LONG v) { return static_cast<LONG>(Round(double(v) * devUm.cx / 10.0 / devPx.cx)); };
        auto hy = [&](LONG v) { return static_cast<LONG>(Round(double(v) * devUm.cy / 10.0 / devPx.cy)); };
        fr = anyBounds ? RECT{hx(b.left), hy(b.top), hx(b.right + 1), hy(b.bottom + 1)} : RECT{0, 0, -1, -1};
    }
    h.u32(EMR_HEADER);
    h.u32(0);
    h.rect(b);
    h.rect(fr);
    h.u32(ENHMETA_SIGNATURE);
    h.u32(0x10000);
    h.u32(0);  // bytes, filled below
    // The header counts as a record too.
    h.u32(records + 1);
    // Includes the reserved slot 0, so it is one more than the highest index in use.
    h.u16(static_cast<unsigned>(used.size()));
    h.u16(0);
    // The length is in characters and includes the closing zeros.
    h.u32(hasDesc ? static_cast<uint32_t>(desc.size()) : 0);
    // The description follows the fixed part of the header, which is 108 bytes long.
    h.u32(hasDesc ? 108 : 0);
    h.u32(0);
    h.i32(devPx.cx);
    h.i32(devPx.cy);
    h.i32(devMm.cx);
    h.i32(devMm.cy);
    h.u32(0);
    h.u32(0);
    h.u32(0);
    h.i32(devUm.cx);
    h.i32(devUm.cy);
    for (char16_t c : desc) h.u16(c);
    h.pad4();
    // The header size has to be set before the records are appended, as it covers only the header
    // and the description. The total at byte 48 is set after them.
    h.put32(4, static_cast<uint32_t>(h.size()));
    h.raw(out.b.data(), out.size());
    h.put32(48, static_cast<uint32_t>(h.size()));
    return std::move(h.b);
}

// The map owns its recorders through plain pointers. CreateEnhMetaFileW puts them in, and
// CloseEnhMetaFile takes them out and deletes them.
std::map<HDC, EmfRecorder*>& Recorders()
{
    static std::map<HDC, EmfRecorder*> m;
    return m;
}

}  // namespace

}  // namespace gdi_meta

using namespace gdi_meta;

bool GdiWriteMetaFileBytes(LPCWSTR file, const std::vector<BYTE>& bytes);
bool GdiIsWmfDC(HDC hdc);
HDC GdiWmfReference(HDC hdc);

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR description)
{
    EnsureGuiApplication();
    // A null reference stands for the screen, but a handle that is not a device context is
    // refused.
    if (reference && !AsDC(reference)) return nullptr;
    auto rec = std::make_unique<EmfRecorder>();
    rec->reference = reference;
    HDC ref = reference ? reference : CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    int w = GetDeviceCaps(ref, HORZRES), h = GetDeviceCaps(ref, VERTRES);
    // At least 1, because the micrometre sizes below are divided by it.
    int dpiX = std::max(1, GetDeviceCaps(ref, LOGPIXELSX)), dpiY = std::max(1, GetDeviceCaps(ref, LOGPIXELSY));
    rec->devPx = {std::max(1, w), std::max(1, h)};
    // A width of 1920 pixels at 96 dpi gives 508000 micrometres, that is 508 mm.
    rec->devUm = {static_cast<LONG>(Round(w * 25400.0 / dpiX)), static_cast<LONG>(Round(h * 25400.0 / dpiY))};
    rec->devMm = {rec->devUm.cx / 1000, rec->devUm.cy / 1000};
    // Only the information context created above is ours to delete. A reference passed in stays
    // with the caller.
    if (!reference) DeleteDC(ref);
    if (frame) {
        rec->hasFrame = true;
        rec->frame = *frame;
    }
    // The description is made of parts that each end in a zero, with one more zero at the end.
    // "App", "Title" and the final zero make 11 characters in all. An empty description is treated
    // like none.
    if (description) {
        // up to the double zero, both zeros kept
        size_t n = 0;
        while (!(description[n] == 0 && (n == 0 || description[n - 1] == 0))) ++n;
        if (n > 0) rec->description.assign(description, description + n + 1);
    }
    if (file) {
        rec->hasFile = true;
        rec->file = file;
    }
    // The unique_ptr keeps the recorder until the device context exists, so a failure here frees
    // it.
    HDC dc = CreateRecordingDCLike(reference, w, h, rec.get());
    if (!dc) return nullptr;
    rec->dc = dc;
    // the defaults of a fresh device context are what a player starts from
    DC* d = AsDC(dc);
    // Taken over without writing records, since a player has the same objects selected at the
    // start.
    rec->cur = {d->s.pen, d->s.brush, d->s.font};
    Recorders()[dc] = rec.release();
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc)
{
    auto it = Recorders().find(hdc);
    // A handle that is no enhanced recording, or one already closed, gives null.
    if (it == Recorders().end()) return nullptr;
    std::unique_ptr<EmfRecorder> rec(it->second);
    Recorders().erase(it);
    // The recorder is detached before the device context goes away, so the deletion cannot reach
    // it. Finish works from the recorder's own data and no longer needs the device context.
    GdiSetRecorder(hdc, nullptr);
    DeleteDC(hdc);
    std::vector<BYTE> bytes = rec->Finish();
    // If the file cannot be written no metafile handle is returned. The device context is closed
    // in either case.
    if (rec->hasFile && !GdiWriteMetaFileBytes(rec->file.c_str(), bytes)) return nullptr;
    return NewEnh(std::move(bytes));
}

bool GdiIsMetaFileDC(HDC hdc) { return Recorders().count(hdc) || GdiIsWmfDC(hdc); }

HDC GdiMetaFileReferenceDC(HDC hdc)
{
    auto it = Recorders().find(hdc);
    // May be null for a recording that was created without a reference.
    if (it != Recorders().end()) return it->second->reference;
    return GdiWmfReference(hdc);
}
