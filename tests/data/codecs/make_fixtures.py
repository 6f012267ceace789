#!/usr/bin/python3
"""Writes the codec test fixtures with Pillow and ImageMagick, and expected.txt with the
pixels that Pillow decodes from each (one line per frame: file, frame, mode-of-reference,
width, height, hex bytes). Run once by make_fixtures.sh; the outputs are committed."""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image, ImageDraw

IM = "/usr/bin/convert-im6.q16"
HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 9, 7


def base_rgb():
    im = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), (x * 28, y * 36, (x * y * 7) % 256))
    return im


def base_rgba():
    im = base_rgb().convert("RGBA")
    for y in range(H):
        for x in range(W):
            r, g, b, _ = im.getpixel((x, y))
            im.putpixel((x, y), (r, g, b, (x * 31 + y * 5) % 256))
    return im


def base_l():
    return base_rgb().convert("L")


def base_p(colors=16):
    return base_rgb().quantize(colors)


def path(name):
    return os.path.join(HERE, name)


def im_convert(*args):
    subprocess.run([IM, *args], check=True)


def frames_of(im):
    n = getattr(im, "n_frames", 1)
    for i in range(n):
        im.seek(i)
        yield i, im


def coalesced_gif_lines(name):
    """Animated GIFs as ImageMagick composes them: Pillow 9.4 does not clear the area of a
    frame whose disposal restores the background, where browsers and ImageMagick do."""
    lines = []
    with Image.open(path(name)) as im:
        count = im.n_frames
    out = os.path.join(HERE, "coalesce_%d.png")
    im_convert(path(name), "-coalesce", out)
    for i in range(count):
        frame_path = out % i
        with Image.open(frame_path) as frame:
            data = frame.convert("RGBA").tobytes()
            lines.append(f"{name} {i} RGBA {frame.width} {frame.height} {data.hex()}")
        os.remove(frame_path)
    return lines


def reference_lines(name):
    """Pixels as Pillow decodes them: RGBA for most, raw native bytes for 16-bit grey."""
    if name.endswith(".gif"):
        with Image.open(path(name)) as im:
            if im.n_frames > 1:
                return coalesced_gif_lines(name)
    lines = []
    with Image.open(path(name)) as im:
        for i, frame in frames_of(im):
            if frame.mode in ("I;16", "I;16B", "I"):
                values = frame.convert("I").getdata()
                data = b"".join(struct.pack("<H", v) for v in values)
                kind = "I16"
            else:
                data = frame.convert("RGBA").tobytes()
                kind = "RGBA"
            lines.append(f"{name} {i} {kind} {frame.width} {frame.height} {data.hex()}")
    return lines


def png_fixtures():
    base_rgb().save(path("rgb.png"))
    base_rgba().save(path("rgba.png"))
    base_l().save(path("l.png"))
    base_l().convert("LA").save(path("la.png"))
    base_l().point(lambda v: 255 if v > 100 else 0).convert("1").save(path("bilevel.png"))
    base_p(16).save(path("p4.png"))
    base_p(4).save(path("p2.png"))
    base_p(200).save(path("p8.png"))
    p = base_p(16)
    p.save(path("p_trns.png"), transparency=3)
    p.save(path("p_alpha.png"), transparency=bytes([0, 128, 255, 40]))
    base_l().save(path("l_trns.png"), transparency=50)
    base_rgb().save(path("rgb_trns.png"), transparency=(0, 0, 0))
    i16 = Image.new("I", (W, H))
    for y in range(H):
        for x in range(W):
            i16.putpixel((x, y), x * 7000 + y * 300)
    i16.convert("I;16").save(path("i16.png"))
    im_convert(path("rgb.png"), "-depth", "16", "PNG48:" + path("rgb16.png"))
    im_convert(path("rgba.png"), "-depth", "16", "PNG64:" + path("rgba16.png"))
    write_grey4_png()
    im_convert(path("rgb.png"), "-interlace", "PNG", path("interlaced.png"))
    base_rgb().save(path("meta.png"), dpi=(300, 150), icc_profile=b"fake icc profile",
                    exif=b"Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x00")
    # Animation: three frames, the second a smaller blended patch, various disposals.
    f0 = base_rgba()
    # Pillow blends by pasting through the alpha mask, which differs from "over" for partial
    # alpha: the blended frame is opaque or fully transparent so both agree.
    f1 = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    ImageDraw.Draw(f1).rectangle((1, 1, 4, 3), fill=(255, 0, 0, 255))
    f2 = Image.new("RGBA", (W, H), (0, 0, 255, 255))
    f0.save(path("anim.png"), save_all=True, append_images=[f1, f2], duration=[70, 80, 90],
            loop=3, disposal=[0, 1, 2], blend=[0, 1, 0])
    # Opaque animation with a frame rectangle smaller than the canvas.
    g0 = base_rgb()
    g1 = Image.new("RGB", (W, H), (10, 200, 30))
    ImageDraw.Draw(g1).rectangle((2, 2, 5, 4), fill=(250, 250, 0))
    g0.save(path("anim_rgb.png"), save_all=True, append_images=[g1, g0], duration=50)
    return ["rgb.png", "rgba.png", "l.png", "la.png", "bilevel.png", "p4.png", "p2.png", "p8.png",
            "p_trns.png", "p_alpha.png", "l_trns.png", "rgb_trns.png", "i16.png", "rgb16.png",
            "rgba16.png", "grey4.png", "interlaced.png", "meta.png", "anim.png", "anim_rgb.png"]


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_grey4_png():
    # 4-bit grey, 5 x 3, written by hand: Pillow writes only 8-bit grey.
    raw = b""
    for y in range(3):
        vals = [(x * 3 + y * 5) % 16 for x in range(5)] + [0]
        raw += b"\0" + bytes(vals[i] << 4 | vals[i + 1] for i in range(0, 6, 2))
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 5, 3, 4, 0, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))
    open(path("grey4.png"), "wb").write(data)


