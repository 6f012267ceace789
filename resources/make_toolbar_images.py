#!/usr/bin/python3
"""Draws the toolbar image strips and the zoom cursor of Velumo.

Outputs (beside this script):
  toolbar_main.bmp           13 images of 16 x 16 for the light toolbar
  toolbar_main_dark.bmp      the same images for the dark toolbar
  toolbar_main_disabled.bmp  greyed images for disabled buttons (light toolbar)
  toolbar_zoom.bmp           zoom in, zoom out, original size (export-for-web zoom bar)
  toolbar_main*_24.bmp, toolbar_main*_32.bmp
                             the three main strips at 24 and 32 pixels, for 150 % and 200 %
                             displays: the icons drawn eight times larger and reduced, so that
                             they are smooth rather than blown-up 16-pixel ones
  zoom.cur                   32 x 32 monochrome magnifier cursor, hot spot in the lens

The strips are 32-bit BMPs with an alpha channel: the background is transparent, so the
icons stand on the bar's own background in both themes whatever the system's button-face
colour is (a colour key would be; it differs between systems), and a disabled button
without a disabled image list is drawn from the icon's shape rather than from a square.

Run with Debian's Python (it has Pillow): /usr/bin/python3 resources/make_toolbar_images.py
"""
import os
import struct

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
LIGHT_BG = (240, 240, 240)  # COLOR_BTNFACE of current Windows and of Wine
DARK_BG = (0x20, 0x20, 0x20)  # the dark bar, for the preview only


class Palette:
    def __init__(self, dark):
        self.bg = LIGHT_BG  # drawing background, made transparent when saved
        self.ink = (205, 205, 205) if dark else (64, 64, 64)  # outlines
        self.paper = (250, 250, 250) if not dark else (232, 232, 232)
        self.blue = (90, 160, 240) if dark else (30, 100, 200)
        self.yellow = (240, 200, 80)
        self.brown = (196, 150, 90) if dark else (160, 110, 50)
        self.green = (90, 200, 120) if dark else (30, 140, 70)
        self.glass = (50, 100, 150) if dark else (200, 230, 250)


