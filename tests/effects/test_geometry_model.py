#!/usr/bin/python3
"""Reference model of the geometric distortions (ripple, rotation, fish-eye,
twirl) and of the angle function, written from their description: the
values stored in single precision go through numpy.float32, everything else
is Python's double arithmetic and math library.

    test_geometry_model.py EFFECT SRC.pam DST.pam OUT.pam ARGS...
    test_geometry_model.py angleof X Y      (prints the float32 bits)"""

import math
import struct
import sys

import numpy as np

from test_neighbourhood_model import read_pam, write_pam, size, span, key_of


def f32(v):
    with np.errstate(all="ignore"):
        return float(np.float32(v))


def fdiv(a, b):
    """IEEE division: infinities and NaN instead of an exception."""
    if b == 0:
        if a == 0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


HALF_PI = f32(math.pi / 2)


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def ripple(src, dst, X, Y, amp, wl, key):
    sw, sh = size(src)
    dw, dh = size(dst)
    out = [[list(p) for p in row] for row in dst]
    W, H = min(sw, dw), min(sh, dh)
    if W == 0 or H == 0:
        return out
    cx, cy = W // 2, H // 2
    R = math.trunc(math.sqrt(cx * cx + cy * cy))
    f = f32(wl / R) if R else 0.0

    def D(a, b):
        if a == 0 and b == 0:
            return 0
        if b == 0:
            b = 1
        return math.trunc(math.sin(math.sqrt(a * a + b * b) * f) * amp)

    xs, ys = span(X, Y, src, dst)
    for y in ys:
        for x in xs:
            if src[y][x][:3] == key:
                continue
            d = D(abs(x - cx), abs(y - cy))
            ox = div((x - cx) * d, R) if R else 0
            oy = div((y - cy) * d, R) if R else 0
            sx, sy = abs(x + ox) % W, abs(y + oy) % H
            v = src[sy][sx]
            if v[:3] == key:
                continue
            out[Y + y][X + x] = list(v)
    return out


def rotate(src, dst, X, Y, angle, CX, CY, key):
    sw, sh = size(src)
    dw, dh = size(dst)
    out = [[list(p) for p in row] for row in dst]
    a = -f32(angle) * math.pi / 180
    c, s = math.cos(a), math.sin(a)
    for y in range(dh):
        for x in range(dw):
            if not (0 <= X + x < dw and 0 <= Y + y < dh):
                continue
            dx, dy = x - CX, y - CY
            u = round(dx * c - dy * s) + CX
            v = round(dx * s + dy * c) + CY
            if 0 <= u < sw and 0 <= v < sh:
                out[Y + y][X + x] = list(src[v][u])
            else:
                out[Y + y][X + x] = key + [0]
    return out


def weights(s, i):
    if s >= 0:
        f = f32(s - i)
        return f32(1 - f), f
    w0 = f32(i - s)
    return w0, f32(1 - w0)


def wrap(i, n):
    if i < 0:
        return (n - 1) - ((-i) % n)
    if i > n - 1:
        return i % n
    return i


def sample(src, sx, sy, keep):
    """Bilinear sampling; keep is the destination pixel whose alpha stays.
    A position that is no number leaves the pixel alone."""
    if not (math.isfinite(sx) and math.isfinite(sy)):
        return keep
    w, h = size(src)
    ix, iy = math.trunc(sx), math.trunc(sy)
    wc = weights(sx, ix)
    wr = weights(sy, iy)
    ix, iy = wrap(ix, w), wrap(iy, h)
    cols = (ix, ix + 1 if ix + 1 < w else 0)
    rows = (iy, iy + 1 if iy + 1 < h else 0)
    sums = [0.0, 0.0, 0.0]
    for j in range(2):
        for i in range(2):
            wt = f32(wc[j] * wr[i])
            p = src[rows[i]][cols[j]]
            for c in range(3):
                sums[c] = f32(sums[c] + p[c] * wt)
    return [min(255, max(0, round(v))) for v in sums] + [keep[3]]


def fisheye(src, dst, level):
    sw, sh = size(src)
    dw, dh = size(dst)
    out = [[list(p) for p in row] for row in dst]
    cx, cy = sw // 2, sh // 2
    k = f32(dw * level)
    for y in range(dh):
        for x in range(dw):
            dx, dy = f32(x - cx), f32(y - cy)
            r = f32(math.sqrt(dx * dx + dy * dy))
            if r == 0:
                sx, sy = float(cx), float(cy)
            else:
                q = 1 - fdiv(r, k)
                u = f32((fdiv(1, q) - 1) * (k / 2))
                sx = f32(dx * u / r + cx)
                sy = f32(dy * u / r + cy)
            out[y][x] = sample(src, sx, sy, out[y][x])
    return out


def angleof(x, y):
    if x == 0:
        return HALF_PI if y > 0 else -HALF_PI
    t = math.atan(y / x)
    if x < 0:
        t += math.pi
    return f32(t)


def twirl(src, dst, level):
    sw, sh = size(src)
    dw, dh = size(dst)
    out = [[list(p) for p in row] for row in dst]
    cx, cy = f32((sw - 1) / 2), f32((sh - 1) / 2)
    for y in range(min(sh, dh)):
        for x in range(min(sw, dw)):
            dx, dy = f32(x - cx), f32(y - cy)
            r = f32(math.sqrt(dx * dx + dy * dy))
            u = v = 0.0
            if r != 0:
                if level == 0:
                    continue  # an infinite turn leaves the pixel alone
                t = f32(angleof(dx, dy) - r / level + HALF_PI)
                u = f32(math.cos(t) * r)
                v = f32(math.sin(t) * r)
            out[y][x] = sample(src, f32(u + cx), f32(v + cy), out[y][x])
    return out


def main():
    effect = sys.argv[1]
    if effect == "angleof":
        v = angleof(f32(float(sys.argv[2])), f32(float(sys.argv[3])))
        print(struct.unpack("<I", struct.pack("<f", v))[0])
        return
    srcp, dstp, outp = sys.argv[2:5]
    a = sys.argv[5:]
    src, dst = read_pam(srcp), read_pam(dstp)
    if effect == "ripple":
        X, Y, amp, wl, key = (int(v) for v in a)
        out = ripple(src, dst, X, Y, amp, wl, key_of(key))
    elif effect == "rotate":
        X, Y = int(a[0]), int(a[1])
        out = rotate(src, dst, X, Y, float(a[2]), int(a[3]), int(a[4]), key_of(int(a[5])))
    elif effect == "fisheye":
        out = fisheye(src, dst, float(a[0]))
    elif effect == "twirl":
        out = twirl(src, dst, int(a[0]))
    else:
        sys.exit("unknown effect " + effect)
    write_pam(outp, out)


if __name__ == "__main__":
    main()
