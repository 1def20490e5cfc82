-- PNG through OrvixGraphicIO: members saved to ".png" names and read back by
-- pngcheck, Pillow and ImageMagick; the encoded bytes answered as a string;
-- PNG files of other encoders (16-bit, Adam7, palette, grey) loaded into
-- members; damaged files answered with -2.
local dir = args[1]
local SRC = (os.getenv("ORVIX_SOURCE_DIR") or ".") .. "/tests/codecs/png_fixture.py"

-- A 24-bit BMP with shading and sharp edges.
local function writeBmp(path, w, h)
  writeBmp24(path, w, h, function(x, y)
    return (x * 5 + y * 3) % 256, (x * y) % 256, ((x // 4 + y // 4) % 2) * 200 + 20
  end)
end

local function magickDiff(a, b)
  local out = run("/usr/bin/compare -metric AE -alpha off '" .. a .. "' '" .. b .. "' null: 2>&1")
  return (out:gsub("%s+$", ""))
end

local W, H = 50, 30
local src = dir .. "/source.bmp"
writeBmp(src, W, H)
newBitmapMember("picture", src)

-- Saving at the start-up bit depth (32): an RGB and alpha PNG that every tool
-- reads as the source.
local png = dir .. "/picture.png"
checkEqual(OrvixGIOSave("picture", "", png), 0, "save png")
local data = readFile(png)
checkEqual(data:sub(1, 8), "\137PNG\r\n\26\n", "signature")
checkEqual(data:byte(26), 6, "colour type RGB and alpha")
checkEqual(data:byte(25), 8, "bit depth")
local out, code = run("pngcheck -v '" .. png .. "' 2>&1")
checkEqual(code, 0, "pngcheck: " .. out)
checkEqual(pillowDiff(png, src), "0", "Pillow reads the source pixels")
checkEqual(magickDiff(png, src), "0", "ImageMagick reads the source pixels")

-- The same bytes as a string.
local bin = OrvixGIOSaveAndGetBinData("picture", "", "any.png")
checkEqual(type(bin), "string", "bin data is a string")
checkEqual(bin, data, "bin data is the whole datastream")

-- The interlace option is kept but the file stays sequential.
checkEqual(OrvixGIOSetPng(1), 0, "set png interlaced")
checkEqual(OrvixGIOSave("picture", "", dir .. "/interlaced.png"), 0, "save with interlace on")
checkEqual(readFile(dir .. "/interlaced.png"):byte(29), 0, "interlace method 0")
checkEqual(readFile(dir .. "/interlaced.png"), data, "same file with the option on")
OrvixGIOSetPng(0)

-- Saving at 24 bits: an RGB PNG.
checkEqual(OrvixGIOSetBitDepth(24), 0, "bit depth 24")
local png24 = dir .. "/picture24.png"
checkEqual(OrvixGIOSave("picture", "", png24), 0, "save 24-bit png")
checkEqual(readFile(png24):byte(26), 2, "colour type RGB")
checkEqual(pillowDiff(png24, src), "0", "Pillow reads the 24-bit file as the source")

-- Saving at 8 bits: a palette PNG with its PLTE.
checkEqual(OrvixGIOSetBitDepth(8), 0, "bit depth 8")
local png8 = dir .. "/picture8.png"
checkEqual(OrvixGIOSave("picture", "", png8), 0, "save 8-bit png")
local d8 = readFile(png8)
checkEqual(d8:byte(26), 3, "colour type palette")
check(d8:find("PLTE", 1, true), "PLTE present")
out, code = run("pngcheck -v '" .. png8 .. "' 2>&1")
checkEqual(code, 0, "pngcheck 8-bit: " .. out)
checkEqual(OrvixGIOSetBitDepth(32), 0, "bit depth 32")

-- Loading files of other encoders: depth of the member, pixels as Pillow reads them.
local cases = {
  {producer = "pnmtopng", ct = 6, depth = 16, interlace = 1, memberDepth = 32},
  {producer = "imagemagick", ct = 2, depth = 8, interlace = 1, memberDepth = 24},
  {producer = "pillow", ct = 3, depth = 8, interlace = 0, memberDepth = 8},
  {producer = "pnmtopng", ct = 0, depth = 4, interlace = 0, memberDepth = 4},
  {producer = "imagemagick", ct = 4, depth = 8, interlace = 1, memberDepth = 8},
}
for i, c in ipairs(cases) do
  local file = string.format("%s/in%d.png", dir, i)
  local _, rc = run(string.format("/usr/bin/python3 '%s' make %s %d %d %d '%s'", SRC, c.producer, c.ct, c.depth,
                                  c.interlace, file))
  checkEqual(rc, 0, "fixture " .. file)
  local name = "loaded" .. i
  newBitmapMember(name, src)
  checkEqual(OrvixGIOLoad(file, name, "", 0), 0, "load " .. file)
  local mi = memberInfo(name)
  checkEqual(mi.width, 37, name .. " width")
  checkEqual(mi.height, 23, name .. " height")
  checkEqual(mi.depth, c.memberDepth, name .. " depth")
  local bmp = string.format("%s/loaded%d.bmp", dir, i)
  exportImage(name, bmp)
  checkEqual(pillowDiff(bmp, file), "0", name .. " pixels")
end

-- Damaged and missing files.
local cut = dir .. "/cut.png"
writeFile(cut, data:sub(1, #data // 2))
checkEqual(OrvixGIOLoad(cut, "picture", "", 0), -2, "truncated file")
local badcrc = dir .. "/badcrc.png"
writeFile(badcrc, data:sub(1, 20) .. string.char((data:byte(21) + 1) % 256) .. data:sub(22))
checkEqual(OrvixGIOLoad(badcrc, "picture", "", 0), -2, "header CRC mismatch")
checkEqual(OrvixGIOLoad(dir .. "/none.png", "picture", "", 0), -1, "missing file")
-- The member still holds its picture.
checkEqual(memberInfo("picture").width, W, "member unchanged after failed loads")
