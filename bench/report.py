#!/usr/bin/python3
"""Joins the two timing lists by name: "name ours_ms pillow_ms speedup", then the geometric mean
of the speedups over the rows both sides have.

    report.py OURS.txt PILLOW.txt
"""
import math
import sys


def read(path):
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                rows[parts[0]] = float(parts[1])
    return rows


def main():
    ours, pillow = read(sys.argv[1]), read(sys.argv[2])
    names = list(ours) + [n for n in pillow if n not in ours]
    width = max((len(n) for n in names), default=4)
    print(f"{'name':<{width}} {'ours_ms':>9} {'pillow_ms':>9} {'speedup':>8}")
    logs = []
    for n in names:
        a, b = ours.get(n), pillow.get(n)
        sa = f"{a:9.2f}" if a is not None else f"{'-':>9}"
        sb = f"{b:9.2f}" if b is not None else f"{'-':>9}"
        if a and b:
            logs.append(math.log(b / a))
            sp = f"{b / a:8.2f}"
        else:
            sp = f"{'-':>8}"
        print(f"{n:<{width}} {sa} {sb} {sp}")
    if logs:
        print(f"geomean speedup vs Pillow: {math.exp(sum(logs) / len(logs)):.2f}")


if __name__ == "__main__":
    main()
