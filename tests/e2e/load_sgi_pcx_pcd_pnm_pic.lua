-- SGI, PCX, Photo-CD, portable pixmap and Autodesk files through
-- OrvixGIOLoad: files of netpbm, ImageMagick and Pillow (and, where no tool
-- writes the format, of the readers' fixture generator) load into members
-- with the pixels the tools see; cut and damaged files answer -2 and leave
-- the member as it was.
local dir = args[1]
local SCRIPT = (os.getenv("ORVIX_SOURCE_DIR") or ".") .. "/tests/codecs/reader_fixtures.py"

-- A 2 by 2 BMP to start each member with.
local function writeBmp(path)
  local row = string.char(10, 20, 30, 40, 50, 60, 0, 0)
  writeFile(path, string.pack("<c2I4I2I2I4", "BM", 54 + 16, 0, 0, 54) ..
            string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, 2, 2, 1, 24, 0, 16, 2835, 2835, 0, 0) .. row .. row)
end
local start = dir .. "/start.bmp"
writeBmp(start)

local cases = {
  {"sgi", "np_rle_rgb", "sgi", 23, 13, 24},
  {"sgi", "im_rle_rgba", "sgi", 23, 13, 32},
  {"sgi", "gen_verb16_bw", "bw", 23, 13, 8},
  {"pcx", "np_4plane", "pcx", 23, 13, 4},
  -- Cut in half, these keep their pixels and lose only the palette at
  -- their end, which a file may lack: they are cut in their pixels.
  {"pcx", "pil_p", "pcx", 23, 13, 8, 0, 140},
  {"pcx", "gen_scr_offset", "scr", 23, 13, 8, 0, 140},
  {"pcd", "gen_o1", "pcd", 512, 768, 24, 2048},  -- the tag is what a pack begins with
  {"ppm", "np_p6", "ppm", 23, 13, 24},
  {"ppm", "plain_p2", "pgm", 23, 13, 8},
  {"ppm", "pil_p4", "pbm", 23, 13, 1},
  {"autodesk", "cel_7x40", "cel", 7, 40, 8},
}

for i, c in ipairs(cases) do
  local format, name, ext, w, h, depth, spoilAt, cutAt = table.unpack(c)
  spoilAt = spoilAt or 0
  local out, rc = run("/usr/bin/python3 '" .. SCRIPT .. "' " .. format .. " '" .. dir .. "' " .. name)
  checkEqual(rc, 0, "fixture " .. name .. ": " .. out)
  local file = dir .. "/" .. name .. "." .. ext
  local member = "m" .. i
  newBitmapMember(member, start)
  checkEqual(OrvixGIOLoad(file, member, "", 0), 0, "load " .. name)
  local mi = memberInfo(member)
  checkEqual(mi.width, w, name .. " width")
  checkEqual(mi.height, h, name .. " height")
  checkEqual(mi.depth, depth, name .. " depth")
  local bmp = dir .. "/" .. member .. ".bmp"
  exportImage(member, bmp)
  checkEqual(pillowDiff(bmp, dir .. "/" .. name .. ".png"), "0", name .. " pixels")

  -- Cut in half, and with the bytes that identify it spoiled: refused,
  -- member kept.
  local data = readFile(file)
  local before = memberInfo(member)
  local cut = dir .. "/cut_" .. name .. "." .. ext
  writeFile(cut, data:sub(1, cutAt or #data // 2))
  checkEqual(OrvixGIOLoad(cut, member, "", 0), -2, "cut " .. name)
  local spoilt = dir .. "/spoilt_" .. name .. "." .. ext
  writeFile(spoilt, data:sub(1, spoilAt) .. string.rep("\0", 8) .. data:sub(spoilAt + 9))
  checkEqual(OrvixGIOLoad(spoilt, member, "", 0), -2, "spoilt " .. name)
  local after = memberInfo(member)
  checkEqual(after.mediaSets, before.mediaSets, name .. ": no image stored by a failed load")
  checkEqual(after.bytes, before.bytes, name .. ": the member's image kept")
end

-- 4 GB (sparse) of zeros named as an SGI image: refused by its header, the
-- rest never read into memory.
newBitmapMember("zeros", start)
writeSparseFile(dir .. "/zeros.sgi", "", 4 * 1024 * 1048576)
checkRefusedByTheirHeaders({{"4 GB of zeros as .sgi", dir .. "/zeros.sgi"}}, "zeros", 64 * 1024)
