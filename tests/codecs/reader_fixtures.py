#!/usr/bin/python3
"""Fixtures of the SGI, PCX, Photo-CD, portable pixmap and Autodesk readers.

    reader_fixtures.py FORMAT DIR

writes, for every case of FORMAT, the file NAME.EXT made by an independent
writer (netpbm, ImageMagick, Pillow) or, where no tool writes the format, by
the generators below, and NAME.png: the pixels the reader must give, decoded
by an independent tool or computed by the models below from the format's
description (never by our reader). Prints the case names, one a line.

    reader_fixtures.py --seeds FORMAT DIR

writes a few small files of FORMAT for a fuzzer's seed folder.
"""
import os
import random
import subprocess
import sys

import numpy as np
from PIL import Image

W, H = 23, 13  # odd sizes: rows that end inside a byte, planes that do not pair up


def run(cmd, out=None):
    """Runs a tool; with out, its standard output goes to that file."""
    if out is None:
        subprocess.run(cmd, shell=True, check=True)
    else:
        with open(out, "wb") as f:
            subprocess.run(cmd, shell=True, check=True, stdout=f)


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
    run("ppmpat -gingham3 -randomseed=3 %d %d" % (W, H), os.path.join(d, "np_p6.ppm"))
    decoded_by_pillow(d, "np_p6", "ppm")
    names.append("np_p6")
    run("pgmramp -diag %d %d" % (W, H), os.path.join(d, "np_p5.pgm"))
    decoded_by_pillow(d, "np_p5", "pgm")
    names.append("np_p5")
    run("pbmmake -gray %d %d" % (W, H), os.path.join(d, "np_p4.pbm"))
    decoded_by_pillow(d, "np_p4", "pbm")
    names.append("np_p4")
    # Plain forms of the same images.
    for raw, plain, ext in (("pil_p6", "plain_p3", "ppm"), ("pil_p5", "plain_p2", "pgm"),
                            ("pil_p4", "plain_p1", "pbm"), ("np_p4", "plain_np_p1", "pbm")):
        run("pnmtoplainpnm " + os.path.join(d, raw + "." + ext), os.path.join(d, plain + "." + ext))
        magic, w, h, m, values = plain_samples(os.path.join(d, plain + "." + ext))
        add(plain, samples_image(magic, w, h, values, lambda s: s))
    # Other maxima: samples are never rescaled; binary ones over 255 are two
    # bytes whose high byte is kept, text ones keep their low 8 bits.
    for depth, raw, name, ext in ((15, "pil_p5", "max15_p5", "pgm"), (1000, "pil_p6", "max1000_p6", "ppm"),
                                  (40000, "pil_p5", "max40000_p5", "pgm")):
        binary = os.path.join(d, name + "." + ext)
        run("pnmdepth %d %s" % (depth, os.path.join(d, raw + "." + ext)), binary)
        text = os.path.join(d, name + "_plain." + ext)
        run("pnmtoplainpnm " + binary, text)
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
        data = pcd_pack(orientation, orientation + 7)
        open(os.path.join(d, name + ".pcd"), "wb").write(data)
        save_expected(d, name, pcd_model(data))
        names.append(name)
    # ImageMagick writes packs of its own; their pixels by the same model.
    src = source_rgb(96, 64).resize((768, 512))
    src.save(os.path.join(d, "im_src.png"))
    run("convert %s %s" % (os.path.join(d, "im_src.png"), os.path.join(d, "im.pcd")))
    save_expected(d, "im", pcd_model(open(os.path.join(d, "im.pcd"), "rb").read()))
    names.append("im")
    return names


MAKERS = {"ppm": make_ppm, "autodesk": make_autodesk, "pcd": make_pcd}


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
    for f in sorted(os.listdir(tmp)):
        if not f.endswith(".png"):
            os.replace(os.path.join(tmp, f), os.path.join(d, f))
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)


def main():
    args = sys.argv[1:]
    if args[0] == "--seeds":
        seeds(args[1], args[2])
        return
    for name in MAKERS[args[0]](args[1]):
        print(name)


if __name__ == "__main__":
    main()
