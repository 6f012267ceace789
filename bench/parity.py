#!/usr/bin/python3
"""Compares the results of the benchmark rows, ours against Pillow's, as dumped by
`velumo_bench --dump` and `pillow_ops.py --dump` (NAME.raw pixels, NAME.txt "mode width height").

    parity.py OURS_DIR PILLOW_DIR [--detail]

Prints one line per row:

    name  same|differs  max_abs_diff  mean_abs_diff  percent_differing

over the samples (bytes for 8-bit modes, values for 'I', 'F' and 'I;16'), or "size/mode differs"
when the two results do not have the same shape. --detail adds, under each differing row, the
signed mean difference per band (a bias shows a rounding choice), the box holding the differing
pixels, the same figures with an 8-pixel border left out (edge handling) and the one-pixel shift
of Pillow's result that matches ours best (a shifted image would show there).
"""
import array
import os
import sys

from PIL import Image, ImageChops

WIDE = {"I": "i", "F": "f", "I;16": "H"}  # modes whose samples are not bytes
BORDER = 8


def read(d, name):
    with open(os.path.join(d, name + ".txt")) as f:
        mode, w, h = f.read().split()
    with open(os.path.join(d, name + ".raw"), "rb") as f:
        return mode, int(w), int(h), f.read()


def byte_image(w, h, data):
    """The bytes as an image whose bands are the pixel's bytes (a layout, not a colour)."""
    per_pixel = len(data) // (w * h)
    layout = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}.get(per_pixel)
    if layout is None:
        return Image.frombytes("L", (w * per_pixel, h), data)
    return Image.frombytes(layout, (w, h), data)


def hist_stats(hist):
    """max, mean and percent non-zero of a 256-bin histogram of absolute differences."""
    total = sum(hist)
    if not total:
        return 0, 0.0, 0.0
    top = max(i for i, n in enumerate(hist) if n)
    mean = sum(i * n for i, n in enumerate(hist)) / total
    return top, mean, 100.0 * (total - hist[0]) / total


def compare_bytes(a, b):
    diff = ImageChops.difference(a, b)
    bands = len(a.getbands())
    hist = diff.histogram()
    merged = [sum(hist[k * 256 + i] for k in range(bands)) for i in range(256)]
    return hist_stats(merged), diff


def compare_wide(code, a, b):
    va, vb = array.array(code, a), array.array(code, b)
    diffs = [abs(x - y) for x, y in zip(va, vb)]
    n = len(diffs) or 1
    return max(diffs, default=0), sum(diffs) / n, 100.0 * sum(1 for d in diffs if d) / n


def detail(a, b, diff):
    lines = []
    bands = a.getbands()
    signed = ImageChops.subtract(a, b, 1.0, 128).histogram()  # ours - pillow, clipped to +-128
    bias = []
    for k in range(len(bands)):
        h = signed[k * 256:(k + 1) * 256]
        bias.append(sum((i - 128) * n for i, n in enumerate(h)) / max(1, sum(h)))
    lines.append("bias (ours - pillow) per band: " + " ".join(f"{v:+.3f}" for v in bias))
    lines.append(f"differing pixels within box {diff.getbbox()}")
    w, h = a.size
    if w > 2 * BORDER and h > 2 * BORDER:
        box = (BORDER, BORDER, w - BORDER, h - BORDER)
        (top, mean, pct), _ = compare_bytes(a.crop(box), b.crop(box))
        lines.append(f"without an {BORDER}-pixel border: max {top} mean {mean:.4f} "
                     f"differing {pct:.2f}%")
        best = None
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                shifted = (BORDER + dx, BORDER + dy, w - BORDER + dx, h - BORDER + dy)
                (_, m, _), _ = compare_bytes(a.crop(box), b.crop(shifted))
                if best is None or m < best[0]:
                    best = (m, dx, dy)
        lines.append(f"best match: pillow shifted by ({best[1]:+d}, {best[2]:+d}), "
                     f"mean {best[0]:.4f}")
    return lines


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    show_detail = "--detail" in sys.argv
    ours_dir, pillow_dir = args
    names = lambda d: [f[:-4] for f in sorted(os.listdir(d)) if f.endswith(".txt")]
    ours, pillow = names(ours_dir), set(names(pillow_dir))
    rows = ours + sorted(pillow - set(ours))
    width = max((len(n) for n in rows), default=4)
    print(f"{'name':<{width}}  {'result':<7} {'max':>9} {'mean':>9} {'%diff':>7}")
    for name in rows:
        if name not in pillow or name not in ours:
            print(f"{name:<{width}}  only {'ours' if name in ours else 'pillow'}")
            continue
        ma, wa, ha, da = read(ours_dir, name)
        mb, wb, hb, db = read(pillow_dir, name)
        if (ma, wa, ha) != (mb, wb, hb) or len(da) != len(db):
            print(f"{name:<{width}}  size/mode differs: ours {ma} {wa}x{ha} ({len(da)} bytes), "
                  f"pillow {mb} {wb}x{hb} ({len(db)} bytes)")
            continue
        diff = None
        if da == db:
            top, mean, pct = 0, 0.0, 0.0
        elif ma in WIDE:
            top, mean, pct = compare_wide(WIDE[ma], da, db)
        else:
            a, b = byte_image(wa, ha, da), byte_image(wb, hb, db)
            (top, mean, pct), diff = compare_bytes(a, b)
        verdict = "same" if da == db else "differs"
        print(f"{name:<{width}}  {verdict:<7} {top:>9g} {mean:>9.4f} {pct:>7.2f}")
        if show_detail and diff is not None:
            for line in detail(a, b, diff):
                print(f"{'':<{width}}    {line}")


if __name__ == "__main__":
    main()
