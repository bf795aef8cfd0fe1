// Text output and measurement: TextOut, ExtTextOut, DrawText, extents and metrics.
#include "platform/gdi/gdi_internal.h"
#include "platform/win32/kernel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>

#include <cmath>
#include <mutex>

namespace gdi_impl {

namespace {

// Measures, lays out and paints text in whole device pixels, and enumerates fonts. A text call
// resolves the selected font into a FontCtx, maps symbol characters and computes one advance per
// UTF-16 unit. Measuring calls sum these advances and convert them to logical units, while output
// calls pass them to PaintRun, so picture and extents agree. DrawTextW first splits, wraps and
// shortens the text into lines. Output is recorded before a painter is requested, so a context
// without a painter still records. Enumeration is separate and reads either the installed fonts or
// a test list guarded by a mutex.
struct FontCtx
{
    ResolvedFont rf;
    QFont font;
    int ascent = 0, descent = 0, height = 0, em = 0;
    double escapement = 0;  // degrees, counter-clockwise
};

// Resolves the font afresh on each call, so a newly selected font takes effect at once. Without a
// selected font the system font is used.
FontCtx CurrentFont(DC* dc)
{
    Font* f = AsFont(dc->s.font);
    const LOGFONTW& lf = f ? f->lf : SystemLogFont();
    FontCtx c;
    c.rf = ResolveFont(dc, lf);
    c.font = c.rf.font;
    // Kerning or ligatures would make a run differ in width from the sum of its characters, on
    // which the measuring below depends. The flag is added to the existing strategy bits so that
    // these survive.
    c.font.setStyleStrategy(static_cast<QFont::StyleStrategy>(c.font.styleStrategy() | QFont::PreferNoShaping));
    QFontMetrics fm(c.font);
    c.ascent = fm.ascent();
    c.descent = fm.descent();
    c.height = c.ascent + c.descent;
    c.em = c.font.pixelSize();
    // lfEscapement is in tenths of a degree: 900 becomes 90.0.
    c.escapement = lf.lfEscapement / 10.0;
    return c;
}

// Returns the magnitude of v * num / den, rounded to nearest with halves away from zero; the sign
// is dropped and a zero den gives 0. For 5 * 1 / 2 the quotient is 2 with remainder 1, so the
// result is 3, and -5 also gives 3.
int MapLen(int v, int num, int den)
{
    if (den == 0) return 0;
    // The product is formed in 64 bits because two ints can overflow 32.
    long long n = static_cast<long long>(v) * num;
    long long q = n / den, r = n % den;
    // Division truncates towards zero, so the correction must follow the sign of the exact
    // quotient.
    if (r != 0 && 2 * std::llabs(r) >= std::llabs(den)) q += ((n < 0) != (den < 0)) ? -1 : 1;
    return static_cast<int>(q < 0 ? -q : q);
}

// Device to logical is window over viewport: with a window extent of 1000 and a viewport extent of
// 500, 10 pixels become 20 units.
int ToLogX(DC* dc, int v) { return dc->IsIdentity() ? v : MapLen(v, dc->s.winExt.cx, dc->s.vpExt.cx); }
int ToLogY(DC* dc, int v) { return dc->IsIdentity() ? v : MapLen(v, dc->s.winExt.cy, dc->s.vpExt.cy); }

// Advance of every character in device pixels.
std::vector<int> Advances(DC* dc, const FontCtx& fc, const QString& text, const INT* dx)
{
    // One entry per UTF-16 unit, so a surrogate pair has two, which PaintRun adds together.
    std::vector<int> adv(static_cast<size_t>(text.size()));
    QFontMetrics fm(fc.font);
    int extra = dc->s.charExtra ? dc->DevLenX(dc->s.charExtra) * (dc->s.charExtra < 0 ? -1 : 1) : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Spacing given by the caller replaces both the font's own width and the extra character
        // spacing. dx is read once for every unit of text.
        if (dx)
            adv[static_cast<size_t>(i)] = dc->DevLenX(dx[i]) * (dx[i] < 0 ? -1 : 1);
        else
            adv[static_cast<size_t>(i)] = fm.horizontalAdvance(text.at(i)) + extra;
    }
    return adv;
}

// Width of a run as the platform measures it: every character advances by a whole pixel.
int TextWidth(const QFontMetrics& fm, const QString& t)
{
    int w = 0;
    for (QChar c : t) w += fm.horizontalAdvance(c);
    return w;
}

int Sum(const std::vector<int>& v)
{
    int s = 0;
    for (int a : v) s += a;
    return s;
}

// Paints a run of text with its reference point at ref (device pixels) and the given alignment.
void PaintRun(DC* dc, QPainter* p, const FontCtx& fc, QPoint ref, UINT align, const QString& text,
              const std::vector<int>& adv, bool perChar)
{
    int width = Sum(adv);
    // Start of the run relative to ref: with a width of 30 it is -30 for right alignment, -15 for
    // centred and 0 for left.
    int x0 = 0;
    switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT:
        x0 = -width;
        break;
    case TA_CENTER:
        x0 = -width / 2;
        break;
    default:
        break;
    }
    // Baseline relative to ref. Top alignment puts it an ascent below ref, bottom alignment a
    // descent above. The TA_BASELINE mask also contains the TA_BOTTOM bit, so one switch separates
    // all three cases.
    int base = 0;
    switch (align & TA_BASELINE) {
    case TA_BASELINE:
        base = 0;
        break;
    case TA_BOTTOM:
        base = -fc.descent;
        break;
    default:
        base = fc.ascent;
        break;
    }
    p->save();
    // Moving before rotating makes the run turn about its reference point.
    p->translate(ref);
    // QPainter turns clockwise for positive angles, escapement runs the other way.
    if (fc.escapement != 0) p->rotate(-fc.escapement);
    // Filled after the rotation, so the background box turns with the text.
    if (dc->s.bkMode == OPAQUE) p->fillRect(QRect(x0, base - fc.ascent, width, fc.height), ToQColor(dc->s.bkColor));
    p->setPen(ToQColor(dc->s.textColor));
    p->setBrush(Qt::NoBrush);
    p->setFont(fc.font);
    (void)perChar;
    // glyph by glyph at whole-pixel advances, so the picture matches the measured extents; the
    // glyphs the face has go out as one run, the others through the toolkit's fallback
    // (underlined and struck-out text keeps the toolkit's lines under each glyph)
    QRawFont raw = fc.font.underline() || fc.font.strikeOut() ? QRawFont() : QRawFont::fromFont(fc.font);
    if (raw.isValid()) {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        // UTF-16 positions of the characters left to the second pass, in ascending order.
        std::vector<qsizetype> missing;
        int x = x0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            QChar ch = text.at(i);
            int step = adv[static_cast<size_t>(i)];
            char32_t code = ch.unicode();
            qsizetype units = 1;
            if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(ch, text.at(i + 1));
                step += adv[static_cast<size_t>(i + 1)];
                units = 2;
            }
            // A space draws nothing but still advances x below.
            if (ch != u' ') {
                quint32 g = 0;
                int n = 1;
                char32_t one[1] = {code};
                QString piece = QString::fromUcs4(one, 1);
                // Glyph 0 stands for a character the face lacks, so it counts as not found even
                // when the lookup succeeds.
                if (raw.glyphIndexesForChars(piece.constData(), static_cast<int>(piece.size()), &g, &n) && n == 1 && g != 0) {
                    glyphs.push_back(g);
                    positions.push_back(QPointF(x, base));
                } else {
                    missing.push_back(i);
                }
            }
            // x moves on for characters left out of the glyph run too, which reserves their places
            // for the second pass.
            x += step;
            i += units - 1;
        }
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            p->drawGlyphRun(QPointF(0, 0), run);
        }
        if (missing.empty()) {
            p->restore();
            return;
        }
        // the characters the face lacks, at their places
        x = x0;
        // One cursor is enough because missing is ascending. This walk must group surrogate pairs
        // exactly as the first one did, or an index would be stepped over and nothing after it
        // would be drawn.
        size_t next = 0;
        for (qsizetype i = 0; i < text.size() && next < missing.size(); ++i) {
            int step = adv[static_cast<size_t>(i)];
            qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            if (units == 2) step += adv[static_cast<size_t>(i + 1)];
            if (missing[next] == i) {
                p->drawText(QPoint(x, base), text.mid(i, units));
                ++next;
            }
            x += step;
            i += units - 1;
        }
        p->restore();
        return;
    }
    // Reached when no raw font is used, which includes underlined and struck-out text. The
    // advances are the same as above, so the layout does not change.
    int x = x0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size()) {
            p->drawText(QPoint(x, base), text.mid(i, 2));
            x += adv[static_cast<size_t>(i)] + adv[static_cast<size_t>(i + 1)];
            ++i;
            continue;
        }
        if (ch != u' ') p->drawText(QPoint(x, base), QString(ch));
        x += adv[static_cast<size_t>(i)];
    }
    p->restore();
}