def bmp_fixtures():
    base_rgb().save(path("rgb24.bmp"))
    base_l().save(path("l8.bmp"))
    base_p(16).save(path("p8.bmp"))
    base_l().point(lambda v: 255 if v > 100 else 0).convert("1").save(path("bilevel.bmp"))
    im_convert(path("rgb.png"), "BMP3:" + path("im_v3.bmp"))
    im_convert(path("rgb.png"), "BMP2:" + path("im_os2.bmp"))
    im_convert(path("rgba.png"), "-define", "bmp:format=bmp4", path("im_v4_alpha.bmp"))
    im_convert(path("rgba.png"), path("im_v5_alpha.bmp"))
    im_convert(path("rgb.png"), "-define", "bmp:subtype=RGB565", path("im_565.bmp"))
    im_convert(path("rgb.png"), "-define", "bmp:subtype=RGB555", path("im_555.bmp"))
    im_convert(path("p4.png"), "-compress", "RLE", "-type", "Palette", "BMP3:" + path("im_rle8.bmp"))
    im_convert(path("p4.png"), "-colors", "16", "-type", "Palette", "BMP3:" + path("im_p4.bmp"))
    # ImageMagick's default BMP writer: a version-5 header, with colour masks, over 4-bit indices.
    im_convert(path("p4.png"), "-colors", "16", "-type", "Palette", path("im_v5_p4.bmp"))
    write_handmade_bmps()
    return ["rgb24.bmp", "l8.bmp", "p8.bmp", "bilevel.bmp", "im_v3.bmp", "im_os2.bmp",
            "im_v4_alpha.bmp", "im_v5_alpha.bmp", "im_565.bmp", "im_555.bmp", "im_rle8.bmp",
            "im_p4.bmp", "im_v5_p4.bmp", "rle4.bmp", "topdown.bmp", "os2v2.bmp", "rgb32.bmp"]


def bmp_file(header, palette, pixels):
    off = 14 + len(header) + len(palette)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + header + palette + pixels


