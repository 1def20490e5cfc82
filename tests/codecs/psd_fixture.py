#!/usr/bin/python3
"""Photoshop files written from the format's description, for the modes and
cases that ImageMagick does not write (duotone, L*a*b*, a short indexed
table, extra channels behind one-channel images), and the fuzz seeds.

A file is the 26-byte big-endian header ("8BPS", version 1, channels,
height, width, depth, mode), the colour mode data, the image resources and
the layer and mask information (each a 32-bit length and its bytes), a
compression word (0 raw, 1 PackBits, then a 16-bit byte count per row of
every channel) and the planes, channel after channel, rows top first.

  psd_fixture.py make FILE MODE DEPTH WIDTH HEIGHT [rle] [channels=N] [table=N] [layers]
  psd_fixture.py model MODE DEPTH WIDTH HEIGHT [channels=N]   (prints the planes: one line per channel, hex)
  psd_fixture.py seeds DIR
"""
import struct
import sys


def plane(c, depth, width, height):
    """Channel c's samples, top row first: ramps and runs, different per
    channel. 16-bit samples are big-endian pairs whose low byte differs from
    the high one, so that a reader taking the wrong byte shows."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            v = ((x // 2) * (23 + 17 * c) + y * (11 + 5 * c) + c * 40) % 256
            if depth == 16:
                out += bytes([v, (v * 7 + 3) % 256])
            elif depth == 1:
                pass
            else:
                out.append(v)
        if depth == 1:
            bits = [(x * 3 + y) % 5 < 2 for x in range(width)]
            for i in range(0, width, 8):
                byte = 0
                for k in range(8):
                    if i + k < width and bits[i + k]:
                        byte |= 0x80 >> k
                out.append(byte)
    return bytes(out)


def packbits(row):
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        j = i
        while j < n and row[j] == row[i] and j - i < 128:
            j += 1
        if j - i >= 2:
            out += struct.pack("b", 1 - (j - i)) + bytes([row[i]])
            i = j
            continue
        k = i
        while k < n and k - i < 128 and not (k + 1 < n and row[k] == row[k + 1]):
            k += 1
        out += bytes([k - i - 1]) + row[i:k]
        i = k
    return bytes(out)


def row_bytes(depth, width):
    return (width + 7) // 8 if depth == 1 else width * (2 if depth == 16 else 1)


def psd_bytes(mode, depth, width, height, rle=False, channels=None, table=None, layers=False):
    if channels is None:
        channels = {3: 3, 4: 4, 9: 3}.get(mode, 1)
    out = b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, depth, mode)
    if mode == 2:
        n = 768 if table is None else table
        colours = bytes((i * 5 + 1) % 256 for i in range(256)) + bytes((255 - i) for i in range(256)) + \
            bytes((i * 3) % 256 for i in range(256))
        data = (colours + bytes(range(256)))[:n]
        out += struct.pack(">I", len(data)) + data
    else:
        out += struct.pack(">I", 0)
    out += struct.pack(">I", 12) + b"8BIM" + b"\x03\xed" + b"\0\0" + b"\0\0\0\0"  # one empty resource
    junk = b"layers that the reader must not look at " * 3 if layers else b""
    out += struct.pack(">I", len(junk)) + junk
    rb = row_bytes(depth, width)
    planes = [plane(c, depth, width, height) for c in range(channels)]
    rows = [p[y * rb:(y + 1) * rb] for p in planes for y in range(height)]
    if rle:
        coded = [packbits(r) for r in rows]
        out += struct.pack(">H", 1) + b"".join(struct.pack(">H", len(c)) for c in coded) + b"".join(coded)
    else:
        out += struct.pack(">H", 0) + b"".join(rows)
    return out


def options(args):
    o = {}
    for a in args:
        if a == "rle":
            o["rle"] = True
        elif a == "layers":
            o["layers"] = True
        elif a.startswith("channels="):
            o["channels"] = int(a[9:])
        elif a.startswith("table="):
            o["table"] = int(a[6:])
        else:
            raise SystemExit("unknown option " + a)
    return o


def main(argv):
    if argv[1] == "make":
        mode, depth, w, h = (int(v) for v in argv[3:7])
        with open(argv[2], "wb") as f:
            f.write(psd_bytes(mode, depth, w, h, **options(argv[7:])))
    elif argv[1] == "model":
        mode, depth, w, h = (int(v) for v in argv[2:6])
        channels = options(argv[6:]).get("channels", {3: 3, 4: 4, 9: 3}.get(mode, 1))
        for c in range(channels):
            print(plane(c, depth, w, h).hex())
    elif argv[1] == "seeds":
        d = argv[2]
        for name, args in (("grey", (1, 8, 7, 3)), ("rgb_rle", (3, 8, 6, 4)), ("cmyk16", (4, 16, 3, 2)),
                           ("lab", (9, 8, 5, 3)), ("bitmap", (0, 1, 13, 3)), ("indexed", (2, 8, 4, 4))):
            with open("%s/%s.psd" % (d, name), "wb") as f:
                f.write(psd_bytes(*args, rle=name.endswith("rle") or name == "cmyk16"))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
