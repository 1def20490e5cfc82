// The decoders of packed image data: a table of hand-made vectors per
// decoder (limits included: output full, input cut, table full, code-size
// extremes), streams cut from files that independent tools wrote (tiffcp,
// ppmtopcx, pnmtosgi, pamtogif) against the pixels those files were made
// from, and LZW streams from a small encoder in this file for the cases no
// tool writes (a table that fills without a clear code).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/ImageCompression.h"
#include "tests/support/MessageOf.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using orvix::test::MessageOf;
using orvix::test::ReadFileBytes;
using orvix::test::RunCommand;
using orvix::test::ShellQuote;
using orvix::test::TempDir;
using orvix::test::ToolInstalled;
using orvix::test::WriteFileBytes;

constexpr uint8_t kGuard = 0xEE;

// Codes of given widths packed most significant bit first (TIFF) or least
// significant bit first (GIF).
Bytes PackCodes(bool msbFirst, std::initializer_list<std::pair<uint32_t, int>> codes) {
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    if (msbFirst) {
      acc = acc << width | code;
      bits += width;
      while (bits >= 8) {
        out.push_back(uint8_t(acc >> (bits - 8)));
        bits -= 8;
      }
    } else {
      acc |= uint64_t(code) << bits;
      bits += width;
      while (bits >= 8) {
        out.push_back(uint8_t(acc));
        acc >>= 8;
        bits -= 8;
      }
    }
  }
  if (bits > 0) out.push_back(msbFirst ? uint8_t(acc << (8 - bits)) : uint8_t(acc));
  return out;
}
Bytes Tiff(std::initializer_list<std::pair<uint32_t, int>> codes) { return PackCodes(true, codes); }
Bytes Gif(std::initializer_list<std::pair<uint32_t, int>> codes) { return PackCodes(false, codes); }

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Ramp(size_t n, uint8_t from = 0) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(from + i);
  return out;
}
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

enum class Kind { TIFFLZW, GIFLZW, PackBits, PCX, SGI1, SGI2, CUT, RLA };

std::unique_ptr<TDecoder> MakeDecoder(Kind kind, int gifCodeSize = 8) {
  switch (kind) {
    case Kind::TIFFLZW: return std::make_unique<TTIFFLZW>();
    case Kind::GIFLZW: {
      auto d = std::make_unique<TGIFLZW>();
      d->FInitialCodeSize = uint8_t(gifCodeSize);
      return d;
    }
    case Kind::PackBits: return std::make_unique<TPackbitsRLE>();
    case Kind::PCX: return std::make_unique<TPCXRLE>();
    case Kind::SGI1: return std::make_unique<TSGIRLE>();
    case Kind::SGI2: {
      auto d = std::make_unique<TSGIRLE>();
      d->FSampleSize = 2;
      return d;
    }
    case Kind::CUT: return std::make_unique<TCUTRLE>();
    case Kind::RLA: return std::make_unique<TRLADecoder>();
  }
  return nullptr;
}

constexpr const char* kRead = "Stream read error";
constexpr const char* kTif = "TIF LZW: invalid opcode.";
constexpr const char* kGif = "GIF LZW: invalid opcode.";

struct Vector {
  const char* Name;
  Kind Decoder;
  int GifCodeSize;
  Bytes Input;
  int64_t Room;
  Bytes Expected;            // the bytes written (a prefix of Dest)
  const char* Error;         // nullptr: no error expected
  int64_t Moved = 0;         // how far Source moves (CUT only)
};

// Runs one vector over an input copied to a buffer of exactly its size (so
// that the sanitizers see any read past it) into a guarded destination.
void RunVector(const Vector& v) {
  SCOPED_TRACE(v.Name);
  auto decoder = MakeDecoder(v.Decoder, v.GifCodeSize);
  auto input = std::make_unique<uint8_t[]>(v.Input.size() + 1);
  if (!v.Input.empty()) std::memcpy(input.get(), v.Input.data(), v.Input.size());
  Bytes dest(size_t(v.Room) + 16, kGuard);
  const uint8_t* source = input.get();
  int64_t written = -1;
  const std::string error = MessageOf([&] {
    written = decoder->Decode(source, dest.data(), int64_t(v.Input.size()), v.Room);
  });
  if (v.Error) {
    EXPECT_EQ(error, v.Error);
  } else {
    ASSERT_EQ(error, "(no exception)");
    EXPECT_EQ(written, int64_t(v.Expected.size()));
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + v.Expected.size()), v.Expected);
    EXPECT_EQ(source - input.get(), v.Moved);
  }
  for (size_t i = size_t(v.Room); i < dest.size(); ++i) ASSERT_EQ(dest[i], kGuard) << "written past the room at " << i;
  if (!v.Error) {
    for (size_t i = v.Expected.size(); i < size_t(v.Room); ++i)
      ASSERT_EQ(dest[i], kGuard) << "written past what it reports at " << i;
  }
}

