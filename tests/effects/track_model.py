#!/usr/bin/python3
"""A model of the effects' colour tracking, written on its own from its
rules: square cells of Padding pixels (below 1 counts as 1), a cell hits
when one of its pixels inside the image matches (or, for the "not" form,
fails to match) the colour within Range on each of red, green and blue;
runs of hit cells in a cell row join, stacked equal-width rectangles merge,
then touching rectangles of nearby centre and width.

    track_model.py IN.pam COLOR RANGE PADDING MATCH [COLOR RANGE PADDING MATCH...]

COLOR is the 24-bit value with red in the low byte; MATCH is 1 or 0. Prints
the text "[rect(l,t,r,b),...]", one line per group of four arguments."""

import sys

import numpy as np

from resample_model import read_pam


def empty(r):
    return r[2] <= r[0] or r[3] <= r[1]


def union(d, s):
    if not empty(s):
        d = [min(d[0], s[0]), min(d[1], s[1]), max(d[2], s[2]), max(d[3], s[3])]
    return [0, 0, 0, 0] if empty(d) else d


def centre(r):
    w = r[2] - r[0]
    return r[0] + int(w / 2)  # towards zero


def track(img, color, rng, pad, match):
    h, w = img.shape[:2]
    p = max(pad, 1)
    want = np.array([color & 255, (color >> 8) & 255, (color >> 16) & 255])
    rgb = img[:, :, :3].astype(int)
    ok = np.abs(rgb - want).max(axis=2) <= rng
    rects = []
    for y0 in range(0, h, p):
        prev = False
        for x0 in range(0, w, p):
            cell = ok[y0:y0 + p, x0:x0 + p]
            hit = bool((cell == match).any())
            if hit:
                r = [x0, y0, min(x0 + p, w - 1), min(y0 + p, h - 1)]
                if prev and rects:
                    rects[-1] = union(rects[-1], r)
                else:
                    rects.append(r)
            prev = hit
    for i in range(len(rects)):
        for j in range(i + 1, len(rects)):
            a, b = rects[i], rects[j]
            if a[2] == 0 or b[2] == 0:
                continue
            if a[0] == b[0] and a[2] == b[2] and (a[1] == b[3] or a[3] == b[1]):
                rects[i], rects[j] = union(a, b), [0, 0, 0, 0]
    rects = [r for r in rects if not (r[0] == 0 and r[2] == 0)]
    for i in range(len(rects)):
        for j in range(i + 1, len(rects)):
            a, b = rects[i], rects[j]
            if a[2] == 0 or b[2] == 0:
                continue
            if ((b[3] == a[1] or b[1] == a[3]) and abs(centre(a) - centre(b)) < p
                    and abs((a[2] - a[0]) - (b[2] - b[0])) < 2 * p):
                rects[i], rects[j] = union(a, b), [0, 0, 0, 0]
    rects = [r for r in rects if not (r[0] == 0 and r[2] == 0)]
    return "[" + ",".join("rect(%d,%d,%d,%d)" % tuple(r) for r in rects) + "]"


def main():
    img = read_pam(sys.argv[1])
    args = [int(a) for a in sys.argv[2:]]
    for k in range(0, len(args) - 3, 4):
        color, rng, pad, match = args[k:k + 4]
        print(track(img, color, rng, pad, bool(match)))


if __name__ == "__main__":
    main()
