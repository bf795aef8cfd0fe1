// Fonts, font families, string formats and the text layout of DrawString and MeasureString.
//
// The layout follows the platform's: lines at the font's line spacing, wrapping at word
// boundaries inside a layout rectangle, alignment of each line within the block and of the block
// within the rectangle (or about the origin when the rectangle is empty), and a padding of a sixth
// of the em on either side of each line unless the format is the typographic one.
#include "platform/gdiplus/gdiplus_internal.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>

#include <cmath>

namespace Gdiplus {

QString FaceOf(const LOGFONTW& lf)
{
    // The scan stops at the terminator or at the end of the array, so a name that fills the whole
    // field without a terminator is not read past its end.
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

namespace {

void SetFace(LOGFONTW& lf, const QString& face)
{
    // One element is kept for the terminator: a longer name is cut to LF_FACESIZE - 1 UTF-16
    // units.
    int n = std::min<int>(static_cast<int>(face.size()), LF_FACESIZE - 1);
    for (int i = 0; i < n; ++i) lf.lfFaceName[i] = face.at(i).unicode();
    lf.lfFaceName[n] = 0;
}

INT StyleOf(const LOGFONTW& lf)
{
    INT s = FontStyleRegular;
    // Semibold is the threshold, so a weight of 600 counts as bold and 500 does not. Finer weights
    // are lost here: FontFor and GdipGetLogFontW know only FW_BOLD and FW_NORMAL.
    if (lf.lfWeight >= FW_SEMIBOLD) s |= FontStyleBold;
    if (lf.lfItalic) s |= FontStyleItalic;
    if (lf.lfUnderline) s |= FontStyleUnderline;
    if (lf.lfStrikeOut) s |= FontStyleStrikeout;
    return s;
}

}  // namespace

// Builds the Qt font for a GpFont and reports the exact em through emWorld. The Qt font may have a
// different pixel size from that em, so callers scale its metrics by em / pixelSize. Both out
// parameters may be left null by callers that do not need them.
QFont FontFor(const GpGraphics* g, const GpFont& f, double* emWorld, int* symbolMap)
{
    double em = f.size;
    // The size goes from the font's unit to pixels, from pixels to page units, and then through
    // the page scale to world units. Without a graphics only points are converted, at 96 dpi: 12
    // points become 16. A world-unit size is used as it stands.
    if (f.unit != UnitWorld && g) em = f.size * g->PagePixelsPerUnit(f.unit) / g->PagePixelsPerUnit(g->pageUnit) / g->pageScale;
    else if (f.unit == UnitPoint) em = f.size * 96.0 / 72.0;
    if (emWorld) *emWorld = em;
    LOGFONTW lf = f.lf;
    // The style flags overrule what the LOGFONTW holds, because GdipCreateFont records bold,
    // italic, underline and strikeout only in style.
    lf.lfWeight = (f.style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (f.style & FontStyleItalic) ? 1 : 0;
    lf.lfUnderline = (f.style & FontStyleUnderline) ? 1 : 0;
    lf.lfStrikeOut = (f.style & FontStyleStrikeout) ? 1 : 0;
    // The requested font is at least 1 pixel, while emWorld keeps the unclamped value; an em of
    // 0.5 is thus reached by scaling a larger font down.
    QFont q = QtFontForLogFont(lf, std::max(1.0, em), symbolMap);
    if (g && (g->textHint == TextRenderingHintSingleBitPerPixel || g->textHint == TextRenderingHintSingleBitPerPixelGridFit))
        q.setStyleStrategy(QFont::NoAntialias);
    return q;
}

// ---------------------------------------------------------------------------------------------
// Fonts and families

Status GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* lf, GpFont** font)
{
    if (!lf || !font) return InvalidParameter;
    (void)hdc;
    auto* f = new GpFont;
    f->lf = *lf;
    // World units make FontFor use the size directly, with no page unit or scale involved.
    f->unit = UnitWorld;
    f->style = StyleOf(*lf);
    // A negative height is the em itself, so -16 gives a size of 16. Zero goes to the other
    // branch, where it stands for a cell height of 16.
    if (lf->lfHeight < 0) {
        f->size = static_cast<REAL>(-lf->lfHeight);
    } else {
        // a positive height is the cell height: the em is what is left after the internal leading
        QFont q = QtFontForLogFontCell(*lf, lf->lfHeight == 0 ? 16 : lf->lfHeight, nullptr);
        f->size = static_cast<REAL>(q.pixelSize());
    }
    *font = f;
    return Ok;
}

Status GdipCreateFontFromDC(HDC hdc, GpFont** font)
{
    if (!hdc || !font) return InvalidParameter;
    LOGFONTW lf = QtSelectedLogFont(hdc);
    return GdipCreateFontFromLogfontW(hdc, &lf, font);
}

Status GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font)
{
    // An em size of zero or less is refused here, so fonts made by this call have a positive size
    // to divide and scale with.
    if (!family || !font || emSize <= 0) return InvalidParameter;
    auto* f = new GpFont;
    SetFace(f->lf, family->name);
    f->lf.lfCharSet = DEFAULT_CHARSET;
    f->size = emSize;
    f->style = style;
    f->unit = unit;
    *font = f;
    return Ok;
}

Status GdipCloneFont(GpFont* font, GpFont** clone)
{
    if (!font || !clone) return InvalidParameter;
    *clone = new GpFont(*font);
    return Ok;
}

Status GdipDeleteFont(GpFont* font)
{
    if (!font) return InvalidParameter;
    delete font;
    return Ok;
}

Status GdipGetFontSize(GpFont* font, REAL* size)
{
    if (!font || !size) return InvalidParameter;
    *size = font->size;
    return Ok;
}

Status GdipGetFontUnit(GpFont* font, Unit* unit)
{
    if (!font || !unit) return InvalidParameter;
    *unit = font->unit;
    return Ok;
}

Status GdipGetFontStyle(GpFont* font, INT* style)
{
    if (!font || !style) return InvalidParameter;
    *style = font->style;
    return Ok;
}

Status GdipGetFontHeight(const GpFont* font, const GpGraphics* g, REAL* height)
{
    if (!font || !height) return InvalidParameter;
    double em = 0;
    QFont q = FontFor(g, *font, &em, nullptr);
    QFontMetricsF fm(q);
    *height = static_cast<REAL>(fm.lineSpacing() * em / std::max(1, q.pixelSize()));
    return Ok;
}

Status GdipGetLogFontW(GpFont* font, GpGraphics* g, LOGFONTW* lf)
{
    if (!font || !lf) return InvalidParameter;
    double em = 0;
    // Called only for the em it computes; the returned font is dropped.
    FontFor(g, *font, &em, nullptr);
    *lf = font->lf;
    // Written as a negative height, so that GdipCreateFontFromLogfontW reads it back as an em and
    // not as a cell height. An em of 13.4 is stored as -13.
    lf->lfHeight = -static_cast<LONG>(std::lround(em));
    lf->lfWidth = 0;
    lf->lfWeight = (font->style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = (font->style & FontStyleItalic) ? 1 : 0;
    lf->lfUnderline = (font->style & FontStyleUnderline) ? 1 : 0;
    lf->lfStrikeOut = (font->style & FontStyleStrikeout) ? 1 : 0;
    return Ok;
}

Status GdipGetFamily(GpFont* font, GpFontFamily** family)
{
    if (!font || !family) return InvalidParameter;
    // The family is a new object holding only the face name. It is independent of the font, and
    // the caller frees it with GdipDeleteFontFamily.
    auto* f = new GpFontFamily;
    f->name = FaceOf(font->lf);
    *family = f;
    return Ok;
}

Status GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection*, GpFontFamily** family)
{
    if (!name || !family) return InvalidParameter;
    auto* f = new GpFontFamily;
    f->name = QString::fromUtf16(name);
    // Only an empty name is turned down here; no font is looked up at this point. The output
    // pointer is not written on failure.
    if (f->name.isEmpty()) {
        delete f;
        return FontFamilyNotFound;
    }
    *family = f;
    return Ok;
}

// Each call allocates its own family object, so the generic families are freed like any other.
static Status Generic(const char16_t* name, GpFontFamily** family)
{
    if (!family) return InvalidParameter;
    auto* f = new GpFontFamily;
    f->name = QString::fromUtf16(name);
    *family = f;
    return Ok;
}

Status GdipGetGenericFontFamilySansSerif(GpFontFamily** family) { return Generic(u"Microsoft Sans Serif", family); }
Status GdipGetGenericFontFamilySerif(GpFontFamily** family) { return Generic(u"Times New Roman", family); }
Status GdipGetGenericFontFamilyMonospace(GpFontFamily** family) { return Generic(u"Courier New", family); }

Status GdipDeleteFontFamily(GpFontFamily* family)
{
    if (!family) return InvalidParameter;
    delete family;
    return Ok;
}

// The buffer must hold LF_FACESIZE characters. A longer family name is cut to leave room for the
// terminator.
Status GdipGetFamilyName(const GpFontFamily* family, WCHAR name[LF_FACESIZE], LANGID)
{
    if (!family || !name) return InvalidParameter;
    int n = std::min<int>(static_cast<int>(family->name.size()), LF_FACESIZE - 1);
    for (int i = 0; i < n; ++i) name[i] = family->name.at(i).unicode();
    name[n] = 0;
    return Ok;
}

// Design metrics of a family, in units of an em of 2048.
static QFontMetricsF DesignMetrics(const GpFontFamily* family, INT style)
{
    LOGFONTW lf;
    SetFace(lf, family->name);
    lf.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & FontStyleItalic) ? 1 : 0;
    // At a size of 2048 the measured values are already design units and need no further scaling.
    return QFontMetricsF(QtFontForLogFont(lf, 2048, nullptr));
}