TEST(Decoders, PackBitsVectors) {
  const Vector table[] = {
      {"literal, run, no-op, literal", Kind::PackBits, 0, {0x02, 'a', 'b', 'c', 0xFE, 'x', 0x80, 0x00, 'z'}, 20,
       Text("abcxxxz"), nullptr},
      {"longest run and literal", Kind::PackBits, 0, Concat({{0x81, 7, 0x7F}, Ramp(128)}), 256,
       Concat({Repeat(128, 7), Ramp(128)}), nullptr},
      {"-128 alone writes nothing", Kind::PackBits, 0, {0x80}, 4, {}, nullptr},
      {"output full cuts a literal", Kind::PackBits, 0, {0x05, 1, 2, 3, 4, 5, 6}, 3, {1, 2, 3}, nullptr},
      {"output full cuts a run", Kind::PackBits, 0, {0xFD, 9, 0x00, 1}, 2, {9, 9}, nullptr},
      {"no room", Kind::PackBits, 0, {0x00, 1}, 0, {}, nullptr},
      {"literal cut by the input", Kind::PackBits, 0, {0x05, 1, 2}, 10, {}, kRead},
      {"run without its byte", Kind::PackBits, 0, {0xFE}, 10, {}, kRead},
      {"cut literal, but the output is full", Kind::PackBits, 0, {0x05, 1, 2}, 2, {1, 2}, nullptr},
      {"no input", Kind::PackBits, 0, {}, 10, {}, nullptr},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, RLAVectors) {
  const Vector table[] = {
      {"run, copy, run", Kind::RLA, 0, {0x02, 9, 0xFD, 1, 2, 3, 0x00, 4}, 20, {9, 9, 9, 1, 2, 3, 4}, nullptr},
      {"longest run and copy", Kind::RLA, 0, Concat({{0x7F, 5, 0x80}, Ramp(128)}), 256,
       Concat({Repeat(128, 5), Ramp(128)}), nullptr},
      {"output full cuts a run", Kind::RLA, 0, {0x05, 3, 0x00, 1}, 2, {3, 3}, nullptr},
      {"output full cuts a copy", Kind::RLA, 0, {0xFC, 1, 2, 3, 4}, 3, {1, 2, 3}, nullptr},
      {"copy cut by the input", Kind::RLA, 0, {0xFC, 1, 2}, 10, {}, kRead},
      {"run without its byte", Kind::RLA, 0, {0x03}, 10, {}, kRead},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, PCXVectors) {
  const Vector table[] = {
      {"run, literal, empty run, escaped literal", Kind::PCX, 0, {0xC3, 5, 0x07, 0xC0, 9, 0xC1, 0xC5}, 5,
       {5, 5, 5, 7, 0xC5}, nullptr},
      {"longest run", Kind::PCX, 0, {0xFF, 4}, 63, Repeat(63, 4), nullptr},
      {"a run longer than the room is cut", Kind::PCX, 0, {0xC5, 1, 0x02}, 3, {1, 1, 1}, nullptr},
      {"stops at the room, input left over", Kind::PCX, 0, {1, 2, 3, 4}, 2, {1, 2}, nullptr},
      {"input ends before the room is filled", Kind::PCX, 0, {0x01}, 2, {}, kRead},
      {"run without its byte", Kind::PCX, 0, {0xC2}, 2, {}, kRead},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, SGIVectors) {
  const Vector table[] = {
      {"literal, run, end", Kind::SGI1, 0, {0x83, 1, 2, 3, 0x02, 9, 0x00}, 10, {1, 2, 3, 9, 9}, nullptr},
      {"a zero count ends at once", Kind::SGI1, 0, {0x00, 0x85, 1, 2, 3, 4, 5}, 10, {}, nullptr},
      {"run cut at the room", Kind::SGI1, 0, {0x05, 7, 0x00}, 3, {7, 7, 7}, nullptr},
      {"literal cut at the room, no end needed", Kind::SGI1, 0, {0x85, 1, 2, 3, 4, 5}, 2, {1, 2}, nullptr},
      {"input ends before the end packet", Kind::SGI1, 0, {0x02, 7}, 10, {}, kRead},
      {"literal cut by the input", Kind::SGI1, 0, {0x83, 1}, 10, {}, kRead},
      {"run without its byte", Kind::SGI1, 0, {0x03}, 10, {}, kRead},
      {"two-byte samples keep their high byte", Kind::SGI2, 0,
       {0x00, 0x82, 0x12, 0x34, 0x56, 0x78, 0x00, 0x03, 0xAB, 0xCD, 0x00, 0x00}, 10, {0x12, 0x56, 0xAB, 0xAB, 0xAB},
       nullptr},
      {"two-byte control: only its low 7 bits count", Kind::SGI2, 0, {0x7F, 0x02, 0x44, 0x00, 0xFF, 0x00}, 10,
       {0x44, 0x44}, nullptr},
      {"two-byte literal cut by the input", Kind::SGI2, 0, {0x00, 0x82, 0x12, 0x34, 0x56}, 10, {}, kRead},
      {"half a control value", Kind::SGI2, 0, {0x00}, 4, {}, kRead},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, CUTVectors) {
  const Vector table[] = {
      {"run, literal, end; Source after the zero", Kind::CUT, 0, {0x05, 0x00, 0x83, 7, 0x02, 1, 2, 0x00, 0xEE}, 10,
       {7, 7, 7, 1, 2}, nullptr, 8},
      {"full row: packets read on to the zero", Kind::CUT, 0, {0x00, 0x00, 0x84, 7, 0x03, 1, 2, 3, 0x00, 0xEE}, 2,
       {7, 7}, nullptr, 9},
      {"empty line", Kind::CUT, 0, {0x02, 0x00, 0x00, 0x55}, 4, {}, nullptr, 3},
      {"no zero byte, room left", Kind::CUT, 0, {0x00, 0x00, 0x81, 7}, 5, {}, kRead},
      {"no zero byte, row full", Kind::CUT, 0, {0x00, 0x00, 0x82, 7}, 2, {7, 7}, nullptr, 4},
      {"literal cut by the input", Kind::CUT, 0, {0x00, 0x00, 0x05, 1, 2}, 8, {}, kRead},
      {"short byte count", Kind::CUT, 0, {0x01}, 1, {}, kRead},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, TIFFLZWVectors) {
  const Vector table[] = {
      {"no clear code first", Kind::TIFFLZW, 0, Tiff({{'A', 9}, {'B', 9}, {258, 9}, {257, 9}}), 10, Text("ABAB"),
       nullptr},
      {"code equal to the free code", Kind::TIFFLZW, 0, Tiff({{256, 9}, {'A', 9}, {258, 9}, {257, 9}}), 10,
       Text("AAA"), nullptr},
      {"clear code mid-stream", Kind::TIFFLZW, 0,
       Tiff({{'A', 9}, {'B', 9}, {256, 9}, {'C', 9}, {258, 9}, {257, 9}}), 10, Text("ABCCC"), nullptr},
      {"stops at the end code", Kind::TIFFLZW, 0, Tiff({{'A', 9}, {257, 9}, {'B', 9}}), 10, Text("A"), nullptr},
      {"input ends without an end code", Kind::TIFFLZW, 0, Tiff({{'A', 9}, {'B', 9}}), 10, Text("AB"), nullptr},
      {"output full inside a string", Kind::TIFFLZW, 0, Tiff({{'A', 9}, {'B', 9}, {258, 9}, {257, 9}}), 3,
       Text("ABA"), nullptr},
      {"output full: the next code is not looked at", Kind::TIFFLZW, 0, Tiff({{'A', 9}, {300, 9}}), 1, Text("A"),
       nullptr},
      {"the free code right after a clear", Kind::TIFFLZW, 0, Tiff({{256, 9}, {258, 9}}), 10, {}, kTif},
      {"the free code at the very start", Kind::TIFFLZW, 0, Tiff({{258, 9}}), 10, {}, kTif},
      {"a code above the free code", Kind::TIFFLZW, 0, Tiff({{'A', 9}, {259, 9}}), 10, {}, kTif},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, GIFLZWVectors) {
  const Vector table[] = {
      // Minimum code size 2: clear 4, end 5, 3-bit codes growing to 4 bits
      // once entry 7 is defined.
      {"code size 2", Kind::GIFLZW, 2, Gif({{4, 3}, {1, 3}, {2, 3}, {6, 3}, {3, 4}, {5, 4}}), 10, {1, 2, 1, 2, 3},
       nullptr},
      {"code size 8", Kind::GIFLZW, 8, Gif({{256, 9}, {'G', 9}, {258, 9}, {257, 9}}), 10, Text("GGG"), nullptr},
      {"code size 11: 12-bit codes from the start", Kind::GIFLZW, 11,
       Gif({{2048, 12}, {100, 12}, {2050, 12}, {2049, 12}}), 10, {100, 100, 100}, nullptr},
      {"no clear code first", Kind::GIFLZW, 2, Gif({{3, 3}, {0, 3}, {6, 3}, {5, 4}}), 10, {3, 0, 3, 0}, nullptr},
      {"roots above 255 keep their low byte", Kind::GIFLZW, 9, Gif({{0x1FF, 10}, {513, 10}}), 10, {0xFF}, nullptr},
      {"output full inside a string", Kind::GIFLZW, 2, Gif({{1, 3}, {2, 3}, {6, 3}, {5, 4}}), 3, {1, 2, 1}, nullptr},
      {"input ends without an end code", Kind::GIFLZW, 2, Gif({{1, 3}, {2, 3}}), 10, {1, 2}, nullptr},
      {"the free code right after a clear", Kind::GIFLZW, 2, Gif({{4, 3}, {6, 3}}), 10, {}, kGif},
      {"a code above the free code", Kind::GIFLZW, 2, Gif({{1, 3}, {7, 3}}), 10, {}, kGif},
      {"code size 1", Kind::GIFLZW, 1, Gif({{1, 2}}), 10, {}, kGif},
      {"code size 12", Kind::GIFLZW, 12, Gif({{1, 13}}), 10, {}, kGif},
      {"code size 0", Kind::GIFLZW, 0, Gif({{0, 1}}), 10, {}, kGif},
  };
  for (const Vector& v : table) RunVector(v);
}

TEST(Decoders, EncodeChangesNothing) {
  for (Kind kind : {Kind::TIFFLZW, Kind::GIFLZW, Kind::PackBits, Kind::PCX, Kind::SGI1, Kind::CUT, Kind::RLA}) {
    auto decoder = MakeDecoder(kind);
    Bytes src = {1, 2, 3, 4}, dest(4, kGuard);
    const uint8_t* p = src.data();
    decoder->Encode(p, dest.data(), 4, 4);
    EXPECT_EQ(p, src.data());
    EXPECT_EQ(dest, Repeat(4, kGuard));
  }
}

// Negative sizes count as 0: nothing read, nothing written.
TEST(Decoders, NegativeSizesDoNothing) {
  for (Kind kind : {Kind::TIFFLZW, Kind::GIFLZW, Kind::PackBits, Kind::RLA}) {
    auto decoder = MakeDecoder(kind);
    Bytes src = {0x05, 1, 2, 3, 4, 5, 6}, dest(8, kGuard);
    const uint8_t* p = src.data();
    EXPECT_EQ(decoder->Decode(p, dest.data(), -1, 8), 0);
    EXPECT_EQ(decoder->Decode(p, dest.data(), 7, -5), 0);
    EXPECT_EQ(dest, Repeat(8, kGuard));
  }
}

// --- an LZW encoder for streams no tool writes -------------------------------

// Encodes data the way the decoders read it: it follows the decoder's table
// and width from the codes it has sent, so every width change and the full
// table land where the decoder expects them. With clearWhenFull false the
// table stays full and the stream goes on with 12-bit codes.
Bytes LzwEncode(const Bytes& data, bool tiff, int minCodeSize, bool clearWhenFull, bool clearFirst = true) {
  const uint32_t clear = tiff ? 256 : 1u << minCodeSize;
  const uint32_t end = clear + 1;
  const int initialWidth = tiff ? 9 : minCodeSize + 1;
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code, int width) {
    if (tiff) {
      acc = acc << width | code;
      bits += width;
      while (bits >= 8) out.push_back(uint8_t(acc >> ((bits -= 8))));
    } else {
      acc |= uint64_t(code) << bits;
      bits += width;
      for (; bits >= 8; bits -= 8, acc >>= 8) out.push_back(uint8_t(acc));
    }
  };
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> dict;
  uint32_t encFree = clear + 2;
  // The decoder's state as it will be after each code.
  uint32_t decFree = clear + 2;
  int width = initialWidth;
  bool decFirst = true;
  auto reset = [&] {
    dict.clear();
    encFree = decFree = clear + 2;
    width = initialWidth;
    decFirst = true;
  };
  auto emit = [&](uint32_t code) {
    put(code, width);
    if (decFirst) {
      decFirst = false;
      return;
    }
    if (decFree < 4096) {
      if (tiff) {
        ++decFree;
        if (decFree == (1u << width) - 1 && width < 12) ++width;
      } else {
        if (decFree == (1u << width) - 1 && width < 12) ++width;
        ++decFree;
      }
    }
  };
  if (clearFirst) put(clear, width);
  if (data.empty()) {
    put(end, width);
  } else {
    uint32_t w = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const uint8_t c = data[i];
      auto it = dict.find({w, c});
      if (it != dict.end()) {
        w = it->second;
        continue;
      }
      emit(w);
      if (encFree < 4096) dict[{w, c}] = encFree++;
      else if (clearWhenFull) {
        put(clear, width);
        reset();
      }
      w = c;
    }
    emit(w);
    put(end, width);
  }
  if (bits > 0) out.push_back(tiff ? uint8_t(acc << (8 - bits)) : uint8_t(acc));
  return out;
}

Bytes Noise(size_t n, uint32_t seed, int alphabet = 256) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = uint8_t((seed >> 16) % unsigned(alphabet));
  }
  return out;
}

Bytes DecodeAll(TDecoder& d, const Bytes& packed, size_t room) {
  auto in = std::make_unique<uint8_t[]>(packed.size() + 1);
  if (!packed.empty()) std::memcpy(in.get(), packed.data(), packed.size());
  Bytes out(room + 8, kGuard);
  const uint8_t* p = in.get();
  const int64_t n = d.Decode(p, out.data(), int64_t(packed.size()), int64_t(room));
  // Nothing past what was written changes: neither the room a cut-off
  // input leaves, nor the bytes past the room.
  for (size_t i = size_t(std::max<int64_t>(n, 0)); i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << i;
  out.resize(size_t(n));
  return out;
}

// Table full, with and without a clear code, at every code-size extreme;
// the data also walks the widths through 9..12 bits.
TEST(Decoders, LzwTableFullAndWidths) {
  struct Case {
    const char* Name;
    bool Tiff;
    int MinCodeSize;
    int Alphabet;
    bool ClearWhenFull;
    bool ClearFirst;
  };
  const Case cases[] = {
      {"tiff, table stays full", true, 8, 256, false, true},
      {"tiff, clear when full", true, 8, 256, true, true},
      {"tiff, no clear code first", true, 8, 256, false, false},
      {"tiff, few symbols (long strings)", true, 8, 3, false, true},
      {"gif 2, table stays full", false, 2, 4, false, true},
      {"gif 2, clear when full", false, 2, 4, true, true},
      {"gif 2, two symbols (long strings)", false, 2, 2, false, true},
      {"gif 8, table stays full", false, 8, 256, false, true},
      {"gif 8, clear when full, no clear first", false, 8, 256, true, false},
      {"gif 11, table stays full", false, 11, 256, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes data = Noise(60000, 7, c.Alphabet);
    const Bytes packed = LzwEncode(data, c.Tiff, c.MinCodeSize, c.ClearWhenFull, c.ClearFirst);
    auto d = MakeDecoder(c.Tiff ? Kind::TIFFLZW : Kind::GIFLZW, c.MinCodeSize);
    EXPECT_EQ(DecodeAll(*d, packed, data.size()), data);
    // One object serves the next call from a fresh table; a room smaller
    // than the data cuts it.
    EXPECT_EQ(DecodeAll(*d, packed, 1234), Bytes(data.begin(), data.begin() + 1234));
    // Input cut anywhere: what was decoded is a prefix of the data.
    for (size_t cut : {size_t(1), size_t(2), packed.size() / 3, packed.size() - 1}) {
      const Bytes part = DecodeAll(*d, Bytes(packed.begin(), packed.begin() + cut), data.size());
      EXPECT_EQ(part, Bytes(data.begin(), data.begin() + part.size())) << "cut at " << cut;
    }
  }
}

// GIF data fed a piece at a time, each piece's output to a buffer of its
// own, decodes to what the whole data decodes to: codes that straddle two
// pieces are joined, and no piece writes more than MostOutput of its size.
TEST(Decoders, GifLzwInPieces) {
  struct Case {
    const char* Name;
    int MinCodeSize, Alphabet;
    bool ClearWhenFull;
    size_t Size;
  };
  const Case cases[] = {
      {"code size 2, clear when full", 2, 4, true, 30000},
      {"code size 8, table stays full", 8, 256, false, 30000},
      {"code size 2, two symbols (long strings)", 2, 2, false, 30000},
      {"one symbol: the longest strings", 8, 1, false, 300000},
  };
  for (const Case& c : cases) {
    const Bytes data = Noise(c.Size, 5, c.Alphabet);
    const Bytes packed = LzwEncode(data, false, c.MinCodeSize, c.ClearWhenFull);
    for (size_t piece : {size_t(1), size_t(3), size_t(255)}) {
      SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
      TGIFLZW d;
      d.FInitialCodeSize = uint8_t(c.MinCodeSize);
      d.Begin();
      Bytes out;
      Bytes room(static_cast<size_t>(TGIFLZW::MostOutput(int64_t(piece))));
      for (size_t at = 0; at < packed.size() && !d.Ended(); at += piece) {
        const size_t n = std::min(piece, packed.size() - at);
        const int64_t got = d.Continue(packed.data() + at, int64_t(n), room.data(), int64_t(room.size()));
        ASSERT_LT(got, int64_t(room.size()));
        out.insert(out.end(), room.begin(), room.begin() + got);
      }
      EXPECT_TRUE(d.Ended());
      EXPECT_EQ(out, data);
    }
  }
}

// Every strip of a 1-byte string code stays within the room even when a
// string is far longer than the room left.
TEST(Decoders, LzwLongStringsAreCutAtTheRoom) {
  const Bytes data(70000, 'q');
  for (bool tiff : {true, false}) {
    const Bytes packed = LzwEncode(data, tiff, 8, false);
    auto d = MakeDecoder(tiff ? Kind::TIFFLZW : Kind::GIFLZW, 8);
    for (size_t room : {size_t(0), size_t(1), size_t(100), size_t(69999)})
      EXPECT_EQ(DecodeAll(*d, packed, room), Bytes(room, 'q'));
  }
}

// --- streams cut from files that tools wrote ---------------------------------

struct Image {
  int Width = 0, Height = 0;
  Bytes Rgb;  // top-down
};

// A test picture with flat areas, gradients and noise, so that runs,
// literals, long LZW strings and table resets all occur.
Image TestPicture(int w, int h, int colours = 0) {
  Image img{w, h, Bytes(size_t(w) * h * 3)};
  uint32_t seed = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.Rgb[(size_t(y) * w + x) * 3];
      seed = seed * 1103515245u + 12345u;
      if (x < w / 3) {
        p[0] = 200, p[1] = 30, p[2] = uint8_t(y < h / 2 ? 60 : 61);
      } else if (x < 2 * w / 3) {
        p[0] = uint8_t(x * 3), p[1] = uint8_t(y * 5), p[2] = uint8_t(x + y);
      } else {
        p[0] = uint8_t(seed >> 16), p[1] = uint8_t(seed >> 8), p[2] = uint8_t(seed >> 24);
      }
      if (colours) {
        // A palette of `colours` greys/colours, for GIF.
        const uint8_t k = uint8_t((p[0] + p[1] + p[2]) % colours);
        p[0] = uint8_t(k * 255 / (colours - 1 ? colours - 1 : 1)), p[1] = uint8_t(k), p[2] = uint8_t(255 - k);
      }
    }
  return img;
}

void WritePpm(const std::string& path, const Image& img) {
  std::string s = "P6\n" + std::to_string(img.Width) + " " + std::to_string(img.Height) + "\n255\n";
  s.append(reinterpret_cast<const char*>(img.Rgb.data()), img.Rgb.size());
  WriteFileBytes(path, s);
}

uint32_t Le(const Bytes& b, size_t at, int n) {
  if (at + n > b.size()) throw std::runtime_error("read past the file");
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}
uint32_t Be(const Bytes& b, size_t at, int n) {
  if (at + n > b.size()) throw std::runtime_error("read past the file");
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

// The strips of a TIFF file (first IFD), in either byte order.
std::vector<Bytes> TiffStrips(const Bytes& f, uint32_t* rowsPerStrip) {
  const bool be = f.at(0) == 'M';
  auto rd = [&](size_t at, int n) { return be ? Be(f, at, n) : Le(f, at, n); };
  const uint32_t ifd = rd(4, 4);
  const uint32_t n = rd(ifd, 2);
  std::vector<uint32_t> offsets, counts;
  *rowsPerStrip = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    const uint32_t tag = rd(e, 2), type = rd(e + 2, 2), count = rd(e + 4, 4);
    const int size = type == 3 ? 2 : 4;
    auto values = [&] {
      std::vector<uint32_t> v;
      const size_t at = size * count <= 4 ? e + 8 : rd(e + 8, 4);
      for (uint32_t k = 0; k < count; ++k) v.push_back(rd(at + k * size, size));
      return v;
    };
    if (tag == 273) offsets = values();
    if (tag == 279) counts = values();
    if (tag == 278) *rowsPerStrip = values()[0];
  }
  std::vector<Bytes> strips;
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] + counts[i] > f.size()) throw std::runtime_error("strip past the file");
    strips.emplace_back(f.begin() + offsets[i], f.begin() + offsets[i] + counts[i]);
  }
  return strips;
}

