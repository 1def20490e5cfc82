#!/usr/bin/python3
"""Makes PNG fixtures with independent encoders, and reads PNG files back
with Pillow, for the PNG module's tests.

  png_fixture.py make PRODUCER COLOR_TYPE DEPTH INTERLACE OUT.png
      PRODUCER is imagemagick, pnmtopng or pillow; the pattern is fixed, 37 by
      23 pixels (odd sizes reach every Adam7 pass edge).
  png_fixture.py rgba FILE.png OUT.raw
      Pillow's decoding of FILE as 8-bit RGBA rows, top row first.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

W, H = 37, 23


def pattern(depth, channels, colours=None):
    """Samples that vary along both axes, so encoders use every filter."""
    y, x = np.mgrid[0:H, 0:W]
    m = (1 << depth) - 1
    planes = []
    for c in range(channels):
        v = (x * (7 + 4 * c) + y * (13 + 6 * c) + (x * y * (c + 1)) % 11) * (1 if depth <= 8 else 331)
        planes.append(v % (m + 1))
    if colours is not None:
        k = (x * 3 + y * 5 + (x * y) % 7) % colours
        planes = [(k * 37) % 256, (k * 91 + 17) % 256, (255 - k * 5) % 256]
    return np.stack(planes, -1)


def write_pnm(path, a, maxval):
    depth = a.shape[-1]
    data = a.astype(">u2").tobytes() if maxval > 255 else a.astype(np.uint8).tobytes()
    if depth == 1:
        head = b"P5\n%d %d\n%d\n" % (W, H, maxval)
    else:
        head = b"P6\n%d %d\n%d\n" % (W, H, maxval)
    with open(path, "wb") as f:
        f.write(head + data)


def make(producer, ct, depth, interlace, out):
    with tempfile.TemporaryDirectory() as tmp:
        make_in(tmp, producer, ct, depth, interlace, out)


def make_in(tmp, producer, ct, depth, interlace, out):
    colour = ct in (2, 3, 6)
    alpha = ct in (4, 6)
    maxval = (1 << depth) - 1 if ct != 3 else 255
    if ct == 3:
        img = pattern(8, 3, colours=min(1 << depth, 200))
    else:
        img = pattern(depth, 3 if colour else 1)
    src = os.path.join(tmp, "src.ppm" if colour else "src.pgm")
    write_pnm(src, img, maxval)
    a = None
    if alpha:
        y, x = np.mgrid[0:H, 0:W]
        a = ((x * 29 + y * y * 3 + x * y * 17) * (1 if depth <= 8 else 257) % (maxval + 1))[..., None]
        asrc = os.path.join(tmp, "alpha.pgm")
        write_pnm(asrc, a, maxval)
    if producer == "pnmtopng":
        args = ["pnmtopng"]
        if interlace:
            args.append("-interlace")
        if alpha:
            args.append("-alpha=" + asrc)
        with open(out, "wb") as f:
            subprocess.run(args + [src], stdout=f, stderr=subprocess.DEVNULL, check=True)
    elif producer == "imagemagick":
        args = ["/usr/bin/convert", src]
        if alpha:
            args += [asrc, "-alpha", "off", "-compose", "CopyOpacity", "-composite"]
        args += ["-strip", "-define", "png:color-type=%d" % ct, "-define", "png:bit-depth=%d" % depth]
        if interlace:
            args += ["-interlace", "PNG"]
        subprocess.run(args + ["PNG:" + out], check=True)
    elif producer == "pillow":
        from PIL import Image
        if interlace:
            sys.exit("Pillow writes no interlaced PNG")
        if ct == 0 and depth == 1:
            im = Image.fromarray((img[..., 0] * 255).astype(np.uint8), "L").convert("1")
        elif ct == 0 and depth == 8:
            im = Image.fromarray(img[..., 0].astype(np.uint8), "L")
        elif ct == 0 and depth == 16:
            im = Image.fromarray(img[..., 0].astype(np.uint16), "I;16")
        elif ct == 2 and depth == 8:
            im = Image.fromarray(img.astype(np.uint8), "RGB")
        elif ct == 4 and depth == 8:
            im = Image.fromarray(np.concatenate([img, a], -1).astype(np.uint8), "LA")
        elif ct == 6 and depth == 8:
            im = Image.fromarray(np.concatenate([img, a], -1).astype(np.uint8), "RGBA")
        elif ct == 3:
            rgb = Image.fromarray(img.astype(np.uint8), "RGB")
            im = rgb.quantize(colors=min(1 << depth, 200), method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
            im.save(out, bits=depth, optimize=False)
            return
        else:
            sys.exit("Pillow writes no PNG of colour type %d at %d bits" % (ct, depth))
        im.save(out, optimize=False)
    else:
        sys.exit("unknown producer " + producer)


def rgba(path, out):
    from PIL import Image
    im = Image.open(path)
    im.load()
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % im.size)
        f.write(im.convert("RGBA").tobytes())


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif sys.argv[1] == "rgba":
        rgba(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
