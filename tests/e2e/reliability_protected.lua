-- A save onto a file that the saving user may not write: every whole-file
-- writer (OrvixGIOSave, SaveRecordToFile, the MP3 and Ogg exports,
-- exportImage, movie.save) answers its own error result and leaves the file
-- as it was, as a plain write is refused, although the folder would let the
-- new file be renamed over it. Root may write every file, so as root the
-- checks run in a second host as the user nobody, with files of root among
-- the targets; as anyone else they run here, on the user's own files only.
local dir, role = args[1], args[2]
local NOBODY = "65534"

-- Each writer with the file name it saves to and what it answers.
local m
local writers = {
  {file = "save.png", want = -2, ok = 0, call = function(t) return OrvixGIOSave("pic", "", t) end},
  {file = "save.bmp", want = -2, ok = 0, call = function(t) return OrvixGIOSave("pic", "", t) end},
  {file = "save.tga", want = -2, ok = 0, call = function(t) return OrvixGIOSave("pic", "", t) end},
  {file = "rec.wav", want = 0, ok = 1, call = function(t) return m:SaveRecordToFile(t) end},
  {file = "rec.mp3", want = 0, ok = 1, call = function(t) return m:SaveRecordToMp3(t) end},
  {file = "recex.mp3", want = 0, ok = 1, call = function(t) return m:SaveRecordToMp3Ex(t, 64, "LOW") end},
  {file = "rec.ogg", want = 0, ok = 1, call = function(t) return m:SaveRecordToOgg(t) end},
  {file = "recex.ogg", want = 0, ok = 1, call = function(t) return m:SaveRecordToOggEx(t, 64000) end},
  {file = "export.bmp", want = false, ok = true, call = function(t) return (pcall(exportImage, "pic", t)) end},
  -- A movie folder whose list of casts is protected.
  {file = "movie", inside = "movie.txt", want = false, ok = true,
   call = function(t) return (pcall(movie.save, t)) end},
}

-- The file a writer's save must leave alone: the target itself, or the
-- protected file inside a target folder.
local function protected(w, name)
  return w.inside and name .. "/" .. w.inside or name
end

