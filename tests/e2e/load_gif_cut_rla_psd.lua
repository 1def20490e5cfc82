-- OrvixGIOLoad of GIF (Pillow, netpbm), Photoshop (ImageMagick), Dr. Halo CUT
-- and RLA files (made from the formats' descriptions by the reader tests'
-- generators) into a member: the member's depth and pixels as the tools (or
-- the generators' models) see them; damaged files answer -2 and leave the
-- member as it was.
local dir = args[1]
local CODECS = (os.getenv("ORVIX_SOURCE_DIR") or ".") .. "/tests/codecs"
local PY = "/usr/bin/python3"

-- Largest R, G, B difference of two files as Pillow reads them ("size" when
-- the sizes differ); a file name "CUT:x" is read by ImageMagick instead.
local function maxDiff(a, b)
  return (sh(PY .. " -c \"import sys, subprocess, io\n"
    .. "from PIL import Image, ImageChops\n"
    .. "def load(p):\n"
    .. "    if p.startswith('CUT:'):\n"
    .. "        return Image.open(io.BytesIO(subprocess.run(['convert', p, 'png:-'], check=True, capture_output=True).stdout)).convert('RGB')\n"
    .. "    return Image.open(p).convert('RGB')\n"
    .. "x, y = load(sys.argv[1]), load(sys.argv[2])\n"
    .. "print(max(e[1] for e in ImageChops.difference(x, y).getextrema()) if x.size == y.size else 'size')\" '"
    .. a .. "' '" .. b .. "'"):gsub("%s+$", ""))
end

sh("convert -size 6x4 xc:orange -type TrueColor BMP3:'" .. dir .. "/start.bmp'")
newBitmapMember("pic", dir .. "/start.bmp")

-- The fixtures.
sh(PY .. " -c \"from PIL import Image\n"
  .. "im = Image.new('RGB', (31, 17))\n"
  .. "im.putdata([((x * 9) % 256, (y * 15) % 256, (x * y) % 256) for y in range(17) for x in range(31)])\n"
  .. "im.save('" .. dir .. "/src.png')\n"
  .. "im.quantize(64).save('" .. dir .. "/pil.gif', transparency=44, duration=0)\n"
  .. "im.quantize(16).convert('RGB').save('" .. dir .. "/p16.ppm')\"")
sh("pamtogif -interlace '" .. dir .. "/p16.ppm' > '" .. dir .. "/netpbm.gif'")
sh("convert '" .. dir .. "/src.png' -depth 8 '" .. dir .. "/im.psd'")
sh("convert '" .. dir .. "/src.png' -depth 8 -colorspace CMYK -compress None PSD:'" .. dir .. "/im_cmyk.pdd'")
sh("convert PSD:'" .. dir .. "/im_cmyk.pdd[0]' -colorspace sRGB '" .. dir .. "/im_cmyk.png'")
sh(PY .. " '" .. CODECS .. "/cut_fixture.py' make '" .. dir .. "/halo.cut' 23 9 noise")
sh(PY .. " '" .. CODECS .. "/rla_fixture.py' make '" .. dir .. "/wave.rla' 19 7 matte")
sh(PY .. " '" .. CODECS .. "/rla_fixture.py' make '" .. dir .. "/wave.rpf' 19 7")
-- A writer that leaves the channel size unset (0) means 8-bit samples.
local wave = readFile(dir .. "/wave.rla")
writeFile(dir .. "/unset.rla", wave:sub(1, 658) .. "\0\0" .. wave:sub(661))

