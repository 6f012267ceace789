#!/usr/bin/python3
"""Writes the HEIC fixtures with libheif's heif-enc (x265) and, for what heif-enc cannot say,
with libheif itself through ctypes. Run from this folder.

`smooth` is the 64 x 48 ramp image the tests draw for lossy codecs (alpha 255 - 200 x / 63).

- rgb.heic            the ramp, quality 90, without a colour box (heif-enc's default)
- alpha.heic          the ramp with its alpha ramp
- deep10.heic         the ramp from a 16-bit PNG, coded with 10 bits
- p3.heic             nclx Display P3 primaries (12) with the sRGB transfer (13)
- collection.heic     two top-level images: the ramp, then a 32 x 32 grey
- rotated.heic        the ramp stored as it is, irot saying 90 degrees clockwise (EXIF
                      orientation 6), and an EXIF block saying orientation 6 too, as a phone
                      writes it; shown upright it is 48 x 64
- mirrored.heic       the ramp with imir (EXIF orientation 2, left and right swapped)
"""
import ctypes
import math
import os
import struct
import subprocess

from PIL import Image

ENC = "/usr/bin/heif-enc"


def smooth(mode, w=64, h=48):
    img = Image.new(mode, (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            v = [255 * x / (w - 1), 255 * y / (h - 1), 255 * (x + y) / (w + h - 2)]
            if mode == "RGBA":
                v.append(255 - 200 * x / (w - 1))
            px[x, y] = tuple(int(math.floor(c + 0.5)) for c in v)
    return img


def enc(out, *args):
    subprocess.run([ENC, "-q", "90", *args, "-o", out], check=True, stdout=subprocess.DEVNULL)


smooth("RGB").save("src_rgb.png")
smooth("RGBA").save("src_rgba.png")
Image.new("RGB", (32, 32), (128, 128, 128)).save("src_grey.png")
enc("rgb.heic", "src_rgb.png")
enc("alpha.heic", "src_rgba.png")
enc("collection.heic", "src_rgb.png", "src_grey.png")
# A 16-bit PNG (Pillow writes I;16 as 16-bit grey, so build RGB48 by hand through numpy-free
# packing): each 8-bit value v becomes v * 257.
rgb = smooth("RGB")
raw = bytearray()
for y in range(rgb.height):
    raw.append(0)
    for x in range(rgb.width):
        for c in rgb.getpixel((x, y)):
            raw += struct.pack(">H", c * 257)
import zlib  # noqa: E402


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


with open("src_rgb48.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", rgb.width, rgb.height, 16, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(bytes(raw))))
    f.write(chunk(b"IEND", b""))
enc("deep10.heic", "-b", "10", "src_rgb48.png")

# Orientation through libheif's encoding options (heif-enc has no switch for them).
lib = ctypes.CDLL("libheif.so.1")
lib.heif_context_alloc.restype = ctypes.c_void_p
lib.heif_encoding_options_alloc.restype = ctypes.c_void_p
lib.heif_image_get_plane.restype = ctypes.POINTER(ctypes.c_uint8)
lib.heif_nclx_color_profile_alloc.restype = ctypes.c_void_p


class HeifError(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("subcode", ctypes.c_int), ("message", ctypes.c_char_p)]


for name in ("heif_image_create", "heif_image_add_plane", "heif_context_get_encoder_for_format",
             "heif_encoder_set_lossy_quality", "heif_context_encode_image",
             "heif_context_add_exif_metadata", "heif_context_write_to_file",
             "heif_nclx_color_profile_set_color_primaries",
             "heif_nclx_color_profile_set_transfer_characteristics",
             "heif_nclx_color_profile_set_matrix_coefficients", "heif_image_set_nclx_color_profile"):
    getattr(lib, name).restype = HeifError


def ok(err):
    if err.code != 0:
        raise RuntimeError(err.message.decode())


EXIF_ORIENTATION_6 = (b"Exif\0\0II*\0" + struct.pack("<IH", 8, 1) +
                      struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack("<I", 0))


def write_file(path, orientation=1, exif=None, nclx=None):
    src = smooth("RGB")
    ctx = ctypes.c_void_p(lib.heif_context_alloc())
    img = ctypes.c_void_p()
    ok(lib.heif_image_create(src.width, src.height, 1, 10, ctypes.byref(img)))  # RGB, RRGGBB
    ok(lib.heif_image_add_plane(img, 10, src.width, src.height, 8))
    stride = ctypes.c_int()
    plane = lib.heif_image_get_plane(img, 10, ctypes.byref(stride))
    data = src.tobytes()
    for y in range(src.height):
        ctypes.memmove(ctypes.addressof(plane.contents) + y * stride.value,
                       data[y * src.width * 3:(y + 1) * src.width * 3], src.width * 3)
    encoder = ctypes.c_void_p()
    ok(lib.heif_context_get_encoder_for_format(ctx, 1, ctypes.byref(encoder)))  # HEVC
    ok(lib.heif_encoder_set_lossy_quality(encoder, 90))
    options = lib.heif_encoding_options_alloc()
    # struct heif_encoding_options (version 5): the output nclx profile at offset 8, "no nclx
    # box for macOS" at 16 (on by default, which drops the colour box), image_orientation at 20.
    if nclx:
        profile = ctypes.c_void_p(lib.heif_nclx_color_profile_alloc())
        ok(lib.heif_nclx_color_profile_set_color_primaries(profile, nclx[0]))
        ok(lib.heif_nclx_color_profile_set_transfer_characteristics(profile, nclx[1]))
        ok(lib.heif_nclx_color_profile_set_matrix_coefficients(profile, nclx[2]))
        ok(lib.heif_image_set_nclx_color_profile(img, profile))
        ctypes.c_void_p.from_address(options + 8).value = profile.value
        ctypes.c_uint8.from_address(options + 16).value = 0
    ctypes.c_int.from_address(options + 20).value = orientation
    handle = ctypes.c_void_p()
    ok(lib.heif_context_encode_image(ctx, img, encoder, ctypes.c_void_p(options),
                                     ctypes.byref(handle)))
    if exif:
        ok(lib.heif_context_add_exif_metadata(ctx, handle, exif, len(exif)))
    ok(lib.heif_context_write_to_file(ctx, path.encode()))


write_file("rotated.heic", orientation=6, exif=EXIF_ORIENTATION_6)
write_file("mirrored.heic", orientation=2)
write_file("p3.heic", nclx=(12, 13, 6))

for f in ("src_rgb.png", "src_rgba.png", "src_grey.png", "src_rgb48.png"):
    os.remove(f)


# sps_huge.heic: rgb.heic whose HEVC sequence parameter set declares 20000 x 20000 pixels (the
# image's ispe still says 64 x 48), the picture size a decoder allocates for.
class Bits:
    def __init__(self, data):
        self.bits = "".join(format(b, "08b") for b in data)
        self.pos = 0

    def take(self, n):
        v = self.bits[self.pos:self.pos + n]
        self.pos += n
        return v

    def ue(self):
        start = self.pos
        zeros = 0
        while self.bits[self.pos] == "0":
            zeros += 1
            self.pos += 1
        self.pos += zeros + 1
        return self.bits[start:self.pos]


def ue_bits(v):
    code = format(v + 1, "b")
    return "0" * (len(code) - 1) + code


def unescape(nal):
    out, zeros = bytearray(), 0
    for b in nal:
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        zeros = zeros + 1 if b == 0 else 0
        out.append(b)
    return bytes(out)


def escape(rbsp):
    out, zeros = bytearray(), 0
    for b in rbsp:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        zeros = zeros + 1 if b == 0 else 0
        out.append(b)
    return bytes(out)


def huge_sps(nal, width, height):
    r = Bits(unescape(nal[2:]))
    head = r.take(4)
    sub_layers = int(r.take(3), 2)
    head += format(sub_layers, "03b") + r.take(1) + r.take(96)
    assert sub_layers == 0  # x265's single layer
    head += r.ue()  # sps_seq_parameter_set_id
    chroma = r.ue()
    head += chroma
    assert chroma == "010"  # 4:2:0 (ue 1), no separate colour planes
    r.ue()
    r.ue()
    bits = head + ue_bits(width) + ue_bits(height) + r.bits[r.pos:]
    bits += "0" * (-len(bits) % 8)
    return nal[:2] + escape(bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)))


