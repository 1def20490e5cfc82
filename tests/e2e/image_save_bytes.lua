-- The bytes of image saves: JPEG files are byte for byte what cjpeg writes
-- with the same DCT method and quality from the same pixels, at the depths
-- that keep the colours and at one that reduces them; and every writer's
-- output, at every save depth, stays the file it has been (the format tests
-- judge those files with Pillow, ImageMagick and the other tools; here their
-- digests catch any byte that changes), written to a file or answered as a
-- string.
local dir = args[1]

-- FNV-1a, 64 bits, as hex.
local function digest(data)
  local h = -3750763034362895579  -- 0xcbf29ce484222325
  for i = 1, #data do
    h = (h ~ data:byte(i)) * 1099511628211
  end
  return string.format("%016x", h)
end

local W, H = 37, 23
local function pixel(x, y)
  return (x * 7 + y * 3) % 256, (x * y + 40) % 256, ((x // 3 + y // 2) % 2) * 180 + (x % 11) * 6
end
local src = dir .. "/source.bmp"
writeBmp24(src, W, H, pixel)
newBitmapMember("picture", src)

-- A binary PPM of the pixels, each channel through f.
local function writePpm(path, f)
  local parts = {}
  for y = 0, H - 1 do
    for x = 0, W - 1 do
      local r, g, b = pixel(x, y)
      parts[#parts + 1] = string.char(f(r, 0), f(g, 1), f(b, 2))
    end
  end
  writeFile(path, string.format("P6\n%d %d\n255\n", W, H) .. table.concat(parts))
end

local haveCjpeg = select(2, run("command -v cjpeg >/dev/null 2>&1")) == 0
if haveCjpeg then
  local exact = dir .. "/exact.ppm"
  writePpm(exact, function(v) return v end)
  -- 16 bits keep the top 5 bits of each channel, 6 of green; read back
  -- widened by repeating the top bits.
  local reduced = dir .. "/reduced.ppm"
  writePpm(reduced, function(v, c)
    if c == 1 then
      local g = v >> 2
      return (g << 2) | (g >> 4)
    end
    local t = v >> 3
    return (t << 3) | (t >> 2)
  end)
  for _, case in ipairs({
    {32, 75, false, exact}, {24, 75, false, exact}, {32, 90, true, exact},
    {24, 30, true, exact}, {16, 75, false, reduced}, {16, 95, true, reduced},
  }) do
    local depth, quality, progressive, ppm = case[1], case[2], case[3], case[4]
    local name = string.format("depth %d, quality %d%s", depth, quality, progressive and ", progressive" or "")
    checkEqual(OrvixGIOSetBitDepth(depth), 0, "set depth")
    checkEqual(OrvixGIOSetJpeg(quality, progressive), 0, "set jpeg")
    local ours = dir .. "/ours.jpg"
    checkEqual(OrvixGIOSave("picture", "", ours), 0, "save " .. name)
    local theirs = dir .. "/cjpeg.jpg"
    local out, code = run(string.format("cjpeg -dct float -quality %d %s-outfile '%s' '%s' 2>&1",
                                        quality, progressive and "-progressive " or "", theirs, ppm))
    checkEqual(code, 0, "cjpeg: " .. out)
    check(readFile(ours) == readFile(theirs), "the same bytes as cjpeg: " .. name)
  end
else
  print("cjpeg is missing: the comparison with it is left out")
end

-- Every writer at every depth it takes; 0 where the save answers other than 0.
OrvixGIOSetJpeg(75, false)
OrvixGIOSetPng(false)
local want = {
  bmp1 = "3b47e9a471614475",
  bmp15 = "54255262b81f16dc",
  bmp16 = "c5ae09495681ef66",
  bmp24 = "3286b30907bb0d68",
  bmp32 = "38e590d207a26278",
  bmp4 = "203a37ed94b58e30",
  bmp8 = "51253ace4e8b5bdc",
  dib1 = "3b47e9a471614475",
  dib15 = "54255262b81f16dc",
  dib16 = "c5ae09495681ef66",
  dib24 = "3286b30907bb0d68",
  dib32 = "38e590d207a26278",
  dib4 = "203a37ed94b58e30",
  dib8 = "51253ace4e8b5bdc",
  jpg1 = "7cb7e61a5020b098",
  jpg15 = "9c257bdcfdb103ce",
  jpg16 = "a282945787a28149",
  jpg24 = "4c138c264a7b9237",
  jpg32 = "4c138c264a7b9237",
  jpg4 = "c8a9b1f73c18e6a1",
  jpg8 = "37ab9fb6afb2d5a3",
  png1 = "b7756d0bd48b3af5",
  png15 = "-6",
  png16 = "-6",
  png24 = "76629e9b8743021d",
  png32 = "e9173afeb302451f",
  png4 = "3957a645e07a965b",
  png8 = "9e1e1b961b275dc1",
  ppm1 = "3b47e9a471614475",
  ppm15 = "54255262b81f16dc",
  ppm16 = "c5ae09495681ef66",
  ppm24 = "3286b30907bb0d68",
  ppm32 = "38e590d207a26278",
  ppm4 = "203a37ed94b58e30",
  ppm8 = "51253ace4e8b5bdc",
  tga1 = "3b23de78cf5bb23f",
  tga15 = "f75afc135f27bbf5",
  tga16 = "f75afc135f27bbf5",
  tga24 = "377cc48a01a65d88",
  tga32 = "453827d3562cf0d1",
  tga4 = "63dcd98013ededa2",
  tga8 = "c38a831b0798abec",
  tif1 = "4290ab589c7c91d7",
  tif15 = "-6",
  tif16 = "-6",
  tif24 = "824eb41dcb489105",
  tif32 = "824eb41dcb489105",
  tif4 = "aae7f786969e3b1c",
  tif8 = "0abe58e6e86d22fc",
}
-- The member's own image as the host keeps it.
local function memberImage(name)
  local file = dir .. "/member.bmp"
  exportImage(name, file)
  return readFile(file)
end
-- A save reads the member's image where the host keeps it: no writer at
-- any depth may change it, from a 24-bit member or a 32-bit one.
newBitmapMember("picture32", src)
checkEqual(OrvixGIOChangeImageFormat("picture32", "", 32, 0), 0, "to 32 bits")
local before = {picture = memberImage("picture"), picture32 = memberImage("picture32")}
for _, ext in ipairs({"bmp", "dib", "png", "jpg", "tif", "tga", "ppm", "pgm", "pbm", "sgi", "bw", "rla",
                      "rle", "psd", "pic", "gif", "cut"}) do
  for _, depth in ipairs({1, 4, 8, 15, 16, 24, 32}) do
    checkEqual(OrvixGIOSetBitDepth(depth), 0, "set depth")
    for _, name in ipairs({"picture", "picture32"}) do
      OrvixGIOSave(name, "", dir .. "/any." .. ext)
      OrvixGIOSaveAndGetBinData(name, "", "x." .. ext)
    end
  end
end
local got = {}
for _, ext in ipairs({"bmp", "dib", "png", "jpg", "tif", "tga", "ppm"}) do
  for _, depth in ipairs({1, 4, 8, 15, 16, 24, 32}) do
    checkEqual(OrvixGIOSetBitDepth(depth), 0, "set depth")
    local file = dir .. "/out." .. ext
    os.remove(file)
    local key = ext .. depth
    local result = OrvixGIOSave("picture", "", file)
    if result == 0 then
      local data = readFile(file)
      got[key] = digest(data)
      checkEqual(OrvixGIOSaveAndGetBinData("picture", "", "x." .. ext), data, "bin data of " .. key)
    else
      got[key] = tostring(result)
    end
  end
end
for name, image in pairs(before) do check(memberImage(name) == image, "the saves left " .. name .. " as it was") end
if os.getenv("PRINT_DIGESTS") then
  local keys = {}
  for k in pairs(got) do keys[#keys + 1] = k end
  table.sort(keys)
  for _, k in ipairs(keys) do print(string.format('  %s = "%s",', k, got[k])) end
else
  for k, v in pairs(got) do checkEqual(v, want[k], "the bytes of " .. k) end
end
