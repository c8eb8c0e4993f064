#!/usr/bin/env python3
"""Screenshots of the GUI tests: 24-bit BMP files (as gui_driver saves them) to PNG.

  bmp_to_png.py IN.bmp OUT.png
  bmp_to_png.py --count-colour RRGGBB IN.bmp   exit 0 when at least 20 pixels have that colour
"""
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        row = data[offset + src * stride: offset + src * stride + width * 3]
        rows.append(bytes(b for i in range(0, len(row), 3) for b in (row[i + 2], row[i + 1], row[i])))
    return width, abs(height), rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    open(path, "wb").write(png)


if sys.argv[1] == "--count-colour":
    want = bytes.fromhex(sys.argv[2])
    _, _, rows = read_bmp(sys.argv[3])
    count = sum(1 for row in rows for i in range(0, len(row), 3) if row[i:i + 3] == want)
    print(f"{count} pixels of #{sys.argv[2]}")
    sys.exit(0 if count >= 20 else 1)
width, height, rows = read_bmp(sys.argv[1])
write_png(sys.argv[2], width, height, rows)
