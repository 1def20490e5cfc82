#!/usr/bin/python3
"""Hand-made BMP files for the tests and the fuzzer's seeds.

They cover what neither Pillow nor ImageMagick writes: RLE4, top-down rows,
52- and 56-byte headers, bit fields of unusual layouts, gaps before the
pixels. Each NAME.bmp comes with NAME.png, the same pixels written by
Pillow, so a reader's result can be compared with a lossless reference.

    bmpgen.py OUTDIR            writes the whole set
    bmpgen.py --seeds OUTDIR    writes each file as NAME.bmp and its packed
                                DIB (no file header) as NAME.dib, no PNGs
"""
import os
import struct
import sys

from PIL import Image

BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_ALPHABITFIELDS = 0, 1, 2, 3, 6


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_indices(row, bits):
    out = bytearray()
    per = 8 // bits
    for i in range(0, len(row), per):
        b = 0
        for j in range(per):
            v = row[i + j] if i + j < len(row) else 0
            b |= v << (8 - bits * (j + 1))
        out.append(b)
    return bytes(out)


def stored_rows(rows, width, bits, top_down):
    """rows: top-down packed rows; answers the padded pixel block."""
    n = row_bytes(width, bits)
    ordered = rows if top_down else list(reversed(rows))
    return b"".join(r + b"\0" * (n - len(r)) for r in ordered)


def info_header(size, width, height, bits, compression, image_size, clr_used, masks=(0, 0, 0, 0)):
    h = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image_size,
                    2835, 2835, clr_used, 0)
    if size >= 52:
        h += struct.pack("<III", *masks[:3])
    if size >= 56:
        h += struct.pack("<I", masks[3])
    return h + b"\0" * (size - len(h))


def bmp_file(dib_head, pixels, gap=0):
    off = 14 + len(dib_head) + gap
    return struct.pack("<HIHHI", 0x4D42, off + len(pixels), 0, 0, off) + dib_head + b"\0" * gap + pixels


def colour_table(palette, entry=4):
    return b"".join(bytes((b, g, r, 0)[:entry]) for (r, g, b) in palette)


def save_reference(path, width, height, rgba):
    Image.frombytes("RGBA", (width, height), bytes(rgba)).save(path)


def palette_of(n):
    return [((i * 71 + 13) & 255, (i * 151 + 40) & 255, (i * 29 + 200) & 255) for i in range(n)]


def indices(width, height, n):
    return [[(x * 3 + y * 5 + (x * y) % 7) % n for x in range(width)] for y in range(height)]


def rgba_of_indices(idx, palette):
    out = bytearray()
    for row in idx:
        for i in row:
            out += bytes(palette[i]) + b"\xff"
    return out


def colours(width, height):
    return [[((x * 37 + y * 11) & 255, (x * 7 + y * 53) & 255, (x * y * 5 + 90) & 255,
              (x * 17 + y * 29 + 3) & 255) for x in range(width)] for y in range(height)]


# --- run-length coding ----------------------------------------------------------

def rle_row(row, four):
    """Encoded runs for repeats, absolute runs for the rest."""
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        j = i
        while j < n and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i >= 3 or j == n:
            v = row[i] * 17 if four else row[i]
            out += bytes((j - i, v))
            i = j
            continue
        # literal span up to the next run of three
        j = i
        while j < n and j - i < 255 and not (j + 2 < n and row[j] == row[j + 1] == row[j + 2]):
            j += 1
        count = j - i
        if count < 3:
            for k in range(i, j):
                out += bytes((1, row[k] << 4 if four else row[k]))
        else:
            out += bytes((0, count))
            data = pack_indices(row[i:j], 4) if four else bytes(row[i:j])
            out += data
            if len(data) & 1:
                out += b"\0"
        i = j
    return bytes(out)


def rle_encode(rows_top_down, four):
    out = bytearray()
    rows = list(reversed(rows_top_down))
    for k, row in enumerate(rows):
        out += rle_row(row, four)
        out += b"\0\1" if k == len(rows) - 1 else b"\0\0"
    return bytes(out)


# --- the set --------------------------------------------------------------------

SEEDS = False


def write(outdir, name, data, width, height, rgba):
    with open(os.path.join(outdir, name + ".bmp"), "wb") as f:
        f.write(data)
    if SEEDS:
        with open(os.path.join(outdir, name + ".dib"), "wb") as f:
            f.write(data[14:])
    else:
        save_reference(os.path.join(outdir, name + ".png"), width, height, rgba)


def paletted(outdir, name, width, height, bits, ncolours, *, header=40, top_down=False,
             clr_used=None, compression=BI_RGB, gap=0):
    pal = palette_of(ncolours)
    idx = indices(width, height, ncolours)
    if compression == BI_RGB:
        pixels = stored_rows([pack_indices(r, bits) for r in idx], width, bits, top_down)
    else:
        pixels = rle_encode(idx, compression == BI_RLE4)
    if header == 12:
        head = struct.pack("<IHHHH", 12, width, height, 1, bits) + colour_table(pal, 3)
    else:
        used = ncolours if clr_used is None else clr_used
        head = info_header(header, width, -height if top_down else height, bits, compression,
                           len(pixels), used) + colour_table(pal)
        if used == 0:
            head += b"\0" * 4 * ((1 << bits) - ncolours)
    write(outdir, name, bmp_file(head, pixels, gap), width, height, rgba_of_indices(idx, pal))


