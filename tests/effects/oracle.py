#!/usr/bin/python3
"""Reference results of the tone and colour effects, written independently
of the C++ code: Pillow lookup tables for the per-channel effects, numpy for
black and white, Python's colorsys for the HSL effects.

    oracle.py EFFECT IN.ppm OUT.ppm [ARGS...]

IN and OUT are binary PPM files (colour only; the tests check alpha
themselves). Integer division truncates toward zero and rounding goes to the
even neighbour on a half, as in the effects."""

import colorsys
import sys

import numpy as np
from PIL import Image


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def div(a, b):
    """Integer division truncating toward zero (Python's // floors)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def lut3(fr, fg, fb):
    return [fr(c) for c in range(256)] + [fg(c) for c in range(256)] + [fb(c) for c in range(256)]


def per_pixel(im, fn):
    out = Image.new("RGB", im.size)
    src = im.load()
    dst = out.load()
    for y in range(im.size[1]):
        for x in range(im.size[0]):
            dst[x, y] = fn(*src[x, y])
    return out


def main():
    effect, src, dst = sys.argv[1:4]
    args = [int(a) for a in sys.argv[4:]]
    im = Image.open(src).convert("RGB")

    if effect == "lumcont":
        lum, con = args
        t = div(con * 255, 100)
        f = lambda c: clamp(c + div((c - 128) * t, 255) + lum)
        out = im.point(lut3(f, f, f))
    elif effect == "rgb":
        pr, pg, pb = args
        out = im.point(lut3(lambda c: clamp(c + div(c * pr, 100)),
                            lambda c: clamp(c + div(c * pg, 100)),
                            lambda c: clamp(c + div(c * pb, 100))))
    elif effect == "colorlevel":
        (color,) = args
        cr, cg, cb = color & 255, (color >> 8) & 255, (color >> 16) & 255
        out = im.point(lut3(lambda c: (c * cr) >> 8, lambda c: (c * cg) >> 8,
                            lambda c: (c * cb) >> 8))
    elif effect == "bw":
        (percent,) = args
        level = (percent * 255) // 100
        a = np.asarray(im).astype(np.int64)
        t = a.sum(axis=2) // 3
        # numpy's >> on negative int64 is an arithmetic shift.
        res = a + (((t[..., None] - a) * level) >> 8)
        out = Image.fromarray(res.astype(np.uint8), "RGB")
    elif effect == "colorize":
        hue, sat = (clamp(v) for v in args)

        def one(r, g, b):
            lum = ((max(r, g, b) + min(r, g, b)) // 2) / 255
            rgb = colorsys.hls_to_rgb(hue / 254, lum, sat / 254)
            return tuple(clamp(round(v * 255)) for v in rgb)

        out = per_pixel(im, one)
    elif effect == "hueshift":
        (shift,) = args

        def one(r, g, b):
            h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
            n = (shift + round(h * 359)) % 360  # Python's % is already 0..359
            if s < 0.000001:
                s = 0.000001
            rgb = colorsys.hls_to_rgb(n / 359, l, s)
            return tuple(round(v * 255) & 255 for v in rgb)

        out = per_pixel(im, one)
    else:
        sys.exit("unknown effect " + effect)
    out.save(dst, format="PPM")


if __name__ == "__main__":
    main()
