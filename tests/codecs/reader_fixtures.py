#!/usr/bin/python3
"""Fixtures of the SGI, PCX, Photo-CD, portable pixmap and Autodesk readers.

    reader_fixtures.py FORMAT DIR [NAME...]

writes, for every case of FORMAT (or the cases named), the file NAME.EXT made by an independent
writer (netpbm, ImageMagick, Pillow) or, where no tool writes the format, by
the generators below, and NAME.png: the pixels the reader must give, decoded
by an independent tool or computed by the models below from the format's
description (never by our reader). Prints the case names, one a line.

    reader_fixtures.py --seeds FORMAT DIR

writes a few small files of FORMAT for a fuzzer's seed folder.
"""
import os
import random
import shlex
import subprocess
import sys

import numpy as np
from PIL import Image

W, H = 23, 13  # odd sizes: rows that end inside a byte, planes that do not pair up
WANTED = None  # the cases asked for; None: every case


def wanted(*names):
    """Whether any of the cases is asked for (tools run only for those)."""
    return WANTED is None or any(n in WANTED for n in names)


# File names reach the tools through a shell. (pnmtoplainpnm, a script,
# passes its argument on unquoted: it reads the file on standard input.)
q = shlex.quote


def run(cmd, out=None):
    """Runs a tool; with out, its standard output goes to that file. What
    the tool says on its way (netpbm's progress notes) is kept for a
    failure."""
    with open(out, "wb") if out else open(os.devnull, "wb") as f:
        done = subprocess.run(cmd, shell=True, stdout=f if out else None, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode(errors="replace"))
        raise subprocess.CalledProcessError(done.returncode, cmd)


def source_rgb(w=None, h=None):
    w, h = w or W, h or H
    im = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            im.putpixel((x, y), ((x * 11 + y * 7) & 255, (y * 19 + x * 3) & 255, (x * y * 5 + 40) & 255))
    return im


def save_expected(d, name, arr):
    """arr: H x W x 3 (or 4) uint8, or an Image."""
    if isinstance(arr, Image.Image):
        arr.convert("RGBA").save(os.path.join(d, name + ".png"))
        return
    a = np.asarray(arr, dtype=np.uint8)
    if a.ndim == 2:
        a = np.stack([a, a, a], axis=2)
    if a.shape[2] == 3:
        a = np.concatenate([a, np.full(a.shape[:2] + (1,), 255, np.uint8)], axis=2)
    Image.fromarray(a, "RGBA").save(os.path.join(d, name + ".png"))


def decoded_by_pillow(d, name, ext):
    save_expected(d, name, Image.open(os.path.join(d, name + "." + ext)))


# --- portable pixmaps ---------------------------------------------------------

def plain_samples(path):
    """The header and samples of a plain (text) PNM file, as netpbm wrote it."""
    words = []
    for line in open(path, "rb").read().split(b"\n"):
        words += line.split(b"#")[0].split()
    magic = words[0].decode()
    if magic == "P1":
        w, h = int(words[1]), int(words[2])
        digits = b"".join(words[3:]).decode()
        return magic, w, h, 1, [int(c) for c in digits[: w * h]]
    w, h, m = int(words[1]), int(words[2]), int(words[3])
    return magic, w, h, m, [int(v) for v in words[4:]]


def samples_image(magic, w, h, values, keep):
    """An image of the samples, each reduced by keep (no rescaling)."""
    if magic == "P1":
        a = np.array([0 if v & 1 else 255 for v in values], np.uint8).reshape(h, w)
        return a
    v = np.array([keep(s) for s in values], np.uint8)
    return v.reshape(h, w) if magic == "P2" else v.reshape(h, w, 3)


