#!/usr/bin/python3
"""TIFF fixtures made by independent producers, and the reference pixels.

  tiff_fixture.py make pillow MODE COMPRESSION OUT     MODE: 1 L LA I;16 (or I16) P RGB RGBA CMYK YCbCr LAB
  tiff_fixture.py make magick KIND COMPRESSION OUT     KIND: bilevel grey2 grey4 grey8 grey16 palette4
                                                       palette8 rgb rgba rgb16 cmyk cmyk16 lab lab16
  tiff_fixture.py make tiffcp MODE OPTIONS OUT         a Pillow file of MODE, copied by tiffcp OPTIONS
  tiff_fixture.py ref tiff2rgba|pillow|labmodel|cmykmodel IN OUT.png

The reference is a PNG of RGBA pixels: libtiff's own decode (tiff2rgba),
Pillow's, or a model of our conversion computed from the file's samples by
the small parser below: CIE L*a*b* (the matrix with the sRGB curve) and
16-bit CMYK, which libtiff does not convert.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

W, H = 37, 23


def source_rgb():
    rng = np.random.default_rng(11)
    y, x = np.mgrid[0:H, 0:W]
    img = np.zeros((H, W, 3), np.uint8)
    img[..., 0] = (x * 255 // (W - 1))
    img[..., 1] = (y * 255 // (H - 1))
    img[..., 2] = ((x + y) * 7) % 256
    img[H // 2:, :W // 2] = rng.integers(0, 256, (H - H // 2, W // 2, 3))
    return Image.fromarray(img, "RGB")


def source_alpha():
    y, x = np.mgrid[0:H, 0:W]
    return Image.fromarray(((x * 13 + y * 29) % 256).astype(np.uint8), "L")


def pillow_image(mode):
    if mode == "I16":  # the same, without a semicolon to quote in a shell
        mode = "I;16"
    rgb = source_rgb()
    if mode == "1":
        return rgb.convert("L").point(lambda v: 255 if v > 110 else 0).convert("1")
    if mode in ("L", "LA"):
        grey = rgb.convert("L")
        if mode == "LA":
            grey = Image.merge("LA", (grey, source_alpha()))
        return grey
    if mode == "I;16":
        arr = np.asarray(rgb.convert("L"), np.uint16) * 257 + np.arange(W, dtype=np.uint16)
        return Image.fromarray(arr.astype("<u2"), "I;16")
    if mode == "P":
        return rgb.quantize(200)
    if mode == "RGBA":
        out = rgb.copy()
        out.putalpha(source_alpha())
        return out
    if mode == "CMYK":
        return rgb.convert("CMYK")
    if mode == "YCbCr":
        return rgb.convert("YCbCr")
    if mode == "LAB":
        return rgb.convert("LAB")
    return rgb


def make_pillow(mode, compression, out):
    img = pillow_image(mode)
    kw = {} if compression == "raw" else {"compression": compression}
    img.save(out, **kw)


MAGICK = {
    "bilevel": ["-colorspace", "gray", "-type", "bilevel", "-depth", "1"],
    "grey2": ["-colorspace", "gray", "-depth", "2"],
    "grey4": ["-colorspace", "gray", "-depth", "4"],
    "grey8": ["-colorspace", "gray", "-depth", "8"],
    "grey16": ["-colorspace", "gray", "-depth", "16"],
    "palette4": ["-colors", "16", "-type", "Palette", "-depth", "4"],
    "palette8": ["-colors", "200", "-type", "Palette", "-depth", "8"],
    "rgb": ["-depth", "8"],
    "rgb16": ["-depth", "16"],
    "rgba": ["-alpha", "set", "-channel", "A", "-fx", "(i*13+j*29)%256/255", "+channel", "-depth", "8"],
    "cmyk": ["-colorspace", "CMYK", "-depth", "8"],
    "cmyk16": ["-colorspace", "CMYK", "-depth", "16"],
    "lab": ["-colorspace", "Lab", "-depth", "8"],
    "lab16": ["-colorspace", "Lab", "-depth", "16"],
}


def make_magick(kind, compression, out):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.png")
        source_rgb().save(src)
        comp = {"raw": "None", "lzw": "LZW", "packbits": "RLE"}[compression]
        subprocess.run(["convert", src] + MAGICK[kind] + ["-compress", comp, out], check=True)


def make_tiffcp(mode, options, out):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.tif")
        make_pillow(mode, "raw", src)
        subprocess.run(["tiffcp"] + options.split() + [src, out], check=True)


# --- a small reader of uncompressed strips, for the Lab model ---------------

def read_samples(path):
    data = open(path, "rb").read()
    end = ">" if data[:2] == b"MM" else "<"
    (ifd,) = struct.unpack(end + "I", data[4:8])
    (n,) = struct.unpack(end + "H", data[ifd:ifd + 2])
    tags = {}
    sizes = {1: 1, 3: 2, 4: 4}
    for i in range(n):
        tag, typ, count, raw = struct.unpack(end + "HHI4s", data[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
        if typ not in sizes:
            continue
        size = sizes[typ]
        if size * count <= 4:
            buf = raw
        else:
            (off,) = struct.unpack(end + "I", raw)
            buf = data[off:off + size * count]
        fmt = {1: "B", 2: "H", 4: "I"}[size]
        tags[tag] = list(struct.unpack(end + fmt * count, buf[:size * count]))
    assert tags.get(259, [1])[0] == 1, "the model reads uncompressed files"
    width, height = tags[256][0], tags[257][0]
    bps, spp = tags[258][0], tags.get(277, [1])[0]
    strips = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
    dtype = np.dtype(end + ("u1" if bps == 8 else "u2"))
    samples = np.frombuffer(strips, dtype, width * height * spp).reshape(height, width, spp)
    return width, height, bps, samples


def lab_model(path, out):
    width, height, bps, s = read_samples(path)
    s = s.astype(np.int64)
    if bps == 16:
        s = s >> 8
    L = s[..., 0].astype(np.float64)
    a = ((s[..., 1] + 128) % 256 - 128).astype(np.float64)
    b = ((s[..., 2] + 128) % 256 - 128).astype(np.float64)
    lp = L / 2.55
    fy = (lp + 16) / 116
    low = lp < 7.9996
    y = np.where(low, lp / 903.3, fy ** 3)
    x = np.where(low, lp / 903.3 + a / 3893.5, (fy + a / 500) ** 3)
    z = np.where(low, lp / 903.3 - b / 1557.4, (fy - b / 200) ** 3)

    def enc(v):
        v = np.clip(v, 0, 1)
        e = np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.power(v, 1 / 2.4) - 0.055)
        return np.clip(np.rint(255 * e), 0, 255).astype(np.uint8)

    rgb = np.stack([enc(2.998 * x - 1.458 * y - 0.541 * z), enc(-0.952 * x + 1.893 * y + 0.059 * z),
                    enc(0.099 * x - 0.198 * y + 1.099 * z)], axis=-1)
    Image.fromarray(rgb, "RGB").convert("RGBA").save(out)


def cmyk_model(path, out):
    width, height, bps, s = read_samples(path)
    s = s.astype(np.int64)
    top = 255 if bps == 8 else 65535
    k = s[..., 3:4]
    v = s[..., 0:3] - (2 * s[..., 0:3] * k + top) // (2 * top) + k
    if bps == 16:
        v = v >> 8
    rgb = np.clip(255 - v, 0, 255).astype(np.uint8)
    Image.fromarray(rgb, "RGB").convert("RGBA").save(out)


def ref(method, path, out):
    if method == "pillow":
        Image.open(path).convert("RGBA").save(out)
    elif method == "tiff2rgba":
        with tempfile.TemporaryDirectory() as tmp:
            rgba = os.path.join(tmp, "rgba.tif")
            subprocess.run(["tiff2rgba", "-c", "none", path, rgba], check=True)
            Image.open(rgba).convert("RGBA").save(out)
    elif method == "labmodel":
        lab_model(path, out)
    elif method == "cmykmodel":
        cmyk_model(path, out)
    else:
        raise SystemExit("unknown reference " + method)


def main(argv):
    if argv[1] == "make":
        producer, what, opts, out = argv[2:6]
        {"pillow": make_pillow, "magick": make_magick, "tiffcp": make_tiffcp}[producer](what, opts, out)
    elif argv[1] == "ref":
        ref(argv[2], argv[3], argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
