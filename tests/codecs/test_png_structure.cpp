// The chunk layer: damaged, truncated and unusual datastreams, the chunk
// list and registry, the CRC, and what is written back of a loaded file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "tests/codecs/PngTestKit.h"

using namespace pngtest;

namespace {

const std::string kHeading = "Portable Graphics Network format handler error\r\n\r\n";

Bytes OneRow(std::initializer_list<uint8_t> row) { return Deflate(Bytes(row)); }

// A small valid RGB image: 2 by 2.
Bytes RGB2x2(std::function<void(Builder&)> between = nullptr) {
  Builder b;
  b.IHDR(2, 2, 8, 2);
  if (between) between(b);
  b.Chunk("IDAT", Deflate({0, 1, 2, 3, 4, 5, 6, 1, 10, 20, 30, 1, 1, 1}));
  b.IEND();
  return b.Data();
}

enum class Outcome { Loads, ModuleError, ReadError, TooLarge, ZlibError };

struct StructCase {
  const char* Name;
  std::function<Bytes()> Make;
  Outcome Expect;
  const char* Reason;  // for ModuleError
};

std::string TryLoad(const Bytes& data, Outcome* got) {
  try {
    Load(data);
    *got = Outcome::Loads;
    return "";
  } catch (const EPNGImageException& e) {
    *got = Outcome::ModuleError;
    return e.Message();
  } catch (const EReadError& e) {
    *got = Outcome::ReadError;
    return e.Message();
  } catch (const EOutOfResources& e) {
    *got = Outcome::TooLarge;
    return e.Message();
  } catch (const EDecompressionError& e) {
    *got = Outcome::ZlibError;
    return e.Message();
  }
}

const StructCase kCases[] = {
    {"Valid", [] { return RGB2x2(); }, Outcome::Loads, nullptr},
    {"BadSignature",
     [] {
       Bytes b = RGB2x2();
       b[1] = 'Q';
       return b;
     },
     Outcome::ModuleError, PNGInvalidHeader},
    {"EmptyStream", [] { return Bytes(); }, Outcome::ModuleError, PNGInvalidHeader},
    {"ShortSignature", [] { return Bytes{0x89, 'P', 'N'}; }, Outcome::ModuleError, PNGInvalidHeader},
    {"SignatureOnly", [] { return Builder().Data(); }, Outcome::ModuleError, PNGMissingIHDR},
    {"BadCRCOnAncillaryChunk", [] { return RGB2x2([](Builder& b) { b.Chunk("tIME", {7, 0xE8, 1, 2, 3, 4, 5}, 1); }); },
     Outcome::ModuleError, PNGCorruptedData},
    {"BadCRCOnIDAT",
     [] { return Builder().IHDR(1, 1, 8, 0).Chunk("IDAT", OneRow({0, 7}), -1).IEND().Data(); },
     Outcome::ModuleError, PNGCorruptedData},
    {"UnknownCriticalChunk", [] { return RGB2x2([](Builder& b) { b.Chunk("XYZW", {1, 2}); }); },
     Outcome::ModuleError, PNGUnknownCriticalChunk},
    {"UnknownAncillaryChunk", [] { return RGB2x2([](Builder& b) { b.Chunk("xyZw", {1, 2}); }); }, Outcome::Loads,
     nullptr},
    {"IHDRNotFirst",
     [] {
       return Builder().Chunk("tEXt", {'a', 0, 'b'}).IHDR(1, 1, 8, 0).Chunk("IDAT", OneRow({0, 1})).IEND().Data();
     },
     Outcome::ModuleError, PNGMissingIHDR},
    {"NoIDAT", [] { return Builder().IHDR(1, 1, 8, 0).IEND().Data(); }, Outcome::ModuleError, PNGMissingIDAT},
    {"MissingIEND", [] { return Builder().IHDR(1, 1, 8, 0).Chunk("IDAT", OneRow({0, 1})).Data(); }, Outcome::Loads,
     nullptr},
    {"BytesAfterIEND",
     [] {
       Builder b;
       b.IHDR(1, 1, 8, 0).Chunk("IDAT", OneRow({0, 1})).IEND().Raw({1, 2, 3, 4, 5, 6, 7, 8, 9});
       return b.Data();
     },
     Outcome::Loads, nullptr},
    {"PaletteImageWithoutPLTE", [] { return Builder().IHDR(1, 1, 8, 3).Chunk("IDAT", OneRow({0, 0})).IEND().Data(); },
     Outcome::ModuleError, PNGMissingPalette},
    {"PLTENotMultipleOfThree",
     [] { return Builder().IHDR(1, 1, 8, 3).Chunk("PLTE", {1, 2, 3, 4}).Chunk("IDAT", OneRow({0, 0})).IEND().Data(); },
     Outcome::ModuleError, PNGInvalidPalette},
    {"UnknownColourType", [] { return Builder().IHDR(1, 1, 8, 5).Chunk("IDAT", OneRow({0, 0})).IEND().Data(); },
     Outcome::ModuleError, PNGUnknownColorType},
    {"UnknownInterlace",
     [] { return Builder().IHDR(1, 1, 8, 0, 2).Chunk("IDAT", OneRow({0, 0})).IEND().Data(); }, Outcome::ModuleError,
     PNGUnknownInterlace},
    {"DamagedZlibStream",
     [] {
       Bytes z = OneRow({0, 1, 2, 3});
       z[0] = 0x12;  // not a zlib header
       return Builder().IHDR(1, 1, 8, 2).Chunk("IDAT", z).IEND().Data();
     },
     Outcome::ZlibError, nullptr},
    {"ImageDataEndsEarly",
     [] { return Builder().IHDR(4, 4, 8, 0).Chunk("IDAT", Deflate({0, 1, 2, 3, 4, 0, 5, 6, 7, 8})).IEND().Data(); },
     Outcome::ModuleError, PNGCorruptedData},
    {"ImageDataCutInsideTheZlibStream",
     [] {
       Bytes z = Deflate(Bytes(4 * 65, 3), 0);
       z.resize(z.size() / 2);
       return Builder().IHDR(64, 4, 8, 0).Chunk("IDAT", z).IEND().Data();
     },
     Outcome::ModuleError, PNGCorruptedData},
    {"WidthZero", [] { return Builder().IHDR(0, 1, 8, 0).Chunk("IDAT", OneRow({0})).IEND().Data(); },
     Outcome::ModuleError, PNGCorruptedData},
    {"HeightZero", [] { return Builder().IHDR(1, 0, 8, 0).Chunk("IDAT", OneRow({0, 1})).IEND().Data(); },
     Outcome::ModuleError, PNGCorruptedData},
    {"WidthAbove2To31", [] { return Builder().IHDR(0x80000000u, 1, 8, 0).Chunk("IDAT", OneRow({0, 1})).IEND().Data(); },
     Outcome::ModuleError, PNGCorruptedData},
    {"WidthAboveTheBitmapCap",
     [] { return Builder().IHDR(uint32_t(TBitmap::MaxBitmapSide) + 1, 1, 8, 0).Chunk("IDAT", OneRow({0, 1})).IEND().Data(); },
     Outcome::TooLarge, nullptr},
    {"PixelsAboveTheBitmapCap",
     [] { return Builder().IHDR(1 << 20, 1 << 20, 1, 0).Chunk("IDAT", OneRow({0, 1})).IEND().Data(); },
     Outcome::TooLarge, nullptr},
    {"SizeFarBeyondTheData",
     [] { return Builder().IHDR(10000, 10000, 8, 6).Chunk("IDAT", OneRow({0, 1})).IEND().Data(); },
     Outcome::ModuleError, PNGCorruptedData},
    {"ChunkLengthAbove2To31",
     [] {
       Bytes b = Builder().IHDR(1, 1, 8, 0).Data();
       PutU32(b, 0x80000000u);
       b.insert(b.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4});
       return b;
     },
     Outcome::ModuleError, PNGCorruptedData},
    {"ChunkLengthBeyondTheStream",
     [] {
       Bytes b = Builder().IHDR(1, 1, 8, 0).Data();
       PutU32(b, 1000);
       b.insert(b.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4});
       return b;
     },
     Outcome::ModuleError, PNGCorruptedData},
    {"StreamEndsInsideAChunkHeader",
     [] {
       Bytes b = Builder().IHDR(1, 1, 8, 0).Data();
       b.insert(b.end(), {0, 0, 0});
       return b;
     },
     Outcome::ReadError, nullptr},
    {"StreamEndsInsideTheCRC",
     [] {
       Bytes b = Builder().IHDR(1, 1, 8, 0).Chunk("IDAT", OneRow({0, 1})).Data();
       b.resize(b.size() - 2);
       return b;
     },
     Outcome::ReadError, nullptr},
    {"GammaAfterTheImageDataIsIgnored",
     [] {
       Bytes g;
       PutU32(g, 100000);
       return Builder().IHDR(1, 1, 8, 2).Chunk("IDAT", OneRow({0, 100, 100, 100})).Chunk("gAMA", g).IEND().Data();
     },
     Outcome::Loads, nullptr},
};

