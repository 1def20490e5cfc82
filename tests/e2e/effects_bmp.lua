-- BMP files for the effects scripts, written and read in plain Lua so that
-- the scripts need nothing but the host: 8-, 24- and 32-bit uncompressed
-- files, rows bottom-up. Loaded by the other effects_*.lua scripts with
-- dofile; run on its own it checks its own round trip.
local M = {}

local function rowBytes(w, bits) return ((w * bits + 31) // 32) * 4 end

-- pixel(x, y) -> r, g, b, a (a used at 32 bits); palette: list of {r, g, b}
-- for 8 bits, and then pixel(x, y) answers the index.
function M.write(path, w, h, bits, pixel, palette)
  local colors = bits == 8 and #palette or 0
  local stride = rowBytes(w, bits)
  local rows = {}
  for y = h - 1, 0, -1 do
    local parts = {}
    for x = 0, w - 1 do
      if bits == 8 then
        parts[#parts + 1] = string.char(pixel(x, y))
      else
        local r, g, b, a = pixel(x, y)
        parts[#parts + 1] = bits == 32 and string.char(b, g, r, a or 0) or string.char(b, g, r)
      end
    end
    local row = table.concat(parts)
    rows[#rows + 1] = row .. string.rep("\0", stride - #row)
  end
  local pal = {}
  for i = 1, colors do
    local c = palette[i]
    pal[#pal + 1] = string.char(c[3], c[2], c[1], 0)
  end
  local bitsData, palData = table.concat(rows), table.concat(pal)
  local offset = 14 + 40 + #palData
  local header = string.pack("<c2I4I2I2I4", "BM", offset + #bitsData, 0, 0, offset) ..
                 string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, w, h, 1, bits, 0, #bitsData,
                             2835, 2835, colors, 0)
  local f = assert(io.open(path, "wb"))
  f:write(header, palData, bitsData)
  f:close()
end

-- An image: {width, height, bits, px = function(x, y) -> r, g, b, a}.
function M.read(path)
  local f = assert(io.open(path, "rb"))
  local data = f:read("a")
  f:close()
  assert(data:sub(1, 2) == "BM", path .. ": not a BMP file")
  local offset = string.unpack("<I4", data, 11)
  local size, w, h, planes, bits, compression, _, _, _, used =
      string.unpack("<I4i4i4I2I2I4I4i4i4I4", data, 15)
  assert(compression == 0 or (compression == 3 and bits == 32), path .. ": compressed")
  local topDown = h < 0
  if topDown then h = -h end
  local palette = {}
  if bits <= 8 then
    local n = used ~= 0 and used or (1 << bits)
    for i = 0, n - 1 do
      local at = 15 + size + 4 * i
      local b, g, r = data:byte(at, at + 2)
      palette[i] = {r, g, b}
    end
  end
  local stride = rowBytes(w, bits)
  local img = {width = w, height = h, bits = bits}
  function img.px(x, y)
    local row = topDown and y or (h - 1 - y)
    local at = offset + row * stride + 1
    if bits == 32 then
      local b, g, r, a = data:byte(at + 4 * x, at + 4 * x + 3)
      return r, g, b, a
    elseif bits == 24 then
      local b, g, r = data:byte(at + 3 * x, at + 3 * x + 2)
      return r, g, b, 0
    elseif bits == 8 then
      local c = palette[data:byte(at + x)]
      return c[1], c[2], c[3], 0
    end
    error(path .. ": " .. bits .. "-bit files are not read here")
  end
  return img
end

-- The stored image of a member, through the host's export.
function M.member(dir, name, cast)
  local file = dir .. "/export-" .. tostring(name) .. ".bmp"
  if cast then exportImage(name, file, cast) else exportImage(name, file) end
  return M.read(file)
end

-- A test picture with noise, greys, pure colours and varied alpha.
function M.picture(x, y)
  local v = (x * 73 + y * 151 + x * y * 7) % 256
  if (x + y) % 5 == 0 then return v, v, v, (x * 30) % 256 end
  return v, (v * 3 + y * 17) % 256, (v * 7 + x * 29) % 256, (x * 30 + y) % 256
end

function M.same(a, b, withAlpha, what)
  if a.width ~= b.width or a.height ~= b.height then
    error(string.format("%s: size %dx%d, want %dx%d", what, b.width, b.height, a.width, a.height), 2)
  end
  for y = 0, a.height - 1 do
    for x = 0, a.width - 1 do
      local r1, g1, b1, a1 = a.px(x, y)
      local r2, g2, b2, a2 = b.px(x, y)
      if r1 ~= r2 or g1 ~= g2 or b1 ~= b2 or (withAlpha and a1 ~= a2) then
        error(string.format("%s: at (%d, %d) got %d,%d,%d,%d want %d,%d,%d,%d", what, x, y,
                            r2, g2, b2, a2, r1, g1, b1, a1), 2)
      end
    end
  end
end

-- Run on its own: the writer and reader agree.
if args and args[0] and args[0]:match("effects_bmp%.lua$") then
  local dir = args[1]
  for _, bits in ipairs({24, 32}) do
    local file = dir .. "/t" .. bits .. ".bmp"
    M.write(file, 5, 3, bits, M.picture)
    local img = M.read(file)
    for y = 0, 2 do
      for x = 0, 4 do
        local r, g, b, a = M.picture(x, y)
        local r2, g2, b2, a2 = img.px(x, y)
        assert(r == r2 and g == g2 and b == b2 and (bits == 24 or a == a2), "round trip")
      end
    end
  end
  os.execute("rm -rf '" .. dir .. "'")
  print("effects_bmp: ok")
end

return M