def page(d, p, x0, y0, x1, y1, fold=3):
    d.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)],
              fill=p.paper, outline=p.ink)
    d.line([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=p.ink)


def lines_on_page(d, p, x0, x1, ys):
    for y in ys:
        d.line([(x0, y), (x1, y)], fill=p.blue)


def icon_new(d, p):
    page(d, p, 3, 1, 12, 14, fold=4)
    # a small star: something new
    d.line([(12, 10), (12, 14)], fill=p.yellow)
    d.line([(10, 12), (14, 12)], fill=p.yellow)


def icon_open(d, p):
    d.polygon([(1, 3), (6, 3), (7, 5), (13, 5), (13, 13), (1, 13)], fill=p.brown, outline=p.ink)
    d.polygon([(3, 8), (15, 8), (13, 13), (1, 13)], fill=p.yellow, outline=p.ink)


def icon_save(d, p):
    d.rectangle([1, 1, 14, 14], fill=p.blue, outline=p.ink)
    d.rectangle([4, 2, 11, 6], fill=p.paper)
    d.rectangle([9, 3, 10, 5], fill=p.ink)
    d.rectangle([4, 9, 11, 14], fill=p.paper, outline=p.ink)


def icon_print(d, p):
    d.rectangle([4, 1, 11, 6], fill=p.paper, outline=p.ink)
    d.rectangle([1, 6, 14, 11], fill=(150, 150, 150), outline=p.ink)
    d.point((12, 8), fill=p.green)
    d.rectangle([4, 10, 11, 14], fill=p.paper, outline=p.ink)
    d.line([(6, 12), (9, 12)], fill=p.ink)


def icon_copy(d, p):
    page(d, p, 1, 1, 9, 11, fold=2)
    page(d, p, 6, 4, 14, 14, fold=2)
    lines_on_page(d, p, 8, 12, [8, 10, 12])


def icon_paste(d, p):
    d.rectangle([2, 2, 12, 14], fill=p.brown, outline=p.ink)
    d.rectangle([5, 1, 9, 3], fill=(150, 150, 150), outline=p.ink)
    page(d, p, 7, 6, 14, 15, fold=2)
    lines_on_page(d, p, 9, 12, [10, 12])


def icon_undo(d, p):
    d.arc([3, 4, 14, 14], start=180, end=90, fill=p.blue, width=2)
    d.polygon([(0, 9), (7, 9), (3.5, 4)], fill=p.blue)
    d.polygon([(1, 9), (6, 9), (3, 13)], fill=p.bg)
    d.polygon([(0, 8), (7, 8), (3, 12)], fill=p.blue)


def icon_info(d, p):
    d.ellipse([1, 1, 14, 14], fill=p.blue, outline=p.ink)
    d.rectangle([7, 4, 8, 5], fill=(255, 255, 255))
    d.rectangle([7, 7, 8, 11], fill=(255, 255, 255))
    d.line([(6, 11), (9, 11)], fill=(255, 255, 255))


def magnifier(d, p, sign):
    d.line([(9, 9), (14, 14)], fill=p.brown, width=3)
    d.ellipse([1, 1, 10, 10], fill=p.glass, outline=p.ink)
    if sign in "+-":
        d.line([(3, 5), (8, 5)], fill=p.ink)
        d.line([(3, 6), (8, 6)], fill=p.ink)
    if sign == "+":
        d.line([(5, 3), (5, 8)], fill=p.ink)
        d.line([(6, 3), (6, 8)], fill=p.ink)


def icon_zoom_in(d, p):
    magnifier(d, p, "+")


def icon_zoom_out(d, p):
    magnifier(d, p, "-")


def icon_original_size(d, p):
    d.rectangle([0, 2, 15, 13], fill=p.paper, outline=p.ink)
    # "1:1"
    for x in (3, 11):
        d.line([(x, 5), (x, 10)], fill=p.ink)
        d.point((x - 1, 6), fill=p.ink)
    d.point((7, 6), fill=p.ink)
    d.point((7, 9), fill=p.ink)


def icon_previous_frame(d, p):
    d.rectangle([2, 3, 3, 12], fill=p.green)
    d.polygon([(13, 2), (13, 13), (5, 7.5)], fill=p.green, outline=p.ink)


def icon_next_frame(d, p):
    d.rectangle([12, 3, 13, 12], fill=p.green)
    d.polygon([(2, 2), (2, 13), (10, 7.5)], fill=p.green, outline=p.ink)


def icon_about(d, p):
    d.ellipse([1, 1, 14, 14], fill=p.green, outline=p.ink)
    white = (255, 255, 255)
    d.line([(6, 5), (7, 4), (9, 4), (10, 5), (10, 6), (8, 8), (8, 9)], fill=white)
    d.point((8, 11), fill=white)
    d.point((8, 12), fill=white)


MAIN = [icon_new, icon_open, icon_save, icon_print, icon_copy, icon_paste, icon_undo,
        icon_info, icon_zoom_in, icon_zoom_out, icon_previous_frame, icon_next_frame,
        icon_about]
ZOOM = [icon_zoom_in, icon_zoom_out, icon_original_size]


class ScaledDraw:
    """ImageDraw in the 16-pixel grid of the icons, drawing on a canvas `s` times larger:
    pixel (x, y) of the grid covers [x s, x s + s - 1]."""

    def __init__(self, draw, s):
        self.d, self.s = draw, s

    def _box(self, box):
        s = self.s
        x0, y0, x1, y1 = box
        return [x0 * s, y0 * s, x1 * s + s - 1, y1 * s + s - 1]

    def _pts(self, pts):
        s = self.s
        return [(x * s + s / 2, y * s + s / 2) for x, y in pts]

    def rectangle(self, box, fill=None, outline=None, width=1):
        self.d.rectangle(self._box(box), fill=fill, outline=outline, width=width * self.s)

    def ellipse(self, box, fill=None, outline=None, width=1):
        self.d.ellipse(self._box(box), fill=fill, outline=outline, width=width * self.s)

    def arc(self, box, start, end, fill=None, width=1):
        self.d.arc(self._box(box), start=start, end=end, fill=fill, width=width * self.s)

    def line(self, pts, fill=None, width=1):
        self.d.line(self._pts(pts), fill=fill, width=width * self.s)

    def polygon(self, pts, fill=None, outline=None):
        pts = self._pts(pts)
        if fill is not None:
            self.d.polygon(pts, fill=fill)
        if outline is not None:
            self.d.line(pts + [pts[0]], fill=outline, width=self.s)

    def point(self, pts, fill=None):
        if isinstance(pts, tuple):
            pts = [pts]
        for x, y in pts:
            self.rectangle([x, y, x, y], fill=fill)


SUPERSAMPLE = 8


def strip_at(icons, dark, size, grey=False):
    """The strip at `size` pixels per icon, with alpha: drawn large on the key colour, the
    key made transparent, then reduced (Pillow reduces RGBA with premultiplied alpha) and
    written premultiplied, as the toolbar's image list draws it."""
    p = Palette(dark)
    big = SIZE * SUPERSAMPLE
    out = Image.new("RGBA", (size * len(icons), size), (0, 0, 0, 0))
    for i, draw_icon in enumerate(icons):
        tile = Image.new("RGB", (big, big), p.bg)
        draw_icon(ScaledDraw(ImageDraw.Draw(tile), SUPERSAMPLE), p)
        if grey:
            tile = disabled(tile, LIGHT_BG)
        rgba = tile.convert("RGBA")
        px = rgba.load()
        for y in range(big):
            for x in range(big):
                if px[x, y][:3] == LIGHT_BG:
                    px[x, y] = (0, 0, 0, 0)
        small = rgba.resize((size, size), Image.BOX)
        out.paste(small, (i * size, 0))
    px = out.load()
    for y in range(out.size[1]):
        for x in range(out.size[0]):
            r, g, b, a = px[x, y]
            px[x, y] = (r * a // 255, g * a // 255, b * a // 255, a)
    return out


def strip(icons, dark):
    p = Palette(dark)
    img = Image.new("RGB", (SIZE * len(icons), SIZE), p.bg)
    for i, draw_icon in enumerate(icons):
        tile = Image.new("RGB", (SIZE, SIZE), p.bg)
        draw_icon(ImageDraw.Draw(tile), p)
        img.paste(tile, (i * SIZE, 0))
    return img


def with_alpha(img, key):
    """The key colour becomes fully transparent (and black, as premultiplied alpha wants)."""
    out = img.convert("RGBA")
    px = out.load()
    for y in range(out.size[1]):
        for x in range(out.size[0]):
            if px[x, y][:3] == key:
                px[x, y] = (0, 0, 0, 0)
    return out


def disabled(img, bg):
    """Grey, faded towards the background: the usual look of a disabled button."""
    grey = img.convert("L").convert("RGB")
    out = Image.new("RGB", img.size)
    src = grey.load()
    dst = out.load()
    orig = img.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            if orig[x, y] == bg:
                dst[x, y] = bg
            else:
                v = src[x, y][0]
                v = (v + 2 * 175) // 3
                dst[x, y] = (v, v, v)
    return out


def cursor():
    """A 32 x 32 monochrome magnifier, written as a .cur file by hand (Pillow writes none)."""
    n = 32
    shape = Image.new("L", (n, n), 0)     # 255 where the cursor is drawn
    white = Image.new("L", (n, n), 0)     # 255 where it is white (else black)
    ds, dw = ImageDraw.Draw(shape), ImageDraw.Draw(white)
    ds.ellipse([1, 1, 20, 20], fill=255)
    ds.line([(17, 17), (29, 29)], fill=255, width=6)
    dw.ellipse([3, 3, 18, 18], fill=255)
    dw.line([(18, 18), (28, 28)], fill=0, width=2)
    hot_x, hot_y = 10, 10
    xor_rows, and_rows = [], []
    for y in range(n - 1, -1, -1):  # bottom-up rows
        xr = ar = 0
        for x in range(n):
            bit = 1 << (31 - x)
            if shape.getpixel((x, y)) > 127:
                if white.getpixel((x, y)) > 127:
                    xr |= bit
            else:
                ar |= bit
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack(
        "<BBBBHHII", n, n, 0, 0, hot_x, hot_y, len(image), 22)
    return directory + image


def main():
    light = strip(MAIN, dark=False)
    with_alpha(light, LIGHT_BG).save(os.path.join(HERE, "toolbar_main.bmp"))
    with_alpha(strip(MAIN, dark=True), LIGHT_BG).save(os.path.join(HERE, "toolbar_main_dark.bmp"))
    with_alpha(disabled(light, LIGHT_BG), LIGHT_BG).save(
        os.path.join(HERE, "toolbar_main_disabled.bmp"))
    with_alpha(strip(ZOOM, dark=False), LIGHT_BG).save(os.path.join(HERE, "toolbar_zoom.bmp"))
    for size in (24, 32):
        strip_at(MAIN, False, size).save(os.path.join(HERE, "toolbar_main_%d.bmp" % size))
        strip_at(MAIN, True, size).save(os.path.join(HERE, "toolbar_main_dark_%d.bmp" % size))
        strip_at(MAIN, False, size, grey=True).save(
            os.path.join(HERE, "toolbar_main_disabled_%d.bmp" % size))
    with open(os.path.join(HERE, "zoom.cur"), "wb") as f:
        f.write(cursor())
    # A magnified preview for looking at the drawings by eye; not a resource.
    if os.environ.get("VELUMO_PREVIEW"):
        sheet = Image.new("RGB", (light.width, SIZE * 4), (255, 0, 255))
        for i, img in enumerate([light, strip(MAIN, True), disabled(light, LIGHT_BG)]):
            if i == 1:  # as the dark bar shows it, with the mask colour taken out
                img = img.copy()
                px = img.load()
                for y in range(img.size[1]):
                    for x in range(img.size[0]):
                        if px[x, y] == LIGHT_BG:
                            px[x, y] = DARK_BG
            sheet.paste(img, (0, i * SIZE))
        sheet.paste(strip(ZOOM, False), (0, 3 * SIZE))
        sheet.resize((sheet.width * 6, sheet.height * 6), Image.NEAREST).save(
            os.environ["VELUMO_PREVIEW"])


if __name__ == "__main__":
    main()