def make_ppm(d):
    names = []
    src = source_rgb()
    src.save(os.path.join(d, "src.png"))

    def add(name, expected):
        save_expected(d, name, expected)
        names.append(name)

    # Pillow's raw writers.
    src.save(os.path.join(d, "pil_p6.ppm"))
    add("pil_p6", src)
    src.convert("L").save(os.path.join(d, "pil_p5.pgm"))
    add("pil_p5", src.convert("L"))
    src.convert("1").save(os.path.join(d, "pil_p4.pbm"))
    add("pil_p4", src.convert("1"))
    # netpbm's own raw writers.
    for name, cmd, ext in (("np_p6", "ppmpat -gingham3 -randomseed=3", "ppm"), ("np_p5", "pgmramp -diag", "pgm"),
                           ("np_p4", "pbmmake -gray", "pbm")):
        if wanted(name, "plain_np_p1"):
            run("%s %d %d" % (cmd, W, H), os.path.join(d, name + "." + ext))
            decoded_by_pillow(d, name, ext)
            names.append(name)
    # Plain forms of the same images.
    for raw, plain, ext in (("pil_p6", "plain_p3", "ppm"), ("pil_p5", "plain_p2", "pgm"),
                            ("pil_p4", "plain_p1", "pbm"), ("np_p4", "plain_np_p1", "pbm")):
        if not wanted(plain):
            continue
        run("pnmtoplainpnm < " + q(os.path.join(d, raw + "." + ext)), os.path.join(d, plain + "." + ext))
        magic, w, h, m, values = plain_samples(os.path.join(d, plain + "." + ext))
        add(plain, samples_image(magic, w, h, values, lambda s: s))
    # Other maxima: samples are never rescaled; binary ones over 255 are two
    # bytes whose high byte is kept, text ones keep their low 8 bits.
    for depth, raw, name, ext in ((15, "pil_p5", "max15_p5", "pgm"), (1000, "pil_p6", "max1000_p6", "ppm"),
                                  (40000, "pil_p5", "max40000_p5", "pgm")):
        if not wanted(name, name + "_plain"):
            continue
        binary = os.path.join(d, name + "." + ext)
        run("pnmdepth %d %s" % (depth, q(os.path.join(d, raw + "." + ext))), binary)
        text = os.path.join(d, name + "_plain." + ext)
        run("pnmtoplainpnm < " + q(binary), text)
        magic, w, h, m, values = plain_samples(text)
        add(name, samples_image(magic, w, h, values, (lambda s: s >> 8) if depth > 255 else (lambda s: s)))
        add(name + "_plain", samples_image(magic, w, h, values, lambda s: s & 255))
    return names


# --- Autodesk -----------------------------------------------------------------

def autodesk_file(w, h, seed):
    rnd = random.Random(seed)
    palette = [rnd.randrange(64) for _ in range(768)]
    palette[0:3] = [63, 32, 0]
    palette[3:6] = [64, 65, 255]  # above 63: the top bits are lost
    pixels = bytes(rnd.randrange(256) for _ in range(w * h))
    header = bytearray(32)
    header[0:2] = (0x9119).to_bytes(2, "little")
    header[2:4] = w.to_bytes(2, "little")
    header[4:6] = h.to_bytes(2, "little")
    header[10] = 8  # bits per pixel, not read
    data = bytes(header) + bytes(palette) + pixels
    entries = [((palette[3 * i] << 2) & 255, (palette[3 * i + 1] << 2) & 255, (palette[3 * i + 2] << 2) & 255)
               for i in range(256)]
    rgb = np.array([entries[p] for p in pixels], np.uint8).reshape(h, w, 3)
    return data, rgb


def make_autodesk(d):
    names = []
    for name, ext, w, h in (("pic_23x13", "pic", W, H), ("cel_1x1", "cel", 1, 1), ("pic_320x200", "pic", 320, 200),
                            ("cel_7x40", "cel", 7, 40)):
        data, rgb = autodesk_file(w, h, len(names) + 1)
        open(os.path.join(d, name + "." + ext), "wb").write(data)
        save_expected(d, name, rgb)
        names.append(name)
    return names


# --- Photo-CD -----------------------------------------------------------------

PCD_BASE = 196608
PCD_W, PCD_H = 768, 512