// A negative count means the text ends at its terminator. Null text gives an empty string whatever
// the count.
QString TextOf(LPCWSTR text, int count)
{
    if (!text) return QString();
    if (count < 0) count = static_cast<int>(std::char_traits<char16_t>::length(text));
    return QString::fromUtf16(text, count);
}

// Common path of TextOutW and ExtTextOutW: record, move the current position, then paint.
BOOL TextCall(DC* dc, const char* name, int x, int y, UINT options, const RECT* rc, const QString& raw, const INT* dx)
{
    // Taken before symbol mapping, so the record holds the characters the caller passed.
    std::u16string recText(reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<size_t>(raw.size()));
    FontCtx fc = CurrentFont(dc);
    QString text = MapSymbolText(raw, fc.rf.symbolMap);
    std::vector<int> adv = Advances(dc, fc, text, dx);
    // Recorded spacing is in logical units: the caller's dx as given, or else the computed
    // advances converted back.
    auto spacing = [&](GdiRecord& r) {
        if (dx) r.dx.assign(dx, dx + raw.size());
        else
            for (int a : adv) r.dx.push_back(ToLogX(dc, a));
    };
    if (dc->recorder) {
        if (rc)
            dc->Rec(name, {x, y, static_cast<long>(options), rc->left, rc->top, rc->right, rc->bottom},
                    {POINT{x, y}, POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}}, recText, nullptr, nullptr, 0,
                    spacing);
        else
            dc->Rec(name, {x, y, static_cast<long>(options)}, {POINT{x, y}}, recText, nullptr, nullptr, 0, spacing);
    }
    int width = Sum(adv);
    bool updateCp = dc->s.textAlign & TA_UPDATECP;
    // ref is a copy taken before curPos moves, so this run starts at the old position and the next
    // one follows it.
    POINT ref = updateCp ? dc->s.curPos : POINT{x, y};
    if (updateCp) {
        int lw = ToLogX(dc, width);
        UINT h = dc->s.textAlign & (TA_LEFT | TA_RIGHT | TA_CENTER);
        // From x = 100 and a width of 30 units, left alignment moves to 130 and right alignment to
        // 70; centred text leaves the position alone.
        if (h == TA_LEFT) dc->s.curPos.x += lw;
        if (h == TA_RIGHT) dc->s.curPos.x -= lw;
    }
    QPainter* p = dc->GdiPainter();
    // Without a painter the call still succeeds, and the record and the new position are already
    // in place.
    if (!p) return TRUE;
    p->save();
    if (rc && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
        // Does not depend on the text, so an empty string with ETO_OPAQUE fills a plain rectangle.
        if (options & ETO_OPAQUE) p->fillRect(d, ToQColor(dc->s.bkColor));
        // Narrows the clip already set on the painter; the restore below undoes it.
        if (options & ETO_CLIPPED) p->setClipRect(d, Qt::IntersectClip);
    }
    if (!text.isEmpty()) PaintRun(dc, p, fc, dc->Dev(ref.x, ref.y), dc->s.textAlign, text, adv, dx || dc->s.charExtra);
    p->restore();
    return TRUE;
}

