#!/usr/bin/python3
"""Writes the BLP, IM and WAL fixtures that the in-house script does not: IM files of the
numeric modes and a two-image IM file, BLP files of every payload kind (Pillow writes only
palette files, so the others are put together here, the DXT blocks taken from the
ImageMagick DDS fixtures), and a WAL texture. Every image is the 40 x 28 pattern of
tests/imaging/codecs/pattern_image.h. Pillow (Debian's python3-pil 9.4) checks each file it
can read against the pixels the file was made to hold. Run from anywhere; outputs committed.
"""
import io
import os
import struct

from PIL import Image

W, H = 40, 28
HERE = os.path.dirname(os.path.abspath(__file__))
PALETTE = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 0, 255, 0, 255, 255,
           128, 128, 128]


def path(fmt, name):
    return os.path.join(HERE, fmt, name)


def write(fmt, name, data):
    with open(path(fmt, name), "wb") as f:
        f.write(data)


def pattern(mode):
    img = Image.new(mode, (W, H))
    px = img.load()
    for y in range(H):
        for x in range(W):
            r, g, b = (16 * x + 8) % 256, (20 * y + 10) % 256, (7 * x + 13 * y) % 256
            a = (9 * (x + y) + 15) % 256
            lum = (10 * x + 7 * y) % 256
            px[x, y] = {
                "RGB": (r, g, b), "RGBA": (r, g, b, a), "CMYK": (r, g, b, a),
                "YCbCr": (r, g, b), "L": lum, "P": (x + 2 * y) % 8, "PA": ((x + 2 * y) % 8, a),
                "I;16": 1000 * x + 900 * y + 1, "I": 70000 * x - 90000 * y,
                "F": x / 2.0 - y / 4.0,
            }[mode]
    if mode in ("P", "PA"):
        img.putpalette(PALETTE)
    return img


def alpha(x, y):
    return (9 * (x + y) + 15) % 256


# --- IM ------------------------------------------------------------------------------------
def im_fixtures():
    for mode, name in (("I", "i"), ("F", "f"), ("I;16", "i16"), ("CMYK", "cmyk"),
                       ("YCbCr", "ycbcr"), ("PA", "pa")):
        pattern(mode).save(path("im", "pil_%s.im" % name))
        # Pillow reads 'PA' back as 'LA' (it drops the palette); the others come back as made.
        with Image.open(path("im", "pil_%s.im" % name)) as back:
            if mode != "PA":
                assert back.tobytes() == pattern(mode).tobytes(), mode
    # Two 'L' images in one file: the second is the first inverted.
    first = io.BytesIO()
    pattern("L").save(first, "IM")
    data = first.getvalue().replace(b"no of images): 1", b"no of images): 2")
    second = bytes(255 - v for v in data[512:])
    write("im", "two_images.im", data + second)
    with Image.open(path("im", "two_images.im")) as im:
        assert im.n_frames == 2
        im.seek(1)
        assert im.tobytes() == bytes(255 - v for v in pattern("L").tobytes())


# --- BLP -----------------------------------------------------------------------------------
def bgra_palette():
    entries = [PALETTE[i:i + 3] for i in range(0, len(PALETTE), 3)]
    entries += [[0, 0, 0]] * (256 - len(entries))
    return b"".join(bytes([b, g, r, 255]) for r, g, b in entries)


