#!/usr/bin/python3
"""Decodes the benchmark photo once into raw pixels, so no measurement includes decoding.

    prepare.py PHOTO.jpg OUTDIR  ->  OUTDIR/photo.{rgb,rgba,l,size}

The RGBA copy gets an alpha ramp (opaque on the left, fading to the right) so premultiplied
paths do real work.
"""
import os
import sys

from PIL import Image


def main():
    src, out = sys.argv[1], sys.argv[2]
    im = Image.open(src).convert("RGB")
    w, h = im.size
    alpha = Image.linear_gradient("L").rotate(90).resize((w, h))
    rgba = im.copy()
    rgba.putalpha(alpha)
    for ext, img in (("rgb", im), ("rgba", rgba), ("l", im.convert("L"))):
        with open(os.path.join(out, "photo." + ext), "wb") as f:
            f.write(img.tobytes())
    with open(os.path.join(out, "photo.size"), "w") as f:
        f.write(f"{w} {h}\n")


if __name__ == "__main__":
    main()
