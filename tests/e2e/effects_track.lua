-- Colour tracking, the colour census and resampling through the host.
local here = (args[0] or arg[0]):match("(.*/)") or "./"
if not check then dofile(here .. "check.lua") end
local bmp = dofile(here .. "effects_bmp.lua")
local dir = args[1]  -- the scratch folder the test gives

local function member(name, w, h, bits, pixel)
  local file = dir .. "/" .. name .. ".bmp"
  bmp.write(file, w, h, bits, pixel)
  return newBitmapMember(name, file)
end

-- Left half white, the rest black.
member("half", 20, 20, 24, function(x) if x < 10 then return 255, 255, 255 end return 0, 0, 0 end)
local white = rgb(255, 255, 255)
checkEqual(OrvixGETrackColorBounds("half", 1, white, 0, 10), "[rect(0,0,10,19)]", "tracking")
checkEqual(OrvixGETrackNotColorBounds("half", 1, white, 0, 10), "[rect(10,0,19,19)]", "tracking not")
checkEqual(OrvixGETrackColorBounds("half", 1, white, -1, 10), "[]", "negative range")
checkEqual(OrvixGETrackNotColorBounds("half", 1, white, -1, 10), "[rect(0,0,19,19)]", "negative range, not")
checkEqual(OrvixGETrackColorBounds("half", 1, white, 0, 0), OrvixGETrackColorBounds("half", 1, white, 0, 1),
           "padding 0 counts as 1")
checkEqual(OrvixGETrackColorBounds("half", 1, white, 0, 2147483647), "[rect(0,0,19,19)]", "one huge cell")
-- A picture that matches everywhere: the zero-height cells of the last
-- cell row are absorbed, not answered.
member("black", 4, 3, 24, function() return 0, 0, 0 end)
checkEqual(OrvixGETrackColorBounds("black", 1, rgb(0, 0, 0), 0, 1), "[rect(0,0,3,2)]", "last cell row")
-- The area beyond a 25-pixel white image is not black.
member("white", 25, 25, 24, function() return 255, 255, 255 end)
checkEqual(OrvixGETrackColorBounds("white", 1, rgb(0, 0, 0), 0, 10), "[]", "nothing outside")

-- Census of a 24-bit member: red, green, blue.
member("rgb", 3, 1, 24, function(x) if x == 0 then return 255, 0, 0 elseif x == 1 then return 0, 255, 0 end return 0, 0, 255 end)
checkEqual(OrvixGEColorCount("rgb", 1), 3, "colour count")
checkEqual(OrvixGEColorList("rgb", 1), "[[#R:0,#G:0,#B:255],[#R:0,#G:255,#B:0],[#R:255,#G:0,#B:0]]", "colour list")
-- Alpha counts: the alpha-255 red sorts first.
member("alpha", 2, 1, 32, function(x) if x == 0 then return 255, 0, 0, 0 end return 255, 0, 0, 255 end)
checkEqual(OrvixGEColorCount("alpha", 1), 2, "alpha counts")
checkEqual(OrvixGEColorList("alpha", 1), "[[#R:255,#G:0,#B:0],[#R:255,#G:0,#B:0]]", "alpha list")

-- Resampling: new size, 32 bits; a constant image stays constant with
-- every filter; size 0 leaves the pixels.
for filter = 0, 7 do
  local name = "const" .. filter
  member(name, 7, 5, 24, function() return 12, 200, 77 end)
  OrvixGEReSample(name, 1, 15, 4, filter)
  local img = bmp.member(dir, name)
  checkEqual(img.width .. "x" .. img.height, "15x4", "resampled size, filter " .. filter)
  checkEqual(img.bits, 32, "resampled depth")
  for y = 0, 3 do
    for x = 0, 14 do
      local r, g, b = img.px(x, y)
      checkEqual(r .. "," .. g .. "," .. b, "12,200,77", "constant stays constant, filter " .. filter)
    end
  end
end
-- Strong reductions, where every weight times the scale rounds to 0: a
-- white picture stays white with every filter.
for filter = 0, 6 do
  for _, c in ipairs({{4000, 2, 8, 2}, {1025, 1, 2, 1}}) do
    local name = "far" .. filter .. "_" .. c[1]
    member(name, c[1], c[2], 24, function() return 255, 255, 255 end)
    OrvixGEReSample(name, 1, c[3], c[4], filter)
    local img = bmp.member(dir, name)
    checkEqual(img.width .. "x" .. img.height, c[3] .. "x" .. c[4], "reduced size")
    for y = 0, c[4] - 1 do
      for x = 0, c[3] - 1 do
        local r, g, b = img.px(x, y)
        checkEqual(r .. "," .. g .. "," .. b, "255,255,255",
                   "white stays white from " .. c[1] .. " to " .. c[3] .. ", filter " .. filter)
      end
    end
  end
end
member("same", 6, 4, 24, bmp.picture)
local before = bmp.member(dir, "same")
OrvixGEReSample("same", 1, 0, 9, 5)
bmp.same(before, bmp.member(dir, "same"), false, "size 0 leaves the image")
OrvixGEReSample("same", 1, -4, 9, 5)
bmp.same(before, bmp.member(dir, "same"), false, "negative size leaves the image")
-- Down to one pixel and back up: no failure, sizes as asked.
OrvixGEReSample("same", 1, 1, 1, 5)
OrvixGEReSample("same", 1, 3, 300, 6)
local img = bmp.member(dir, "same")
checkEqual(img.width .. "x" .. img.height, "3x300", "one pixel and back")
