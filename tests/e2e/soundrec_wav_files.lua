-- OrvixSoundRec with real files: a WAV made by sox loads and plays to its
-- end; a recording saved as WAV is read by sox and Python's wave module with
-- the recording's format and length.
local dir = args[1]

local m = newMember("OrvixSoundRec", "rec")
checkEqual(m:GetStatus(), "No sound", "new member")

-- A sox file: one second of a tone, 16 bits, mono.
local sine = dir .. "/sine.wav"
checkEqual(os.execute("sox -n -r 22050 -b 16 -c 1 '" .. sine .. "' synth 1 sine 440"), true, "sox")
checkEqual(m:LoadFromFile(sine), 1, "LoadFromFile")
checkEqual(m:GetStatus(), "Stopped", "loaded")
checkEqual(m:Length(), 1000, "length of the sox file")
local played = dir .. "/played.wav"
setPlaybackFile(played)
m:Play()
checkEqual(m:GetStatus(), "Playing", "playing")
wait(1300)
checkEqual(m:GetStatus(), "Stopped", "the playback ended with the file")
setPlaybackFile(nil)
checkEqual(run("soxi -s '" .. played .. "' 2>&1"), "22050", "every sample played")

-- A stereo recording at 11025 Hz, saved and judged by the tools.
setSoundInput{type = "tone", frequency = 500}
m.AudioFrequency = "11025"
m.AudioChannel = "stereo"
m:StartRecord()
wait(300)
local saved = dir .. "/saved.wav"
checkEqual(m:SaveRecordToFile(saved), 1, "SaveRecordToFile")
local length = m:Length()
check(length >= 800, "at least the recording and the stop delay: " .. length)
checkEqual(run("soxi -r '" .. saved .. "' 2>&1"), "11025", "sox: rate")
checkEqual(run("soxi -c '" .. saved .. "' 2>&1"), "2", "sox: channels")
checkEqual(run("soxi -b '" .. saved .. "' 2>&1"), "16", "sox: bits")
local params = run("python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); " ..
                   "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\" '" ..
                   saved .. "' 2>&1")
local ch, width, rate, frames = params:match("^(%d+) (%d+) (%d+) (%d+)$")
checkEqual(ch, "2", "wave: channels " .. params)
checkEqual(width, "2", "wave: width")
checkEqual(rate, "11025", "wave: rate")
checkEqual(tonumber(frames) * 1000 // 11025, length, "wave: frames match the length")
checkEqual(tonumber((run("soxi -s '" .. saved .. "' 2>&1"))), tonumber(frames), "sox: samples")

-- The saved copy loads into another member as it is.
local other = newMember("OrvixSoundRec", "other")
checkEqual(other:LoadFromFile(saved), 1, "LoadFromFile of our own file")
checkEqual(other:Length(), length, "same length")
checkEqual(other:SaveRecordToFile(saved), 1, "saved over the file it came from")
checkEqual(other:Length(), length, "still whole")
