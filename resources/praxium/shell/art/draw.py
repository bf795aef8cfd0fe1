#!/usr/bin/env python3
"""Draws the shell's toolbar strips and content-tree images as pixel-art sources.

Run once after a change: python3 draw.py (writes toolbar.txt, toolbarlarge.txt, tree.txt).
Silver (s) is the mask colour of the toolbar pictures, magenta that of the tree's.
"""

PALETTE = [("s", "C0C0C0"), ("k", "202020"), ("w", "F8F8F8"), ("d", "808080"),
           ("y", "E8C040"), ("o", "A07818"), ("b", "2050C0"), ("c", "80B0F0"),
           ("g", "20B040"), ("r", "D02020")]


class Pic:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [["s"] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, edge, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                inside = x0 < x < x1 and y0 < y < y1
                if inside and fill:
                    self.dot(x, y, fill)
                elif not inside:
                    self.dot(x, y, edge)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.dot(x, y, c)

    def rows(self):
        return ["".join(r) for r in self.px]


def page(p, x0=3, y0=1, x1=12, y1=14, lines=True):
    p.rect(x0, y0, x1, y1, "k", "w")
    for y in range(y0 + 3, y1 - 1, 2):
        if lines:
            p.hline(x0 + 2, x1 - 2, y, "d")


def folder(p, open_=False):
    p.hline(1, 5, 3, "o")
    p.rect(1, 4, 14, 13, "o", "y")
    if open_:
        for i in range(5):
            p.hline(3 + i // 2, 14, 8 + i, "o" if i in (0, 4) else "y")
        p.hline(2, 13, 13, "o")


def arrow(p, direction, colour="g"):
    # a filled arrow pointing left, right, up or down in the middle of the picture
    for i in range(6):
        for j in range(-i, i + 1):
            if direction == "left":
                p.dot(2 + i, 7 + j, colour)
            elif direction == "right":
                p.dot(13 - i, 7 + j, colour)
            elif direction == "up":
                p.dot(7 + j, 2 + i, colour)
            else:
                p.dot(7 + j, 12 - i, colour)
    for k in range(4):
        if direction == "left":
            p.hline(8, 13, 6 + k - 1 if k < 3 else 8, colour)
        elif direction == "right":
            p.hline(2, 7, 6 + k - 1 if k < 3 else 8, colour)
        elif direction == "up":
            p.vline(6 + k - 1 if k < 3 else 8, 8, 13, colour)
        else:
            p.vline(6 + k - 1 if k < 3 else 8, 1, 6, colour)


def toolbar_images(w=16, h=15):
    pics = [Pic(w, h) for _ in range(64)]
    # 0 open workspace: an open folder
    folder(pics[0], True)
    # 1 save workspace: a disk
    p = pics[1]
    p.rect(1, 1, 14, 13, "k", "b")
    p.rect(4, 1, 11, 6, "k", "w")
    p.rect(4, 9, 11, 13, "k", "d")
    # 2 print: a printer with a sheet
    p = pics[2]
    p.rect(4, 1, 11, 6, "k", "w")
    p.rect(1, 6, 14, 12, "k", "d")
    p.hline(3, 12, 9, "k")
    p.dot(12, 8, "g")
    # 8 previous topic, 9 next topic, 10 back, 11 forward
    arrow(pics[8], "up", "b")
    arrow(pics[9], "down", "b")
    arrow(pics[10], "left")
    arrow(pics[11], "right")
    # 12 virtual instruments: a meter with its needle
    p = pics[12]
    p.rect(1, 2, 14, 12, "k", "w")
    for x, y in [(4, 7), (5, 6), (6, 5), (7, 5), (8, 5), (9, 5), (10, 6), (11, 7)]:
        p.dot(x, y, "d")
    for i in range(5):
        p.dot(7 + i // 2, 10 - i, "r")
    p.hline(3, 12, 11, "k")
    # 34 course category: three books
    p = pics[34]
    for x, c in [(2, "r"), (6, "b"), (10, "g")]:
        p.rect(x, 2, x + 3, 13, "k", c)
    # 36 the course page view: a page
    page(pics[36])
    # 37 oscilloscope, 38 bars, 39 curve, 40 spectrum: the cards' views
    for n in (37, 38, 39, 40):
        pics[n].rect(1, 1, 14, 13, "k", "k")
    p = pics[37]
    for x in range(2, 14):
        p.dot(x, [7, 5, 3, 3, 5, 7, 9, 11, 11, 9, 7, 5][x - 2], "g")
    p = pics[38]
    for x, top in [(3, 9), (6, 5), (9, 7), (12, 3)]:
        p.rect(x, top, x + 1, 12, "y", "y")
    p = pics[39]
    for x in range(2, 14):
        p.dot(x, 12 - (x - 2) * (x - 2) // 14, "c")
    p = pics[40]
    for x, top in [(3, 4), (5, 8), (7, 3), (9, 9), (11, 6)]:
        p.vline(x, top, 12, "g")
    # 58 a tool program: a wrench
    p = pics[58]
    for i in range(8):
        p.dot(3 + i, 11 - i, "d")
        p.dot(4 + i, 11 - i, "d")
    p.rect(10, 1, 14, 5, "k", "d")
    p.dot(12, 3, "s")
    return pics


def tree_images():
    pics = [Pic(16, 16) for _ in range(16)]
    # 0 page, 1 page expanded, 2 page selected, 3 page expanded selected
    for n in range(4):
        page(pics[n])
        if n in (1, 3):
            pics[n].rect(5, 10, 10, 13, "k", "c")
        if n in (2, 3):
            for y in range(4, 13, 2):
                pics[n].hline(5, 10, y, "b")
    # 4 group, 5 group expanded, 6 selected, 7 expanded selected
    for n in range(4, 8):
        folder(pics[n], n in (5, 7))
        if n in (6, 7):
            pics[n].hline(1, 14, 14, "b")
    # icons of the manifests: 8/9 a quiz, 10/11 a page (the default), 12/13 an instrument,
    # 14/15 an exam; the odd one is the selected picture
    for n in (8, 9):
        p = pics[n]
        page(p, lines=False)
        for y in (4, 8):
            p.rect(5, y, 7, y + 2, "k", "w")
            p.hline(9, 10, y + 1, "d")
        p.dot(6, 5, "g")
    for n in (10, 11):
        page(pics[n])
    for n in (12, 13):
        p = pics[n]
        p.rect(1, 3, 14, 12, "k", "w")
        for i in range(5):
            p.dot(7 + i // 2, 10 - i, "r")
        p.hline(3, 12, 11, "k")
    for n in (14, 15):
        p = pics[n]
        page(p, lines=False)
        p.rect(5, 5, 10, 10, "r", "w")
        p.vline(7, 6, 8, "k")
        p.hline(7, 9, 8, "k")
    for n in (3, 7, 9, 11, 13, 15, 2, 6):
        if n >= 8 and n % 2 == 1:
            pics[n].hline(1, 14, 15, "b")
    return pics


def scaled(p, n):
    q = Pic(p.w * n, p.h * n)
    for y in range(q.h):
        for x in range(q.w):
            q.px[y][x] = p.px[y // n][x // n]
    return q


def write(name, title, pics, mask=("silver", "C0C0C0")):
    with open(name, "w") as f:
        f.write("# %s. Drawn by draw.py; %s is the mask colour.\n" % (title, mask[0]))
        for k, v in PALETTE:
            f.write("colour %s %s\n" % (k, mask[1] if k == "s" else v))
        for p in pics:
            f.write("image %d %d\n" % (p.w, p.h))
            f.write("\n".join(p.rows()) + "\n")


if __name__ == "__main__":
    bar = toolbar_images()
    write("toolbar.txt", "The main toolbar's images, 16 x 15, by image index", bar)
    write("toolbarlarge.txt", "The main toolbar's large images, 32 x 30, by image index", [scaled(p, 2) for p in bar])
    # the tree view takes magenta as the transparent colour of its pictures
    write("tree.txt", "The content tree's images, 16 x 16: page and group states, then the manifests' icons", tree_images(),
          ("magenta", "FF00FF"))
