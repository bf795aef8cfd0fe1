#!/usr/bin/env python3
"""Builds the "Seg7" face: a fixed-pitch seven-segment font (digits, minus, decimal point, blank).

Each segment is a six-sided bar like the ones the instruments' seven-segment display draws, so
both look alike. Usage: make_seg7.py OUT
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ADVANCE = 600          # every cell is this wide
LEFT, RIGHT = 90, 510  # the outer edges of the vertical segments
BOTTOM, TOP = 0, 720
THICK = 90             # segment thickness
GAP = 12               # between neighbouring segments
MID = (BOTTOM + TOP) // 2

# Which segments each character lights: a top, b upper right, c lower right, d bottom,
# e lower left, f upper left, g middle.
LIT = {
    "zero": "abcdef", "one": "bc", "two": "abdeg", "three": "abcdg", "four": "bcfg",
    "five": "acdfg", "six": "acdefg", "seven": "abc", "eight": "abcdefg", "nine": "abcdfg",
    "hyphen": "g", "space": "",
}
CHARS = {
    "zero": "0", "one": "1", "two": "2", "three": "3", "four": "4", "five": "5", "six": "6",
    "seven": "7", "eight": "8", "nine": "9", "hyphen": "-", "period": ".", "space": " ",
}


def horizontal(y):
    """A horizontal bar centred on y, its ends pointed."""
    h = THICK // 2
    xa, xb = LEFT + h + GAP, RIGHT - h - GAP
    return [(xa, y), (xa + h, y + h), (xb - h, y + h), (xb, y), (xb - h, y - h), (xa + h, y - h)]


def vertical(x, y0, y1):
    """A vertical bar centred on x from y0 up to y1, its ends pointed."""
    h = THICK // 2
    ya, yb = y0 + h + GAP, y1 - h - GAP
    return [(x, ya), (x - h, ya + h), (x - h, yb - h), (x, yb), (x + h, yb - h), (x + h, ya + h)]


SEGMENTS = {
    "a": horizontal(TOP - THICK // 2),
    "g": horizontal(MID),
    "d": horizontal(BOTTOM + THICK // 2),
    "f": vertical(LEFT + THICK // 2, MID, TOP - THICK // 2 + THICK // 2),
    "b": vertical(RIGHT - THICK // 2, MID, TOP - THICK // 2 + THICK // 2),
    "e": vertical(LEFT + THICK // 2, BOTTOM, MID),
    "c": vertical(RIGHT - THICK // 2, BOTTOM, MID),
}


def clockwise(points):
    """TrueType outer contours run clockwise."""
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    return points if area < 0 else list(reversed(points))


def glyph(shapes):
    pen = TTGlyphPen(None)
    for shape in shapes:
        pts = clockwise(shape)
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seg7.py OUT")
    order = [".notdef"] + list(CHARS)
    glyphs = {".notdef": glyph([[(60, 0), (60, TOP), (540, TOP), (540, 0)]])}
    for name, lit in LIT.items():
        glyphs[name] = glyph([SEGMENTS[s] for s in lit])
    dot = [(RIGHT - 40, BOTTOM), (RIGHT - 40, BOTTOM + THICK), (RIGHT + 50, BOTTOM + THICK), (RIGHT + 50, BOTTOM)]
    glyphs["period"] = glyph([dot])

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): n for n, c in CHARS.items()})
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for n in order:
        g = glyf[n]
        g.recalcBounds(glyf)
        metrics[n] = (ADVANCE, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=TOP + 80, descent=-80)
    fb.setupNameTable({"familyName": "Seg7", "styleName": "Regular", "uniqueFontIdentifier": "Praxium Seg7",
                       "fullName": "Seg7", "psName": "Seg7-Regular", "version": "Version 1.0"})
    fb.setupOS2(sTypoAscender=TOP + 80, sTypoDescender=-80, usWinAscent=TOP + 80, usWinDescent=80,
                xAvgCharWidth=ADVANCE)
    fb.setupPost(isFixedPitch=1)
    fb.save(sys.argv[1])


if __name__ == "__main__":
    main()
