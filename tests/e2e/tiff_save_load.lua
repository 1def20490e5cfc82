-- TIFF through OrvixGraphicIO: a member saved to ".tif" and ".tiff" names at
-- every saved bit depth, checked by tiffinfo and read back by Pillow and
-- libtiff; tool-made TIFF files loaded into members; a damaged file answered
-- with -2 and the member left as it was.
local dir = args[1]
local FIXTURE = (os.getenv("ORVIX_SOURCE_DIR") or ".") .. "/tests/codecs/tiff_fixture.py"

requireTools({"tiffinfo", "tiff2rgba", "convert"})

-- A 24-bit BMP with shading and sharp edges.
local function writeBmp(path, w, h)
  writeBmp24(path, w, h, function(x, y)
    return (x * 5 + y * 3) % 256, (x * y) % 256, ((x // 3 + y // 3) % 2) * 200 + 20
  end)
end

local W, H = 41, 19
local src = dir .. "/source.bmp"
writeBmp(src, W, H)
newBitmapMember("picture", src)

-- The start-up depth 32: an opaque 24-bit RGB file, the source's pixels in
-- Pillow and in libtiff.
local tif = dir .. "/picture.tif"
checkEqual(OrvixGIOSave("picture", "", tif), 0, "save tif")
local data = readFile(tif)
checkEqual(data:sub(1, 4), "II*\0", "little-endian header")
local info = run("tiffinfo '" .. tif .. "' 2>&1")
check(info:find("Photometric Interpretation: RGB color", 1, true), "RGB: " .. info)
check(info:find("Image Width: 41 Image Length: 19", 1, true), "size: " .. info)
checkEqual(pillowDiff(tif, src, "RGBA"), "0", "Pillow reads the source pixels, opaque")
local rgba = dir .. "/rgba.tif"
local _, rc = run("tiff2rgba -c none '" .. tif .. "' '" .. rgba .. "'")
checkEqual(rc, 0, "tiff2rgba")
checkEqual(pillowDiff(rgba, src, "RGBA"), "0", "libtiff reads the source pixels")
checkEqual(OrvixGIOSaveAndGetBinData("picture", "", "any.tiff"), data, "bin data is the file")
checkEqual(OrvixGIOSave("picture", "", dir .. "/picture.tiff"), 0, "save tiff")
checkEqual(readFile(dir .. "/picture.tiff"), data, "same file under .tiff")

-- Lower depths: palette and bilevel layouts that libtiff reads as we wrote them.
-- Depth 4 reduces to an 8-bit image of 16 colours; depth 1 hands the
-- writer a 1-bit bitmap.
for _, c in ipairs({{8, 8}, {4, 8}, {1, 1}}) do
  local depth, bits = c[1], c[2]
  checkEqual(OrvixGIOSetBitDepth(depth), 0, "bit depth " .. depth)
  local f = string.format("%s/picture%d.tif", dir, depth)
  checkEqual(OrvixGIOSave("picture", "", f), 0, "save " .. depth)
  local i = run("tiffinfo '" .. f .. "' 2>&1")
  check(i:find("Bits/Sample: " .. bits, 1, true), depth .. " bits: " .. i)
  check(i:find("Image Width: 41", 1, true), depth .. " width: " .. i)
  local back = string.format("%s/back%d.bmp", dir, depth)
  local name = "back" .. depth
  newBitmapMember(name, src)
  checkEqual(OrvixGIOLoad(f, name, "", 0), 0, "load our " .. depth .. "-bit file")
  checkEqual(memberInfo(name).depth, bits, name .. " depth")
  exportImage(name, back)
  checkEqual(pillowDiff(back, f, "RGBA"), "0", name .. " pixels as Pillow reads our file")
end
checkEqual(OrvixGIOSetBitDepth(32), 0, "bit depth 32")

-- Files of other producers.
local cases = {
  {"tiffcp", "RGB", "-c lzw:2 -B -r 5", 24},
  {"tiffcp", "RGB", "-c packbits -L -r 3", 24},
  {"magick", "grey16", "lzw", 8},
  {"pillow", "RGBA", "raw", 32},
  {"magick", "palette4", "raw", 4},
}
for i, c in ipairs(cases) do
  local file = string.format("%s/in%d.tif", dir, i)
  local _, frc = run(string.format("/usr/bin/python3 '%s' make %s %s '%s' '%s'", FIXTURE, c[1], c[2], c[3], file))
  checkEqual(frc, 0, "fixture " .. file)
  local name = "loaded" .. i
  newBitmapMember(name, src)
  local got = OrvixGIOLoad(file, name, "", 0)
  checkEqual(got, 0, "load " .. c[1] .. " " .. c[2] .. " " .. c[3])
  if got == 0 then
    local mi = memberInfo(name)
    checkEqual(mi.width, 37, name .. " width")
    checkEqual(mi.depth, c[4], name .. " depth")
  end
end

-- A damaged file: -2, and the member keeps its picture.
writeFile(dir .. "/cut.tif", data:sub(1, #data - 40))
checkEqual(OrvixGIOLoad(dir .. "/cut.tif", "picture", "", 0), -2, "truncated file")
checkEqual(memberInfo("picture").width, W, "member unchanged after a failed load")

-- A 4x2 grey file whose one uncompressed strip holds all 8 bytes while its
-- StripByteCounts says 4: loaded with the pixels Pillow reads; the same
-- strip where the file ends after 4 of its bytes is refused.
local function greyTiff(pixels, stripOffset)
  local entries = {
    {256, 4, 4}, {257, 4, 2}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
    {273, 4, stripOffset}, {277, 3, 1}, {278, 4, 2}, {279, 4, 4},
  }
  local ifd = {string.pack("<I2", #entries)}
  for _, e in ipairs(entries) do ifd[#ifd + 1] = string.pack("<I2I2I4I4", e[1], e[2], 1, e[3]) end
  ifd[#ifd + 1] = string.pack("<I4", 0)
  return "II*\0" .. string.pack("<I4", 8) .. table.concat(ifd) .. pixels
end
local ifdBytes = 2 + 9 * 12 + 4
local whole = dir .. "/understated.tif"
writeFile(whole, greyTiff("\10\40\70\100\130\160\190\220", 8 + ifdBytes))
newBitmapMember("understated", src)
checkEqual(OrvixGIOLoad(whole, "understated", "", 0), 0, "strip longer than its byte count")
checkEqual(memberInfo("understated").height, 2, "both rows")
exportImage("understated", dir .. "/understated.bmp")
checkEqual(pillowDiff(dir .. "/understated.bmp", whole), "0", "the strip's 8 bytes, as Pillow reads them")
local cut = dir .. "/understated_cut.tif"
writeFile(cut, greyTiff("\10\40\70\100", 8 + ifdBytes))
checkEqual(OrvixGIOLoad(cut, "understated", "", 0), -2, "strip that the file ends in")
