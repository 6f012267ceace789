#!/usr/bin/python3
"""Regenerates rose.raw (ImageMagick's built-in photo "rose:", 70 x 46 RGB bytes) and prints
Pillow's mean squared error for an adaptive palette of n colours, the bar that our quantizer
must clear (quantize_test.cpp keeps the numbers).

    pillow_mse.py   (run in this folder; needs /usr/bin/python3 with PIL and convert-im6.q16)
"""
import subprocess

from PIL import Image, ImageChops

subprocess.run(["convert-im6.q16", "rose:", "-depth", "8", "rgb:rose.raw"], check=True)
with open("rose.raw", "rb") as f:
    im = Image.frombytes("RGB", (70, 46), f.read())
for n in (256, 64, 16, 2):
    back = im.convert("P", palette=Image.ADAPTIVE, colors=n).convert("RGB")
    h = ImageChops.difference(im, back).histogram()
    mse = sum(count * (i % 256) ** 2 for i, count in enumerate(h)) / (70 * 46 * 3)
    print(f"{n} colours: MSE {mse:.4f}")
