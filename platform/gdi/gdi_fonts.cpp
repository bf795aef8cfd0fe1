// Fonts: the face names of the platform mapped to the installed metric-compatible faces, the
// symbol faces mapped to Unicode, and LOGFONT to QFont.
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>

#include <cmath>
#include <mutex>

namespace gdi_impl {

namespace {

// Turns a LOGFONT into a QFont of a given pixel size, together with the number of the table its
// text has to be translated through. Callers give a height that is first turned into an em size;
// ResolveFontPx then looks in a shared cache and builds the font on a miss, and text for a symbol
// face goes through MapSymbolText before it is drawn. Font files added to the process are counted
// by path, and registering or dropping one empties the cache. Two mutexes guard the cache and the
// list of added files; where both are needed, the list's lock is taken first.
struct Substitute
{
    // Must be lower case, because FindSubstitute lowers the requested name before it compares.
    const char* windowsFace;
    const char* installedFace;
    int weight;      // forced weight, 0 to keep the requested one
    // Handed on to MapSymbolText: 0 leaves text alone, 1 reads kSymbol, another value reads
    // kWingdings.
    int symbolMap;
};

// Windows faces the program names, and what stands in for them. Liberation is metric-compatible
// with Arial, Times New Roman and Courier New; DejaVu Sans has the proportions of Verdana and its
// condensed cut those of Tahoma.
const Substitute kSubstitutes[] = {
    {"arial", "Liberation Sans", 0, 0},
    {"arial narrow", "Liberation Sans", 0, 0},
    {"helvetica", "Liberation Sans", 0, 0},
    {"ms sans serif", "Liberation Sans", 0, 0},
    {"microsoft sans serif", "Liberation Sans", 0, 0},
    {"ms shell dlg", "Liberation Sans", 0, 0},
    {"ms shell dlg 2", "DejaVu Sans Condensed", 0, 0},
    {"tahoma", "DejaVu Sans Condensed", 0, 0},
    {"verdana", "DejaVu Sans", 0, 0},
    {"segoe ui", "DejaVu Sans", 0, 0},
    {"system", "Liberation Sans", FW_BOLD, 0},
    {"times new roman", "Liberation Serif", 0, 0},
    {"times", "Liberation Serif", 0, 0},
    {"ms serif", "Liberation Serif", 0, 0},
    {"courier new", "Liberation Mono", 0, 0},
    {"courier", "Liberation Mono", 0, 0},
    {"lucida console", "DejaVu Sans Mono", 0, 0},
    {"consolas", "DejaVu Sans Mono", 0, 0},
    {"terminal", "DejaVu Sans Mono", 0, 0},
    {"fixedsys", "DejaVu Sans Mono", 0, 0},
    {"symbol", "DejaVu Sans", 0, 1},
    {"wingdings", "DejaVu Sans", 0, 2},
};

// Returns a pointer into the static table, so it stays valid and nobody frees it; null means the
// face has no substitute.
const Substitute* FindSubstitute(const QString& face)
{
    // Trimming and lowering let " MS Sans Serif" match the entry "ms sans serif".
    QString f = face.trimmed().toLower();
    for (const auto& s : kSubstitutes)
        if (f == QLatin1String(s.windowsFace)) return &s;
    return nullptr;
}

// Symbol: the Adobe symbol encoding from 0x20 to 0xFF; 0 keeps the code.
const char16_t kSymbol[224] = {
    // 0x20
    u' ', u'!', u'\u2200', u'#', u'\u2203', u'%', u'&', u'\u220B', u'(', u')', u'\u2217', u'+', u',', u'\u2212',
    u'.', u'/',
    // 0x30
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    // 0x40
    u'\u2245', u'\u0391', u'\u0392', u'\u03A7', u'\u0394', u'\u0395', u'\u03A6', u'\u0393', u'\u0397', u'\u0399',
    u'\u03D1', u'\u039A', u'\u039B', u'\u039C', u'\u039D', u'\u039F',
    // 0x50
    u'\u03A0', u'\u0398', u'\u03A1', u'\u03A3', u'\u03A4', u'\u03A5', u'\u03C2', u'\u03A9', u'\u039E', u'\u03A8',
    u'\u0396', u'[', u'\u2234', u']', u'\u22A5', u'_',
    // 0x60
    u'\u203E', u'\u03B1', u'\u03B2', u'\u03C7', u'\u03B4', u'\u03B5', u'\u03C6', u'\u03B3', u'\u03B7', u'\u03B9',
    u'\u03D5', u'\u03BA', u'\u03BB', u'\u03BC', u'\u03BD', u'\u03BF',
    // 0x70
    u'\u03C0', u'\u03B8', u'\u03C1', u'\u03C3', u'\u03C4', u'\u03C5', u'\u03D6', u'\u03C9', u'\u03BE', u'\u03C8',
    u'\u03B6', u'{', u'|', u'}', u'\u223C', 0,
    // 0x80 - 0x9F unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    u'\u20AC', u'\u03D2', u'\u2032', u'\u2264', u'\u2044', u'\u221E', u'\u0192', u'\u2663', u'\u2666', u'\u2665',
    u'\u2660', u'\u2194', u'\u2190', u'\u2191', u'\u2192', u'\u2193',
    // 0xB0
    u'\u00B0', u'\u00B1', u'\u2033', u'\u2265', u'\u00D7', u'\u221D', u'\u2202', u'\u2022', u'\u00F7', u'\u2260',
    u'\u2261', u'\u2248', u'\u2026', u'\u23D0', u'\u23AF', u'\u21B5',
    // 0xC0
    u'\u2135', u'\u2111', u'\u211C', u'\u2118', u'\u2297', u'\u2295', u'\u2205', u'\u2229', u'\u222A', u'\u2283',
    u'\u2287', u'\u2284', u'\u2282', u'\u2286', u'\u2208', u'\u2209',
    // 0xD0
    u'\u2220', u'\u2207', u'\u00AE', u'\u00A9', u'\u2122', u'\u220F', u'\u221A', u'\u22C5', u'\u00AC', u'\u2227',
    u'\u2228', u'\u21D4', u'\u21D0', u'\u21D1', u'\u21D2', u'\u21D3',
    // 0xE0
    u'\u25CA', u'\u2329', u'\u00AE', u'\u00A9', u'\u2122', u'\u2211', u'\u239B', u'\u239C', u'\u239D', u'\u23A1',
    u'\u23A2', u'\u23A3', u'\u23A7', u'\u23A8', u'\u23A9', u'\u23AA',
    // 0xF0
    0, u'\u232A', u'\u222B', u'\u2320', u'\u23AE', u'\u2321', u'\u239E', u'\u239F', u'\u23A0', u'\u23A4', u'\u23A5',
    u'\u23A6', u'\u23AB', u'\u23AC', u'\u23AD', 0};

// Wingdings: the glyphs the program draws (markers, arrows, check marks) have Unicode
// equivalents in the Basic Multilingual Plane; codes without one keep a plain bullet.
const char16_t kWingdings[224] = {
    // 0x20
    u' ', u'\u270F', u'\u2702', u'\u2701', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u260E', u'\u2706',
    u'\u2709', u'\u2709', u'\u2022', u'\u2022', u'\u2022', u'\u2022',
    // 0x30
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u231B', u'\u2328', u'\u2022', u'\u2022',
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2707', u'\u270D',
    // 0x40
    u'\u2022', u'\u270C', u'\u2022', u'\u2022', u'\u2022', u'\u261C', u'\u261E', u'\u261D', u'\u261F', u'\u2022',
    u'\u263A', u'\u2022', u'\u2639', u'\u2022', u'\u2620', u'\u2690',
    // 0x50
    u'\u2022', u'\u2708', u'\u263C', u'\u2022', u'\u2744', u'\u271E', u'\u271E', u'\u2022', u'\u2720', u'\u2721',
    u'\u262A', u'\u262F', u'\u0950', u'\u2638', u'\u2648', u'\u2649',
    // 0x60
    u'\u264A', u'\u264B', u'\u264C', u'\u264D', u'\u264E', u'\u264F', u'\u2650', u'\u2651', u'\u2652', u'\u2653',
    u'&', u'&', u'\u25CF', u'\u274D', u'\u25A0', u'\u25A1',
    // 0x70
    u'\u25A1', u'\u2751', u'\u2752', u'\u2B27', u'\u29EB', u'\u25C6', u'\u2756', u'\u2B25', u'\u2327', u'\u2353',
    u'\u2318', u'\u2740', u'\u273F', u'\u275D', u'\u275E', u'\u25AF',
    // 0x80
    u'\u24EA', u'\u2460', u'\u2461', u'\u2462', u'\u2463', u'\u2464', u'\u2465', u'\u2466', u'\u2467', u'\u2468',
    u'\u2469', u'\u24FF', u'\u2776', u'\u2777', u'\u2778', u'\u2779',
    // 0x90
    u'\u277A', u'\u277B', u'\u277C', u'\u277D', u'\u277E', u'\u277F', u'\u2022', u'\u2022', u'\u2022', u'\u2022',
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u00B7', u'\u2022',
    // 0xA0
    u'\u25AA', u'\u25CB', u'\u2B55', u'\u25CB', u'\u25C9', u'\u25CE', u'\u25CB', u'\u25AA', u'\u25FB', u'\u2022',
    u'\u2726', u'\u2605', u'\u2736', u'\u2734', u'\u2739', u'\u2735',
    // 0xB0
    u'\u2022', u'\u2316', u'\u27E1', u'\u2311', u'\u2022', u'\u272A', u'\u2730', u'\u2022', u'\u2022', u'\u2022',
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022',
    // 0xC0
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022',
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022',
    // 0xD0
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u232B', u'\u2326', u'\u2022', u'\u27A2', u'\u2022',
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2190',
    // 0xE0
    u'\u2192', u'\u2191', u'\u2193', u'\u2196', u'\u2197', u'\u2199', u'\u2198', u'\u2022', u'\u2794', u'\u2022',
    u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u2022', u'\u21E6',
    // 0xF0
    u'\u21E8', u'\u21E7', u'\u21E9', u'\u2B04', u'\u21F3', u'\u2B00', u'\u2B01', u'\u2B03', u'\u2B02', u'\u25AD',
    u'\u25AB', u'\u2717', u'\u2713', u'\u2612', u'\u2611', u'\u229E'};

// Cache key of ResolveFontPx. It has to hold each LOGFONT field that Build reads, or two different
// requests would share one font; height and width appear as the rounded pixel sizes em and width
// instead of the logical values. The face is the requested one, compared with case, so "Arial" and
// "arial" get separate entries.
struct FontKey
{
    QString face;
    int weight, italic, underline, strike, charset, quality, pitch;
    int em, width;
    bool operator==(const FontKey& o) const
    {
        return face == o.face && weight == o.weight && italic == o.italic && underline == o.underline &&
               strike == o.strike && charset == o.charset && quality == o.quality && pitch == o.pitch &&
               em == o.em && width == o.width;
    }
};

// Charset, quality and pitch are left out of the hash. Keys that differ only there land on the
// same hash and are told apart by operator==, while equal keys still hash equally, as QHash
// requires.
size_t qHash(const FontKey& k, size_t seed = 0)
{
    return ::qHash(k.face, seed) ^ (static_cast<size_t>(k.em) * 31u + static_cast<size_t>(k.weight) * 7u +
                                    static_cast<size_t>(k.width) * 131u + static_cast<size_t>(k.italic) +
                                    static_cast<size_t>(k.underline) * 3u + static_cast<size_t>(k.strike) * 5u);
}

// Guards Cache(). Hold it for each access, including while an entry is copied out, since another
// thread may clear the table.
std::mutex g_cacheLock;
QHash<FontKey, ResolvedFont>& Cache()
{
    static QHash<FontKey, ResolvedFont> c;
    return c;
}

// Counts up to the terminator but not past LF_FACESIZE, so a name that fills the whole array
// without a terminating zero is still read within bounds.
QString FaceOf(const LOGFONTW& lf)
{
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

// Makes the font for a cache miss, without touching the cache itself. The em is in pixels; a
// widthPx of 0 or less keeps the face's natural width.
ResolvedFont Build(const LOGFONTW& lf, int em, int widthPx)
{
    ResolvedFont r;
    int weightHint = 0;
    QString face = SubstituteFace(FaceOf(lf), lf.lfPitchAndFamily, &weightHint);
    // Asks with the requested face, not the substituted one: "Symbol" has already become "DejaVu
    // Sans" in face, and that name has no entry that would give the map.
    r.symbolMap = SymbolMapForFace(FaceOf(lf), lf.lfCharSet);
    QFont f(face);
    // Qt accepts only pixel sizes above zero, so an em that rounded to 0 becomes 1.
    f.setPixelSize(std::max(1, em));
    // A weight of 0 means "don't care" and becomes FW_NORMAL. A weight forced by the substitute
    // table wins over the requested one, so "System" comes out bold even when 400 is asked for.
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<int>(lf.lfWeight, 1000);
    if (weightHint) weight = weightHint;
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setKerning(false);  // the platform's text output does not kern
    // Other quality values leave Qt's default strategy in place.
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::NoAntialias);
    else if (lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY)
        f.setStyleStrategy(QFont::PreferAntialias);
    if (widthPx > 0) {
        // A width asked for is measured against the average the original faces declare: the
        // lowercase letters and the space weighted by their frequency in text. A face's own
        // declared average may be taken over all its glyphs, which would condense the text.
        static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                             56, 17, 4, 49, 56, 71, 31, 10, 18, 3, 18, 2, 166};
        // Measured before any stretch is set, so the average is that of the face at its natural
        // width for this em.
        QFontMetricsF fm(f);
        double avg = 0;
        // The two letters stand as a sample for the whole alphabet; a face lacking either one is
        // measured by its declared average instead.
        if (fm.inFont(QChar(u'a')) && fm.inFont(QChar(u'z'))) {
            for (int i = 0; i < 26; ++i) avg += kWeights[i] * fm.horizontalAdvance(QChar(char16_t(u'a' + i)));
            // The 27 weights add up to 1000, so the division gives a weighted mean advance in
            // pixels.
            avg = (avg + kWeights[26] * fm.horizontalAdvance(QChar(u' '))) / 1000;
        } else {
            avg = fm.averageCharWidth();
        }
        // Stretch is a percentage of the natural width: 8 pixels wanted against an average of 10
        // gives 80. The test avoids dividing by zero, and the clamp keeps the value in the range
        // Qt takes.
        if (avg > 0) f.setStretch(std::clamp(static_cast<int>(std::lround(widthPx * 100.0 / avg)), 1, 4000));
    }
    r.font = f;
    return r;
}

}  // namespace

