"""Judges what the sound recorder drew, from the drawn BMP files alone.

  buttons STRIP DRAWN WIDTH HEIGHT RECORD_X STOP_X PLAY_X
      The drawing is WIDTH by HEIGHT and holds three 32-pixel-wide pieces of the strip side by side
      at the top left, cut at the given strip columns, and is white elsewhere.
  thumbnail PICTURE DRAWN WIDTH HEIGHT
      The drawing is WIDTH by HEIGHT: the picture stretched over the drawing's size plus one pixel each way
      (nearest neighbour, each target pixel taking the source pixel under its
      centre), with the name in RGB(250, 250, 250): the pixels that differ
      from the stretched picture are all that grey, and they fill the box of
      "Orvix" in 6 by 8 cells centred in the drawing (the ink of 'O' starts in
      the first column and row of its cell, that of 'x' ends in the fifth
      column of the last cell, row 7).
Prints "ok" or what differs, and exits 1 on a difference.
"""
import sys

import numpy as np
from PIL import Image


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.int32)


def fail(msg):
    print(msg)
    sys.exit(1)


def size(drawn, width, height):
    if drawn.shape[:2] != (int(height), int(width)):
        fail(f"the drawing is {drawn.shape[1]}x{drawn.shape[0]}, want {width}x{height}")


def buttons(strip_path, drawn_path, width, height, *xs):
    strip, drawn = rgb(strip_path), rgb(drawn_path)
    size(drawn, width, height)
    sh = strip.shape[0]
    h, w = drawn.shape[:2]
    want = np.full_like(drawn, 255)
    for i, sx in enumerate(int(x) for x in xs):
        piece = strip[:, sx:sx + 32]
        ph, pw = min(sh, h), min(32, w - 32 * i)
        if pw > 0:
            want[:ph, 32 * i:32 * i + pw] = piece[:ph, :pw]
    diff = np.argwhere((want != drawn).any(axis=2))
    if len(diff):
        y, x = diff[0]
        fail(f"{len(diff)} pixels differ, first at {x},{y}: {drawn[y, x]} want {want[y, x]}")


def thumbnail(picture_path, drawn_path, width, height):
    pic, drawn = rgb(picture_path), rgb(drawn_path)
    size(drawn, width, height)
    ph, pw = pic.shape[:2]
    h, w = drawn.shape[:2]
    cols = [(2 * i + 1) * pw // (2 * (w + 1)) for i in range(w)]
    rows = [(2 * j + 1) * ph // (2 * (h + 1)) for j in range(h)]
    want = pic[np.ix_(rows, cols)]
    differ = (want != drawn).any(axis=2)
    ink = (drawn == 250).all(axis=2)
    if (differ & ~ink).any():
        y, x = np.argwhere(differ & ~ink)[0]
        fail(f"pixel {x},{y} is {drawn[y, x]}, neither the picture's {want[y, x]} nor the name's grey")
    if (want == 250).all(axis=2).any():
        fail("the picture itself has the name's grey")
    ys, xs = np.nonzero(differ)
    if not len(xs):
        fail("no name drawn")
    x0, y0 = (w - 5 * 6) // 2, (h - 8) // 2
    box = (xs.min(), ys.min(), xs.max(), ys.max())
    if box != (x0, y0, x0 + 28, y0 + 6):
        fail(f"the name's ink fills {box}, want {(x0, y0, x0 + 28, y0 + 6)}")


if __name__ == "__main__":
    {"buttons": buttons, "thumbnail": thumbnail}[sys.argv[1]](*sys.argv[2:])
    print("ok")
