#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.h"
#include "host/Host.h"
#include "host/LuaValues.h"

namespace orvix::host {
namespace {

using test::CommandText;
using test::TempDir;

// The probe Xtras, copied into a folder of the test's own.
class XtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::Shell("cp '" PROBE_DIR "/ProbeA.x32' '" PROBE_DIR "/ProbeB.x32' '" PROBE_DIR
                  "/NoEntryPoints.x32' '" + FDir.Path() + "'"),
              0);
    setenv("ORVIX_PROBE_LOG", (FDir / "log.txt").c_str(), 1);
  }
  void TearDown() override { unsetenv("ORVIX_PROBE_LOG"); }

  // Runs Lua code in the host; the code uses assert for its checks.
  void Lua(Host& host, const std::string& code) {
    std::string error;
    EXPECT_TRUE(host.RunString(code, error)) << error;
  }

  TempDir FDir;
};

TEST_F(XtrasTest, LoadsScriptClassesAndSkipsTheRest) {
  std::string error;
  ASSERT_EQ(test::Shell("echo 'not a library' > '" + (FDir / "junk.x32") + "'"), 0);
  ASSERT_EQ(test::Shell("echo 'ignored' > '" + (FDir / "readme.txt") + "'"), 0);
  Host host;
  host.LoadXtras(FDir.Path());
  const auto& scripts = host.Xtras().Scripts();
  ASSERT_EQ(scripts.size(), 2u);  // ProbeA and ProbeB; their broken classes are left out
  EXPECT_EQ(scripts[0].table.xtraName, "ProbeA");
  EXPECT_EQ(scripts[0].file, "ProbeA.x32");
  EXPECT_EQ(scripts[1].table.xtraName, "ProbeB");
  EXPECT_EQ(scripts[1].table.methods, std::vector<std::string>{"ProbeBHello"});
  Lua(host, R"(
    assert(type(ProbeEcho) == 'function')
    assert(ProbeNotAMethod == nil and ProbeNever == nil)
    assert(ProbeBHello() == 0)
    local x = xtras()
    assert(#x == 2 and x[1].name == 'ProbeA' and x[1].methods[3] == 'ProbeNoResult')
  )");
}

TEST_F(XtrasTest, MethodIndexesCountOnlyMethodLines) {
  Host host;
  host.LoadXtras(FDir.Path());
  Lua(host, R"(
    -- the '+' line between methods 1 and 2 takes no index
    assert(ProbeNoResult() == nil)
    assert(ProbeCount() == 2)
    assert(ProbeAuthoring() == 0)
  )");
}

TEST_F(XtrasTest, ArgumentsAndResultsCrossTheBoundary) {
  Host host;
  host.LoadXtras(FDir.Path());
  Lua(host, R"(
    local k = ProbeKinds(1, 1.0, 'a', true, nil, symbol'x', rect(0, 0, 1, 1), point(1, 1),
                         rgb(1, 2, 3), member(1), {1, 2}, {a = 1})
    local want = {2, 4, 3, 2, 0, 8, 5, 6, 7, 9, 10, 11}
    assert(#k == #want, #k)
    for i = 1, #want do assert(k[i] == want[i], 'argument ' .. i .. ': kind ' .. tostring(k[i])) end

    assert(ProbeEcho(7) == 7 and math.type(ProbeEcho(7)) == 'integer')
    assert(ProbeEcho(2.5) == 2.5)
    assert(ProbeEcho(true) == 1 and ProbeEcho(false) == 0)
    assert(ProbeEcho(nil) == nil and ProbeEcho() == nil)
    local bin = 'x\0y\255\0'
    assert(ProbeEcho(bin) == bin and #ProbeEcho(bin) == 5)
    assert(ProbeEcho(symbol'go') == symbol'go')
    assert(ProbeEcho(rect(1, 2, 3, 4)) == rect(1, 2, 3, 4))
    assert(ProbeEcho(point(-1, 5)) == point(-1, 5))
    assert(ProbeEcho(rgb(9, 8, 7)) == rgb(9, 8, 7))
    assert(ProbeEcho(member(3, 2)) == member(3, 2))
    local l = ProbeEcho({1, 'two', {3}})
    assert(#l == 3 and l[2] == 'two' and l[3][1] == 3)
    local p = ProbeEcho({name = 'n', size = 4})
    assert(p.name == 'n' and p.size == 4)
    local b = ProbeBinary()
    assert(#b == 5 and b == 'a\0b\255\0')
    local ok, err = pcall(ProbeEcho, print)
    assert(not ok and err:find('ProbeEcho: argument 1'), err)
  )");
}

TEST_F(XtrasTest, MessagesAuthoringAndDialogs) {
  Host host;
  host.LoadXtras(FDir.Path());
  Lua(host, R"(
    assert(lastDialog() == nil)
    ProbeMessage('quiet line')
    setAuthoring(true)
    assert(ProbeAuthoring() == 1)
    ProbeMessage('loud line')
    setAuthoring(false)
    local m = messages()
    assert(#m == 2 and m[1] == 'quiet line' and m[2] == 'loud line')

    assert(ProbeDialog('Convert?', 12) == 1)        -- OK by default
    setDialogAnswer('cancel')
    assert(ProbeDialog('Convert?', 12) == 2)
    assert(ProbeDialog('Only OK', 4) == 1)          -- no Cancel button to press
    local d = lastDialog()
    assert(d.text == 'Only OK' and d.buttons == 4 and d.answer == 'ok' and d.count == 3)
    setDialogAnswer('ok')
    assert(ProbeDialog('Again', 12) == 1)
    setDialogAnswer('ask')                           -- no terminal here: OK
    assert(ProbeDialog('Asked', 12) == 1)
    assert(not pcall(setDialogAnswer, 'maybe'))
  )");
}

TEST_F(XtrasTest, MembersReachTheXtra) {
  ASSERT_EQ(test::Shell("convert -size 6x4 gradient:red-blue -type truecolor BMP3:'" + (FDir / "g.bmp") + "'"), 0);
  Host host;
  host.LoadXtras(FDir.Path());
  Lua(host, "file = '" + (FDir / "g.bmp") + "'" + R"(
    local n = newBitmapMember('pic', file)
    assert(n == 1)
    local dib = ProbeMemberBytes('pic')
    assert(type(dib) == 'string' and #dib == 40 + 4 * 20, #tostring(dib))
    assert(ProbeMemberBytes(member(1, 1)) == dib)
    assert(ProbeMemberBytes('none') == -5)
    assert(ProbeMemberBytes(member(1, 2)) == -5)

    -- the host refuses an empty image and keeps the member as it was
    assert(ProbeSetMedia('pic', '', 1) == 0)
    local header0x0 = dib:sub(1, 4) .. string.rep('\0', 8) .. dib:sub(13, 40)
    assert(ProbeSetMedia('pic', header0x0, 1) == 0)
    assert(memberInfo('pic').mediaSets == 0)
    assert(ProbeMemberBytes('pic') == dib)

    assert(ProbeSetMedia('pic', dib, 0x10001) == 1)
    local info = memberInfo('pic')
    assert(info.mediaOptions == 0x10001 and info.mediaSets == 1)
    assert(info.width == 6 and info.height == 4 and info.depth == 24)
  )");
}

TEST_F(XtrasTest, UnloadsInReverseOrder) {
  {
    Host host;
    host.LoadXtras(FDir.Path());
  }
  EXPECT_EQ(CommandText("cat '" + (FDir / "log.txt") + "'"),
            "load ProbeA\nload ProbeB\ndestroy ProbeB\nunload ProbeB\ndestroy ProbeA\nunload ProbeA");
}

}  // namespace
}  // namespace orvix::host
