#!/usr/bin/python3
"""Dr. Halo CUT files and their ".pal" companions, written from the format's
description, for the CUT reader's tests and fuzz seeds.

A CUT file is width, height and a reserved word (little-endian), then one
coded row per image row: a 16-bit byte count of the packets, the packets
(count byte with the high bit set: the next byte (count & 0x7F) times; else
count literal bytes) and a closing zero byte. The palette file has a 40-byte
header ("AH", highest index at offset 12, the maximum component values at
14, 16 and 18) and 6-byte entries of three 16-bit words in 512-byte blocks:
from offset 40 of the first block, from 0 of the next, never across blocks.

  cut_fixture.py make NAME.cut WIDTH HEIGHT PATTERN [COLOURS]   (writes NAME.pal too when COLOURS > 0)
  cut_fixture.py indices WIDTH HEIGHT PATTERN                   (prints the model's indices as hex)
  cut_fixture.py seeds DIR
"""
import struct
import sys


def indices(width, height, pattern):
    """The image the generator codes: rows with runs and literal stretches."""
    rows = []
    for y in range(height):
        if pattern == "runs":
            row = [((x // 7) * 5 + y * 3) % 256 for x in range(width)]
        elif pattern == "noise":
            row = [(x * 131 + y * 71 + (x * y) % 17) % 256 for x in range(width)]
        elif pattern == "small":
            row = [(x + y) % 16 for x in range(width)]
        elif pattern.startswith("ramp"):  # rampN: indices below N, in runs of 3
            n = int(pattern[4:])
            row = [(x // 3 + y * 7) % n for x in range(width)]
        else:
            raise SystemExit("unknown pattern " + pattern)
        rows.append(row)
    return rows


def code_row(row):
    """Packets for one row: runs of 3 or more as run packets, the rest as
    literal packets, each at most 127 long."""
    out = bytearray()
    i = 0
    n = len(row)
    while i < n:
        j = i
        while j < n and row[j] == row[i] and j - i < 127:
            j += 1
        if j - i >= 3:
            out += bytes([0x80 | (j - i), row[i]])
            i = j
            continue
        k = i
        while k < n and k - i < 127:
            if k + 2 < n and row[k] == row[k + 1] == row[k + 2]:
                break
            k += 1
        out += bytes([k - i]) + bytes(row[i:k])
        i = k
    out += b"\x00"
    return struct.pack("<H", len(out)) + out


def cut_bytes(rows, width, height):
    data = struct.pack("<HHH", width, height, 0)
    for row in rows:
        data += code_row(row)
    return data


def colour(i):
    return ((i * 37 + 11) % 256, (i * 91 + 5) % 256, (255 - i * 13) % 256)


def pal_bytes(count, maximum=255):
    header = b"AH" + struct.pack("<HHBBHHHHHH", 0xE3, 0, ord("M"), 0, 0, 0, count - 1, maximum, maximum,
                                 maximum)
    header += b"Dr. Halo".ljust(20, b"\x00")
    assert len(header) == 40
    blocks = [bytearray(header)]
    for i in range(count):
        if len(blocks[-1]) > 506:
            blocks[-1] = blocks[-1].ljust(512, b"\x00")
            blocks.append(bytearray())
        r, g, b = colour(i)
        blocks[-1] += struct.pack("<HHH", r, g, b)
    blocks[-1] = blocks[-1].ljust(512, b"\x00")
    return b"".join(bytes(b) for b in blocks)


def main(argv):
    if argv[1] == "make":
        path, width, height, pattern = argv[2], int(argv[3]), int(argv[4]), argv[5]
        colours = int(argv[6]) if len(argv) > 6 else 0
        with open(path, "wb") as f:
            f.write(cut_bytes(indices(width, height, pattern), width, height))
        if colours:
            with open(path.rsplit(".", 1)[0] + ".pal", "wb") as f:
                f.write(pal_bytes(colours))
    elif argv[1] == "indices":
        width, height, pattern = int(argv[2]), int(argv[3]), argv[4]
        for row in indices(width, height, pattern):
            print(bytes(row).hex())
    elif argv[1] == "seeds":
        d = argv[2]
        for name, w, h, p in (("runs", 40, 9, "runs"), ("noise", 13, 7, "noise"), ("small", 3, 2, "small")):
            with open("%s/%s.cut" % (d, name), "wb") as f:
                f.write(cut_bytes(indices(w, h, p), w, h))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
