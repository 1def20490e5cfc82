#!/usr/bin/python3
"""Reference model of the neighbourhood effects (blur, bevelled edge,
morphological gradient, emboss, spray), written from their description and
independent of the C++ code: plain loops over every window, no running sums.

    test_neighbourhood_model.py EFFECT SRC.pam DST.pam|- OUT.pam ARGS...

Pixels are [B, G, R, A] lists. With DST "-" the effect works in place and
OUT receives the changed source. Integer division truncates toward zero."""

import sys


def read_pam(path):
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + 7
    head = dict()
    for line in data[:end].decode().split("\n")[1:]:
        parts = line.split()
        if len(parts) == 2:
            head[parts[0]] = parts[1]
    w, h = int(head["WIDTH"]), int(head["HEIGHT"])
    assert head["DEPTH"] == "4"
    px = data[end:]
    img = []
    for y in range(h):
        row = []
        for x in range(w):
            r, g, b, a = px[4 * (y * w + x):4 * (y * w + x) + 4]
            row.append([b, g, r, a])
        img.append(row)
    return img


def write_pam(path, img):
    h, w = len(img), len(img[0]) if img else 0
    out = bytearray(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h))
    for row in img:
        for b, g, r, a in row:
            out += bytes((r, g, b, a))
    open(path, "wb").write(out)


def size(img):
    return (len(img[0]) if img else 0), len(img)


def span(X, Y, src, dst):
    """Source pixels whose destination lies inside dst."""
    w, h = size(src)
    dw, dh = size(dst)
    return (range(max(0, -X), min(w - 1, dw - X - 1) + 1),
            range(max(0, -Y), min(h - 1, dh - Y - 1) + 1))


def key_of(color):
    """A colour value (R low) as the [B, G, R] it matches."""
    return [(color >> 16) & 255, (color >> 8) & 255, color & 255]


def get_pixel(img, x, y):
    w, h = size(img)
    if 0 <= x < w and 0 <= y < h:
        return list(img[y][x])
    return [0, 0, 0, 0]


def set_pixel(img, x, y, p):
    w, h = size(img)
    if 0 <= x < w and 0 <= y < h:
        img[y][x] = list(p)


class Rng:
    """The runtime generator: a SplitMix64 step and Lemire's unbiased
    reduction, as platform/vcl/Random.h describes it."""
    M = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.M
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.M
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.M
        return z ^ (z >> 31)

    def random(self, n):
        if n <= 0:
            return 0
        threshold = ((1 << 32) - n) % n
        while True:
            m = (self.next64() >> 32) * n
            if (m & 0xFFFFFFFF) >= threshold:
                return m >> 32


def blur(src, dst, X, Y, radius, transparent, key):
    w, h = size(src)
    xs, ys = span(X, Y, src, dst)
    out = [[list(p) for p in row] for row in dst]
    if not transparent and radius == 1:
        for y in ys:
            for x in xs:
                if not (1 <= x <= w - 2 and 1 <= y <= h - 2):
                    continue
                s = [0, 0, 0]
                for yy in range(y - 1, y + 2):
                    for xx in range(x - 1, x + 2):
                        for c in range(3):
                            s[c] += src[yy][xx][c]
                out[Y + y][X + x][:3] = [v // 9 for v in s]
        return out
    if radius < 0:
        return out
    for y in ys:
        for x in xs:
            n, s = 0, [0, 0, 0]
            for yy in range(max(0, y - radius), min(h - 1, y + radius) + 1):
                for xx in range(max(0, x - radius), min(w - 1, x + radius) + 1):
                    p = src[yy][xx]
                    if p[:3] != key:
                        n += 1
                        for c in range(3):
                            s[c] += p[c]
            if n:
                out[Y + y][X + x][:3] = [v // n for v in s]
    return out


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def edge(img, width, inner):
    w, h = size(img)
    if width <= 0:
        return img
    d = -100 if inner else 100

    def change(x, y, delta):
        if 0 <= x < w and 0 <= y < h:
            p = img[y][x]
            img[y][x] = [clamp(p[0] + delta), clamp(p[1] + delta), clamp(p[2] + delta), 0]

    rings = range(0, min(width, max(w, h)) + 1)
    for i in rings:
        for x in range(i, w - i):
            change(x, i, d)
    for i in rings:
        for x in range(i, w - i):
            change(x, h - 1 - i, -d)
    for i in rings:
        for y in range(i, h - i):
            change(i, y, d)
    for i in rings:
        for y in range(i, h - i):
            change(w - 1 - i, y, -d)
    return img


def morph(src, dst, X, Y):
    w, h = size(src)
    out = [[list(p) for p in row] for row in dst]
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            lo, hi = [255] * 3, [0] * 3
            for yy in range(y - 1, y + 2):
                for xx in range(x - 1, x + 2):
                    if (xx, yy) == (x, y):
                        continue
                    for c in range(3):
                        lo[c] = min(lo[c], src[yy][xx][c])
                        hi[c] = max(hi[c], src[yy][xx][c])
            set_pixel(out, X + x, Y + y, [(hi[c] - lo[c]) // 2 for c in range(3)] + [0])
    return out


def emboss(src, dst, X, Y, inplace):
    w, h = size(src)
    dw, dh = size(dst)
    out = src if inplace else [[list(p) for p in row] for row in dst]
    xs, _ = span(X, Y, src, dst)
    if len(xs) == 0:
        return out
    x1 = xs[-1]
    for y in range(max(0, -Y), min(h - 2, dh - Y - 1) + 1):
        for x in xs:
            px = x + 3 if x <= x1 - 3 else x - 3
            px = min(max(px, 0), w - 1)  # too narrow: the nearest pixel of the row
            p = src[y + 1][px]
            o = src[y][x]
            res = [((255 - p[c]) + o[c]) >> 1 for c in range(3)]
            out[Y + y][X + x][:3] = res
    return out


def spray(src, dst, X, Y, level, seed, inplace):
    w, h = size(src)
    out = src if inplace else [[list(p) for p in row] for row in dst]
    rng = Rng(seed)
    xs, ys = span(X, Y, src, dst)
    for y in ys:
        for x in xs:
            r = rng.random(level)
            rng2 = min(2 * r, 2**31 - 1)
            a = rng.random(rng2)
            b = rng.random(rng2)
            sx, sy = x + r - a, y + r - b
            if 0 <= sx < w and 0 <= sy < h:
                set_pixel(out, X + x, Y + y, get_pixel(src, sx, sy))
    return out


def main():
    effect, srcp, dstp, outp = sys.argv[1:5]
    a = [int(v) for v in sys.argv[5:]]
    src = read_pam(srcp)
    inplace = dstp == "-"
    dst = src if inplace else read_pam(dstp)
    if effect == "blur":
        X, Y, radius, transparent, key = a
        out = blur(src, dst, X, Y, radius, transparent, key_of(key))
    elif effect == "edge":
        out = edge(src, a[0], a[1])
    elif effect == "morph":
        out = morph(src, dst, a[0], a[1])
    elif effect == "emboss":
        out = emboss(src, dst, a[0], a[1], inplace)
    elif effect == "spray":
        X, Y, level, seed = a
        out = spray(src, dst, X, Y, level, seed, inplace)
    else:
        sys.exit("unknown effect " + effect)
    write_pam(outp, out)


if __name__ == "__main__":
    main()
