-- A picture through both image Xtras: make a member, change it with
-- OrvixGraphicEffect, save it with OrvixGraphicIO, load a file back.
--   orvix-host docs/examples/image.lua [FOLDER]
local dir = args[1] or makeTempDir()
os.execute("mkdir -p '" .. dir:gsub("'", "'\\''") .. "'")  -- FOLDER is made when missing

-- A 64 by 48 24-bit BMP file (a colour gradient) to make the member from.
local w, h = 64, 48
local rows = {}
for y = 0, h - 1 do
  local row = {}
  for x = 0, w - 1 do row[#row + 1] = string.char(x * 4, y * 5, 255 - x * 4) end  -- B, G, R
  rows[#rows + 1] = table.concat(row)
end
local pixels = table.concat(rows)  -- bottom row first; 64 * 3 bytes needs no padding
local f = assert(io.open(dir .. "/start.bmp", "wb"))
f:write("BM", string.pack("<I4I2I2I4", 54 + #pixels, 0, 0, 54),
        string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, w, h, 1, 24, 0, #pixels, 0, 0, 0, 0), pixels)
f:close()
newBitmapMember("picture", dir .. "/start.bmp")

-- Effects change the member in place; the reporting ones answer a value.
OrvixGERotate("picture", "", -1, -1, 30)           -- 30 degrees about the centre
OrvixGEAdjustLumCont("picture", "", 20, 10)
OrvixGEReSample("picture", "", 128, 96, 5)          -- Lanczos3, twice the size
print("colours:", OrvixGEColorCount("picture", ""))

-- Saving: the extension picks the format; 0 is success.
print("png:", OrvixGIOSave("picture", "", dir .. "/picture.png"))
OrvixGIOSetJpeg(80, true)                           -- quality 80, progressive
print("jpg:", OrvixGIOSave("picture", "", dir .. "/picture.jpg"))
OrvixGIOSetBitDepth(8)                              -- later saves: 256 colours
print("bmp:", OrvixGIOSave("picture", "", dir .. "/picture-8bit.bmp"))

-- Loading a file into another member, then reducing it to 16 colours.
newBitmapMember("copy", dir .. "/start.bmp")
print("load:", OrvixGIOLoad(dir .. "/picture.png", "copy", "", 0))
OrvixGIOChangeImageFormat("copy", "", 4, 1)
local info = memberInfo("copy")
print("copy:", info.width .. "x" .. info.height, info.depth .. " bits",
      OrvixGEColorCount("copy", "") .. " colours")
print("missing:", OrvixGIOLoad(dir .. "/none.png", "copy", "", 0))  -- -1: no such file
print("files in " .. dir)
