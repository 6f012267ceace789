"""Point, blend, tone and drawing rows of the benchmark table, Pillow side (names as in
bench/point_bench.cpp)."""
import math

from PIL import Image, ImageChops, ImageDraw, ImageEnhance, ImageOps


def _circles(inputs):
    out = inputs.rgb.copy()
    draw = ImageDraw.Draw(out)
    for y in range(6, out.height, 9):
        for x in range(6, out.width, 9):
            draw.ellipse((x - 6, y - 6, x + 6, y + 6), fill=(x & 255, y & 255, 0))
    return out


def _round(x):
    """Halves away from zero, as the C++ side's make_lut rounds (Python's round() takes halves to
    even, which would make 45 * 0.9 = 40.5 a different table entry)."""
    return math.floor(x + 0.5) if x >= 0 else -math.floor(0.5 - x)


_lut = [min(255, max(0, _round(v * 1.2 - 10))) for v in range(256)]
_bands = ([_round(v * 0.9) for v in range(256)] + list(range(256)) +
          [_round(v * 0.8) for v in range(256)])

OPS = {
    "point_rgb": lambda i: i.rgb.point(_lut * 3),
    "point_rgb_bands": lambda i: i.rgb.point(_bands),
    "invert_rgb": lambda i: ImageOps.invert(i.rgb),
    "posterize_rgb": lambda i: ImageOps.posterize(i.rgb, 3),
    "solarize_rgb": lambda i: ImageOps.solarize(i.rgb, 128),
    "autocontrast_rgb": lambda i: ImageOps.autocontrast(i.rgb, cutoff=2),
    "equalize_rgb": lambda i: ImageOps.equalize(i.rgb),
    "blend_rgb": lambda i: Image.blend(i.rgb, i.rgb, 0.3),
    "multiply_rgb": lambda i: ImageChops.multiply(i.rgb, i.rgb),
    "composite_rgb_l": lambda i: Image.composite(i.rgb, i.rgb, i.l),
    "alpha_composite_rgba": lambda i: Image.alpha_composite(i.rgba, i.rgba),
    "alpha_composite_over_opaque": lambda i: Image.alpha_composite(
        Image.new("RGBA", i.rgba.size, (68, 68, 68, 255)), i.rgba),
    "brightness_rgb": lambda i: ImageEnhance.Brightness(i.rgb).enhance(1.3),
    "contrast_rgb": lambda i: ImageEnhance.Contrast(i.rgb).enhance(0.65),
    "color_rgb": lambda i: ImageEnhance.Color(i.rgb).enhance(1.5),
    "sharpness_rgb": lambda i: ImageEnhance.Sharpness(i.rgb).enhance(2.0),
    "circles_rgb": _circles,
}