// The value has to match the size DesignMetrics uses, since callers divide by it: an ascent of
// 1024 against 2048 means half an em. Changing one without the other would skew such ratios.
Status GdipGetEmHeight(const GpFontFamily* family, INT, UINT16* h)
{
    if (!family || !h) return InvalidParameter;
    *h = 2048;
    return Ok;
}

Status GdipGetCellAscent(const GpFontFamily* family, INT style, UINT16* v)
{
    if (!family || !v) return InvalidParameter;
    *v = static_cast<UINT16>(std::lround(DesignMetrics(family, style).ascent()));
    return Ok;
}

Status GdipGetCellDescent(const GpFontFamily* family, INT style, UINT16* v)
{
    if (!family || !v) return InvalidParameter;
    *v = static_cast<UINT16>(std::lround(DesignMetrics(family, style).descent()));
    return Ok;
}

Status GdipGetLineSpacing(const GpFontFamily* family, INT style, UINT16* v)
{
    if (!family || !v) return InvalidParameter;
    *v = static_cast<UINT16>(std::lround(DesignMetrics(family, style).lineSpacing()));
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// String formats

Status GdipCreateStringFormat(INT flags, LANGID language, GpStringFormat** format)
{
    if (!format) return InvalidParameter;
    auto* f = new GpStringFormat;
    f->flags = flags;
    f->language = language;
    *format = f;
    return Ok;
}

// Returns a fresh format on each call, so a caller may alter it without affecting others and has
// to delete it.
Status GdipStringFormatGetGenericDefault(GpStringFormat** format) { return GdipCreateStringFormat(0, 0, format); }

Status GdipStringFormatGetGenericTypographic(GpStringFormat** format)
{
    Status s = GdipCreateStringFormat(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip, 0, format);
    // The extra fields are set only after success, because a null format pointer makes the
    // creation fail.
    if (s == Ok) {
        (*format)->typographic = true;
        (*format)->trimming = StringTrimmingNone;
    }
    return s;
}

Status GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone)
{
    if (!format || !clone) return InvalidParameter;
    *clone = new GpStringFormat(*format);
    return Ok;
}

