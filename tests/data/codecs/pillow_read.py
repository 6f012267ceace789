#!/usr/bin/python3
"""Prints how Pillow reads each file given: one line per frame,
"<file> <frame> <format> <mode> <kind> <width> <height> <hex pixels>", where kind is RGBA
(pixels converted to RGBA) or I16 (16-bit grey values, little-endian)."""
import struct
import sys

from PIL import Image

for name in sys.argv[1:]:
    try:
        with Image.open(name) as im:
            for i in range(getattr(im, "n_frames", 1)):
                im.seek(i)
                if im.mode in ("I;16", "I;16B", "I"):
                    data = b"".join(struct.pack("<H", v) for v in im.convert("I").getdata())
                    kind = "I16"
                else:
                    data = im.convert("RGBA").tobytes()
                    kind = "RGBA"
                print(name, i, im.format, im.mode, kind, im.width, im.height, data.hex())
    except Exception as e:  # reported as a line the test shows
        print(name, "error", type(e).__name__, str(e).replace(" ", "_"))
