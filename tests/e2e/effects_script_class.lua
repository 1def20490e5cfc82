-- OrvixGraphicEffect through the host: argument counts, clamps, cast and
-- member lookup, and members coming back as 32-bit images.
local here = (args[0] or arg[0]):match("(.*/)") or "./"
if not check then dofile(here .. "check.lua") end
local bmp = dofile(here .. "effects_bmp.lua")
local dir = args[1]  -- the scratch folder the test gives

local function picture(name, cast, bits)
  local file = dir .. "/" .. name .. ".bmp"
  if bits == 8 then
    local palette = {}
    for i = 1, 256 do palette[i] = {(i * 37) % 256, (i * 91) % 256, (i * 13) % 256} end
    bmp.write(file, 12, 7, 8, function(x, y) return (x * 7 + y * 31) % 256 end, palette)
  else
    bmp.write(file, 12, 7, bits or 32, bmp.picture)
  end
  return newBitmapMember(name, file, cast)
end

local other = newCast("Other")
picture("pic")
picture("other", other)

-- Argument counts: with fewer arguments than its line lists, a method does
-- nothing at all.
local counts = {
  OrvixGEBlackAndWhite = 3, OrvixGEAdjustLumCont = 4, OrvixGEAdjustRGB = 5,
  OrvixGEColorLevel = 3, OrvixGENegative = 2, OrvixGEColorize = 4,
  OrvixGEScreenCapture = 3, OrvixGEMirrorV = 2, OrvixGEMirrorH = 2, OrvixGEHueShift = 3,
  OrvixGEBlur = 3, OrvixGEColorCount = 2, OrvixGEColorList = 2,
}
for name, n in pairs(counts) do
  local fn = _G[name]
  check(fn, name .. " is exposed")
  local full = {"pic", 1, 10, 10, 10, 10, 10, 10}
  for k = 0, n - 1 do
    local before = memberInfo("pic").mediaSets
    local r = fn(table.unpack(full, 1, k))
    checkEqual(r, nil, name .. " with " .. k .. " arguments answers nothing")
    checkEqual(memberInfo("pic").mediaSets, before, name .. " with " .. k .. " arguments")
  end
end

-- Each working method stores once, 32-bit, asking the host not to trim.
local works = {
  {OrvixGEBlackAndWhite, 50}, {OrvixGEAdjustLumCont, 10, 10}, {OrvixGEAdjustRGB, 1, 2, 3},
  {OrvixGEColorLevel, rgb(200, 100, 50)}, {OrvixGENegative}, {OrvixGEColorize, 10, 20},
  {OrvixGEMirrorV}, {OrvixGEMirrorH}, {OrvixGEHueShift, 30},
  {OrvixGEScreenCapture, rect(0, 0, 9, 9)},
}
for i, w in ipairs(works) do
  local name = "w" .. i
  picture(name, nil, 24)
  checkEqual(memberInfo(name).depth, 24, "a 24-bit member to start with")
  w[1](name, 1, table.unpack(w, 2))
  local info = memberInfo(name)
  checkEqual(info.mediaSets, 1, "method " .. i .. " stores once")
  checkEqual(info.depth, 32, "method " .. i .. " stores 32 bits")
  checkEqual(info.mediaOptions, 0x10001, "method " .. i .. " keeps white edges")
end

-- Reporting methods leave the member alone; effect methods store once.
for _, fn in ipairs({OrvixGEColorCount, OrvixGEColorList}) do
  local before = memberInfo("pic").mediaSets
  fn("pic", 1, 3)
  checkEqual(memberInfo("pic").mediaSets, before, "no store")
end
for _, fn in ipairs({OrvixGEBlur, OrvixGEEmboss}) do
  local before = memberInfo("pic").mediaSets
  fn("pic", 1, 3)
  checkEqual(memberInfo("pic").mediaSets, before + 1, "one store")
end

-- An 8-bit member comes back 32-bit with the same colours.
picture("eight", nil, 8)
checkEqual(memberInfo("eight").depth, 8, "8-bit member")
local original = bmp.member(dir, "eight")
OrvixGEMirrorV("eight", 1)
checkEqual(memberInfo("eight").depth, 32, "comes back 32-bit")
OrvixGEMirrorV("eight", 1)
bmp.same(original, bmp.member(dir, "eight"), false, "8-bit member's colours")

-- Cast lookup: 0, -5 and "" mean cast 1; an unknown cast name does nothing;
-- a member number is looked up in the cast given; a member name anywhere.
local function sets(name, cast) return memberInfo(name, cast).mediaSets end
for _, castName in ipairs({0, -5, "", 1}) do
  local before = sets("pic")
  OrvixGEMirrorH(1, castName)
  checkEqual(sets("pic"), before + 1, "cast " .. tostring(castName) .. " is cast 1")
end
do
  local a, b = sets("pic"), sets("other", other)
  OrvixGEMirrorH(1, "Nowhere")
  OrvixGEMirrorH("pic", "Nowhere")
  OrvixGEMirrorH(1, 99)
  OrvixGEMirrorH(42, 1)
  OrvixGEMirrorH("nobody", 1)
  checkEqual(sets("pic"), a, "unknown cast or member: nothing")
  checkEqual(sets("other", other), b, "unknown cast or member: nothing")
  OrvixGEMirrorH(1, "Other")
  checkEqual(sets("other", other), b + 1, "cast by name")
  OrvixGEMirrorH(1, other)
  checkEqual(sets("other", other), b + 2, "cast by number")
  OrvixGEMirrorH("other", 1)
  checkEqual(sets("other", other), b + 3, "a member name is found in any cast")
  checkEqual(sets("pic"), a, "cast 1's member untouched")
end

-- Clamps: out-of-range values act as the ends of their range.
local serial = 0
local function result(fn, ...)
  serial = serial + 1
  local name = "c" .. serial
  picture(name, nil, 32)
  fn(name, 1, ...)
  return bmp.member(dir, name)
end
local clamps = {
  {OrvixGEAdjustLumCont, {300, -500}, {255, -100}, "luminosity 300, contrast -500"},
  {OrvixGEAdjustLumCont, {-300, 500}, {-255, 100}, "luminosity -300, contrast 500"},
  {OrvixGEBlackAndWhite, {250}, {100}, "percent 250"},
  {OrvixGEBlackAndWhite, {-1}, {0}, "percent -1"},
  {OrvixGEAdjustRGB, {101, -101, 1000}, {100, -100, 100}, "RGB percentages"},
}
for _, c in ipairs(clamps) do
  bmp.same(result(c[1], table.unpack(c[3])), result(c[1], table.unpack(c[2])), true, c[4])
end
-- Luminosity 300 with contrast 0 is all white; contrast -500 a flat grey.
local white = result(OrvixGEAdjustLumCont, 300, 0)
local grey = result(OrvixGEAdjustLumCont, 0, -500)
for y = 0, 6 do
  for x = 0, 11 do
    local r, g, b = white.px(x, y)
    check(r == 255 and g == 255 and b == 255, "white")
    r, g, b = grey.px(x, y)
    check(r == 128 and g == 128 and b == 128, "grey")
  end
end

os.execute("rm -rf '" .. dir .. "'")
print("effects_script_class: ok")
