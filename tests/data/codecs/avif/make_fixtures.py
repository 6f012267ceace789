#!/usr/bin/python3
"""Writes the AVIF fixtures with ImageMagick 6 (through libheif) and avifenc; Pillow 9.4 has no
AVIF, and ImageMagick 6 writes no alpha plane, so alpha is tested by our own round trips.

`smooth` is the 64 x 48 ramp image the tests draw for lossy codecs (alpha 255 - 200 x / 63).
Run from this folder.
"""
import math
import os
import subprocess

from PIL import Image

IM = "/usr/bin/convert-im6.q16"


def smooth(mode, w=64, h=48):
    img = Image.new(mode, (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            v = [255 * x / (w - 1), 255 * y / (h - 1), 255 * (x + y) / (w + h - 2)]
            if mode == "RGBA":
                v.append(255 - 200 * x / (w - 1))
            px[x, y] = tuple(int(math.floor(c + 0.5)) for c in v)
    return img


smooth("RGB").save("src_rgb.png")
subprocess.run([IM, "src_rgb.png", "-quality", "90", "im_rgb.avif"], check=True)
# HEVC-coded HEIF, which the AVIF reader must leave alone.
subprocess.run([IM, "src_rgb.png", "-quality", "50", "im_rgb.heic"], check=True)
os.remove("src_rgb.png")

# A three-frame image sequence from avifenc (libavif's tool, not our writer): 32 x 24, 100 ms
# a frame, a red, a green and a blue frame with a darker band that moves down.
frames = []
for i, colour in enumerate([(220, 40, 40), (40, 200, 60), (40, 60, 220)]):
    img = Image.new("RGB", (32, 24), colour)
    for y in range(8 * i, 8 * i + 8):
        for x in range(32):
            img.putpixel((x, y), tuple(c // 3 for c in colour))
    name = "seq%d.png" % i
    img.save(name)
    frames.append(name)
subprocess.run(["/usr/bin/avifenc", "-s", "8", "--min", "10", "--max", "20", "--timescale", "1000",
                "--duration", "100"] + frames + ["-o", "sequence.avif"], check=True,
               stdout=subprocess.DEVNULL)
for name in frames:
    os.remove(name)