// Picks the face to ask Qt for. weightHint may be null; otherwise it is always written, with 0
// meaning that the requested weight stands. A name not in the table comes back unchanged.
QString SubstituteFace(const QString& face, BYTE pitchAndFamily, int* weightHint)
{
    if (weightHint) *weightHint = 0;
    if (face.trimmed().isEmpty()) {
        // With no name, the family in the high four bits and the pitch in the low two decide.
        // Roman is tested first, so a fixed-pitch Roman request (0x11) gets the serif face, while
        // 0x01, fixed pitch without a family, gets the monospaced one.
        BYTE family = pitchAndFamily & 0xF0;
        if (family == FF_ROMAN) return QStringLiteral("Liberation Serif");
        if (family == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH) return QStringLiteral("Liberation Mono");
        return QStringLiteral("Liberation Sans");
    }
    if (const Substitute* s = FindSubstitute(face)) {
        if (weightHint) *weightHint = s->weight;
        return QString::fromLatin1(s->installedFace);
    }
    return face;
}

// Only the face name decides; the charset argument is ignored, so a symbol charset on an ordinary
// face gives 0.
int SymbolMapForFace(const QString& face, BYTE)
{
    if (const Substitute* s = FindSubstitute(face)) return s->symbolMap;
    return 0;
}

