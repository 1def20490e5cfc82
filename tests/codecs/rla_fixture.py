#!/usr/bin/python3
"""Wavefront RLA files written from the format's description, for the RLA
reader's tests and fuzz seeds. ImageMagick reads RLA but does not write it.

The 740-byte header is big-endian (active window at 8: left, right, bottom,
top; channel counts at 20: colour, matte, auxiliary; revision at 26; the
channel bits at 658 and matte bits at 662). A table of one 32-bit offset per
stored row follows, each from the start of the file; a stored row holds for
each channel a 16-bit byte count and that many coded bytes: a signed count c
< 0 means -c literal bytes, c >= 0 the next byte c + 1 times. With bottom <
top (the usual case) the first stored row is the bottom of the picture.

  rla_fixture.py make FILE.rla WIDTH HEIGHT [matte] [bits=N] [colour=N] [topfirst] [literal]
  rla_fixture.py model WIDTH HEIGHT [matte] [colour=N]        (prints R G B [A] per pixel, top row first, hex)
  rla_fixture.py seeds DIR
"""
import struct
import sys


def sample(x, y, c):
    """Channel c of pixel (x, y) counted from the top: runs and ramps."""
    if c == 0:
        return (x // 4) * 40 % 256
    if c == 1:
        return (y * 23 + x) % 256
    if c == 2:
        return 200 if (x + y) % 3 == 0 else (x * 7) % 256
    if c == 3:
        return (x * 255 // max(1, 9)) % 256
    return (x * y) % 256


def encode(values, literal_only=False):
    out = bytearray()
    i, n = 0, len(values)
    while i < n:
        j = i
        while not literal_only and j < n and values[j] == values[i] and j - i < 128:
            j += 1
        if j - i >= 2:
            out += struct.pack("b", j - i - 1) + bytes([values[i]])
            i = j
            continue
        k = i
        while k < n and k - i < 128:
            if not literal_only and k + 1 < n and values[k] == values[k + 1]:
                break
            k += 1
        out += struct.pack("b", -(k - i)) + bytes(values[i:k])
        i = k
    return bytes(out)


def header(width, height, colour, matte, bits, top_first):
    h = bytearray(740)
    bottom, top = (height - 1, 0) if top_first else (0, height - 1)
    struct.pack_into(">hhhh", h, 0, 0, width - 1, bottom, top)
    struct.pack_into(">hhhh", h, 8, 0, width - 1, bottom, top)
    struct.pack_into(">hhhhhh", h, 16, 1, 0, colour, 1 if matte else 0, 0, -2)
    h[28:28 + 4] = b"2.2\x00"
    h[612 - 468 + 0:612 - 468 + 9] = b"rla_model"  # name
    struct.pack_into(">hhhhh", h, 658, bits, 0, bits if matte else 0, 0, 0)
    return h


def rla_bytes(width, height, matte=False, bits=8, colour=3, top_first=False, literal=False):
    channels = colour + (1 if matte else 0)
    rows = []
    for i in range(height):
        y = i if top_first else height - 1 - i  # picture row of stored row i
        row = bytearray()
        for c in range(channels):
            cc = c if c < colour else 4  # the matte
            coded = encode([sample(x, y, cc) for x in range(width)], literal)
            row += struct.pack(">H", len(coded)) + coded
        rows.append(bytes(row))
    out = header(width, height, colour, matte, bits, top_first)
    at = len(out) + 4 * height
    table = bytearray()
    for r in rows:
        table += struct.pack(">I", at)
        at += len(r)
    return bytes(out + table + b"".join(rows))


def options(args):
    o = {"matte": False, "bits": 8, "colour": 3, "top_first": False, "literal": False}
    for a in args:
        if a == "matte":
            o["matte"] = True
        elif a == "topfirst":
            o["top_first"] = True
        elif a == "literal":
            o["literal"] = True
        elif a.startswith("bits="):
            o["bits"] = int(a[5:])
        elif a.startswith("colour="):
            o["colour"] = int(a[7:])
        else:
            raise SystemExit("unknown option " + a)
    return o


def main(argv):
    if argv[1] == "make":
        with open(argv[2], "wb") as f:
            f.write(rla_bytes(int(argv[3]), int(argv[4]), **options(argv[5:])))
    elif argv[1] == "model":
        w, h = int(argv[2]), int(argv[3])
        o = options(argv[4:])
        # Four colour channels without a matte show the first three; with a
        # matte the fourth coded channel (the fourth colour) is the alpha.
        for y in range(h):
            px = []
            for x in range(w):
                p = [sample(x, y, c) for c in range(3)]
                if o["matte"]:
                    p.append(sample(x, y, 3 if o["colour"] == 4 else 4))
                px.append(bytes(p).hex())
            print(" ".join(px))
    elif argv[1] == "seeds":
        d = argv[2]
        for name, kw in (("rgb", {}), ("rgba", {"matte": True}), ("top", {"top_first": True}),
                         ("four", {"colour": 4})):
            with open("%s/%s.rla" % (d, name), "wb") as f:
                f.write(rla_bytes(11, 5, **kw))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
