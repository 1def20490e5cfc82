// What the reader tests of tests/codecs share: loading bytes with one format
// class, loading a file through OrvixGIOLoad into a member of an in-memory
// host, the fixtures of reader_fixtures.py, and comparing a bitmap with the
// pixels of a reference PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/dxlib/FakeHost.h"
#include "graphicio/OrvixGrapichIOUnit.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

namespace readertest {

using Bytes = std::vector<uint8_t>;
using orvix::test::RgbaImage;

// The image of the bytes as format class T reads them, from position lead of
// a stream that holds lead bytes of something else first.
template <class T>
std::unique_ptr<T> Load(const Bytes& data, size_t lead = 0) {
  TMemoryStream stream;
  const Bytes before(lead, 0xA5);
  if (lead) stream.WriteBuffer(before.data(), int64_t(lead));
  if (!data.empty()) stream.WriteBuffer(data.data(), int64_t(data.size()));
  stream.SetPosition(int64_t(lead));
  auto image = std::make_unique<T>();
  image->LoadFromStream(stream);
  return image;
}

// The text of what the load raised, or "(loaded)".
template <class T>
std::string LoadError(const Bytes& data) {
  try {
    Load<T>(data);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(loaded)";
}

inline Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }
inline Bytes Patched(Bytes b, size_t at, const Bytes& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
  return b;
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A fixture file and the pixel format it loads as.
struct FixtureFile {
  const char* Name;
  TPixelFormat Format;
  const char* Ext = nullptr;  // nullptr: the format's own extension
};
inline void PrintTo(const FixtureFile& c, std::ostream* os) { *os << c.Name; }

// The fixtures of one format, made by reader_fixtures.py when a test first
// asks for them (every test runs in a process of its own, so a test pays
// only for the tools its cases need): NAME.EXT and the expected pixels
// NAME.png.
class Fixtures {
 public:
  explicit Fixtures(std::string format) : FFormat(std::move(format)) {}
  // Makes the cases not made yet, in one run of the script; answers
  // whether the script knows them all.
  bool MakeAll(const std::vector<std::string>& names) {
    std::string args;
    for (const std::string& n : names)
      if (FAsked.insert(n).second) args += " " + orvix::test::ShellQuote(n);
    if (!args.empty()) {
      const std::string script = orvix::test::SupportDir() + "/../codecs/reader_fixtures.py";
      std::istringstream made(orvix::test::RunChecked(std::string(orvix::test::kPython) + " " +
                                                      orvix::test::ShellQuote(script) + " " + FFormat + " " +
                                                      orvix::test::ShellQuote(FDir.Path().string()) + args));
      for (std::string n; std::getline(made, n);) FMade.insert(n);
    }
    for (const std::string& n : names)
      if (!FMade.count(n)) return false;
    return true;
  }
  bool Make(const std::string& name) { return MakeAll({name}); }
  // A file of the folder; the case it belongs to (the name up to its first
  // dot) is made first.
  std::string File(const std::string& file) {
    Make(file.substr(0, file.find('.')));
    return FDir.File(file);
  }
  Bytes Read(const std::string& file) { return orvix::test::ReadFileBytes(File(file)); }
  Bytes Read(const FixtureFile& c) { return Read(std::string(c.Name) + "." + (c.Ext ? c.Ext : FFormat)); }
  RgbaImage Expected(const std::string& name) { return orvix::test::ReadImageWithPillow(File(name + ".png")); }

 private:
  std::string FFormat;
  orvix::test::TempDir FDir;
  std::set<std::string> FAsked, FMade;
};

// The fixtures of a format, one set per test program.
inline Fixtures& FixturesOf(const std::string& format) {
  static std::map<std::string, std::unique_ptr<Fixtures>> all;
  std::unique_ptr<Fixtures>& f = all[format];
  if (!f) f = std::make_unique<Fixtures>(format);
  return *f;
}

// Differing pixels of the bitmap and the expected image (alpha compared when
// withAlpha), the first few reported.
inline int CountDifferences(TBitmap& bitmap, const RgbaImage& expected, bool withAlpha = false) {
  const RgbaImage ours = orvix::test::BitmapToRgba(bitmap);
  if (ours.Width != expected.Width || ours.Height != expected.Height) {
    ADD_FAILURE() << "size " << ours.Width << "x" << ours.Height << ", expected " << expected.Width << "x"
                  << expected.Height;
    return -1;
  }
  int bad = 0;
  for (int y = 0; y < ours.Height; ++y)
    for (int x = 0; x < ours.Width; ++x) {
      const uint8_t* p = ours.At(x, y);
      const uint8_t* q = expected.At(x, y);
      const bool same = p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && (!withAlpha || p[3] == q[3]);
      if (!same && bad++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << int(p[0]) << " " << int(p[1]) << " "
                      << int(p[2]) << " " << int(p[3]) << ", expected " << int(q[0]) << " " << int(q[1]) << " "
                      << int(q[2]) << " " << int(q[3]);
    }
  return bad;
}

// OrvixGIOLoad against an in-memory host whose member 1 of cast 1 holds a
// small picture: a failed load must answer -2 and leave that member as it
// was.
class HostLoader {
 public:
  HostLoader() {
    static bool loaded = false;
    if (!loaded) {
      DXLibraryLoad();
      loaded = true;
    }
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(3, 2);
    for (int y = 0; y < 2; ++y) {
      auto* row = static_cast<uint8_t*>(picture.ScanLine(y));
      for (int x = 0; x < 9; ++x) row[x] = uint8_t(40 * x + y);
    }
    FHost.Movie().AddCast("Internal").AddImageMember("pic", picture);
    FBefore = Member()->ImageDIB();
    FObject.reset(TOrvixGraphicIO::Record()->Create());
  }

  // The result code of loading the file into member 1.
  int64_t Load(const std::string& file) {
    moa::Value result;
    const std::vector<moa::Value> args{fakehost::StringValue(file), fakehost::IntValue(1),
                                       fakehost::IntValue(1), fakehost::IntValue(0)};
    if (!FObject->AsScript()->Call(1, args, result) || result.kind != moa::kInteger) return -999;
    return result.integer;
  }
  bool MemberUnchanged() { return Member()->SetMediaCalls().empty() && Member()->ImageDIB() == FBefore; }
  fakehost::FakeMember* Member() { return FHost.Movie().Member(1, 1); }

 private:
  fakehost::FakeHost FHost;
  fakehost::FakeHostScope FScope{FHost};
  std::unique_ptr<TDXClass> FObject;
  Bytes FBefore;
};

// Writes the bytes to a file of the extension and loads it through the host:
// answers whether the call answered -2 with the member unchanged.
inline ::testing::AssertionResult RefusedThroughHost(const Bytes& data, const std::string& ext) {
  orvix::test::TempDir dir;
  const std::string file = dir.File("damaged." + ext);
  orvix::test::WriteFileBytes(file, data);
  HostLoader host;
  const int64_t code = host.Load(file);
  if (code != -2) return ::testing::AssertionFailure() << "OrvixGIOLoad answered " << code;
  if (!host.MemberUnchanged()) return ::testing::AssertionFailure() << "the member changed";
  return ::testing::AssertionSuccess();
}

// A damaged file and the text its load raises.
struct DamagedFile {
  std::string Name;
  Bytes Data;
  std::string Error;
};
inline void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.Name; }

// Format class T raises the case's text, and OrvixGIOLoad of it as a file of
// the extension answers -2 and leaves the member as it was.
template <class T>
void ExpectRefused(const DamagedFile& c, const std::string& ext) {
  EXPECT_EQ(LoadError<T>(c.Data), c.Error);
  EXPECT_TRUE(RefusedThroughHost(c.Data, ext));
}

// A parameterised test's name for its case: the case's own name.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.Name);
}

}  // namespace readertest
