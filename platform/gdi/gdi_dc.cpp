// Device contexts: creation, painters, mapping modes, saved states, attributes, object selection,
// device capabilities, printing and call recording.
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/win32/runtimelocale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace gdi_impl {

HGDIOBJ StockMonoBitmap();
HGDIOBJ HandleOfObject(const Object* o);

namespace {

// Two maps that mirror each other, from handle to context and back. Handles are numbers, not
// addresses, so a stale or invented handle is simply not found and is never dereferenced. Both
// maps change together under the mutex.
struct DcRegistry
{
    std::mutex m;
    std::unordered_map<uintptr_t, DC*> dcs;
    std::unordered_map<const DC*, uintptr_t> ids;
    // Advances by 4 with each registration and is not wound back, so the handle of a deleted
    // context is not given to a new one.
    uintptr_t next = 0x10000000;
};

// Allocated once and not freed, so the registry still exists while static objects are being
// destroyed at exit.
DcRegistry& DcReg()
{
    static DcRegistry* r = new DcRegistry;
    return *r;
}

// Size and resolution of the screen that contexts describe. The DC constructor copies them, while
// GetDeviceCaps reads them afresh for memory contexts compatible with the screen.
struct Screen
{
    int width = 1920;
    int height = 1080;
    int dpi = 96;
};

Screen& TheScreen()
{
    static Screen s;
    return s;
}

// Only the address of this variable matters: it marks in painterOwner that the painter carries the
// settings made by GdiPainter.
const char kGdiOwner = 0;

// a * b / c rounded half away from zero, as the platform's multiply-divide; 0 for c = 0
inline int MapMul(int a, int b, int c)
{
    if (c == 0) return 0;
    // The product is formed in 64 bits because two large ints would overflow.
    long long n = static_cast<long long>(a) * b;
    long long q = n / c, r = n % c;
    // The remainder has the sign of the product, so its magnitude is compared with half the
    // divisor. For 7 * 1 / 2 the quotient 3 becomes 4, and for -7 it becomes -4.
    if (r != 0 && 2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<long long>(c) : c))
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

// Counts one more slot or saved state that holds the object. An unknown handle is ignored.
void AddRef(HGDIOBJ h)
{
    if (Object* o = Lookup(h)) ++o->selectCount;
}

// Gives back one reference and completes a postponed deletion: an object marked deletePending goes
// away once its last reference does. Stock objects are exempt.
void ReleaseRef(HGDIOBJ h)
{
    Object* o = Lookup(h);
    if (!o) return;
    if (o->selectCount > 0) --o->selectCount;
    if (o->deletePending && o->selectCount == 0 && !o->stock) {
        // A bitmap still selected into a context stays alive; SelectBitmap or the DC destructor
        // destroys it when it is let go.
        if (o->type == OBJ_BITMAP && static_cast<Bitmap*>(o)->selectedInto) return;
        Destroy(o);
    }
}

}  // namespace

// Each DC constructor calls this, because fonts, images and painters need an application object.
// An existing one is left as it is.
void EnsureGuiApplication()
{
    if (QCoreApplication::instance()) return;
    // With no platform and no display configured, application start-up would fail, so the platform
    // without a display is chosen. The final 0 keeps a value that is already set.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they must live as long as it does and
    // cannot be ordinary locals.
    static int argc = 1;
    static char name[] = "praxium";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the process, like the application's own
    // the toolkit took the numeric locale from the environment; numbers follow the run-time locale
    win32::KeepCNumericLocale();
}

// Turns a handle into its context, or null if it is null, unknown or deleted; the API functions
// build their failure results on that. The lock covers the lookup, not the later use of the
// context.
DC* AsDC(HDC h)
{
    if (!h) return nullptr;
    DcRegistry& r = DcReg();
    std::lock_guard lock(r.m);
    auto it = r.dcs.find(reinterpret_cast<uintptr_t>(h));
    return it == r.dcs.end() ? nullptr : it->second;
}

// The reverse lookup. It gives null for a context that is not registered or no longer is.
HDC Handle(DC* dc)
{
    if (!dc) return nullptr;
    DcRegistry& r = DcReg();
    std::lock_guard lock(r.m);
    auto it = r.ids.find(dc);
    return it == r.ids.end() ? nullptr : reinterpret_cast<HDC>(it->second);
}

static HDC RegisterDC(DC* dc)
{
    DcRegistry& r = DcReg();
    std::lock_guard lock(r.m);
    uintptr_t id = r.next;
    r.next += 4;
    r.dcs[id] = dc;
    r.ids[dc] = id;
    return reinterpret_cast<HDC>(id);
}

// Removes both directions. DeleteDC calls it before freeing the context, so no later lookup can
// return the dead pointer.
static void UnregisterDC(DC* dc)
{
    DcRegistry& r = DcReg();
    std::lock_guard lock(r.m);
    auto it = r.ids.find(dc);
    if (it != r.ids.end()) {
        r.dcs.erase(it->second);
        r.ids.erase(it);
    }
}

// Returns a snapshot, so the caller can work on the contexts after the lock is released. The mutex
// is not recursive, and calling AsDC or Handle while holding it would deadlock.
static std::vector<DC*> AllDCs()
{
    DcRegistry& r = DcReg();
    std::lock_guard lock(r.m);
    std::vector<DC*> v;
    for (auto& [id, dc] : r.dcs) v.push_back(dc);
    return v;
}

DC::DC(Kind k) : kind(k)
{
    // Must come first, before stock objects are requested.
    EnsureGuiApplication();
    Screen& sc = TheScreen();
    dpiX = dpiY = sc.dpi;
    width = sc.width;
    height = sc.height;
    // The defaults go in without AddRef. That stays balanced because ReleaseRef does not count
    // below zero and does not destroy stock objects.
    s.pen = GetStockObject(BLACK_PEN);
    s.brush = GetStockObject(WHITE_BRUSH);
    s.font = GetStockObject(SYSTEM_FONT);
    s.palette = GetStockObject(DEFAULT_PALETTE);
    if (k == Memory) {
        // A new memory context draws on a one-pixel monochrome bitmap until SelectObject gives it
        // a real one.
        s.bitmap = StockMonoBitmap();
        auto* b = AsBitmap(s.bitmap);
        targetImage = &b->image;
        width = height = 1;
        bitsPixel = 1;
    }
}

DC::~DC()
{
    // Painting ends first, while the bitmap still exists, so that the pixels of a DIB section
    // reach its bits.
    EndPainting();
    if (kind == Memory) {
        if (Bitmap* b = AsBitmap(s.bitmap)) {
            if (b->selectedInto == this) b->selectedInto = nullptr;
            // A bitmap deleted while it was selected here has waited for this moment.
            if (b->deletePending && !b->selectedInto) Destroy(b);
        }
    }
    // SaveDC took a reference to the pen, brush and font of each saved state, and these are
    // returned one by one.
    for (auto& st : saved) {
        ReleaseRef(st.pen);
        ReleaseRef(st.brush);
        ReleaseRef(st.font);
    }
    ReleaseRef(s.pen);
    ReleaseRef(s.brush);
    ReleaseRef(s.font);
    // The handles are cleared before the delete, so the wrapper no longer refers to this context
    // when it is destroyed. An attached object belongs to someone else: it loses its handles but
    // is not deleted.
    if (wrapper) {
        wrapper->m_hDC = nullptr;
        wrapper->m_hAttribDC = nullptr;
        delete wrapper;
    }
    if (attached) {
        attached->m_hDC = nullptr;
        attached->m_hAttribDC = nullptr;
    }
    // Runs after painting has ended, so the callback finds the finished pixels in the image.
    if (onRelease) onRelease();
}

// Tests for a scale of one, not for a mapping without effect: the origins still apply. Extents of
// 2540 on both sides count as well as 1 and 1.
bool DC::IsIdentity() const
{
    return s.winExt.cx == s.vpExt.cx && s.winExt.cy == s.vpExt.cy;
}

// Subtracts the window origin, scales by viewport over window extent and adds the viewport origin.
// In MM_LOENGLISH at 96 dpi the extents are 1000 and 960, so with zero origins x = 100 maps to 96
// and y = 100 to -96.
POINT DC::ToDevice(POINT p) const
{
    if (IsIdentity()) return POINT{p.x - s.winOrg.x + s.vpOrg.x, p.y - s.winOrg.y + s.vpOrg.y};
    return POINT{MapMul(p.x - s.winOrg.x, s.vpExt.cx, s.winExt.cx) + s.vpOrg.x,
                 MapMul(p.y - s.winOrg.y, s.vpExt.cy, s.winExt.cy) + s.vpOrg.y};
}

// The inverse of ToDevice with the extents swapped. Both directions round to whole numbers, so
// under a scaled mapping a round trip need not return the starting value.
POINT DC::ToLogical(POINT p) const
{
    if (IsIdentity()) return POINT{p.x - s.vpOrg.x + s.winOrg.x, p.y - s.vpOrg.y + s.winOrg.y};
    return POINT{MapMul(p.x - s.vpOrg.x, s.winExt.cx, s.vpExt.cx) + s.winOrg.x,
                 MapMul(p.y - s.vpOrg.y, s.winExt.cy, s.vpExt.cy) + s.winOrg.y};
}

// A negative extent can swap the mapped corners, so they are sorted. Right and bottom are
// exclusive: the size is the plain difference.
QRect DC::DevRect(int l, int t, int r, int b) const
{
    POINT a = ToDevice({l, t}), c = ToDevice({r, b});
    int x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x);
    int y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Maps a length rather than a position, so the origins stay out and the sign is dropped.
int DC::DevLenX(int v) const
{
    int d = IsIdentity() ? v : MapMul(v, s.vpExt.cx, s.winExt.cx);
    return d < 0 ? -d : d;
}

int DC::DevLenY(int v) const
{
    int d = IsIdentity() ? v : MapMul(v, s.vpExt.cy, s.winExt.cy);
    return d < 0 ? -d : d;
}

// The mapping as a matrix with fractional precision, whereas ToDevice rounds each point. The
// offset folds both origins into one term, and the base transform is not included.
QTransform DC::LogicalToDevice() const
{
    double sx = ScaleX(), sy = ScaleY();
    return QTransform(sx, 0, 0, sy, s.vpOrg.x - s.winOrg.x * sx, s.vpOrg.y - s.winOrg.y * sy);
}

void DC::FixIsotropic()
{
    if (s.mapMode != MM_ISOTROPIC) return;
    // Magnitudes are compared in 64 bits: signs only give direction, and the cross products could
    // overflow an int.
    long long wx = std::abs(s.winExt.cx), wy = std::abs(s.winExt.cy);
    long long vx = std::abs(s.vpExt.cx), vy = std::abs(s.vpExt.cy);
    if (wx == 0 || wy == 0) return;
    // compare vx/wx with vy/wy; the axis with more device units per logical unit shrinks
    if (vx * wy > vy * wx) {
        // Window 100 by 100 with viewport 200 by 100 compares 20000 with 10000, so the x extent
        // shrinks to 100 * 100 / 100 = 100 and keeps its sign.
        int n = MapMul(static_cast<int>(wx), static_cast<int>(vy), static_cast<int>(wy));
        s.vpExt.cx = s.vpExt.cx < 0 ? -n : n;
    } else if (vy * wx > vx * wy) {
        int n = MapMul(static_cast<int>(wy), static_cast<int>(vx), static_cast<int>(wx));
        s.vpExt.cy = s.vpExt.cy < 0 ? -n : n;
    }
    // Rounding can give 0, which would collapse the axis and leave ToLogical with a zero divisor.
    if (s.vpExt.cx == 0) s.vpExt.cx = 1;
    if (s.vpExt.cy == 0) s.vpExt.cy = 1;
}

// Returns the active painter or opens one on the target, and null if there is nothing to draw on.
// An opened painter stays in ownPainter for later calls until EndPainting.
QPainter* DC::Painter()
{
    // A borrowed painter takes precedence and is not replaced: once its lender has ended it, this
    // context has none.
    if (lentPainter) return lentPainter->isActive() ? lentPainter : nullptr;
    // Also the way a printer context gets its painter, as StartDoc stores it here.
    if (ownPainter && ownPainter->isActive()) return ownPainter.get();
    QPaintDevice* dev = nullptr;
    switch (kind) {
    case Memory:
        dev = targetImage;
        break;
    case Device:
        dev = device;
        break;
    case Printer:
        return nullptr;  // the document's painter is opened by StartDoc
    case Info:
        return nullptr;
    }
    if (!dev) return nullptr;
    if (targetImage && targetImage->isNull()) return nullptr;
    Realize();
    ownPainter = std::make_unique<QPainter>();
    if (!ownPainter->begin(dev)) {
        ownPainter.reset();
        return nullptr;
    }
    // A fresh painter has nobody's settings, so the next user must configure it.
    painterOwner = nullptr;
    return ownPainter.get();
}

// Hands out the painter prepared for drawing in device coordinates. The full setup is repeated
// only when someone else has used the painter or the clip has changed.
QPainter* DC::GdiPainter()
{
    QPainter* p = Painter();
    if (!p) return nullptr;
    if (painterOwner != &kGdiOwner || appliedClipSerial != clipSerial) {
        // The transform precedes the clip because the painter interprets the clip region through
        // the transform in force.
        p->setTransform(base);
        if (s.hasClip || hasSystemClip)
            p->setClipRegion(EffectiveClip());
        else
            p->setClipping(false);
        // These may have been changed by the other users that come in through QtDCPainter.
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->setOpacity(1.0);
        painterOwner = &kGdiOwner;
        appliedClipSerial = clipSerial;
    }
    // Outside the condition on purpose: the mode is reset at each call, even if the painter's
    // owner is unchanged.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return p;
}

void DC::EndPainting()
{
    if (ownPainter) {
        // A printer's painter spans the whole document and is ended only by EndDoc or AbortDoc.
        if (ownPainter->isActive() && kind != Printer) ownPainter->end();
        if (kind != Printer) ownPainter.reset();
    }
    painterOwner = nullptr;
    // Writes the image back into the memory of a DIB section, where the program reads its pixels.
    if (kind == Memory)
        if (Bitmap* b = AsBitmap(s.bitmap))
            if (b->dibSection) b->ImageToDibBits();
}

// Tells whether pixels may be written straight into the image. A base transform rules it out,
// because device coordinates would then not be pixel positions.
bool DC::PrepareDirectWrite()
{
    if (!targetImage || targetImage->isNull() || !base.isIdentity()) return false;
    Realize();
    // An unshared image can be written in place. A shared one would be copied, which a borrowed
    // painter could not follow, and it cannot be ended here.
    if (targetImage->isDetached()) return true;
    if (lentPainter) return false;
    EndPainting();  // a shared image is copied on write: the painter must not keep the old pixels
    return true;
}

// Drops the blank mark when the coming operation overwrites the whole bitmap. If a system clip, a
// partial clip or a smaller rectangle could leave pixels uncovered, the mark stays.
void DC::WillCover(const QRect& device)
{
    if (!blankBitmap || !base.isIdentity() || hasSystemClip) return;
    const QRect all = blankBitmap->image.rect();
    // A clip is harmless only if it is one rectangle that encloses the entire image.
    if (s.hasClip && !(s.clip.rectCount() == 1 && s.clip.boundingRect().contains(all))) return;
    if (!device.contains(all)) return;
    // The bitmap and the context both carry the mark, and they must be cleared together.
    blankBitmap->blank = false;
    blankBitmap = nullptr;
}

// Without a clip of its own the context is limited by its bounds. The system clip is always
// intersected, so a program cannot draw outside the region it was given.
QRegion DC::EffectiveClip() const
{
    QRegion r = s.hasClip ? s.clip : QRegion(DeviceBounds());
    if (hasSystemClip) r &= systemClip;
    return r;
}

void DC::SelectBitmap(Bitmap* b)
{
    // The painter must be finished before the target changes; this also writes the old bitmap's
    // pixels back if it is a DIB section.
    EndPainting();
    if (Bitmap* old = AsBitmap(s.bitmap)) {
        if (old->selectedInto == this) old->selectedInto = nullptr;
        // Carries out a deletion that was postponed while the bitmap was selected, but not if the
        // same bitmap is being selected again.
        if (old->deletePending && !old->selectedInto && old != b) Destroy(old);
    }
    s.bitmap = HandleOfObject(b);
    // Stock bitmaps can sit in several contexts at once, so they get no owner.
    if (!b->stock) b->selectedInto = this;
    // The program may have changed the bits directly since the image was last updated.
    if (b->dibSection) b->DibBitsToImage();
    blankBitmap = b->blank ? b : nullptr;
    targetImage = &b->image;
    width = b->image.width();
    height = b->image.height();
    bitsPixel = b->bpp;
    ClipChanged();
}

// Builds one record for the attached recorder. Setters call it before they change anything, so
// coordinates are mapped with the state that was in force at the call.
void DC::Rec(const char* name, std::initializer_list<long> args, std::initializer_list<POINT> coords,
             const std::u16string& text, HGDIOBJ obj, const POINT* pts, int npts,
             const std::function<void(GdiRecord&)>& extra)
{
    if (!recorder) return;
    GdiRecord r;
    r.name = name;
    r.args.assign(args.begin(), args.end());
    // Device coordinates are listed with coords first and the points of pts after them, in call
    // order.
    for (const POINT& p : coords) r.device.push_back(ToDevice(p));
    if (pts && npts > 0) {
        r.points.assign(pts, pts + npts);
        for (int i = 0; i < npts; ++i) r.device.push_back(ToDevice(pts[i]));
    }
    r.text = text;
    r.object = obj;
    // The callback runs last and can fill in or override fields that have no parameter.
    if (extra) extra(r);
    recorder->Record(Handle(this), r);
}

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, so a value must go channel by
// channel and cannot be assigned across.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

HDC NewDC(DC* dc) { return RegisterDC(dc); }

}  // namespace gdi_impl

