-- OrvixSoundRec's Ogg Vorbis export through the host: a recording and a sox
-- IMA ADPCM file exported, EncodeProgress rising to 100 on the sprite, the
-- authoring-mode lines, the files checked by ogginfo and decoded by oggdec;
-- a failed export answers 0 and leaves the old file.
local dir = args[1]

local function progress(from)
  local values = {}
  local all = events()
  for i = from + 1, #all do
    if all[i].handler == "EncodeProgress" then values[#values + 1] = all[i].args[1] end
  end
  return values
end

local m = newMember("OrvixSoundRec", "rec")
local s = newSprite(m)
setAuthoring(true)

-- A recording of the tone input, 44100 Hz stereo.
setSoundInput{type = "tone", frequency = 1000}
m.AudioFrequency = "44100"
m.AudioChannel = "stereo"
m:StartRecord()
wait(1000)
m:Stop()
wait(600)                     -- the stop delay ends the recording
local ogg = dir .. "/rec.ogg"
local before, seen = #messages(), #events()
checkEqual(m:SaveRecordToOgg(ogg), 1, "SaveRecordToOgg of a recording")
local lines = {}
for i = before + 1, #messages() do lines[#lines + 1] = messages()[i] end
checkEqual(table.concat(lines, "|"), "Calling dll to encode Ogg Vorbis\n|Ogg finished\n", "lines")
local values = progress(seen)
check(#values > 3, "EncodeProgress for every few blocks: " .. #values)
for i = 2, #values do check(values[i] > values[i - 1], "rising: " .. table.concat(values, ",")) end
checkEqual(values[#values], 100, "the last EncodeProgress")
checkEqual(os.execute("ogginfo -q '" .. ogg .. "' >/dev/null"), true, "ogginfo")
local decoded = dir .. "/rec.wav"
checkEqual(os.execute("oggdec -Q -o '" .. decoded .. "' '" .. ogg .. "'"), true, "oggdec")
checkEqual(run("soxi -r '" .. decoded .. "' 2>&1") .. " " .. run("soxi -c '" .. decoded .. "' 2>&1"), "44100 2", "format")
local recorded = tonumber((run("soxi -s '" .. decoded .. "' 2>&1")))
check(recorded >= 44100 and recorded <= 44100 * 2, "decoded length " .. tostring(recorded))

-- A compressed WAV file loaded into the member.
local adpcm = dir .. "/tone.wav"
checkEqual(os.execute("sox -n -r 22050 -c 1 -e ima-adpcm '" .. adpcm .. "' synth 1 sine 440"), true, "sox")
checkEqual(m:LoadFromFile(adpcm), 1, "LoadFromFile")
local ogg2 = dir .. "/tone.ogg"
checkEqual(m:SaveRecordToOggEx(ogg2, 64000), 1, "SaveRecordToOggEx of IMA ADPCM")
local decoded2 = dir .. "/tone_decoded.wav"
checkEqual(os.execute("oggdec -Q -o '" .. decoded2 .. "' '" .. ogg2 .. "'"), true, "oggdec")
local samples = tonumber((run("soxi -s '" .. decoded2 .. "' 2>&1")))
check(samples >= 22050 - 2048 and samples <= 22050 + 2048, "decoded length " .. tostring(samples))

-- Failures answer 0: a target that cannot be made, and a three-channel file,
-- which the encoder cannot take and which leaves the old target as it was.
checkEqual(m:SaveRecordToOgg(dir .. "/no/such/dir/x.ogg"), 0, "an unwritable target")
checkEqual(messages()[#messages()], "Error encoding Ogg Vorbis\n", "the error line")
local three = dir .. "/three.wav"
checkEqual(os.execute("sox -n -r 8000 -c 3 -b 16 '" .. three .. "' synth 0.3 sine 440"), true, "sox")
checkEqual(m:LoadFromFile(three), 1, "LoadFromFile")
local kept = dir .. "/kept.ogg"
writeFile(kept, "old")
checkEqual(m:SaveRecordToOgg(kept), 0, "three channels")
checkEqual(readFile(kept), "old", "the old file")
