// What the reader tests share: loading bytes through a format class, the
// indices and palette of a paletted result, byte damage, and the same bytes
// loaded into a member through OrvixGIOLoad, the way a script meets them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ImageFormats.h"
#include "tests/platform/dxlib/FakeHost.h"
#include "graphicio/OrvixGrapichIOUnit.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

namespace readerkit {

using Bytes = std::vector<uint8_t>;

// Loads the bytes with a new object of the class, from a memory stream.
template <class T>
std::unique_ptr<T> Load(const Bytes& data) {
  auto graphic = std::make_unique<T>();
  TMemoryStream stream;
  if (!data.empty()) stream.WriteBuffer(data.data(), int64_t(data.size()));
  stream.SetPosition(0);
  graphic->LoadFromStream(stream);
  return graphic;
}

// The text of the exception the load raises, or kLoads when it succeeds.
inline const std::string kLoads = "(loads)";
template <class T>
std::string LoadOutcome(const Bytes& data) {
  try {
    Load<T>(data);
  } catch (const Exception& e) {
    return e.Message();
  }
  return kLoads;
}

inline const std::string kReadError = "Stream read error";
inline const std::string kTooLarge = "Bitmap image is too large";

// Row bytes of a paletted bitmap, the padding left out, top row first.
inline std::vector<Bytes> Rows(TBitmap& bitmap) {
  const int bits = PixelFormatBits(bitmap.PixelFormat());
  const size_t bytes = (size_t(bitmap.Width()) * size_t(bits) + 7) / 8;
  std::vector<Bytes> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    rows.emplace_back(p, p + bytes);
  }
  return rows;
}

inline std::vector<PALETTEENTRY> PaletteOf(const TBitmap& bitmap) {
  std::vector<PALETTEENTRY> out;
  HPALETTE pal = bitmap.Palette();
  if (!pal) return out;
  WORD count = 0;
  if (GetObject(pal, sizeof(count), &count) == 0) return out;
  out.resize(count);
  out.resize(GetPaletteEntries(pal, 0, count, out.data()));
  return out;
}

// --- damage ------------------------------------------------------------------

inline Bytes Cut(Bytes b, size_t size) {
  b.resize(std::min(size, b.size()));
  return b;
}
inline Bytes Put(Bytes b, size_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) {
    if (at < b.size()) b[at] = v;
    ++at;
  }
  return b;
}
inline Bytes PutBE16(Bytes b, size_t at, uint16_t v) { return Put(std::move(b), at, {uint8_t(v >> 8), uint8_t(v)}); }
inline Bytes PutLE16(Bytes b, size_t at, uint16_t v) { return Put(std::move(b), at, {uint8_t(v), uint8_t(v >> 8)}); }
inline Bytes PutBE32(Bytes b, size_t at, uint32_t v) {
  return Put(std::move(b), at, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
// Every byte from `from` on inverted: packed data that cannot be what it was.
inline Bytes Scramble(Bytes b, size_t from, size_t count, uint8_t mask = 0xFF) {
  for (size_t i = from; i < b.size() && i < from + count; ++i) b[i] ^= mask;
  return b;
}

// A damage case: what is done to a good file, and what loading it gives
// (an exception text, or kLoads).
struct Damage {
  const char* Name;
  std::function<Bytes(const Bytes&)> Apply;
  std::string Outcome;
};

// --- through the host ----------------------------------------------------------

// OrvixGIOLoad of a file into member 1 of cast 1, which holds a picture
// before the call. Answers the result code; Changed tells whether the
// member's image was replaced.
class HostLoad {
 public:
  HostLoad() {
    static bool loaded = false;
    if (!loaded) {
      DXLibraryLoad();
      loaded = true;
    }
    FPicture.SetPixelFormat(pf24bit);
    FPicture.SetSize(3, 2);
    FHost.Movie().AddCast("Internal").AddImageMember("pic", FPicture);
    FObject.reset(TOrvixGraphicIO::Record()->Create());
  }
  int64_t Load(const std::string& file) {
    std::vector<moa::Value> args = {fakehost::StringValue(file), fakehost::IntValue(1),
                                    fakehost::IntValue(1), fakehost::IntValue(0)};
    moa::Value result;
    if (!FObject->AsScript()->Call(1, args, result)) return INT64_MIN;
    return result.kind == moa::kInteger ? result.integer : INT64_MIN;
  }
  bool Changed() { return !FHost.Movie().Member(1, 1)->SetMediaCalls().empty(); }
  fakehost::FakeMember& Member() { return *FHost.Movie().Member(1, 1); }

 private:
  fakehost::FakeHost FHost;
  fakehost::FakeHostScope FScope{FHost};
  TBitmap FPicture;
  std::unique_ptr<TDXClass> FObject;
};

// Runs a damage table against a good file: the class's own outcome, then
// the script's: -2 with the member unchanged for a failure, 0 for a load.
template <class T>
void RunDamageTable(const Bytes& good, const std::vector<Damage>& table, const std::string& extension) {
  orvix::test::TempDir dir;
  for (const Damage& d : table) {
    SCOPED_TRACE(d.Name);
    const Bytes bad = d.Apply(good);
    EXPECT_EQ(LoadOutcome<T>(bad), d.Outcome);
    const std::string file = dir.File(std::string("damaged.") + extension);
    orvix::test::WriteFileBytes(file, bad);
    HostLoad host;
    const bool loads = d.Outcome == kLoads;
    EXPECT_EQ(host.Load(file), loads ? 0 : -2);
    EXPECT_EQ(host.Changed(), loads);
  }
}

}  // namespace readerkit
