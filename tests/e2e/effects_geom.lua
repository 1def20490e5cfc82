-- The neighbourhood, distortion, shadow and outline methods through the
-- host: what each stores, the target images they write into, and the
-- arguments the script class turns into the effects' parameters.
local here = (args[0] or arg[0]):match("(.*/)") or "./"
if not check then dofile(here .. "check.lua") end
local bmp = dofile(here .. "effects_bmp.lua")
local dir = args[1]  -- the scratch folder the test gives

local function member(name, w, h, pixel)
  local file = dir .. "/" .. name .. ".bmp"
  bmp.write(file, w, h, 32, pixel)
  newBitmapMember(name, file)
  return bmp.read(file)
end
local function stored(name) return bmp.member(dir, name) end
local function rgba(img, x, y) return table.concat({img.px(x, y)}, ",") end

-- Blur radius 1 writes the inside only; the outer ring keeps the member's
-- colour and alpha. Coeff 9 blurs as 5.
local src = member("blur", 9, 7, bmp.picture)
OrvixGEBlur("blur", 1, 1)
local got = stored("blur")
for x = 0, 8 do
  checkEqual(rgba(got, x, 0), rgba(src, x, 0), "blur keeps the top row")
  checkEqual(rgba(got, x, 6), rgba(src, x, 6), "blur keeps the bottom row")
end
local sum = {0, 0, 0}
for y = 2, 4 do
  for x = 3, 5 do
    local r, g, b = src.px(x, y)
    sum[1], sum[2], sum[3] = sum[1] + r, sum[2] + g, sum[3] + b
  end
