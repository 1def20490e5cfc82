-- Assertions for end-to-end scripts: a failed check ends the run with an
-- error (exit code 1) that names the check and where it was made.
function check(cond, msg)
  if not cond then
    error("check failed: " .. tostring(msg or "(no message)"), 2)
  end
  return cond
end

local function show(v)
  if type(v) == "string" then
    if #v > 60 then return string.format("%q... (%d bytes)", v:sub(1, 60), #v) end
    return string.format("%q", v)
  end
  return tostring(v)
end

function checkEqual(got, want, msg)
  if got ~= want then
    error(string.format("check failed: %s: got %s, want %s", tostring(msg or "(no message)"),
                        show(got), show(want)), 2)
  end
  return got
end

-- Files for the scripts: the whole contents (nil when the file cannot be
-- opened), and a file written whole.
function readFile(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local data = f:read("a")
  f:close()
  return data
end

function writeFile(path, data)
  local f = assert(io.open(path, "wb"))
  f:write(data)
  f:close()
end

-- A 24-bit bottom-up BMP of w x h pixels; pixel(x, y) answers r, g, b.
function writeBmp24(path, w, h, pixel)
  local pad = string.rep("\0", ((w * 24 + 31) // 32) * 4 - w * 3)
  local rows = {}
  for y = h - 1, 0, -1 do
    local parts = {}
    for x = 0, w - 1 do
      local r, g, b = pixel(x, y)
      parts[#parts + 1] = string.char(b, g, r)
    end
    rows[#rows + 1] = table.concat(parts) .. pad
  end
  local bits = table.concat(rows)
  writeFile(path, string.pack("<c2I4I2I2I4", "BM", 54 + #bits, 0, 0, 54) ..
            string.pack("<I4i4i4I2I2I4I4i4i4I4I4", 40, w, h, 1, 24, 0, #bits, 2835, 2835, 0, 0) .. bits)
end

-- A string as one word of a shell command, whatever it holds (spaces, any
-- bytes, quotes).
function shellQuote(s)
  return "'" .. tostring(s):gsub("'", "'\\''") .. "'"
end

-- Runs a shell command: its standard output without the trailing white
-- space, and its exit status (0 when it succeeded). A command whose error
-- output matters too ends in " 2>&1".
function run(cmd)
  local p = assert(io.popen(cmd))
  local out = p:read("a")
  local ok, _, code = p:close()
  return (out:gsub("%s+$", "")), ok and 0 or code
end

-- Ends the script as skipped (ctest's code 77), with the reason on the line
-- the suite's summary reads.
function skip(reason)
  print("skipped: " .. reason)
  os.exit(77)
end

-- Skips the script unless every one of tools is on the PATH.
function requireTools(tools)
  for _, tool in ipairs(tools) do
    local _, rc = run("command -v " .. shellQuote(tool) .. " >/dev/null")
    if rc ~= 0 then skip(tool .. " is not installed") end
  end
end

-- Skips the script unless it runs as root (a small disk needs a mount).
function requireRoot()
  if run("id -u 2>&1") ~= "0" then skip("mounting a small tmpfs needs root") end
end

-- A 256 KiB tmpfs over folder, a disk that a test can fill; the script is
-- skipped where none can be mounted. The caller unmounts it.
function mountSmallDisk(folder)
  local out, status = run("mount -t tmpfs -o size=256k tmpfs " .. shellQuote(folder) .. " 2>&1")
  if status ~= 0 then skip("cannot mount a tmpfs here: " .. out) end
end

-- The temporary files a whole-file writer leaves in a folder: the entries
-- named as the writers name them (".orvix-" and six characters), joined
-- by spaces; "" when there is none. Only the entries' own names count, so
-- the folder's path may hold anything.
function temporaryFilesIn(folder)
  local left = {}
  for name in run("ls -A " .. shellQuote(folder)):gmatch("[^\n]+") do
    if name:match("^%.orvix%-......$") then left[#left + 1] = name end
  end
  return table.concat(left, " ")
end

-- Runs a shell command that must succeed: its output, error output included.
function sh(cmd)
  local out, code = run("{ " .. cmd .. "; } 2>&1")
  if code ~= 0 then
    error(string.format("check failed: %s: exit status %s: %s", cmd, tostring(code), out), 2)
  end
  return out
end

-- The largest difference of a channel between two pictures as Pillow reads
-- them, as text ("size" when their sizes differ); mode "RGB" (the default)
-- or "RGBA", which compares alpha too.
function pillowDiff(a, b, mode)
  return (run("/usr/bin/python3 -c \"import sys;from PIL import Image, ImageChops;"
    .. "m=sys.argv[3];x=Image.open(sys.argv[1]).convert(m);y=Image.open(sys.argv[2]).convert(m);"
    .. "print(max(e[1] for e in ImageChops.difference(x,y).getextrema()) if x.size==y.size else 'size')\" '"
    .. a .. "' '" .. b .. "' " .. (mode or "RGB")))
end

-- The host's peak resident size so far, in kB (nil where /proc does not
-- tell it).
function residentPeakKB()
  local status = readFile("/proc/self/status")
  return status and tonumber(status:match("VmHWM:%s*(%d+)"))
end

-- A file of size bytes that begins with head and holds zeros after it,
-- written sparse: it takes no disk space however large it is.
function writeSparseFile(path, head, size)
  local f = assert(io.open(path, "wb"))
  f:write(head)
  assert(f:seek("set", size - 1))
  f:write("\0")
  f:close()
end

-- Loads each {name, path} into member, which must answer -2 while the host's
-- peak resident size grows by less than limitKB: a file refused by its
-- header is not read whole first. The files are removed afterwards.
function checkRefusedByTheirHeaders(files, member, limitKB)
  local before = residentPeakKB()
  for _, f in ipairs(files) do
    checkEqual(OrvixGIOLoad(f[2], member, "", 1), -2, f[1])
    local now = residentPeakKB()
    if before and now then check(now - before < limitKB, f[1] .. ": peak grew by " .. (now - before) .. " kB") end
    os.remove(f[2])
  end
end
