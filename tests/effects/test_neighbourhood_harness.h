// Running the Python reference models of the neighbourhood, distortion and
// shadow effects on the same pictures as the effects themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "EffectsTestUtil.h"

namespace efftest {

// Runs SCRIPT (a model beside these tests) for EFFECT on src and dst (null:
// the effect works in place on src) and reads its result.
inline ::testing::AssertionResult RunModel(const std::string& script, const std::string& effect,
                                           const Image& src, const Image* dst,
                                           const std::vector<std::string>& args, Image& out) {
  TempDir dir;
  WritePAM(dir.File("src.pam"), src);
  std::string dstArg = "-";
  if (dst) {
    WritePAM(dir.File("dst.pam"), *dst);
    dstArg = ShellQuote(dir.File("dst.pam"));
  }
  std::string cmd = "/usr/bin/python3 " + ShellQuote(SourceDir() + "/tests/effects/" + script) + " " +
                    effect + " " + ShellQuote(dir.File("src.pam")) + " " + dstArg + " " +
                    ShellQuote(dir.File("out.pam"));
  for (const std::string& a : args) cmd += " " + a;
  if (RunShell(cmd) != 0) return ::testing::AssertionFailure() << "model failed: " << cmd;
  if (!ReadNetpbm(dir.File("out.pam"), out))
    return ::testing::AssertionFailure() << "model output unreadable: " << cmd;
  return ::testing::AssertionSuccess();
}

// One effect run beside its model: the source picture (made from a seed and
// then prepared), the destination (another picture, or none for in place),
// the model's arguments and the effect call.
struct ModelCase {
  std::string name;
  std::string effect;
  std::vector<std::string> args;
  int sw, sh;
  int dw = 0, dh = 0;  // 0 by 0: in place
  std::function<void(TBmp& self, TBmp* dest)> run;
  std::function<void(Image&)> prepare = nullptr;
};

inline void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

inline std::string CaseName(const ::testing::TestParamInfo<ModelCase>& info) {
  std::string s = info.param.name + "_" + std::to_string(info.index);
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

inline std::vector<std::string> Args(std::initializer_list<long long> values) {
  std::vector<std::string> out;
  for (long long v : values) out.push_back(std::to_string(v));
  return out;
}

// Runs the case through the model and the effect and compares all four
// bytes of every pixel.
inline void CheckAgainstModel(const std::string& script, const ModelCase& c) {
  Image src = MakeTestImage(c.sw, c.sh, 11);
  if (c.prepare) c.prepare(src);
  const bool inPlace = c.dw == 0 && c.dh == 0;
  const Image dst = inPlace ? Image{} : MakeTestImage(c.dw, c.dh, 99);
  Image want;
  ASSERT_TRUE(RunModel(script, c.effect, src, inPlace ? nullptr : &dst, c.args, want));
  TBmp self(false);
  Fill(self, src);
  if (inPlace) {
    c.run(self, &self);
    EXPECT_TRUE(SameImage(want, Read(self), true));
  } else {
    TBmp dest(false);
    Fill(dest, dst);
    c.run(self, &dest);
    EXPECT_TRUE(SameImage(want, Read(dest), true));
  }
}

// A colour value (R low) as the pixel it matches, with alpha a.
inline Pixel FromColor(uint32_t c, uint8_t a = 0) {
  return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), a};
}

}  // namespace efftest
