#!/usr/bin/python3
"""Draws docs/sample.png, the picture the viewer opens when it is started without a file.

Run with Debian's python3-pil; the output is committed.
"""
import math
import os
from PIL import Image, ImageDraw

W, H = 960, 600
img = Image.new("RGBA", (W, H))
px = img.load()
for y in range(H):
    t = y / (H - 1)
    for x in range(W):
        # evening sky: deep blue at the top to warm orange at the horizon
        r = int(30 + 220 * t ** 1.6)
        g = int(40 + 120 * t ** 1.3)
        b = int(110 + 40 * (1 - t))
        px[x, y] = (r, g, b, 255)
d = ImageDraw.Draw(img)
d.ellipse([600, 300, 760, 460], fill=(255, 214, 120, 255))
for i, (shade, base, amp, freq) in enumerate([((58, 74, 120), 390, 60, 0.008),
                                               ((40, 52, 88), 450, 45, 0.013),
                                               ((22, 30, 52), 510, 30, 0.021)]):
    pts = [(x, base - amp * math.sin(x * freq + i) - amp / 2 * math.sin(x * freq * 2.7))
           for x in range(0, W + 1, 8)]
    d.polygon(pts + [(W, H), (0, H)], fill=shade + (255,))
# a translucent corner shows how transparency is drawn
d.rectangle([0, 0, 120, 80], fill=(255, 255, 255, 0))
img.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.png"), optimize=True)
