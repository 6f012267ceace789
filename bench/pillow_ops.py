#!/usr/bin/python3
"""The benchmark table, Pillow side: the same rows, by name, as bench/ops_bench.cpp.

    pillow_ops.py --data DIR [--runs N] [--filter SUBSTRING] [--dump OUTDIR]

Prints "name milliseconds" (median of N runs, process CPU time as on the C++ side) per row.
Pillow runs these on one thread.

With --dump nothing is timed: each row runs once and its result is written as OUTDIR/NAME.raw
and OUTDIR/NAME.txt ("mode width height") in our library's storage layout, for bench/parity.py:
'1' unpacked to one byte 0/255 per pixel, 'P' as its RGB conversion (two quantizers may pick the
same colours in another order), a histogram as a 'I' row of counts. Encode rows are skipped.
"""
import argparse
import array
import os
import time

from PIL import Image, ImageFilter

import pillow_codecs
import pillow_convert
import pillow_effects
import pillow_point


class Inputs:
    def __init__(self, d):
        with open(os.path.join(d, "photo.size")) as f:
            self.w, self.h = map(int, f.read().split())
        size = (self.w, self.h)

        def raw(ext, mode):
            with open(os.path.join(d, "photo." + ext), "rb") as f:
                return Image.frombytes(mode, size, f.read())

        self.rgb, self.rgba, self.l = raw("rgb", "RGB"), raw("rgba", "RGBA"), raw("l", "L")


def _resize(img, num, den, f):
    return lambda i: getattr(i, img).resize((i.w * num // den, i.h * num // den), f)


OPS = {}
for _name, _f in (("bilinear", Image.BILINEAR), ("bicubic", Image.BICUBIC),
                  ("lanczos", Image.LANCZOS)):
    OPS[f"resize_{_name}_down"] = _resize("rgb", 1, 4, _f)
    OPS[f"resize_{_name}_up"] = _resize("rgb", 3, 2, _f)
OPS["resize_bicubic_down_rgba"] = _resize("rgba", 1, 4, Image.BICUBIC)
OPS["resize_bicubic_down_l"] = _resize("l", 1, 4, Image.BICUBIC)
OPS["resize_nearest_down"] = _resize("rgb", 1, 4, Image.NEAREST)
OPS["transpose_rotate_90"] = lambda i: i.rgb.transpose(Image.ROTATE_90)
OPS["transpose_flip_left_right"] = lambda i: i.rgb.transpose(Image.FLIP_LEFT_RIGHT)
OPS["filter_blur"] = lambda i: i.rgb.filter(ImageFilter.BLUR)
OPS["filter_sharpen"] = lambda i: i.rgb.filter(ImageFilter.SHARPEN)
OPS["gaussian_blur_2"] = lambda i: i.rgb.filter(ImageFilter.GaussianBlur(2))
OPS["gaussian_blur_20"] = lambda i: i.rgb.filter(ImageFilter.GaussianBlur(20))
OPS["box_blur_5"] = lambda i: i.rgb.filter(ImageFilter.BoxBlur(5))
OPS["unsharp_mask"] = lambda i: i.rgb.filter(ImageFilter.UnsharpMask())
OPS.update(pillow_codecs.OPS)
OPS.update(pillow_point.OPS)
OPS.update(pillow_convert.OPS)
OPS.update(pillow_effects.OPS)


def dump(out_dir, name, result):
    if isinstance(result, list):  # a histogram
        mode, size, data = "I", (len(result), 1), array.array("i", result).tobytes()
    else:
        mode = result.mode
        if mode == "P":
            mode, result = "RGB", result.convert("RGB")
        elif mode == "1":
            result = result.convert("L")  # the mode stays '1', stored as ours is
        size, data = result.size, result.tobytes()
    with open(os.path.join(out_dir, name + ".raw"), "wb") as f:
        f.write(data)
    with open(os.path.join(out_dir, name + ".txt"), "w") as f:
        f.write(f"{mode} {size[0]} {size[1]}\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default="bench/data")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--filter", default="")
    ap.add_argument("--dump", default="")
    args = ap.parse_args()
    inputs = Inputs(args.data)
    for name, op in OPS.items():
        if args.filter not in name:
            continue
        if args.dump:
            if "_encode" not in name:
                dump(args.dump, name, op(inputs))
            continue
        times = []
        for _ in range(max(1, args.runs)):
            t0 = time.process_time()
            op(inputs)
            times.append((time.process_time() - t0) * 1000.0)
        times.sort()
        print(f"{name} {times[len(times) // 2]:.2f}", flush=True)


if __name__ == "__main__":
    main()