TEST(Decoders, TiffcpStrips) {
  if (!ToolInstalled("tiffcp") || !ToolInstalled("pnmtotiff")) GTEST_SKIP() << "tiffcp or pnmtotiff (libtiff-tools, netpbm) missing";
  TempDir dir;
  struct Case {
    const char* Compression;
    Kind Decoder;
    const char* Extra;
    int Rows;
  };
  const Case cases[] = {
      {"lzw", Kind::TIFFLZW, "", 1},     {"lzw", Kind::TIFFLZW, "", 7},     {"lzw", Kind::TIFFLZW, "-B", 64},
      {"lzw", Kind::TIFFLZW, "-L", 300}, {"packbits", Kind::PackBits, "", 1}, {"packbits", Kind::PackBits, "-B", 13},
      {"packbits", Kind::PackBits, "", 300},
  };
  for (const Image& img : {TestPicture(97, 61), TestPicture(300, 260)}) {
    WritePpm(dir.File("in.ppm"), img);
    orvix::test::RunChecked("pnmtotiff " + ShellQuote(dir.File("in.ppm")) + " > " + ShellQuote(dir.File("in.tif")) +
                            " 2>/dev/null");
    const size_t rowBytes = size_t(img.Width) * 3;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Compression) + " " + c.Extra + " rows " + std::to_string(c.Rows) + " width " +
                   std::to_string(img.Width));
      orvix::test::RunChecked("tiffcp -c " + std::string(c.Compression) + " " + c.Extra + " -r " +
                              std::to_string(c.Rows) + " " + ShellQuote(dir.File("in.tif")) + " " +
                              ShellQuote(dir.File("out.tif")));
      uint32_t rows = 0;
      const auto strips = TiffStrips(ReadFileBytes(dir.File("out.tif")), &rows);
      ASSERT_GT(rows, 0u);
      auto d = MakeDecoder(c.Decoder);
      size_t at = 0;
      for (const Bytes& strip : strips) {
        const size_t want = std::min(size_t(rows) * rowBytes, img.Rgb.size() - at);
        // A room larger than the strip's pixels: the strip's own end stops it.
        const Bytes got = DecodeAll(*d, strip, want + 50);
        ASSERT_EQ(got.size(), want);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), img.Rgb.begin() + at)) << "strip at byte " << at;
        at += want;
      }
      EXPECT_EQ(at, img.Rgb.size());
    }
  }
}

