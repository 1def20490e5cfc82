-- A full disk: every whole-file writer (the Xtras' saves, SaveRecordToFile,
-- the host's exportImage and movie.save) fails and leaves the old file as it
-- was, with nothing half-written beside it. Needs a small tmpfs, so it runs
-- as root only; otherwise it is skipped (exit code 77) with the reason.
local dir = args[1]

local disk = dir .. "/disk"
os.execute("mkdir -p '" .. disk .. "'")
requireRoot()
mountSmallDisk(disk)

local ok, err = pcall(function()
  -- A picture bigger than what is left once the disk is full.
  local bmp = dir .. "/big.bmp"
  checkEqual(os.execute("convert -size 160x160 plasma:fractal -type TrueColor BMP3:'" .. bmp .. "'"), true, "convert")
  newBitmapMember("big", bmp)
  local wav = dir .. "/rec.wav"
  checkEqual(os.execute("sox -n -r 22050 -b 16 -c 1 '" .. wav .. "' synth 2 sine 440"), true, "sox")
  local m = newMember("OrvixSoundRec", "rec")
  checkEqual(m:LoadFromFile(wav), 1, "load the recording")

  local old = {}
  for _, name in ipairs({"a.png", "a.bmp", "a.tga", "a.wav", "export.bmp"}) do
    old[name] = string.rep(name, 10)
    writeFile(disk .. "/" .. name, old[name])
  end
  checkEqual(movie.save(disk .. "/movie"), true, "a movie saved while there is room")
  local memberFile = readFile(disk .. "/movie/1/1.bmp")
  check(memberFile and #memberFile > 70000, "the member file is whole")
  os.execute("dd if=/dev/zero of='" .. disk .. "/fill' bs=4096 2>/dev/null")

  for _, name in ipairs({"a.png", "a.bmp", "a.tga"}) do
    checkEqual(OrvixGIOSave("big", "", disk .. "/" .. name), -2, "save " .. name .. " on a full disk")
  end
  checkEqual(m:SaveRecordToFile(disk .. "/a.wav"), 0, "SaveRecordToFile on a full disk")
  check(not pcall(exportImage, "big", disk .. "/export.bmp"), "exportImage on a full disk")
  check(not pcall(movie.save, disk .. "/movie"), "movie.save on a full disk")

  for name, data in pairs(old) do checkEqual(readFile(disk .. "/" .. name), data, name .. " as it was") end
  checkEqual(readFile(disk .. "/movie/1/1.bmp"), memberFile, "the saved member file as it was")
  checkEqual(temporaryFilesIn(disk), "", "no temporary file left")
  checkEqual(temporaryFilesIn(disk .. "/movie/1"), "", "no temporary file left in the movie")
end)
run("umount '" .. disk .. "' 2>&1")
if not ok then error(err, 0) end