// Replaces character by character, so the result has as many UTF-16 units as the input and
// positions in one fit the other.
QString MapSymbolText(const QString& text, int symbolMap)
{
    if (symbolMap == 0) return text;
    const char16_t* table = symbolMap == 1 ? kSymbol : kWingdings;
    QString out;
    out.reserve(text.size());
    for (QChar qc : text) {
        char16_t c = qc.unicode();
        // Symbol text may also arrive in the private use range. U+F061 becomes 0x61, which is
        // entry 0x41 of the table and gives a Greek alpha with map 1.
        if (c >= 0xF020 && c <= 0xF0FF) c = static_cast<char16_t>(c - 0xF000);  // symbol code points
        // Both tables start at 0x20. Codes outside them, and codes whose entry is 0, pass through,
        // the latter already reduced from the private use range.
        if (c >= 0x20 && c <= 0xFF && table[c - 0x20])
            out.append(QChar(table[c - 0x20]));
        else
            out.append(QChar(c));
    }
    return out;
}

// Sizes are rounded to whole pixels before the lookup, so 11.6 and 12.4 both share the font for
// 12. It returns a copy, which stays usable after the cache is cleared.
ResolvedFont ResolveFontPx(const LOGFONTW& lf, double emPixels, double widthPixels)
{
    // Qt needs its application object before fonts are used, and the metrics in Build depend on
    // it.
    EnsureGuiApplication();
    FontKey key{FaceOf(lf), lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfQuality,
                lf.lfPitchAndFamily, static_cast<int>(std::lround(emPixels)), static_cast<int>(std::lround(widthPixels))};
    {
        std::lock_guard lock(g_cacheLock);
        auto it = Cache().find(key);
        if (it != Cache().end()) return *it;
    }
    // Runs without the lock, so a slow build doesn't hold up other threads. Two threads may build
    // the same key; the later insert just replaces an equal font. It takes the rounded sizes of
    // the key, so the result depends on nothing the key lacks.
    ResolvedFont r = Build(lf, key.em, key.width);
    std::lock_guard lock(g_cacheLock);
    // A plain bound instead of an eviction order: the table is emptied once it holds more than 512
    // entries, and then fills again on demand.
    if (Cache().size() > 512) Cache().clear();
    Cache().insert(key, r);
    return r;
}