using namespace gdi_impl;

// ---------------------------------------------------------------------------------------------
// Screen

void GdiSetScreenMetrics(int w, int h, int dpi)
{
    Screen& s = TheScreen();
    // A zero or negative value leaves that setting alone. Existing contexts keep the size and
    // resolution they copied when created.
    if (w > 0) s.width = w;
    if (h > 0) s.height = h;
    if (dpi > 0) s.dpi = dpi;
}

SIZE GdiGetScreenSize() { return SIZE{TheScreen().width, TheScreen().height}; }
int GdiGetScreenDpi() { return TheScreen().dpi; }

// ---------------------------------------------------------------------------------------------
// Creation and deletion

HDC CreateCompatibleDC(HDC hdc)
{
    // A null handle means compatible with the screen, while an invalid one is an error.
    DC* ref = hdc ? AsDC(hdc) : nullptr;
    if (hdc && !ref) return nullptr;
    auto* dc = new DC(DC::Memory);
    // Describes the reference device without taking its bitmap, size or drawing state: the new
    // context remains one by one until a bitmap is selected.
    if (ref) {
        dc->dpiX = ref->dpiX;
        dc->dpiY = ref->dpiY;
        dc->technology = ref->technology;
        dc->numColors = ref->numColors;
        dc->physWidth = ref->physWidth;
        dc->physHeight = ref->physHeight;
    }
    return NewDC(dc);
}

