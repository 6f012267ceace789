#!/usr/bin/python3
"""Writes the fixtures of the small in-house codecs (ICO, ICNS, PCX, PPM, SGI, TGA, XBM, IM,
MSP, BLP, DDS, PSD) with Pillow (Debian's python3-pil 9.4) and ImageMagick 6, one folder per
format. Every image is the 40 x 28 pattern that tests/imaging/codecs/pattern_image.h draws:
  R = (16x + 8) % 256, G = (20y + 10) % 256, B = (7x + 13y) % 256, A = (9(x + y) + 15) % 256,
  L = (10x + 7y) % 256, '1': white where (x + y) % 3 == 0, P: index (x + 2y) % 8 into PALETTE.
Run from this folder; the outputs are committed.
"""
import os
import subprocess

from PIL import Image

W, H = 40, 28
IM = "/usr/bin/convert-im6.q16"
PALETTE = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 0, 255, 0, 255, 255,
           128, 128, 128]
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)


def pattern(mode, w=W, h=H):
    img = Image.new(mode, (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            r, g, b = (16 * x + 8) % 256, (20 * y + 10) % 256, (7 * x + 13 * y) % 256
            a = (9 * (x + y) + 15) % 256
            lum = (10 * x + 7 * y) % 256
            px[x, y] = {
                "RGB": (r, g, b), "RGBA": (r, g, b, a), "CMYK": (r, g, b, a), "L": lum,
                "LA": (lum, a), "1": 255 if (x + y) % 3 == 0 else 0, "P": (x + 2 * y) % 8,
            }[mode]
    if mode == "P":
        img.putpalette(PALETTE)
    return img


def path(fmt, name):
    folder = os.path.join(OUT, fmt)
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def pil(fmt, name, img, **options):
    img.save(path(fmt, name), **options)


def magick(fmt, name, src_mode, *args):
    src = path(fmt, "_src.png")
    pattern(src_mode).save(src)
    subprocess.run([IM, src, *args, path(fmt, name)], check=True)
    os.remove(src)


# ICO: Pillow's PNG entries at three sizes, ImageMagick's BMP entries.
big = pattern("RGBA", 48, 48)
pil("ico", "pil_png.ico", big, sizes=[(16, 16), (32, 32), (48, 48)])
pil("ico", "pil_bmp.ico", big, sizes=[(16, 16), (32, 32), (48, 48)], bitmap_format="bmp")
magick("ico", "im_rgba.ico", "RGBA")
magick("ico", "im_p.ico", "P")
# ICNS, put together here: Pillow writes every size up to 1024 (megabytes). A classic 16 x 16
# RLE entry with its 8-bit mask, a 32 x 32 PNG entry and a 16 x 16 @2x PNG entry.
def icns_rle(channel):
    out, i = bytearray(), 0
    while i < len(channel):
        run = 1
        while i + run < len(channel) and run < 130 and channel[i + run] == channel[i]:
            run += 1
        if run >= 3:
            out += bytes([run + 125, channel[i]])
            i += run
        else:
            lit = channel[i:i + min(128, len(channel) - i)][:2]
            out += bytes([len(lit) - 1]) + bytes(lit)
            i += len(lit)
    return bytes(out)


def icns_file():
    import io
    import struct
    small = pattern("RGBA", 16, 16)
    rgb = b"".join(icns_rle(bytes(small.getchannel(c).tobytes())) for c in "RGB")
    entries = [(b"is32", rgb), (b"s8mk", small.getchannel("A").tobytes())]
    for kind, size in ((b"icp5", 32), (b"ic11", 32)):
        buf = io.BytesIO()
        pattern("RGBA", size, size).save(buf, "PNG")
        entries.append((kind, buf.getvalue()))
    body = b"".join(k + struct.pack(">I", len(d) + 8) + d for k, d in entries)
    with open(path("icns", "mixed.icns"), "wb") as f:
        f.write(b"icns" + struct.pack(">I", len(body) + 8) + body)


icns_file()
# PCX
for mode in ("1", "L", "P", "RGB"):
    pil("pcx", "pil_%s.pcx" % mode.lower(), pattern(mode))
magick("pcx", "im_rgb.pcx", "RGB")
magick("pcx", "im_p.pcx", "P", "-type", "Palette")
# PPM family
pil("ppm", "pil_1.pbm", pattern("1"))
pil("ppm", "pil_l.pgm", pattern("L"))
pil("ppm", "pil_rgb.ppm", pattern("RGB"))
magick("ppm", "im_ascii_rgb.ppm", "RGB", "-compress", "none")
magick("ppm", "im_ascii_l.pgm", "L", "-compress", "none")
magick("ppm", "im_ascii_1.pbm", "1", "-compress", "none")
magick("ppm", "im_rgb16.ppm", "RGB", "-depth", "16")
magick("ppm", "im_l.pfm", "L", "-endian", "LSB")
# SGI
for mode in ("L", "RGB", "RGBA"):
    pil("sgi", "pil_%s.sgi" % mode.lower(), pattern(mode))
magick("sgi", "im_rle_rgb.sgi", "RGB", "-compress", "RLE")
magick("sgi", "im_rgb16.sgi", "RGB", "-depth", "16", "-compress", "none")
# TGA
for mode in ("L", "P", "RGB", "RGBA"):
    pil("tga", "pil_%s.tga" % mode.lower(), pattern(mode))
pil("tga", "pil_rle_rgb.tga", pattern("RGB"), compression="tga_rle")
pil("tga", "pil_rle_p.tga", pattern("P"), compression="tga_rle")
pil("tga", "pil_bottom.tga", pattern("RGB"), orientation=-1)
magick("tga", "im_rle_rgba.tga", "RGBA", "-compress", "RLE")
# XBM
pil("xbm", "pil.xbm", pattern("1"))
magick("xbm", "im.xbm", "1")
# IM, MSP, BLP
for mode in ("1", "L", "P", "RGB", "RGBA", "LA"):
    pil("im", "pil_%s.im" % mode.lower(), pattern(mode))
pil("msp", "pil.msp", pattern("1"))
blp = pattern("P")
blp.putpalette(PALETTE + [0] * (768 - len(PALETTE)))  # Pillow's BLP writer wants 256 entries
pil("blp", "pil_p.blp", blp)
# DDS: Pillow writes uncompressed layouts, ImageMagick the block-compressed ones.
pil("dds", "pil_rgb.dds", pattern("RGB"))
pil("dds", "pil_rgba.dds", pattern("RGBA"))
magick("dds", "im_dxt1.dds", "RGB", "-define", "dds:compression=dxt1", "-define",
       "dds:mipmaps=0")
magick("dds", "im_dxt5.dds", "RGBA", "-define", "dds:compression=dxt5", "-define",
       "dds:mipmaps=0")
# PSD
magick("psd", "im_rgb.psd", "RGB")
magick("psd", "im_rgba.psd", "RGBA")
magick("psd", "im_l.psd", "L")
magick("psd", "im_rle_rgb.psd", "RGB", "-compress", "RLE")
magick("psd", "im_cmyk.psd", "RGB", "-colorspace", "CMYK")