// The em height in pixels for a LOGFONT height in pixels: negative heights are the character
// height, positive ones the cell height (character plus internal leading), 0 the default.
static double EmForHeight(const LOGFONTW& lf, int devHeight)
{
    // The sign carries the meaning, so -16 is an em of 16 with no measuring.
    if (devHeight < 0) return -devHeight;
    if (devHeight == 0) return 13;  // what the platform picks for a height of 0: about 10 points
    // The ratio of cell to em is known only from the face, so a probe is made with the cell height
    // as its em. It lands in the cache like other fonts.
    ResolvedFont probe = ResolveFontPx(lf, devHeight, 0);
    QFontMetrics fm(probe.font);
    int cell = fm.ascent() + fm.descent();
    if (cell <= 0) return devHeight;
    // Scales the em down so the cell fits the height: for 20 pixels, a probe with a cell of 23
    // gives 20 * 20 / 23 = 17.4, hence 17. The result is at least 1.
    return std::max(1L, std::lround(static_cast<double>(devHeight) * devHeight / cell));
}

// Resolves a LOGFONT in the logical units of dc; without a dc those units count as pixels.
ResolvedFont ResolveFont(DC* dc, const LOGFONTW& lf)
{
    // The absolute scale keeps the sign of lfHeight, which EmForHeight relies on. With a flipped y
    // axis of scale -2, a height of -12 becomes -24 and stays a character height.
    int h = dc ? (dc->IsIdentity() ? lf.lfHeight : static_cast<int>(std::lround(lf.lfHeight * std::abs(dc->ScaleY()))))
               : lf.lfHeight;
    int w = dc ? dc->DevLenX(lf.lfWidth) : std::abs(lf.lfWidth);
    return ResolveFontPx(lf, EmForHeight(lf, h), w);
}

