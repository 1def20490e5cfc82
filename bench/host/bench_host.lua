-- The image calls end to end through orvix-host, beside references timed in
-- the same run on the same pictures. Prints "ratio <name> <ours ms>
-- <reference ms> <ours/reference>" lines (medians of a few runs).
--   orvix-host bench/host/bench_host.lua [folder] [pattern]
-- With words (comma-separated) only the cases whose names hold one of them
-- run; none or "" runs them all.
local dir = (args[1] and args[1] ~= "") and args[1] or makeTempDir()
local only = args[2] or ""
local runs = 5

local function wanted(name)
  if only == "" then return true end
  for word in only:gmatch("[^,]+") do
    if name:find(word, 1, true) then return true end
  end
  return false
end

local function median(t)
  table.sort(t)
  local n = #t
  return n % 2 == 1 and t[(n + 1) // 2] or (t[n // 2] + t[n // 2 + 1]) / 2
end

-- CPU time of f in ms (the host runs one thread), the median of runs; setup,
-- when given, runs untimed before each run and hands f its argument.
local function time(f, setup)
  local t = {}
  for i = 1, runs do
    local arg = setup and setup(i)
    local t0 = os.clock()
    f(arg)
    t[#t + 1] = (os.clock() - t0) * 1000
  end
  return median(t)
end

-- A reference command that prints its own time in ms (the median of its runs).
local function ref(cmd)
  local p = assert(io.popen(cmd))
  local out = p:read("a")
  p:close()
  return tonumber(out:match("([%d%.]+)%s*$"))
end

local function ratio(name, ours, reference, _)
  if ours and reference and reference > 0 then
    print(string.format("ratio %-44s %10.2f %10.2f %8.3f", name, ours, reference, ours / reference))
  end
end

-- A command that runs a Python program (written to a file of its own).
local scripts = 0
-- Writes a program to a numbered file of its own and answers its name.
local function scriptFile(prefix, ext, body)
  scripts = scripts + 1
  local file = dir .. "/" .. prefix .. scripts .. ext
  local f = assert(io.open(file, "w"))
  f:write(body)
  f:close()
  return file
end
local function py(code)
  return "/usr/bin/python3 " .. scriptFile("s", ".py", code)
end
local function pyTime(setup, stmt)
  return py("import time, statistics\n" .. setup .. "\nts = []\nfor i in range(" .. runs ..
            "):\n    t = time.perf_counter()\n    " .. stmt ..
            "\n    ts.append((time.perf_counter() - t) * 1000)\nprint(statistics.median(ts))\n")
end

-- Pictures: 4096x4096 and 12 megapixels (4000x3000), made by Pillow.
local big, mp12 = dir .. "/big.bmp", dir .. "/mp12.bmp"
os.execute(py("from PIL import Image\nimport numpy as np\n" ..
  "y, x = np.mgrid[0:4096, 0:4096]\n" ..
  "a = np.dstack([(x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256, (x + y) % 256]).astype(np.uint8)\n" ..
  "Image.fromarray(a, 'RGBA').save('" .. big .. "')\n" ..
  "y, x = np.mgrid[0:3000, 0:4000]\n" ..
  "a = np.dstack([(x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256]).astype(np.uint8)\n" ..
  "Image.fromarray(a, 'RGB').save('" .. mp12 .. "')\n" ..
  "Image.fromarray(a, 'RGB').save('" .. dir .. "/mp12.png')\n"))
newBitmapMember("big", big)
newBitmapMember("mp12", mp12)

-- Each case is timed only when its name is wanted; a reference that
-- several cases share is measured once, on first use.
local cache = {}
local function once(key, f)
  if cache[key] == nil then cache[key] = f() end
  return cache[key]
end
local function case(name, ours, reference, setup)
  if wanted(name) then ratio(name, time(ours, setup), reference()) end
end

local function copy()
  return once("copy", function()
    return ref(pyTime("import numpy as np\na = np.ones(4096 * 4096 * 4, np.uint8)", "b = a.copy()"))
  end)
end
-- The calls that keep the image's size, on the 32-bit 4096x4096 member.
-- The tone effects that are not their own inverse change the member for
-- good: each run then works on the previous run's result, which costs the
-- same.
local onBig = {
  {"OrvixGENegative", function() OrvixGENegative("big", "") end},
  {"OrvixGEMirrorH", function() OrvixGEMirrorH("big", "") end},
  {"OrvixGEMirrorV", function() OrvixGEMirrorV("big", "") end},
  {"OrvixGEBlackAndWhite 60", function() OrvixGEBlackAndWhite("big", "", 60) end},
  {"OrvixGEHueShift 77", function() OrvixGEHueShift("big", "", 77) end},
  {"OrvixGEMorphologicGradient", function() OrvixGEMorphologicGradient("big", "") end},
}
for _, c in ipairs(onBig) do case(c[1] .. " 4096x4096 / copy", c[2], copy) end

local pil = "from PIL import Image, ImageFilter\nim = Image.open('" .. mp12 .. "')\nim.load()"
case("blur 5, 12 MP / Pillow BoxBlur(5)", function() OrvixGEBlur("mp12", "", 5) end,
     function() return ref(pyTime(pil, "im.filter(ImageFilter.BoxBlur(5))")) end)

-- A member of its own for every run: a script finds a member by the first
-- of that name, and the resampled one is small.
case("Lanczos 12 MP -> 1000x750 / Pillow",
     function(name) OrvixGEReSample(name, "", 1000, 750, 5) end,
     function() return ref(pyTime(pil, "im.resize((1000, 750), Image.LANCZOS)")) end,
     function(i)
       newBitmapMember("rs" .. i, mp12)
       return "rs" .. i
     end)

OrvixGIOSetJpeg(75, false)
local jpg = dir .. "/out.jpg"
case("JPEG save q75, 12 MP / cjpeg", function() OrvixGIOSave("mp12", "", jpg) end,
     function()
       return ref(pyTime("import subprocess\nsubprocess.run(['convert', '" .. mp12 .. "', '" .. dir .. "/in.ppm'])",
                         "subprocess.run('cjpeg -quality 75 -dct float " .. dir .. "/in.ppm > /dev/null', shell=True)"))
     end)
if wanted("JPEG load") then OrvixGIOSave("mp12", "", jpg) end
case("JPEG load, 12 MP / djpeg", function() OrvixGIOLoad(jpg, "mp12", "", 1) end,
     function()
       return ref(pyTime("import subprocess", "subprocess.run('djpeg -dct float " .. jpg .. " > /dev/null', shell=True)"))
     end)
case("PNG load, 12 MP / Pillow", function() OrvixGIOLoad(dir .. "/mp12.png", "mp12", "", 1) end,
     function() return ref(pyTime("from PIL import Image", "Image.open('" .. dir .. "/mp12.png').load()")) end)

-- Peak memory: each case runs in a child orvix-host (this same program, with
-- its default Xtras); its peak resident size less that of a child running
-- an empty script, beside the size of the image at 24 bits. Prints
-- "ratio peak <case> <ours MB> <image MB> <ours/image>".
local hostExe = (function()
  local p = assert(io.popen("readlink /proc/$PPID/exe"))
  local out = p:read("a")
  p:close()
  return (out:gsub("%s+$", ""))
end)()
local function peakMB(body)
  local file = scriptFile("p", ".lua", body)
  return ref(py("import resource, subprocess\n" ..
                "subprocess.run(['" .. hostExe .. "', '" .. file .. "'], check=True)\n" ..
                "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024)\n"))
end
local fresh = "newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
local base = nil
-- body works on member "m", which it makes itself when it starts with
-- newBitmapMember; else an empty one is made first.
local function peakCase(name, body, imageMB)
  if not wanted("peak " .. name) then return end
  base = base or peakMB(fresh)
  local peak = peakMB(body:find("^newBitmapMember") and body or fresh .. body)
  if peak and base then ratio("peak " .. name, peak - base, imageMB, nil) end
end
local mp12MB = 4000 * 3000 * 3 / 1048576
OrvixGIOSave("mp12", "", jpg)
os.execute(py("import struct\n" ..
  "w, h = 16384, 8192\n" ..
  "pal = bytes(4 * 256)\n" ..
  "off = 14 + 40 + len(pal)\n" ..
  "hdr = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, 2, 2835, 2835, 256, 0)\n" ..
  "open('" .. dir .. "/rle8.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', off + 2, 0, 0, off) + hdr + pal + b'\\x00\\x01')\n"))
peakCase("PNG load and save, 12 MP / image",
         "assert(OrvixGIOLoad('" .. dir .. "/mp12.png', 'm', '', 1) == 0)\n" ..
         "assert(OrvixGIOSave('m', '', '" .. dir .. "/p.png') == 0)\n", mp12MB)
peakCase("JPEG load and save, 12 MP / image",
         "assert(OrvixGIOLoad('" .. jpg .. "', 'm', '', 1) == 0)\n" ..
         "assert(OrvixGIOSave('m', '', '" .. dir .. "/p.jpg') == 0)\n", mp12MB)
peakCase("BMP member saved as 32-bit JPEG / image",
         "newBitmapMember('m', '" .. mp12 .. "')\nOrvixGIOSetBitDepth(32)\n" ..
         "assert(OrvixGIOSave('m', '', '" .. dir .. "/p32.jpg') == 0)\n", mp12MB)
peakCase("1 KB RLE8 of 2^27 px to 32-bit JPEG / 32-bit image",
         "assert(OrvixGIOLoad('" .. dir .. "/rle8.bmp', 'm', '', 1) == 0)\nOrvixGIOSetBitDepth(32)\n" ..
         "assert(OrvixGIOSave('m', '', '" .. dir .. "/rle.jpg') == 0)\n", 16384 * 8192 * 4 / 1048576)
peakCase("8- and 4-bit reduction saves, 12 MP / image",
         "assert(OrvixGIOLoad('" .. dir .. "/mp12.png', 'm', '', 1) == 0)\n" ..
         "for _, d in ipairs({8, 4}) do\n  OrvixGIOSetBitDepth(d)\n" ..
         "  assert(OrvixGIOSave('m', '', '" .. dir .. "/p8.bmp') == 0)\nend\n", mp12MB)
peakCase("ChangeImageFormat 24 -> 32 bits / 32-bit image",
         "assert(OrvixGIOLoad('" .. dir .. "/mp12.png', 'm', '', 1) == 0)\n" ..
         "assert(OrvixGIOChangeImageFormat('m', '', 32, 0) == 0)\n", mp12MB * 4 / 3)
peakCase("SaveAndGetBinData BMP member at 32 bits / 32-bit image",
         "newBitmapMember('m', '" .. mp12 .. "')\nOrvixGIOSetBitDepth(32)\n" ..
         "assert(#OrvixGIOSaveAndGetBinData('m', '', '" .. dir .. "/p.bmp') == 54 + 4000 * 3000 * 4)\n",
         mp12MB * 4 / 3)

-- First loads in a fresh process, 12 MP at 24 bits: a child orvix-host loads
-- a 64x48 file of the same format, then times the big load with os.clock();
-- Pillow is timed the same way in a fresh Python process. The two alternate
-- round by round; each side's median goes into the ratio.
local freshRounds = 7
local function freshFiles(ext, save)
  local big12, small = dir .. "/fresh12." .. ext, dir .. "/fresh64." .. ext
  os.execute(py("from PIL import Image\nimport numpy as np\n" ..
    "y, x = np.mgrid[0:3000, 0:4000]\n" ..
    "a = np.dstack([(x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256]).astype(np.uint8)\n" ..
    "Image.fromarray(a, 'RGB').save('" .. big12 .. "'" .. save .. ")\n" ..
    "Image.fromarray(a[:48, :64].copy(), 'RGB').save('" .. small .. "'" .. save .. ")\n"))
  return big12, small
end
local function freshCase(name, big12, small)
  if not wanted(name) then return end
  local ours = scriptFile("f", ".lua",
    "newBitmapMember('m', {width = 1, height = 1, depth = 24})\n" ..
    "assert(OrvixGIOLoad('" .. small .. "', 'm', '', 1) == 0)\n" ..
    "local t0 = os.clock()\n" ..
    "assert(OrvixGIOLoad('" .. big12 .. "', 'm', '', 1) == 0)\n" ..
    "print((os.clock() - t0) * 1000)\n")
  local pillow = py("import time\nfrom PIL import Image\n" ..
    "Image.open('" .. small .. "').load()\n" ..
    "t = time.process_time()\nImage.open('" .. big12 .. "').load()\n" ..
    "print((time.process_time() - t) * 1000)\n")
  local a, b = {}, {}
  for _ = 1, freshRounds do
    a[#a + 1] = ref(hostExe .. " " .. ours)
    b[#b + 1] = ref(pillow)
  end
  ratio(name, median(a), median(b), nil)
end
local freshFormats = {
  {"TIFF none", "tif", ", compression=None"},
  {"TIFF PackBits", "tif", ", compression='packbits'"},
  {"PPM P6", "ppm", ""},
  {"Targa RLE", "tga", ", compression='tga_rle'"},
  {"PCX", "pcx", ""},
  {"SGI verbatim", "sgi", ""},
  {"GIF", "gif", ""},
  -- Made by ImageMagick from Pillow's PNG, with these options.
  {"SGI RLE", "sgi", "", "-compress RLE"},
  {"PSD", "psd", "", ""},
}
for _, f in ipairs(freshFormats) do
  local name = "fresh load " .. f[1] .. ", 12 MP / Pillow"
  if wanted(name) then
    local big12, small = freshFiles(f[4] and "png" or f[2], f[3])
    if f[4] then
      local c12, c64 = dir .. "/conv12." .. f[2], dir .. "/conv64." .. f[2]
      os.execute(string.format("convert '%s' %s '%s' && convert '%s' %s '%s'", big12, f[4], c12, small, f[4], c64))
      os.remove(big12)
      os.remove(small)
      big12, small = c12, c64
    end
    freshCase(name, big12, small)
    os.remove(big12)
    os.remove(small)
  end
end
-- LZW with the horizontal predictor, as libtiff's own tiffcp writes it.
if wanted("fresh load TIFF LZW") then
  local big12, small = freshFiles("tif", ", compression=None")
  local lzw12, lzw64 = dir .. "/lzw12.tif", dir .. "/lzw64.tif"
  os.execute("tiffcp -c lzw:2 '" .. big12 .. "' '" .. lzw12 .. "' && tiffcp -c lzw:2 '" .. small .. "' '" .. lzw64 .. "'")
  freshCase("fresh load TIFF LZW predictor, 12 MP / Pillow", lzw12, lzw64)
end
-- GIF's peak beside the 8-bit image it loads into.
if wanted("peak GIF load") then
  local gif = freshFiles("gif", "")
  peakCase("GIF load, 12 MP / 8-bit image", "assert(OrvixGIOLoad('" .. gif .. "', 'm', '', 1) == 0)\n",
           4000 * 3000 / 1048576)
end

-- The sound exports against the command-line encoders, 60 s of 44.1 kHz
-- 16-bit stereo. Each round runs every case in a fresh process, one after
-- the other, so that a slow spell of the machine falls on all of them; the
-- ratios are medians over the rounds. Ours: the call timed inside a child
-- orvix-host (wall time by the real clock's tick count, CPU time of all its
-- threads by os.clock), after a first export of a short file that loads the
-- encoder. The encoders: their run on the 60 s file less their run on the
-- short one, by wall time and by the child's rusage.
local exports = {
  {"SaveRecordToMp3", "lame -b 128 -m s -p -o -t --noreplaygain", "mp3",
   "lame --quiet -b 128 -m s -p -o -t --noreplaygain %s %s"},
  {"SaveRecordToOgg", "oggenc -q 2", "ogg", "oggenc -Q -q 2 %s -o %s"},
}
local plainLame = "lame --quiet -b 128 %s %s"
local function exportWanted(e)
  return wanted(e[1] .. " 60 s stereo")
end
local anyExport = false
for _, e in ipairs(exports) do anyExport = anyExport or exportWanted(e) end
if anyExport then
  local long, short = dir .. "/long.wav", dir .. "/short.wav"
  os.execute("sox -n -r 44100 -b 16 -c 2 '" .. long .. "' synth 60 pinknoise synth 60 sine mix 440 vol 0.5")
  os.execute("sox -n -r 44100 -b 16 -c 2 '" .. short .. "' synth 0.1 sine 440")
  local function two(out)
    local a, b = out:match("([%d%.]+)%s+([%d%.]+)%s*$")
    return tonumber(a), tonumber(b)
  end
  local function ours(command, ext)
    local file = scriptFile("x", ".lua",
      "local m = newMember('OrvixSoundRec', 'r')\n" ..
      "assert(m:LoadFromFile('" .. short .. "') == 1)\n" ..
      "assert(m:" .. command .. "('" .. dir .. "/warm." .. ext .. "') == 1)\n" ..
      "assert(m:LoadFromFile('" .. long .. "') == 1)\n" ..
      "local t0, c0 = tickCount(), os.clock()\n" ..
      "assert(m:" .. command .. "('" .. dir .. "/ours." .. ext .. "') == 1)\n" ..
      "print(tickCount() - t0, (os.clock() - c0) * 1000)\n")
    local p = assert(io.popen("'" .. hostExe .. "' '" .. file .. "'"))
    local out = p:read("a")
    p:close()
    return two(out)
  end
  local function peer(pattern, ext)
    local function cmd(wav) return string.format(pattern, "'" .. wav .. "'", "'" .. dir .. "/peer." .. ext .. "'") end
    local p = assert(io.popen(py("import resource, subprocess, time\n" ..
      "def run(cmd):\n" ..
      "    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)\n" ..
      "    t = time.perf_counter()\n" ..
      "    subprocess.run(cmd, shell=True, check=True)\n" ..
      "    wall = (time.perf_counter() - t) * 1000\n" ..
      "    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)\n" ..
      "    return wall, (r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime) * 1000\n" ..
      "big = run(" .. string.format("%q", cmd(long)) .. ")\n" ..
      "small = run(" .. string.format("%q", cmd(short)) .. ")\n" ..
      "print(big[0] - small[0], big[1] - small[1])\n")))
    local out = p:read("a")
    p:close()
    return two(out)
  end
  local t = {}
  local function keep(key, wall, cpu)
    t[key] = t[key] or {wall = {}, cpu = {}}
    if wall and cpu then
      table.insert(t[key].wall, wall)
      table.insert(t[key].cpu, cpu)
    end
  end
  for _ = 1, 7 do
    for i, e in ipairs(exports) do
      if exportWanted(e) then
        keep("ours" .. i, ours(e[1], e[3]))
        keep("peer" .. i, peer(e[4], e[3]))
        if i == 1 then keep("plain", peer(plainLame, e[3])) end
      end
    end
  end
  for i, e in ipairs(exports) do
    if exportWanted(e) then
      local o, r = t["ours" .. i], t["peer" .. i]
      local name = e[1] .. " 60 s stereo"
      ratio(name .. " wall / " .. e[2], median(o.wall), median(r.wall))
      ratio(name .. " CPU / " .. e[2], median(o.cpu), median(r.cpu))
      if i == 1 then
        ratio(name .. " wall / lame -b 128", median(o.wall), median(t.plain.wall))
        ratio(name .. " CPU / lame -b 128", median(o.cpu), median(t.plain.cpu))
      end
    end
  end
end
os.execute("rm -rf '" .. dir .. "'")
