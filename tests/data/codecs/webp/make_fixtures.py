#!/usr/bin/python3
"""Writes the WebP fixtures with Pillow (Debian's python3-pil) and ImageMagick 6.

`pattern` is the 40 x 28 pattern of ../tiff/make_fixtures.py; `smooth` the 64 x 48 ramps the
tests draw for lossy codecs. Run from this folder.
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


EXIF = bytes.fromhex("4578696600004d4d002a00000008000101100002000000060000001a00000000"
                     "566c6d6f0000")

smooth().save("pil_lossy.webp", quality=90)
pattern("RGB").save("pil_lossless.webp", lossless=True)
pattern("RGBA").save("pil_lossless_rgba.webp", lossless=True)
pattern("RGB").save("pil_meta.webp", lossless=True, icc_profile=b"not really a profile",
                    exif=EXIF)
frames = [frame(i) for i in range(3)]
frames[0].save("pil_anim.webp", save_all=True, append_images=frames[1:], lossless=True,
               duration=[50, 100, 150], loop=2, background=(10, 20, 30, 40))

smooth().save("src_smooth.png")
subprocess.run([IM, "src_smooth.png", "-quality", "90", "im_lossy.webp"], check=True)
os.remove("src_smooth.png")