// Screen contexts are of the Info kind: they measure and report, and GdiPainter gives them no
// painter.
static HDC MakeDisplayDC(bool info)
{
    auto* dc = new DC(DC::Info);
    (void)info;
    return NewDC(dc);
}

static HDC MakePrinterDC(LPCWSTR output, const PRINTERDCSETUP& setup, bool info)
{
    EnsureGuiApplication();
    auto* dc = new DC(info ? DC::Info : DC::Printer);
    dc->technology = DT_RASPRINTER;
    dc->dpiX = dc->dpiY = setup.dpi > 0 ? setup.dpi : 600;
    // The setup describes the sheet upright, so landscape swaps the sides for the pixel size.
    int wmm = setup.landscape ? setup.pageHeightMM : setup.pageWidthMM;
    int hmm = setup.landscape ? setup.pageWidthMM : setup.pageHeightMM;
    // Millimetres times dpi over 25.4, with both factors scaled by ten to stay in whole numbers:
    // 210 mm at 600 dpi is 210 * 6000 / 254, which rounds to 4961.
    dc->width = MapMul(wmm, dc->dpiX * 10, 254);
    dc->height = MapMul(hmm, dc->dpiY * 10, 254);
    dc->physWidth = dc->width;
    dc->physHeight = dc->height;
    dc->numColors = setup.colors;
    dc->bitsPixel = setup.colors == 2 ? 1 : 24;
    // An information context reports the same metrics but has no printer object, so StartDoc
    // refuses it.
    if (!info) {
        dc->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        dc->printer->setOutputFormat(QPrinter::PdfFormat);
        dc->printer->setResolution(dc->dpiX);
        // Full-page mode and zero margins put the origin at the corner of the sheet, in line with
        // physical offsets that are not set here.
        dc->printer->setFullPage(true);
        // The page size stays upright; the orientation set next does the turning, so swapping here
        // as well would turn it twice.
        dc->printer->setPageSize(QPageSize(QSizeF(setup.pageWidthMM, setup.pageHeightMM), QPageSize::Millimeter));
        dc->printer->setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        dc->printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        if (setup.colors == 2) dc->printer->setColorMode(QPrinter::GrayScale);
        // The path may be missing at this point, but StartDoc must then supply one.
        if (output) dc->printer->setOutputFileName(QString::fromUtf16(output));
    }
    return NewDC(dc);
}