class Structure : public testing::TestWithParam<StructCase> {};

TEST_P(Structure, GivesItsOutcome) {
  const StructCase& c = GetParam();
  Outcome got;
  const std::string message = TryLoad(c.Make(), &got);
  ASSERT_EQ(int(got), int(c.Expect)) << message;
  if (c.Expect == Outcome::ModuleError && c.Reason) {
    EXPECT_EQ(message, kHeading + c.Reason);
  }
  if (c.Expect == Outcome::ReadError) {
    EXPECT_EQ(message, SReadError);
  }
  if (c.Expect == Outcome::TooLarge) {
    EXPECT_EQ(message, SBitmapTooLarge);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Structure, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StructCase>& i) { return std::string(i.param.Name); });

TEST(StructureDetails, DamagedZlibDataRaisesZlibsError) {
  Bytes z = OneRow({0, 1, 2, 3});
  z[2] ^= 0xFF;
  z[3] ^= 0xFF;
  try {
    Load(Builder().IHDR(1, 1, 8, 2).Chunk("IDAT", z).IEND().Data());
    FAIL() << "loaded";
  } catch (const EDecompressionError&) {
  } catch (const EPNGImageException& e) {
    EXPECT_EQ(e.Message(), kHeading + PNGCorruptedData);
  }
}

