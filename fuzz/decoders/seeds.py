#!/usr/bin/python3
"""Seeds for fuzz_decoders: packed data cut from files that tiffcp, pamtogif,
ppmtopcx and pnmtosgi write, each behind the target's three option bytes.
seeds.py FOLDER"""
import os
import struct
import subprocess
import sys
import tempfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
tmp = tempfile.mkdtemp()


def picture(w, h, colours):
    rows = bytearray()
    seed = 5
    for y in range(h):
        for x in range(w):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            k = (x // 4 + (seed >> 16) % 3 * (x > w // 2)) % colours
            rows += bytes((k * 40 % 256, k * 7 % 256, 255 - k))
    path = os.path.join(tmp, "in.ppm")
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + rows)
    return path


def run(cmd):
    return subprocess.run(cmd, shell=True, check=True, capture_output=True).stdout


def seed(name, kind, setting, room, payload):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes((kind | setting << 3, room & 255, room >> 8 & 255)) + payload)


def first_strip(tif):
    order = "<" if tif[:2] == b"II" else ">"
    ifd = struct.unpack(order + "I", tif[4:8])[0]
    n = struct.unpack(order + "H", tif[ifd:ifd + 2])[0]
    off = count = None
    for i in range(n):
        e = ifd + 2 + 12 * i
        tag, typ, cnt = struct.unpack(order + "HHI", tif[e:e + 8])
        fmt = "H" if typ == 3 else "I"
        val = struct.unpack(order + fmt, tif[e + 8:e + 8 + struct.calcsize(fmt)])[0]
        if cnt != 1:
            val = struct.unpack(order + fmt, tif[val:val + struct.calcsize(fmt)])[0]
        if tag == 273:
            off = val
        if tag == 279:
            count = val
    return tif[off:off + count]


ppm = picture(40, 12, 200)
run("pnmtotiff %s > %s/in.tif" % (ppm, tmp))
for comp, kind in (("lzw", 0), ("packbits", 2)):
    run("tiffcp -c %s -r 12 %s/in.tif %s/out.tif" % (comp, tmp, tmp))
    seed("tiff_%s" % comp, kind, 0, 40 * 12 * 3, first_strip(open(tmp + "/out.tif", "rb").read()))

for colours in (2, 16, 200):
    gif = run("pamtogif %s" % picture(24, 10, colours))
    at = 13 + (3 << ((gif[10] & 7) + 1) if gif[10] & 0x80 else 0)
    while gif[at] == 0x21:
        at += 2
        while gif[at]:
            at += gif[at] + 1
        at += 1
    at += 10
    mincode = gif[at]
    at += 1
    data = bytearray()
    while gif[at]:
        data += gif[at + 1:at + 1 + gif[at]]
        at += gif[at] + 1
    seed("gif_%d" % colours, 1, mincode, 240, bytes(data))

pcx = run("ppmtopcx -24bit %s" % picture(20, 4, 200))
seed("pcx", 3, 0, 20 * 3 * 4, pcx[128:])
sgi = run("pnmtosgi -rle %s" % picture(20, 4, 200))
start, length = struct.unpack(">II", sgi[512:516] + sgi[512 + 4 * 12:516 + 4 * 12])
seed("sgi", 4, 0, 20, sgi[start:start + length])
seed("cut", 5, 0, 16, bytes((8, 0, 0x83, 7, 0x02, 1, 2, 0)))
seed("rla", 6, 0, 16, bytes((2, 9, 0xFD, 1, 2, 3, 0, 4)))
seed("targa24", 7, 3, 64, bytes((0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x7F)) + bytes(range(200)))
run("rm -rf %s" % tmp)