Status GdipDeleteStringFormat(GpStringFormat* format)
{
    if (!format) return InvalidParameter;
    delete format;
    return Ok;
}

Status GdipSetStringFormatAlign(GpStringFormat* f, StringAlignment a)
{
    if (!f || a < StringAlignmentNear || a > StringAlignmentFar) return InvalidParameter;
    f->align = a;
    return Ok;
}
Status GdipGetStringFormatAlign(GpStringFormat* f, StringAlignment* a)
{
    if (!f || !a) return InvalidParameter;
    *a = f->align;
    return Ok;
}
Status GdipSetStringFormatLineAlign(GpStringFormat* f, StringAlignment a)
{
    if (!f || a < StringAlignmentNear || a > StringAlignmentFar) return InvalidParameter;
    f->lineAlign = a;
    return Ok;
}
Status GdipGetStringFormatLineAlign(GpStringFormat* f, StringAlignment* a)
{
    if (!f || !a) return InvalidParameter;
    *a = f->lineAlign;
    return Ok;
}
Status GdipSetStringFormatFlags(GpStringFormat* f, INT flags)
{
    if (!f) return InvalidParameter;
    f->flags = flags;
    return Ok;
}
Status GdipGetStringFormatFlags(GpStringFormat* f, INT* flags)
{
    if (!f || !flags) return InvalidParameter;
    *flags = f->flags;
    return Ok;
}
Status GdipSetStringFormatTrimming(GpStringFormat* f, StringTrimming t)
{
    if (!f || t < StringTrimmingNone || t > StringTrimmingEllipsisPath) return InvalidParameter;
    f->trimming = t;
    return Ok;
}
Status GdipGetStringFormatTrimming(GpStringFormat* f, StringTrimming* t)
{
    if (!f || !t) return InvalidParameter;
    *t = f->trimming;
    return Ok;
}
Status GdipSetStringFormatHotkeyPrefix(GpStringFormat* f, INT p)
{
    if (!f || p < HotkeyPrefixNone || p > HotkeyPrefixHide) return InvalidParameter;
    f->hotkey = p;
    return Ok;
}
Status GdipSetStringFormatTabStops(GpStringFormat* f, REAL first, INT n, const REAL* stops)
{
    // A null array is allowed only with a count of zero, which clears the stops.
    if (!f || n < 0 || (n > 0 && !stops)) return InvalidParameter;
    f->firstTab = first;
    f->tabs.assign(stops, stops + n);
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

// A line shaped once: its glyphs, drawn as they were measured.
struct Shaped
{
    QList<QGlyphRun> runs;
    double ascent = 0, advance = 0;
};

// One laid-out line. Width is in world units, while shaped holds values in the font's own pixels.
// prefixPos is the index in text of the character to underline, or -1 for none.
struct TextLine
{
    QString text;
    double width = 0;
    int prefixPos = -1;
    std::shared_ptr<const Shaped> shaped;  // null: drawn as text
};

// Charts and faces draw the same labels on every paint: the shaped lines of recent strings are
// kept per thread, a bounded number.
std::shared_ptr<const Shaped> ShapeLine(const QFont& font, const QString& text)
{
    thread_local QHash<QString, std::shared_ptr<const Shaped>> cache;
    // The separator character keeps the font key and the text apart, so that different pairs do
    // not run together into one key.
    QString key = font.key() + QChar(0x1F) + text;
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return it.value();
    QTextLayout layout(text, font);
    QTextOption opt;
    // LayOut has already decided the line breaks, so the text must stay on a single line here.
    opt.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // A failed shaping is not cached. The caller gets null, measures with Width and draws the line
    // as plain text.
    if (!line.isValid()) return nullptr;
    auto shaped = std::make_shared<Shaped>();
    shaped->runs = line.glyphRuns();
    shaped->ascent = line.ascent();
    shaped->advance = line.horizontalAdvance();
    // The cache is emptied as a whole once it holds 2048 lines. Layouts still in use keep their
    // lines alive through their shared pointers.
    if (cache.size() >= 2048) cache.clear();
    cache.insert(key, shaped);
    return shaped;
}

struct Layout
{
    std::vector<TextLine> lines;
    double em = 0, ascent = 0, lineSpacing = 0, padding = 0;
    QRectF box;      // the block with its padding, in world units
    int fitted = 0;  // characters laid out
    QFont font;
};

// Trailing spaces count only when asked for: without the flag "ab  " is as wide as "ab", and a
// string of spaces has no width. The result is in the font's pixels, not yet scaled to the em.
double Width(const QFontMetricsF& fm, const QString& s, bool trailing)
{
    QString t = s;
    if (!trailing)
        while (t.endsWith(u' ')) t.chop(1);
    return fm.horizontalAdvance(t);
}

// Shortens a line until it fits avail, which must be in the font's pixels like the metrics. Text
// that already fits, or trimming set to none, comes back unchanged.
QString Trim(const QString& s, double avail, StringTrimming trimming, const QFontMetricsF& fm)
{
    if (trimming == StringTrimmingNone || fm.horizontalAdvance(s) <= avail) return s;
    const QString dots = QStringLiteral("\u2026");
    bool ellipsis = trimming == StringTrimmingEllipsisCharacter || trimming == StringTrimmingEllipsisWord ||
                    trimming == StringTrimmingEllipsisPath;
    if (trimming == StringTrimmingEllipsisPath) {
        // Path trimming keeps the last component whole and shortens what precedes it:
        // "docs/file.txt" is first tried as "doc…/file.txt". If even an empty head is too wide,
        // the general loop below trims the full string from its end.
        qsizetype sep = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
        if (sep > 0) {
            QString head = s.left(sep), tail = s.mid(sep);
            while (!head.isEmpty()) {
                head.chop(1);
                if (fm.horizontalAdvance(head + dots + tail) <= avail) return head + dots + tail;
            }
        }
    }
    QString head = s;
    while (!head.isEmpty()) {
        head.chop(1);
        if (trimming == StringTrimmingWord || trimming == StringTrimmingEllipsisWord) {
            // Word modes step back to the last space. "one two three" is tried as "one two", then
            // as "one"; once no space is left, single characters are removed.
            qsizetype sp = head.lastIndexOf(u' ');
            if (sp > 0) head = head.left(sp);
        }
        QString t = ellipsis ? head + dots : head;
        if (fm.horizontalAdvance(t) <= avail) return t;
    }
    // Reached when nothing fits. The ellipsis is returned even if it is wider than the space, and
    // modes without one return an empty string.
    return ellipsis ? dots : QString();
}

// Breaks the text into lines, trims and measures them, and places the block. GdipDrawString and
// GdipMeasureString both rely on it, so measured bounds match what is drawn. Results are in world
// units except the font and the shaped glyphs, which need the factor k.
Layout LayOut(const GpGraphics* g, const QString& raw, const GpFont& font, const RectF& rect, const GpStringFormat* fmt)
{
    GpStringFormat def;
    const GpStringFormat& f = fmt ? *fmt : def;
    Layout L;
    int symbolMap = 0;
    L.font = FontFor(g, font, &L.em, &symbolMap);
    // the font is made at a whole pixel size; metrics are scaled to the exact em
    double k = L.em / std::max(1, L.font.pixelSize());
    QFontMetricsF fm0(L.font);
    auto width = [&](const QString& s) { return Width(fm0, s, f.flags & StringFormatFlagsMeasureTrailingSpaces) * k; };
    L.ascent = fm0.ascent() * k;
    L.lineSpacing = fm0.lineSpacing() * k;
    L.padding = f.typographic ? 0 : L.em / 6.0;
    // Zero or less means there is no usable width, and then neither wrapping nor trimming takes
    // place. With an em of 12 the padding is 2, so a rectangle 100 wide leaves 96 for text.
    double avail = rect.Width > 0 ? rect.Width - 2 * L.padding : 0;
    bool wrap = avail > 0 && !(f.flags & StringFormatFlagsNoWrap);

    QString text = raw;
    // Carriage returns are dropped before the split, so CR LF makes one line break and a lone CR
    // makes none.
    text.remove(u'\r');
    QStringList paras = text.split(u'\n');
    for (const QString& para0 : paras) {
        // hot-key prefixes
        QString para;
        int prefix = -1;
        if (f.hotkey != HotkeyPrefixNone) {
            for (qsizetype i = 0; i < para0.size(); ++i) {
                // A marker is removed and a doubled one becomes a literal ampersand: "&File" gives
                // "File" and "A&&B" gives "A&B". An ampersand at the very end has nothing to mark
                // and is kept as text.
                if (para0.at(i) == u'&' && i + 1 < para0.size()) {
                    if (para0.at(i + 1) == u'&') {
                        para.append(u'&');
                        ++i;
                        continue;
                    }
                    // The position refers to the text without its markers. Only the first marker
                    // counts, and in hide mode none is recorded.
                    if (prefix < 0 && f.hotkey == HotkeyPrefixShow) prefix = static_cast<int>(para.size());
                    continue;
                }
                para.append(para0.at(i));
            }
        } else {
            para = para0;
        }
        para = QtMapSymbolText(para, symbolMap);
        // The extra 1 stands for the newline after the paragraph. The last one has none and is
        // taken off again after the loop: "ab\ncd" gives 3 + 3 - 1 = 5.
        L.fitted += static_cast<int>(para0.size()) + 1;
        std::vector<QString> pieces;
        if (!wrap || width(para) <= avail) {
            pieces.push_back(para);
        } else {
            QString cur;
            qsizetype i = 0;
            while (i < para.size()) {
                // A word is taken together with the spaces before it, so joining words restores
                // the original spacing.
                qsizetype j = i;
                while (j < para.size() && para.at(j) == u' ') ++j;
                while (j < para.size() && para.at(j) != u' ') ++j;
                QString word = para.mid(i, j - i);
                // With characters 10 wide and 50 available, "aa bb cc" keeps "aa bb" at exactly 50
                // and moves "cc" to the next line. An empty line takes the word whatever its
                // width, and the loop below then breaks it if needed.
                if (cur.isEmpty() || width(cur + word) <= avail) {
                    cur += word;
                } else {
                    pieces.push_back(cur);
                    // The spaces in front of the word are dropped where the line breaks, so the
                    // new line starts with the word itself.
                    cur = word.trimmed();
                }
                // a word longer than the line is broken between characters
                while (width(cur) > avail && cur.size() > 1) {
                    // Looks for the longest start that fits but takes at least one character, so
                    // the loop ends even when a single character is too wide. Eight characters of
                    // width 10 in a space of 30 split into 3, 3 and 2.
                    qsizetype n = cur.size() - 1;
                    while (n > 1 && width(cur.left(n)) > avail) --n;
                    pieces.push_back(cur.left(n));
                    cur = cur.mid(n);
                }
                i = j;
            }
            pieces.push_back(cur);
        }
        int consumed = 0;
        for (const QString& piece : pieces) {
            TextLine tl;
            tl.text = piece;
            if (prefix >= consumed && prefix < consumed + piece.size()) tl.prefixPos = prefix - consumed;
            consumed += static_cast<int>(piece.size());
            L.lines.push_back(tl);
        }
    }
    L.fitted = std::max(0, L.fitted - 1);
    // a line limit keeps only the lines that fit whole
    if (rect.Height > 0 && (f.flags & StringFormatFlagsLineLimit)) {
        // The small addition keeps rounding from losing a line when the height is an exact
        // multiple of the spacing. A height of 50 with a spacing of 15 keeps three lines; a height
        // below one line keeps none.
        size_t fit = static_cast<size_t>(std::max(0.0, std::floor(rect.Height / L.lineSpacing + 1e-6)));
        if (fit < L.lines.size()) L.lines.resize(std::max<size_t>(fit, 0));
    }
    if (avail > 0 && !wrap)
        for (auto& l : L.lines) {
            // Trim measures with the unscaled font, so the available width is divided by k to
            // bring it into the same pixels.
            QString t = Trim(l.text, avail / k, f.trimming, fm0);
            if (t != l.text) {
                l.text = t;
                // The stored index may no longer point at the same character once the text has
                // been cut, so the underline is given up.
                l.prefixPos = -1;
            }
        }
    double maxw = 0;
    for (auto& l : L.lines) {
        // measured and drawn from one shaping; a line ending in spaces is measured as the format says
        if (!l.text.isEmpty() && !l.text.endsWith(u' ')) l.shaped = ShapeLine(L.font, l.text);
        l.width = l.shaped ? l.shaped->advance * k : width(l.text);
        maxw = std::max(maxw, l.width);
    }
    double boxW = maxw + 2 * L.padding;
    double boxH = L.lines.size() * L.lineSpacing;
    // A wrapped line can still be too wide when a single character exceeds the space; the box is
    // then held to the rectangle.
    if (rect.Width > 0 && boxW > rect.Width && wrap) boxW = rect.Width;
    double x, y;
    // With an extent the block is aligned inside it; without one it is aligned about the start
    // point. For start 10 and size 40, an extent of 100 gives 40 centred and 70 far, and an extent
    // of 0 gives -10 and -30.
    auto place = [](double start, double extent, double size, StringAlignment a) {
        if (extent > 0) {
            if (a == StringAlignmentCenter) return start + (extent - size) / 2;
            if (a == StringAlignmentFar) return start + extent - size;
            return start;
        }
        if (a == StringAlignmentCenter) return start - size / 2;
        if (a == StringAlignmentFar) return start - size;
        return start;
    };
    x = place(rect.X, rect.Width, boxW, f.align);
    y = place(rect.Y, rect.Height, boxH, f.lineAlign);
    L.box = QRectF(x, y, boxW, boxH);
    return L;
}

QString TextOf(const WCHAR* text, INT length)
{
    if (!text) return QString();
    // A negative length means the text is null-terminated. Any other length is taken as given, so
    // the caller must supply that many characters.
    if (length < 0) length = static_cast<INT>(std::char_traits<char16_t>::length(text));
    return QString::fromUtf16(text, length);
}

}  // namespace

