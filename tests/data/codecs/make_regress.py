#!/usr/bin/python3
"""Writes hostile inputs for the readers into regress/: each must be refused with an error or
decoded safely (regress_test.cpp). Inputs that crashed a fuzz target are added here as well."""
import os
import struct
import subprocess
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "regress")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(chunks):
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


def main():
    os.makedirs(HERE, exist_ok=True)
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
    idat = chunk(b"IDAT", zlib.compress(b"\0" + b"\x10" * 12) * 1)
    rows = zlib.compress(b"".join(b"\0" + bytes(range(12)) for _ in range(4)))
    # APNG frame larger than the canvas, and a frame count far beyond the frames present.
    fctl = lambda seq, w, h, x, y: chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, w, h, x, y, 1, 10, 0, 0))
    write("apng_frame_outside.png", png([ihdr, chunk(b"acTL", struct.pack(">II", 2, 0)), fctl(0, 4, 4, 0, 0),
                                         chunk(b"IDAT", rows), fctl(1, 8, 8, 2, 2),
                                         chunk(b"fdAT", struct.pack(">I", 2) + rows), chunk(b"IEND", b"")]))
    write("apng_many_declared.png", png([ihdr, chunk(b"acTL", struct.pack(">II", 0x7fffffff, 0)),
                                         fctl(0, 4, 4, 0, 0), chunk(b"IDAT", rows),
                                         fctl(1, 2, 2, 1, 1), chunk(b"fdAT", struct.pack(">I", 2) + b"x"),
                                         chunk(b"IEND", b"")]))
    write("png_short_idat.png", png([ihdr, chunk(b"IDAT", rows[:-6]), chunk(b"IEND", b"")]))
    write("png_palette_missing.png", png([chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 3, 0, 0, 0)),
                                          chunk(b"IDAT", rows), chunk(b"IEND", b"")]))
    # GIF: LZW code beyond the table, huge frame on a tiny screen, no image at all.
    gif_head = b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0x80, 0, 0) + bytes(6)
    write("gif_bad_code.gif", gif_head + b"\x2c" + struct.pack("<HHHHB", 0, 0, 4, 4, 0) +
          b"\x02\x03\xff\xff\xff\x00\x3b")
    write("gif_big_frame.gif", gif_head + b"\x2c" + struct.pack("<HHHHB", 60000, 60000, 65535, 65535, 0) +
          b"\x02\x02\x4c\x01\x00\x3b")
    write("gif_no_image.gif", gif_head + b"\x3b")
    # BMP: RLE8 delta far outside, palette index beyond the palette, bit fields of 24 bits.
    def bmp(header, palette, pixels):
        off = 14 + len(header) + len(palette)
        return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + header + palette + pixels
    hdr = struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 8, 1, 0, 0, 0, 2, 0)
    write("bmp_rle_delta.bmp", bmp(hdr, bytes(8), bytes([0, 2, 255, 255, 4, 1, 0, 1])))
    hdr = struct.pack("<IiiHHIIiiII", 40, 4, 1, 1, 8, 0, 0, 0, 0, 2, 0)
    write("bmp_index_past_palette.bmp", bmp(hdr, bytes(8), bytes([0, 1, 200, 255])))
    hdr = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 24, 3, 0, 0, 0, 0, 0)
    write("bmp_bitfields_24.bmp", bmp(hdr, struct.pack("<III", 0xff0000, 0xff00, 0xff), bytes(8)))
    hdr = struct.pack("<IiiHHIIiiII", 40, -2147483647, 1, 1, 8, 0, 0, 0, 0, 0, 0)
    write("bmp_negative_width.bmp", bmp(hdr, bytes(1024), bytes(8)))
    # JPEG: header only, and SOF with a zero height.
    write("jpeg_header_only.jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    write("jpeg_zero_height.jpg", b"\xff\xd8\xff\xc0\x00\x0b\x08\x00\x00\x00\x04\x01\x01\x11\x00\xff\xd9")
    bombs()


def bombs():
    """Small files declaring pictures of 16000 x 16000 pixels (within the pixel budget) whose data
    cannot fill them: each must be refused before the pixels are allocated (bomb_test.cpp)."""
    n = 16000
    # PCX: bytes per line x planes x height (65535 x 4 x 10000) far beyond one pixel's width.
    pcx = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, 0, 9999, 72, 72) + bytes(48) + \
        struct.pack("<BBH", 0, 4, 65535)
    write("bomb_pcx_lines.pcx", pcx + bytes(128 - len(pcx)) + b"\xff\x00" * 16)
    pcx = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, n - 1, n - 1, 72, 72) + bytes(48) + \
        struct.pack("<BBH", 0, 3, n)
    write("bomb_pcx.pcx", pcx + bytes(128 - len(pcx)) + b"\xff\x00" * 16)
    write("bomb_gif.gif", b"GIF89a" + struct.pack("<HHBBB", n, n, 0x80, 0, 0) + bytes(6) + b"\x2c" +
          struct.pack("<HHHHB", 0, 0, n, n, 0) + b"\x08\x10" + bytes(16) + b"\x00\x3b")
    write("bomb_png.png", png([chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)),
                               chunk(b"IDAT", zlib.compress(bytes(4 * n + 1) * 64, 9)),
                               chunk(b"IEND", b"")]))
    jpeg = bytearray(open(os.path.join(HERE, "..", "l.jpg"), "rb").read())
    sof = jpeg.index(b"\xff\xc0")
    jpeg[sof + 5:sof + 9] = struct.pack(">HH", n, n)
    write("bomb_jpeg.jpg", bytes(jpeg))
    def bmp(bpp, compression, palette, pixels):
        header = struct.pack("<IiiHHIIiiII", 40, n, n, 1, bpp, compression, 0, 0, 0, 0, 0)
        off = 14 + len(header) + len(palette)
        return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + header + palette + pixels
    write("bomb_bmp.bmp", bmp(8, 0, bytes(1024), bytes(64)))
    write("bomb_bmp_rle.bmp", bmp(8, 1, bytes(1024), b"\x00\x01"))
    write("bomb_tga.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, n, n, 24, 0) +
          b"\xff\x01\x02\x03" * 16)
    write("bomb_qoi.qoi", b"qoif" + struct.pack(">IIBB", n, n, 4, 0) + b"\xfd" * 64 +
          bytes(7) + b"\x01")
    write("bomb_psd.psd", b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, n, n, 8, 3) +
          struct.pack(">IIIH", 0, 0, 0, 1) + b"\x00\x02" * 64)
    write("bomb_sgi.sgi", struct.pack(">HBBHHHH", 474, 1, 1, 3, n, n, 3) + bytes(500) +
          struct.pack(">I", 512) * 16)
    words = [0x694C, 0x536E, n, n, 1, 1, 0, 0, 0, 0, 0, 0]
    check = 0
    for w in words:
        check ^= w
    write("bomb_msp.msp", struct.pack("<13H", *words, check) + bytes(6) + bytes(64))
    write("bomb_ppm.ppm", b"P6\n%d %d\n255\n" % (n, n) + bytes(64))
    write("bomb_ppm_text.pbm", b"P1\n%d %d\n" % (n, n) + b"0 1 " * 16)
    write("bomb_xbm.xbm", b"#define b_width %d\n#define b_height %d\nstatic char b_bits[] = {\n0x00, 0x01};\n"
          % (n, n))

    def tiff(compression, strip, bits=8):
        entries = [(256, 4, n), (257, 4, n), (258, 3, bits), (259, 3, compression), (262, 3, 1),
                   (273, 4, 8 + 2 + 12 * 9 + 4), (277, 3, 1), (278, 4, n), (279, 4, len(strip))]
        ifd = struct.pack("<H", len(entries)) + b"".join(
            struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3
                                                 else struct.pack("<I", value))
            for tag, kind, value in entries) + struct.pack("<I", 0)
        return b"II*\x00" + struct.pack("<I", 8) + ifd + strip
    write("bomb_tiff.tif", tiff(1, bytes(64)))
    write("bomb_tiff_deflate.tif", tiff(8, zlib.compress(bytes(n) * 16, 9)))
    write("bomb_tiff_lzw.tif", tiff(5, b"\x80" + bytes(63)))
    write("bomb_tiff_fax.tif", tiff(4, b"\xff" * 64, bits=1))
    write("bomb_tiff_jpeg.tif", tiff(7, bytes(64)))
    unbounded_bombs(n)


