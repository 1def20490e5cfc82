-- LoadFromFile takes only WAV files the device plays or the converter
-- reads: a damaged file answers 0 and the recording and the state stay as
-- they were. Play says "Playing" only when the device plays.
local dir = args[1]

local good = dir .. "/good.wav"
checkEqual(os.execute("sox -n -r 22050 -b 16 -c 1 '" .. good .. "' synth 0.5 sine 440"), true, "sox")
local m = newMember("OrvixSoundRec", "rec")
checkEqual(m:LoadFromFile(good), 1, "a good WAV loads")
checkEqual(m:Length(), 500, "its length")
checkEqual(m:GetStatus(), "Stopped", "loaded")

local data = readFile(good)
local damaged = {
  {"text", "this is not a sound"},
  {"empty", ""},
  {"RIFF header only", data:sub(1, 12)},
  {"cut inside the format chunk", data:sub(1, 30)},
  {"no data chunk", data:sub(1, 36)},
  {"cut inside the samples", data:sub(1, 44 + 100)},
  {"not WAVE", data:sub(1, 8) .. "AVI " .. data:sub(13)},
  {"an unknown encoding", data:sub(1, 20) .. string.pack("<I2", 0x55) .. data:sub(23)},
}
for _, d in ipairs(damaged) do
  local file = dir .. "/bad.wav"
  writeFile(file, d[2])
  checkEqual(m:LoadFromFile(file), 0, d[1] .. ": refused")
  checkEqual(m:Length(), 500, d[1] .. ": the recording stays")
  checkEqual(m:GetStatus(), "Stopped", d[1] .. ": the state stays")
end

-- Compressed WAVs are taken (the converter reads them for the exports).
for _, enc in ipairs({{"ima-adpcm", "-e ima-adpcm -b 4"}, {"ms-adpcm", "-e ms-adpcm -b 4"},
                      {"a-law", "-e a-law -b 8"}, {"u-law", "-e u-law -b 8"},
                      {"gsm", "-e gsm-full-rate -r 8000"}, {"float", "-e floating-point -b 32"}}) do
  local file = dir .. "/" .. enc[1] .. ".wav"
  checkEqual(os.execute("sox '" .. good .. "' " .. enc[2] .. " -t wav '" .. file .. "' 2>/dev/null"), true,
             "sox " .. enc[1])
  checkEqual(m:LoadFromFile(file), 1, enc[1] .. " loads")
end

-- A fresh member with nothing recorded does not claim to play.
local fresh = newMember("OrvixSoundRec", "fresh")
fresh:Play()
checkEqual(fresh:GetStatus(), "No sound", "Play without a recording changes nothing")
checkEqual(m:LoadFromFile(good), 1, "the good file again")
m:Play()
checkEqual(m:GetStatus(), "Playing", "a good recording plays")
m:Stop()
