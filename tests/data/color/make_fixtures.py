#!/usr/bin/env python3
"""Fixtures of the colour-managed display: a photo in Display P3 with its profile embedded,
and the sRGB picture that lcms2 (through Pillow's ImageCms) makes of it.

  p3.icc        Display P3 (P3 primaries, D65 white, the sRGB tone curve), made with lcms2
  p3_photo.png  ImageMagick's built-in rose photo converted to Display P3, profile embedded
  p3_photo.jpg  the same as a JPEG (quality 95), profile embedded
  p3_cmyk.jpg   a CMYK JPEG carrying the P3 profile: a profile of the wrong colour space
  p3_photo_srgb_ref.png  p3_photo.png converted by lcms2 to sRGB, perceptual intent
"""
import ctypes
import io
import os
import subprocess

from PIL import Image, ImageCms

here = os.path.dirname(os.path.abspath(__file__))
lcms = ctypes.CDLL("liblcms2.so.2")


class xyY(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("Y", ctypes.c_double)]


class xyYTriple(ctypes.Structure):
    _fields_ = [("Red", xyY), ("Green", xyY), ("Blue", xyY)]


def display_p3():
    lcms.cmsBuildParametricToneCurve.restype = ctypes.c_void_p
    lcms.cmsCreateRGBProfile.restype = ctypes.c_void_p
    params = (ctypes.c_double * 5)(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045)
    curve = lcms.cmsBuildParametricToneCurve(None, 4, params)
    curves = (ctypes.c_void_p * 3)(curve, curve, curve)
    white = xyY(0.3127, 0.3290, 1.0)
    primaries = xyYTriple(xyY(0.680, 0.320, 1), xyY(0.265, 0.690, 1), xyY(0.150, 0.060, 1))
    profile = lcms.cmsCreateRGBProfile(ctypes.byref(white), ctypes.byref(primaries), curves)
    size = ctypes.c_uint32(0)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(profile), None, ctypes.byref(size))
    buf = ctypes.create_string_buffer(size.value)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(profile), buf, ctypes.byref(size))
    return buf.raw


p3_bytes = display_p3()
with open(os.path.join(here, "p3.icc"), "wb") as f:
    f.write(p3_bytes)
p3 = ImageCms.ImageCmsProfile(io.BytesIO(p3_bytes))
srgb = ImageCms.createProfile("sRGB")

rose = Image.open(io.BytesIO(subprocess.check_output(["convert", "rose:", "png:-"]))).convert("RGB")
# A photo made wide-gamut: its sRGB colours expressed in P3, plus a saturated band that only
# P3 can hold, so that the conversion back has to clip.
photo = ImageCms.profileToProfile(rose, srgb, p3, outputMode="RGB")
for x in range(photo.width):
    for y in range(4):
        photo.putpixel((x, y), (255, int(255 * x / (photo.width - 1)), 0))
photo.save(os.path.join(here, "p3_photo.png"), icc_profile=p3_bytes)
photo.save(os.path.join(here, "p3_photo.jpg"), quality=95, icc_profile=p3_bytes)
photo.convert("CMYK").save(os.path.join(here, "p3_cmyk.jpg"), quality=95, icc_profile=p3_bytes)

ref = ImageCms.profileToProfile(photo, p3, srgb, renderingIntent=ImageCms.Intent.PERCEPTUAL,
                                outputMode="RGB")
ref.save(os.path.join(here, "p3_photo_srgb_ref.png"))
