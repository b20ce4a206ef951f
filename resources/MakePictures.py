#!/usr/bin/env python3
"""Draws the program's built-in pictures as 24-bit BMP strips: the three
category picture sets, the tool bar pictures and the program icon. Olive
(128, 128, 0) is the transparent colour. It also draws the program icon for
the desktop, as PNG files of 16 to 256 pixels and as an SVG file, in
icons/hicolor/. Run it again after changing a drawing; the files it writes
are committed beside it."""
import os
import struct
import zlib

OLIVE = (128, 128, 0)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
SILVER = (192, 192, 192)
GREY = (128, 128, 128)
DARK = (64, 64, 64)
NAVY = (0, 0, 128)

BRIGHT = [(255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255)]


def category_fill(n):
    """The colour of category n: a function of (x, y) giving the pixel."""
    if n == 0:
        return lambda x, y: GREY
    if 1 <= n <= 6:
        c = BRIGHT[n - 1]
        return lambda x, y: c if (x + y) % 2 == 0 else SILVER
    if n == 7:
        return lambda x, y: WHITE if (x + y) % 2 == 0 else SILVER
    if 8 <= n <= 13:
        c = BRIGHT[n - 8]
        return lambda x, y: c
    return lambda x, y: SILVER


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[OLIVE] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, fill=None, outline=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge and outline is not None:
                    self.set(x, y, outline)
                elif fill is not None:
                    self.set(x, y, fill(x, y) if callable(fill) else fill)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.set(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.px[y][x])

    def save_bmp(self, path):
        row = (self.w * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.h - 1, -1, -1):
            line = bytearray()
            for x in range(self.w):
                r, g, b = self.px[y][x]
                line += bytes((b, g, r))
            line += b"\0" * (row - len(line))
            data += line
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def small_card(n):
    c = Canvas(16, 16)
    fill = category_fill(n)
    c.rect(1, 3, 14, 13, fill=fill, outline=BLACK)
    c.hline(2, 13, 14, GREY)  # shadow
    c.vline(15, 4, 14, GREY)
    c.rect(4, 1, 5, 3, outline=BLACK)  # the rings that hold the card
    c.rect(10, 1, 11, 3, outline=BLACK)
    c.hline(3, 8, 6, BLACK)
    c.hline(3, 11, 8, BLACK)
    c.hline(3, 10, 10, BLACK)
    return c


def large_card(n):
    c = Canvas(32, 32)
    fill = category_fill(n)
    c.rect(2, 7, 28, 27, fill=fill, outline=BLACK)
    c.hline(3, 29, 28, GREY)
    c.vline(29, 8, 28, GREY)
    for x in (8, 20):
        c.rect(x, 3, x + 3, 8, outline=BLACK)
    c.rect(5, 11, 11, 19, fill=WHITE, outline=BLACK)  # a photo frame
    c.rect(7, 13, 9, 15, fill=DARK)
    c.hline(6, 10, 18, DARK)
    for y in (12, 15, 18, 21, 24):
        c.hline(14, 25 if y != 24 else 20, y, BLACK)
    c.hline(5, 11, 24, BLACK)
    return c


def small_folder(n):
    c = Canvas(16, 16)
    fill = category_fill(n)
    c.rect(1, 2, 6, 4, fill=fill, outline=BLACK)  # the tab
    c.rect(1, 4, 14, 13, fill=fill, outline=BLACK)
    c.hline(2, 5, 5, WHITE if n != 7 else GREY)
    c.hline(2, 14, 14, GREY)
    c.vline(15, 5, 14, GREY)
    return c


def card_file(size):
    """The whole phone book: cards standing in a box."""
    c = Canvas(size, size)
    s = size / 16
    def R(v):
        return int(round(v * s))
    for i, x in enumerate((3, 6, 9)):
        c.rect(R(x), R(2 + i), R(x + 5), R(10), fill=WHITE, outline=BLACK)
        c.hline(R(x) + 1, R(x + 4), R(4 + i), GREY)
    c.rect(R(1), R(8), R(14), R(14), fill=lambda x, y: (0, 0, 160), outline=BLACK)
    c.hline(R(2), R(13), R(9), (64, 64, 255))
    c.rect(R(6), R(10), R(9), R(12), fill=SILVER, outline=BLACK)
    c.hline(R(2), R(14), R(15), GREY)
    return c