TEST(StructureDetails, GammaAfterImageDataLeavesColoursAsTheyAre) {
  Bytes g;
  PutU32(g, 100000);
  auto img = Load(Builder().IHDR(1, 1, 8, 2).Chunk("IDAT", OneRow({0, 100, 110, 120})).Chunk("gAMA", g).IEND().Data());
  const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(p[0], 120);
  EXPECT_EQ(p[1], 110);
  EXPECT_EQ(p[2], 100);
  // Written back it still describes nothing: the colours stay.
  auto again = Load(Save(*img));
  p = static_cast<const uint8_t*>(again->ScanLine(0));
  EXPECT_EQ(p[0], 120);
  EXPECT_EQ(p[2], 100);
}

TEST(StructureDetails, SplitImageDataIsJoinedAndWrittenAsOneIDAT) {
  Bytes raw;
  for (int y = 0; y < 8; ++y) {
    raw.push_back(0);
    for (int x = 0; x < 8; ++x) raw.push_back(uint8_t(x * 30 + y));
  }
  Bytes z = Deflate(raw);
  const size_t third = z.size() / 3;
  Bytes a(z.begin(), z.begin() + long(third)), b(z.begin() + long(third), z.begin() + long(2 * third)),
      c(z.begin() + long(2 * third), z.end());
  auto img = Load(Builder()
                      .IHDR(8, 8, 8, 0)
                      .Chunk("IDAT", a)
                      .Chunk("tEXt", {'k', 0, 'v'})
                      .Chunk("IDAT", b)
                      .Chunk("IDAT", c)
                      .IEND()
                      .Data());
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(y));
    for (int x = 0; x < 8; ++x) ASSERT_EQ(p[x], x * 30 + y);
  }
  EXPECT_EQ(img->Chunks().Count(), 4);  // IHDR, IDAT, tEXt, IEND
  const Bytes out = Save(*img);
  const auto types = ChunkTypes(out);
  EXPECT_EQ(std::count(types.begin(), types.end(), "IDAT"), 1);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "tEXt", "IEND"}));
}

