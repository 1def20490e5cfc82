-- The tone and colour effects through the host on known pixels.
local here = (args[0] or arg[0]):match("(.*/)") or "./"
if not check then dofile(here .. "check.lua") end
local bmp = dofile(here .. "effects_bmp.lua")
local dir = args[1]  -- the scratch folder the test gives

local function member(name, w, h, pixel)
  local file = dir .. "/" .. name .. ".bmp"
  bmp.write(file, w, h, 32, pixel)
  return newBitmapMember(name, file)
end
local function px(name, x, y) return bmp.member(dir, name).px(x, y) end
local function rgba(name, x, y) return table.concat({px(name, x, y)}, ",") end

-- Black and white moves toward the grey (R + G + B) div 3 by Percent.
member("red", 1, 1, function() return 255, 0, 0, 77 end)
OrvixGEBlackAndWhite("red", 1, 100)
checkEqual(rgba("red", 0, 0), "85,84,84,77", "black and white 100 on red")
member("red50", 1, 1, function() return 255, 0, 0, 77 end)
OrvixGEBlackAndWhite("red50", 1, 50)
checkEqual(rgba("red50", 0, 0), "170,42,42,77", "black and white 50 on red")

-- Negative: 255 - c with alpha 0.
member("neg", 12, 7, bmp.picture)
OrvixGENegative("neg", 1)
local img = bmp.member(dir, "neg")
for y = 0, 6 do
  for x = 0, 11 do
    local r, g, b = bmp.picture(x, y)
    local r2, g2, b2, a2 = img.px(x, y)
    check(r2 == 255 - r and g2 == 255 - g and b2 == 255 - b and a2 == 0, "negative")
  end
end

-- Mirrors: MirrorV reverses each row, MirrorH turns the picture over.
member("mv", 7, 4, bmp.picture)
member("mh", 7, 4, bmp.picture)
OrvixGEMirrorV("mv", 1)
OrvixGEMirrorH("mh", 1)
local mv, mh = bmp.member(dir, "mv"), bmp.member(dir, "mh")
for y = 0, 3 do
  for x = 0, 6 do
    local want = table.concat({bmp.picture(x, y)}, ",")
    checkEqual(table.concat({mv.px(6 - x, y)}, ","), want, "MirrorV")
    checkEqual(table.concat({mh.px(x, 3 - y)}, ","), want, "MirrorH")
  end
end

-- Colour level multiplies by the colour over 256.
member("lvl", 1, 1, function() return 255, 1, 255, 42 end)
OrvixGEColorLevel("lvl", 1, rgb(255, 255, 255))
checkEqual(rgba("lvl", 0, 0), "254,0,254,42", "colour level white")

-- Hue shift: -240 degrees from red lands on green.
member("hue", 1, 1, function() return 255, 0, 0, 3 end)
OrvixGEHueShift("hue", 1, -240)
checkEqual(rgba("hue", 0, 0), "0,255,1,0", "hue shift -240 on red")

-- Colorize with Sat 255 keeps a mid grey bright in its hue.
member("col", 1, 1, function() return 128, 128, 128, 200 end)
OrvixGEColorize("col", 1, 0, 255)
local r, g, b, a = px("col", 0, 0)
checkEqual(r, 255, "colorize saturated red channel")
checkEqual(a, 0, "colorize alpha")

os.execute("rm -rf '" .. dir .. "'")
print("effects_tone: ok")
