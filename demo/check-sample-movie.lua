-- The sample movie as make-sample-movie draws it, judged by ImageMagick.
local dir = args[1]
local scratch = makeTempDir()
local function sh(cmd)
  local p = io.popen(cmd)
  local out = p:read("a")
  p:close()
  return (out:gsub("%s+$", ""))
end

movie.open(dir)
local casts = movie.casts()
checkEqual(#casts, 2, "two casts")
checkEqual(casts[1].name, "Internal", "cast 1")
checkEqual(casts[2].name, "Patterns", "cast 2")

local members = {
  {"gradient", 1, 256, 128, 24},
  {"colour bars", 1, 320, 180, 32},
  {"paletted", 1, 200, 150, 8},
  {"monochrome", 1, 128, 96, 1},
  {"stripes", 2, 64, 32, 4},
}
for i, m in ipairs(members) do
  local info = memberInfo(m[1])
  check(info, m[1] .. " is there")
  checkEqual(info.cast, m[2], m[1] .. " cast")
  checkEqual(info.width, m[3], m[1] .. " width")
  checkEqual(info.height, m[4], m[1] .. " height")
  checkEqual(info.depth, m[5], m[1] .. " depth")
  local file = scratch .. "/" .. i .. ".bmp"
  exportImage(m[1], file)
  checkEqual(sh("identify -format '%w %h' " .. shellQuote(file)), m[3] .. " " .. m[4], m[1] .. " read by ImageMagick")
end

-- "r,g,b" of one pixel, 0..255 each
local function pixel(i, x, y)
  local c = {}
  for _, ch in ipairs({"r", "g", "b"}) do
    c[#c + 1] = string.format("%%[fx:int(255*p{%d,%d}.%s+0.5)]", x, y, ch)
  end
  return sh(string.format("convert %s -alpha off -format '%s' info:", shellQuote(scratch .. "/" .. i .. ".bmp"),
                          table.concat(c, ",")))
end
local function colours(i)
  return tonumber(sh("identify -format '%k' " .. shellQuote(scratch .. "/" .. i .. ".bmp")))
end
-- gradient: red = x, green = 2y, blue = (x + 2y) / 2
checkEqual(pixel(1, 10, 20), "10,40,25", "gradient pixel")
checkEqual(pixel(1, 255, 0), "255,0,127", "gradient top right")
checkEqual(pixel(2, 20, 10), "255,255,255", "white bar")
checkEqual(pixel(2, 60, 10), "255,255,0", "yellow bar")
checkEqual(pixel(2, 300, 10), "0,0,0", "black bar")
checkEqual(pixel(2, 0, 170), "0,0,0", "ramp start")
checkEqual(pixel(2, 319, 170), "255,255,255", "ramp end")
check(colours(3) > 100, "the paletted picture uses many of its colours")
checkEqual(colours(4), 2, "monochrome colours")
checkEqual(pixel(4, 0, 0), "255,255,255", "checker corner")
checkEqual(pixel(4, 64, 48), "0,0,0", "inside the circle")
checkEqual(colours(5), 16, "stripes colours")
checkEqual(pixel(5, 60, 5), "255,255,255", "last stripe")
checkEqual(pixel(5, 33, 5), "128,128,128", "grey stripe")
os.execute("rm -rf " .. shellQuote(scratch))
