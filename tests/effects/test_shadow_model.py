#!/usr/bin/python3
"""Reference model of drop shadow and outline, written from their
description with plain window loops.

    test_shadow_model.py dropshadow SRC.pam DST.pam OUT.pam X Y ROW COL OPACITY RADIUS COLOR USEALPHA KEY
    test_shadow_model.py outline SRC.pam DST.pam|- OUT.pam X Y WIDTH OPACITY COLOR USEALPHA KEY

Opacity is held to 0..255 for the outline and to 0..256 for the shadow;
counts are kept whole."""

import sys

from test_neighbourhood_model import read_pam, write_pam, size, key_of, get_pixel


def blend(dst, x, y, color, a):
    """Colour (R low) over dst's pixel with weight a/256, alpha a."""
    w, h = size(dst)
    if not (0 <= x < w and 0 <= y < h):
        return
    c = key_of(color)  # [B, G, R]
    p = dst[y][x]
    dst[y][x] = [(a * c[i] + (256 - a) * p[i]) >> 8 for i in range(3)] + [a]


def window_sum(m, x, y, r):
    h, w = len(m), len(m[0])
    return sum(m[yy][xx] for yy in range(max(0, y - r), min(h - 1, y + r) + 1)
               for xx in range(max(0, x - r), min(w - 1, x + r) + 1))


def dropshadow(src, dst, X, Y, row_off, col_off, opacity, radius, color, use_alpha, key):
    w, h = size(src)
    out = [[list(p) for p in r] for r in dst]
    r = min(8, max(1, radius))
    area = (2 * r + 1) ** 2
    opacity = min(256, max(0, opacity))
    m = [[(p[3] if use_alpha else (0 if p[:3] == key else 255)) for p in row] for row in src]
    S = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            p = get_pixel(src, x + col_off, y + row_off)
            if use_alpha:
                S[y][x] = 0 if p[3] == 255 else window_sum(m, x, y, r) // area
            else:
                S[y][x] = window_sum(m, x, y, r) // area if p[:3] == key else 0
    ow, oh = size(out)
    if not use_alpha:
        for y in range(h):
            for x in range(w):
                if 0 <= X + x < ow and 0 <= Y + y < oh:
                    out[Y + y][X + x] = src[y][x][:3] + [255]
    for y in range(h):
        for x in range(w):
            u, v = x + col_off, y + row_off
            if S[y][x]:
                blend(out, X + u, Y + v, color, ((S[y][x] * opacity) >> 8) & 255)
            elif use_alpha:
                p = get_pixel(src, u, v)
                if p[3] != 0 and 0 <= X + u < ow and 0 <= Y + v < oh:
                    out[Y + v][X + u] = list(p)
    if use_alpha:
        # Positions of the source that are no pixel's drawing position.
        reached = {(x + col_off, y + row_off) for y in range(h) for x in range(w)}
        for v in range(h):
            for u in range(w):
                p = src[v][u]
                if (u, v) not in reached and p[3] != 0 and 0 <= X + u < ow and 0 <= Y + v < oh:
                    out[Y + v][X + u] = list(p)
    return out


def outline(src, dst, X, Y, width, opacity, color, use_alpha, key, inplace):
    w, h = size(src)
    r = int(width / 2) + 1 if width >= 0 else -((-width) // 2) + 1
    out = src if inplace else [[list(p) for p in row] for row in dst]
    if r < 0:
        return out
    area = (2 * r + 1) ** 2
    opacity = min(255, max(0, opacity))
    orig = [[list(p) for p in row] for row in src]
    m = [[(1 if (p[3] != 0 if use_alpha else p[:3] != key) else 0) for p in row] for row in orig]
    C = [[window_sum(m, x, y, r) for x in range(w)] for y in range(h)]
    ow, oh = size(out)
    for y in range(h):
        for x in range(w):
            if not C[y][x]:
                continue
            a = min(255, (C[y][x] * 255) // area + opacity)
            if use_alpha:
                if orig[y][x][3] != 255:
                    blend(out, X + x, Y + y, color, a)
            elif not m[y][x]:
                blend(out, X + x, Y + y, color, a)
            elif 0 <= X + x < ow and 0 <= Y + y < oh:
                out[Y + y][X + x][3] = 255
    return out


def main():
    effect, srcp, dstp, outp = sys.argv[1:5]
    a = [int(v) for v in sys.argv[5:]]
    src = read_pam(srcp)
    inplace = dstp == "-"
    dst = src if inplace else read_pam(dstp)
    if effect == "dropshadow":
        X, Y, ro, co, op, rad, color, ua, key = a
        out = dropshadow(src, dst, X, Y, ro, co, op, rad, color, ua, key_of(key))
    elif effect == "outline":
        X, Y, width, op, color, ua, key = a
        out = outline(src, dst, X, Y, width, op, color, ua, key_of(key), inplace)
    else:
        sys.exit("unknown effect " + effect)
    write_pam(outp, out)


if __name__ == "__main__":
    main()
