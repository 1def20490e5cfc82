-- A recording whose stop cannot be saved because the temporary folder is
-- full: the member keeps the recording it had (or stays without one), and
-- authoring mode says why. The recorder's temporary folder becomes a small
-- tmpfs, so this runs as root only; otherwise it is skipped (exit code 77).
local dir = args[1]
requireRoot()

-- The members' temporary folder is found by a recording only this script
-- holds: a WAV file carrying the scratch folder's name.
local marker = "orvix-full-temp " .. dir
if #marker % 2 == 1 then marker = marker .. " " end  -- chunks are of even length
local wav = dir .. "/marker.wav"
writeFile(wav, "RIFF" .. string.pack("<I4", 4 + 24 + 8 + #marker + 8 + 2) .. "WAVE" ..
          "fmt " .. string.pack("<I4I2I2I4I4I2I2", 16, 1, 1, 8000, 16000, 2, 16) ..
          "LIST" .. string.pack("<I4", #marker) .. marker .. "data" .. string.pack("<I4", 2) .. "\0\0")
local m = newMember("OrvixSoundRec", "kept")
local fresh = newMember("OrvixSoundRec", "fresh")
checkEqual(m:LoadFromFile(wav), 1, "the marker loads")
local found = run("grep -l -F '" .. marker .. "' \"${TMPDIR:-/tmp}\"/orvix-sound-*/Temp*.wav 2>/dev/null")
local temp = found:match("^(.*)/[^/]*$")
check(temp and not found:find("\n"), "the members' temporary folder: " .. found)
mountSmallDisk(temp)

local ok, err = pcall(function()
  setAuthoring(true)
  -- A first take while there is room.
  m:StartRecord()
  wait(1000)
  m:Stop()
  local length = m:Length()
  check(length >= 1450, "the first take is saved: " .. length)
  checkEqual(fresh:GetStatus(), "No sound", "the other member has nothing yet")
  os.execute("dd if=/dev/zero of='" .. temp .. "/fill' bs=4096 2>/dev/null")

  -- {member, its name, status afterwards, length afterwards}
  for _, c in ipairs({{m, "kept", "Stopped", length}, {fresh, "fresh", "No sound", 0}}) do
    local member, name = c[1], c[2]
    local before = #messages()
    member:StartRecord()
    wait(500)
    member:Stop()
    wait(600)
    checkEqual(member:GetStatus(), c[3], name .. ": the status after the failed save")
    checkEqual(member:Length(), c[4], name .. ": the length after the failed save")
    local said = table.concat(messages(), "", before + 1)
    check(said:find("The recording could not be saved", 1, true), name .. ": the reason: " .. said)
    check(said:find(c[4] > 0 and "The previous recording is kept" or "There is no recording", 1, true),
          name .. ": what is left: " .. said)
  end
  checkEqual(run("ls -A '" .. temp .. "' | grep -v -c -x -e fill -e 'Temp[0-9A-F]*\\.wav' || true"), "0",
             "nothing half-written left in the temporary folder")
end)
setAuthoring(false)
os.remove(temp .. "/fill")
run("umount '" .. temp .. "' 2>&1")
if not ok then error(err, 0) end
