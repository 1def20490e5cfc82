-- Targa through OrvixGraphicIO: a member saved as a run-length Targa file
-- that Pillow reads with the member's pixels, loaded back under every Targa
-- extension of the format table and from files of other writers; damaged
-- files answered with -2 and the member kept.
local dir = args[1]

local function writeBmp(path, w, h)
  local rows = {}
  for y = h - 1, 0, -1 do
    local parts = {}
    for x = 0, w - 1 do
      local flat = x < w // 2
      parts[#parts + 1] = string.char(flat and 40 or (x * 13) % 256, flat and 200 or (y * 29) % 256, (x * y) % 256)
    end
    local row = table.concat(parts)
    rows[#rows + 1] = row .. string.rep("\0", (4 - #row % 4) % 4)
  end
  local data = table.concat(rows)
  writeFile(path, string.pack("<c2I4I2I2I4", "BM", 54 + #data, 0, 0, 54) ..
            string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, w, h, 1, 24, 0, #data, 2835, 2835, 0, 0) .. data)
end

local W, H = 45, 17
local src = dir .. "/source.bmp"
writeBmp(src, W, H)
newBitmapMember("picture", src)

checkEqual(OrvixGIOSetBitDepth(24), 0, "depth 24")
local tga = dir .. "/picture.tga"
checkEqual(OrvixGIOSave("picture", "", tga), 0, "save tga")
local data = readFile(tga)
checkEqual(data:byte(3), 10, "run-length true-colour")
checkEqual(data:byte(17), 24, "24 bits")
checkEqual(data:byte(18), 0x20, "top row first")
checkEqual(pillowDiff(tga, src), "0", "Pillow reads the member's pixels")

for _, ext in ipairs({"tga", "win", "vst", "vda", "icb"}) do
  local file = dir .. "/copy." .. ext
  writeFile(file, data)
  newBitmapMember("loaded_" .. ext, src)
  checkEqual(OrvixGIOLoad(file, "loaded_" .. ext, "", 0), 0, "load ." .. ext)
  local out = dir .. "/loaded_" .. ext .. ".bmp"
  exportImage("loaded_" .. ext, out)
  checkEqual(memberInfo("loaded_" .. ext).depth, 24, ext .. " depth")
  checkEqual(pillowDiff(out, src), "0", ext .. " pixels")
end

-- A bottom-first file from ImageMagick, loaded as Pillow reads it.
local im = dir .. "/magick.tga"
local _, rc = run("convert '" .. src .. "' -compress RLE '" .. im .. "'")
checkEqual(rc, 0, "ImageMagick writes a Targa file")
checkEqual(OrvixGIOLoad(im, "picture", "", 0), 0, "load ImageMagick's file")
exportImage("picture", dir .. "/magick.bmp")
checkEqual(pillowDiff(dir .. "/magick.bmp", im), "0", "ImageMagick's file loads as Pillow reads it")

-- Damaged files: cut packets, a short header, an unknown type.
writeFile(dir .. "/cut.tga", data:sub(1, #data - 20))
checkEqual(OrvixGIOLoad(dir .. "/cut.tga", "picture", "", 0), -2, "cut run-length data")
writeFile(dir .. "/short.tga", data:sub(1, 10))
checkEqual(OrvixGIOLoad(dir .. "/short.tga", "picture", "", 0), -2, "short header")
writeFile(dir .. "/type.tga", data:sub(1, 2) .. string.char(7) .. data:sub(4))
checkEqual(OrvixGIOLoad(dir .. "/type.tga", "picture", "", 0), -2, "unknown image type")
checkEqual(memberInfo("picture").width, W, "member unchanged after failed loads")

-- At 1 bit the writer asks first: Cancel writes nothing (-2, no file);
-- OK writes an 8-bit colour-mapped file. (Depth 4 reaches the writer as
-- an 8-bit image of 16 colours, so it asks nothing.)
checkEqual(OrvixGIOSetBitDepth(1), 0, "depth 1")
setDialogAnswer("cancel")
local four = dir .. "/four.tga"
checkEqual(OrvixGIOSave("picture", "", four), -2, "cancelled save")
checkEqual(io.open(four, "rb"), nil, "no file after Cancel")
local asked = lastDialog()
checkEqual(asked and asked.text, "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?",
           "the question")
setDialogAnswer("ok")
checkEqual(OrvixGIOSave("picture", "", four), 0, "save after OK")
local d4 = readFile(four)
checkEqual(d4:byte(2), 1, "colour map")
checkEqual(d4:byte(3), 9, "run-length colour-mapped")
checkEqual(d4:byte(17), 8, "8 bits")
newBitmapMember("four", src)
checkEqual(OrvixGIOLoad(four, "four", "", 0), 0, "the 1-bit save loads")
exportImage("four", dir .. "/four.bmp")
checkEqual(pillowDiff(dir .. "/four.bmp", four), "0", "and Pillow reads the same")
