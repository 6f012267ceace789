#!/usr/bin/python3
"""Writes the reference outputs of the resampling, kernel and blur tests.

Run with a Python that has Pillow (Debian's /usr/bin/python3 with python3-pil 9.4):
    /usr/bin/python3 tests/imaging/data/make_reference.py
Every file is raw pixel bytes, rows top to bottom, no header; the tests know the sizes.
The input is a small deterministic picture with smooth ramps, hard edges and an alpha channel
that runs from fully transparent to opaque, so filters meet every kind of neighbourhood.
"""
import os
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 31, 23


def source_rgba():
    im = Image.new("RGBA", (W, H))
    px = im.load()
    for y in range(H):
        for x in range(W):
            r = (x * 255) // (W - 1)
            g = (y * 255) // (H - 1)
            b = 255 if (x // 4 + y // 4) % 2 else (x * y * 7) % 256
            a = 0 if x < 3 else (255 if x > 25 else ((x + 2 * y) * 9) % 256)
            px[x, y] = (r, g, b, a)
    return im


def source(mode):
    rgba = source_rgba()
    if mode == "RGBA":
        return rgba
    if mode == "RGB":
        return rgba.convert("RGB")
    if mode == "L":
        return rgba.convert("L")
    if mode == "LA":
        return rgba.convert("LA")
    if mode == "CMYK":
        r, g, b, a = rgba.split()
        return Image.merge("CMYK", (r, g, b, a))
    raise ValueError(mode)


def save(sub, name, im):
    os.makedirs(os.path.join(HERE, sub), exist_ok=True)
    with open(os.path.join(HERE, sub, name + ".raw"), "wb") as f:
        f.write(im.tobytes())


FILTERS = {
    "nearest": Image.NEAREST,
    "box": Image.BOX,
    "bilinear": Image.BILINEAR,
    "hamming": Image.HAMMING,
    "bicubic": Image.BICUBIC,
    "lanczos": Image.LANCZOS,
}
RESIZE_SIZES = [(12, 9), (47, 35)]
RESIZE_BOX = (3.5, 2.25, 20.75, 15.0)

KERNELS = {
    "blur": ImageFilter.BLUR,
    "contour": ImageFilter.CONTOUR,
    "detail": ImageFilter.DETAIL,
    "edge_enhance": ImageFilter.EDGE_ENHANCE,
    "edge_enhance_more": ImageFilter.EDGE_ENHANCE_MORE,
    "emboss": ImageFilter.EMBOSS,
    "find_edges": ImageFilter.FIND_EDGES,
    "sharpen": ImageFilter.SHARPEN,
    "smooth": ImageFilter.SMOOTH,
    "smooth_more": ImageFilter.SMOOTH_MORE,
}


def main():
    for mode in ("L", "LA", "RGB", "RGBA", "CMYK"):
        save("input", mode, source(mode))
    for mode in ("L", "LA", "RGB", "RGBA"):
        im = source(mode)
        for fname, f in FILTERS.items():
            for w, h in RESIZE_SIZES:
                save("resize", f"{mode}_{fname}_{w}x{h}", im.resize((w, h), f))
            if mode == "RGB":
                save("resize", f"{mode}_{fname}_box_9x11", im.resize((9, 11), f, RESIZE_BOX))
    for mode in ("L", "RGB", "CMYK"):
        im = source(mode)
        for kname, k in KERNELS.items():
            save("filter", f"{mode}_{kname}", im.filter(k))
    for mode in ("L", "RGB", "RGBA"):
        im = source(mode)
        for r in (0.5, 2.5, 5.0):
            save("blur", f"{mode}_gaussian_{r}", im.filter(ImageFilter.GaussianBlur(r)))
            save("blur", f"{mode}_box_{r}", im.filter(ImageFilter.BoxBlur(r)))
        save("blur", f"{mode}_unsharp_2_150_3", im.filter(ImageFilter.UnsharpMask(2, 150, 3)))
        save("blur", f"{mode}_unsharp_1.5_400_0", im.filter(ImageFilter.UnsharpMask(1.5, 400, 0)))


if __name__ == "__main__":
    main()
