-- The host's own functions with the Xtras the build ships.
local dir = args[1]
check(dir and #dir > 0, "a scratch folder")
local cast = movie.casts()
checkEqual(#cast, 1, "a script starts with one cast")
checkEqual(cast[1].name, "Internal", "named Internal")
checkEqual(cast[1].number, 1, "numbered 1")

-- Every loaded script Xtra's methods are globals of their own names; asset
-- Xtras come after them with the member type they add.
local kinds = {}
for _, x in ipairs(xtras()) do
  kinds[#kinds + 1] = x.kind
  if x.kind == "script" then
    check(#x.methods > 0, x.name .. " has methods")
    for _, m in ipairs(x.methods) do
      checkEqual(type(_G[m]), "function", x.name .. "." .. m .. " is a global")
    end
  else
    checkEqual(x.kind, "asset", x.name .. " is a script or an asset Xtra")
    checkEqual(x.type, "OrvixSoundRec", "the asset's member type")
    checkEqual(x.offers.symbol, "OrvixSoundRec", "what it offers, as it registers it")
    checkEqual(x.offers.defaultWidth, "96", "its sprite's default width")
  end
end
checkEqual(table.concat(kinds, " "), "script script asset", "two script Xtras, then the asset")

-- Values made by the constructors.
checkEqual(tostring(symbol"go"), "#go", "symbol")
checkEqual(tostring(rect(0, 0, 8, 4)), "rect(0, 0, 8, 4)", "rect")
checkEqual(tostring(point(3, 4)), "point(3, 4)", "point")
checkEqual(tostring(rgb(10, 20, 30)), "rgb(10, 20, 30)", "rgb")
checkEqual(tostring(member(2)), "member(2, 1)", "member in cast 1 by default")

-- A new movie saved and opened again.
check(os.execute("convert -size 10x6 gradient:white-black -type truecolor BMP3:" .. shellQuote(dir .. "/a.bmp")), "convert")
checkEqual(newCast("Second"), 2, "new cast")
checkEqual(newBitmapMember("picture", dir .. "/a.bmp", "Second"), 1, "new member")
movie.save(dir .. "/m")
movie.open(dir .. "/m")
local info = memberInfo("picture")
checkEqual(info.cast, 2, "member's cast after reopening")
checkEqual(info.width, 10, "width after reopening")
checkEqual(info.depth, 24, "depth after reopening")
