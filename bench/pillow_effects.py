"""The photo effects, Pillow side (names as in bench/effects_bench.cpp): each recipe written with
Pillow's own operations, step by step, as a Pillow program would run it."""
import math

from PIL import Image, ImageChops, ImageDraw, ImageEnhance

LOMOGRAPH = (1.5, 0, 0, 0, 0, 1.45, 0, 0, 0, 0, 1.09, 0)
POLAROID = (1.638, -0.122, 1.016, 0, -0.062, 1.378, -0.016, 0, -0.262, -0.122, 1.383, 0)
SEPIA = (0.393, 0.769, 0.189, 0, 0.349, 0.686, 0.168, 0, 0.272, 0.534, 0.131, 0)
JITTER = (-1, -2, -1, -1, 0, 1, 1, -1, 0, -1)


def create_vignette(size):
    w, f = 200, 0.9
    m = math.sqrt(2) * w / 2
    mask = Image.new("L", (w, w))
    mask.putdata([int(255 - 0.6 * max(math.hypot(x - w / 2, y - w / 2) - w / 2 * f, 0) * 255 /
                      (m - w / 2 * f)) for y in range(w) for x in range(w)])
    return mask.resize(size, Image.BICUBIC)


def _vignette(img):
    return ImageChops.multiply(img, create_vignette(img.size).convert("RGB"))


def _brightness(img, factors):
    bands = [ImageEnhance.Brightness(b).enhance(f) for b, f in zip(img.split(), factors)]
    return Image.merge("RGB", bands)


def lomograph(img):
    img = _vignette(img.convert("RGB", LOMOGRAPH))
    return _brightness(img, (0.9, 1, 0.8))


def polaroid(img):
    img = ImageEnhance.Contrast(img.convert("RGB", POLAROID)).enhance(0.65)
    return _brightness(_vignette(img), (1.142, 0.964, 0.894))


def pointillism(img):
    out = img.copy()
    draw = ImageDraw.Draw(out)
    w, h = img.size
    colours = list(img.resize((math.ceil(w / 9), math.ceil(h / 9))).getdata())
    k = 0
    for y in range(6, h, 9):
        for x in range(6, w, 9):
            colour = colours[k]
            dx = JITTER[k % 10]
            k += 1
            dy = JITTER[k % 10]
            draw.ellipse((x + dx - 6, y + dy - 6, x + dx + 6, y + dy + 6), fill=colour)
    return out


OPS = {
    "effect_lomograph": lambda i: lomograph(i.rgb),
    "effect_polaroid": lambda i: polaroid(i.rgb),
    "effect_sepia": lambda i: i.rgb.convert("RGB", SEPIA),
    "effect_vignette": lambda i: _vignette(i.rgb),
    "effect_pointillism": lambda i: pointillism(i.rgb),
}