TEST(StructureDetails, UnknownAncillaryChunksAreWrittenBackInTheirPlace) {
  const Bytes time = {0x07, 0xE8, 3, 14, 15, 9, 26};
  const Bytes priv = {9, 8, 7};
  Bytes png = Builder()
                  .IHDR(2, 2, 8, 2)
                  .Chunk("tIME", time)
                  .Chunk("prVt", priv)
                  .Chunk("IDAT", Deflate({0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}))
                  .Chunk("zzZz", {})
                  .IEND()
                  .Data();
  auto img = Load(png);
  const Bytes out = Save(*img);
  EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "tIME", "prVt", "IDAT", "zzZz", "IEND"}));
  EXPECT_EQ(ChunkData(out, "tIME"), time);
  EXPECT_EQ(ChunkData(out, "prVt"), priv);
}

TEST(StructureDetails, RepeatedHeadersAndPalettesAreWrittenOnce) {
  const Bytes plte = {0, 0, 0, 255, 255, 255};
  Bytes png = Builder()
                  .IHDR(2, 1, 8, 3)
                  .IHDR(2, 1, 8, 3)
                  .Chunk("PLTE", plte)
                  .Chunk("PLTE", plte)
                  .Chunk("IDAT", Deflate({0, 0, 1}))
                  .IEND()
                  .Data();
  auto img = Load(png);
  const Bytes out = Save(*img);
  EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
}

TEST(StructureDetails, EveryTruncationFailsOrGivesTheWholeImage) {
  // A 16 by 8 RGBA image cut after every byte: the load either fails with an
  // error of the module or the platform, or (once all image data are there)
  // gives exactly the full image.
  Bytes raw;
  for (int y = 0; y < 8; ++y) {
    raw.push_back(uint8_t(y % 5));
    for (int x = 0; x < 16 * 4; ++x) raw.push_back(uint8_t(x * 7 + y * 3));
  }
  Bytes tEXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};
  const Bytes full = Builder().IHDR(16, 8, 8, 6).Chunk("tEXt", tEXt).Chunk("IDAT", Deflate(raw)).IEND().Data();
  auto whole = Load(full);
  const auto expect = orvix::test::BitmapToRgba(*whole);
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + long(n));
    try {
      auto img = Load(cut);
      EXPECT_EQ(orvix::test::BitmapToRgba(*img).Pixels, expect.Pixels) << "cut at " << n;
    } catch (const Exception&) {
    }
  }
}

TEST(StructureDetails, CRCOfKnownChunks) {
  EXPECT_EQ(ChunkCRC(ChunkType("IEND"), nullptr, 0), 0xAE426082u);
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (size_t n = 0; n <= sizeof data; ++n) {
    uLong z = crc32(0, reinterpret_cast<const Bytef*>("tEXt"), 4);
    if (n) z = crc32(z, data, uInt(n));
    EXPECT_EQ(ChunkCRC(ChunkType("tEXt"), data, int64_t(n)), uint32_t(z)) << n;
  }
  EXPECT_EQ(~UpdateCRC(0xFFFFFFFFu, ChunkType("IEND"), nullptr, 0), 0xAE426082u);
}

TEST(StructureDetails, ErrorTextCarriesTheHeadingAndTheReason) {
  try {
    RaisePNGError("why");
    FAIL();
  } catch (const EPNGImageException& e) {
    EXPECT_EQ(e.Message(), "Portable Graphics Network format handler error\r\n\r\nwhy");
  }
}

template <class F>
std::string ModuleError(F f) {
  try {
    f();
  } catch (const EPNGImageException& e) {
    return e.Message().substr(kHeading.size());
  }
  return "(none)";
}

TEST(ChunkList, IndexesAreChecked) {
  StartModule();
  TPNGImage img;
  TChunkList& list = img.Chunks();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->ClassType(), TChunkIHDR::StaticClass());
  EXPECT_EQ(list.Items(1)->ClassType(), TChunkIDAT::StaticClass());
  EXPECT_EQ(list.Items(2)->ClassType(), TChunkIEND::StaticClass());
  EXPECT_EQ(ModuleError([&] { list.Items(3); }), PNGChunkIndexError);
  EXPECT_EQ(ModuleError([&] { list.Items(-1); }), PNGChunkIndexError);
  EXPECT_EQ(ModuleError([&] { list.Move(5, 0); }), PNGChunkIndexError);
  EXPECT_THROW(list.Move(0, 9), EListError);
  list.Move(2, 0);
  EXPECT_EQ(list.Items(0)->ClassType(), TChunkIEND::StaticClass());
  EXPECT_EQ(list.IndexOfClass(TChunkIHDR::StaticClass()), 1);
  EXPECT_EQ(list.IndexOfClass(TChunkGAMA::StaticClass()), -1);
  EXPECT_EQ(ModuleError([&] { ChunkClasses->Items(ChunkClasses->Count()); }), PNGChunkClassIndexError);
}