def fixture(path):
    with open(os.path.join(HERE, "..", path), "rb") as f:
        return bytearray(f.read())


def unbounded_bombs(n):
    """Codings that can describe any size in a few bytes, and data that may leave a picture
    unset (a GIF screen, an animation canvas): refused beyond 4096 x 4096 pixels when the file
    holds less than the reader's least number of bytes per pixel."""
    # GIF: a screen of n x n around a frame of one pixel.
    write("bomb_gif_screen.gif", b"GIF89a" + struct.pack("<HHBBB", n, n, 0x80, 0, 0) + bytes(6) +
          b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00\x3b")
    # FLC: one frame without chunks (the canvas stays black).
    head = struct.pack("<IHHHHHHI", 128 + 16, 0xAF12, 1, n, n, 8, 0, 70)
    write("bomb_fli.flc", head + bytes(128 - len(head)) + struct.pack("<IHH", 16, 0xF1FA, 0) +
          bytes(8))
    # BMP RLE8 one row of 2^28 pixels, ended at once.
    header = struct.pack("<IiiHHIIiiII", 40, 1 << 28, 1, 1, 8, 1, 0, 0, 0, 0, 0)
    off = 14 + len(header) + 1024
    write("bomb_bmp_rle_wide.bmp", b"BM" + struct.pack("<IHHI", off + 2, 0, 0, off) + header +
          bytes(1024) + b"\x00\x01")
    # JPEG, arithmetic coded: a picture of 8 x 8 pixels declaring n x n.
    pgm = b"P5\n8 8\n255\n" + bytes([128]) * 64
    jpeg = bytearray(subprocess.run(["cjpeg", "-arithmetic", "-grayscale"], input=pgm,
                                    capture_output=True, check=True).stdout)
    sof = jpeg.index(b"\xff\xc9")
    jpeg[sof + 5:sof + 9] = struct.pack(">HH", n, n)
    write("bomb_jpeg_arith.jpg", bytes(jpeg))
    # JPEG 2000: a whole codestream of one tile, one resolution and one empty packet (a valid
    # picture of one grey, in fewer bytes than any encoder writes).
    siz = struct.pack(">HHHIIIIIIIIHBBB", 0xFF51, 41, 0, n, n, 0, 0, n, n, 0, 0, 1, 7, 1, 1)
    cod = struct.pack(">HHBBHBBBBBB", 0xFF52, 12, 0, 0, 1, 0, 0, 4, 4, 0, 1)
    qcd = struct.pack(">HHBB", 0xFF5C, 4, 0x40, 0x40)
    sot = struct.pack(">HHHIBB", 0xFF90, 10, 0, 0, 0, 1)
    write("bomb_jpeg2000.j2k", b"\xff\x4f" + siz + cod + qcd + sot + b"\xff\x93\x00\xff\xd9")
    # WebP: lossy and lossless stills, and an animation's canvas, made n x n.
    webp = fixture("webp/pil_lossy.webp")
    webp[26:30] = struct.pack("<HH", n, n)
    write("bomb_webp_lossy.webp", bytes(webp))
    webp = fixture("webp/pil_lossless.webp")
    bits = struct.unpack("<I", webp[21:25])[0]
    webp[21:25] = struct.pack("<I", bits & ~((1 << 28) - 1) | (n - 1) | (n - 1) << 14)
    write("bomb_webp_lossless.webp", bytes(webp))
    webp = fixture("webp/pil_anim.webp")
    webp[24:30] = struct.pack("<I", n - 1)[:3] + struct.pack("<I", n - 1)[:3]
    write("bomb_webp_anim.webp", bytes(webp))
    # AVIF: the image's extent and the AV1 sequence header's frame size made n x n (the frame's
    # data, for 64 x 48 pixels, no longer fits it): dav1d takes the frame's memory at once.
    avif = fixture("avif/im_rgb.avif")
    mdat = avif.index(b"mdat") - 4
    seq = avif.index(b"\x0a\x06", mdat)  # sequence header OBU of 6 bytes
    bits = "".join(format(b, "08b") for b in avif[seq + 2:seq + 8])
    # profile, still picture, reduced header and level (10 bits); frame width and height
    # bits less one (4 + 4); width and height less one (6 + 6); the rest up to the last 1.
    new = bits[:10] + format(13, "04b") * 2 + format(n - 1, "014b") * 2 + \
        bits[30:bits.rindex("1")] + "1"
    new += "0" * (-len(new) % 8)
    obu = bytes(int(new[k:k + 8], 2) for k in range(0, len(new), 8))
    grow = len(obu) - 6
    avif[seq + 1:seq + 8] = bytes([len(obu)]) + obu
    struct.pack_into(">I", avif, mdat, struct.unpack_from(">I", avif, mdat)[0] + grow)
    iloc = avif.index(b"iloc") - 4
    end = iloc + struct.unpack_from(">I", avif, iloc)[0]  # the extent's length ends the box
    struct.pack_into(">I", avif, end - 4, struct.unpack_from(">I", avif, end - 4)[0] + grow)
    ispe = avif.index(b"ispe")
    avif[ispe + 8:ispe + 16] = struct.pack(">II", n, n)
    write("bomb_avif.avif", bytes(avif))
    # JPEG XL: a bare codestream whose size header declares n x n (explicit sizes of 18 bits,
    # no ratio) with default image metadata, the rest of a picture of 40 x 28 after it.
    bits = 0 | 2 << 1 | (n - 1) << 3 | 0 << 21 | 2 << 24 | (n - 1) << 26 | 1 << 44
    jxl = b"\xff\x0a" + bits.to_bytes(6, "little") + fixture("jxl/cjxl_lossless_l.jxl")[8:]
    write("bomb_jxl.jxl", jxl)


if __name__ == "__main__":
    main()
