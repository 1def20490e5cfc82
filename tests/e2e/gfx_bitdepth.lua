-- Colour reduction through the host: members saved at 4 and 8 bits, and
-- converted with OrvixGIOChangeImageFormat at every colour quality, read
-- back by ImageMagick and Pillow and by the BMP bytes themselves.
local dir = args[1]

local function rowBytes(w, bits) return ((w * bits + 31) // 32) * 4 end

-- A 24-bit BMP of a small photo-like scene: gradients, a disc, a fence.
local function writePhoto(path, w, h)
  local rows = {}
  for y = h - 1, 0, -1 do
    local parts = {}
    for x = 0, w - 1 do
      local fx, fy = x / w, y / h
      local r = 60 + 150 * fy + 30 * math.sin(fx * 7)
      local g = 90 + 100 * fx * (1 - fy)
      local b = 200 - 140 * fy
      if (fx - 0.65) ^ 2 + (fy - 0.35) ^ 2 < 0.04 then r, g, b = 245, 220, 120 end
      if fy > 0.7 and (x // 3 + y // 2) % 2 == 1 then r, g, b = r * 0.6, g * 0.5, b * 0.4 end
      local n = ((x * 7919 + y * 104729) % 17) - 8
      local function clip(v) v = math.floor(v + 0.5); return v < 0 and 0 or v > 255 and 255 or v end
      parts[#parts + 1] = string.char(clip(b - n / 2), clip(g + n), clip(r + n))
    end
    local row = table.concat(parts)
    rows[#rows + 1] = row .. string.rep("\0", rowBytes(w, 24) - #row)
  end
  local bits = table.concat(rows)
  local f = assert(io.open(path, "wb"))
  f:write(string.pack("<c2I4I2I2I4", "BM", 54 + #bits, 0, 0, 54),
          string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, w, h, 1, 24, 0, #bits, 2835, 2835, 0, 0), bits)
  f:close()
end

-- Bit count and colour table ({r, g, b} from 0) of a BMP file.
local function bmpInfo(path)
  local f = assert(io.open(path, "rb"))
  local data = f:read("a")
  f:close()
  check(data:sub(1, 2) == "BM", path .. " is a BMP file")
  local size, w, h, _, bits, _, _, _, _, used = string.unpack("<I4i4i4I2I2I4I4i4i4I4", data, 15)
  local table_ = {}
  if bits <= 8 then
    local n = used ~= 0 and used or (1 << bits)
    for i = 0, n - 1 do
      local at = 15 + size + 4 * i
      local b, g, r = data:byte(at, at + 2)
      table_[i] = {r, g, b}
    end
  end
  return {width = w, height = math.abs(h), bits = bits, colours = table_}
end

-- ImageMagick's count of distinct colours in the picture.
local function imColours(path)
  return tonumber((run("identify -format '%k' '" .. path .. "' 2>&1")))
end

-- Pillow's mode and size.
local function pillow(path)
  return (run("/usr/bin/python3 -c \"import sys;from PIL import Image;im=Image.open(sys.argv[1]);"
              .. "im.load();print(im.mode, im.size[0], im.size[1])\" '" .. path .. "'"):gsub("%s+$", ""))
end

local statics = {
  {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128},
  {192, 192, 192}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
  {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255},
  {0, 255, 255}, {255, 255, 255}}

local function checkStatics(info, what)
  for i = 0, 9 do
    local want, got, got2 = statics[i + 1], info.colours[i], info.colours[246 + i]
    local want2 = statics[i + 11]
    check(got[1] == want[1] and got[2] == want[2] and got[3] == want[3], what .. ": static colour " .. i)
    check(got2[1] == want2[1] and got2[2] == want2[2] and got2[3] == want2[3],
          what .. ": static colour " .. (246 + i))
  end
end

local W, H = 64, 48
local src = dir .. "/photo.bmp"
writePhoto(src, W, H)
newBitmapMember("photo", src)

-- Saving at 4 and 8 bits: 16 or 256 optimised colours, dithered, in an
-- 8-bit file.
for _, bits in ipairs({4, 8}) do
  checkEqual(OrvixGIOSetBitDepth(bits), 0, "set bit depth " .. bits)
  for _, ext in ipairs({"bmp", "png"}) do
    local out = dir .. "/saved" .. bits .. "." .. ext
    checkEqual(OrvixGIOSave("photo", "", out), 0, "save " .. out)
    local n = imColours(out)
    check(n and n >= 2 and n <= (1 << bits), out .. ": " .. tostring(n) .. " colours")
    local mode = pillow(out)
    check(mode == "P " .. W .. " " .. H, out .. ": Pillow reads " .. mode)
    if ext == "bmp" then
      local info = bmpInfo(out)
      checkEqual(info.bits, 8, out .. ": bits per pixel")
      checkEqual(info.width, W, out .. ": width")
      -- Entries past the palette are zero.
      for i = (1 << bits), 255 do
        local c = info.colours[i]
        check(c[1] == 0 and c[2] == 0 and c[3] == 0, out .. ": entry " .. i .. " is zero")
      end
    end
  end
end
OrvixGIOSetBitDepth(32)

-- Converting the member: every colour quality at both depths.
local qualities = {0, 1, 2, 3, 5, -1}
for _, depth in ipairs({4, 8}) do
  for _, q in ipairs(qualities) do
    local name = "m" .. depth .. "_" .. q
    newBitmapMember(name, src)
    checkEqual(OrvixGIOChangeImageFormat(name, "", depth, q), 0, name)
    local mi = memberInfo(name)
    checkEqual(mi.depth, 8, name .. ": depth")
    checkEqual(mi.width, W, name .. ": width")
    checkEqual(mi.mediaOptions, 0x10001, name .. ": no white-edge trimming")
    local out = dir .. "/" .. name .. ".bmp"
    exportImage(name, out)
    local info = bmpInfo(out)
    checkEqual(info.bits, 8, name .. ": file bits")
    local withStatics = q == 0 or q == 2
    local limit = withStatics and 256 or (1 << depth)
    local n = imColours(out)
    check(n and n >= 2 and n <= limit, name .. ": " .. tostring(n) .. " colours, limit " .. limit)
    checkEqual(pillow(out), "P " .. W .. " " .. H, name .. ": Pillow")
    if withStatics then checkStatics(info, name) end
  end
end

-- Other depths never give a paletted image.
newBitmapMember("m1", src)
checkEqual(OrvixGIOChangeImageFormat("m1", "", 1, 1), 0, "depth 1")
checkEqual(memberInfo("m1").depth, 32, "depth 1 gives 32 bits")