TEST(ChunkList, RemovingAChunkOfAnotherListFails) {
  StartModule();
  TPNGImage a, b;
  TChunk* foreign = b.Chunks().Items(2);
  EXPECT_EQ(ModuleError([&] { a.Chunks().RemoveChunk(foreign); }), PNGChunkNotInList);
  EXPECT_EQ(b.Chunks().Count(), 3);
  a.Chunks().RemoveChunk(a.Chunks().Items(2));
  EXPECT_EQ(a.Chunks().Count(), 2);
}

TEST(ChunkList, RegistryKnowsTheSevenTypesInOrder) {
  StartModule();
  const char* types[] = {"IEND", "IHDR", "gAMA", "IDAT", "PLTE", "tEXt", "tRNS"};
  const TChunkClass classes[] = {TChunkIEND::StaticClass(), TChunkIHDR::StaticClass(), TChunkGAMA::StaticClass(),
                                 TChunkIDAT::StaticClass(), TChunkPLTE::StaticClass(), TChunkTEXT::StaticClass(),
                                 TChunkTRNS::StaticClass()};
  for (int i = 0; i < 7; ++i) {
    TChunkType t;
    std::memcpy(t.data(), types[i], 4);
    EXPECT_EQ(ChunkClasses->IndexOfType(t), i) << types[i];
    EXPECT_EQ(ChunkClasses->IndexOfClass(classes[i]), i) << types[i];
  }
  EXPECT_EQ(ChunkClasses->IndexOfType(ChunkType("tIME")), -1);
  EXPECT_EQ(ChunkClasses->IndexOfType(ChunkType("iend")), -1);
  // New chunks carry the type of their registration.
  TChunkList list(nullptr);
  TChunkTEXT text(&list);
  EXPECT_EQ(text.Type(), ChunkType("tEXt"));
  EXPECT_EQ(text.Data().Size(), 2);
  TChunkGAMA gamma(&list);
  EXPECT_EQ(gamma.Gamma(), 1u);
  TChunk plain(&list);
  EXPECT_EQ(plain.Type(), TChunkType{});
}

TEST(ChunkList, PictureRegistrationOfTheClass) {
  StartModule();
  bool found = false;
  for (const auto& f : TPicture::FileFormats())
    if (f.GraphicClass == TPNGImage::StaticClass()) {
      found = true;
      EXPECT_EQ(LowerCase(f.Extension), "png");
      EXPECT_EQ(f.Description, "Portable Graphics Network");
    }
  EXPECT_TRUE(found);
}

TEST(ChunkList, AssignCopiesTheChunks) {
  const Bytes time = {0x07, 0xE8, 3, 14, 15, 9, 26};
  auto src = Load(Builder()
                      .IHDR(2, 1, 8, 2)
                      .Chunk("tIME", time)
                      .Chunk("tEXt", {'a', 0, 'b'})
                      .Chunk("IDAT", Deflate({0, 1, 2, 3, 4, 5, 6}))
                      .IEND()
                      .Data());
  src->SetFilterSet(0);
  src->SetInterlaced(true);
  TPNGImage copy;
  copy.Assign(src.get());
  EXPECT_EQ(copy.FilterSet(), 1);
  EXPECT_TRUE(copy.Interlaced());
  EXPECT_EQ(copy.Width(), 2);
  const Bytes out = Save(copy);
  EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "tIME", "tEXt", "IDAT", "IEND"}));
  EXPECT_EQ(ChunkData(out, "tIME"), time);
  EXPECT_EQ(ChunkData(out, "tEXt"), (Bytes{'a', 0, 'b'}));
  EXPECT_FALSE(copy.Interlaced());
}

}  // namespace
