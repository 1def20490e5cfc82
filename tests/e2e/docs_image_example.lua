-- The image example of the script reference runs as printed and leaves
-- what it says: files that other readers take and a reduced member, in an
-- output folder that it makes.
local here = (args[0] or arg[0]):match("(.*/)") or "./"
if not check then dofile(here .. "check.lua") end
local dir = args[1] .. "/not yet/made"
args[1] = dir
local source = os.getenv("ORVIX_SOURCE_DIR") or (here .. "../..")

local lines = {}
local print0 = print
print = function(...) lines[#lines + 1] = table.concat({...}, " ") end
dofile(source .. "/docs/examples/image.lua")
print = print0
local out = table.concat(lines, "\n")
for _, want in ipairs{"png: 0", "jpg: 0", "bmp: 0", "load: 0", "missing: -1"} do
  check(out:find(want, 1, true), "the example prints " .. want .. "\n" .. out)
end

local function head(file, n)
  local f = assert(io.open(dir .. "/" .. file, "rb"))
  local s = f:read(n)
  f:close()
  return s
end
checkEqual(head("picture.png", 8), "\137PNG\r\n\26\n", "a PNG file")
checkEqual(head("picture.jpg", 2), "\255\216", "a JPEG file")
checkEqual(string.unpack("<I2", head("picture-8bit.bmp", 30), 29), 8, "an 8-bit BMP file")

-- The loaded and reduced member: the resampled size, 8 bits, at most 16 colours.
local info = memberInfo("copy")
checkEqual(info.width, 128, "width")
checkEqual(info.height, 96, "height")
checkEqual(info.depth, 8, "depth")
local colours = OrvixGEColorCount("copy", "")
check(colours >= 2 and colours <= 16, "16 colours at most, got " .. tostring(colours))

-- An independent reader agrees on the PNG's size, when one is here.
local identify = io.popen("command -v identify 2>/dev/null"):read("l")
if identify and identify ~= "" then
  local size = io.popen("identify -format '%wx%h' " .. shellQuote(dir .. "/picture.png") .. " 2>/dev/null"):read("l")
  checkEqual(size, "128x96", "identify reads the PNG")
end