local function writeWav(path, rate, frames)
  local samples = {}
  for i = 0, frames - 1 do
    samples[#samples + 1] = string.pack("<i2", math.floor(8000 * math.sin(i * 2 * math.pi * 440 / rate)))
  end
  local data = table.concat(samples)
  writeFile(path, string.pack("<c4I4c4c4I4I2I2I4I4I2I2c4I4", "RIFF", 36 + #data, "WAVE", "fmt ", 16, 1, 1,
                              rate, rate * 2, 2, 16, "data", #data) .. data)
end

-- The checks, in the folder work; theirs: whether files of another user
-- ("theirs-" and the writer's file name) are there too.
local function body(work, theirs)
  writeBmp24(work .. "/pic.bmp", 4, 3, function(x, y) return 40 * x, 60 * y, 200 end)
  newBitmapMember("pic", work .. "/pic.bmp")
  writeWav(work .. "/tone.wav", 44100, 4410)
  m = newMember("OrvixSoundRec", "rec")
  checkEqual(m:LoadFromFile(work .. "/tone.wav"), 1, "the recording loads")

  local owners = {"mine"}
  if theirs then owners[2] = "theirs" end
  for _, w in ipairs(writers) do
    local mine = work .. "/mine-" .. w.file
    if w.inside then os.execute("mkdir -p " .. shellQuote(mine)) end
    writeFile(protected(w, mine), "mine")
    sh("chmod 444 " .. shellQuote(protected(w, mine)))
    for _, owner in ipairs(owners) do
      local target = work .. "/" .. owner .. "-" .. w.file
      local file = protected(w, target)
      check(io.open(file, "ab") == nil, "a plain write to " .. file .. " is refused")
      local mode = run("stat -c %a " .. shellQuote(file) .. " 2>&1")
      checkEqual(w.call(target), w.want, w.file .. " onto the protected file of " .. owner)
      checkEqual(readFile(file), owner, w.file .. ": the file of " .. owner .. " is untouched")
      checkEqual(run("stat -c %a " .. shellQuote(file) .. " 2>&1"), mode, w.file .. ": its mode too")
    end
    -- The refusal is the file's: beside it, a new file is saved.
    checkEqual(w.call(work .. "/new-" .. w.file), w.ok, w.file .. " onto a new file")
  end
  checkEqual(temporaryFilesIn(work), "", "no temporary file left")
  checkEqual(temporaryFilesIn(work .. "/mine-movie"), "", "no temporary file left in the movie")
end

if role == "inner" then
  body(dir, true)
  return
end

local work = dir .. "/work"
sh("mkdir -p " .. shellQuote(work))
if run("id -u 2>&1") ~= "0" then
  body(work, false)
  return
end

-- As root: the host, its Xtras and these scripts beside the checks, for a
-- user who may not reach the build's folders; the second host starts in
-- this folder and names everything from there.
local build, source = os.getenv("ORVIX_BUILD_DIR"), os.getenv("ORVIX_SOURCE_DIR")
local _, nosetpriv = run("command -v setpriv >/dev/null 2>&1")
if not build or not source or nosetpriv ~= 0 then
  skip("running as root, and without setpriv and the build's folders no other user can save")
end
local function place(from, to)
  local words = shellQuote(from) .. " " .. shellQuote(to)
  sh("ln -f " .. words .. " 2>/dev/null || cp " .. words)
end
sh("mkdir -p " .. shellQuote(dir .. "/bin/Xtras") .. " " .. shellQuote(dir .. "/tmp"))
place(build .. "/host/orvix-host", dir .. "/bin/orvix-host")
for _, x in ipairs({"OrvixGraphicIO.x32", "OrvixSoundRec.x32", "Lame_enc.dll"}) do
  place(build .. "/Xtras/" .. x, dir .. "/bin/Xtras/" .. x)
end
sh("cp " .. shellQuote(source .. "/tests/e2e/check.lua") .. " " .. shellQuote(args[0]) .. " " .. shellQuote(dir .. "/bin/"))
sh("chmod 755 " .. shellQuote(dir) .. " " .. shellQuote(dir .. "/bin") .. " " .. shellQuote(dir .. "/bin/Xtras"))
sh("chown " .. NOBODY .. ":" .. NOBODY .. " " .. shellQuote(work) .. " " .. shellQuote(dir .. "/tmp"))

-- Files of root in the folder of nobody, who may not write them: only the
-- folder would let them be replaced.
for _, w in ipairs(writers) do
  local target = work .. "/theirs-" .. w.file
  if w.inside then sh("mkdir -p " .. shellQuote(target) .. " && chown " .. NOBODY .. " " .. shellQuote(target)) end
  writeFile(protected(w, target), "theirs")
  sh("chmod 644 " .. shellQuote(protected(w, target)))
end

local script = args[0]:match("[^/]+$")
local out, status = run("cd " .. shellQuote(dir) .. " && TMPDIR=tmp setpriv --reuid=" .. NOBODY .. " --regid=" .. NOBODY
                        .. " --clear-groups bin/orvix-host --xtras bin/Xtras --prelude bin/check.lua bin/"
                        .. script .. " work inner 2>&1")
if status ~= 0 and out:find("setpriv: ", 1, true) == 1 then
  skip("running as root, and the user nobody cannot be taken on here: " .. out)
end
checkEqual(status, 0, "the checks as nobody: " .. out)
for _, w in ipairs(writers) do
  checkEqual(readFile(protected(w, work .. "/theirs-" .. w.file)), "theirs", "root's " .. w.file .. " as it was")
end
checkEqual(run("ls -A " .. shellQuote(dir .. "/tmp") .. " 2>&1"), "", "the recorder's folder is gone")
