#!/usr/bin/python3
"""Writes small DNG files by hand, as a camera would: uncompressed sensor data in IFD0, the
camera's EXIF, and an embedded JPEG preview in a SubIFD.

    make_fixtures.py                 # the fixtures next to this script
    make_fixtures.py --from PHOTO OUT.dng   # a large Bayer DNG made from a photo (benches):
                                            # 14-bit samples in 16 bits, preview half size

The fixtures:
  bayer12.dng  64 x 48, RGGB, 12-bit samples packed, orientation 1, preview 32 x 24
  bayer14.dng  64 x 48, GRBG, 14-bit samples packed, orientation 6, preview 32 x 24
  linear.dng   64 x 48, LinearRaw RGB, 16-bit, orientation 3, no preview
The scene is a smooth colour field with a few patches; the camera space is linear sRGB
(ColorMatrix1 is sRGB's XYZ-to-RGB matrix), and AsShotNeutral tints the stored data, so the
camera's white balance is needed to bring the picture back.
"""
import io
import math
import os
import struct
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

# TIFF field types
BYTE, ASCII, SHORT, LONG, RATIONAL, SRATIONAL = 1, 2, 3, 4, 5, 10
TYPE_SIZE = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}

# XYZ (D65) -> linear sRGB
XYZ_TO_SRGB = [3.2404542, -1.5371385, -0.4985314,
               -0.9692660, 1.8760108, 0.0415560,
               0.0556434, -0.2040259, 1.0572252]

NEUTRAL = (0.55, 1.0, 0.72)  # the camera's response to white, per channel


def scene(width, height):
    """Linear RGB in 0..1 for each pixel: gradients and four patches."""
    px = []
    for y in range(height):
        row = []
        for x in range(width):
            r = 0.08 + 0.8 * x / (width - 1)
            g = 0.08 + 0.8 * y / (height - 1)
            b = 0.15 + 0.35 * (1 + math.sin(x * 0.2 + y * 0.15))
            if width // 8 <= x < width // 3 and height // 6 <= y < height // 2:
                r, g, b = 0.75, 0.12, 0.1
            if 2 * width // 3 <= x < 7 * width // 8 and height // 2 <= y < 5 * height // 6:
                r, g, b = 0.1, 0.2, 0.7
            row.append((r, g, b))
        px.append(row)
    return px


def srgb8(v):
    v = max(0.0, min(1.0, v))
    v = 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
    return int(v * 255 + 0.5)


def pack_bits(samples, bits):
    """MSB-first bit packing, as uncompressed DNG stores samples of 12 or 14 bits."""
    out = bytearray()
    acc = nbits = 0
    for s in samples:
        acc = (acc << bits) | s
        nbits += bits
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)
        acc &= (1 << nbits) - 1
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def rational(v, den=10000):
    return (int(round(v * den)), den)


class Tiff:
    """A little-endian TIFF laid out in order: header, IFDs, then data blocks."""

    def __init__(self):
        self.blobs = []  # (placeholder id, bytes)

    def blob(self, data):
        self.blobs.append(bytes(data))
        return ("blob", len(self.blobs) - 1)


def encode_value(typ, values):
    if typ == ASCII:
        data = values.encode("ascii") + b"\0"
        return data, len(data)
    if typ == BYTE:
        return bytes(values), len(values)
    if typ == SHORT:
        return struct.pack("<%dH" % len(values), *values), len(values)
    if typ == LONG:
        return struct.pack("<%dI" % len(values), *values), len(values)
    if typ in (RATIONAL, SRATIONAL):
        fmt = "<%d%s" % (2 * len(values), "I" if typ == RATIONAL else "i")
        flat = [n for pair in values for n in pair]
        return struct.pack(fmt, *flat), len(values)
    raise ValueError(typ)


