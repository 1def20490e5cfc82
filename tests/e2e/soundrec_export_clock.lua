-- On the virtual clock an export takes no clock time: its message pumps run
-- what is due but never move the clock to another member's next timer. Here
-- member b has a ten-minute time limit and member c records; member a's MP3
-- and Ogg exports leave the clock, b's limit and c's recording where the
-- script left them. Only the script's waits and a recorder's wait for its
-- stop move the clock.
local dir = args[1]
checkEqual(clockMode(), "virtual", "the clock")

local wav = dir .. "/tones.wav"
checkEqual(os.execute("sox -n -r 44100 -b 16 -c 2 '" .. wav .. "' synth 2 sine 440 sine 660"), true, "sox")
local a = newMember("OrvixSoundRec", "a")
checkEqual(a:LoadFromFile(wav), 1, "LoadFromFile")
newSprite(a)

local b = newMember("OrvixSoundRec", "b")
b.RecordTimeLimit = 600000
newSprite(b)
b:StartRecord()
local c = newMember("OrvixSoundRec", "c")
c:StartRecord()
wait(10)

local t0 = tickCount()
checkEqual(a:SaveRecordToMp3(dir .. "/a.mp3"), 1, "SaveRecordToMp3")
checkEqual(tickCount() - t0, 0, "clock time taken by the MP3 export")
checkEqual(a:SaveRecordToOgg(dir .. "/a.ogg"), 1, "SaveRecordToOgg")
checkEqual(tickCount() - t0, 0, "clock time taken by the Ogg export")
wait(10)

local progress, finished = 0, 0
for _, e in ipairs(events()) do
  if e.handler == "EncodeProgress" then progress = progress + 1 end
  if e.handler == "RecordFinished" then finished = finished + 1 end
end
check(progress > 2, "EncodeProgress events: " .. progress)
checkEqual(finished, 0, "RecordFinished events (b's limit is ten minutes away)")
checkEqual(b:GetStatus(), "Recording", "b")

-- c recorded 20 ms of script time, and goes on recording while its stop
-- finishes (the recorder's own wait: 500 ms).
c:Stop()
checkEqual(c:Length(), 520, "c's recording")
checkEqual(tickCount() - t0, 510, "the clock after c's stop")
