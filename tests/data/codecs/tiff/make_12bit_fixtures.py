#!/usr/bin/python3
"""Writes TIFFs with 12-bit samples, as scanners and cameras store them, byte by byte (no
writer library at hand writes them): grey and RGB, contiguous and planar, uncompressed, and an
LZW one from ImageMagick. The 5 x 3 pattern, which the tests compute again, is
  sample c of pixel x, y = (977x + 1531y + 400c) % 4096.
Run from this folder."""
import struct
import subprocess

W, H = 5, 3


def sample(x, y, c):
    return (977 * x + 1531 * y + 400 * c) % 4096


def pack12(values):
    """12-bit samples packed most significant bit first; the row ends on a whole byte."""
    bits, n, out = 0, 0, bytearray()
    for v in values:
        bits, n = bits << 12 | v, n + 12
        while n >= 8:
            n -= 8
            out.append(bits >> n & 0xFF)
    if n:
        out.append(bits << (8 - n) & 0xFF)
    return bytes(out)


def tiff(spp, planar, name):
    if planar == 1:
        strips = [b"".join(pack12([sample(x, y, c) for x in range(W) for c in range(spp)])
                           for y in range(H))]
    else:
        strips = [b"".join(pack12([sample(x, y, c) for x in range(W)]) for y in range(H))
                  for c in range(spp)]
    photometric = 1 if spp == 1 else 2
    entries = []  # (tag, type, count, value or bytes)
    data = bytearray()
    head = 8
    # Lay out: header, strips, out-of-line values, then the directory.
    offsets = []
    for s in strips:
        offsets.append(head + len(data))
        data += s
    extra = {}

    def out_of_line(payload):
        nonlocal data
        at = head + len(data)
        data += payload
        if len(data) % 2:
            data += b"\0"
        return at

    n = len(strips)
    bps = out_of_line(struct.pack("<%dH" % spp, *([12] * spp))) if spp > 2 else None
    strip_offsets = out_of_line(struct.pack("<%dI" % n, *offsets)) if n > 1 else offsets[0]
    counts = [len(s) for s in strips]
    strip_counts = out_of_line(struct.pack("<%dI" % n, *counts)) if n > 1 else counts[0]
    entries = [
        (256, 3, 1, W), (257, 3, 1, H),
        (258, 3, spp, bps if bps is not None else 12),
        (259, 3, 1, 1), (262, 3, 1, photometric),
        (273, 4, n, strip_offsets), (277, 3, 1, spp), (278, 3, 1, H),
        (279, 4, n, strip_counts), (284, 3, 1, planar),
    ]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if kind == 3 and count == 1:
            ifd += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, kind, count, value)
    ifd += struct.pack("<I", 0)
    with open(name, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", head + len(data)) + bytes(data) + ifd)


tiff(1, 1, "l12.tif")
tiff(3, 1, "rgb12.tif")
tiff(3, 2, "rgb12_planar.tif")
subprocess.run(["/usr/bin/convert-im6.q16", "rgb12.tif", "-depth", "12", "-compress", "lzw",
                "im_rgb12_lzw.tif"], check=True)
