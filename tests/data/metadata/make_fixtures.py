#!/usr/bin/python3
"""Writes the metadata fixtures with Pillow (Debian's python3-pil). Run from this folder."""
from PIL import Image, TiffImagePlugin

exif = Image.Exif()
exif[0x010F] = "Velumo Camera"  # Make
exif[0x011A] = TiffImagePlugin.IFDRational(300, 1)  # XResolution
exif[0x0128] = 2  # ResolutionUnit
exif[0x8769] = {  # Exif IFD
    0x829A: TiffImagePlugin.IFDRational(1, 100),  # ExposureTime
    0x9003: "2023:01:02 03:04:05",  # DateTimeOriginal
}
exif[0x8825] = {  # GPS IFD
    1: "N",
    2: (TiffImagePlugin.IFDRational(52, 1), TiffImagePlugin.IFDRational(30, 1),
        TiffImagePlugin.IFDRational(155, 10)),
}
with open("pillow_exif.bin", "wb") as f:
    f.write(exif.tobytes())