def card_file_icon(size):
    """The program icon for the desktop: at 16 and 32 pixels the card file of
    card_file itself, larger the same drawing with outlines that grow with
    the size."""
    if size <= 32:
        return card_file(size)
    c = Canvas(size, size)
    s = size / 16
    t = max(1, size // 32)

    def R(v):
        return int(round(v * s))

    def box(x0, y0, x1, y1, fill):
        c.rect(R(x0), R(y0), R(x1) - 1,
               R(y1) - 1, fill=BLACK)
        c.rect(R(x0) + t, R(y0) + t, R(x1) - 1 - t,
               R(y1) - 1 - t, fill=fill)

    for i, x in enumerate((3, 6, 9)):
        box(x, 2 + i, x + 6, 11, WHITE)
        c.rect(R(x + 1), R(4 + i), R(x + 5) - 1, R(4 + i) + t - 1, fill=GREY)
    box(1, 8, 15, 15, (0, 0, 160))
    c.rect(R(1) + t, R(9), R(15) - 1 - t, R(9) + t - 1, fill=(64, 64, 255))
    box(6, 10, 10, 13, SILVER)
    c.rect(R(2), R(15), R(16) - 1, min(size - 1, R(15) + t - 1), fill=GREY)
    return c


def card_file_svg():
    """The same card file as a scalable drawing on a 16-unit grid."""
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             'viewBox="0 0 16 16">']

    def box(x0, y0, x1, y1, fill):
        parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s" stroke="#000" '
                     'stroke-width="0.5"/>' % (x0 + 0.25, y0 + 0.25, x1 - x0 - 0.5,
                                                y1 - y0 - 0.5, fill))

    parts.append('<rect x="2" y="15" width="14" height="0.75" fill="#808080"/>')
    for i, x in enumerate((3, 6, 9)):
        box(x, 2 + i, x + 6, 11, "#fff")
        parts.append('<rect x="%g" y="%g" width="4" height="0.5" fill="#808080"/>' % (x + 1, 4 + i))
    box(1, 8, 15, 15, "#0000a0")
    parts.append('<rect x="1.5" y="9" width="13" height="0.5" fill="#4040ff"/>')
    box(6, 10, 10, 13, "#c0c0c0")
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def save_png(canvas, path):
    """An RGBA PNG; olive pixels are transparent."""
    raw = bytearray()
    for row in canvas.px:
        raw.append(0)
        for (r, g, b) in row:
            raw += bytes((r, g, b, 0 if (r, g, b) == OLIVE else 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


ICON_SIZES = (16, 32, 48, 64, 128, 256)


def tool_pictures():
    icons = []
    # New: a blank page with a folded corner.
    c = Canvas(16, 16)
    c.rect(3, 1, 12, 14, fill=WHITE, outline=BLACK)
    c.line(9, 1, 12, 4, BLACK)
    c.rect(9, 1, 12, 4, fill=None)
    for y in range(1, 4):
        c.hline(10 + (y - 1), 12, y, OLIVE)
    c.line(9, 1, 12, 4, BLACK)
    c.vline(9, 1, 4, BLACK)
    c.hline(9, 12, 4, BLACK)
    icons.append(c)
    # Edit: a card and a pencil.
    c = Canvas(16, 16)
    c.rect(1, 4, 11, 13, fill=SILVER, outline=BLACK)
    c.hline(3, 8, 7, BLACK)
    c.hline(3, 7, 10, BLACK)
    c.line(7, 12, 14, 5, (200, 120, 0))
    c.line(8, 12, 15, 5, (200, 120, 0))
    c.line(7, 13, 15, 5, BLACK)
    c.set(7, 13, BLACK)
    icons.append(c)
    # Delete: a red cross.
    c = Canvas(16, 16)
    for d in (0, 1):
        c.line(3 + d, 3, 12 + d, 12, (200, 0, 0))
        c.line(12 + d, 3, 3 + d, 12, (200, 0, 0))
    icons.append(c)
    # Save: a diskette.
    c = Canvas(16, 16)
    c.rect(1, 1, 14, 14, fill=NAVY, outline=BLACK)
    c.rect(4, 1, 11, 6, fill=WHITE, outline=BLACK)
    c.rect(4, 9, 11, 14, fill=SILVER, outline=BLACK)
    c.rect(9, 10, 10, 13, fill=NAVY)
    icons.append(c)
    # Print: a printer with a page.
    c = Canvas(16, 16)
    c.rect(4, 1, 11, 6, fill=WHITE, outline=BLACK)
    c.rect(1, 6, 14, 11, fill=SILVER, outline=BLACK)
    c.rect(3, 10, 12, 14, fill=WHITE, outline=BLACK)
    c.set(12, 8, (0, 160, 0))
    icons.append(c)
    # Dial: a telephone.
    c = Canvas(16, 16)
    c.rect(2, 3, 13, 5, fill=DARK, outline=BLACK)
    c.rect(1, 4, 3, 7, fill=DARK, outline=BLACK)
    c.rect(12, 4, 14, 7, fill=DARK, outline=BLACK)
    c.rect(3, 7, 12, 13, fill=(200, 0, 0), outline=BLACK)
    c.rect(6, 8, 9, 11, fill=WHITE, outline=BLACK)
    icons.append(c)
    # Mail clip: an envelope.
    c = Canvas(16, 16)
    c.rect(1, 3, 14, 12, fill=WHITE, outline=BLACK)
    c.line(1, 3, 7, 8, BLACK)
    c.line(14, 3, 8, 8, BLACK)
    icons.append(c)
    # Fax clip: a fax machine with a page coming out.
    c = Canvas(16, 16)
    c.rect(5, 1, 12, 7, fill=WHITE, outline=BLACK)
    c.hline(7, 10, 3, BLACK)
    c.hline(7, 10, 5, BLACK)
    c.rect(1, 7, 14, 14, fill=SILVER, outline=BLACK)
    c.rect(2, 8, 4, 13, fill=DARK, outline=BLACK)
    for x in (7, 9, 11):
        c.set(x, 10, BLACK)
        c.set(x, 12, BLACK)
    icons.append(c)
    # Large icons: four big pictures.
    c = Canvas(16, 16)
    for x, y in ((1, 1), (9, 1), (1, 9), (9, 9)):
        c.rect(x, y, x + 5, y + 5, fill=(0, 0, 200), outline=BLACK)
    icons.append(c)
    # Small icons: rows of small pictures with captions.
    c = Canvas(16, 16)
    for y in (2, 7, 12):
        for x in (1, 9):
            c.rect(x, y, x + 2, y + 2, fill=(0, 0, 200), outline=BLACK)
            c.hline(x + 4, x + 6, y + 1, BLACK)
    icons.append(c)
    # List: columns of small pictures with captions.
    c = Canvas(16, 16)
    for y in (1, 5, 9, 13):
        for x in (1, 9):
            c.rect(x, y, x + 1, y + 1, fill=(0, 0, 200), outline=BLACK)
            c.hline(x + 3, x + 6, y, BLACK)
    icons.append(c)
    # Details: a header and rows of columns.
    c = Canvas(16, 16)
    c.rect(0, 1, 15, 3, fill=SILVER, outline=BLACK)
    for y in (6, 9, 12):
        c.rect(1, y, 2, y + 1, fill=(0, 0, 200))
        c.hline(4, 8, y, BLACK)
        c.hline(10, 14, y, BLACK)
    icons.append(c)
    return icons


def strip(pictures, w, h):
    c = Canvas(w * len(pictures), h)
    for i, p in enumerate(pictures):
        c.blit(p, i * w, 0)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    strip([small_folder(n) for n in range(15)] + [card_file(16)], 16, 16).save_bmp(
        os.path.join(here, "SmallFolders.bmp"))
    strip([small_card(n) for n in range(15)], 16, 16).save_bmp(os.path.join(here, "SmallIcons.bmp"))
    strip([large_card(n) for n in range(15)], 32, 32).save_bmp(os.path.join(here, "LargeIcons.bmp"))
    strip(tool_pictures(), 16, 16).save_bmp(os.path.join(here, "Toolbar.bmp"))
    card_file(32).save_bmp(os.path.join(here, "Karvel.bmp"))
    for size in ICON_SIZES:
        folder = os.path.join(here, "icons", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        save_png(card_file_icon(size), os.path.join(folder, "karvel.png"))
    folder = os.path.join(here, "icons", "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "karvel.svg"), "w") as f:
        f.write(card_file_svg())


if __name__ == "__main__":
    main()
