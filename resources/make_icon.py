#!/usr/bin/python3
"""Draws the program icon, resources/velumo.ico: a framed photo with hills and a sun.

Run with Debian's python3-pil; the output is committed, so a build never needs Python.
"""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [16, 24, 32, 48, 64, 256]


def draw(size):
    s = size * 4  # draw large, then shrink for smooth edges
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = s // 16
    r = s // 8
    d.rounded_rectangle([m, m, s - m - 1, s - m - 1], radius=r, fill=(33, 92, 168, 255))
    inner = [m + s // 10, m + s // 10, s - m - s // 10 - 1, s - m - s // 10 - 1]
    d.rounded_rectangle(inner, radius=r // 2, fill=(160, 210, 245, 255))
    x0, y0, x1, y1 = inner
    w, h = x1 - x0, y1 - y0
    # the sun
    cx, cy, cr = x0 + w * 0.70, y0 + h * 0.30, w * 0.12
    d.ellipse([cx - cr, cy - cr, cx + cr, cy + cr], fill=(255, 200, 40, 255))
    # two hills, clipped to the inner frame
    hills = Image.new("L", (s, s), 0)
    hd = ImageDraw.Draw(hills)
    hd.polygon([(x0, y1), (x0, y0 + h * 0.62), (x0 + w * 0.35, y0 + h * 0.40),
                (x0 + w * 0.62, y0 + h * 0.70), (x0 + w * 0.80, y0 + h * 0.55),
                (x1, y0 + h * 0.72), (x1, y1)], fill=255)
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle(inner, radius=r // 2, fill=255)
    green = Image.new("RGBA", (s, s), (46, 139, 87, 255))
    img.paste(green, (0, 0), Image.composite(hills, Image.new("L", (s, s), 0), mask))
    return img.resize((size, size), Image.LANCZOS)


def main():
    images = [draw(n) for n in SIZES]
    images[-1].save(os.path.join(HERE, "velumo.ico"), sizes=[(n, n) for n in SIZES],
                    append_images=images[:-1])


if __name__ == "__main__":
    main()
