-- Alpha that is zero everywhere is no alpha: a 24-bit member saved at
-- depth 32 as PNG, TIFF or Targa is opaque in Pillow, while a 32-bit member
-- with alpha of its own keeps every alpha byte (and colour) as it is in PNG
-- and Targa (TIFF writes 24-bit RGB and keeps the colours).
local dir = args[1]

-- A BMP of w x h, 24 or 32 bits; at 32 bits alpha varies over the picture.
local function writeBmp(path, w, h, bits)
  local rows = {}
  for y = h - 1, 0, -1 do
    local parts = {}
    for x = 0, w - 1 do
      local r, g, b = (x * 9 + y) % 256, (y * 17) % 256, ((x + y) % 3) * 100
      if bits == 32 then
        parts[#parts + 1] = string.char(b, g, r, (x * 40 + y * 7) % 256)
      else
        parts[#parts + 1] = string.char(b, g, r)
      end
    end
    local row = table.concat(parts)
    rows[#rows + 1] = row .. string.rep("\0", (4 - #row % 4) % 4)
  end
  local data = table.concat(rows)
  writeFile(path, string.pack("<c2I4I2I2I4", "BM", 54 + #data, 0, 0, 54) ..
            string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, w, h, 1, bits, 0, #data, 2835, 2835, 0, 0) .. data)
end

-- Pillow's view of a file: its mode, the extrema of its alpha, and the
-- RGBA bytes as hex.
local PY = "/usr/bin/python3 -c \"import sys;from PIL import Image;im=Image.open(sys.argv[1]);"
  .. "a=im.convert('RGBA');print(im.mode, a.getextrema()[3], a.tobytes().hex())\" "

local W, H = 9, 5
writeBmp(dir .. "/rgb.bmp", W, H, 24)
writeBmp(dir .. "/rgba.bmp", W, H, 32)
newBitmapMember("rgb", dir .. "/rgb.bmp")
newBitmapMember("rgba", dir .. "/rgba.bmp")
checkEqual(memberInfo("rgba").depth, 32, "the 32-bit member")

-- The members' pixels as RGBA hex, top row first.
local function hexOf(withAlpha)
  local parts = {}
  for y = 0, H - 1 do
    for x = 0, W - 1 do
      local a = withAlpha and (x * 40 + y * 7) % 256 or 255
      parts[#parts + 1] = string.format("%02x%02x%02x%02x", (x * 9 + y) % 256, (y * 17) % 256, ((x + y) % 3) * 100, a)
    end
  end
  return table.concat(parts)
end
local expected, opaque = hexOf(true), hexOf(false)

checkEqual(OrvixGIOSetBitDepth(32), 0, "depth 32")
for _, ext in ipairs({"png", "tif", "tga"}) do
  local file = dir .. "/rgb." .. ext
  local rc = OrvixGIOSave("rgb", "", file)
  -- TIFF's layout for 32 bits is 24-bit RGB: it has no alpha to keep, and
  -- every file it writes is opaque.
  local tiff = ext == "tif"
  checkEqual(rc, 0, "save 24-bit member as " .. ext)
  local out = run(PY .. "'" .. file .. "'")
  local mode, lo, hi, hex = out:match("^(%S+) %((%d+), (%d+)%) (%S+)$")
  checkEqual(mode, tiff and "RGB" or "RGBA", ext .. ": channels")
  checkEqual(lo .. "," .. hi, "255,255", ext .. ": opaque")
  checkEqual(hex, opaque, ext .. ": the member's colours, opaque")

  local file32 = dir .. "/rgba." .. ext
  checkEqual(OrvixGIOSave("rgba", "", file32), 0, "save 32-bit member as " .. ext)
  out = run(PY .. "'" .. file32 .. "'")
  checkEqual(out:match("%S+$"), tiff and opaque or expected,
             ext .. (tiff and ": the colours, without alpha" or ": alpha kept byte for byte"))
end
