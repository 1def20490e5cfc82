#!/usr/bin/python3
"""GIF fixtures for the GIF reader's tests, made at test time by independent
writers (Pillow, netpbm's pamtogif and ppmtogif, ImageMagick), plus a few
variants patched from their files where no writer makes the case (a local
colour table on the first image, a lower-case signature, an image of size
0 that takes the logical screen's, no colour table at all).

  gif_fixtures.py make DIR      every fixture, NAME.gif (and NAME.ref.gif for
                                the patched ones: a file with the same pixels
                                that Pillow reads)
  gif_fixtures.py dump FILE     Pillow's decode of the first image: "W H",
                                then the palette indices of each row in hex
  gif_fixtures.py seeds DIR     small files for the fuzz target
"""
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image


def source(width=37, height=23):
    im = Image.new("RGB", (width, height))
    for y in range(height):
        for x in range(width):
            im.putpixel((x, y), ((x * 7 + y * 3) % 256, (y * 11) % 256, (x * y * 5 + 60) % 256))
    return im


def blocks(data):
    """(offset, kind) of the blocks after the header and global table; kind is
    "ext", "image" or "trailer"; an image's offset is its "," byte."""
    flags = data[10]
    at = 13 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
    out = []
    while at < len(data):
        b = data[at]
        if b == 0x21:
            out.append((at, "ext"))
            at += 2
            while data[at]:
                at += 1 + data[at]
            at += 1
        elif b == 0x2C:
            out.append((at, "image"))
            iflags = data[at + 9]
            at += 10 + (3 * (2 << (iflags & 7)) if iflags & 0x80 else 0)
            at += 1  # code size
            while data[at]:
                at += 1 + data[at]
            at += 1
        elif b == 0x3B:
            out.append((at, "trailer"))
            break
        else:
            raise SystemExit("unexpected block byte %02x at %d" % (b, at))
    return out


def first_image(data):
    return next(at for at, kind in blocks(data) if kind == "image")


def patched(d, name, base, fn):
    data = bytearray(open(os.path.join(d, base + ".gif"), "rb").read())
    with open(os.path.join(d, name + ".gif"), "wb") as f:
        f.write(fn(data))
    shutil.copy(os.path.join(d, base + ".gif"), os.path.join(d, name + ".ref.gif"))


def to_local_table(data):
    """The global table moves to the first image; a grey global table of 256
    entries takes its place, so a reader that ignored the local table shows
    greys."""
    flags = data[10]
    size = 3 * (2 << (flags & 7))
    table = bytes(data[13:13 + size])
    greys = bytes(v for i in range(256) for v in (i,) * 3)
    out = data[:13] + greys + data[13 + size:]
    out[10] = (flags & 0x78) | 0x80 | 7
    img = first_image(out)
    out[img + 9] = (out[img + 9] & 0x40) | 0x80 | (flags & 7)
    return bytes(out[:img + 10] + table + out[img + 10:])


def without_table(data):
    flags = data[10]
    size = 3 * (2 << (flags & 7))
    out = data[:13] + data[13 + size:]
    out[10] = flags & 0x7F
    return bytes(out)


def zero_size(data):
    img = first_image(data)
    data[img + 5:img + 9] = b"\0\0\0\0"
    return bytes(data)


def transparent_44(data):
    """The graphic control extension's transparent index set to 44, the code
    of ",", right after its zero delay."""
    ext = next(at for at, kind in blocks(data) if kind == "ext" and data[at + 1] == 0xF9)
    data[ext + 3] |= 1
    data[ext + 4:ext + 6] = b"\0\0"
    data[ext + 6] = 44
    return bytes(data)


def lower_case(data):
    data[0:3] = b"gif"
    return bytes(data)


def run(cmd):
    subprocess.run(cmd, shell=True, check=True)


def make(d):
    src = source()
    src.save(os.path.join(d, "src.png"))
    p256 = src.quantize(256)
    p256.save(os.path.join(d, "pil_interlaced.gif"), interlace=1)
    p256.save(os.path.join(d, "pil_plain.gif"), interlace=0)
    src.convert("1").save(os.path.join(d, "pil_2colours.gif"))
    src.quantize(16).save(os.path.join(d, "pil_16colours.gif"))
    p256.save(os.path.join(d, "pil_transparent.gif"), transparency=44, duration=0)
    p256.save(os.path.join(d, "pil_comment.gif"), comment=b"made, for the reader; with zero \0 bytes")
    second = source().transpose(Image.FLIP_LEFT_RIGHT).quantize(64)
    p256.save(os.path.join(d, "pil_animated.gif"), save_all=True, append_images=[second], duration=100, loop=0)
    src.save(os.path.join(d, "src.ppm"))
    p256.convert("RGB").save(os.path.join(d, "p256.ppm"))
    q = lambda n: "'%s'" % os.path.join(d, n)
    run("pamtogif %s > %s 2>/dev/null" % (q("p256.ppm"), q("netpbm_pamtogif.gif")))
    run("pamtogif -interlace %s > %s 2>/dev/null" % (q("p256.ppm"), q("netpbm_interlace.gif")))
    run("ppmtogif %s > %s 2>/dev/null" % (q("p256.ppm"), q("netpbm_ppmtogif.gif")))
    src.quantize(16).convert("RGB").save(os.path.join(d, "p16.ppm"))
    src.convert("1").save(os.path.join(d, "src.pbm"))
    run("pamtogif %s > %s 2>/dev/null" % (q("p16.ppm"), q("netpbm_16colours.gif")))
    run("pamtogif %s > %s 2>/dev/null" % (q("src.pbm"), q("netpbm_2colours.gif")))
    run("convert %s -colors 200 %s" % (q("src.png"), q("im_200colours.gif")))
    run("convert %s -colors 200 -interlace GIF %s" % (q("src.png"), q("im_interlace.gif")))
    run("convert %s -colors 100 GIF87:%s" % (q("src.png"), q("im_gif87.gif")))
    run("convert %s -colors 60 -transparent '#000000' %s" % (q("src.png"), q("im_transparent.gif")))
    run("convert -size 8x5 xc:red %s" % q("im_1colour.gif"))
    patched(d, "local_table", "pil_plain", to_local_table)
    patched(d, "local_table_16", "netpbm_16colours", to_local_table)
    patched(d, "no_table", "pil_plain", without_table)
    patched(d, "screen_size", "pil_plain", zero_size)
    patched(d, "transparent_44", "pil_transparent", transparent_44)
    patched(d, "lower_case", "pil_interlaced", lower_case)


def dump(path):
    im = Image.open(path)
    im.seek(0)
    if im.mode != "P":
        im = im.convert("P")
    w, h = im.size
    print(w, h)
    data = im.tobytes()
    for y in range(h):
        print(data[y * w:(y + 1) * w].hex())


def seeds(d):
    small = source(9, 6)
    small.quantize(16).save(os.path.join(d, "plain.gif"), interlace=0)
    small.quantize(16).save(os.path.join(d, "transparent.gif"), transparency=3, duration=0,
                            comment=b"seed")
    source(5, 17).quantize(4).save(os.path.join(d, "interlaced.gif"), interlace=1)
    small.convert("1").save(os.path.join(d, "two.gif"))
    small.quantize(8).save(os.path.join(d, "animated.gif"), save_all=True,
                           append_images=[small.rotate(90).quantize(8)], duration=10)


if __name__ == "__main__":
    {"make": make, "dump": dump, "seeds": seeds}[sys.argv[1]](sys.argv[2])
