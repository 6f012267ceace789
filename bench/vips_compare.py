#!/usr/bin/python3
"""Times velumo-convert and the vips command on the same conversions and operations of one
photo, each the median of N whole-process runs at the same thread count, and prints the
ratios, the sizes written and the peak memory of each side.

    vips_compare.py --convert VELUMO_CONVERT --photo PHOTO.jpg --work DIR [--threads N]
                    [--runs N] [--filter SUBSTRING]

The PNG and TIFF inputs are written once by velumo-convert from the photo, so that both sides
read the same files.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import time


def run(cmd, env):
    """Wall time in ms and peak resident memory in MB of one process."""
    t0 = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    ms = (time.perf_counter() - t0) * 1e3
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed: {err.strip()}")
    return ms, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--convert", required=True)
    ap.add_argument("--photo", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--filter", default="")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    env = dict(os.environ, VELUMO_THREADS=str(a.threads), VIPS_CONCURRENCY=str(a.threads))

    jpg = a.photo
    png = os.path.join(a.work, "photo.png")
    tif = os.path.join(a.work, "photo.tif")
    for path in (png, tif):
        if not os.path.exists(path):
            run([a.convert, jpg, path], env)
    w = os.path.join(a.work, "out_")
    # name, our command (IN, OUT and options), vips command, output extension
    rows = [
        ("jpeg_to_png", [jpg], ["copy", jpg], ".png"),
        ("png_to_jpeg", [png], ["copy", png], ".jpg"),
        ("jpeg_to_webp", [jpg], ["copy", jpg], ".webp"),
        ("jpeg_to_tiff", [jpg], ["copy", jpg], ".tif"),
        ("png_to_tiff", [png], ["copy", png], ".tif"),
        ("tiff_to_png", [tif], ["copy", tif], ".png"),
        ("png_to_png", [png], ["copy", png], ".png"),
        ("resize_quarter", [jpg, "--resize", "960x600", "--filter", "lanczos"], ["resize", jpg, None, "0.25"], ".jpg"),
        ("gaussblur_2", [jpg, "--blur", "2"], ["gaussblur", jpg, None, "2"], ".jpg"),
        ("sharpen_2", [jpg, "--sharpen", "2"], ["sharpen", jpg, None, "--sigma", "2"], ".jpg"),
    ]
    print(f"threads: {a.threads}, median of {a.runs} runs")
    print(f"{'name':<16} {'velumo_ms':>9} {'vips_ms':>9} {'speedup':>8} {'velumo_bytes':>12} "
          f"{'vips_bytes':>12} {'velumo_mb':>9} {'vips_mb':>9}")
    logs = []
    for name, ours, theirs, ext in rows:
        if a.filter and a.filter not in name:
            continue
        ours_out, vips_out = w + name + "_velumo" + ext, w + name + "_vips" + ext
        ours_cmd = [a.convert, ours[0], ours_out] + ours[1:]
        if None in theirs:
            vips_cmd = ["vips"] + [vips_out if x is None else x for x in theirs]
        else:
            vips_cmd = ["vips"] + theirs + [vips_out]
        ours_t, vips_t, ours_m, vips_m = [], [], [], []
        for _ in range(a.runs):
            t, m = run(ours_cmd, env)
            ours_t.append(t)
            ours_m.append(m)
            t, m = run(vips_cmd, env)
            vips_t.append(t)
            vips_m.append(m)
        ot, vt = statistics.median(ours_t), statistics.median(vips_t)
        logs.append(math.log(vt / ot))
        print(f"{name:<16} {ot:9.1f} {vt:9.1f} {vt / ot:8.2f} {os.path.getsize(ours_out):12d} "
              f"{os.path.getsize(vips_out):12d} {max(ours_m):9.1f} {max(vips_m):9.1f}")
        sys.stdout.flush()
    if logs:
        print(f"geomean speedup vs vips: {math.exp(sum(logs) / len(logs)):.2f}")


if __name__ == "__main__":
    main()
