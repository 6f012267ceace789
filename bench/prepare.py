#!/usr/bin/python3
"""Decodes the benchmark photo once into raw pixels, so no measurement includes decoding.

    prepare.py PHOTO.jpg OUTDIR [--crop WxH]  ->  OUTDIR/photo.{rgb,rgba,l,size}

--crop keeps only the centre WxH of the photo (bench/run-parity compares results on a smaller
piece, which is quicker and still a real photo at full detail). The RGBA copy gets an alpha ramp (opaque on the left, fading to the right) so premultiplied
paths do real work.
"""
import os
import sys

from PIL import Image


def main():
    src, out = sys.argv[1], sys.argv[2]
    im = Image.open(src).convert("RGB")
    if len(sys.argv) > 4 and sys.argv[3] == "--crop":
        cw, ch = (int(v) for v in sys.argv[4].split("x"))
        left, top = (im.width - cw) // 2, (im.height - ch) // 2
        im = im.crop((left, top, left + cw, top + ch))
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