// ---- DrawText layout

struct Line
{
    QString text;
    // Counts in the text after the '&' signs are removed; -1 means no underline.
    int prefixPos = -1;  // index of the character to underline
};

// Strips the '&' prefixes; the first prefixed character is remembered for underlining.
Line StripPrefix(const QString& s, UINT fmt)
{
    Line l;
    if (fmt & DT_NOPREFIX) {
        l.text = s;
        return l;
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        // "A&&B&C" becomes "A&BC" with prefixPos 3: the doubled sign leaves one '&', the single
        // one marks the C. A lone '&' at the end is dropped and marks nothing.
        if (s.at(i) == u'&') {
            if (i + 1 < s.size() && s.at(i + 1) == u'&') {
                l.text.append(u'&');
                ++i;
                continue;
            }
            if (i + 1 < s.size() && l.prefixPos < 0) l.prefixPos = static_cast<int>(l.text.size());
            continue;
        }
        l.text.append(s.at(i));
    }
    // Hides only the underline; the '&' signs are removed all the same.
    if (fmt & DT_HIDEPREFIX) l.prefixPos = -1;
    return l;
}

QString ExpandTabs(const QString& s, UINT fmt, const QFontMetrics& fm)
{
    if (!(fmt & DT_EXPANDTABS) || !s.contains(u'\t')) return s;
    // With DT_TABSTOP, bits 8 to 15 of the format hold the tab width in characters; a zero there
    // falls back to 8.
    int tabChars = (fmt & DT_TABSTOP) ? static_cast<int>((fmt >> 8) & 0xFF) : 8;
    if (tabChars <= 0) tabChars = 8;
    // At least 1, so that the filling loop ends; the minimum for stop below likewise prevents a
    // division by zero.
    int space = std::max(1, fm.horizontalAdvance(u' '));
    int stop = std::max(1, tabChars * fm.averageCharWidth());
    QString out;
    int x = 0;
    for (QChar c : s) {
        if (c == u'\t') {
            // The next stop always lies beyond x: with stops every 40 pixels, x = 0 goes to 40 and
            // x = 40 goes to 80. Filling with whole spaces may pass the stop by less than one
            // space.
            int next = (x / stop + 1) * stop;
            while (x < next) {
                out.append(u' ');
                x += space;
            }
        } else {
            out.append(c);
            x += fm.horizontalAdvance(c);
        }
    }
    return out;
}

