#!/usr/bin/python3
"""Writes colour cursors, their image data laid out byte by byte as Windows stores it (a
BITMAPINFOHEADER of double height, a colour table for 4 and 8 bits, the XOR pixels and the AND
mask, rows bottom-up) or as a PNG; and ImageMagick's reading of each as PNG, which the tests
compare with ours. Run from this folder.

Every cursor is 16 x 16 with its hot spot at (3, 5); the AND mask is set (transparent) where
(x * y) % 5 == 1; colour c of pixel x, y is (16x + 40c, 16y, 8(x + y)) before the palette."""
import io
import struct
import subprocess

from PIL import Image

W = H = 16
IM = "/usr/bin/convert-im6.q16"


def colour(x, y):
    return ((16 * x) % 256, (16 * y) % 256, (8 * (x + y)) % 256)


def transparent(x, y):
    return (x * y) % 5 == 1


def and_mask():
    out = b""
    for y in reversed(range(H)):
        bits = 0
        for x in range(W):
            bits = bits << 1 | transparent(x, y)
        out += struct.pack(">H", bits) + b"\0\0"  # rows padded to 32 bits
    return out


def dib(bpp):
    palette = b""
    if bpp <= 8:
        n = 1 << bpp
        entries = [((17 * i) % 256, (255 - 9 * i) % 256, (5 * i) % 256) for i in range(n)]
        palette = b"".join(bytes([b, g, r, 0]) for r, g, b in entries)
    rows = b""
    for y in reversed(range(H)):
        row = bytearray()
        for x in range(W):
            r, g, b = colour(x, y)
            if bpp == 4:
                if x % 2 == 0:
                    row.append(((x + y) % 16) << 4)
                else:
                    row[-1] |= (x + 2 * y) % 16
            elif bpp == 8:
                row.append((x * 16 + y) % 256)
            elif bpp == 24:
                row += bytes([b, g, r])
            else:
                row += bytes([b, g, r, 255 if (x + y) % 4 else 128])
        row += bytes(-len(row) % 4)
        rows += bytes(row)
    header = struct.pack("<IiiHHIIiiII", 40, W, 2 * H, 1, bpp, 0, 0, 0, 0, 0, 0)
    return header + palette + rows + and_mask()


def png():
    img = Image.new("RGBA", (W, H))
    for y in range(H):
        for x in range(W):
            img.putpixel((x, y), colour(x, y) + (0 if transparent(x, y) else 200,))
    out = io.BytesIO()
    img.save(out, "PNG")
    return out.getvalue()


def cursor(data):
    entry = struct.pack("<BBBBHHII", W, H, 0, 0, 3, 5, len(data), 22)
    return struct.pack("<HHH", 0, 2, 1) + entry + data


for name, data in [("cur_4bit", dib(4)), ("cur_8bit", dib(8)), ("cur_24bit", dib(24)),
                   ("cur_32bit", dib(32)), ("cur_png", png())]:
    with open(name + ".cur", "wb") as f:
        f.write(cursor(data))
    subprocess.run([IM, name + ".cur", "png32:" + name + ".png"], check=True)