local cases = {
  {file = "pil.gif", depth = 8, w = 31, h = 17, oracle = "pil.gif"},
  {file = "netpbm.gif", depth = 8, w = 31, h = 17, oracle = "netpbm.gif"},
  {file = "im.psd", depth = 24, w = 31, h = 17, oracle = "im.psd"},
  -- ImageMagick rounds (1 - C)(1 - K) where we follow the file's integer formula.
  {file = "im_cmyk.pdd", depth = 24, w = 31, h = 17, oracle = "im_cmyk.png", tolerance = 1},
  {file = "halo.cut", depth = 8, w = 23, h = 9, oracle = "CUT:" .. dir .. "/halo.cut"},
  {file = "wave.rla", depth = 32, w = 19, h = 7, model = "matte"},
  {file = "wave.rpf", depth = 24, w = 19, h = 7, model = ""},
  {file = "unset.rla", depth = 32, w = 19, h = 7, model = "matte"},
}
for _, c in ipairs(cases) do
  local file = dir .. "/" .. c.file
  checkEqual(OrvixGIOLoad(file, "pic", "", 1), 0, "load " .. c.file)
  local mi = memberInfo("pic")
  checkEqual(mi.width, c.w, c.file .. " width")
  checkEqual(mi.height, c.h, c.file .. " height")
  checkEqual(mi.depth, c.depth, c.file .. " depth")
  local bmp = dir .. "/" .. c.file .. ".bmp"
  exportImage("pic", bmp)
  if c.oracle then
    local oracle = c.oracle:sub(1, 4) == "CUT:" and c.oracle or dir .. "/" .. c.oracle
    local diff = tonumber(maxDiff(bmp, oracle))
    check(diff ~= nil and diff <= (c.tolerance or 0), c.file .. " pixels differ by " .. tostring(diff))
  else
    -- The generator's model, R G B [A] per pixel, against the stored BMP.
    local out = sh(PY .. " -c \"import sys, subprocess\n"
      .. "from PIL import Image\n"
      .. "model = subprocess.run([sys.executable, sys.argv[1], 'model', '19', '7'] + sys.argv[3].split(), check=True, capture_output=True, text=True).stdout.split()\n"
      .. "im = Image.open(sys.argv[2]).convert('RGB')\n"
      .. "got = [bytes(im.getpixel((x, y))).hex() for y in range(7) for x in range(19)]\n"
      .. "print('same' if got == [m[:6] for m in model] else 'differ')\" '"
      .. CODECS .. "/rla_fixture.py' '" .. bmp .. "' '" .. c.model .. "'")
    checkEqual(out:gsub("%s+$", ""), "same", c.file .. " pixels")
  end
end

-- Damaged files: -2, and the member keeps the last picture loaded.
local before = memberInfo("pic")
local damaged = {}
for _, c in ipairs(cases) do
  local data = readFile(dir .. "/" .. c.file)
  local ext = c.file:match("%.(%w+)$")
  damaged[#damaged + 1] = {name = "head of " .. c.file, ext = ext, data = data:sub(1, 5)}
  if ext ~= "gif" then  -- a GIF cut in its image data shows what arrived
    damaged[#damaged + 1] = {name = "half of " .. c.file, ext = ext, data = data:sub(1, #data // 2)}
  end
end
damaged[#damaged + 1] = {name = "GIF signature", ext = "gif", data = "GIX89a" .. readFile(dir .. "/pil.gif"):sub(7)}
damaged[#damaged + 1] = {name = "PSD signature", ext = "psd", data = "8BPT" .. readFile(dir .. "/im.psd"):sub(5)}
damaged[#damaged + 1] = {name = "grey RLA", ext = "rla",
                         data = readFile(dir .. "/wave.rla"):sub(1, 20) .. "\0\1" .. readFile(dir .. "/wave.rla"):sub(23)}
for i, d in ipairs(damaged) do
  local file = string.format("%s/damaged%d.%s", dir, i, d.ext)
  writeFile(file, d.data)
  checkEqual(OrvixGIOLoad(file, "pic", "", 1), -2, d.name)
  local mi = memberInfo("pic")
  checkEqual(mi.mediaSets, before.mediaSets, d.name .. ": member unchanged")
  checkEqual(mi.width, before.width, d.name .. ": width unchanged")
end

-- Files of 768 MB (sparse) that are not what their names say, and a CUT
-- whose header claims a picture that its zero rows do not hold: each is
-- refused from its first bytes, the rest never read into memory.
local big = 768 * 1048576
local files = {}
for _, ext in ipairs({"gif", "psd", "rla"}) do
  files[#files + 1] = {"768 MB of zeros as ." .. ext, dir .. "/zeros." .. ext}
  writeSparseFile(files[#files][2], "", big)
end
files[#files + 1] = {"CUT of 4000x3000 without rows", dir .. "/zeros.cut"}
writeSparseFile(files[#files][2], string.pack("<I2I2I2", 4000, 3000, 0), big)
checkRefusedByTheirHeaders(files, "pic", 64 * 1024)
