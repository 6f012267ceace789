#!/usr/bin/python3
"""Pictures stored with each EXIF orientation and what they show upright, made with Pillow
(Debian's python3-pil), whose ImageOps.exif_transpose is the reference. Run from this folder.

  stored.png           the stored pixels, 40 x 30: colour ramps and a blue block at the top left
  o{N}.jpg, o{N}.png   the stored pixels with EXIF orientation N (1..8), JPEG and PNG (eXIf)
  o{N}.webp, o{N}.tif  the same as lossless WebP (EXIF chunk) and TIFF (its own tag), for 3, 5, 6, 7
  upright{N}.png       exif_transpose of o{N}.png: the picture as it is to be shown
  upright{N}_jpeg.png  exif_transpose of o{N}.jpg as Pillow decodes it
  pages6.tif           a TIFF of two such pages, each with orientation 6
  portrait6.jpg        a photo-like JPEG: orientation 6, camera details, serial numbers, GPS
  p3_gps.png           Display P3 picture (../color/p3_photo.png) with EXIF: GPS, serial numbers
"""
from PIL import Image, ImageOps, TiffImagePlugin

W, H = 40, 30
stored = Image.new("RGB", (W, H))
px = stored.load()
for y in range(H):
    for x in range(W):
        px[x, y] = (x * 255 // (W - 1), y * 255 // (H - 1), 60)
for y in range(8):
    for x in range(10):
        px[x, y] = (0, 0, 255)
stored.save("stored.png")


def exif_with(orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    exif[0x010F] = "Velumo Camera"
    return exif.tobytes()


for n in range(1, 9):
    stored.save(f"o{n}.jpg", quality=95, subsampling=0, exif=exif_with(n))
    stored.save(f"o{n}.png", exif=exif_with(n))
    ImageOps.exif_transpose(Image.open(f"o{n}.png")).convert("RGB").save(f"upright{n}.png")
    ImageOps.exif_transpose(Image.open(f"o{n}.jpg")).convert("RGB").save(f"upright{n}_jpeg.png")
    if n in (3, 5, 6, 7):
        stored.save(f"o{n}.webp", lossless=True, exif=exif_with(n))
        stored.save(f"o{n}.tif", tiffinfo={0x0112: n})

# Two pages, both saying orientation 6.
stored.save("pages6.tif", save_all=True, append_images=[stored], tiffinfo={0x0112: 6})

R = TiffImagePlugin.IFDRational
exif = Image.Exif()
exif[0x0112] = 6
exif[0x010F] = "Velumo Camera"
exif[0x0110] = "VC-1"
exif[0x8769] = {
    0xA002: W,  # PixelXDimension
    0xA003: H,  # PixelYDimension
    0xA430: "Owner Name",  # CameraOwnerName
    0xA431: "BODY123456",  # BodySerialNumber
    0xA435: "LENS654321",  # LensSerialNumber
    0x927C: b"maker notes",  # MakerNote
    0x829A: R(1, 250),  # ExposureTime
}
exif[0x8825] = {1: "N", 2: (R(52, 1), R(30, 1), R(155, 10))}
stored.save("portrait6.jpg", quality=95, exif=exif.tobytes())

p3 = Image.open("../color/p3_photo.png")
exif = Image.Exif()
exif[0x010F] = "Velumo Camera"
exif[0x8769] = {0xA431: "BODY123456"}
exif[0x8825] = {1: "N", 2: (R(52, 1), R(30, 1), R(155, 10))}
p3.save("p3_gps.png", icc_profile=p3.info["icc_profile"], exif=exif.tobytes())
