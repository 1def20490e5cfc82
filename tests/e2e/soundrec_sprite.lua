-- The OrvixSoundRec sprite through the command-line host: the README's
-- example, the files it draws as other tools read them, and the page.
local dir = args[1]
local m = newMember("OrvixSoundRec")
local s = newSprite(m, 150, 40)
checkEqual(clickSprite(s, 5, 10), false, "the record button")
checkEqual(m:GetStatus(), "Recording", "recording after the click")
local ok, dc = drawSprite(s, dir .. "/rec.bmp")
checkEqual(ok, true, "drawSprite")
checkEqual(dc.objectsKept, true, "the canvas's objects kept")
clickSprite(s, 40, 10, "right")
wait(600)
checkEqual(m:GetStatus(), "Stopped", "stopped by the stop button")
checkEqual(drawThumbnail(m, dir .. "/thumb.bmp"), true, "drawThumbnail")
local function identify(file)
  local p = assert(io.popen("identify -format '%wx%h %[pixel:p{0,0}]' '" .. file .. "' 2>/dev/null"))
  local out = p:read("a")
  p:close()
  return out
end
local rec = identify(dir .. "/rec.bmp")
if rec ~= "" then
  check(rec:match("^150x40 "), "the sprite's canvas: " .. rec)
  check(identify(dir .. "/thumb.bmp"):match("^80x60 "), "the thumbnail's canvas")
end
checkEqual(propertyPage(m).properties[1].comment, "channels", "the page's first property")
os.execute("rm -f '" .. dir .. "/rec.bmp' '" .. dir .. "/thumb.bmp'")
