-- Files loaded into a member that held a larger picture: every pixel is the
-- file's (readers that write each pixel start from an unpainted bitmap, and
-- nothing of the old picture or of a cleared one may show), at sizes whose
-- rows carry padding; a TIFF whose strips stop before its last row keeps
-- those rows white.
local dir = args[1]

requireTools({"tiffcp", "tiffinfo"})

local function py(code)
  local file = dir .. "/make.py"
  writeFile(file, code)
  sh("/usr/bin/python3 " .. shellQuote(file))
end

-- A picture of 37x23 with shading and edges in every channel, the files
-- Pillow writes of it, and its grey version.
py("from PIL import Image\nimport numpy as np\n" ..
   "d = " .. string.format("%q", dir) .. "\n" ..
   "y, x = np.mgrid[0:23, 0:37]\n" ..
   "a = np.dstack([(x * 7 + y * 3) % 256, (x * y) % 256, ((x // 3 + y // 5) % 2) * 200 + 20]).astype(np.uint8)\n" ..
   "im = Image.fromarray(a, 'RGB')\n" ..
   "im.save(d + '/rgb.png')\n" ..
   "im.convert('L').save(d + '/grey.png')\n" ..
   "im.save(d + '/none.tif', compression=None)\n" ..
   "im.save(d + '/packbits.tif', compression='packbits')\n" ..
   "im.save(d + '/p6.ppm')\n" ..
   "im.convert('L').save(d + '/p5.pgm')\n" ..
   "im.save(d + '/rle.tga', compression='tga_rle')\n" ..
   "im.save(d + '/raw.tga')\n" ..
   "im.save(d + '/rgb24.pcx')\n" ..
   "im.save(d + '/rgb24.bmp')\n" ..
   "im.save(d + '/copy.png')\n" ..
   "im.convert('L').save(d + '/grey8.png')\n" ..
   "Image.new('RGB', (64, 48), (10, 20, 200)).save(d + '/old.bmp')\n")
sh("tiffcp -c lzw:2 " .. shellQuote(dir .. "/none.tif") .. " " .. shellQuote(dir .. "/lzw.tif"))

local cases = {
  {"none.tif", "rgb.png"}, {"packbits.tif", "rgb.png"}, {"lzw.tif", "rgb.png"},
  {"p6.ppm", "rgb.png"}, {"p5.pgm", "grey.png"}, {"rle.tga", "rgb.png"}, {"raw.tga", "rgb.png"},
  {"rgb24.pcx", "rgb.png"}, {"rgb24.bmp", "rgb.png"}, {"copy.png", "rgb.png"}, {"grey8.png", "grey.png"},
}
for _, c in ipairs(cases) do
  local name = "m_" .. c[1]
  newBitmapMember(name, dir .. "/old.bmp")
  checkEqual(OrvixGIOLoad(dir .. "/" .. c[1], name, "", 1), 0, "load " .. c[1])
  local out = dir .. "/out_" .. c[1] .. ".bmp"
  exportImage(name, out)
  checkEqual(pillowDiff(out, dir .. "/" .. c[2]), "0", c[1] .. " holds the file's pixels")
end

-- Two strips of one row where the image says four rows (and the file is
-- long enough to hold four): the two rows past the strips stay white.
py("from PIL import Image\n" ..
   "d = " .. string.format("%q", dir) .. "\n" ..
   "im = Image.open(d + '/rgb.png').crop((0, 0, 37, 2))\n" ..
   "im.save(d + '/two_src.tif', compression=None)\n" ..
   "want = Image.new('RGB', (37, 4), (255, 255, 255))\n" ..
   "want.paste(im, (0, 0))\n" ..
   "want.save(d + '/short_want.png')\n")
sh("tiffcp -c none -r 1 " .. shellQuote(dir .. "/two_src.tif") .. " " .. shellQuote(dir .. "/two.tif"))
py("import struct\n" ..
   "d = " .. string.format("%q", dir) .. "\n" ..
   "b = bytearray(open(d + '/two.tif', 'rb').read())\n" ..
   "big = b[:2] == b'MM'\n" ..
   "u16, u32 = ('>H', '>I') if big else ('<H', '<I')\n" ..
   "ifd = struct.unpack_from(u32, b, 4)[0]\n" ..
   "n = struct.unpack_from(u16, b, ifd)[0]\n" ..
   "for i in range(n):\n" ..
   "    e = ifd + 2 + 12 * i\n" ..
   "    tag, typ = struct.unpack_from(u16, b, e)[0], struct.unpack_from(u16, b, e + 2)[0]\n" ..
   "    if tag == 257:\n" ..
   "        struct.pack_into(u16 if typ == 3 else u32, b, e + 8, 4)\n" ..
   "open(d + '/short.tif', 'wb').write(b + bytes(1024))\n")
local info = run("tiffinfo " .. shellQuote(dir .. "/short.tif") .. " 2>&1")
check(info:find("Rows/Strip: 1", 1, true), "one row a strip: " .. info)
check(info:find("Image Length: 4", 1, true), "four rows said: " .. info)
newBitmapMember("short", dir .. "/old.bmp")
checkEqual(OrvixGIOLoad(dir .. "/short.tif", "short", "", 1), 0, "load a TIFF short of strips")
exportImage("short", dir .. "/short.bmp")
checkEqual(pillowDiff(dir .. "/short.bmp", dir .. "/short_want.png"), "0", "rows past the strips are white")