def write_tiff(ifds, blobs):
    """ifds: list of (name, [(tag, type, values)]), the first is IFD0; values may name another
    IFD ("ifd", name) or a blob ("blob", index) in a LONG entry. Returns the file bytes."""
    # Layout pass: IFD sizes with their out-of-line values, then the blobs.
    def ifd_size(entries):
        size = 2 + 12 * len(entries) + 4
        for tag, typ, values in entries:
            data, _ = encode_value(typ, resolve_dummy(typ, values))
            if len(data) > 4:
                size += len(data) + (len(data) & 1)
        return size

    def resolve_dummy(typ, values):
        if isinstance(values, tuple) and values and values[0] in ("ifd", "blob", "blobsize"):
            return [0]
        if isinstance(values, list) and values and isinstance(values[0], tuple) and \
                values[0][0] in ("ifd",):
            return [0] * len(values)
        return values

    offsets = {}
    pos = 8
    for name, entries in ifds:
        offsets[name] = pos
        pos += ifd_size(entries)
    blob_at = []
    for b in blobs:
        blob_at.append(pos)
        pos += len(b) + (len(b) & 1)

    def resolve(typ, values):
        if isinstance(values, tuple) and values and values[0] == "ifd":
            return [offsets[values[1]]]
        if isinstance(values, tuple) and values and values[0] == "blob":
            return [blob_at[values[1]]]
        if isinstance(values, tuple) and values and values[0] == "blobsize":
            return [len(blobs[values[1]])]
        if isinstance(values, list) and values and isinstance(values[0], tuple) and \
                values[0][0] == "ifd":
            return [offsets[v[1]] for v in values]
        return values

    out = bytearray(b"II*\0" + struct.pack("<I", 8))
    for index, (name, entries) in enumerate(ifds):
        assert len(out) == offsets[name]
        entries = sorted(entries, key=lambda e: e[0])
        extra_at = offsets[name] + 2 + 12 * len(entries) + 4
        extra = bytearray()
        body = bytearray(struct.pack("<H", len(entries)))
        for tag, typ, values in entries:
            data, count = encode_value(typ, resolve(typ, values))
            body += struct.pack("<HHI", tag, typ, count)
            if len(data) <= 4:
                body += data.ljust(4, b"\0")
            else:
                body += struct.pack("<I", extra_at + len(extra))
                extra += data
                if len(data) & 1:
                    extra += b"\0"
        body += struct.pack("<I", 0)  # IFD chains are not used: SubIFDs hold the rest
        out += body + extra
    for at, b in zip(blob_at, blobs):
        assert len(out) == at
        out += b
        if len(b) & 1:
            out += b"\0"
    return bytes(out)


def make_dng(path, rgb, *, kind, bits, cfa="RGGB", orientation=1, preview=True,
             make="Velumo Test", model="Bayer Cam", black=64, sensor=None, size=None,
             preview_image=None, white=None):
    """rgb: the scene as rows of (r, g, b) in 0..1; or `sensor` (the stored sensor data, 16-bit
    samples) with `size` and `preview_image` for a file made from a photo."""
    height, width = size if size else (len(rgb), len(rgb[0]))
    white = white or (1 << bits) - 1
    scale = white - black
    index = {"R": 0, "G": 1, "B": 2}
    pattern = [index[c] for c in cfa]
    blobs = []

    if sensor is not None:
        data = sensor
        spp = 1
    elif kind == "cfa":
        samples = []
        for y in range(height):
            for x in range(width):
                c = pattern[(y & 1) * 2 + (x & 1)]
                v = rgb[y][x][c] * NEUTRAL[c]
                samples.append(black + int(round(max(0.0, min(1.0, v)) * scale)))
        data = pack_bits(samples, bits) if bits % 8 else struct.pack(
            "<%dH" % len(samples), *samples)
        spp = 1
    else:
        samples = []
        for y in range(height):
            for x in range(width):
                for c in range(3):
                    v = rgb[y][x][c] * NEUTRAL[c]
                    samples.append(black + int(round(max(0.0, min(1.0, v)) * scale)))
        data = struct.pack("<%dH" % len(samples), *samples)
        spp = 3
    blobs.append(data)
    raw_blob = 0

    ifd0 = [
        (254, LONG, [0]),                       # NewSubFileType: the main picture
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [bits] * spp),
        (259, SHORT, [1]),                      # uncompressed
        (262, SHORT, [32803 if kind == "cfa" else 34892]),
        (271, ASCII, make),
        (272, ASCII, model),
        (273, LONG, ("blob", raw_blob)),
        (274, SHORT, [orientation]),
        (277, SHORT, [spp]),
        (278, LONG, [height]),
        (279, LONG, ("blobsize", raw_blob)),
        (284, SHORT, [1]),
        (305, ASCII, "make_fixtures.py"),
        (306, ASCII, "2024:05:17 14:03:21"),
        (0x8769, LONG, ("ifd", "exif")),
        (50706, BYTE, [1, 4, 0, 0]),            # DNGVersion
        (50707, BYTE, [1, 1, 0, 0]),            # DNGBackwardVersion
        (50708, ASCII, make + " " + model),     # UniqueCameraModel
        (50714, SHORT, [black] * (1 if kind == "cfa" else 3)),  # BlackLevel
        (50717, SHORT if white < 65536 else LONG, [white]),      # WhiteLevel
        (50721, SRATIONAL, [rational(v) for v in XYZ_TO_SRGB]),  # ColorMatrix1
        (50728, RATIONAL, [rational(v) for v in NEUTRAL]),      # AsShotNeutral
        (50778, SHORT, [21]),                   # CalibrationIlluminant1: D65
    ]
    if kind == "cfa":
        ifd0 += [
            (33421, SHORT, [2, 2]),             # CFARepeatPatternDim
            (33422, BYTE, pattern),             # CFAPattern
            (50710, BYTE, [0, 1, 2]),           # CFAPlaneColor
            (50711, SHORT, [1]),                # CFALayout: rectangular
        ]
    ifds = [("ifd0", ifd0)]
    if preview:
        pw, ph = width // 2, height // 2
        if preview_image is not None:
            small = preview_image
        else:
            small = Image.new("RGB", (pw, ph))
            small.putdata([tuple(srgb8(v) for v in rgb[2 * y][2 * x])
                           for y in range(ph) for x in range(pw)])
        buf = io.BytesIO()
        small.save(buf, "JPEG", quality=95)
        blobs.append(buf.getvalue())
        jpeg_blob = len(blobs) - 1
        ifd0.append((330, LONG, [("ifd", "preview")]))  # SubIFDs
        ifds.append(("preview", [
            (254, LONG, [1]),                   # a reduced picture
            (256, LONG, [pw]),
            (257, LONG, [ph]),
            (258, SHORT, [8, 8, 8]),
            (259, SHORT, [7]),                  # JPEG
            (262, SHORT, [6]),                  # YCbCr
            (273, LONG, ("blob", jpeg_blob)),
            (277, SHORT, [3]),
            (278, LONG, [ph]),
            (279, LONG, ("blobsize", jpeg_blob)),
            (284, SHORT, [1]),
        ]))
    ifds.append(("exif", [
        (0x829A, RATIONAL, [(1, 250)]),         # ExposureTime
        (0x829D, RATIONAL, [(56, 10)]),         # FNumber
        (0x8827, SHORT, [400]),                 # ISOSpeedRatings
        (0x9003, ASCII, "2024:05:17 14:03:21"),  # DateTimeOriginal
        (0x920A, RATIONAL, [(35, 1)]),          # FocalLength
    ]))
    # The EXIF IFD's out-of-line values must not be taken for another IFD: it goes last.
    with open(path, "wb") as f:
        f.write(write_tiff(ifds, blobs))


