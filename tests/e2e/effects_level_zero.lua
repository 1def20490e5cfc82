-- Twirl at level 0 leaves every pixel as it is: the member keeps its
-- picture (not a blank one).
local dir = args[1]

local function rgb(file)
  local p = assert(io.popen("/usr/bin/python3 -c \"from PIL import Image; import hashlib; " ..
                            "print(hashlib.md5(Image.open('" .. file .. "').convert('RGB').tobytes()).hexdigest())\""))
  local out = p:read("a")
  p:close()
  return (out:gsub("%s+$", ""))
end

local png = dir .. "/in.png"
checkEqual(os.execute("convert -size 16x12 gradient:red-blue '" .. png .. "'"), true, "convert")
for _, call in ipairs({{"twirl", function() OrvixGETwirl("pic", "", 0) end}}) do
  newBitmapMember("pic")
  checkEqual(OrvixGIOLoad(png, "pic", "", 1), 0, "load")
  local before = dir .. "/before.bmp"
  exportImage("pic", before)
  call[2]()
  local after = dir .. "/after-" .. call[1] .. ".bmp"
  exportImage("pic", after)
  checkEqual(rgb(after), rgb(before), call[1] .. " at level 0 keeps the picture")
end
