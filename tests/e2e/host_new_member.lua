-- Bitmap members without a file: empty ones that any format loads into, and
-- white ones of a given size and depth.
local dir = args[1]

local n = newBitmapMember("empty")
local info = memberInfo(n)
checkEqual(info.name, "empty", "the empty member's name")
checkEqual(info.type, "bitmap", "an empty bitmap member")
checkEqual(info.bytes, 0, "with no image")
checkEqual(OrvixGIOSave("empty", "", dir .. "/none.png"), -2, "an empty member saves nothing")

local png = dir .. "/in.png"
checkEqual(os.execute("convert -size 7x5 xc:'#102030' '" .. png .. "'"), true, "convert")
checkEqual(OrvixGIOLoad(png, "empty", "", 1), 0, "a PNG loads into the empty member")
info = memberInfo("empty")
checkEqual(info.width, 7, "loaded width")
checkEqual(info.height, 5, "loaded height")

for _, depth in ipairs({8, 24, 32}) do
  local name = "white" .. depth
  newBitmapMember(name, {width = 6, height = 4, depth = depth})
  info = memberInfo(name)
  checkEqual(info.width .. "x" .. info.height .. "x" .. info.depth, "6x4x" .. depth, name .. " size")
  local out = dir .. "/" .. name .. ".png"
  checkEqual(OrvixGIOSave(name, "", out), 0, name .. " saves")
  checkEqual(run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" .. out ..
                 "').convert('RGB'); print(im.size, sorted(set(im.getdata())))\""),
             "(6, 4) [(255, 255, 255)]", name .. " is white")
end
newBitmapMember("default", {width = 2, height = 2})
checkEqual(memberInfo("default").depth, 32, "depth 32 when none is given")

-- The cast: by number second when there is no file, or third.
local c = newCast("Other")
local m2 = newBitmapMember("inOther", c)
checkEqual(memberInfo(m2, c).name, "inOther", "cast number second")
newBitmapMember("sizedOther", {width = 1, height = 1}, "Other")
checkEqual(memberInfo("sizedOther", "Other").cast, c, "cast name third")

for _, bad in ipairs({{width = 0, height = 3}, {width = 3}, {width = 3, height = 3, depth = 16},
                      {width = 2 ^ 21, height = 1}, {width = "3", height = 3}}) do
  check(not pcall(newBitmapMember, "bad", bad), "a size that cannot be is refused")
end