// Takes sizes already in device pixels, with the sign of devHeight read as in EmForHeight. The
// symbol map is dropped, so a caller that draws symbol faces needs ResolveFont.
QFont MakeQFont(const LOGFONTW& lf, int devHeight, int devWidth)
{
    return ResolveFontPx(lf, EmForHeight(lf, devHeight), devWidth).font;
}

}  // namespace gdi_impl

using namespace gdi_impl;

// The em comes from the caller, and lfHeight and lfWidth are not used; the width stays natural.
// symbolMap may be null.
QFont QtFontForLogFont(const LOGFONTW& lf, double emPixels, int* symbolMap)
{
    ResolvedFont r = ResolveFontPx(lf, emPixels, 0);
    if (symbolMap) *symbolMap = r.symbolMap;
    return r.font;
}

// Like QtFontForLogFont, but heightPixels follows the LOGFONT convention: positive is a cell
// height, negative an em, and 0 the default.
QFont QtFontForLogFontCell(const LOGFONTW& lf, double heightPixels, int* symbolMap)
{
    ResolvedFont r = ResolveFontPx(lf, EmForHeight(lf, static_cast<int>(std::lround(heightPixels))), 0);
    if (symbolMap) *symbolMap = r.symbolMap;
    return r.font;
}

QString QtMapSymbolText(const QString& text, int symbolMap) { return MapSymbolText(text, symbolMap); }

// Returns a copy, so it outlives the selected font. An unknown device context or font handle
// yields the system font.
LOGFONTW QtSelectedLogFont(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc) return SystemLogFont();
    Font* f = AsFont(dc->s.font);
    return f ? f->lf : SystemLogFont();
}