TEST(Decoders, PpmtopcxRows) {
  if (!ToolInstalled("ppmtopcx")) GTEST_SKIP() << "ppmtopcx (netpbm) missing";
  TempDir dir;
  for (const Image& img : {TestPicture(97, 61), TestPicture(64, 3), TestPicture(1, 1)}) {
    SCOPED_TRACE(img.Width);
    WritePpm(dir.File("in.ppm"), img);
    orvix::test::RunChecked("ppmtopcx -24bit " + ShellQuote(dir.File("in.ppm")) + " > " + ShellQuote(dir.File("out.pcx")) +
                            " 2>/dev/null");
    const Bytes f = ReadFileBytes(dir.File("out.pcx"));
    const int planes = f.at(65);
    const uint32_t bpl = Le(f, 66, 2);
    ASSERT_EQ(planes, 3);
    ASSERT_GE(bpl, uint32_t(img.Width));
    const Bytes data(f.begin() + 128, f.end());
    TPCXRLE d;
    const Bytes raw = DecodeAll(d, data, size_t(bpl) * planes * img.Height);
    ASSERT_EQ(raw.size(), size_t(bpl) * planes * img.Height);
    for (int y = 0; y < img.Height; ++y)
      for (int p = 0; p < planes; ++p)
        for (int x = 0; x < img.Width; ++x)
          ASSERT_EQ(raw[(size_t(y) * planes + p) * bpl + x], img.Rgb[(size_t(y) * img.Width + x) * 3 + p])
              << x << "," << y << " plane " << p;
  }
}