// Returns text that fits unchanged. Otherwise it drops characters until the rest fits together
// with the dots.
QString Ellipsize(const QString& s, int maxWidth, UINT fmt, const QFontMetrics& fm)
{
    if (TextWidth(fm, s) <= maxWidth) return s;
    const QString dots = QStringLiteral("...");
    if (fmt & DT_PATH_ELLIPSIS) {
        // A path keeps its last part, separator included, and loses characters just before it, as
        // in "C:\fol...\file.txt". If even the dots and the last part are too wide, the end is cut
        // as for other text.
        qsizetype sep = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
        if (sep > 0) {
            QString head = s.left(sep), tail = s.mid(sep);
            while (!head.isEmpty()) {
                head.chop(1);
                QString t = head + dots + tail;
                if (TextWidth(fm, t) <= maxWidth) return t;
            }
            if (TextWidth(fm, dots + tail) <= maxWidth) return dots + tail;
        }
    }
    QString head = s;
    while (!head.isEmpty()) {
        head.chop(1);
        if (TextWidth(fm, head + dots) <= maxWidth) return head + dots;
    }
    // The last resort, returned even when the dots alone exceed maxWidth.
    return dots;
}

// Breaks at spaces and returns at least one line. Text that needs no wrapping comes back
// untouched, trailing spaces included.
std::vector<QString> WrapLine(const QString& s, int maxWidth, UINT fmt, const QFontMetrics& fm)
{
    std::vector<QString> out;
    if (!(fmt & DT_WORDBREAK) || maxWidth <= 0 || TextWidth(fm, s) <= maxWidth) {
        out.push_back(s);
        return out;
    }
    QString cur;
    qsizetype i = 0;
    while (i < s.size()) {
        // the next word with the spaces in front of it
        qsizetype j = i;
        while (j < s.size() && s.at(j) == u' ') ++j;
        while (j < s.size() && s.at(j) != u' ') ++j;
        QString word = s.mid(i, j - i);
        QString trial = cur + word;
        // An empty line accepts any word, however wide. Spaces at the edges are not measured: at
        // one pixel per character and a width of 5, "ab cd ef" gives "ab cd" and "ef".
        if (cur.isEmpty() || TextWidth(fm, trial.trimmed()) <= maxWidth) {
            cur = trial;
        } else {
            out.push_back(cur);
            cur = word.trimmed();
        }
        // a single word wider than the line is broken only for edit controls
        if ((fmt & DT_EDITCONTROL) && TextWidth(fm, cur) > maxWidth) {
            QString part;
            for (QChar c : cur) {
                // A piece takes at least one character before it can be closed, so a very narrow
                // width still makes progress.
                if (!part.isEmpty() && TextWidth(fm, part + c) > maxWidth) {
                    out.push_back(part);
                    part.clear();
                }
                part.append(c);
            }
            cur = part;
        }
        i = j;
    }
    out.push_back(cur);
    for (auto& l : out)
        while (l.endsWith(u' ')) l.chop(1);
    return out;
}

}  // namespace

}  // namespace gdi_impl

using namespace gdi_impl;

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count)
{
    DC* dc = AsDC(hdc);
    if (!dc || (!text && count > 0)) return FALSE;
    // A negative count becomes 0 here, because TextOf would otherwise read up to the terminator.
    return TextCall(dc, "TextOut", x, y, 0, nullptr, TextOf(text, count < 0 ? 0 : count), nullptr);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx)
{
    DC* dc = AsDC(hdc);
    if (!dc || (!text && count > 0)) return FALSE;
    return TextCall(dc, "ExtTextOut", x, y, options, rc, TextOf(text, static_cast<int>(count)), dx);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size)
{
    DC* dc = AsDC(hdc);
    if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
    FontCtx fc = CurrentFont(dc);
    QString t = MapSymbolText(TextOf(text, count), fc.rf.symbolMap);
    int w = Sum(Advances(dc, fc, t, nullptr));
    // The sum is converted once, so rounding does not build up from character to character.
    size->cx = ToLogX(dc, w);
    size->cy = ToLogY(dc, fc.height);
    return TRUE;
}

