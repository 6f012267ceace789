#!/usr/bin/python3
"""Writes the JPEG XL fixtures with libjxl's cjxl (Debian's libjxl-tools 0.7) from PNG, APNG and
JPEG files drawn with Pillow (python3-pil).

`pattern` is the 40 x 28 pattern of ../tiff/make_fixtures.py; `smooth` the 64 x 48 ramps the
tests draw for lossy codecs. Run from this folder.
"""
import math
import os
import struct
import subprocess
import zlib

from PIL import Image, ImageCms

CJXL = "/usr/bin/cjxl"


def pattern(mode, w=40, h=28):
    img = Image.new(mode, (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            rgb = ((16 * x + 8) % 256, (20 * y + 10) % 256, (7 * x + 13 * y) % 256)
            px[x, y] = rgb + ((9 * (x + y) + 15) % 256,) if mode == "RGBA" else rgb
    return img


def smooth(w=64, h=48):
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            v = (255 * x / (w - 1), 255 * y / (h - 1), 255 * (x + y) / (w + h - 2))
            px[x, y] = tuple(int(math.floor(c + 0.5)) for c in v)
    return img


def frame(i):
    """Frame i of the animation: the pattern shifted by 5 i pixels, fully opaque."""
    base = pattern("RGBA")
    img = Image.new("RGBA", base.size)
    img.paste(base.crop((5 * i, 0, 40, 28)), (0, 0))
    img.paste(base.crop((0, 0, 5 * i, 28)), (40 - 5 * i, 0))
    img.putalpha(255)
    return img


def png16(path, colour, w=40, h=28):
    """A 16-bit PNG written by hand (Pillow writes no 16-bit colour): grey samples
    1000 x + 900 y + 1, colour samples those of the grey, 257 r and 65535 - 300 (x + y)."""
    rows = b""
    for y in range(h):
        row = b"\0"
        for x in range(w):
            grey = 1000 * x + 900 * y + 1
            if colour:
                row += struct.pack(">HHH", grey, 257 * ((16 * x + 8) % 256),
                                   65535 - 300 * (x + y))
            else:
                row += struct.pack(">H", grey)
        rows += row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", w, h, 16, 2 if colour else 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def cjxl(src, dst, *args):
    subprocess.run([CJXL, src, dst, "--quiet", *args], check=True)
    os.remove(src)


# An EXIF block with Software = "Vlmo", and one with Orientation = 6 (turn 90 degrees
# clockwise to stand upright).
EXIF = bytes.fromhex("4578696600004d4d002a00000008000101100002000000060000001a00000000"
                     "566c6d6f0000")
EXIF_ORIENT6 = bytes.fromhex("4578696600004d4d002a000000080001011200030000000100060000"
                             "00000000")

pattern("RGB").save("src.png")
cjxl("src.png", "cjxl_lossless_rgb.jxl", "-d", "0")
pattern("RGBA").save("src.png")
cjxl("src.png", "cjxl_lossless_rgba.jxl", "-d", "0")
pattern("RGB").convert("L").save("src.png")
cjxl("src.png", "cjxl_lossless_l.jxl", "-d", "0")
smooth().save("src.png")
cjxl("src.png", "cjxl_lossy.jxl", "-d", "1")
png16("src.png", colour=False)
cjxl("src.png", "cjxl_grey16.jxl", "-d", "0")
png16("src.png", colour=True)
cjxl("src.png", "cjxl_rgb16.jxl", "-d", "0")

srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
# cjxl 0.7 carries no metadata from PNG files, but takes a JPEG's profile and EXIF along
# (the EXIF box Brotli-compressed).
pattern("RGB").save("src.jpg", quality=90, icc_profile=srgb, exif=EXIF)
cjxl("src.jpg", "cjxl_meta.jxl", "--lossless_jpeg=1")

frames = [frame(i) for i in range(3)]
frames[0].save("src.png", save_all=True, append_images=frames[1:], duration=[50, 100, 150],
               loop=2)
cjxl("src.png", "cjxl_anim.jxl", "-d", "0")

# A JPEG whose EXIF says Orientation 6, recompressed losslessly: cjxl puts the orientation
# into the codestream too.
pattern("RGB").save("src.jpg", quality=90, exif=EXIF_ORIENT6)
cjxl("src.jpg", "cjxl_orient6.jxl", "--lossless_jpeg=1")
