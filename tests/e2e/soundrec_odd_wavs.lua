-- Odd and damaged PCM WAVs: LoadFromFile's answer and what Play then does
-- agree, because the recorder and the wave device read a file by one chunk
-- walk. A file that loads plays, with its own length; a refused one leaves
-- the recording and the state as they were.
local dir = args[1]

local function chunk(tag, body, pad)
  local c = tag .. string.pack("<I4", #body) .. body
  if #body % 2 == 1 and pad ~= false then c = c .. "\0" end
  return c
end
-- A format chunk: tag, channels, rate, bits, block align (the PCM one unless
-- given) and bytes after the 16 basic ones.
local function fmt(tag, ch, rate, bits, align, extra)
  align = align or ch * bits // 8
  return chunk("fmt ", string.pack("<I2I2I4I4I2I2", tag, ch, rate, rate * align, align, bits) .. (extra or ""))
end
local function riff(body, size)
  return "RIFF" .. string.pack("<I4", size or 4 + #body) .. "WAVE" .. body
end

-- 800 frames at 8000 Hz: 100 ms.
local mono16 = string.rep(string.pack("<i2i2", 1000, -1000), 400)
local mono8 = string.rep("\x40\xc0", 400) .. "\x40"  -- 801 frames: an odd chunk
local stereo8 = string.rep("\x40\xc0", 800)
local pcm = fmt(1, 1, 8000, 16)
local list = chunk("LIST", "INFOISFT\3\0\0\0ab\0")  -- odd: padded
local fact = chunk("fact", string.pack("<I4", 800))
local extensible = fmt(0xFFFE, 1, 8000, 16, nil,
                       string.pack("<I2I2I4I2", 22, 16, 4, 1) .. "\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71")

-- {name, file, loads, length in ms when it loads}
local cases = {
  {"canonical", riff(pcm .. chunk("data", mono16)), true, 100},
  {"data before fmt", riff(chunk("data", mono16) .. pcm), true, 100},
  {"RIFF size past the end", riff(pcm .. chunk("data", mono16), 100000), true, 100},
  {"RIFF size short of the chunks", riff(pcm .. chunk("data", mono16), 4), true, 100},
  {"LIST and fact before fmt", riff(list .. fact .. pcm .. chunk("data", mono16)), true, 100},
  {"fmt of 18 bytes", riff(fmt(1, 1, 8000, 16, nil, "\0\0") .. chunk("data", mono16)), true, 100},
  {"extensible PCM", riff(extensible .. fact .. chunk("data", mono16)), true, 100},
  {"odd data with its pad byte, LIST after", riff(fmt(1, 1, 8000, 8) .. chunk("data", mono8) .. list), true, 100},
  {"odd data without the last pad byte", riff(fmt(1, 1, 8000, 8) .. chunk("data", mono8, false)), true, 100},
  {"bytes after the data", riff(pcm .. chunk("data", mono16)) .. "trailing junk", true, 100},
  {"8-bit stereo", riff(fmt(1, 2, 8000, 8) .. chunk("data", stereo8)), true, 100},
  {"no fmt", riff(list .. chunk("data", mono16)), false},
  {"fmt of 14 bytes", riff(chunk("fmt ", pcm:sub(9, 22)) .. chunk("data", mono16)), false},
  {"no channels", riff(fmt(1, 0, 8000, 16, 2) .. chunk("data", mono16)), false},
  {"block align 0", riff(fmt(1, 1, 8000, 16, 0) .. chunk("data", mono16)), false},
  {"no data", riff(pcm .. list), false},
  {"data cut short", riff(pcm .. chunk("data", mono16)):sub(1, 1000), false},
  {"LIST claims more than the file", riff(pcm .. "LIST" .. string.pack("<I4", 5000) .. chunk("data", mono16)), false},
  {"24-bit", riff(fmt(1, 1, 8000, 24) .. chunk("data", mono16:sub(1, 1200))), false},
  {"three channels", riff(fmt(1, 3, 8000, 16) .. chunk("data", mono16:sub(1, 1200))), true, 25},
  {"block align not the frame's", riff(fmt(1, 1, 8000, 16, 4) .. chunk("data", mono16)), false},
  {"rate 0", riff(fmt(1, 1, 0, 16) .. chunk("data", mono16)), false},
}

local good = dir .. "/good.wav"
writeFile(good, riff(fmt(1, 1, 8000, 16) .. chunk("data", string.rep(mono16, 5))))  -- 500 ms
local m = newMember("OrvixSoundRec", "rec")
for _, c in ipairs(cases) do
  local name, loads = c[1], c[3]
  checkEqual(m:LoadFromFile(good), 1, name .. ": the good file first")
  local file = dir .. "/odd.wav"
  writeFile(file, c[2])
  checkEqual(m:LoadFromFile(file), loads and 1 or 0, name .. ": LoadFromFile")
  checkEqual(m:Length(), loads and c[4] or 500, name .. ": the recording's length")
  checkEqual(m:GetStatus(), "Stopped", name .. ": the state after the load")
  -- What loaded plays; a refused file left the good recording, which plays.
  m:Play()
  checkEqual(m:GetStatus(), "Playing", name .. ": Play")
  m:Stop()
end
