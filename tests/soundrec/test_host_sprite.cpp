// The OrvixSoundRec sprite, thumbnail and property page through the host:
// the built Xtra loaded by orvix-host's own code, Lua scripts on the virtual
// clock. What was drawn is judged by sprite_model.py (Pillow and numpy)
// against the bitmaps our generator drew into the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "HostScriptFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using orvix::test::ShellQuote;

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

const std::string kRes = ORVIX_SOUNDREC_RES_DIR;
const std::string kModel = std::string(ORVIX_SOURCE_DIR_TESTS) + "/sprite_model.py";

class HostSprite : public srtest::HostScript {
 protected:
  // Runs the model on files of the scratch folder; "ok" when they match.
  std::string Judge(const std::string& args) {
    return Shell("/usr/bin/python3 " + ShellQuote(kModel) + " " + args + " 2>&1");
  }
  bool HaveModel() {
    int rc = -1;
    Shell("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null", &rc);
    return rc == 0;
  }
};

TEST_F(HostSprite, DrawsTheButtonsOfEachStateFromTheStrip) {
  if (!HaveModel()) GTEST_SKIP() << "python3 with numpy and Pillow is needed to judge the drawing";
  Lua(R"(
    local m = newMember('OrvixSoundRec')
    local wide = newSprite(m, 150, 40)
    local plain = newSprite(m)
    local function draw(name)
      local ok, dc = drawSprite(wide, dir .. '/' .. name .. '.bmp')
      assert(ok == true and dc.objectsKept == true, name)
      assert(dc.textColor.red == 0 and dc.bkMode == 'transparent', name)
      assert(drawSprite(plain, dir .. '/' .. name .. '-plain.bmp'))
    end
    draw('idle')
    m:StartRecord()
    wait(700)
    draw('recording')
    m:Stop()
    draw('stopping')  -- within the 500 ms of the stop
    wait(500)
    m:Play()
    wait(100)
    assert(m:GetStatus() == 'Playing')
    draw('playing')
    -- A size given to drawSprite replaces the sprite's: a narrow canvas cuts the play button
    -- (still playing).
    assert(drawSprite(plain, dir .. '/narrow.bmp', 80, 20))
    assert(not pcall(drawSprite, plain, dir .. '/x.bmp', 80))
    local ok, why = drawSprite(plain, dir .. '/x.bmp', 0, 20)
    assert(ok == nil and why:find('positive'))
    ok, why = drawSprite(plain, dir .. '/no/such/folder/x.bmp')
    assert(ok == nil and #why > 0)
  )");
  const std::string strip = ShellQuote(kRes + "/OrvixSoundRec102.bmp") + " ";
  // The strip columns of record, stop and play in each state.
  const struct {
    const char* name;
    const char* columns;
  } rows[] = {{"idle", "0 128 64"}, {"recording", "96 32 64"}, {"stopping", "0 128 64"}, {"playing", "0 32 160"}};
  for (const auto& r : rows) {
    const std::string drawn = ShellQuote(scratch + "/" + r.name + ".bmp");
    const std::string plain = ShellQuote(scratch + "/" + r.name + "-plain.bmp");
    EXPECT_EQ(Judge("buttons " + strip + drawn + " 150 40 " + r.columns), "ok") << r.name;
    EXPECT_EQ(Judge("buttons " + strip + plain + " 96 32 " + r.columns), "ok") << r.name;
  }
  EXPECT_EQ(Judge("buttons " + strip + ShellQuote(scratch + "/narrow.bmp") + " 80 20 0 32 160"), "ok");
}

TEST_F(HostSprite, ClicksRunTheButtonUnderThePointer) {
  // x 5, 40 and 95 are over record, stop and play; 100 is past the buttons
  // on a sprite wider than they are. Either mouse button acts.
  Lua(R"(
    local m = newMember('OrvixSoundRec')
    local s = newSprite(m, 150, 40)
    m.RecordTimeLimit = 2000
    local rows = {
      {x = 5,   button = 'left',  status = 'Recording'},
      {x = 100, button = 'left',  status = 'Recording'},
      {x = 40,  button = 'right', status = 'Recording'},  -- stopping counts as recording
      {wait = 500, status = 'Stopped'},
      {x = 95,  button = 'left',  status = 'Playing'},
      {x = 100, button = 'right', status = 'Playing'},
      {x = 40,  button = 'left',  status = 'Stopped'},
      {x = 5,   button = 'right', status = 'Recording'},
      {wait = 1999, status = 'Recording', events = 0},
      {wait = 1, status = 'Recording', events = 1},
      {wait = 500, status = 'Stopped'},
      {x = 100, button = 'left', y = 39, status = 'Stopped'},
      -- Released outside the sprite: no button.
      {x = 5, y = 40, button = 'left', status = 'Stopped'},
      {x = 150, button = 'left', status = 'Stopped'},
      {x = 95, status = 'Playing'},
    }
    for i, r in ipairs(rows) do
      if r.x then
        assert(clickSprite(s, r.x, r.y or 10, r.button) == false, i)
      else
        wait(r.wait)
      end
      local status = m:GetStatus()
      assert(status == r.status, 'row ' .. i .. ': ' .. status)
      if r.events then assert(#events() == r.events, 'row ' .. i .. ' events') end
    end
    local e = events()
    assert(e[1].handler == 'RecordFinished' and e[1].sprite == 1 and e[1].args[1] == 2000)
    -- The second recording ran to its limit and on through the stop.
    assert(m:Length() == 2500, m:Length())
    assert(not pcall(clickSprite, s, 5, 5, 'middle'))
    assert(not pcall(clickSprite, s, 'a', 5))
  )");
}

TEST_F(HostSprite, ThumbnailIsThePictureStretchedWithTheNameCentred) {
  if (!HaveModel()) GTEST_SKIP() << "python3 with numpy and Pillow is needed to judge the drawing";
  Lua(R"(
    local m = newMember('OrvixSoundRec')
    for _, size in ipairs{{}, {120, 90}, {33, 17}} do
      local ok, dc = drawThumbnail(m, dir .. '/thumb' .. (size[1] or 80) .. '.bmp', size[1], size[2])
      assert(ok == true)
      -- The DC is handed back with the host's own text colour and objects.
      assert(dc.textColor.red == 0 and dc.textColor.green == 0 and dc.textColor.blue == 0)
      assert(dc.bkMode == 'transparent' and dc.objectsKept == true)
    end
    local ok, why = drawThumbnail(m, dir .. '/bad.bmp', -1, 5)
    assert(ok == nil and why:find('positive'))
  )");
  const std::string picture = ShellQuote(kRes + "/OrvixSoundRec101.bmp") + " ";
  for (const char* size : {"80 60", "120 90", "33 17"}) {
    const std::string w(size, std::string(size).find(' '));
    const std::string drawn = ShellQuote(scratch + "/thumb" + w + ".bmp");
    EXPECT_EQ(Judge("thumbnail " + picture + drawn + " " + size), "ok") << size;
  }
}

TEST_F(HostSprite, PropertyPageDescription) {
  Lua(R"(
    local m = newMember('OrvixSoundRec')
    local p = assert(propertyPage(m))
    local function same(got, want, path)
      if type(want) ~= 'table' then
        assert(got == want, path .. ': ' .. tostring(got) .. ' want ' .. tostring(want))
        return
      end
      assert(type(got) == 'table', path .. ' is no table')
      for k, v in pairs(want) do same(got[k], v, path .. '.' .. k) end
      for k in pairs(got) do assert(want[k] ~= nil, path .. ': unexpected ' .. k) end
    end
    local S, I = symbol'string', symbol'integer'
    same(p, {
      name = symbol'OrvixSoundRecPropPage', comment = 'SoundRec',
      properties = {
        {name = symbol'AudioChannel', format = S, comment = 'channels', choices = {'mono', 'stereo'}, readOnly = 0},
        {name = symbol'AudioFrequency', format = S, comment = 'Frequency',
         choices = {'8000', '11025', '22050', '44100'}, readOnly = 0},
        {name = symbol'AudioResolution', format = S, comment = 'resolution', choices = {'8 bits', '16 bits'}, readOnly = 0},
        {name = symbol'LeftVolume', format = I, comment = 'volume of the left channel',
         min = 1, max = 100, granularity = 1, readOnly = 0},
        {name = symbol'RightVolume', format = I, comment = 'volume of the right channel',
         min = 1, max = 100, granularity = 1, readOnly = 0},
        {name = symbol'RecordTimeLimit', format = I, comment = 'Max duration of the record (in milliseconds)', readOnly = 0},
      }}, 'page')
    assert(tostring(p.name) == '#OrvixSoundRecPropPage')
    -- The page edits the member through its properties; the page's smallest
    -- volume is 1, the property takes 0.
    m[tostring(p.properties[1].name):sub(2)] = p.properties[1].choices[2]
    assert(m.AudioChannel == 'stereo')
    m.LeftVolume = 0
    assert(m.LeftVolume == 0)
  )");
}

TEST_F(HostSprite, EventsGoToTheLastSpriteWhileItIsOnTheStage) {
  Lua(R"(
    local m = newMember('OrvixSoundRec')
    m.RecordTimeLimit = 300
    local function record()
      clearEvents()
      m:StartRecord()
      wait(900)
      return events()
    end
    local s1 = newSprite(m)
    local s2 = newSprite(m)
    local e = record()
    assert(#e == 1 and e[1].sprite == 2)
    -- Both sprites click the same recorder.
    clickSprite(s1, 5, 5)
    assert(s2:GetStatus() == 'Recording' and m:GetStatus() == 'Recording')
    clickSprite(s2, 40, 5)
    wait(600)
    removeSprite(s1)
    e = record()
    assert(#e == 1 and e[1].sprite == 2)
    -- Removing the last sprite leaves no sprite for events, even with an
    -- older one still there.
    local s3 = newSprite(m)
    local s4 = newSprite(m)
    removeSprite(s4)
    e = record()
    assert(#e == 0, #e)
    removeSprite(s2)
    removeSprite(s3)
    assert(#record() == 0)
    assert(m:GetStatus() ~= 'Recording')
  )");
}

}  // namespace
