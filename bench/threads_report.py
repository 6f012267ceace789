#!/usr/bin/python3
"""Joins wall-time lists of the same rows at several thread counts: "name ms_1 ms_T... xT...",
the speedup of each count over the first, then the geometric mean of each speedup column.

    threads_report.py 1=ONE.txt 4=FOUR.txt 15=FIFTEEN.txt

A row of a whole-image operation that stays below 3 x at 4 threads is marked with '<'. Not
counted: encoders and decoders (they run their library's own threads or none), error diffusion
(each row needs the errors of the row above) and drawing, which stay on one thread.
"""
import math
import sys

from report import read  # NAME SECONDS lines, as every bench prints them


SERIAL = ("_encode", "_decode", "_dither", "circles", "pointillism")


def serial(name):
    return any(part in name for part in SERIAL)


def main():
    columns = []
    for arg in sys.argv[1:]:
        threads, path = arg.split("=", 1)
        columns.append((int(threads), read(path)))
    base_threads, base = columns[0]
    names = list(base)
    width = max((len(n) for n in names), default=4)
    head = f"{'name':<{width}}" + "".join(f" {'ms_' + str(t):>9}" for t, _ in columns)
    head += "".join(f" {'x' + str(t):>6}" for t, _ in columns[1:])
    print(head)
    logs = [[] for _ in columns[1:]]
    whole = [[] for _ in columns[1:]]  # the rows of whole-image operations alone
    below = []
    for n in names:
        line = f"{n:<{width}}"
        for _, rows in columns:
            v = rows.get(n)
            line += f" {v:9.2f}" if v is not None else f" {'-':>9}"
        for i, (t, rows) in enumerate(columns[1:]):
            v = rows.get(n)
            if v:
                ratio = base[n] / v
                logs[i].append(math.log(ratio))
                if not serial(n):
                    whole[i].append(math.log(ratio))
                line += f" {ratio:6.2f}"
                if t == 4 and ratio < 3 and not serial(n):
                    below.append(n)
                    line += "<"
            else:
                line += f" {'-':>6}"
        print(line)
    for i, (t, _) in enumerate(columns[1:]):
        if logs[i]:
            mean = math.exp(sum(logs[i]) / len(logs[i]))
            print(f"geomean speedup at {t} threads over {base_threads}: {mean:.2f}")
        if whole[i]:
            mean = math.exp(sum(whole[i]) / len(whole[i]))
            print(f"  whole-image rows alone: {mean:.2f}")
    if below:
        print(f"whole-image rows below 3 x at 4 threads: {len(below)} ({', '.join(below)})")


if __name__ == "__main__":
    main()