// fit, dx and size are each optional. dx receives running extents, not single widths: advances 7,
// 5, 6 give 7, 12, 18 without scaling, and a maxExtent of 12 then gives a fit of 2.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size)
{
    DC* dc = AsDC(hdc);
    if (!dc || count < 0 || (!text && count > 0)) return FALSE;
    FontCtx fc = CurrentFont(dc);
    QString t = MapSymbolText(TextOf(text, count), fc.rf.symbolMap);
    std::vector<int> adv = Advances(dc, fc, t, nullptr);
    int sum = 0, n = 0;
    bool fitting = true;
    for (size_t i = 0; i < adv.size(); ++i) {
        sum += adv[i];
        int lx = ToLogX(dc, sum);
        if (dx) dx[i] = lx;
        // A negative maxExtent sets no limit. After the first character that does not fit,
        // counting stops but the loop goes on, so dx and size cover the whole string.
        if (fitting && (maxExtent < 0 || lx <= maxExtent))
            ++n;
        else
            fitting = false;
    }
    if (fit) *fit = n;
    if (size) {
        size->cx = ToLogX(dc, sum);
        size->cy = ToLogY(dc, fc.height);
    }
    return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths)
{
    DC* dc = AsDC(hdc);
    if (!dc || !widths || last < first) return FALSE;
    FontCtx fc = CurrentFont(dc);
    QFontMetrics fm(fc.font);
    for (UINT c = first; c <= last; ++c) {
        QString s = MapSymbolText(QString(QChar(static_cast<char16_t>(c))), fc.rf.symbolMap);
        // Both ends of the range are included, so widths needs last - first + 1 entries.
        widths[c - first] = ToLogX(dc, fm.horizontalAdvance(s));
    }
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm)
{
    DC* dc = AsDC(hdc);
    if (!dc || !tm) return FALSE;
    Font* f = AsFont(dc->s.font);
    const LOGFONTW& lf = f ? f->lf : SystemLogFont();
    FontCtx fc = CurrentFont(dc);
    QFontMetrics fm(fc.font);
    *tm = TEXTMETRICW{};
    tm->tmHeight = ToLogY(dc, fc.height);
    tm->tmAscent = ToLogY(dc, fc.ascent);
    // Taken as a difference so that ascent and descent add up to the height after rounding. With 6
    // pixels split 3 and 3 and a scale of one half, height is 3 and ascent 2; a descent rounded by
    // itself would be 2 and not 1.
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    // The part of the height beyond the em size, never below zero.
    tm->tmInternalLeading = ToLogY(dc, std::max(0, fc.height - fc.em));
    tm->tmExternalLeading = ToLogY(dc, std::max(0, fm.lineSpacing() - fc.height));
    tm->tmAveCharWidth = ToLogX(dc, fm.averageCharWidth());
    tm->tmMaxCharWidth = ToLogX(dc, fm.maxWidth());
    tm->tmWeight = fc.font.weight();
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = dc->dpiX;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = fc.rf.symbolMap ? 0xFF : 0xFFFC;
    tm->tmDefaultChar = fc.rf.symbolMap ? 0x1F : 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    bool fixed = QFontInfo(fc.font).fixedPitch();
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_DONTCARE) family = fixed ? FF_MODERN : FF_SWISS;
    // TMPF_FIXED_PITCH has the reverse of its name's meaning: the bit is set for variable pitch.
    tm->tmPitchAndFamily = static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
    tm->tmCharSet = fc.rf.symbolMap ? SYMBOL_CHARSET : (lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet);
    return TRUE;
}