// ---- font files added to the process -----------------------------------------------------------

#include <QFileInfo>

#include <filesystem>
#include <map>
#include <system_error>

namespace {

// One font file registered with Qt. The count tells how many adds are still waiting for their
// remove; an entry stays in g_added only while it is above zero.
struct AddedFont
{
    int id = -1;
    int count = 0;
    bool hidden = false;
    QStringList families;
};
// Guards g_added. Adding and removing take g_cacheLock while holding this one, so code must not
// take them the other way round, or two threads could deadlock.
std::mutex g_addedLock;
std::map<std::u16string, AddedFont> g_added;  // by the path found

// Returns the path that serves as the key of g_added, or an empty string when no regular file is
// found.
std::u16string FindFontFile(LPCWSTR file)
{
    if (!file || !*file) return {};
    std::filesystem::path name(QString::fromUtf16(file).toStdString());
    std::error_code ec;
    std::vector<std::filesystem::path> places;
    if (name.is_absolute()) {
        places.push_back(name);
    } else {
        // A relative name is tried beside the executable first and then in the current directory,
        // so a font next to the program wins over one of the same name elsewhere.
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) places.push_back(self.parent_path() / name);
        places.push_back(std::filesystem::current_path(ec) / name);
    }
    for (const auto& p : places)
        if (std::filesystem::is_regular_file(p, ec)) {
            // Resolving links and dots gives different spellings of one file the same key, so
            // "a/../x.ttf" and "x.ttf" share a count. If that fails, the path is used as it was
            // found.
            auto canonical = std::filesystem::weakly_canonical(p, ec);
            return QString::fromStdString((ec ? p : canonical).string()).toStdU16String();
        }
    return {};
}

}  // namespace

namespace gdi_impl {
// Ignores case. One hidden file is enough to hide a family, even if another file added without the
// flag has it too.
bool IsHiddenFamily(const QString& family)
{
    std::lock_guard lock(g_addedLock);
    for (const auto& [path, f] : g_added)
        if (f.hidden && f.families.contains(family, Qt::CaseInsensitive)) return true;
    return false;
}
}  // namespace gdi_impl

// Returns the number of families in the file, or 0 when it isn't found or Qt rejects it. Adding a
// file again only raises its count.
int AddFontResourceExW(LPCWSTR file, DWORD flags, void*)
{
    gdi_impl::EnsureGuiApplication();
    const std::u16string path = FindFontFile(file);
    if (path.empty()) return 0;
    std::lock_guard lock(g_addedLock);
    // Creates the entry if there is none, so a count of 0 below marks a file not yet registered.
    AddedFont& f = g_added[path];
    if (f.count == 0) {
        f.id = QFontDatabase::addApplicationFont(QString::fromStdU16String(path));
        if (f.id < 0) {
            // Removes the entry just created, so a failed file leaves no trace and can be tried
            // again. The reference f is dead from here on.
            g_added.erase(path);
            return 0;
        }
        f.families = QFontDatabase::applicationFontFamilies(f.id);
        // Set by the first add alone; later adds of the same file do not change whether it is
        // hidden.
        f.hidden = (flags & FR_NOT_ENUM) != 0;
        std::lock_guard cache(gdi_impl::g_cacheLock);
        // Fonts resolved earlier may have fallen back to another face for a family that this file
        // now supplies, so they have to be built afresh.
        gdi_impl::Cache().clear();
    }
    ++f.count;
    return static_cast<int>(f.families.size());
}

// Undoes one add: a file added twice stays registered until the second remove. The flags are
// ignored, and a file that is not in the list gives FALSE.
BOOL RemoveFontResourceExW(LPCWSTR file, DWORD, void*)
{
    // Goes through the same search as adding, so the key matches the one stored then.
    const std::u16string path = FindFontFile(file);
    std::lock_guard lock(g_addedLock);
    auto it = g_added.find(path);
    if (path.empty() || it == g_added.end()) return FALSE;
    if (--it->second.count == 0) {
        QFontDatabase::removeApplicationFont(it->second.id);
        g_added.erase(it);
        std::lock_guard cache(gdi_impl::g_cacheLock);
        // Cached fonts may still name a family that has just gone.
        gdi_impl::Cache().clear();
    }
    return TRUE;
}
