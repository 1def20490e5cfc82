-- Bit-field BMPs: the host takes exactly the masks the Xtras' platform can
-- read, so every member it accepts can be saved; what it refuses never
-- becomes a member.
local dir = args[1]

-- A 2x2 bit-field BMP with a 40-byte header and the masks after it.
local function bitfieldBmp(path, bits, r, g, b)
  local rowBytes = ((2 * bits + 31) // 32) * 4
  local pixels = string.rep(string.rep("\85", rowBytes), 2)
  local offset = 14 + 40 + 12
  writeFile(path, string.pack("<c2I4I2I2I4", "BM", offset + #pixels, 0, 0, offset) ..
            string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, 2, 2, 1, bits, 3, #pixels, 2835, 2835, 0, 0) ..
            string.pack("<I4I4I4", r, g, b) .. pixels)
end

local cases = {
  {"5-6-5", 16, 0xF800, 0x07E0, 0x001F, true},
  {"5-5-5", 16, 0x7C00, 0x03E0, 0x001F, true},
  {"8-8-8 in 32", 32, 0xFF0000, 0xFF00, 0xFF, true},
  {"10-10-10 in 32", 32, 0x3FF00000, 0xFFC00, 0x3FF, true},
  {"all ones", 32, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, false},
  {"red and green overlap", 16, 0xF800, 0x0FE0, 0x001F, false},
  {"a gap in blue", 16, 0xF800, 0x07E0, 0x0015, false},
  {"no green", 32, 0xFF0000, 0, 0xFF, false},
  {"beyond 16 bits", 16, 0x1F0000, 0x07E0, 0x001F, false},
}
for i, c in ipairs(cases) do
  local name, bits, r, g, b, good = table.unpack(c)
  local file = dir .. "/masks" .. i .. ".bmp"
  bitfieldBmp(file, bits, r, g, b)
  local ok, n = pcall(newBitmapMember, "m" .. i, file)
  checkEqual(ok, good, name .. ": the host " .. (good and "takes" or "refuses") .. " the image")
  if ok then
    for _, ext in ipairs({".bmp", ".png", ".jpg"}) do
      checkEqual(OrvixGIOSave(n, "", dir .. "/out" .. i .. ext), 0, name .. ": saved as " .. ext)
    end
    check(type(OrvixGIOSaveAndGetBinData(n, "", "x.png")) == "string", name .. ": encoded bytes")
  else
    checkEqual(memberInfo("m" .. i), nil, name .. ": no member made")
  end
end
