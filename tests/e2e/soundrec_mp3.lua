-- OrvixSoundRec's MP3 export through the host: a sox WAV loaded and exported
-- at 320 kbit/s, EncodeProgress rising to 100 on the sprite, the
-- authoring-mode lines, the file read by ffprobe and decoded by lame; a
-- 22050 Hz file refused with its reason.
local dir = args[1]

local m = newMember("OrvixSoundRec", "rec")
local s = newSprite(m)
setAuthoring(true)

local wav = dir .. "/tones.wav"
checkEqual(os.execute("sox -n -r 44100 -b 16 -c 2 '" .. wav .. "' synth 1 sine 440 sine 660"), true, "sox")
checkEqual(m:LoadFromFile(wav), 1, "LoadFromFile")
local mp3 = dir .. "/tones.mp3"
writeFile(mp3, "old")
local before = #messages()
checkEqual(m:SaveRecordToMp3Ex(mp3, 320, "high"), 1, "SaveRecordToMp3Ex")

local lines = {}
for i = before + 1, #messages() do lines[#lines + 1] = messages()[i] end
checkEqual(table.concat(lines, "|"), "Lame_enc.dll found\n|Calling dll to encode mp3\n|mp3 finished\n", "lines")

local last, rising, count = -1, true, 0
for _, e in ipairs(events()) do
  if e.handler == "EncodeProgress" then
    checkEqual(e.sprite, s.number, "the event's sprite")
    rising = rising and e.args[1] >= last
    last = e.args[1]
    count = count + 1
  end
end
check(count > 1 and rising, "EncodeProgress rises over " .. count .. " chunks")
checkEqual(last, 100, "the last EncodeProgress")

checkEqual(run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 '"
               .. mp3 .. "' 2>&1"), "mp3,44100,2,320000", "ffprobe")
local decoded = dir .. "/decoded.wav"
checkEqual(os.execute("lame --quiet --decode '" .. mp3 .. "' '" .. decoded .. "'"), true, "lame --decode")
local samples = tonumber((run("soxi -s '" .. decoded .. "' 2>&1")))
check(samples >= 44100 and samples <= 44100 + 3 * 1152, "decoded length " .. tostring(samples))

-- The file's own format decides: 22050 Hz is refused whatever the member says.
m.AudioFrequency = "44100"
local slow = dir .. "/slow.wav"
checkEqual(os.execute("sox -n -r 22050 -b 16 -c 1 '" .. slow .. "' synth 0.5 sine 440"), true, "sox")
checkEqual(m:LoadFromFile(slow), 1, "LoadFromFile")
before = #messages()
checkEqual(m:SaveRecordToMp3(dir .. "/slow.mp3"), 0, "a 22050 Hz export")
lines = {}
for i = before + 1, #messages() do lines[#lines + 1] = messages()[i] end
checkEqual(table.concat(lines, "|"), "Save to Mp3 failed|record must be 44100 hz\n", "lines")
check(io.open(dir .. "/slow.mp3") == nil, "no file for a refused export")
