-- Compressed WAVs through the wave device: every encoding LoadFromFile
-- takes (the exports' converter reads it) the device opens, measures and
-- plays, decoded as the converter decodes it, with Position, Pause, Seek and
-- Resume as for PCM. What the device played is judged against ffmpeg's own
-- decoding of the same file. Fixtures are made here with sox and ffmpeg.
local dir = args[1]

local mono, stereo = dir .. "/mono.wav", dir .. "/stereo.wav"
checkEqual(os.execute("sox -n -r 8000 -b 16 -c 1 '" .. mono .. "' synth 0.5 sine 440 gain -3"), true, "sox mono")
checkEqual(os.execute("sox -n -r 8000 -b 16 -c 2 '" .. stereo .. "' synth 0.5 sine 440 sine 660 gain -3"), true,
           "sox stereo")

-- {name, tool, source, options}
local encodings = {
  {"IMA ADPCM", "sox", mono, "-e ima-adpcm -b 4"},
  {"IMA ADPCM stereo", "sox", stereo, "-e ima-adpcm -b 4"},
  {"MS ADPCM", "sox", mono, "-e ms-adpcm -b 4"},
  {"MS ADPCM stereo", "sox", stereo, "-e ms-adpcm -b 4"},
  {"A-law", "sox", mono, "-e a-law -b 8"},
  {"u-law", "sox", stereo, "-e u-law -b 8"},
  {"GSM 6.10", "sox", mono, "-e gsm-full-rate"},
  {"float", "sox", stereo, "-e floating-point -b 32"},
  {"extensible double", "ffmpeg", mono, "-c:a pcm_f64le"},
  {"PCM of three channels", "ffmpeg", mono, "-ac 3 -c:a pcm_s16le"},
}

-- Frames, channels and rate of what we played against ffmpeg's decoding;
-- the ADPCM decoders may round apart by a few steps, nothing more.
local JUDGE = [[
import subprocess, sys, wave
import numpy as np
played, source = sys.argv[1], sys.argv[2]
w = wave.open(played)
ch, rate = w.getnchannels(), w.getframerate()
ours = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(int)
raw = subprocess.run(['ffmpeg', '-loglevel', 'quiet', '-i', source, '-f', 's16le', '-acodec', 'pcm_s16le', '-'],
                     check=True, capture_output=True).stdout
theirs = np.frombuffer(raw, '<i2').astype(int)
info = subprocess.run(['ffprobe', '-v', 'quiet', '-show_entries', 'stream=channels,sample_rate', '-of', 'csv=p=0',
                       source], check=True, capture_output=True, text=True).stdout.split()[0].split(',')
ok = len(ours) == len(theirs) and [int(info[1]), int(info[0])] == [ch, rate] and \
     (len(ours) == 0 or np.abs(ours - theirs).max() <= 256) and np.abs(ours).max() > 10000
print(len(ours) // ch, ch, rate, 'same' if ok else 'different')
]]
local judge = dir .. "/judge.py"
writeFile(judge, JUDGE)

local m = newMember("OrvixSoundRec", "rec")
for i, e in ipairs(encodings) do
  local name = e[1]
  local file = dir .. "/" .. i .. ".wav"
  local make = e[2] == "sox" and string.format("sox '%s' %s -t wav '%s' 2>/dev/null", e[3], e[4], file)
               or string.format("ffmpeg -loglevel error -y -i '%s' %s '%s'", e[3], e[4], file)
  checkEqual(os.execute(make), true, name .. ": made by " .. e[2])
  checkEqual(m:LoadFromFile(file), 1, name .. ": LoadFromFile")
  -- Half a second, and at most one block more where the encoding fills its
  -- last block.
  local length = m:Length()
  check(length >= 500 and length <= 540, name .. ": the length " .. length)
  local played = dir .. "/played" .. i .. ".wav"
  setPlaybackFile(played)
  m:Play()
  checkEqual(m:GetStatus(), "Playing", name .. ": Play")
  wait(length + 300)
  checkEqual(m:GetStatus(), "Stopped", name .. ": the playback ended with the file")
  setPlaybackFile(nil)
  local frames, ch, rate, verdict = run("/usr/bin/python3 '" .. judge .. "' '" .. played .. "' '" .. file .. "' 2>&1")
                                        :match("^(%d+) (%d+) (%d+) (%a+)$")
  checkEqual(verdict, "same", name .. ": what played, as ffmpeg decodes the file")
  checkEqual(tonumber(frames) * 1000 // tonumber(rate), length, name .. ": the length is what played")
end

-- The transport on two of them, as on PCM.
for _, i in ipairs({1, 7}) do
  local name = encodings[i][1]
  checkEqual(m:LoadFromFile(dir .. "/" .. i .. ".wav"), 1, name .. ": loaded again")
  local length = m:Length()
  m:Play()
  wait(150)
  m:Pause()
  local at = m:Position()
  check(at >= 100 and at < length, name .. ": the position while playing " .. at)
  wait(100)
  checkEqual(m:Position(), at, name .. ": a pause holds the position")
  checkEqual(m:GetStatus(), "Playing", name .. ": paused is still playing")
  m:Seek(300)
  m:Resume()
  check(m:Position() >= 300, name .. ": Resume plays from the seek")
  wait(length)
  checkEqual(m:GetStatus(), "Stopped", name .. ": the playback ended")
end

-- An encoding the converter does not decode either stays refused, and the
-- recording stays: IMA ADPCM claiming 3 bits a sample.
local ima = readFile(dir .. "/1.wav")
local at = ima:find("fmt ", 1, true)
local bad = dir .. "/bad.wav"
writeFile(bad, ima:sub(1, at + 21) .. string.pack("<I2", 3) .. ima:sub(at + 24))
local kept = m:Length()
checkEqual(m:LoadFromFile(bad), 0, "IMA ADPCM of 3 bits: refused")
checkEqual(m:Length(), kept, "the recording stays")