// Reports the name asked for in the font description, and a substitute only when that is empty.
// With a null buffer it returns the size needed including the terminator, otherwise the characters
// copied without it.
int GetTextFaceW(HDC hdc, int count, LPWSTR face)
{
    DC* dc = AsDC(hdc);
    if (!dc) return 0;
    Font* f = AsFont(dc->s.font);
    const LOGFONTW& lf = f ? f->lf : SystemLogFont();
    std::u16string name(lf.lfFaceName);
    if (name.empty()) {
        QString sub = SubstituteFace(QString(), lf.lfPitchAndFamily, nullptr);
        name.assign(reinterpret_cast<const char16_t*>(sub.utf16()), static_cast<size_t>(sub.size()));
    }
    if (!face) return static_cast<int>(name.size()) + 1;
    if (count <= 0) return 0;
    // count includes the terminator: 5 for "Arial" copies "Aria" and returns 4.
    int n = std::min<int>(count - 1, static_cast<int>(name.size()));
    std::copy(name.begin(), name.begin() + n, face);
    face[n] = 0;
    return n;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT fmt)
{
    DC* dc = AsDC(hdc);
    // Null text is accepted only with a count of 0; a negative count needs text to search for its
    // terminator.
    if (!dc || !rc || (!text && count != 0)) return 0;
    QString raw = TextOf(text, count);
    std::u16string recText(reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<size_t>(raw.size()));
    dc->Rec("DrawText", {rc->left, rc->top, rc->right, rc->bottom, static_cast<long>(fmt)},
            {POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}}, recText);
    FontCtx fc = CurrentFont(dc);
    fc.escapement = 0;  // the platform lays out DrawText horizontally
    QFontMetrics fm(fc.font);
    QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
    POINT devTopLeft = dc->ToDevice(POINT{rc->left, rc->top});
    int lineHeight = fc.height + ((fmt & DT_EXTERNALLEADING) ? std::max(0, fm.lineSpacing() - fc.height) : 0);

    // split into lines, strip prefixes, expand tabs, wrap and trim
    std::vector<Line> lines;
    QStringList paragraphs;
    if (fmt & DT_SINGLELINE) {
        QString s = raw;
        // Line breaks vanish without a space in their place: "ab\ncd" is drawn as "abcd".
        s.remove(u'\r');
        s.remove(u'\n');
        paragraphs << s;
    } else {
        QString s = raw;
        // Pairs are replaced first, or each "\r\n" would turn into two breaks.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        paragraphs = s.split(u'\n');
    }
    for (const QString& para : paragraphs) {
        Line stripped = StripPrefix(para, fmt);
        QString t = MapSymbolText(ExpandTabs(stripped.text, fmt, fm), fc.rf.symbolMap);
        std::vector<QString> wrapped = WrapLine(t, d.width(), fmt, fm);
        // Position in t where the next wrapped line starts, used to find the line holding the
        // underlined character. For "ab cd" with prefixPos 3 wrapped into two lines, it goes from
        // 0 to 2, skips the space to 3, and "cd" gets position 0.
        int consumed = 0;
        for (auto& w : wrapped) {
            Line l;
            l.text = w;
            if (stripped.prefixPos >= consumed && stripped.prefixPos < consumed + w.size())
                l.prefixPos = stripped.prefixPos - consumed;
            consumed += static_cast<int>(w.size());
            while (consumed < t.size() && t.at(consumed) == u' ') ++consumed;
            lines.push_back(l);
        }
    }
    if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (auto& l : lines) {
            QString e = Ellipsize(l.text, d.width(), fmt, fm);
            if (e != l.text) {
                l.text = e;
                // The marked character may have been cut off, so a shortened line loses its
                // underline.
                l.prefixPos = -1;
            }
        }

    int maxWidth = 0;
    for (const auto& l : lines) maxWidth = std::max(maxWidth, TextWidth(fm, l.text));
    int total = lineHeight * static_cast<int>(lines.size());
    int top = devTopLeft.y;
    int devTop = d.top();
    // Vertical placement applies to single lines only: a 16 pixel line centred in a height of 40
    // starts 12 pixels down.
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER)
            devTop = d.top() + (d.height() - lineHeight) / 2;
        else if (fmt & DT_BOTTOM)
            devTop = d.bottom() + 1 - lineHeight;
    }
    int result = ToLogY(dc, total);
    // For these placements the result runs from the rectangle's top to the bottom of the text: 12
    // + 16 = 28 in that case.
    if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) result = ToLogY(dc, devTop - d.top() + total);

    // Returns before line records and painting, so measuring draws nothing.
    if (fmt & DT_CALCRECT) {
        // the left edge and the top stay; the rectangle takes the widest line and every line
        POINT rb = dc->ToLogical(POINT{d.left() + maxWidth, top + total});
        rc->right = rb.x;
        rc->bottom = rb.y;
        return ToLogY(dc, total);
    }

    if (dc->recorder) {
        // each line as the text call that draws it, in device units, so recorders can keep it
        int ly = devTop;
        // Places the lines by the same arithmetic as the painting loop below; the two must change
        // together or records and picture drift apart.
        for (const auto& l : lines) {
            int w = TextWidth(fm, l.text);
            int lx = d.left();
            if (fmt & DT_CENTER)
                lx = d.left() + (d.width() - w) / 2;
            else if (fmt & DT_RIGHT)
                lx = d.right() + 1 - w;
            if (!(fmt & DT_PREFIXONLY) && !l.text.isEmpty()) {
                std::vector<int> adv = Advances(dc, fc, l.text, nullptr);
                std::u16string lt(reinterpret_cast<const char16_t*>(l.text.utf16()), static_cast<size_t>(l.text.size()));
                dc->Rec("DrawTextLine", {lx, ly, (fmt & DT_NOCLIP) ? 0L : 1L, d.left(), d.top(), d.right() + 1, d.bottom() + 1},
                        {}, lt, nullptr, nullptr, 0, [&](GdiRecord& r) { r.dx = adv; });
            }
            ly += lineHeight;
        }
    }
    QPainter* p = dc->GdiPainter();
    if (!p) return result;
    p->save();
    if (!(fmt & DT_NOCLIP)) p->setClipRect(d, Qt::IntersectClip);
    int y = devTop;
    for (const auto& l : lines) {
        int w = TextWidth(fm, l.text);
        int x = d.left();
        if (fmt & DT_CENTER)
            x = d.left() + (d.width() - w) / 2;
        else if (fmt & DT_RIGHT)
            x = d.right() + 1 - w;
        if (!(fmt & DT_PREFIXONLY) && !l.text.isEmpty()) {
            std::vector<int> adv = Advances(dc, fc, l.text, nullptr);
            // The line is already placed, so it is painted left and top aligned whatever alignment
            // the context has selected.
            PaintRun(dc, p, fc, QPoint(x, y), TA_LEFT | TA_TOP, l.text, adv, false);
        }
        // Also runs for DT_PREFIXONLY, which skips the text and leaves just this underline, one
        // pixel below the baseline.
        if (l.prefixPos >= 0 && l.prefixPos < l.text.size()) {
            int ux = x + TextWidth(fm, l.text.left(l.prefixPos));
            int uw = fm.horizontalAdvance(l.text.at(l.prefixPos));
            p->fillRect(QRect(ux, y + fc.ascent + 1, uw, 1), ToQColor(dc->s.textColor));
        }
        y += lineHeight;
    }
    p->restore();
    return result;
}

