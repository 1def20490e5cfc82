#!/usr/bin/python3
"""A model of the effects' resampler, written on its own from the rules of
the resampler: scales, centres, widths, kernel arguments and kernel values
are singles (numpy float32), everything between them is a Python float
(double); weights are rounded half to even; sums are integers; the first
pass goes along the rows into an image of the new width and the old height,
the second along the columns.

    resample_model.py FILTER WIDTH HEIGHT IN.pam OUT.pam
    resample_model.py --weights FILTER SRCLEN DSTLEN [SRCLEN DSTLEN...]

IN and OUT are P7 RGB_ALPHA files. --weights prints, one target pixel per
line, the pairs weight:index of the contributors; each table ends with a
line "-"."""

import math
import sys

import numpy as np


def f32(v):
    return float(np.float32(v))


def sinc(x):
    if x == 0:
        return 1.0
    a = f32(math.pi * x)
    return f32(math.sin(a) / a)


def box(x):
    return 1.0 if -0.5 < x <= 0.5 else 0.0


def triangle(x):
    t = abs(x)
    return f32(1 - t) if t < 1 else 0.0


def hermite(x):
    t = abs(x)
    return f32((2 * t - 3) * (t * t) + 1) if t < 1 else 0.0


def bell(x):
    t = abs(x)
    if t < 0.5:
        return f32(0.75 - t * t)
    if t < 1.5:
        u = t - 1.5
        return f32(0.5 * (u * u))
    return 0.0


def bspline(x):
    t = abs(x)
    tt = f32(t * t)
    if t < 1:
        return f32(0.5 * tt * t - tt + 2.0 / 3.0)
    if t < 2:
        u = 2 - t
        return f32(u * u * u / 6)
    return 0.0


def lanczos3(x):
    t = abs(x)
    if t < 3:
        return f32(sinc(x) * sinc(f32(x / 3)))
    return 0.0


def mitchell(x):
    t = abs(x)
    tt = f32(t * t)
    if t < 1:
        return f32((7 * tt * t - 12 * tt + 16.0 / 3.0) / 6)
    if t < 2:
        return f32((-7.0 / 3.0 * tt * t + 12 * tt - 20 * t + 32.0 / 3.0) / 6)
    return 0.0


FILTERS = [(box, 0.5), (triangle, 1.0), (hermite, 1.0), (bell, 1.5), (bspline, 2.0),
           (lanczos3, 3.0), (mitchell, 2.0)]


def mirror(j, n):
    if n == 1:
        return 0
    while j < 0 or j >= n:
        j = -j if j < 0 else 2 * n - 1 - j
    return j


def fine_weights(ks, js, src):
    """A list whose weights all round to 0: the kernel values times 256
    (not times the scale), halved until 255 times the sum of the weights'
    magnitudes stays below 2**31; applying divides by their own sum."""
    factor = 256.0
    while True:
        out = [(round(k * factor), mirror(j, src)) for k, j in zip(ks, js)]
        if 255 * sum(abs(w) for w, _ in out) < 2 ** 31:
            return [p for p in out if p[0]]
        factor /= 2


def contributors(kernel, radius, src, dst):
    """One list of (weight, index) per target pixel."""
    # A single target pixel of a longer line stands for its middle, with the
    # kernel widened over the whole line.
    single = src > 1 and dst == 1
    if src == 1:
        scale = f32(dst / src)
    elif single:
        scale = f32(1 / src)
    else:
        scale = f32((dst - 1) / (src - 1))
    lists = []
    for i in range(dst):
        center = f32((src - 1) / 2) if single else f32(i / scale)
        out = []
        if scale < 1:
            width = f32(radius / scale)
            js = range(math.floor(center - width), math.ceil(center + width) + 1)
            ks = [kernel(f32((center - j) * scale)) for j in js]
            out = [(round(k * scale * 256), mirror(j, src)) for k, j in zip(ks, js)]
            out = [p for p in out if p[0]]
            if not out:
                out = fine_weights(ks, js, src)
        else:
            for j in range(math.floor(center - radius), math.ceil(center + radius) + 1):
                w = round(kernel(f32(center - j)) * 256)
                if w:
                    out.append((w, mirror(j, src)))
        lists.append(out)
    return lists


def apply(lst, line):
    """line: channel values (ints) of one source line, shape (n, 4)."""
    wsum = sum(w for w, _ in lst)
    out = []
    for c in range(line.shape[1]):
        s = sum(w * int(line[j, c]) for w, j in lst)
        if wsum:
            q = abs(s) // abs(wsum)
            q = q if (s >= 0) == (wsum > 0) else -q
        else:
            q = (s & 0xFFFFFFFF) >> 8
        out.append(min(255, max(0, q)))
    return out


def resample(img, dw, dh, f):
    kernel, radius = FILTERS[f]
    sh, sw = img.shape[:2]
    mid = np.zeros((sh, dw, img.shape[2]), dtype=np.int64)
    hl = contributors(kernel, radius, sw, dw)
    for y in range(sh):
        for i in range(dw):
            mid[y, i] = apply(hl[i], img[y])
    out = np.zeros((dh, dw, img.shape[2]), dtype=np.uint8)
    vl = contributors(kernel, radius, sh, dh)
    for x in range(dw):
        for y in range(dh):
            out[y, x] = apply(vl[y], mid[:, x])
    return out


def read_pam(path):
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + 7
    head = dict(l.split(None, 1) for l in data[:end].decode().splitlines()[1:-1])
    w, h, d = int(head["WIDTH"]), int(head["HEIGHT"]), int(head["DEPTH"])
    return np.frombuffer(data[end:end + w * h * d], dtype=np.uint8).reshape(h, w, d)


def write_pam(path, img):
    h, w, d = img.shape
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h, d))
        f.write(img.astype(np.uint8).tobytes())


def main():
    if sys.argv[1] == "--weights":
        f = int(sys.argv[2])
        kernel, radius = FILTERS[f]
        lens = [int(a) for a in sys.argv[3:]]
        for k in range(0, len(lens) - 1, 2):
            for lst in contributors(kernel, radius, lens[k], lens[k + 1]):
                print(" ".join("%d:%d" % p for p in lst))
            print("-")
        return
    f, dw, dh = (int(a) for a in sys.argv[1:4])
    write_pam(sys.argv[5], resample(read_pam(sys.argv[4]), dw, dh, f))


if __name__ == "__main__":
    main()