// Compares without regard to case, for ASCII letters only, so the result does not depend on the
// locale.
static bool IsDisplayName(LPCWSTR s)
{
    if (!s) return false;
    std::u16string v(s);
    for (auto& c : v)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return v == u"DISPLAY";
}

// DISPLAY as driver, or as device when no driver is given, yields a screen context. Anything else
// becomes a PDF printer with the default setup; the names are not used further.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void*)
{
    if (IsDisplayName(driver) || (!driver && IsDisplayName(device))) return MakeDisplayDC(false);
    return MakePrinterDC(output, PRINTERDCSETUP{}, false);
}

// Makes the same choice as CreateDCW, but its printer contexts can only be queried.
HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void*)
{
    if (IsDisplayName(driver) || (!driver && IsDisplayName(device))) return MakeDisplayDC(true);
    return MakePrinterDC(output, PRINTERDCSETUP{}, true);
}

HDC CreatePdfPrinterDC(LPCWSTR outputPath, const PRINTERDCSETUP& setup) { return MakePrinterDC(outputPath, setup, false); }

BOOL DeleteDC(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    // An open document is completed first. EndDoc looks the handle up again, so this must come
    // before the context is unregistered.
    if (dc->kind == DC::Printer && dc->inDoc) EndDoc(hdc);
    UnregisterDC(dc);
    delete dc;
    return TRUE;
}

// Ending the painter copies the image into the memory of a DIB section, so after this call a
// program can read what has been drawn. Other contexts are left as they are.
BOOL GdiFlush()
{
    for (DC* dc : AllDCs()) {
        if (dc->kind != DC::Memory) continue;
        if (Bitmap* b = AsBitmap(dc->s.bitmap))
            if (b->dibSection) dc->EndPainting();
    }
    return TRUE;
}

// Decided by technology, not kind, so information contexts and memory contexts made from a printer
// also count.
BOOL GdiIsPrinterDC(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc && dc->technology == DT_RASPRINTER;
}

// ---------------------------------------------------------------------------------------------
// Printing

int StartDocW(HDC hdc, const DOCINFOW* info)
{
    DC* dc = AsDC(hdc);
    // Documents do not nest: a second start before EndDoc returns 0.
    if (!dc || dc->kind != DC::Printer || dc->inDoc) return 0;
    dc->Rec("StartDoc", {});
    // A path given here replaces the one from creation.
    if (info && info->lpszOutput) dc->printer->setOutputFileName(QString::fromUtf16(info->lpszOutput));
    if (info && info->lpszDocName) dc->printer->setDocName(QString::fromUtf16(info->lpszDocName));
    if (dc->printer->outputFileName().isEmpty()) return 0;  // nowhere to write the document
    // Stored in ownPainter, where Painter finds it for as long as the document is open.
    dc->ownPainter = std::make_unique<QPainter>();
    if (!dc->ownPainter->begin(dc->printer.get())) {
        dc->ownPainter.reset();
        return 0;
    }
    dc->inDoc = true;
    dc->pagePending = false;
    // The new painter needs the full setup in GdiPainter.
    dc->painterOwner = nullptr;
    return 1;
}

int StartPage(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || dc->kind != DC::Printer || !dc->inDoc) return 0;
    dc->Rec("StartPage", {});
    // The break that EndPage noted is made only now, when another page really begins. The first
    // page needs none, and the document does not end with an empty sheet.
    if (dc->pagePending) {
        dc->printer->newPage();
        dc->pagePending = false;
    }
    return 1;
}

int EndPage(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || dc->kind != DC::Printer || !dc->inDoc) return 0;
    dc->Rec("EndPage", {});
    dc->pagePending = true;
    return 1;
}

int EndDoc(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || dc->kind != DC::Printer || !dc->inDoc) return 0;
    dc->Rec("EndDoc", {});
    // The painter must be ended before the printer can finish the file, and inDoc is cleared last
    // so that a new document can start.
    dc->ownPainter->end();
    dc->ownPainter.reset();
    dc->inDoc = false;
    dc->painterOwner = nullptr;
    return 1;
}

int AbortDoc(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || dc->kind != DC::Printer || !dc->inDoc) return 0;
    dc->Rec("AbortDoc", {});
    // The abort is requested while the painter is active; ending the painter afterwards closes the
    // job.
    dc->printer->abort();
    dc->ownPainter->end();
    dc->ownPainter.reset();
    dc->inDoc = false;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Saved states

