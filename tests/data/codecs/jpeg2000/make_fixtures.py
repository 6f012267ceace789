#!/usr/bin/python3
"""Writes the JPEG 2000 fixtures with Pillow (Debian's python3-pil) and ImageMagick 6.

`pattern` is the 40 x 28 pattern of ../tiff/make_fixtures.py (I;16 = 1000x + 900y + 1),
`smooth` the 64 x 48 ramps of the lossy tests. Run from this folder.
"""
import math
import os
import subprocess

from PIL import Image

IM = "/usr/bin/convert-im6.q16"


def pattern(mode, w=40, h=28):
    img = Image.new(mode, (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            r, g, b = (16 * x + 8) % 256, (20 * y + 10) % 256, (7 * x + 13 * y) % 256
            a = (9 * (x + y) + 15) % 256
            l = (10 * x + 7 * y) % 256
            px[x, y] = {"RGB": (r, g, b), "RGBA": (r, g, b, a), "L": l, "LA": (l, a),
                        "I;16": 1000 * x + 900 * y + 1}[mode]
    return img


def smooth(w=64, h=48):
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            v = (255 * x / (w - 1), 255 * y / (h - 1), 255 * (x + y) / (w + h - 2))
            px[x, y] = tuple(int(math.floor(c + 0.5)) for c in v)
    return img


pattern("RGB").save("pil_rgb.jp2")
pattern("RGBA").save("pil_rgba.jp2")
pattern("L").save("pil_l.j2k")
pattern("LA").save("pil_la.jp2")
pattern("I;16").save("pil_i16.jp2")
smooth().save("pil_lossy.jp2", irreversible=True, quality_mode="rates", quality_layers=[10])

pattern("RGB").save("src_rgb.png")
subprocess.run([IM, "src_rgb.png", "-depth", "16", "im_rgb16.jp2"], check=True)
subprocess.run([IM, "src_rgb.png", "J2K:im_rgb.j2k"], check=True)
os.remove("src_rgb.png")