def make_photo_dng(photo, path):
    """A 14-bit RGGB DNG (16-bit containers) of the photo, with a half-size JPEG preview."""
    from array import array
    img = Image.open(photo).convert("RGB")
    w, h = img.size[0] & ~1, img.size[1] & ~1
    img = img.crop((0, 0, w, h))
    black, white = 64, 16383
    # Each channel: sRGB -> linear, times the camera's neutral, to the sensor's range.
    luts = [[black + int(round(min(1.0, (((v / 255 + 0.055) / 1.055) ** 2.4 if v > 10
                                          else v / 255 / 12.92) * NEUTRAL[c]) * (white - black)))
             for v in range(256)] for c in range(3)]
    r, g, b = (band.tobytes() for band in img.split())
    sensor = array("H", bytes(2 * w * h))
    for y in range(h):
        row = y * w
        first, second = (r, g) if y % 2 == 0 else (g, b)
        lf, ls = (luts[0], luts[1]) if y % 2 == 0 else (luts[1], luts[2])
        sensor[row:row + w:2] = array("H", [lf[v] for v in first[row:row + w:2]])
        sensor[row + 1:row + w:2] = array("H", [ls[v] for v in second[row + 1:row + w:2]])
    if sys.byteorder != "little":
        sensor.byteswap()
    make_dng(path, None, kind="cfa", bits=16, white=white, black=black, model="Bench Cam",
             sensor=sensor.tobytes(), size=(h, w), preview_image=img.resize((w // 2, h // 2)))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--from":
        make_photo_dng(sys.argv[2], sys.argv[3])
        return
    rgb = scene(64, 48)
    make_dng(os.path.join(HERE, "bayer12.dng"), rgb, kind="cfa", bits=12)
    make_dng(os.path.join(HERE, "bayer14.dng"), rgb, kind="cfa", bits=14, cfa="GRBG",
             orientation=6, model="Bayer Cam 14")
    make_dng(os.path.join(HERE, "linear.dng"), rgb, kind="linear", bits=16, orientation=3,
             preview=False, model="Linear Cam")


if __name__ == "__main__":
    main()