int SaveDC(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc) return 0;
    dc->Rec("SaveDC", {});
    // The whole state is copied, and the extra references keep its pen, brush and font alive if
    // they are deleted meanwhile. The result is the new depth, which RestoreDC accepts as level.
    dc->saved.push_back(dc->s);
    AddRef(dc->s.pen);
    AddRef(dc->s.brush);
    AddRef(dc->s.font);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("RestoreDC", {level});
    int n = static_cast<int>(dc->saved.size());
    // A negative level counts back from the latest save: with three saved, -1 gives 3 and -3 gives
    // 1, while -4 gives 0 and is refused.
    int target = level < 0 ? n + level + 1 : level;
    if (target <= 0 || target > n) return FALSE;
    // the current state and every state saved after the target are dropped
    ReleaseRef(dc->s.pen);
    ReleaseRef(dc->s.brush);
    ReleaseRef(dc->s.font);
    // Stops above the target, whose references are not released: they pass to the current state
    // along with the copy.
    for (int i = n - 1; i >= target; --i) {
        ReleaseRef(dc->saved[static_cast<size_t>(i)].pen);
        ReleaseRef(dc->saved[static_cast<size_t>(i)].brush);
        ReleaseRef(dc->saved[static_cast<size_t>(i)].font);
    }
    State restored = dc->saved[static_cast<size_t>(target - 1)];
    // The target goes too, so the same level cannot be restored twice.
    dc->saved.resize(static_cast<size_t>(target - 1));
    HGDIOBJ curBitmap = dc->s.bitmap;
    // objects deleted while the state was saved fall back to the defaults
    if (!Lookup(restored.pen)) restored.pen = GetStockObject(BLACK_PEN);
    if (!Lookup(restored.brush)) restored.brush = GetStockObject(WHITE_BRUSH);
    if (!Lookup(restored.font)) restored.font = GetStockObject(SYSTEM_FONT);
    if (!Lookup(restored.palette)) restored.palette = GetStockObject(DEFAULT_PALETTE);
    dc->s = restored;
    // The current bitmap stays in place until SelectBitmap swaps it, because that call must see
    // the old one to release it.
    dc->s.bitmap = curBitmap;
    if (dc->kind == DC::Memory && restored.bitmap != curBitmap) {
        Bitmap* b = AsBitmap(restored.bitmap);
        // The saved bitmap returns only if it still exists and no other context holds it;
        // otherwise the current one remains.
        if (b && (!b->selectedInto || b->selectedInto == dc || b->stock)) dc->SelectBitmap(b);
    }
    dc->ClipChanged();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Device capabilities

int GetDeviceCaps(HDC hdc, int index)
{
    DC* dc = AsDC(hdc);
    if (!dc) return 0;
    // Uses the technology copied from the reference, so a memory context made for a printer
    // answers as a printer.
    bool printer = dc->technology == DT_RASPRINTER;
    int w = dc->width, h = dc->height;
    if (dc->kind == DC::Memory) {
        // a memory device context reports the device it is compatible with
        if (printer) {
            w = dc->physWidth;
            h = dc->physHeight;
        } else {
            w = TheScreen().width;
            h = TheScreen().height;
        }
    }
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return dc->technology;
    case HORZSIZE:
        // Pixels to millimetres, the reverse of the page computation: 1920 pixels at 96 dpi give
        // 1920 * 254 / 960 = 508.
        return MapMul(w, 254, dc->dpiX * 10);
    case VERTSIZE:
        return MapMul(h, 254, dc->dpiY * 10);
    case HORZRES:
        return w;
    case VERTRES:
        return h;
    case BITSPIXEL:
        // Memory contexts report just 1 or 32, whatever other depth the bitmap was created with.
        return dc->kind == DC::Memory ? (dc->bitsPixel == 1 ? 1 : 32) : dc->bitsPixel;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMMARKERS:
    case NUMFONTS:
        return 0;
    case NUMCOLORS:
        if (dc->kind == DC::Memory && dc->bitsPixel == 1) return 2;
        return dc->numColors;
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0x7807;
    case CLIPCAPS:
        return 1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
               (printer ? RC_BANDING : 0);
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        return 51;
    case LOGPIXELSX:
        return dc->dpiX;
    case LOGPIXELSY:
        return dc->dpiY;
    case SIZEPALETTE:
    case NUMRESERVED:
        return 0;
    case COLORRES:
        return 24;
    case PHYSICALWIDTH:
        return printer ? dc->physWidth : 0;
    case PHYSICALHEIGHT:
        return printer ? dc->physHeight : 0;
    case PHYSICALOFFSETX:
        return printer ? dc->physOffsetX : 0;
    case PHYSICALOFFSETY:
        return printer ? dc->physOffsetY : 0;
    case VREFRESH:
        return printer ? 0 : 60;
    case DESKTOPHORZRES:
        return TheScreen().width;
    case DESKTOPVERTRES:
        return TheScreen().height;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Mapping

int SetMapMode(HDC hdc, int mode)
{
    DC* dc = AsDC(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    dc->Rec("SetMapMode", {mode});
    State& s = dc->s;
    int old = s.mapMode;
    // Sets both extents for a metric mode. The negative y extent makes logical y grow upwards.
    auto metric = [&](int unitsPerInchX10) {
        // logical units per inch ×10 against device pixels per inch ×10
        s.winExt = SIZE{unitsPerInchX10, unitsPerInchX10};
        s.vpExt = SIZE{dc->dpiX * 10, -dc->dpiY * 10};
    };
    switch (mode) {
    case MM_TEXT:
        s.winExt = s.vpExt = SIZE{1, 1};
        break;
    case MM_LOMETRIC:
        metric(2540);
        break;
    case MM_HIMETRIC:
        metric(25400);
        break;
    case MM_LOENGLISH:
        metric(1000);
        break;
    case MM_HIENGLISH:
        metric(10000);
        break;
    case MM_TWIPS:
        // 1440 twips are one inch: at 96 dpi 1440 * 960 / 14400 gives 96 pixels.
        metric(14400);
        break;
    case MM_ISOTROPIC:
        // Starts from the MM_LOMETRIC extents, but setting the mode again keeps those the program
        // has chosen.
        if (old != MM_ISOTROPIC) metric(2540);
        break;
    case MM_ANISOTROPIC:
        break;  // keeps the extents in force
    }
    s.mapMode = mode;
    dc->ClipChanged();
    return old;
}

int GetMapMode(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc ? dc->s.mapMode : 0;
}

// The window origin is the logical point that lands on the viewport origin: with x = 10 and a
// viewport origin of 0, logical 10 maps to device 0.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("SetWindowOrgEx", {x, y});
    if (old) *old = dc->s.winOrg;
    dc->s.winOrg = POINT{x, y};
    return TRUE;
}

// The viewport origin is in device units and is added after scaling, so it shifts the output by
// whole pixels.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("SetViewportOrgEx", {x, y});
    if (old) *old = dc->s.vpOrg;
    dc->s.vpOrg = POINT{x, y};
    return TRUE;
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("OffsetWindowOrgEx", {dx, dy});
    if (old) *old = dc->s.winOrg;
    // The step is in logical units, so raising the window origin moves the output the opposite way
    // under a positive scale.
    dc->s.winOrg.x += dx;
    dc->s.winOrg.y += dy;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("OffsetViewportOrgEx", {dx, dy});
    if (old) *old = dc->s.vpOrg;
    // Device units here: the output moves by exactly this many pixels.
    dc->s.vpOrg.x += dx;
    dc->s.vpOrg.y += dy;
    return TRUE;
}