def channel(v, mask):
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return (round(v * top / 255) << shift) & mask


def expand(p, mask, default):
    """What a reader makes of a channel: scaled to 8 bits, rounded."""
    if mask == 0:
        return default
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return (((p & mask) >> shift) * 255 + top // 2) // top


def bitfields(outdir, name, width, height, bits, masks, *, header=40, top_down=False,
              compression=BI_BITFIELDS, alpha_default=0):
    src = colours(width, height)
    rows, rgba = [], bytearray()
    for row in src:
        packed = bytearray()
        for (r, g, b, a) in row:
            p = channel(r, masks[0]) | channel(g, masks[1]) | channel(b, masks[2]) | channel(a, masks[3])
            packed += struct.pack("<H" if bits == 16 else "<I", p)
            rgba += bytes((expand(p, masks[0], 0), expand(p, masks[1], 0), expand(p, masks[2], 0),
                           expand(p, masks[3], alpha_default)))
        rows.append(bytes(packed))
    pixels = stored_rows(rows, width, bits, top_down)
    head = info_header(header, width, -height if top_down else height, bits, compression,
                       len(pixels), 0, masks)
    if header == 40:
        head += struct.pack("<IIII" if compression == BI_ALPHABITFIELDS else "<III",
                            *masks[:4 if compression == BI_ALPHABITFIELDS else 3])
    write(outdir, name, bmp_file(head, pixels), width, height, rgba)


def truecolour(outdir, name, width, height, bits, *, header=40, top_down=False, gap=0):
    src = colours(width, height)
    rows, rgba = [], bytearray()
    for row in src:
        packed = bytearray()
        for (r, g, b, a) in row:
            packed += bytes((b, g, r)) if bits == 24 else bytes((b, g, r, a))
            rgba += bytes((r, g, b, 255 if bits == 24 else a))
        rows.append(bytes(packed))
    pixels = stored_rows(rows, width, bits, top_down)
    if header == 12:
        head = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        head = info_header(header, width, -height if top_down else height, bits, BI_RGB,
                           len(pixels), 0)
    write(outdir, name, bmp_file(head, pixels, gap), width, height, rgba)


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    paletted(outdir, "hand_rle4", 23, 9, 4, 16, compression=BI_RLE4)
    paletted(outdir, "hand_rle4_short", 14, 5, 4, 6, compression=BI_RLE4)
    paletted(outdir, "hand_rle8", 21, 7, 8, 40, compression=BI_RLE8)
    paletted(outdir, "hand_1bit_core", 19, 5, 1, 2, header=12)
    paletted(outdir, "hand_4bit_core", 9, 4, 4, 16, header=12)
    paletted(outdir, "hand_8bit_topdown", 13, 6, 8, 200, top_down=True)
    paletted(outdir, "hand_4bit_topdown", 11, 6, 4, 12, top_down=True)
    paletted(outdir, "hand_8bit_short", 10, 4, 8, 5)
    paletted(outdir, "hand_1bit_gap", 33, 3, 1, 2, gap=6)
    truecolour(outdir, "hand_24_topdown", 17, 5, 24, top_down=True)
    truecolour(outdir, "hand_32_topdown", 6, 5, 32, top_down=True)
    truecolour(outdir, "hand_24_core", 7, 3, 24, header=12)
    truecolour(outdir, "hand_24_gap", 5, 4, 24, gap=10)
    truecolour(outdir, "hand_24_v5", 9, 2, 24, header=124)
    bitfields(outdir, "hand_555_fields", 11, 4, 16, (0x7C00, 0x3E0, 0x1F, 0), alpha_default=255)
    bitfields(outdir, "hand_565_v2", 11, 4, 16, (0xF800, 0x7E0, 0x1F, 0), header=52, alpha_default=255)
    bitfields(outdir, "hand_565_topdown", 7, 4, 16, (0xF800, 0x7E0, 0x1F, 0), top_down=True,
              alpha_default=255)
    bitfields(outdir, "hand_4444_v3", 8, 3, 16, (0xF00, 0xF0, 0xF, 0xF000), header=56)
    bitfields(outdir, "hand_664_fields", 8, 3, 16, (0xFC00, 0x3F0, 0xF, 0), alpha_default=255)
    bitfields(outdir, "hand_32_alpha_v3", 5, 3, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), header=56)
    bitfields(outdir, "hand_32_rgba_order", 5, 3, 32, (0xFF000000, 0xFF0000, 0xFF00, 0xFF), header=108)
    bitfields(outdir, "hand_32_alphafields", 4, 2, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000),
              compression=BI_ALPHABITFIELDS)
    bitfields(outdir, "hand_32_101010", 4, 2, 32, (0x3FF00000, 0xFFC00, 0x3FF, 0))


if __name__ == "__main__":
    if sys.argv[1] == "--seeds":
        SEEDS = True
        main(sys.argv[2])
    else:
        main(sys.argv[1])
