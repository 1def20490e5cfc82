-- The Orvix demo: saves the sample movie's pictures through OrvixGraphicIO
-- as BMP files at several bit depths and as JPEG files, into args[1].
local out = assert(args[1], "usage: demo.lua OUTPUT-FOLDER")

local pictures = {}
print("The sample movie:")
for _, cast in ipairs(movie.casts()) do
  local n = 1
  while true do
    local info = memberInfo(n, cast.number)
    if not info then break end
    print(string.format("  cast %d \"%s\", member %d \"%s\": %dx%d, %d bits", cast.number,
                        cast.name, info.number, info.name, info.width, info.height, info.depth))
    pictures[#pictures + 1] = {name = info.name, cast = cast.name, file = info.name:gsub(" ", "-")}
    n = n + 1
  end
end

if not OrvixGIOSave then
  print("OrvixGraphicIO is not loaded: nothing to save.")
  return
end

local results = assert(io.open(out .. "/results.txt", "w"))
local function save(p, suffix, ext)
  local file = out .. "/" .. p.file .. suffix .. "." .. ext
  local code = OrvixGIOSave(p.name, p.cast, file)
  print(string.format("  OrvixGIOSave(\"%s\", \"%s\", \"%s\") = %s", p.name, p.cast,
                      file:match("[^/]*$"), tostring(code)))
  results:write(string.format("%s\t%s\t%s\n", file:match("[^/]*$"), tostring(code), p.name))
end

for _, depth in ipairs({32, 24, 16, 15, 8, 4, 1}) do
  print(string.format("BMP files at %d bits: OrvixGIOSetBitDepth(%d) = %s", depth, depth,
                      tostring(OrvixGIOSetBitDepth(depth))))
  for _, p in ipairs(pictures) do save(p, "-" .. depth, "bmp") end
end

print(string.format("JPEG files: OrvixGIOSetBitDepth(24) = %s", tostring(OrvixGIOSetBitDepth(24))))
for _, setting in ipairs({{90, 0, "-q90"}, {40, 0, "-q40"}, {75, 1, "-q75-progressive"}}) do
  print(string.format("OrvixGIOSetJpeg(%d, %d) = %s", setting[1], setting[2],
                      tostring(OrvixGIOSetJpeg(setting[1], setting[2]))))
  for _, p in ipairs(pictures) do save(p, setting[3], "jpg") end
end
OrvixGIOSetBitDepth(32)
results:close()