// In the other modes the extents are fixed by the mode, and the functions that set or scale
// extents leave them unchanged but still succeed.
static bool Scalable(DC* dc) { return dc->s.mapMode == MM_ISOTROPIC || dc->s.mapMode == MM_ANISOTROPIC; }

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("SetWindowExtEx", {x, y});
    if (old) *old = dc->s.winExt;
    if (!Scalable(dc)) return TRUE;  // ignored in the fixed modes
    // The window extent is the divisor in ToDevice, so zero is refused. The old value has been
    // handed out by then.
    if (x == 0 || y == 0) return FALSE;
    dc->s.winExt = SIZE{x, y};
    dc->FixIsotropic();
    return TRUE;
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("SetViewportExtEx", {x, y});
    if (old) *old = dc->s.vpExt;
    if (!Scalable(dc)) return TRUE;
    // The viewport extent is the divisor in ToLogical.
    if (x == 0 || y == 0) return FALSE;
    dc->s.vpExt = SIZE{x, y};
    // In isotropic mode this may shrink one side, so the extent read back can be smaller than the
    // one just set.
    dc->FixIsotropic();
    return TRUE;
}

// Shared by the window and viewport versions; ext refers directly to the field in the context's
// state. FixIsotropic may then adjust the viewport, even when it was the window that was scaled.
static BOOL ScaleExt(DC* dc, SIZE& ext, int xn, int xd, int yn, int yd, SIZE* old)
{
    if (old) *old = ext;
    if (!Scalable(dc)) return TRUE;
    if (xd == 0 || yd == 0) return FALSE;
    // Multiplies before dividing to keep precision and drops the fraction: 100 * 3 / 7 becomes 42.
    long long x = static_cast<long long>(ext.cx) * xn / xd;
    long long y = static_cast<long long>(ext.cy) * yn / yd;
    // Checked in 64 bits before narrowing, so an extent of zero or one outside the 32-bit range is
    // refused and the old one stays.
    if (x == 0 || y == 0 || x > INT32_MAX || x < INT32_MIN || y > INT32_MAX || y < INT32_MIN) return FALSE;
    ext = SIZE{static_cast<LONG>(x), static_cast<LONG>(y)};
    dc->FixIsotropic();
    return TRUE;
}

BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("ScaleWindowExtEx", {xn, xd, yn, yd});
    return ScaleExt(dc, dc->s.winExt, xn, xd, yn, yd, old);
}

BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("ScaleViewportExtEx", {xn, xd, yn, yd});
    return ScaleExt(dc, dc->s.vpExt, xn, xd, yn, yd, old);
}

BOOL GetWindowOrgEx(HDC hdc, POINT* p)
{
    DC* dc = AsDC(hdc);
    if (!dc || !p) return FALSE;
    *p = dc->s.winOrg;
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* p)
{
    DC* dc = AsDC(hdc);
    if (!dc || !p) return FALSE;
    *p = dc->s.vpOrg;
    return TRUE;
}

BOOL GetWindowExtEx(HDC hdc, SIZE* s)
{
    DC* dc = AsDC(hdc);
    if (!dc || !s) return FALSE;
    *s = dc->s.winExt;
    return TRUE;
}

BOOL GetViewportExtEx(HDC hdc, SIZE* s)
{
    DC* dc = AsDC(hdc);
    if (!dc || !s) return FALSE;
    *s = dc->s.vpExt;
    return TRUE;
}

// Converts in place with the rounding of ToDevice. A null array is accepted as long as n is not
// positive.
BOOL LPtoDP(HDC hdc, POINT* pts, int n)
{
    DC* dc = AsDC(hdc);
    if (!dc || (!pts && n > 0)) return FALSE;
    for (int i = 0; i < n; ++i) pts[i] = dc->ToDevice(pts[i]);
    return TRUE;
}

// Converts in place through ToLogical, so scaled mappings round here as well.
BOOL DPtoLP(HDC hdc, POINT* pts, int n)
{
    DC* dc = AsDC(hdc);
    if (!dc || (!pts && n > 0)) return FALSE;
    for (int i = 0; i < n; ++i) pts[i] = dc->ToLogical(pts[i]);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Object selection

static HGDIOBJ SwapSlot(HGDIOBJ& slot, HGDIOBJ h)
{
    HGDIOBJ old = slot;
    // The new reference is taken before the old one is released. Selecting the same object again
    // could otherwise bring its count to zero and destroy it if its deletion is pending.
    AddRef(h);
    slot = h;
    ReleaseRef(old);
    return old;
}

// Puts the object into the slot for its type and returns the handle it replaces. Null means a bad
// handle or an object that cannot be selected here.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    DC* dc = AsDC(hdc);
    Object* o = Lookup(h);
    if (!dc || !o) return nullptr;
    dc->Rec("SelectObject", {static_cast<long>(o->type)}, {}, {}, h);
    switch (o->type) {
    case OBJ_PEN:
        return SwapSlot(dc->s.pen, h);
    case OBJ_BRUSH:
        return SwapSlot(dc->s.brush, h);
    case OBJ_FONT:
        return SwapSlot(dc->s.font, h);
    case OBJ_BITMAP: {
        // Bitmaps can be selected only into memory contexts, where they become the drawing
        // surface.
        if (dc->kind != DC::Memory) return nullptr;
        auto* b = static_cast<Bitmap*>(o);
        if (b->selectedInto && b->selectedInto != dc) return nullptr;  // one device context at a time
        HGDIOBJ old = dc->s.bitmap;
        // Selecting the current bitmap again is skipped, so an open painter survives.
        if (old != h) dc->SelectBitmap(b);
        return old;
    }
    case OBJ_REGION:
        // A region sets the clip, and the result is the code from SelectClipRgn cast to a handle
        // type, not a previous object.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DC* dc = AsDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN:
    // Both pen types share one slot.
    case OBJ_EXTPEN:
        return dc->s.pen;
    case OBJ_BRUSH:
        return dc->s.brush;
    case OBJ_FONT:
        return dc->s.font;
    case OBJ_BITMAP:
        return dc->kind == DC::Memory ? dc->s.bitmap : nullptr;
    case OBJ_PAL:
        return dc->s.palette;
    default:
        return nullptr;
    }
}

