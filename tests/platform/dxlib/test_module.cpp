// The probe Xtra loaded as the host loads Xtras: by dlopen, through the
// seven entry points alone.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "FakeHost.h"
#include "platform/dxlib/DXLib.h"
#include "tests/support/TestSupport.h"

using namespace fakehost;

namespace {

const char* const kEntryPoints[] = {"OrvixXtraLoad",       "OrvixXtraUnload",   "OrvixXtraClassCount",
                                    "OrvixXtraClassInfo",  "OrvixXtraCreate",   "OrvixXtraDestroy",
                                    "OrvixXtraCanUnloadNow"};

struct Module {
  void* Handle = nullptr;
  OrvixXtraLoadFn Load = nullptr;
  OrvixXtraUnloadFn Unload = nullptr;
  OrvixXtraClassCountFn ClassCount = nullptr;
  OrvixXtraClassInfoFn ClassInfo = nullptr;
  OrvixXtraCreateFn Create = nullptr;
  OrvixXtraDestroyFn Destroy = nullptr;
  OrvixXtraCanUnloadNowFn CanUnloadNow = nullptr;

  explicit Module(const std::string& path) {
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    Load = reinterpret_cast<OrvixXtraLoadFn>(dlsym(Handle, "OrvixXtraLoad"));
    Unload = reinterpret_cast<OrvixXtraUnloadFn>(dlsym(Handle, "OrvixXtraUnload"));
    ClassCount = reinterpret_cast<OrvixXtraClassCountFn>(dlsym(Handle, "OrvixXtraClassCount"));
    ClassInfo = reinterpret_cast<OrvixXtraClassInfoFn>(dlsym(Handle, "OrvixXtraClassInfo"));
    Create = reinterpret_cast<OrvixXtraCreateFn>(dlsym(Handle, "OrvixXtraCreate"));
    Destroy = reinterpret_cast<OrvixXtraDestroyFn>(dlsym(Handle, "OrvixXtraDestroy"));
    CanUnloadNow = reinterpret_cast<OrvixXtraCanUnloadNowFn>(dlsym(Handle, "OrvixXtraCanUnloadNow"));
  }
  // Loaded modules stay mapped to the end of the program: the platform's
  // GDI keeps its object registry for the life of the process, and after a
  // dlclose the leak checker would count it lost.
  ~Module() = default;
  bool Complete() const {
    return Handle && Load && Unload && ClassCount && ClassInfo && Create && Destroy && CanUnloadNow;
  }
};

std::string CopyOf(const std::string& path, const std::string& dest) {
  std::ifstream in(path, std::ios::binary);
  std::ofstream out(dest, std::ios::binary);
  out << in.rdbuf();
  return dest;
}

moa::IScript* CreateProbe(Module& m, moa::IObject*& obj) {
  moa::ClassRegistration reg;
  if (m.ClassInfo(0, &reg) != 0) return nullptr;
  obj = m.Create(reg.id);
  return obj ? obj->AsScript() : nullptr;
}

TEST(Module, ExportsTheSevenEntryPointsAndNothingElse) {
  const std::string command = std::string("nm -D --defined-only --format=posix '") + DXLIB_PROBE_PATH + "'";
  const orvix::test::CommandResult nm = orvix::test::RunCommand(command);
  ASSERT_EQ(nm.ExitCode, 0);
  std::set<std::string> exported;
  std::istringstream lines(nm.Output);
  for (std::string line; std::getline(lines, line);) exported.insert(line.substr(0, line.find(' ')));
  const std::set<std::string> want(std::begin(kEntryPoints), std::end(kEntryPoints));
  EXPECT_EQ(exported, want);
}

TEST(Module, LoadsEnumeratesAndCallsThroughTheEntryPoints) {
  Module m(DXLIB_PROBE_PATH);
  ASSERT_TRUE(m.Complete()) << dlerror();
  FakeHost host;
  TBitmap image;
  image.SetPixelFormat(pf24bit);
  image.SetSize(5, 3);
  host.Movie().AddCast("Internal").AddImageMember("pic", image);

  ASSERT_EQ(m.Load(&host, DXLIB_PROBE_PATH), 0);
  // The module's kit is its own: this program's kit saw nothing of it.
  EXPECT_EQ(DXHost(), nullptr);
  ASSERT_EQ(m.ClassCount(), 2);
  moa::ClassRegistration reg;
  ASSERT_EQ(m.ClassInfo(0, &reg), 0);
  EXPECT_EQ(reg.kind, "script");
  ASSERT_EQ(reg.entries.size(), 2u);
  EXPECT_EQ(reg.entries[0].first, "msgTable");
  EXPECT_EQ(reg.entries[0].second, "xtra Probe\n* ProbeCount\n* ProbePath\n* ProbeFail\n* ProbeWidth\n");
  ASSERT_EQ(m.ClassInfo(1, &reg), 0);
  EXPECT_EQ(reg.kind, "register");

  moa::IObject* obj = nullptr;
  moa::IScript* probe = CreateProbe(m, obj);
  ASSERT_TRUE(probe);
  EXPECT_EQ(m.CanUnloadNow(), 0);
  moa::Value result;
  ASSERT_TRUE(probe->Call(0, {}, result));
  EXPECT_EQ(result.integer, 1);
  ASSERT_TRUE(probe->Call(1, {}, result));
  EXPECT_EQ(result.text, DXLIB_PROBE_PATH);
  result = StringValue("kept");
  // The module's exception stays inside the module.
  EXPECT_FALSE(probe->Call(2, {}, result));
  EXPECT_EQ(result.text, "kept");
  ASSERT_TRUE(probe->Call(3, {}, result));
  EXPECT_EQ(result.integer, 5);

  m.Destroy(obj);
  EXPECT_EQ(m.CanUnloadNow(), 1);
  m.Unload();
  EXPECT_EQ(m.ClassCount(), 0);
}

TEST(Module, TwoLoadedCopiesShareNoState) {
  char dir[] = "/tmp/orvix-dxlib-module-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string copyPath = CopyOf(DXLIB_PROBE_PATH, std::string(dir) + "/Copy.x32");
  {
    Module a(DXLIB_PROBE_PATH);
    Module b(copyPath);
    ASSERT_TRUE(a.Complete() && b.Complete());
    ASSERT_NE(a.Handle, b.Handle);
    FakeHost hostA, hostB;
    ASSERT_EQ(a.Load(&hostA, DXLIB_PROBE_PATH), 0);
    ASSERT_EQ(b.Load(&hostB, copyPath.c_str()), 0);
    moa::IObject* objA = nullptr;
    moa::IObject* objB = nullptr;
    moa::IScript* pa = CreateProbe(a, objA);
    moa::IScript* pb = CreateProbe(b, objB);
    ASSERT_TRUE(pa && pb);
    moa::Value result;
    ASSERT_TRUE(pa->Call(0, {}, result));
    ASSERT_TRUE(pa->Call(0, {}, result));
    EXPECT_EQ(result.integer, 2);
    ASSERT_TRUE(pb->Call(0, {}, result));
    EXPECT_EQ(result.integer, 1);
    ASSERT_TRUE(pb->Call(1, {}, result));
    EXPECT_EQ(result.text, copyPath);
    ASSERT_TRUE(pa->Call(1, {}, result));
    EXPECT_EQ(result.text, DXLIB_PROBE_PATH);
    // An instance alive in one copy does not hold the other.
    a.Destroy(objA);
    EXPECT_EQ(a.CanUnloadNow(), 1);
    EXPECT_EQ(b.CanUnloadNow(), 0);
    b.Destroy(objB);
    a.Unload();
    b.Unload();
  }
  std::remove(copyPath.c_str());
  rmdir(dir);
}

}  // namespace
