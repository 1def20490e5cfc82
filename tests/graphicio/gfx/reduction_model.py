#!/usr/bin/python3
"""Reference model of the colour reduction, written from the rules of the
reduction rather than from our C++ code: a plain octree with Python lists,
palettes as lists of (r, g, b, flags), and error diffusion over a full-size
error image per channel, so that a fault in the C++ row bookkeeping shows up
as a difference.

Commands (all output on stdout, one item per line):
  quantize IMAGE.ppm LIMIT DEPTH       leaf colours as "r g b", then "leaves N"
  lookup PALETTE MODE < colours        per input line "r g b": "index r g b"
  reduce IMAGE.ppm PM DM BITS PALETTE  "copy", "unchanged" or
                                       "entries N", N lines "r g b f",
                                       "indexes W H", H lines of W indexes
PALETTE is a text file of lines "static r g b f" (20 of them), "screen r g b
f" (the screen's halftone palette) and "custom r g b f" (the caller's).
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    assert fields[0] == b"P6" and int(fields[3]) == 255
    w, h = int(fields[1]), int(fields[2])
    px = data[pos:pos + 3 * w * h]
    rows = [[tuple(px[3 * (y * w + x):3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]
    return w, h, rows


def read_palettes(path):
    pals = {"static": [], "screen": [], "custom": []}
    for line in open(path):
        parts = line.split()
        if parts:
            pals[parts[0]].append(tuple(int(v) for v in parts[1:5]))
    return pals


# ---------------------------------------------------------------- octree ---

class Node:
    def __init__(self, level, q):
        self.hits = 0
        self.tot = [0, 0, 0]
        self.kids = [None] * 8
        self.leaf = level == q.depth
        if self.leaf:
            q.leaves += 1
        else:
            q.reducible[level].append(self)  # the end of the list is its front


class Octree:
    def __init__(self, limit, depth):
        assert 1 <= limit and 0 <= depth <= 8
        self.limit, self.depth = limit, depth
        self.leaves = 0
        self.reducible = [[] for _ in range(8)]
        self.root = None

    def add(self, r, g, b):
        self.root = self._insert(self.root, r, g, b, 0)
        while self.leaves > self.limit:
            self._merge()

    def _insert(self, node, r, g, b, level):
        if node is None:
            node = Node(level, self)
        if node.leaf:
            node.hits += 1
            node.tot[0] += r
            node.tot[1] += g
            node.tot[2] += b
            return node
        bit = 7 - level
        i = ((r >> bit) & 1) * 4 + ((g >> bit) & 1) * 2 + ((b >> bit) & 1)
        node.kids[i] = self._insert(node.kids[i], r, g, b, level + 1)
        return node

    def _merge(self):
        level = self.depth - 1
        while level > 0 and not self.reducible[level]:
            level -= 1
        node = self.reducible[level].pop()
        n = 0
        sums = [0, 0, 0]
        for k in node.kids:
            if k is not None:
                n += 1
                node.hits += k.hits
                for c in range(3):
                    sums[c] += k.tot[c]
        node.kids = [None] * 8
        node.leaf = True
        node.tot = sums
        self.leaves -= n - 1

    def colours(self):
        out = []

        def walk(node):
            if node is None:
                return
            if node.leaf:
                if node.hits:
                    out.append(tuple(t // node.hits for t in node.tot))
                else:
                    out.append((0, 0, 0))
                return
            for k in node.kids:
                walk(k)
        walk(self.root)
        return out


def optimised_palette(rows, count, statics):
    first = 0
    if statics is not None:
        count, first = 236, 10
    tree = Octree(count, 8)
    for row in rows:
        for (r, g, b) in row:
            tree.add(r, g, b)
    cols = tree.colours()
    fill = cols[-1] if cols else (0, 0, 0)
    cols = cols + [fill] * (count - len(cols))
    ents = sorted([(r, g, b, 0) for (r, g, b) in cols], key=lambda e: -(e[0] + e[1] + e[2]))
    if statics is None:
        return ents
    return list(statics[:10]) + ents + list(statics[10:20])


def fixed_palette(kind, pals):
    kind %= 128
    if kind == 1:
        return list(pals["static"])
    if kind in (2, 11):
        return list(pals["screen"])
    if kind == 3:
        return [(v, v, v, 4) for v in (0, 128, 192, 255)]
    if kind == 4:
        return [(0, 0, 0, 4), (255, 255, 255, 4)]
    if kind == 5:
        return [(v, v, v, 4) for v in range(256)]
    if kind == 6:
        return [(51 * r, 51 * g, 51 * b, 4) for r in range(6) for g in range(6) for b in range(6)]
    if kind == 10:
        return [(round(r * 255 / 7), round(g * 255 / 7), round(b * 255 / 3), 4)
                for r in range(8) for g in range(8) for b in range(4)]
    return None


# ---------------------------------------------------------------- lookup ---

class Lookup:
    def __init__(self, entries, mode):
        self.mode = mode
        self.entries = entries or []
        self.cache = {}
        if mode not in (4, 5, 6):
            for i, e in enumerate(self.entries):
                self.cache.setdefault(self.cell(e[0], e[1], e[2]), i)

    def count(self):
        return {4: 2, 5: 256, 6: 216}.get(self.mode, len(self.entries))

    @staticmethod
    def cell(r, g, b):
        return ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3)

    def nearest(self, r, g, b):
        if self.mode == 4:
            white = 77 * r + 150 * g + 29 * b > 32512
            return (1, (255, 255, 255)) if white else (0, (0, 0, 0))
        if self.mode == 5:
            i = (77 * r + 150 * g + 29 * b) >> 8
            return i, (i, i, i)
        if self.mode == 6:
            lv = [min(range(6), key=lambda k: abs(v - 51 * k)) for v in (r, g, b)]
            return 36 * lv[0] + 6 * lv[1] + lv[2], tuple(51 * k for k in lv)
        c = self.cell(r, g, b)
        if c not in self.cache:
            dist = [abs(e[0] - r) + abs(e[1] - g) + abs(e[2] - b) for e in self.entries]
            self.cache[c] = dist.index(min(dist))
        i = self.cache[c]
        return i, tuple(self.entries[i][:3])


# ------------------------------------------------------------- diffusion ---

# (row below, offset in the scan direction, weight), divisor
KERNELS = {
    1: ([], 1),
    2: ([(0, 1, 7), (1, -1, 3), (1, 0, 5), (1, 1, 1)], 16),
    3: ([(0, 1, 8), (0, 2, 4)] + [(1, o, w) for o, w in zip(range(-2, 3), (2, 4, 8, 4, 2))]
        + [(2, o, w) for o, w in zip(range(-2, 3), (1, 2, 4, 2, 1))], 42),
    4: ([(0, 1, 5), (0, 2, 3)] + [(1, o, w) for o, w in zip(range(-2, 3), (2, 4, 5, 4, 2))]
        + [(2, -1, 2), (2, 0, 3), (2, 1, 2)], 32),
    5: ([(0, 1, 7), (0, 2, 5)] + [(1, o, w) for o, w in zip(range(-2, 3), (3, 5, 7, 5, 3))]
        + [(2, o, w) for o, w in zip(range(-2, 3), (1, 3, 5, 3, 1))], 48),
    6: ([(0, 2, 32), (1, -3, 12), (1, -1, 26), (1, 1, 30), (1, 3, 16),
         (2, -2, 12), (2, 0, 26), (2, 2, 12),
         (3, -3, 5), (3, -1, 12), (3, 1, 12), (3, 3, 5)], 200),
    7: ([(0, 1, 8), (0, 2, 4)] + [(1, o, w) for o, w in zip(range(-2, 3), (2, 4, 8, 4, 2))], 32),
}


def tdiv(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def diffuse(rows, w, h, lookup, dm):
    taps, div = KERNELS[dm]
    err = [[[0] * w for _ in range(h)] for _ in range(3)]
    out = [[0] * w for _ in range(h)]
    for y in range(h):
        step = 1 if y % 2 == 0 else -1
        xs = range(w) if step == 1 else range(w - 1, -1, -1)
        for x in xs:
            v = [min(255, max(0, rows[y][x][c] + tdiv(err[c][y][x] + div // 2, div)))
                 for c in range(3)]
            i, col = lookup.nearest(*v)
            out[y][x] = i
            for c in range(3):
                e = v[c] - col[c]
                for dy, off, wt in taps:
                    yy, xx = y + dy, x + off * step
                    if yy < h and 0 <= xx < w:
                        err[c][yy][xx] += e * wt
    return out


def reduce(rows, w, h, pm, dm, bits, pals):
    if pm == 0:
        return "copy", None, None
    if pm in (1, 2, 3, 4, 5, 6, 10, 11):
        ents = fixed_palette(pm, pals)
    elif pm == 7:
        ents = optimised_palette(rows, 1 << bits, None)
    elif pm == 8:
        ents = optimised_palette(rows, 256, pals["static"])
    elif pm == 9:
        ents = list(pals["custom"]) or None
    else:
        ents = None
    look = Lookup(ents, pm)
    if look.count() == 0 or dm not in KERNELS:
        return "unchanged", None, None
    return "done", ents or [], diffuse(rows, w, h, look, dm)


def main(argv):
    cmd = argv[1]
    if cmd == "quantize":
        w, h, rows = read_ppm(argv[2])
        tree = Octree(int(argv[3]), int(argv[4]))
        for row in rows:
            for px in row:
                tree.add(*px)
        for c in tree.colours():
            print("%d %d %d" % c)
        print("leaves %d" % tree.leaves)
    elif cmd == "lookup":
        pals = read_palettes(argv[2])
        look = Lookup(pals["custom"], int(argv[3]))
        for line in sys.stdin:
            if line.strip():
                i, c = look.nearest(*(int(v) for v in line.split()))
                print("%d %d %d %d" % ((i,) + tuple(c)))
    elif cmd == "reduce":
        w, h, rows = read_ppm(argv[2])
        what, ents, idx = reduce(rows, w, h, int(argv[3]), int(argv[4]), int(argv[5]),
                                 read_palettes(argv[6]))
        if what != "done":
            print(what)
            return
        print("entries %d" % len(ents))
        for e in ents:
            print("%d %d %d %d" % e)
        print("indexes %d %d" % (w, h))
        for row in idx:
            print(" ".join(str(i) for i in row))
    else:
        raise SystemExit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
