print("before")
local function inner()
  error("deliberate")
end
inner()
