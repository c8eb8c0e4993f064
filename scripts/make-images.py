#!/usr/bin/env python3
"""Draws the module's icon and dialog bitmap and writes them as src/resources/zubsfx.ico and
src/resources/zubsfx.bmp. Both are 8-bit palette images so that every Windows version shows them
and the module stays small. Run it again after changing the drawing; the output is deterministic.

    scripts/make-images.py [OUTPUT_DIR]
"""
import os
import struct
import sys

# The bitmap fills the start dialog's picture static (61 x 186 dialog units at the usual
# 6 x 13 pixel base units of an 8-point "MS Sans Serif").
BMP_W, BMP_H = 92, 302
ICO_SIZE = 32

GRADIENT = 192  # palette entries 0..191: the background gradient
INK = {  # fixed colours after the gradient
    "white": (255, 255, 255),
    "box_top": (247, 214, 148),
    "box_left": (214, 165, 90),
    "box_right": (173, 123, 57),
    "edge": (82, 52, 20),
    "tape": (140, 90, 40),
    "arrow": (70, 190, 90),
    "arrow_edge": (20, 100, 40),
    "shadow": (10, 30, 70),
}


def palette():
    pal = []
    top, bottom = (16, 48, 120), (110, 170, 225)
    for i in range(GRADIENT):
        t = i / (GRADIENT - 1)
        pal.append(tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    names = {}
    for name, rgb in INK.items():
        names[name] = len(pal)
        pal.append(rgb)
    while len(pal) < 256:
        pal.append((0, 0, 0))
    return pal, names


class Canvas:
    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def polygon(self, pts, c):
        """Fills a convex or simple polygon by scanlines (pixel centres)."""
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            t = i / steps
            self.put(int(round(x0 + (x1 - x0) * t)), int(round(y0 + (y1 - y0) * t)), c)

    def outline(self, pts, c):
        for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
            self.line(x0, y0, x1, y1, c)


def draw_box(cv, ink, cx, top, s, shadow=False):
    """A parcel seen from above and the side; s is the half width of the box in pixels."""
    h = s // 2  # depth of the top face
    d = s  # height of the side faces
    if shadow:
        ox, oy = 10, 5
        cv.polygon([(cx + ox, top + d + oy), (cx + s + ox, top + h + d + oy),
                    (cx + ox, top + 2 * h + d + oy), (cx - s + ox, top + h + d + oy)], ink["shadow"])
    top_face = [(cx, top), (cx + s, top + h), (cx, top + 2 * h), (cx - s, top + h)]
    left_face = [(cx - s, top + h), (cx, top + 2 * h), (cx, top + 2 * h + d), (cx - s, top + h + d)]
    right_face = [(cx, top + 2 * h), (cx + s, top + h), (cx + s, top + h + d), (cx, top + 2 * h + d)]
    cv.polygon(top_face, ink["box_top"])
    cv.polygon(left_face, ink["box_left"])
    cv.polygon(right_face, ink["box_right"])
    cv.line(cx - s // 2, top + h // 2, cx + s // 2, top + h + h // 2, ink["tape"])
    for face in (top_face, left_face, right_face):
        cv.outline(face, ink["edge"])


def draw_arrow(cv, ink, cx, top, w, length):
    shaft = w // 3
    head = w // 2
    pts = [(cx - shaft, top), (cx + shaft, top), (cx + shaft, top + length - head),
           (cx + head, top + length - head), (cx, top + length),
           (cx - head, top + length - head), (cx - shaft, top + length - head)]
    cv.polygon(pts, ink["arrow"])
    cv.outline(pts, ink["arrow_edge"])


def make_bitmap():
    pal, ink = palette()
    cv = Canvas(BMP_W, BMP_H)
    for y in range(BMP_H):
        g = y * (GRADIENT - 1) // (BMP_H - 1)
        for x in range(BMP_W):
            cv.px[y][x] = g
    # a few soft diagonal stripes in the lower half
    for k in range(6):
        y0 = 170 + k * 22
        cv.line(0, y0, BMP_W - 1, y0 - 40, min(GRADIENT - 1, y0 * (GRADIENT - 1) // (BMP_H - 1) + 18))
    draw_arrow(cv, ink, BMP_W // 2, 28, 30, 40)
    draw_box(cv, ink, BMP_W // 2, 78, 34, shadow=True)
    return bmp_bytes(cv, pal)


def bmp_bytes(cv, pal):
    stride = (cv.w + 3) & ~3
    rows = b"".join(bytes(cv.px[y]) + b"\0" * (stride - cv.w) for y in reversed(range(cv.h)))
    info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 8, 0, len(rows), 3780, 3780, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in pal)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return header + info + colours + rows


def make_icon():
    pal, ink = palette()
    n = ICO_SIZE
    cv = Canvas(n, n, fill=None)  # None = transparent
    draw_box(cv, ink, 16, 9, 12)
    draw_arrow(cv, ink, 16, 0, 12, 13)
    xor_rows, and_rows = [], []
    mask_stride = ((n + 31) // 32) * 4
    for y in reversed(range(n)):
        row = cv.px[y]
        xor_rows.append(bytes(0 if c is None else c for c in row))
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (mask_stride * 8 - 1 - x)
        and_rows.append(bits.to_bytes(mask_stride, "big"))
    xor, mask = b"".join(xor_rows), b"".join(and_rows)
    info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in pal)
    image = info + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", n, n, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources")
    with open(os.path.join(out, "zubsfx.bmp"), "wb") as f:
        f.write(make_bitmap())
    with open(os.path.join(out, "zubsfx.ico"), "wb") as f:
        f.write(make_icon())


if __name__ == "__main__":
    main()
