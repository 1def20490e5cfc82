-- The half second after a stop request: the device still records the take
-- and the stop timer saves it. StartRecord and Play then do nothing, from a
-- script and from the sprite's buttons alike, so the take is saved whole;
-- a script that wants a new take waits for the stop.
local m = newMember("OrvixSoundRec", "rec")
local s = newSprite(m, 96, 32)

-- {name, what is done 100 ms after the stop}
local cases = {
  {"StartRecord", function() m:StartRecord() end},
  {"Play", function() m:Play() end},
  {"the record button", function() clickSprite(s, 5, 10) end},
  {"the play button", function() clickSprite(s, 70, 10) end},
}
for _, c in ipairs(cases) do
  local name = c[1]
  m:StartRecord()
  wait(1000)
  m:Stop()
  wait(100)
  c[2]()
  checkEqual(m:GetStatus(), "Recording", name .. ": the stop still finishes")
  wait(600)
  checkEqual(m:GetStatus(), "Stopped", name .. ": nothing new started")
  -- The take runs until the stop timer: a second and the half second after
  -- the request, not cut at the click.
  local length = m:Length()
  check(length >= 1450, name .. ": the take is whole: " .. length)
end

-- After the stop has finished, a new take starts as always.
m:StartRecord()
wait(1000)
m:Stop()
checkEqual(m:Length() >= 1450, true, "Length waits for the stop")
m:StartRecord()
checkEqual(m:GetStatus(), "Recording", "a new take once the stop is done")
m:Stop()
wait(600)