TEST(Decoders, PnmtosgiRows) {
  if (!ToolInstalled("pnmtosgi")) GTEST_SKIP() << "pnmtosgi (netpbm) missing";
  TempDir dir;
  const Image img = TestPicture(97, 61);
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "16-bit samples" : "8-bit samples");
    if (wide) {
      // Maximum 65535: two bytes a sample, low bytes that must be dropped.
      std::string s = "P6\n97 61\n65535\n";
      for (uint8_t v : img.Rgb) s += char(v), s += char(v ^ 0x5A);
      WriteFileBytes(dir.File("in.ppm"), s);
    } else {
      WritePpm(dir.File("in.ppm"), img);
    }
    orvix::test::RunChecked("pnmtosgi -rle " + ShellQuote(dir.File("in.ppm")) + " > " +
                            ShellQuote(dir.File("out.sgi")) + " 2>/dev/null");
    const Bytes f = ReadFileBytes(dir.File("out.sgi"));
    ASSERT_EQ(Be(f, 0, 2), 474u);
    ASSERT_EQ(f.at(2), 1);  // run-length
    const int bpc = f.at(3);
    ASSERT_EQ(bpc, wide ? 2 : 1);
    const uint32_t w = Be(f, 6, 2), h = Be(f, 8, 2), z = Be(f, 10, 2);
    ASSERT_EQ(w, 97u);
    ASSERT_EQ(h, 61u);
    ASSERT_EQ(z, 3u);
    TSGIRLE d;
    d.FSampleSize = uint8_t(bpc);
    for (uint32_t c = 0; c < z; ++c)
      for (uint32_t row = 0; row < h; ++row) {
        const uint32_t start = Be(f, 512 + 4 * (c * h + row), 4);
        const uint32_t length = Be(f, 512 + 4 * h * z + 4 * (c * h + row), 4);
        ASSERT_LE(size_t(start) + length, f.size());
        const Bytes got = DecodeAll(d, Bytes(f.begin() + start, f.begin() + start + length), w);
        ASSERT_EQ(got.size(), w);
        const uint32_t y = h - 1 - row;  // rows are stored bottom first
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(got[x], img.Rgb[(size_t(y) * w + x) * 3 + c]) << x << "," << y;
      }
  }
}