namespace {

std::mutex g_enumLock;
// While this is not empty it replaces the installed fonts in the enumeration.
std::vector<EnumFontFamily> g_enumForTest;

// The installed faces of one family, one per weight and slant; sizes for bitmap-only fonts.
std::vector<EnumFontFace> InstalledFaces(const QString& family, bool raster, int dpi)
{
    std::vector<EnumFontFace> faces;
    for (const QString& style : QFontDatabase::styles(family)) {
        EnumFontFace f;
        f.weight = QFontDatabase::weight(family, style);
        f.italic = QFontDatabase::italic(family, style);
        // Point sizes become pixel heights at the given resolution: 10 points at 96 dpi are 13
        // pixels.
        if (raster)
            for (int pt : QFontDatabase::pointSizes(family, style)) f.rasterHeights.push_back(win32::MulDiv(pt, dpi, 72));
        // Styles that differ only in name share weight and slant and are reported once.
        bool seen = false;
        for (const EnumFontFace& g : faces) seen = seen || (g.weight == f.weight && g.italic == f.italic);
        if (!seen && f.weight > 0) faces.push_back(std::move(f));
    }
    // The result is never empty, so a family always has a face to report.
    if (faces.empty()) faces.push_back(EnumFontFace{});
    return faces;
}

std::vector<EnumFontFamily> InstalledFamilies(const QString& only, int dpi)
{
    // These names are listed whether installed or not; installed families follow unless already
    // present in another letter case.
    QStringList names = {QStringLiteral("Arial"),           QStringLiteral("Courier New"),
                         QStringLiteral("MS Sans Serif"),   QStringLiteral("Symbol"),
                         QStringLiteral("System"),          QStringLiteral("Tahoma"),
                         QStringLiteral("Times New Roman"), QStringLiteral("Verdana"),
                         QStringLiteral("Wingdings")};
    for (const QString& fam : QFontDatabase::families())
        if (!names.contains(fam, Qt::CaseInsensitive) && !IsHiddenFamily(fam)) names << fam;
    std::vector<EnumFontFamily> out;
    for (const QString& name : names) {
        if (!only.isEmpty() && name.compare(only, Qt::CaseInsensitive) != 0) continue;
        // The type and faces come from the font that stands in for the name, while the name itself
        // is reported unchanged.
        QString installed = SubstituteFace(name, 0, nullptr);
        EnumFontFamily fam;
        fam.name = name.toStdU16String();
        bool outline = QFontDatabase::isSmoothlyScalable(installed) || !QFontDatabase::isBitmapScalable(installed);
        fam.fontType = outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
        // Faces are looked up only when one family is asked for, since a full list reports just
        // the first face of each.
        if (!only.isEmpty()) fam.faces = InstalledFaces(installed, !outline, dpi);
        else fam.faces.push_back(EnumFontFace{});
        out.push_back(std::move(fam));
    }
    return out;
}

}  // namespace

