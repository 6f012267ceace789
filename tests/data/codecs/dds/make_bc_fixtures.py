#!/usr/bin/python3
"""Writes the DDS fixtures of one-channel layouts and BC7 textures, with Pillow's decodes of the
BC7 ones as PNG (Debian's python3-pil reads BC7). Run from this folder.

One-channel files are 5 x 3 with the value (50x + 17y) % 256 at x, y, in the layouts writers
use: luminance with and without its mask, red alone (R8), alpha alone (A8), R8 under a DX10
header, and Pillow 9's own 'L' file (bit count and masks of RGB over one byte a pixel).
bc7_mode6.dds holds blocks of mode 6 encoded here by hand; bc7_modes.dds random blocks of each
of the eight modes in turn. bc6h_uf16.dds holds random blocks of each of the fourteen BC6H
modes, unsigned; bc6h_sf16.dds signed blocks of the two modes without endpoint deltas."""
import random
import struct

from PIL import Image

W, H = 5, 3
VALUES = bytes((50 * x + 17 * y) % 256 for y in range(H) for x in range(W))


def dds(w, h, pf_flags, fourcc, bits, masks, data, dxgi=None):
    head = b"DDS " + struct.pack("<7I", 124, 0x100F, h, w, w * max(bits, 8) // 8, 0, 0)
    head += bytes(44) + struct.pack("<2I", 32, pf_flags) + fourcc
    head += struct.pack("<5I", bits, *masks) + struct.pack("<I", 0x1000) + bytes(16)
    if dxgi is not None:
        head += struct.pack("<5I", dxgi, 3, 0, 1, 0)
    return head + data


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


NONE = b"\0\0\0\0"
write("l8.dds", dds(W, H, 0x20000, NONE, 8, (0xFF, 0, 0, 0), VALUES))
write("l8_no_mask.dds", dds(W, H, 0x20000, NONE, 8, (0, 0, 0, 0), VALUES))
write("r8.dds", dds(W, H, 0x40, NONE, 8, (0xFF, 0, 0, 0), VALUES))
write("a8.dds", dds(W, H, 0x2, NONE, 8, (0, 0, 0, 0xFF), VALUES))
write("dx10_r8.dds", dds(W, H, 0x4, b"DX10", 0, (0, 0, 0, 0), VALUES, dxgi=61))
Image.frombytes("L", (W, H), VALUES).save("pil_l.dds")


def mode6_block(e0, e1, indices):
    """Mode 6: 7-bit endpoints with a p-bit each (so each endpoint's components are all even
    or all odd), 4-bit indices, the first one's top bit implied 0."""
    p0, p1 = e0[0] & 1, e1[0] & 1
    assert all(c & 1 == p0 for c in e0) and all(c & 1 == p1 for c in e1) and indices[0] < 8
    fields = [(1 << 6, 7)]
    for c in range(4):
        fields += [(e0[c] >> 1, 7), (e1[c] >> 1, 7)]
    fields += [(p0, 1), (p1, 1), (indices[0], 3)] + [(i, 4) for i in indices[1:]]
    value, at = 0, 0
    for v, n in fields:
        value |= v << at
        at += n
    assert at == 128
    return value.to_bytes(16, "little")


ramp = list(range(16))
blocks = [
    mode6_block((255, 1, 1, 255), (1, 1, 255, 255), ramp),   # red to blue
    mode6_block((0, 0, 0, 0), (254, 254, 254, 254), ramp),   # transparent black to white
    mode6_block((33, 77, 121, 255), (33, 77, 121, 255), [0] * 16),  # one colour
    mode6_block((200, 100, 50, 128), (10, 20, 30, 40), ramp[::-1][8:] + ramp[:8]),
]
write("bc7_mode6.dds", dds(8, 8, 0x4, b"DX10", 0, (0, 0, 0, 0), b"".join(blocks), dxgi=98))

random.seed(7)
data = bytearray()
for i in range(64):
    block = bytearray(random.getrandbits(8) for _ in range(16))
    mode = i % 8
    block[0] = (block[0] & ~((1 << (mode + 1)) - 1) | 1 << mode) & 0xFF
    data += block
write("bc7_modes.dds", dds(32, 32, 0x4, b"DX10", 0, (0, 0, 0, 0), bytes(data), dxgi=98))
BC6H_MODES = [0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15]  # the low mode bits


def bc6h(modes, dxgi, name):
    data = bytearray()
    for i in range(64):
        block = bytearray(random.getrandbits(8) for _ in range(16))
        mode = modes[i % len(modes)]
        low = 3 if mode < 2 else 31
        block[0] = block[0] & ~low | mode
        data += block
    write(name, dds(32, 32, 0x4, b"DX10", 0, (0, 0, 0, 0), bytes(data), dxgi=dxgi))


bc6h(BC6H_MODES, 95, "bc6h_uf16.dds")
bc6h([30, 3], 96, "bc6h_sf16.dds")
for name in ("bc6h_uf16", "bc6h_sf16"):
    Image.open(name + ".dds").convert("RGB").save(name + ".png")
for name in ("bc7_mode6", "bc7_modes"):
    Image.open(name + ".dds").convert("RGBA").save(name + ".png")