Status GdipDrawString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                      const GpStringFormat* format, const GpBrush* brush)
{
    if (!g || !text || !font || !layout || !brush) return InvalidParameter;
    // Checked before recording, so a call refused as busy leaves no record.
    if (g->dcOut) return ObjectBusy;
    BrushImpl* b = Impl(brush);
    if (!b) return InvalidParameter;
    QString s = TextOf(text, length);
    std::u16string rec(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
    // The call is recorded before the painter is requested, so it is recorded even when there is
    // no painter, and the function still returns Ok.
    g->Record("GdipDrawString", {layout->X, layout->Y, layout->Width, layout->Height}, {RecColour(b->st)}, rec);
    QPainter* p = g->Painter();
    if (!p) return Ok;
    Layout L = LayOut(g, s, *font, *layout, format);
    GpStringFormat def;
    const GpStringFormat& f = format ? *format : def;
    p->save();
    bool clip = !(f.flags & StringFormatFlagsNoClip) && layout->Width > 0 && layout->Height > 0;
    // The clip has to be set before the scaling below, because the rectangle is in world units.
    // The save and restore around the drawing keep clip, scale, font and pen from leaking into
    // later calls.
    if (clip) p->setClipRect(QRectF(layout->X, layout->Y, layout->Width, layout->Height), Qt::IntersectClip);
    double k = L.em / std::max(1, L.font.pixelSize());
    if (k != 1.0) p->scale(k, k);  // the exact em size
    p->setFont(L.font);
    // The brush is made from the transform that already includes the scaling, so this has to
    // follow the call to scale.
    p->setPen(QPen(MakeQBrush(b->st, p->transform()), 0));
    QFontMetricsF fm(L.font);
    for (size_t i = 0; i < L.lines.size(); ++i) {
        const TextLine& l = L.lines[i];
        double lx;
        // Each line is aligned within the block, using its own width. Centring ignores the padding
        // because it is equal on both sides; the other two cases step in by it from their edge.
        if (f.align == StringAlignmentCenter)
            lx = L.box.x() + (L.box.width() - l.width) / 2;
        else if (f.align == StringAlignmentFar)
            lx = L.box.right() - L.padding - l.width;
        else
            lx = L.box.x() + L.padding;
        double base = L.box.y() + i * L.lineSpacing + L.ascent;
        if (l.shaped) {
            // Positions are divided by k because the painter is now scaled. The glyph runs are
            // placed from the top of the line, hence the ascent is subtracted: with k = 0.5, a
            // baseline at 20 and an ascent of 12, the origin is at 40 - 12 = 28. drawText below
            // takes the baseline directly.
            QPointF origin(lx / k, base / k - l.shaped->ascent);
            for (const QGlyphRun& run : l.shaped->runs) p->drawGlyphRun(origin, run);
        } else {
            p->drawText(QPointF(lx / k, base / k), l.text);
        }
        if (l.prefixPos >= 0 && l.prefixPos < l.text.size()) {
            // The hot-key underline is drawn by hand beneath one character. Font metrics are
            // already in the scaled painter's units, so only the line's own position is divided by
            // k.
            double ux = lx / k + fm.horizontalAdvance(l.text.left(l.prefixPos));
            double uw = fm.horizontalAdvance(l.text.at(l.prefixPos));
            p->fillRect(QRectF(ux, base / k + fm.underlinePos(), uw, std::max(1.0, fm.lineWidth())), p->pen().brush());
        }
    }
    p->restore();
    return Ok;
}

Status GdipMeasureString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                         const GpStringFormat* format, RectF* bounds, INT* fitted, INT* lines)
{
    if (!g || !text || !font || !layout || !bounds) return InvalidParameter;
    // Needs no painter and records nothing. The bounds come from the same layout that drawing uses
    // and include the padding; fitted and lines are optional outputs.
    Layout L = LayOut(g, TextOf(text, length), *font, *layout, format);
    *bounds = RectF{static_cast<REAL>(L.box.x()), static_cast<REAL>(L.box.y()), static_cast<REAL>(L.box.width()),
                    static_cast<REAL>(L.box.height())};
    if (fitted) *fitted = L.fitted;
    if (lines) *lines = static_cast<INT>(L.lines.size());
    return Ok;
}

}  // namespace Gdiplus
