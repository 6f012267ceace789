#!/usr/bin/python3
"""Writes the TIFF fixtures with Pillow (Debian's python3-pil) and ImageMagick 6.

Every image is the same 40 x 28 pattern, which the tests compute again:
  R = (16x + 8) % 256, G = (20y + 10) % 256, B = (7x + 13y) % 256, A = (9(x + y) + 15) % 256,
  L = (10x + 7y) % 256, I;16 = 1000x + 900y + 1, F = x / 2 - y / 4,
  '1': white where (x + y) % 3 == 0, P: index (x + 2y) % 8 into PALETTE.
Run from this folder.
"""
import os
import subprocess

from PIL import Image

W, H = 40, 28
IM = "/usr/bin/convert-im6.q16"
PALETTE = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 0, 255, 0, 255, 255,
           128, 128, 128]


def pattern(mode):
    img = Image.new(mode, (W, H))
    px = img.load()
    for y in range(H):
        for x in range(W):
            r, g, b = (16 * x + 8) % 256, (20 * y + 10) % 256, (7 * x + 13 * y) % 256
            a = (9 * (x + y) + 15) % 256
            if mode == "RGB":
                px[x, y] = (r, g, b)
            elif mode == "RGBA":
                px[x, y] = (r, g, b, a)
            elif mode == "CMYK":
                px[x, y] = (r, g, b, a)
            elif mode == "L":
                px[x, y] = (10 * x + 7 * y) % 256
            elif mode == "LA":
                px[x, y] = ((10 * x + 7 * y) % 256, a)
            elif mode == "I;16":
                px[x, y] = 1000 * x + 900 * y + 1
            elif mode == "F":
                px[x, y] = x / 2 - y / 4
            elif mode == "1":
                px[x, y] = 255 if (x + y) % 3 == 0 else 0
            elif mode == "P":
                px[x, y] = (x + 2 * y) % 8
    if mode == "P":
        img.putpalette(PALETTE)
    return img


def im(args, out):
    subprocess.run([IM] + args + [out], check=True)


# Pillow
pattern("RGB").save("pil_rgb.tif")
pattern("RGB").save("pil_rgb_lzw.tif", compression="tiff_lzw", dpi=(300, 150))
pattern("RGB").save("pil_rgb_deflate.tif", compression="tiff_adobe_deflate")
pattern("RGB").save("pil_rgb_packbits.tif", compression="packbits")
pattern("RGB").save("pil_rgb_jpeg.tif", compression="jpeg", quality=90)
pattern("RGBA").save("pil_rgba.tif")
pattern("CMYK").save("pil_cmyk.tif")
pattern("L").save("pil_l.tif")
pattern("LA").save("pil_la.tif")
pattern("I;16").save("pil_i16.tif")
pattern("F").save("pil_f.tif")
pattern("1").save("pil_1_g4.tif", compression="group4")
pattern("P").save("pil_p.tif")
exif = Image.Exif()
exif.load(open("../../metadata/pillow_exif.bin", "rb").read())
pattern("RGB").save("pil_exif.tif", exif=exif)
pattern("RGB").save("pil_pages.tif", save_all=True,
                    append_images=[pattern("L"), pattern("1")])

# ImageMagick, from PNG sources
pattern("RGB").save("src_rgb.png")
pattern("RGBA").save("src_rgba.png")
pattern("L").save("src_l.png")
pattern("1").save("src_1.png")
im(["src_l.png", "-define", "quantum:polarity=min-is-white"], "im_l_miniswhite.tif")
im(["src_1.png", "-type", "bilevel", "-depth", "1", "-define", "quantum:polarity=min-is-white"],
   "im_1_miniswhite.tif")
im(["src_rgba.png", "-define", "tiff:alpha=associated"], "im_rgba_assoc.tif")
im(["src_rgb.png", "-define", "tiff:tile-geometry=16x16"], "im_rgb_tiled.tif")
im(["src_rgb.png", "-interlace", "plane"], "im_rgb_planar.tif")
im(["src_rgb.png", "-depth", "16"], "im_rgb16.tif")
im(["src_rgb.png", "-define", "quantum:format=floating-point", "-depth", "32"], "im_rgb_float.tif")
im(["src_rgb.png", "-compress", "jpeg", "-quality", "92"], "im_rgb_jpeg.tif")
im(["src_rgb.png", "-colorspace", "Lab"], "im_lab.tif")
for f in ["src_rgb.png", "src_rgba.png", "src_l.png", "src_1.png"]:
    os.remove(f)
