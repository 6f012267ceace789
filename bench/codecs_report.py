#!/usr/bin/python3
"""Joins the codec rows of both sides: "name ours_ms pillow_ms speedup ours_bytes pillow_bytes".
Each input mixes "name milliseconds" lines with the "size name bytes" lines the encoders print.

    codecs_report.py OURS.txt PILLOW.txt
"""
import sys


def read(path):
    times, sizes = {}, {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "size":
                sizes[parts[1]] = int(parts[2])
            elif len(parts) == 2:
                try:
                    times[parts[0]] = float(parts[1])
                except ValueError:
                    pass
    return times, sizes


def main():
    (ot, osz), (pt, psz) = read(sys.argv[1]), read(sys.argv[2])
    names = list(ot) + [n for n in pt if n not in ot]
    width = max((len(n) for n in names), default=4)
    print(f"{'name':<{width}} {'ours_ms':>9} {'pillow_ms':>9} {'speedup':>8} "
          f"{'ours_bytes':>11} {'pillow_bytes':>12}")

    def cell(v, w, fmt):
        return f"{v:{w}{fmt}}" if v is not None else f"{'-':>{w}}"

    for n in names:
        a, b = ot.get(n), pt.get(n)
        ratio = b / a if a and b else None
        print(f"{n:<{width}} {cell(a, 9, '.2f')} {cell(b, 9, '.2f')} {cell(ratio, 8, '.2f')} "
              f"{cell(osz.get(n), 11, 'd')} {cell(psz.get(n), 12, 'd')}")


if __name__ == "__main__":
    main()
