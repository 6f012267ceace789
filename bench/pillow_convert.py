"""Mode conversion, palette, channel and histogram rows of the benchmark table, Pillow side
(names as in bench/convert_bench.cpp)."""
from PIL import Image

_palette_photo = {}


def _p(inputs):
    # Made on first use, like the C++ side: the median leaves that first run out.
    if "p" not in _palette_photo:
        _palette_photo["p"] = inputs.rgb.convert("P", palette=Image.ADAPTIVE, colors=256)
    return _palette_photo["p"]


def _put_alpha(inputs):
    # What putalpha does to an RGB image, without copying the input first.
    out = inputs.rgb.convert("RGBA")
    out.putalpha(inputs.l)
    return out


OPS = {
    "convert_rgb_l": lambda i: i.rgb.convert("L"),
    "convert_rgb_rgba": lambda i: i.rgb.convert("RGBA"),
    "convert_rgba_rgb": lambda i: i.rgba.convert("RGB"),
    "convert_p_rgb": lambda i: _p(i).convert("RGB"),
    "convert_rgb_p_adaptive": lambda i: i.rgb.convert("P", palette=Image.ADAPTIVE, colors=256),
    "convert_rgb_p_web_dither": lambda i: i.rgb.convert("P"),
    "convert_rgb_1_dither": lambda i: i.rgb.convert("1"),
    "convert_rgb_cmyk": lambda i: i.rgb.convert("CMYK"),
    "convert_rgb_ycbcr": lambda i: i.rgb.convert("YCbCr"),
    "split_rgb": lambda i: i.rgb.split()[0],
    "merge_rgb": lambda i: Image.merge("RGB", (i.l, i.l, i.l)),
    "put_alpha_rgb": _put_alpha,
    "histogram_rgb": lambda i: i.rgb.histogram(),
}
