#!/usr/bin/env python3
"""Makes the program's image files: the icon and the two bitmaps.

    appicon.ico     icon 101: 16, 32, 48, 64 and 128 pixels, 32-bit colour,
                    a white script monogram on a blue square
    bandimages.bmp  bitmap 3: 200 x 20, 24-bit, a horizontal gradient from
                    dark blue at the left to light blue at the right
    toolbar.bmp     bitmap 111: 240 x 15, 16 colours, sixteen-pixel images;
                    the first four show two overlapping capitals, one red and
                    one blue, on a light grey-blue ground: PD, LV, UB, PB

The output is a pure function of this script, so the committed files can be
checked against it:  makeimages.py [--check] [folder]  (default: this folder).
Only the standard library is used.
"""

import math
import os
import struct
import sys

ICON_SIZES = (16, 32, 48, 64, 128)

# Script "N" as cubic curves in a unit square (y grows downwards): a lead-in,
# the rising left stroke, the falling diagonal, the rising right stroke and a
# small flourish.
MONOGRAM = (
    ((0.12, 0.70), (0.13, 0.82), (0.18, 0.85), (0.21, 0.77)),
    ((0.21, 0.77), (0.25, 0.50), (0.28, 0.25), (0.36, 0.22)),
    ((0.36, 0.22), (0.44, 0.20), (0.50, 0.60), (0.60, 0.76)),
    ((0.60, 0.76), (0.67, 0.86), (0.70, 0.40), (0.74, 0.24)),
    ((0.74, 0.24), (0.76, 0.15), (0.87, 0.13), (0.85, 0.22)),
)

ICON_TOP = (40, 100, 210)
ICON_BOTTOM = (16, 56, 150)
WHITE = (255, 255, 255)

BAND_LEFT = (0, 0, 112)
BAND_RIGHT = (168, 208, 255)

# The toolbar's 16-colour palette: only the first three are drawn with.
TOOLBAR_PALETTE = (
    (200, 210, 226),  # 0 light grey-blue ground
    (210, 20, 20),  # 1 red letter
    (20, 40, 200),  # 2 blue letter
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (128, 128, 128),
    (0, 255, 0), (255, 255, 0), (0, 255, 255), (255, 255, 255),
)

GLYPHS = {
    "P": ("#####.", "##..##", "##..##", "##..##", "#####.",
          "##....", "##....", "##....", "##...."),
    "D": ("####..", "##.##.", "##..##", "##..##", "##..##",
          "##..##", "##..##", "##.##.", "####.."),
    "L": ("##....", "##....", "##....", "##....", "##....",
          "##....", "##....", "##....", "######"),
    "V": ("##..##", "##..##", "##..##", "##..##", "##..##",
          ".####.", ".####.", "..##..", "..##.."),
    "U": ("##..##", "##..##", "##..##", "##..##", "##..##",
          "##..##", "##..##", "##..##", ".####."),
    "B": ("#####.", "##..##", "##..##", "##.##.", "####..",
          "##.##.", "##..##", "##..##", "#####."),
}

# In toolbar order: Packs For Dispatch, Loading Report (validation),
# Bins After Storage (bin update), Physical Balance.
TOOLBAR_LETTERS = ("PD", "LV", "UB", "PB")
RED_AT = (3, 1)
BLUE_AT = (7, 5)


def bezier(curve, t):
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = curve
    u = 1.0 - t
    a, b, c, d = u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t
    return a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3


def monogram_coverage(size, ss=4):
    """Share of each pixel covered by the monogram's pen, 0.0 to 1.0."""
    n = size * ss
    radius = max(0.07 * n, 0.9 * ss)
    grid = bytearray(n * n)
    for curve in MONOGRAM:
        steps = max(8, int(n / (radius / 3)))
        for i in range(steps + 1):
            x, y = bezier(curve, i / steps)
            stamp_disc(grid, n, x * n, y * n, radius)
    cover = []
    for py in range(size):
        row = []
        for px in range(size):
            total = 0
            for sy in range(ss):
                start = (py * ss + sy) * n + px * ss
                total += sum(grid[start:start + ss])
            row.append(total / (ss * ss))
        cover.append(row)
    return cover


def stamp_disc(grid, n, cx, cy, r):
    for y in range(max(0, int(cy - r)), min(n, int(cy + r) + 1)):
        dy = y + 0.5 - cy
        if dy * dy > r * r:
            continue
        dx = math.sqrt(r * r - dy * dy)
        x0, x1 = max(0, int(cx - dx + 0.5)), min(n - 1, int(cx + dx - 0.5))
        if x1 >= x0:
            grid[y * n + x0:y * n + x1 + 1] = b"\x01" * (x1 - x0 + 1)


def mix(a, b, share):
    return tuple(int(round(p + (q - p) * share)) for p, q in zip(a, b))


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask.

    | field        | value                       |
    |--------------|-----------------------------|
    | biWidth      | size                        |
    | biHeight     | 2 x size (colour + mask)    |
    | biBitCount   | 32                          |
    | pixels       | size x size x 4, bottom-up  |
    | AND mask     | 1 bit a pixel, rows of 4n   |
    """
    cover = monogram_coverage(size)
    pixels = bytearray()
    for y in reversed(range(size)):
        ground = mix(ICON_TOP, ICON_BOTTOM, y / max(1, size - 1))
        for x in range(size):
            r, g, b = mix(ground, WHITE, cover[y][x])
            pixels += bytes((b, g, r, 255))
    mask_row = (size + 31) // 32 * 4
    mask = bytes(mask_row * size)  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + mask


def make_icon():
    """ICONDIR, one 16-byte ICONDIRENTRY per image, then the images."""
    images = [icon_image(s) for s in ICON_SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(ICON_SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def bmp_file(width, height, bits, rows, palette=()):
    """BITMAPFILEHEADER, BITMAPINFOHEADER, palette, rows given top-down."""
    stride = (width * bits + 31) // 32 * 4
    data = b"".join(row.ljust(stride, b"\0") for row in reversed(rows))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0,
                       len(data), 2835, 2835, len(palette), 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + table + data


def make_band_images():
    width, height = 200, 20
    row = bytearray()
    for x in range(width):
        r, g, b = mix(BAND_LEFT, BAND_RIGHT, x / (width - 1))
        row += bytes((b, g, r))
    return bmp_file(width, height, 24, [bytes(row)] * height)


def make_toolbar():
    width, height = 240, 15
    index = [[0] * width for _ in range(height)]
    for image, letters in enumerate(TOOLBAR_LETTERS):
        left = image * 16
        draw_glyph(index, left + RED_AT[0], RED_AT[1], letters[0], 1)
        draw_glyph(index, left + BLUE_AT[0], BLUE_AT[1], letters[1], 2)
    rows = []
    for line in index:
        packed = bytes((line[x] << 4) | line[x + 1] for x in range(0, width, 2))
        rows.append(packed)
    return bmp_file(width, height, 4, rows, TOOLBAR_PALETTE)


def draw_glyph(index, x0, y0, letter, colour):
    for dy, line in enumerate(GLYPHS[letter]):
        for dx, mark in enumerate(line):
            if mark == "#":
                index[y0 + dy][x0 + dx] = colour


def all_images():
    return {
        "appicon.ico": make_icon(),
        "bandimages.bmp": make_band_images(),
        "toolbar.bmp": make_toolbar(),
    }


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    folder = rest[0] if rest else os.path.dirname(os.path.abspath(__file__))
    stale = []
    for name, data in all_images().items():
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    for name in stale:
        print(f"{name} differs from what makeimages.py makes", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
