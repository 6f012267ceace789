#!/usr/bin/python3
"""The jpeg_transform plug-in's file transform against jpegtran and Pillow.

usage: compare_jpegtran.py WINE_RUN JPEG_TRANSFORM_CLI_EXE

Each case makes a small photo-like JPEG with Pillow, transforms a copy with the plug-in's code
(under Wine) and checks the decoded pixels against jpegtran's lossless output, the metadata
with exiftool, and that a refused or failed transform leaves the file byte for byte.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageCms, ImageDraw

WINE_RUN, CLI = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def photo(width, height):
    """Gradients, edges and fine detail: every DCT frequency gets some energy."""
    r = Image.linear_gradient("L").resize((width, height))
    g = Image.radial_gradient("L").resize((width, height))
    b = Image.linear_gradient("L").rotate(90).resize((width, height))
    img = Image.merge("RGB", (r, g, b))
    draw = ImageDraw.Draw(img)
    for i in range(0, width, 5):
        draw.line((i, 0, width - i, height), fill=(i * 7 % 256, 255 - i % 256, i * 3 % 256))
    draw.ellipse((width // 4, height // 4, width // 2, height // 2), fill=(250, 20, 30))
    draw.text((2, 2), "Vm", fill=(0, 0, 0))
    return img


def save(img, path, subsampling, **extra):
    img.save(path, "JPEG", quality=90, subsampling=subsampling, **extra)


def pixels(path):
    with Image.open(path) as im:
        im.load()
        return im.size, im.mode, im.tobytes()


def run_cli(op, path, trim=False):
    args = [WINE_RUN, CLI, op, path] + (["trim"] if trim else [])
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode


def jpegtran(args, src, dst):
    subprocess.run(["jpegtran", "-copy", "none", *args, "-outfile", dst, src], check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def exiftool(path, *tags):
    out = subprocess.run(["exiftool", "-s", "-s", "-s", "-n", *tags, path],
                         stdout=subprocess.PIPE, check=True, text=True).stdout
    return out.splitlines()


OPS = {"rot90": ["-rotate", "90"], "rot180": ["-rotate", "180"], "rot270": ["-rotate", "270"],
       "fliph": ["-flip", "horizontal"], "flipv": ["-flip", "vertical"]}

with tempfile.TemporaryDirectory() as tmp:
    def path(name):
        return os.path.join(tmp, name)

    # Whole blocks: every transform equals jpegtran's exact one, in 4:2:0 and 4:4:4.
    for subsampling, size in ((2, (64, 48)), (0, (40, 24))):
        src = path(f"aligned{subsampling}.jpg")
        save(photo(*size), src, subsampling)
        for op, args in OPS.items():
            mine, theirs = path(f"mine_{subsampling}_{op}.jpg"), path(f"theirs_{subsampling}_{op}.jpg")
            shutil.copy(src, mine)
            code = run_cli(op, mine)
            jpegtran(["-perfect", *args], src, theirs)
            check(code == 0 and pixels(mine) == pixels(theirs),
                  f"{op} of a {size} picture (subsampling {subsampling}) equals jpegtran's")

        # Four right turns give the same coefficients back: the decoded pixels are identical.
        turned = path(f"turned{subsampling}.jpg")
        shutil.copy(src, turned)
        codes = [run_cli("rot90", turned) for _ in range(4)]
        check(codes == [0] * 4 and pixels(turned) == pixels(src),
              f"four right turns (subsampling {subsampling}) decode as the original")

    # 4:2:0 with a size that is no multiple of 16: asked first, trimmed only when allowed.
    src = path("odd.jpg")
    save(photo(70, 45), src, 2)
    original = read(src)
    odd = path("odd_mine.jpg")
    shutil.copy(src, odd)
    check(run_cli("rot90", odd) == 2 and read(odd) == original,
          "a rotation that needs trimming is refused without leave, file untouched")
    check(run_cli("rot90", odd, trim=True) == 0, "the same rotation with trimming allowed")
    jpegtran(["-trim", "-rotate", "90"], src, path("odd_theirs.jpg"))
    check(pixels(odd) == pixels(path("odd_theirs.jpg")) and pixels(odd)[0] == (32, 70),
          "the trimmed rotation equals jpegtran -trim (32 x 70)")
    # Flipping horizontally needs whole blocks across only: 64 wide is fine at 45 high.
    wide = path("wide.jpg")
    save(photo(64, 45), wide, 2)
    jpegtran(["-perfect", "-flip", "horizontal"], wide, path("wide_theirs.jpg"))
    check(run_cli("fliph", wide) == 0 and pixels(wide) == pixels(path("wide_theirs.jpg")),
          "a horizontal flip of 64 x 45 needs no trimming")

    # Metadata: EXIF (orientation 6, with a thumbnail), XMP and an ICC profile.
    meta = path("meta.jpg")
    icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    exif = Image.Exif()
    exif[0x0112] = 6
    exif[0x010F] = "VelumoCam"
    save(photo(64, 48), meta, 2, icc_profile=icc, exif=exif.tobytes())
    thumb = path("thumb.jpg")
    save(photo(16, 16), thumb, 2)
    subprocess.run(["exiftool", "-q", "-overwrite_original", f"-ThumbnailImage<={thumb}",
                    "-XMP-dc:Title=Velumo test", "-XMP-tiff:Orientation=6", "-n", meta], check=True)
    check(exiftool(meta, "-IFD1:ThumbnailLength") != [], "the fixture has a thumbnail")
    before = pixels(meta)
    mine = path("meta_mine.jpg")
    shutil.copy(meta, mine)
    check(run_cli("rot90", mine) == 0, "rotating the picture with metadata")
    # Shown upright it was turned right already; one more right turn is 180 degrees of the
    # stored picture.
    jpegtran(["-perfect", "-rotate", "180"], meta, path("meta_theirs.jpg"))
    check(pixels(mine) == pixels(path("meta_theirs.jpg")),
          "orientation 6 plus a right turn stores the picture turned by 180 degrees")
    check(exiftool(mine, "-EXIF:Orientation") == ["1"], "EXIF orientation is 1")
    check(exiftool(mine, "-XMP-tiff:Orientation") == ["1"], "XMP orientation is 1")
    check(exiftool(mine, "-EXIF:Make") == ["VelumoCam"], "other EXIF entries are kept")
    check(exiftool(mine, "-XMP-dc:Title") == ["Velumo test"], "XMP is kept")
    check(exiftool(mine, "-IFD1:ThumbnailLength") == [], "the stale thumbnail is dropped")
    with Image.open(mine) as im:
        check(im.info.get("icc_profile") == icc, "the ICC profile is kept byte for byte")
        check(im.getexif().get(0x0112) == 1, "Pillow reads orientation 1")
    check(before == pixels(meta), "the source fixture is untouched")

    # A read-only file is refused and left as it is.
    locked = path("readonly.jpg")
    shutil.copy(src, locked)
    os.chmod(locked, 0o444)
    check(run_cli("rot180", locked, trim=True) == 1 and read(locked) == original,
          "a read-only file is left byte for byte")
    # Not a JPEG file: an error, nothing written.
    text = path("not.jpg")
    with open(text, "wb") as f:
        f.write(b"not a picture at all")
    check(run_cli("rot90", text) == 1 and read(text) == b"not a picture at all",
          "a damaged file gives an error and is left as it is")
    leftovers = [n for n in os.listdir(tmp) if n.endswith(".tmp")]
    check(leftovers == [], "no temporary file is left behind")

if failures:
    print(f"{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