end
local r, g, b, a = got.px(4, 3)
checkEqual(table.concat({r, g, b, a}, ","),
           table.concat({sum[1] // 9, sum[2] // 9, sum[3] // 9, select(4, src.px(4, 3))}, ","),
           "blur of the 3 by 3 block")
member("blur5", 9, 7, bmp.picture)
member("blur9", 9, 7, bmp.picture)
OrvixGEBlur("blur5", 1, 5)
OrvixGEBlur("blur9", 1, 9)
bmp.same(stored("blur5"), stored("blur9"), true, "Coeff 9 is 5")

-- Morphological gradient: a uniform picture gives black with alpha 0
-- inside, the ring stays.
member("morph", 6, 5, function() return 40, 80, 120, 200 end)
OrvixGEMorphologicGradient("morph", 1)
got = stored("morph")
checkEqual(rgba(got, 2, 2), "0,0,0,0", "gradient inside")
checkEqual(rgba(got, 0, 0), "40,80,120,200", "gradient ring")

-- Bevel of width 1 on grey 128.
member("edge", 6, 6, function() return 128, 128, 128, 90 end)
OrvixGECreateEdge("edge", 1, 1, 0)
got = stored("edge")
checkEqual(rgba(got, 0, 0), "255,255,255,0", "edge top-left")
checkEqual(rgba(got, 5, 5), "0,0,0,0", "edge bottom-right")
checkEqual(rgba(got, 2, 0), "228,228,228,0", "edge top")
checkEqual(rgba(got, 5, 2), "28,28,28,0", "edge right")
checkEqual(rgba(got, 2, 2), "128,128,128,90", "edge inside")

-- Emboss in place: grey 128 gives 127, the last row stays.
member("emboss", 8, 4, function() return 128, 128, 128, 5 end)
OrvixGEEmboss("emboss", 1)
got = stored("emboss")
checkEqual(rgba(got, 3, 0), "127,127,127,5", "emboss")
checkEqual(rgba(got, 3, 3), "128,128,128,5", "emboss last row")

-- Spray with Level 1 keeps the picture.
src = member("spray", 7, 5, bmp.picture)
OrvixGESpray("spray", 1, 1)
bmp.same(src, stored("spray"), true, "spray level 1")

-- Rotate: Angle is turned about the centre when both centre arguments are
-- -1; a positive script angle turns counterclockwise on the screen, so the
-- pixel above the centre goes left of it.
src = member("rot", 7, 7, bmp.picture)
OrvixGERotate("rot", 1, -1, -1, 90)
got = stored("rot")
checkEqual(rgba(got, 2, 3), rgba(src, 3, 2), "rotate 90 about the centre")
checkEqual(rgba(got, 3, 3), rgba(src, 3, 3), "the centre stays")

-- Ripple with amplitude 0 copies; pixels of the bottom-left colour are
-- left as the new image's white.
src = member("ripple", 8, 6, function(x, y)
  if x == 0 or y == 5 then return 9, 8, 7, 6 end
  return bmp.picture(x, y)
end)
OrvixGERipple("ripple", 1, 0, 5)
got = stored("ripple")
checkEqual(rgba(got, 3, 2), rgba(src, 3, 2), "ripple copies")
checkEqual(rgba(got, 0, 0):sub(1, 11), "255,255,255", "ripple leaves the key colour white")

-- Fish-eye and twirl write the centre with the centre's colour.
src = member("fish", 9, 7, bmp.picture)
OrvixGEFishEye("fish", 1, 1.5)
local r1, g1, b1 = stored("fish").px(4, 3)
local r0, g0, b0 = src.px(4, 3)
checkEqual(table.concat({r1, g1, b1}, ","), table.concat({r0, g0, b0}, ","), "fish-eye centre")
src = member("twirl", 9, 7, bmp.picture)
OrvixGETwirl("twirl", 1, 3)
r1, g1, b1 = stored("twirl").px(4, 3)
r0, g0, b0 = src.px(4, 3)
checkEqual(table.concat({r1, g1, b1}, ","), table.concat({r0, g0, b0}, ","), "twirl centre")
-- Level 0 and a huge fish-eye level end without a fault.
OrvixGETwirl("twirl", 1, 0)
OrvixGEFishEye("fish", 1, 0)
OrvixGEFishEye("fish", 1, 1e300)

-- Outline: the top-left colour is the background; a background pixel
-- touching one shape pixel gets alpha 255 div 9 = 28.
member("outline", 6, 5, function(x, y)
  if x == 2 and y == 2 then return 200, 100, 50, 3 end
  return 0, 0, 0, 7
end)
OrvixGEOutLine("outline", 1, 0, 0, rgb(255, 255, 255), 0)
got = stored("outline")
checkEqual(rgba(got, 1, 1), "27,27,27,28", "outline of one neighbour")
checkEqual(rgba(got, 2, 2), "200,100,50,255", "outline shape pixel")
checkEqual(rgba(got, 5, 4), "0,0,0,7", "outline far away")

-- Drop shadow in colour-key mode: the shape comes back opaque, the
-- background beside it is shaded, and an Opacity beyond 256 acts as 256.
member("shadow", 8, 8, function(x, y)
  if x >= 2 and x <= 4 and y >= 2 and y <= 4 then return 250, 10, 10, 0 end
  return 255, 255, 255, 0
end)
member("shadow2", 8, 8, function(x, y)
  if x >= 2 and x <= 4 and y >= 2 and y <= 4 then return 250, 10, 10, 0 end
  return 255, 255, 255, 0
end)
OrvixGEDropDownShadow("shadow", 1, 1, 1, 256, 1, rgb(0, 0, 0), 0)
OrvixGEDropDownShadow("shadow2", 1, 1, 1, 5000, 1, rgb(0, 0, 0), 0)
got = stored("shadow")
bmp.same(got, stored("shadow2"), true, "opacity held to 256")
checkEqual(rgba(got, 3, 3), "250,10,10,255", "shadow keeps the shape")
local sr, sg, sb, sa = got.px(5, 5)
check(sa > 0 and sa < 255 and sr < 255, "shadow below right of the shape")
checkEqual(rgba(got, 7, 0), "255,255,255,255", "background far from the shadow")

-- Opacity 256 blends with the shadow's strength itself: the background
-- pixel beside a column of three shape pixels has 3 x 255 in its 3 by 3
-- window, 85 after the division, and alpha 85 (84 at Opacity 255).
for _, c in ipairs({{256, 85}, {255, 84}}) do
  local name = "column" .. c[1]
  member(name, 5, 5, function(x, y)
    if x == 1 and y >= 1 and y <= 3 then return 10, 20, 30, 0 end
    return 255, 255, 255, 0
  end)
  OrvixGEDropDownShadow(name, 1, 0, 0, c[1], 1, rgb(0, 0, 0), 0)
  checkEqual(select(4, stored(name).px(2, 2)), c[2], "shadow alpha at opacity " .. c[1])
end

-- Drop shadow by alpha: an opaque picture keeps every pixel, the rows and
-- columns that the offsets leave without a drawing position included.
for _, o in ipairs({{5, 5}, {-5, -5}, {2, -3}}) do
  local name = "opaque" .. o[1] .. "_" .. o[2]
  src = member(name, 8, 8, function(x, y)
    local r, g, b = bmp.picture(x, y)
    return r, g, b, 255
  end)
  OrvixGEDropDownShadow(name, 1, o[1], o[2], 255, 2, rgb(0, 0, 0), 1)
  bmp.same(src, stored(name), true, "opaque picture under offsets " .. o[1] .. ", " .. o[2])
end