// The image data of a one-image GIF: minimum code size, the sub-blocks
// joined, the colour table and the size.
struct GifData {
  int MinCodeSize = 0, Width = 0, Height = 0;
  Bytes Palette, Lzw;
};
GifData ParseGif(const Bytes& f) {
  GifData g;
  size_t at = 6;
  const uint8_t flags = f.at(10);
  at = 13;
  if (flags & 0x80) {
    const size_t n = 3u << ((flags & 7) + 1);
    g.Palette.assign(f.begin() + at, f.begin() + at + n);
    at += n;
  }
  auto subBlocks = [&](Bytes* into) {
    for (;;) {
      const uint8_t n = f.at(at++);
      if (n == 0) return;
      if (at + n > f.size()) throw std::runtime_error("cut GIF");
      if (into) into->insert(into->end(), f.begin() + at, f.begin() + at + n);
      at += n;
    }
  };
  for (;;) {
    const uint8_t b = f.at(at++);
    if (b == 0x21) {
      ++at;
      subBlocks(nullptr);
    } else if (b == 0x2C) {
      g.Width = int(Le(f, at + 4, 2));
      g.Height = int(Le(f, at + 6, 2));
      const uint8_t lf = f.at(at + 8);
      at += 9;
      if (lf & 0x80) {
        const size_t n = 3u << ((lf & 7) + 1);
        g.Palette.assign(f.begin() + at, f.begin() + at + n);
        at += n;
      }
      g.MinCodeSize = f.at(at++);
      subBlocks(&g.Lzw);
      return g;
    } else {
      throw std::runtime_error("no image in the GIF");
    }
  }
}

