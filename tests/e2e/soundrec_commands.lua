-- Every OrvixSoundRec command through the host: argument checks and results.
local dir = args[1]
local m = newMember("OrvixSoundRec")

-- Commands that are no commands: properties and events.
for _, name in ipairs{"AudioFrequency", "LeftVolume", "RecordTimeLimit", "RecordFinished", "Bogus"} do
  local r, handled = m:call(name)
  checkEqual(handled, false, name .. " as a command")
  checkEqual(r, nil, name .. " result")
end

checkEqual(m:SaveRecordToFile(), 0, "SaveRecordToFile without a path")
checkEqual(m:SaveRecordToFile(dir .. "/x.wav"), 0, "SaveRecordToFile before any recording")
checkEqual(m:LoadFromFile(), 0, "LoadFromFile without a path")
checkEqual(m:LoadFromFile(dir .. "/missing.wav"), 0, "LoadFromFile of a missing file")

m:Seek("2000")
checkEqual(m:Position(), 0, "Seek with a text")
m:Seek(2000, 1)
checkEqual(m:Position(), 0, "Seek with two integers")
m:Seek(1500)
checkEqual(m:Position(), 1500, "Seek with one integer")

for _, form in ipairs{
  {"SaveRecordToMp3", {dir .. "/a.mp3"}}, {"SaveRecordToMp3", {dir .. "/a.mp3", 128}},
  {"SaveRecordToMp3Ex", {dir .. "/a.mp3", 128, "NORMAL"}}, {"SaveRecordToOgg", {dir .. "/a.ogg"}},
  {"SaveRecordToOggEx", {dir .. "/a.ogg", 64000}}, {"SaveRecordToOgg", {5}}} do
  local r, handled = m:call(form[1], table.unpack(form[2]))
  checkEqual(handled, true, form[1] .. " handled")
  checkEqual(r, 0, form[1] .. " with " .. #form[2] .. " arguments")
end

local r, handled = m:GetRecordVolume()
checkEqual(handled, true, "GetRecordVolume without a name is handled")
checkEqual(r, nil, "and answers nothing")
checkEqual(m:SetRecordVolume("Line In"), nil, "SetRecordVolume with one argument")
m:SetRecordVolume("Line In", 60)
checkEqual(m:GetRecordVolume("Line In"), 59, "record volume")
checkEqual(m:GetDevices(), '["Microphone","Line In","CD Audio"]', "GetDevices")
setMixers({})
local empty = newMember("OrvixSoundRec")
checkEqual(empty:GetDevices(), "[]", "GetDevices without record lines")
setMixers()

m:ShowMixer()
m:ShowRecordMixer()
local starts = programStarts()
checkEqual(#starts, 2, "two program starts")
checkEqual(starts[1].commandLine, "sndvol32.exe", "volume control")
checkEqual(starts[2].commandLine, "sndvol32.exe -R", "record view")
checkEqual(starts[2].show, 5, "shown normally")

-- A configured program is started, without a shell.
setProgram("sndvol32.exe", "/bin/true")
m:call("ShowMixer")
setProgram("sndvol32.exe", nil)
checkEqual(programStarts()[3].program, "/bin/true", "mapped program")

-- Volumes.
m.LeftVolume = 50
checkEqual(m.LeftVolume, 49, "left volume reads one lower")
checkEqual(m.RightVolume, 100, "right volume kept")
local left, right = waveOutVolume()
checkEqual(right, 65535, "the right word is untouched")

m.RecordTimeLimit = 5000
m.AudioFrequency = "8000"
m:StartRecord()
wait(100)
checkEqual(m:GetStatus(), "Recording", "recording")
m:Reset()
checkEqual(m:GetStatus(), "No sound", "after Reset")
checkEqual(m.RecordTimeLimit, 0, "limit cleared")
checkEqual(m.AudioFrequency, "8000", "format kept")
checkEqual(m:Position(), 0, "seek cleared")