// Merely remembers the handle. No reference is counted, unlike for pens, so RestoreDC checks that
// the palette still exists. The last argument has no effect.
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL)
{
    DC* dc = AsDC(hdc);
    if (!dc || !AsPalette(pal)) return nullptr;
    dc->Rec("SelectPalette", {}, {}, {}, pal);
    HGDIOBJ old = dc->s.palette;
    dc->s.palette = pal;
    return static_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc) return GDI_ERROR;
    dc->Rec("RealizePalette", {});
    return 0;  // true-colour devices have nothing to realise
}

COLORREF GetNearestColor(HDC hdc, COLORREF c)
{
    DC* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    c &= 0x00FFFFFF;
    if (dc->numColors == 2 || (dc->kind == DC::Memory && dc->bitsPixel == 1)) {
        // Weighted brightness in whole numbers: pure green gives 255 * 59 / 100 = 150 and becomes
        // white, pure red gives 76 and becomes black.
        int lum = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
        return lum >= 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Attributes

#define GDI_SETTER(Name, Field, Type, Bad)                                                         \
    Type Name(HDC hdc, Type v)                                                                     \
    {                                                                                              \
        DC* dc = AsDC(hdc);                                                                        \
        if (!dc) return Bad;                                                                       \
        dc->Rec(#Name, {static_cast<long>(v)});                                                    \
        Type old = dc->s.Field;                                                                    \
        dc->s.Field = v;                                                                           \
        return old;                                                                                \
    }                                                                                              \
    static_assert(true)
// Generates a reader that returns Bad for an unknown handle. The closing static_assert lets each
// use end with a semicolon.
#define GDI_GETTER(Name, Field, Type, Bad)                                                         \
    Type Name(HDC hdc)                                                                             \
    {                                                                                              \
        DC* dc = AsDC(hdc);                                                                        \
        return dc ? dc->s.Field : Bad;                                                             \
    }                                                                                              \
    static_assert(true)

// Keeps only the 24 colour bits, while the recorder gets the value as passed. Blits from a
// monochrome source use this colour for 0 pixels.
COLORREF SetTextColor(HDC hdc, COLORREF c)
{
    DC* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    dc->Rec("SetTextColor", {static_cast<long>(c)});
    COLORREF old = dc->s.textColor;
    dc->s.textColor = c & 0x00FFFFFF;
    return old;
}

// Has two roles in blits: on the destination it colours the 1 pixels of a monochrome source, and
// on a colour source it names the colour that turns white in a monochrome destination.
COLORREF SetBkColor(HDC hdc, COLORREF c)
{
    DC* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    dc->Rec("SetBkColor", {static_cast<long>(c)});
    COLORREF old = dc->s.bkColor;
    dc->s.bkColor = c & 0x00FFFFFF;
    return old;
}

int SetBkMode(HDC hdc, int mode)
{
    DC* dc = AsDC(hdc);
    // An unknown mode returns 0 and is neither stored nor recorded.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    dc->Rec("SetBkMode", {mode});
    int old = dc->s.bkMode;
    dc->s.bkMode = mode;
    return old;
}

int SetROP2(HDC hdc, int rop)
{
    DC* dc = AsDC(hdc);
    if (!dc || rop < R2_BLACK || rop > R2_WHITE) return 0;
    dc->Rec("SetROP2", {rop});
    int old = dc->s.rop2;
    dc->s.rop2 = rop;
    return old;
}

int SetPolyFillMode(HDC hdc, int mode)
{
    DC* dc = AsDC(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    dc->Rec("SetPolyFillMode", {mode});
    int old = dc->s.polyFill;
    dc->s.polyFill = mode;
    return old;
}

// The blits distinguish only HALFTONE, which turns smoothing on; the other modes are stored and
// returned but scale alike.
int SetStretchBltMode(HDC hdc, int mode)
{
    DC* dc = AsDC(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    dc->Rec("SetStretchBltMode", {mode});
    int old = dc->s.stretchMode;
    dc->s.stretchMode = mode;
    return old;
}

int SetArcDirection(HDC hdc, int dir)
{
    DC* dc = AsDC(hdc);
    if (!dc || (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE)) return 0;
    dc->Rec("SetArcDirection", {dir});
    int old = dc->s.arcDir;
    dc->s.arcDir = dir;
    return old;
}

// The setters made by the macro store the value unchecked, unlike the handwritten ones above.
GDI_SETTER(SetTextAlign, textAlign, UINT, GDI_ERROR);
GDI_SETTER(SetTextCharacterExtra, charExtra, int, static_cast<int>(0x80000000));
GDI_GETTER(GetTextColor, textColor, COLORREF, CLR_INVALID);
GDI_GETTER(GetBkColor, bkColor, COLORREF, CLR_INVALID);
GDI_GETTER(GetBkMode, bkMode, int, 0);
GDI_GETTER(GetROP2, rop2, int, 0);
GDI_GETTER(GetTextAlign, textAlign, UINT, GDI_ERROR);
GDI_GETTER(GetPolyFillMode, polyFill, int, 0);
GDI_GETTER(GetStretchBltMode, stretchMode, int, 0);
GDI_GETTER(GetArcDirection, arcDir, int, 0);
GDI_GETTER(GetTextCharacterExtra, charExtra, int, static_cast<int>(0x80000000));
GDI_GETTER(GetDCBrushColor, dcBrushColor, COLORREF, CLR_INVALID);
GDI_GETTER(GetDCPenColor, dcPenColor, COLORREF, CLR_INVALID);

COLORREF SetDCBrushColor(HDC hdc, COLORREF c)
{
    DC* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    dc->Rec("SetDCBrushColor", {static_cast<long>(c)});
    COLORREF old = dc->s.dcBrushColor;
    dc->s.dcBrushColor = c & 0x00FFFFFF;
    return old;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF c)
{
    DC* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    dc->Rec("SetDCPenColor", {static_cast<long>(c)});
    COLORREF old = dc->s.dcPenColor;
    dc->s.dcPenColor = c & 0x00FFFFFF;
    return old;
}

// Stored in device pixels and not mapped: Transfer uses it directly as the anchor for pattern
// tiles.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("SetBrushOrgEx", {x, y});
    if (old) *old = dc->s.brushOrg;
    dc->s.brushOrg = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* p)
{
    DC* dc = AsDC(hdc);
    if (!dc || !p) return FALSE;
    *p = dc->s.brushOrg;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Recording

IGdiRecorder* GdiSetRecorder(HDC hdc, IGdiRecorder* recorder)
{
    DC* dc = AsDC(hdc);
    if (!dc) return nullptr;
    IGdiRecorder* old = dc->recorder;
    // The context does not own the recorder, which must stay valid until it is replaced or the
    // context is deleted. Null stops the recording.
    dc->recorder = recorder;
    return old;
}

// Returns copies in call order, so the result stays valid when the log changes. Names must match
// exactly.
std::vector<GdiRecord> CGdiRecordLog::Find(std::string_view name) const
{
    std::vector<GdiRecord> v;
    for (const auto& r : m_records)
        if (r.name == name) v.push_back(r);
    return v;
}

// Counts matches without copying records.
size_t CGdiRecordLog::Count(std::string_view name) const
{
    size_t n = 0;
    for (const auto& r : m_records)
        if (r.name == name) ++n;
    return n;
}

// Uses the Info kind, so drawing calls leave their records but paint nothing. The given size
// replaces the screen size set by the constructor.
HDC CreateRecordingDC(int width, int height, CGdiRecordLog* log)
{
    auto* dc = new DC(DC::Info);
    dc->width = width;
    dc->height = height;
    dc->recorder = log;
    return NewDC(dc);
}

HDC CreateRecordingDCLike(HDC reference, int width, int height, IGdiRecorder* recorder)
{
    DC* ref = reference ? AsDC(reference) : nullptr;
    // As in CreateCompatibleDC, null is allowed but an invalid reference fails.
    if (reference && !ref) return nullptr;
    auto* dc = new DC(DC::Info);
    dc->width = width;
    dc->height = height;
    dc->recorder = recorder;
    if (ref) {
        // With the reference's resolution and colour depth, code that queries the context computes
        // the same layout as it would for the real device.
        dc->dpiX = ref->dpiX;
        dc->dpiY = ref->dpiY;
        dc->technology = ref->technology;
        dc->numColors = ref->numColors;
        dc->bitsPixel = ref->bitsPixel;
        dc->physWidth = ref->physWidth;
        dc->physHeight = ref->physHeight;
    }
    return NewDC(dc);
}

// ---------------------------------------------------------------------------------------------
// Bridge for the other platform modules

HDC QtCreatePaintDeviceDC(QPaintDevice* device, const QRegion* paintRegion)
{
    if (!device) return nullptr;
    auto* dc = new DC(DC::Device);
    dc->device = device;
    // The device type makes the cast valid. Having targetImage opens the way to direct pixel
    // writes, which other devices do not offer.
    if (device->devType() == QInternal::Image) dc->targetImage = static_cast<QImage*>(device);
    dc->width = device->width();
    dc->height = device->height();
    if (paintRegion) {
        // Held apart from the program's clip, so that EffectiveClip can intersect the two.
        dc->systemClip = *paintRegion;
        dc->hasSystemClip = true;
    }
    return NewDC(dc);
}

HDC QtCreatePainterDC(QPainter* painter, const QRect& bounds, const QRegion* paintRegion)
{
    if (!painter || !painter->isActive()) return nullptr;
    auto* dc = new DC(DC::Device);
    // The painter remains the caller's: this context does not end or delete it, and Painter
    // returns null once it is inactive.
    dc->lentPainter = painter;
    dc->device = painter->device();
    if (dc->device && dc->device->devType() == QInternal::Image) dc->targetImage = static_cast<QImage*>(dc->device);
    // The transform is captured once and becomes the base that GdiPainter sets; later changes by
    // the lender are not picked up.
    dc->base = painter->transform();
    // Only the size of the bounds is used, their position is ignored.
    dc->width = bounds.width();
    dc->height = bounds.height();
    if (paintRegion) {
        dc->systemClip = *paintRegion;
        dc->hasSystemClip = true;
    }
    return NewDC(dc);
}

HDC QtCreateImageDC(QImage* image, std::function<void()> onRelease)
{
    if (!image || image->isNull()) return nullptr;
    HDC h = QtCreatePaintDeviceDC(image, nullptr);
    // The callback runs when the context is deleted, after its painter has ended. If creation
    // fails, it is not called.
    if (DC* dc = AsDC(h)) dc->onRelease = std::move(onRelease);
    return h;
}

// Lends the painter to another module identified by owner. When reconfigure reports true, someone
// else used the painter last and the caller must set its transform, clip and hints again.
QPainter* QtDCPainter(HDC hdc, const void* owner, bool* reconfigure)
{
    DC* dc = AsDC(hdc);
    if (!dc) return nullptr;
    QPainter* p = dc->Painter();
    if (!p) return nullptr;
    bool changed = dc->painterOwner != owner;
    // Taking ownership also makes GdiPainter repeat its setup at the next GDI call.
    dc->painterOwner = owner;
    if (reconfigure) *reconfigure = changed;
    return p;
}

// Gives the painter up so that the next user configures it afresh. It does nothing if another
// owner has taken over since.
void QtDCReleaseOwner(HDC hdc, const void* owner)
{
    DC* dc = AsDC(hdc);
    if (dc && dc->painterOwner == owner) dc->painterOwner = nullptr;
}

QTransform QtDCBaseTransform(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc ? dc->base : QTransform();
}

// Covers the mapping mode only; the base transform comes separately from QtDCBaseTransform.
QTransform QtDCLogicalToDevice(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc ? dc->LogicalToDevice() : QTransform();
}

// The region is filled in even when the result is false, which means that nothing beyond the
// context's bounds restricts drawing. Comparing the serial with an earlier one shows whether the
// clip must be applied again.
bool QtDCClip(HDC hdc, QRegion* region, unsigned* serial)
{
    DC* dc = AsDC(hdc);
    if (!dc) return false;
    if (serial) *serial = dc->clipSerial;
    if (region) *region = dc->EffectiveClip();
    return dc->s.hasClip || dc->hasSystemClip;
}

QSize QtDCSize(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc ? QSize(dc->width, dc->height) : QSize();
}

QPoint QtDCDpi(HDC hdc)
{
    DC* dc = AsDC(hdc);
    // An invalid handle gives 96 dpi rather than zero, so callers can divide by the result.
    return dc ? QPoint(dc->dpiX, dc->dpiY) : QPoint(96, 96);
}

QImage* QtDCImage(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc) return nullptr;
    // Done before the pointer goes out, because the caller reads or writes the pixels without
    // passing through Painter. The pointer is null for contexts without an image.
    dc->Realize();
    return dc->targetImage;
}

bool QtDCIsRecording(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc && dc->recorder;
}

// Passes the record on as it is. Unlike Rec it adds no device coordinates, so the caller fills
// them in.
void QtDCRecord(HDC hdc, const GdiRecord& r)
{
    DC* dc = AsDC(hdc);
    if (dc && dc->recorder) dc->recorder->Record(hdc, r);
}

void QtEnsureApplication() { EnsureGuiApplication(); }
