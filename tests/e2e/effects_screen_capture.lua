-- Screen capture into a member from the host's virtual screen: the test
-- pattern, then a picture set from a BMP file. With args[1] = "x11" the
-- screen is the X11 root window, and args[2], when given, a BMP file of the
-- picture on it that the capture must equal.
local here = (args[0] or arg[0]):match("(.*/)") or "./"
if not check then dofile(here .. "check.lua") end
local bmp = dofile(here .. "effects_bmp.lua")
local dir = makeTempDir()

local function target(name)
  local file = dir .. "/t.bmp"
  bmp.write(file, 3, 2, 24, function() return 1, 2, 3 end)
  return newBitmapMember(name, file)
end

-- The capture equals the screen's pixels over the rectangle (off the screen:
-- black, alpha 0).
local function checkCapture(name, l, t, w, h, expect)
  local img = bmp.member(dir, name)
  checkEqual(img.width, w, name .. " width")
  checkEqual(img.height, h, name .. " height")
  checkEqual(memberInfo(name).depth, 32, name .. " depth")
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local want = table.concat({expect(l + x, t + y)}, ",")
      local got = table.concat({img.px(x, y)}, ",")
      if got ~= want then
        error(string.format("%s at (%d, %d): got %s, want %s", name, x, y, got, want))
      end
    end
  end
end

local source = args[1]
if source == "x11" then
  local ok, why = useX11Screen()
  if not ok then
    print("effects_screen_capture: skipped, " .. tostring(why))
    return
  end
  local info = screenInfo()
  checkEqual(info.source, "x11", "screen source")
  local expect = screenPixel
  if args[2] then
    local pic = bmp.read(args[2])
    checkEqual(info.width, pic.width, "root window width")
    checkEqual(info.height, pic.height, "root window height")
    expect = function(x, y)
      if x < 0 or y < 0 or x >= pic.width or y >= pic.height then return 0, 0, 0, 0 end
      local r, g, b = pic.px(x, y)
      return r, g, b, 0
    end
  end
  target("x")
  OrvixGEScreenCapture("x", 1, rect(0, 0, 0, 0))
  checkCapture("x", 0, 0, info.width, info.height, expect)
  target("y")
  OrvixGEScreenCapture("y", 1, rect(info.width - 20, 5, info.width + 9, 24))
  checkCapture("y", info.width - 20, 5, 30, 20, expect)
  os.execute("rm -rf '" .. dir .. "'")
  print("effects_screen_capture: x11 ok")
  return
end

-- The test pattern, as README.md ("The host's screen") defines it.
setScreenPattern()
local bars = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 255},
              {0, 0, 255}, {255, 0, 0}, {0, 0, 0}}
local function pattern(x, y)
  if x < 0 or y < 0 or x >= 1024 or y >= 768 then return 0, 0, 0, 0 end
  if y < 768 * 2 // 3 then
    local c = bars[x * 8 // 1024 + 1]
    return c[1], c[2], c[3], 0
  end
  local v = x * 255 // 1023
  return v, v, v, 0
end
for x = 0, 1023, 97 do
  for y = 0, 767, 89 do
    checkEqual(table.concat({screenPixel(x, y)}, ","), table.concat({pattern(x, y)}, ","),
               "pattern pixel")
  end
end

target("whole")
OrvixGEScreenCapture("whole", 1, rect(0, 0, 0, 0))
checkCapture("whole", 0, 0, 1024, 768, pattern)

target("bottomReplaced")
OrvixGEScreenCapture("bottomReplaced", 1, rect(0, 0, 0, 99))
checkEqual(memberInfo("bottomReplaced").height, 768, "Right 0 replaces Bottom")

target("part")
OrvixGEScreenCapture("part", 1, rect(10, 20, 109, 219))
checkCapture("part", 10, 20, 100, 200, pattern)

target("edge")
OrvixGEScreenCapture("edge", 1, rect(1000, 750, 1039, 779))
checkCapture("edge", 1000, 750, 40, 30, pattern)

for i, r in ipairs({rect(10, 10, 5, 20), rect(10, 10, 20, 5), rect(2000, 0, 0, 0),
                    rect(0, 0, 30000, 30000)}) do
  local name = "none" .. i
  target(name)
  OrvixGEScreenCapture(name, 1, r)
  checkEqual(memberInfo(name).mediaSets, 0, "rectangle " .. i .. " leaves the member alone")
  checkEqual(memberInfo(name).width, 3, "rectangle " .. i .. " keeps the size")
end

-- A picture from a BMP file as the screen.
local file = dir .. "/screen.bmp"
bmp.write(file, 50, 40, 24, bmp.picture)
check(setScreenImage(file), "setScreenImage")
local function picture(x, y)
  if x < 0 or y < 0 or x >= 50 or y >= 40 then return 0, 0, 0, 0 end
  local r, g, b = bmp.picture(x, y)
  return r, g, b, 0
end
checkEqual(screenInfo().source, "image", "screen source")
target("pic")
OrvixGEScreenCapture("pic", 1, rect(0, 0, 0, 0))
checkCapture("pic", 0, 0, 50, 40, picture)
target("picPart")
OrvixGEScreenCapture("picPart", 1, rect(-5, 30, 9, 44))
checkCapture("picPart", -5, 30, 15, 15, picture)

local bad = dir .. "/bad.bmp"
local f = io.open(bad, "wb")
f:write("BM not really")
f:close()
local ok, why = setScreenImage(bad)
checkEqual(ok, nil, "a damaged file is refused")
check(type(why) == "string", "with a reason")
checkEqual(screenInfo().width, 50, "the screen stays as it was")

setScreenPattern()
os.execute("rm -rf '" .. dir .. "'")
print("effects_screen_capture: ok")