data = bytearray(open("rgb.heic", "rb").read())
at = data.find(b"hvcC") + 4
size = struct.unpack(">I", data[at - 8:at - 4])[0]
hvcc = bytes(data[at:at - 8 + size])
record, pos, arrays = bytearray(hvcc[:23]), 23, []
for _ in range(hvcc[22]):
    kind, count = hvcc[pos], struct.unpack(">H", hvcc[pos + 1:pos + 3])[0]
    pos += 3
    nals = []
    for _ in range(count):
        length = struct.unpack(">H", hvcc[pos:pos + 2])[0]
        nal = hvcc[pos + 2:pos + 2 + length]
        pos += 2 + length
        nals.append(huge_sps(nal, 20000, 20000) if kind & 0x3F == 33 else nal)
    record += bytes([kind]) + struct.pack(">H", len(nals))
    for nal in nals:
        record += struct.pack(">H", len(nal)) + nal
grow = len(record) - len(hvcc)
assert grow >= 0
# Sizes of the boxes around the property (ipco, iprp, meta) and of hvcC itself grow; the
# picture data after the meta box moves, so iloc's offsets (version 0, 4-byte fields) move too.
for box in (b"meta", b"iprp", b"ipco"):
    b = data.find(box) - 4
    data[b:b + 4] = struct.pack(">I", struct.unpack(">I", data[b:b + 4])[0] + grow)
data[at - 8:at - 4] = struct.pack(">I", size + grow)
data[at:at - 8 + size] = record
i = data.find(b"iloc") + 4
version = data[i]
assert version in (0, 1) and data[i + 4] == 0x44  # offset and length sizes of 4 bytes
base_size = data[i + 5] >> 4
items = struct.unpack(">H", data[i + 6:i + 8])[0]
p = i + 8
for _ in range(items):
    method = data[p + 3] & 15 if version == 1 else 0  # 1: inside the meta box's idat
    p += 2 + (2 if version == 1 else 0) + 2 + base_size
    extents = struct.unpack(">H", data[p:p + 2])[0]
    p += 2
    for _ in range(extents):
        off = struct.unpack(">I", data[p:p + 4])[0]
        if method == 0:
            data[p:p + 4] = struct.pack(">I", off + grow)
        p += 8
open("sps_huge.heic", "wb").write(data)