def pack_alpha(values, depth):
    if depth == 8:
        return bytes(values)
    out = bytearray((len(values) * depth + 7) // 8)
    for i, v in enumerate(values):
        bit = i * depth
        out[bit >> 3] |= (v >> (8 - depth)) << (bit & 7)
    return bytes(out)


def blp2(encoding, alpha_depth, alpha_encoding, payload, palette=None):
    head = b"BLP2" + struct.pack("<IBBBBII", 1, encoding, alpha_depth, alpha_encoding, 0, W, H)
    offset = len(head) + 128 + 1024
    head += struct.pack("<16I", offset, *[0] * 15) + struct.pack("<16I", len(payload), *[0] * 15)
    return head + (palette or bytes(1024)) + payload


def blp1(compression, alpha_bits, picture_type, payload, between):
    head = b"BLP1" + struct.pack("<6I", compression, alpha_bits, W, H, picture_type, 0)
    offset = len(head) + 128 + len(between)
    head += struct.pack("<16I", offset, *[0] * 15) + struct.pack("<16I", len(payload), *[0] * 15)
    return head + between + payload


def strip_adobe_marker(jpeg):
    """Without the APP14 marker the four JPEG components are read as stored, untransformed,
    which is how BLP files keep B, G, R, A."""
    out, i = bytearray(jpeg[:2]), 2
    while True:
        marker = jpeg[i + 1]
        if marker == 0xDA:
            return bytes(out + jpeg[i:])
        n = struct.unpack(">H", jpeg[i + 2:i + 4])[0]
        if marker != 0xEE:
            out += jpeg[i:i + 2 + n]
        i += 2 + n


def check_rgba(name, expected, pillow_mode=None, tolerance=0):
    """Pillow must give these RGB(A) pixels (pillow_mode when it reads another mode)."""
    with Image.open(path("blp", name)) as im:
        im.load()
        want = expected if pillow_mode is None else expected.convert(pillow_mode)
        got = im.convert(want.mode)
        assert max(abs(a - b) for a, b in zip(got.tobytes(), want.tobytes())) <= tolerance, name


def blp_fixtures():
    indices = pattern("P").tobytes()
    alphas = [alpha(x, y) for y in range(H) for x in range(W)]
    rgba = pattern("P").convert("RGBA")
    rgba.putalpha(Image.frombytes("L", (W, H), bytes(alphas)))
    full = pattern("P")
    full.putpalette(PALETTE + [0] * (768 - len(PALETTE)))  # Pillow's writer wants 256 entries
    full.save(path("blp", "pil_p_blp1.blp"), blp_version="BLP1")
    check_rgba("pil_p_blp1.blp", pattern("P").convert("RGB"))
    for depth in (1, 4, 8):
        name = "p_alpha%d.blp" % depth
        write("blp", name, blp2(1, depth, 0, indices + pack_alpha(alphas, depth), bgra_palette()))
        # Alpha keeps its top `depth` bits, spread over 0..255.
        kept = [(v >> (8 - depth)) * 255 // ((1 << depth) - 1) for v in alphas]
        expected = pattern("P").convert("RGBA")
        expected.putalpha(Image.frombytes("L", (W, H), bytes(kept)))
        # Pillow 9.4 takes alpha from the palette entries' fourth bytes, not from the alpha
        # list after the indices, so only the colours are compared.
        check_rgba(name, expected, "RGB")
    bgra = bytes(c for r, g, b, a in rgba.getdata() for c in (b, g, r, a))
    write("blp", "bgra.blp", blp2(3, 8, 0, bgra))  # Pillow 9.4 does not read encoding 3
    # DXT payloads: the blocks of ImageMagick's DDS files (their header is 128 bytes).
    for dds, name, depth, kind in (("im_dxt1.dds", "dxt1.blp", 0, 0),
                                   ("im_dxt5.dds", "dxt5.blp", 8, 7)):
        with open(os.path.join(HERE, "dds", dds), "rb") as f:
            blocks = f.read()[128:]
        write("blp", name, blp2(2, depth, kind, blocks))
        with Image.open(os.path.join(HERE, "dds", dds)) as ref:
            # Pillow's BLP reader widens the 5- and 6-bit endpoint colours by shifting (its DDS
            # reader replicates the top bits), so its colours are up to 7 lower.
            check_rgba(name, ref.convert("RGBA" if depth else "RGB"), tolerance=8)
    # BLP1 as Warcraft III writes it: palette with an 8-bit alpha list (picture type 4).
    write("blp", "blp1_alpha8.blp", blp1(1, 8, 4, indices + bytes(alphas), bgra_palette()))
    # Pillow reads the alpha field of BLP1 files as its encoding byte and drops the alpha.
    check_rgba("blp1_alpha8.blp", rgba, "RGB")
    # BLP1 JPEG: B, G, R, A components, the header shared by mip levels kept apart.
    # Pillow stores CMYK inverted (Adobe's convention), so the components are inverted first.
    swapped = Image.merge("CMYK", tuple(rgba.getchannel(c).point(lambda v: 255 - v)
                                        for c in "BGRA"))
    buf = io.BytesIO()
    swapped.save(buf, "JPEG", quality=95)
    jpeg = strip_adobe_marker(buf.getvalue())
    sos = jpeg.index(b"\xff\xda")
    write("blp", "blp1_jpeg.blp",
          blp1(0, 8, 4, jpeg[sos:], struct.pack("<I", sos) + jpeg[:sos]))
    # Pillow 9.4 runs these components through its CMYK-to-RGB conversion, so no check here.


# --- WAL -----------------------------------------------------------------------------------
def wal_index(x, y):
    return (x * 7 + y * 13) % 256


def wal_fixture():
    levels, offset = [], 100
    for level in range(4):
        w, h = W >> level, H >> level
        levels.append(bytes(wal_index(x << level, y << level) for y in range(h)
                            for x in range(w)))
    offsets = []
    for data in levels:
        offsets.append(offset)
        offset += len(data)
    head = (b"e1u1/floor1_3".ljust(32, b"\0") + struct.pack("<II", W, H) +
            struct.pack("<4I", *offsets) + b"e1u1/floor1_4".ljust(32, b"\0") +
            struct.pack("<3I", 0, 1, 0))
    write("wal", "floor.wal", head + b"".join(levels))
    from PIL import WalImageFile
    im = WalImageFile.open(path("wal", "floor.wal"))
    # Pillow applies a palette of its own; the indices must agree.
    assert im.mode == "P" and im.tobytes() == levels[0]


os.makedirs(os.path.join(HERE, "wal"), exist_ok=True)
im_fixtures()
blp_fixtures()
wal_fixture()