// Passing an empty list returns the enumeration to the installed fonts.
void SetEnumFontFamiliesForTest(std::vector<EnumFontFamily> families)
{
    std::lock_guard lock(g_enumLock);
    g_enumForTest = std::move(families);
}

int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* filter, FONTENUMPROCW proc, LPARAM param, DWORD)
{
    if (!proc) return 0;
    // Must precede the font queries, because Qt's font database needs a GUI application object.
    EnsureGuiApplication();
    QString want;
    if (filter) {
        // Bounded by LF_FACESIZE, so a name that fills the array without a terminator is read
        // correctly.
        int n = 0;
        while (n < LF_FACESIZE && filter->lfFaceName[n]) ++n;
        want = QString::fromUtf16(filter->lfFaceName, n);
    }
    int dpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    if (dpi <= 0) dpi = 96;
    std::vector<EnumFontFamily> families;
    bool testing;
    {
        // Held only while the list is gathered. The callback runs after release, so it may start
        // another enumeration or replace the test list without blocking on this lock.
        std::lock_guard lock(g_enumLock);
        testing = !g_enumForTest.empty();
        for (const EnumFontFamily& f : g_enumForTest)
            if (want.isEmpty() || QString::fromStdU16String(f.name).compare(want, Qt::CaseInsensitive) == 0)
                families.push_back(f);
        if (g_enumForTest.empty()) families = InstalledFamilies(want, dpi);
    }
    // The result when no family matches and the callback never runs.
    int last = 1;
    for (const EnumFontFamily& fam : families) {
        QString name = QString::fromStdU16String(fam.name);
        // a family alone is reported by its first face
        size_t faceCount = want.isEmpty() ? std::min<size_t>(fam.faces.size(), 1) : fam.faces.size();
        for (size_t k = 0; k < faceCount; ++k) {
            const EnumFontFace& face = fam.faces[k];
            std::vector<LONG> heights = face.rasterHeights;
            // A raster face of a named family gives one callback per height; every other case is
            // reduced to a single height.
            if (heights.empty() || want.isEmpty()) heights.assign(1, fam.fontType == RASTER_FONTTYPE && !heights.empty() ? heights[0] : 16);
            for (LONG h : heights) {
                LOGFONTW lf;
                // Long names are cut to leave room for the terminator.
                int n = std::min<int>(static_cast<int>(name.size()), LF_FACESIZE - 1);
                for (int i = 0; i < n; ++i) lf.lfFaceName[i] = name.at(i).unicode();
                lf.lfHeight = h;
                lf.lfWeight = face.weight;
                lf.lfItalic = face.italic ? 1 : 0;
                bool symbol = SymbolMapForFace(name, 0) != 0;
                lf.lfCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
                lf.lfOutPrecision = fam.fontType == TRUETYPE_FONTTYPE ? OUT_TT_PRECIS : 0;
                lf.lfPitchAndFamily = VARIABLE_PITCH;
                TEXTMETRICW tm;
                tm.tmHeight = h;
                tm.tmWeight = face.weight;
                tm.tmItalic = lf.lfItalic;
                tm.tmCharSet = lf.lfCharSet;
                tm.tmPitchAndFamily =
                    static_cast<BYTE>(TMPF_FIXED_PITCH | (fam.fontType == TRUETYPE_FONTTYPE ? TMPF_TRUETYPE | TMPF_VECTOR : 0));
                if (!want.isEmpty() && !testing) {
                    // metrics only for the faces of one family: a family list stays quick
                    QFontMetrics fm(MakeQFont(lf, fam.fontType == RASTER_FONTTYPE ? static_cast<int>(h) : -13, 0));
                    tm.tmAscent = fm.ascent();
                    tm.tmDescent = fm.descent();
                    if (fam.fontType != RASTER_FONTTYPE) tm.tmHeight = fm.ascent() + fm.descent();
                    tm.tmAveCharWidth = fm.averageCharWidth();
                    tm.tmMaxCharWidth = fm.maxWidth();
                }
                last = proc(&lf, &tm, fam.fontType, param);
                // A zero from the callback ends the whole enumeration, not just this family.
                if (last == 0) return 0;
            }
        }
    }
    return last;
}