TEST(Decoders, PamtogifImages) {
  if (!ToolInstalled("pamtogif")) GTEST_SKIP() << "pamtogif (netpbm) missing";
  TempDir dir;
  // 2 colours give the smallest code size; 256 colours of noise fill the
  // table and make the encoder clear it.
  struct Case {
    int Colours, W, H;
  };
  for (const Case& c : {Case{2, 97, 61}, Case{4, 50, 40}, Case{16, 97, 61}, Case{200, 256, 256}}) {
    SCOPED_TRACE(c.Colours);
    const Image img = TestPicture(c.W, c.H, c.Colours);
    WritePpm(dir.File("in.ppm"), img);
    orvix::test::RunChecked("pamtogif " + ShellQuote(dir.File("in.ppm")) + " > " + ShellQuote(dir.File("out.gif")) +
                            " 2>/dev/null");
    const GifData g = ParseGif(ReadFileBytes(dir.File("out.gif")));
    ASSERT_EQ(g.Width, c.W);
    if (c.Colours == 2) {
      EXPECT_EQ(g.MinCodeSize, 2);
    }
    TGIFLZW d;
    d.FInitialCodeSize = uint8_t(g.MinCodeSize);
    const Bytes indices = DecodeAll(d, g.Lzw, size_t(c.W) * c.H);
    ASSERT_EQ(indices.size(), size_t(c.W) * c.H);
    for (size_t i = 0; i < indices.size(); ++i) {
      ASSERT_LT(size_t(indices[i]) * 3 + 2, g.Palette.size());
      ASSERT_TRUE(std::equal(img.Rgb.begin() + i * 3, img.Rgb.begin() + i * 3 + 3,
                             g.Palette.begin() + indices[i] * 3))
          << "pixel " << i;
    }
  }
}

}  // namespace