def pcd_pack(orientation, seed, lead=0):
    """A pack holding a base image of smooth luma and chroma with some noise."""
    rnd = np.random.default_rng(seed)
    data = bytearray(PCD_BASE + 3 * PCD_W * PCD_H // 2)
    data[2048:2055] = b"PCD_IPI"
    data[194635] = (rnd.integers(0, 64) << 2) | orientation  # the top six bits mean nothing
    yy, xx = np.mgrid[0:PCD_H, 0:PCD_W]
    luma = ((xx * 255 // PCD_W + yy * 64 // PCD_H) % 256).astype(np.int64)
    luma = np.clip(luma + rnd.integers(-20, 21, luma.shape), 0, 255).astype(np.uint8)
    cy, cx = np.mgrid[0:PCD_H // 2, 0:PCD_W // 2]
    c1 = np.clip(156 + (cx - 192) // 3 + rnd.integers(-30, 31, cx.shape), 0, 255).astype(np.uint8)
    c2 = np.clip(137 + (cy - 128) // 2 + rnd.integers(-30, 31, cy.shape), 0, 255).astype(np.uint8)
    # Corners that clamp: white, black, strong colour.
    luma[0:2, 0:4] = 255
    c1[0, 0:2], c2[0, 0:2] = 156, 137
    luma[2:4, 0:4] = 0
    c1[1, 0:2], c2[1, 0:2] = 156, 137
    c1[2, 0:2], c2[2, 0:2] = 255, 0
    for k in range(PCD_H // 2):
        at = PCD_BASE + k * 3 * PCD_W
        data[at:at + PCD_W] = luma[2 * k].tobytes()
        data[at + PCD_W:at + 2 * PCD_W] = luma[2 * k + 1].tobytes()
        data[at + 2 * PCD_W:at + 2 * PCD_W + PCD_W // 2] = c1[k].tobytes()
        data[at + 2 * PCD_W + PCD_W // 2:at + 3 * PCD_W] = c2[k].tobytes()
    return bytes(lead) + bytes(data)


def pcd_model(data):
    """The base image of a pack (bytes from its start) as the format tells:
    chroma widened by means of neighbours, PhotoYCC to RGB rounded half to
    even and clamped, then turned by the orientation (1: a quarter turn to
    the left, 2: half a turn, 3: three quarters)."""
    orientation = data[194635] & 3
    groups = np.frombuffer(data, np.uint8, 3 * PCD_W * PCD_H // 2, PCD_BASE).reshape(PCD_H // 2, 3 * PCD_W)
    luma = np.empty((PCD_H, PCD_W), np.int64)
    luma[0::2] = groups[:, :PCD_W]
    luma[1::2] = groups[:, PCD_W:2 * PCD_W]
    half = PCD_W // 2

    def widen(plane):
        c = np.concatenate([plane, plane[:, -1:]], axis=1).astype(np.int64)  # one sample past the end
        n = np.concatenate([c[1:], c[-1:]], axis=0)  # the next pair's line; the last pair its own
        out = np.empty((PCD_H, PCD_W), np.int64)
        out[0::2, 0::2] = c[:, :half]
        out[0::2, 1::2] = (c[:, :half] + c[:, 1:]) // 2
        out[1::2, 0::2] = (c[:, :half] + n[:, :half]) // 2
        out[1::2, 1::2] = (c[:, :half] + c[:, 1:] + n[:, :half] + n[:, 1:]) // 4
        return out

    c1 = widen(groups[:, 2 * PCD_W:2 * PCD_W + half])
    c2 = widen(groups[:, 2 * PCD_W + half:])
    y = 1.3584 * luma.astype(np.float64)
    r = y + 1.8215 * (c2 - 137)
    g = y - 0.9271435 * (c2 - 137) - 0.4302726 * (c1 - 156)
    b = y + 2.2179 * (c1 - 156)
    rgb = np.stack([np.clip(np.rint(v), 0, 255) for v in (r, g, b)], axis=2).astype(np.uint8)
    return np.ascontiguousarray(np.rot90(rgb, orientation))


def make_pcd(d):
    names = []
    for orientation in range(4):
        name = "gen_o%d" % orientation
        if not wanted(name):
            continue
        data = pcd_pack(orientation, orientation + 7)
        open(os.path.join(d, name + ".pcd"), "wb").write(data)
        save_expected(d, name, pcd_model(data))
        names.append(name)
    # ImageMagick writes packs of its own; their pixels by the same model.
    if not wanted("im"):
        return names
    src = source_rgb(96, 64).resize((768, 512))
    src.save(os.path.join(d, "im_src.png"))
    run("convert %s %s" % (q(os.path.join(d, "im_src.png")), q(os.path.join(d, "im.pcd"))))
    save_expected(d, "im", pcd_model(open(os.path.join(d, "im.pcd"), "rb").read()))
    names.append("im")
    return names


# --- PCX ----------------------------------------------------------------------

# The 16 colours a file without palette information shows: the system
# palette's first and last eight entries.
STANDARD16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
              (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
              (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def pcx_rle(data, row_bytes=None):
    """PCX runs; with row_bytes, runs stop at the end of each row (as most
    writers do), without, they pass freely from one row into the next."""
    out = bytearray()
    i = 0
    while i < len(data):
        end = len(data) if row_bytes is None else (i // row_bytes + 1) * row_bytes
        n = 1
        while i + n < end and n < 63 and data[i + n] == data[i]:
            n += 1
        if n > 1 or data[i] >= 0xC0:
            out += bytes([0xC0 | n, data[i]])
        else:
            out.append(data[i])
        i += n
    return bytes(out)


def pcx_file(indices_or_rgb, w, h, bits, planes, version=5, encoding=1, palette16=None, palinfo=1,
             palette256=None, ident=10, xmin=0, ymin=0, bpl=None, free_runs=False):
    """A PCX file of the given pixels (H x W indices, or H x W x 3 RGB for
    8 bits in three planes), laid out as the format tells."""
    a = np.asarray(indices_or_rgb)
    if bpl is None:
        bpl = (w + 7) // 8 if bits == 1 else w
        bpl += bpl & 1  # writers keep lines even
    rows = bytearray()
    for y in range(h):
        line = bytearray()
        for p in range(planes):
            plane = bytearray(bpl)
            for x in range(w):
                if bits == 8:
                    plane[x] = int(a[y, x, p]) if planes == 3 else int(a[y, x])
                elif (int(a[y, x]) >> p) & 1:
                    plane[x >> 3] |= 0x80 >> (x & 7)
            line += plane
        rows += line
    header = bytearray(128)
    header[0:4] = bytes([ident, version, encoding, bits])
    for at, v in ((4, xmin), (6, ymin), (8, xmin + w - 1), (10, ymin + h - 1), (12, 72), (14, 72)):
        header[at:at + 2] = v.to_bytes(2, "little")
    if palette16:
        header[16:64] = bytes(c for e in palette16 for c in e)
    header[65] = planes
    header[66:68] = bpl.to_bytes(2, "little")
    header[68:70] = palinfo.to_bytes(2, "little")
    body = pcx_rle(bytes(rows), None if free_runs else bpl * planes) if encoding == 1 else bytes(rows)
    tail = b""
    if palette256 is not None:
        tail = bytes([12]) + bytes(c for e in palette256 for c in e)
    return bytes(header) + body + tail


def make_pcx(d):
    names = []
    src = source_rgb()
    src.save(os.path.join(d, "src.png"))
    few = src.quantize(16).convert("RGB")
    few.save(os.path.join(d, "few.png"))
    two = src.convert("1").convert("RGB")

    def by_pcxtoppm(name):
        if not wanted(name):
            return
        run("pcxtoppm " + q(os.path.join(d, name + ".pcx")), os.path.join(d, name + ".ref.ppm"))
        save_expected(d, name, Image.open(os.path.join(d, name + ".ref.ppm")))
        names.append(name)

    # netpbm's writer: 24-bit planes, 8-bit with a palette, 16 colours in
    # four planes, black and white in one.
    src.save(os.path.join(d, "src.ppm"))
    few.save(os.path.join(d, "few.ppm"))
    two.save(os.path.join(d, "two.ppm"))
    for name, opts, img in (("np_24", "-24bit", "src"), ("np_8", "-8bit", "few"), ("np_4plane", "-planes=4", "few"),
                            ("np_1", "", "two")):
        if not wanted(name):
            continue
        run("ppmtopcx %s %s" % (opts, q(os.path.join(d, img + ".ppm"))), os.path.join(d, name + ".pcx"))
        by_pcxtoppm(name)
    # ImageMagick's.
    for name, opts in (("im_24", "-type TrueColor"), ("im_8", "-colors 40"), ("im_mono", "-monochrome")):
        if not wanted(name):
            continue
        run("convert %s %s PCX:%s" % (q(os.path.join(d, "src.png")), opts, q(os.path.join(d, name + ".pcx"))))
        by_pcxtoppm(name)
    # Pillow's.
    for name, mode in (("pil_rgb", "RGB"), ("pil_p", "P"), ("pil_l", "L"), ("pil_1", "1")):
        src.convert(mode).save(os.path.join(d, name + ".pcx"))
        by_pcxtoppm(name)

    # Files no tool writes, from the format's description.
    rnd = random.Random(5)
    idx16 = np.array([[(x * 3 + y) % 16 for x in range(W)] for y in range(H)])
    idx256 = np.array([[(x * 11 + y * 17) % 256 for x in range(W)] for y in range(H)])
    pal16 = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(16)]
    pal256 = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(256)]
    grey16 = [(16 * i,) * 3 for i in range(16)]
    grey256 = [(i,) * 3 for i in range(256)]
    bw = np.array([[(x * y + x) % 3 == 0 for x in range(W)] for y in range(H)], np.uint8)

    def gen(name, data, expected, ext="pcx"):
        open(os.path.join(d, name + "." + ext), "wb").write(data)
        save_expected(d, name, np.asarray(expected, np.uint8))
        names.append(name)

    look = lambda pal, idx: [[pal[i] for i in row] for row in idx]
    gen("gen_4plane", pcx_file(idx16, W, H, 1, 4, palette16=pal16), look(pal16, idx16))
    gen("gen_4plane_grey", pcx_file(idx16, W, H, 1, 4, palette16=pal16, palinfo=2), look(grey16, idx16))
    gen("gen_4plane_v3", pcx_file(idx16, W, H, 1, 4, version=3, palette16=pal16), look(STANDARD16, idx16))
    gen("gen_8_v3", pcx_file(idx256 % 16, W, H, 8, 1, version=3, palette256=pal256), look(STANDARD16, idx256 % 16))
    gen("gen_8_greymark", pcx_file(idx256, W, H, 8, 1, palinfo=2), look(grey256, idx256))
    gen("gen_8_raw", pcx_file(idx256, W, H, 8, 1, encoding=0, palette256=pal256), look(pal256, idx256))
    gen("gen_8_raw_grey", pcx_file(idx256, W, H, 8, 1, encoding=0, palinfo=2), look(grey256, idx256))
    gen("gen_8_freeruns", pcx_file(np.full((H, W), 7), W, H, 8, 1, palette256=pal256, free_runs=True),
        look(pal256, np.full((H, W), 7)))
    gen("gen_24_raw", pcx_file(np.asarray(src), W, H, 8, 3, encoding=0), np.asarray(src))
    gen("gen_1_raw", pcx_file(bw, W, H, 1, 1, encoding=0), look([(0, 0, 0), (255, 255, 255)], bw))
    gen("gen_1_wide_bpl", pcx_file(bw, W, H, 1, 1, bpl=9), look([(0, 0, 0), (255, 255, 255)], bw))
    gen("gen_scr_offset", pcx_file(idx256, W, H, 8, 1, palette256=pal256, ident=205, xmin=10, ymin=300),
        look(pal256, idx256), "scr")
    return names


# --- SGI ----------------------------------------------------------------------

def sgi_rle_row(samples, bpc):
    """SGI runs of one row: repeats of 3 or more, literals between; a zero
    count ends the row."""
    out = []
    i, n = 0, len(samples)
    while i < n:
        j = i
        while j < n and j - i < 127 and samples[j] == samples[i]:
            j += 1
        if j - i >= 3:
            out += [j - i, samples[i]]
            i = j
            continue
        j = i
        while j < n and j - i < 127 and not (j + 2 < n and samples[j] == samples[j + 1] == samples[j + 2]):
            j += 1
        out += [0x80 | (j - i)] + list(samples[i:j])
        i = j
    out.append(0)
    if bpc == 1:
        return bytes(out)
    return b"".join(int(v).to_bytes(2, "big") for v in out)


def sgi_file(planes, bpc, rle, dimension=3, z=None, storage=None, reverse=False, ysize=None):
    """planes: C x H x W samples, file rows bottom first (row 0 = bottom)."""
    c, h, w = planes.shape
    header = bytearray(512)
    header[0:2] = (474).to_bytes(2, "big")
    header[2] = (1 if rle else 0) if storage is None else storage
    header[3] = bpc
    header[4:6] = dimension.to_bytes(2, "big")
    header[6:8] = w.to_bytes(2, "big")
    header[8:10] = (h if ysize is None else ysize).to_bytes(2, "big")
    header[10:12] = (c if z is None else z).to_bytes(2, "big")
    header[16:20] = (255 if bpc == 1 else 65535).to_bytes(4, "big")
    if not rle:
        data = b"".join(int(v).to_bytes(bpc, "big") for v in planes.ravel())
        return bytes(header) + data
    rows = [(ch, r, sgi_rle_row(list(planes[ch, r]), bpc)) for ch in range(c) for r in range(h)]
    order = list(reversed(rows)) if reverse else rows
    at = 512 + 8 * c * h
    starts, sizes, body = {}, {}, bytearray()
    for ch, r, data in order:
        starts[(ch, r)], sizes[(ch, r)] = at + len(body), len(data)
        body += data
    tables = b"".join(starts[(ch, r)].to_bytes(4, "big") for ch in range(c) for r in range(h))
    tables += b"".join(sizes[(ch, r)].to_bytes(4, "big") for ch in range(c) for r in range(h))
    return bytes(header) + tables + bytes(body)


def make_sgi(d):
    names = []
    src = source_rgb()
    src.save(os.path.join(d, "src.png"))
    rgba = src.copy()
    rgba.putalpha(Image.fromarray(np.array([[(x * 20 + y) & 255 for x in range(W)] for y in range(H)], np.uint8)))
    rgba.save(os.path.join(d, "rgba.png"))

    def add(name, expected):
        save_expected(d, name, expected)
        names.append(name)

    # netpbm's writer, coded and verbatim, colour and grey, 8 and 16 bits.
    src.save(os.path.join(d, "src.ppm"))
    src.convert("L").save(os.path.join(d, "src.pgm"))
    for name, opts, img, exp in (("np_rle_rgb", "-rle", "src.ppm", src), ("np_verb_rgb", "-verbatim", "src.ppm", src),
                                 ("np_rle_grey", "-rle", "src.pgm", src.convert("L")),
                                 ("np_verb_grey", "-verbatim", "src.pgm", src.convert("L"))):
        if not wanted(name):
            continue
        run("pnmtosgi %s %s" % (opts, q(os.path.join(d, img))), os.path.join(d, name + ".sgi"))
        add(name, exp)
    for name, opts, img in (("np_rle16_rgb", "-rle", "src.ppm"), ("np_verb16_grey", "-verbatim", "src.pgm")):
        if not wanted(name):
            continue
        deep = os.path.join(d, name + ".deep.pnm")
        run("pnmdepth 1000 " + q(os.path.join(d, img)), deep)
        run("pnmtosgi %s %s" % (opts, q(deep)), os.path.join(d, name + ".sgi"))
        run("pnmtoplainpnm < " + q(deep), deep + ".plain")
        magic, w, h, m, values = plain_samples(deep + ".plain")
        add(name, samples_image(magic, w, h, values, lambda s: s >> 8))
    # ImageMagick's.
    for name, opts, img, exp in (("im_rgb", "-depth 8 -compress None", "src.png", src), ("im_rle_rgb", "-depth 8 -compress RLE", "src.png", src),
                                 ("im_rgba", "-depth 8 -compress None", "rgba.png", rgba),
                                 ("im_rle_rgba", "-depth 8 -compress RLE", "rgba.png", rgba),
                                 ("im_grey", "-depth 8 -colorspace Gray", "src.png", None),
                                 ("im_16_rgb", "-depth 16", "src.png", src)):
        if not wanted(name):
            continue
        out = os.path.join(d, name + ".sgi")
        run("convert %s %s SGI:%s" % (q(os.path.join(d, img)), opts, q(out)))
        if exp is None:
            exp = Image.open(out)
        add(name, exp)
    # Pillow's.
    for name, mode in (("pil_l", "L"), ("pil_rgb", "RGB"), ("pil_rgba", "RGBA")):
        (rgba if mode == "RGBA" else src).convert(mode).save(os.path.join(d, name + ".sgi"))
        add(name, (rgba if mode == "RGBA" else src).convert(mode))

    # Files no tool writes, from the format's description. planes[c][r] is
    # file row r, which is bitmap row h - 1 - r.
    rnd = np.random.default_rng(9)
    img = np.asarray(rgba).astype(np.int64)  # H x W x 4, top row first
    planes = np.stack([img[::-1, :, c] for c in range(4)])  # C x H x W, bottom row first

    def gen(name, data, expected, ext="sgi"):
        open(os.path.join(d, name + "." + ext), "wb").write(data)
        add(name, expected)

    grey = lambda p: np.asarray(p[0][::-1], np.uint8)
    gen("gen_grey_alpha", sgi_file(planes[[0, 3]], 1, True), grey(planes))
    gen("gen_five", sgi_file(np.concatenate([planes, planes[:1]]), 1, False), grey(planes))
    gen("gen_z0", sgi_file(planes[:1], 1, True, z=0), grey(planes))
    gen("gen_dim2", sgi_file(planes[:1], 1, False, dimension=2, z=3), grey(planes))
    gen("gen_dim1", sgi_file(planes[:1, :1], 1, True, dimension=1, z=4, ysize=7), grey(planes[:, :1]))
    gen("gen_storage2", sgi_file(planes[:3], 1, False, storage=2), np.asarray(src))
    gen("gen_reversed", sgi_file(planes, 1, True, reverse=True), np.asarray(rgba))
    wide = planes * 256 + rnd.integers(0, 256, planes.shape)  # high byte = the 8-bit sample
    gen("gen_rle16_rgba", sgi_file(wide, 2, True), np.asarray(rgba))
    gen("gen_verb16_bw", sgi_file(wide[:1], 2, False), grey(planes), "bw")
    gen("gen_rgba_ext", sgi_file(planes, 1, True), np.asarray(rgba), "rgba")
    gen("gen_rgb_ext", sgi_file(planes[:3], 1, False), np.asarray(src), "rgb")
    return names


MAKERS = {"ppm": make_ppm, "autodesk": make_autodesk, "pcd": make_pcd, "pcx": make_pcx, "sgi": make_sgi}


SEED_EXTENSIONS = {"ppm": ("ppm", "pgm", "pbm"), "autodesk": ("pic", "cel"), "pcx": ("pcx", "scr"),
                   "sgi": ("sgi", "bw", "rgb", "rgba")}


def seeds(fmt, d):
    if fmt == "pcd":
        # The fuzz target builds a pack around its input; seed it with the
        # start of two real base images.
        for o in (0, 1):
            data = pcd_pack(o, o)
            open(os.path.join(d, "o%d" % o), "wb").write(bytes([o, 0]) + data[PCD_BASE:PCD_BASE + 3 * PCD_W * 2])
        return
    tmp = os.path.join(d, "tmp")
    os.makedirs(tmp, exist_ok=True)
    global W, H
    W, H = 9, 5
    MAKERS[fmt](tmp)
    exts = SEED_EXTENSIONS[fmt]
    for f in sorted(os.listdir(tmp)):
        if f.count(".") == 1 and f.rsplit(".", 1)[1] in exts:
            os.replace(os.path.join(tmp, f), os.path.join(d, f))
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)


def main():
    args = sys.argv[1:]
    if args[0] == "--seeds":
        seeds(args[1], args[2])
        return
    global WANTED
    if len(args) > 2:
        WANTED = set(args[2:])
    for name in MAKERS[args[0]](args[1]):
        print(name)


if __name__ == "__main__":
    main()