def write_handmade_bmps():
    # RLE4, 8 x 4: runs, an absolute run, an end of line and a delta.
    pal = b"".join(bytes([i * 17, 255 - i * 17, (i * 40) % 256, 0]) for i in range(16))
    rle = bytes([
        8, 0x12, 0, 0,                # row 0: eight pixels alternating 1, 2, end of line
        0, 3, 0x34, 0x50, 0, 0,       # row 1: absolute 3, 4, 5, then end of line
        2, 0x77, 0, 2, 3, 1, 3, 0x66,  # row 2: 7, 7, delta (3, 1), three 6 at row 3
        0, 1,                          # end of bitmap
    ])
    hdr = struct.pack("<IiiHHIIiiII", 40, 8, 4, 1, 4, 2, len(rle), 2835, 2835, 16, 0)
    open(path("rle4.bmp"), "wb").write(bmp_file(hdr, pal, rle))
    # Top-down 24-bit (negative height), 3 x 2.
    rows = [bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]) + b"\0" * 3,
            bytes([255, 255, 255, 0, 0, 0, 128, 128, 128]) + b"\0" * 3]
    hdr = struct.pack("<IiiHHIIiiII", 40, 3, -2, 1, 24, 0, 0, 3780, 3780, 0, 0)
    open(path("topdown.bmp"), "wb").write(bmp_file(hdr, b"", b"".join(rows)))
    # OS/2 2.x 64-byte header, 8-bit palette with 4-byte entries, 4 x 2.
    pal = bytes([0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0])
    hdr = struct.pack("<IiiHHIIiiII", 64, 4, 2, 1, 8, 0, 0, 0, 0, 4, 0) + b"\0" * 24
    open(path("os2v2.bmp"), "wb").write(bmp_file(hdr, pal, bytes([0, 1, 2, 3, 3, 2, 1, 0])))
    # 32-bit BI_RGB with a real fourth byte, 2 x 2 (bottom-up BGRA).
    px = bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 64])
    hdr = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 32, 0, len(px), 0, 0, 0, 0)
    open(path("rgb32.bmp"), "wb").write(bmp_file(hdr, b"", px))


def gif_fixtures():
    base_p(16).save(path("p.gif"))
    p = base_p(16)
    p.save(path("trns.gif"), transparency=2)
    base_rgb().quantize(32).save(path("interlaced.gif"), interlace=True)
    # ImageMagick animations with disposal none / background / previous and offsets.
    im_convert("-size", "9x7", "xc:navy", "-dispose", "none",
               "(", "-size", "4x3", "xc:red", "-repage", "+2+1", ")",
               "-dispose", "background", "(", "-size", "3x3", "xc:lime", "-repage", "+5+3", ")",
               "-dispose", "previous", "(", "-size", "2x2", "xc:yellow", "-repage", "+0+0", ")",
               "-dispose", "none", "(", "-size", "1x1", "xc:white", "-repage", "+8+6", ")",
               "-set", "delay", "7", "-loop", "0", path("disposal.gif"))
    im_convert("-size", "9x7", "xc:none", "-dispose", "background",
               "(", "-size", "9x7", "gradient:red-blue", ")",
               "(", "-size", "5x5", "xc:green", "-repage", "+1+1", ")",
               "-set", "delay", "10", "-loop", "2", path("local_palettes.gif"))
    return ["p.gif", "trns.gif", "interlaced.gif", "disposal.gif", "local_palettes.gif"]


def jpeg_fixtures():
    big = base_rgb().resize((32, 24), Image.BICUBIC)
    big.save(path("rgb420.jpg"), quality=90)
    big.save(path("rgb444.jpg"), quality=90, subsampling=0)
    big.save(path("progressive.jpg"), quality=90, progressive=True)
    big.convert("L").save(path("l.jpg"), quality=90)
    big.convert("CMYK").save(path("cmyk.jpg"), quality=95)
    icc = bytes(range(256)) * 300  # 76800 bytes: needs two APP2 markers
    big.save(path("meta.jpg"), quality=80, dpi=(72, 96), icc_profile=icc,
             exif=b"Exif\x00\x00II\x2a\x00\x08\x00\x00\x00\x00\x00")
    # XMP packet inserted after SOI by hand.
    data = open(path("rgb420.jpg"), "rb").read()
    xmp = b"http://ns.adobe.com/xap/1.0/\x00<x:xmpmeta>test</x:xmpmeta>"
    seg = b"\xff\xe1" + struct.pack(">H", len(xmp) + 2) + xmp
    open(path("xmp.jpg"), "wb").write(data[:2] + seg + data[2:])
    im_convert(path("rgb420.jpg"), "-colorspace", "CMYK", path("im_cmyk.jpg"))
    return ["rgb420.jpg", "rgb444.jpg", "progressive.jpg", "l.jpg", "cmyk.jpg", "meta.jpg",
            "xmp.jpg", "im_cmyk.jpg"]


def main():
    names = png_fixtures() + bmp_fixtures() + gif_fixtures() + jpeg_fixtures()
    lines = []
    # Pillow mishandles absolute runs and deltas in RLE4; bmp_test.cpp checks that file.
    for name in names:
        if name != "rle4.bmp":
            lines += reference_lines(name)
    with open(path("expected.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
