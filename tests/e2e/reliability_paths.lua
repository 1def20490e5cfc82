-- File names as the system must take them: a NUL byte in any path refuses
-- the call before a file is opened (the MP3 and Ogg exports before they
-- encode); names of 255 bytes save; a save keeps an existing file's mode
-- and writes through a symbolic link; a JPEG whose scan data is missing
-- fails to load.
local dir = args[1]

-- A 4x3 24-bit picture, its member, and a WAV file.
local bmp = dir .. "/pic.bmp"
sh("convert -size 4x3 xc:'#336699' -type TrueColor BMP3:'" .. bmp .. "'")
newBitmapMember("pic", bmp)
local before = memberInfo("pic")
local wav = dir .. "/good.wav"
sh("sox -n -r 22050 -b 16 -c 1 '" .. wav .. "' synth 0.2 sine 440")
local m = newMember("OrvixSoundRec", "rec")
checkEqual(m:LoadFromFile(wav), 1, "a good WAV loads")

-- NUL bytes: the part before the NUL names a file that must stay untouched.
local victim = dir .. "/victim"
writeFile(victim, "keep me")
for _, ext in ipairs({".bmp", ".png", ".jpg", ".tif", ".tga"}) do
  checkEqual(OrvixGIOSave("pic", "", victim .. "\0" .. ext), -2, "save to a name with NUL" .. ext)
  local got = OrvixGIOSaveAndGetBinData("pic", "", "x\0" .. ext)
  checkEqual(got, -2, "bytes for a name with NUL" .. ext)
end
checkEqual(OrvixGIOLoad(bmp .. "\0.txt", "pic", "", 0), -2, "load from a name with NUL")
checkEqual(m:SaveRecordToFile(victim .. "\0.wav"), 0, "SaveRecordToFile with NUL")
checkEqual(m:LoadFromFile(wav .. "\0.txt"), 0, "LoadFromFile with NUL")
-- The exports, of a recording they can encode: refused before anything is
-- encoded (no progress reaches the sprite).
local tone = dir .. "/tone.wav"
sh("sox -n -r 44100 -b 16 -c 1 '" .. tone .. "' synth 0.1 sine 440")
local exporter = newMember("OrvixSoundRec", "exporter")
newSprite(exporter)
checkEqual(exporter:LoadFromFile(tone), 1, "a 44100 Hz WAV loads")
local seen = #events()
for _, export in ipairs({
  {"SaveRecordToMp3", ".mp3", function(p) return exporter:SaveRecordToMp3(p) end},
  {"SaveRecordToMp3Ex", ".mp3", function(p) return exporter:SaveRecordToMp3Ex(p, 128, "NORMAL") end},
  {"SaveRecordToOgg", ".ogg", function(p) return exporter:SaveRecordToOgg(p) end},
  {"SaveRecordToOggEx", ".ogg", function(p) return exporter:SaveRecordToOggEx(p, 128000) end},
}) do
  checkEqual(export[3](victim .. "\0" .. export[2]), 0, export[1] .. " with NUL")
end
checkEqual(#events(), seen, "nothing encoded for a name with NUL")
checkEqual(readFile(victim), "keep me", "the file before the NUL is untouched")
checkEqual(memberInfo("pic").bytes, before.bytes, "the member is unchanged")
check(not pcall(exportImage, "pic", victim .. "\0.bmp"), "exportImage refuses a NUL")
check(not pcall(newBitmapMember, "n", bmp .. "\0.x"), "newBitmapMember refuses a NUL")
check(not pcall(movie.save, dir .. "/mv\0x"), "movie.save refuses a NUL")
check(not pcall(movie.open, dir .. "/mv\0x"), "movie.open refuses a NUL")
checkEqual(setScreenImage(bmp .. "\0.x"), nil, "setScreenImage refuses a NUL")
checkEqual(readFile(victim), "keep me", "still untouched")
check(readFile(dir .. "/mv") == nil, "no folder made for the cut name")

-- A name of 255 bytes, the longest a folder entry can have.
local long = dir .. "/" .. string.rep("n", 251)
for _, ext in ipairs({".bmp", ".png", ".jpg"}) do
  checkEqual(OrvixGIOSave("pic", "", long .. ext), 0, "save to a 255-byte name " .. ext)
  check(#(readFile(long .. ext) or "") > 0, "the file is there " .. ext)
end
checkEqual(m:SaveRecordToFile(long .. ".wav"), 1, "SaveRecordToFile to a 255-byte name")
checkEqual(readFile(long .. ".wav"), readFile(wav), "the recording copied whole")
checkEqual(exportImage("pic", long .. ".dib"), true, "exportImage to a 255-byte name")
checkEqual(temporaryFilesIn(dir), "", "no temporary file left")

-- The mode of an existing file stays; a symbolic link is written through.
local private = dir .. "/private.png"
writeFile(private, "old")
sh("chmod 600 '" .. private .. "'")
checkEqual(OrvixGIOSave("pic", "", private), 0, "save over a 0600 file")
checkEqual(run("stat -c %a '" .. private .. "' 2>&1"), "600", "the mode is kept")
local recPrivate = dir .. "/private.wav"
writeFile(recPrivate, "old")
sh("chmod 640 '" .. recPrivate .. "'")
checkEqual(m:SaveRecordToFile(recPrivate), 1, "SaveRecordToFile over a 0640 file")
checkEqual(run("stat -c %a '" .. recPrivate .. "' 2>&1"), "640", "the recording's mode is kept")

sh("mkdir -p '" .. dir .. "/real'")
local target = dir .. "/real/target.png"
writeFile(target, "old")
local link = dir .. "/link.png"
sh("ln -sf real/target.png '" .. link .. "'")
checkEqual(OrvixGIOSave("pic", "", link), 0, "save through a link")
checkEqual(run("stat -c %F '" .. link .. "' 2>&1"), "symbolic link", "the link stays a link")
checkEqual(readFile(target):sub(2, 4), "PNG", "the link's target has the new file")
local dangling = dir .. "/dangling.bmp"
sh("ln -sf real/new.bmp '" .. dangling .. "'")
checkEqual(exportImage("pic", dangling), true, "exportImage through a dangling link")
checkEqual(run("stat -c %F '" .. dangling .. "' 2>&1"), "symbolic link", "the dangling link stays")
checkEqual(readFile(dir .. "/real/new.bmp"):sub(1, 2), "BM", "and its target is made")

-- A JPEG whose scan data is gone (the end-of-image marker right after the
-- scan header) must not load as a grey picture.
local jpg = dir .. "/scan.jpg"
sh("convert -size 16x16 gradient:red-blue '" .. jpg .. "'")
local data = readFile(jpg)
local sos = data:find("\255\218", 1, true)
check(sos, "the JPEG has a scan")
local len = data:byte(sos + 2) * 256 + data:byte(sos + 3)
local cut = dir .. "/noscan.jpg"
writeFile(cut, data:sub(1, sos + 1 + len) .. "\255\217")
checkEqual(OrvixGIOLoad(jpg, "pic", "", 1), 0, "the whole JPEG loads")
local loaded = memberInfo("pic")
checkEqual(OrvixGIOLoad(cut, "pic", "", 1), -2, "the JPEG without scan data fails")
checkEqual(memberInfo("pic").bytes, loaded.bytes, "and the member keeps its image")
