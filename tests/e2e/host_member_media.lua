-- The movie as OrvixGraphicIO sees it through the host: member lookups by
-- name and number, images handed back with their options, and what the host
-- keeps of them.
local dir = args[1]
check(OrvixGIOLoad, "OrvixGraphicIO is loaded")
check(os.execute("convert -size 10x6 gradient:red-blue -type truecolor BMP3:" .. shellQuote(dir .. "/a.bmp")), "convert")
check(os.execute("convert -size 4x3 xc:green -type truecolor BMP3:" .. shellQuote(dir .. "/b.bmp")), "convert")

checkEqual(newBitmapMember("pic", dir .. "/a.bmp"), 1, "member 1 of cast 1")
checkEqual(newCast("Two"), 2, "cast 2")
checkEqual(newBitmapMember("other", dir .. "/a.bmp", 2), 1, "member 1 of cast 2")
checkEqual(newBitmapMember("pic2", dir .. "/b.bmp", 2), 2, "member 2 of cast 2")

-- Lookups: a text cast must exist; a number selects the cast without a test.
checkEqual(OrvixGIOSave("other", "", dir .. "/o1.bmp"), 0, "by name with the empty cast name")
checkEqual(OrvixGIOSave("other", 0, dir .. "/o2.bmp"), 0, "by name with cast 0")
checkEqual(OrvixGIOSave("other", "Nope", dir .. "/o3.bmp"), -4, "a cast name that names no cast")
checkEqual(OrvixGIOSave("nobody", "", dir .. "/o4.bmp"), -5, "a member that is not there")
checkEqual(OrvixGIOSave(2, 2, dir .. "/o5.bmp"), 0, "by number in cast 2")
checkEqual(OrvixGIOSave(3, 2, dir .. "/o6.bmp"), -5, "a number cast 2 does not have")
checkEqual(OrvixGIOSave(1, 9, dir .. "/o7.bmp"), -5, "a cast number that is not there")
checkEqual(OrvixGIOSave(2, "Two", dir .. "/o8.bmp"), 0, "by number in a cast by name")
local p = io.popen("identify -format '%w %h' " .. shellQuote(dir .. "/o8.bmp"))
checkEqual(p:read("a"), "4 3", "member 2 of cast 2 was saved")
p:close()

-- Images handed back: the host keeps each with the options it came with.
checkEqual(memberInfo("pic").mediaSets, 0, "nothing stored yet")
checkEqual(OrvixGIOLoad(dir .. "/b.bmp", "pic", "", 0), 0, "load, white edges may be trimmed")
local info = memberInfo("pic")
checkEqual(info.mediaOptions, 1, "options without the flag")
checkEqual(info.mediaSets, 1, "one image stored")
checkEqual(info.width, 4, "the loaded picture's width")
checkEqual(OrvixGIOLoad(dir .. "/a.bmp", "pic", "", 1), 0, "load, white edges kept")
info = memberInfo("pic")
checkEqual(info.mediaOptions, 0x10001, "options with the flag")
checkEqual(info.width, 10, "the second picture's width")
checkEqual(OrvixGIOChangeImageFormat("pic", "", 8, 5), 0, "to 8 bits")
info = memberInfo("pic")
checkEqual(info.depth, 8, "the member now holds 8 bits")
checkEqual(info.mediaOptions, 0x10001, "a changed format keeps white edges")
checkEqual(info.mediaSets, 3, "three images stored")
checkEqual(OrvixGIOLoad(dir .. "/missing.bmp", "pic", "", 0), -1, "a missing file")
checkEqual(memberInfo("pic").mediaSets, 3, "a failed load stores nothing")

-- What the Xtra stored is what the host saves and exports.
movie.save(dir .. "/movie")
movie.open(dir .. "/movie")
checkEqual(memberInfo("pic").depth, 8, "8 bits after saving and opening")
exportImage("pic", dir .. "/pic.bmp")
-- 60 pixels fit an optimised palette: every one keeps its colour, near enough.
p = io.popen("compare -metric AE -fuzz 2% " .. shellQuote(dir .. "/a.bmp") .. " " ..
             shellQuote(dir .. "/pic.bmp") .. " null: 2>&1")
checkEqual(p:read("a"), "0", "the 8-bit picture keeps its source's colours")
p:close()
