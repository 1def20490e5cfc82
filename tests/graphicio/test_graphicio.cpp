// The OrvixGraphicIO script class against an in-memory host: its message
// table, its result codes, and the files it writes as other tools read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/ImageFormats.h"
#include "tests/platform/dxlib/FakeHost.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"
#include "codecs/PNGImage.h"
#include "graphicio/GenericGraphic.h"
#include "platform/vcl/Jpeg.h"
#include "graphicio/OrvixGrapichIOUnit.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/Graphics.h"

using namespace fakehost;
namespace fs = std::filesystem;

namespace {

enum Method { kSave = 0, kLoad, kSetJpeg, kSetPng, kSetBitDepth, kChangeFormat, kSaveAndGet };

using orvix::test::ReadImageWithMagick;
using orvix::test::ReadImageWithPillow;
using orvix::test::RgbaImage;
using orvix::test::RunCommand;
using orvix::test::RunPython;
using orvix::test::ShellQuote;

std::string ReadFile(const fs::path& p) {
  const std::vector<uint8_t> bytes = orvix::test::ReadFileBytes(p.string());
  return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const fs::path& p, const std::string& data) { orvix::test::WriteFileBytes(p.string(), data); }

// R, G, B of every pixel of an image, row by row.
std::vector<uint8_t> RGB(const RgbaImage& image) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + 3 < image.Pixels.size(); i += 4)
    rgb.insert(rgb.end(), image.Pixels.begin() + long(i), image.Pixels.begin() + long(i) + 3);
  return rgb;
}

// A small picture with every channel varying, so that bit drops show.
void FillPattern(TBitmap& bmp, int w, int h) {
  bmp.SetPixelFormat(pf32bit);
  bmp.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      row[4 * x + 0] = uint8_t(x * 37 + y * 11);  // B
      row[4 * x + 1] = uint8_t(x * 5 + y * 29);   // G
      row[4 * x + 2] = uint8_t(255 - x * 13);     // R
      row[4 * x + 3] = uint8_t(x * 50);           // A
    }
  }
}

std::vector<uint8_t> RGBOf(TBitmap& bmp) { return RGB(orvix::test::BitmapToRgba(bmp)); }

class GraphicIO : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool loaded = false;
    if (!loaded) {
      DXLibraryLoad();
      loaded = true;
    }
  }

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("orvix-gio-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    FakeCast& internal = host.Movie().AddCast("Internal");
    host.Movie().AddCast("Second");
    FillPattern(picture, 7, 5);
    internal.AddImageMember("pic", picture);  // member 1 of cast 1
    internal.AddMember("empty");              // member 2: no image
    host.Movie().Cast(2)->AddImageMember("other", picture, 3);
    object.reset(TOrvixGraphicIO::Record()->Create());
    // Every test starts from the load-time settings.
    SaveBitDepth = 32;
    SaveJPEGQuality = 90;
    SaveJPEGProgressive = false;
    SavePNGInterlaced = false;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Calls a method; answers the result, or a void value when the kit wrote
  // none back.
  moa::Value Call(int method, std::vector<moa::Value> args) {
    moa::Value result;
    if (!object->AsScript()->Call(method, args, result)) return moa::Value{};
    return result;
  }
  int64_t Code(int method, std::vector<moa::Value> args) {
    moa::Value r = Call(method, std::move(args));
    EXPECT_EQ(r.kind, moa::kInteger);
    return r.integer;
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  FakeHost host;
  FakeHostScope scope{host};
  TBitmap picture;
  std::unique_ptr<TDXClass> object;
  fs::path dir;
};

TEST_F(GraphicIO, MessageTableIsExact) {
  TDXScriptInfo info;
  TOrvixGraphicIO::GetScriptInfo(info);
  const std::string& t = info.MsgTable;
  EXPECT_EQ(t.size(), 522u);
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 8);
  EXPECT_EQ(t.find('\r'), std::string::npos);
  EXPECT_EQ(t.back(), '\n');
  EXPECT_TRUE(info.SafeForShockwave);
  std::vector<std::string> lines;
  std::istringstream in(t);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "xtra OrvixGraphicIO");
  EXPECT_EQ(lines[1], "* OrvixGIOSave variant CastMemberName, variant CastName, string FileName ");
  EXPECT_EQ(lines[3], "* OrvixGIOSetJpeg integer compression, boolean encoding");
  EXPECT_EQ(lines[7], "* OrvixGIOSaveAndGetBinData variant CastMemberName, variant CastName, string FileName ");
}

TEST_F(GraphicIO, ResultCodes) {
  const moa::Value none;
  struct Case {
    const char* what;
    int method;
    std::vector<moa::Value> args;
    int64_t want;
  } cases[] = {
      {"save, two args", kSave, {IntValue(1), IntValue(1)}, 0},
      {"save, four args", kSave, {IntValue(1), IntValue(1), StringValue(File("a.bmp")), IntValue(0)}, 0},
      {"save, unknown cast name", kSave, {StringValue("pic"), StringValue("Nope"), StringValue(File("a.bmp"))}, -4},
      {"save, member number missing", kSave, {IntValue(9), IntValue(1), StringValue(File("a.bmp"))}, -5},
      {"save, member name missing", kSave, {StringValue("nope"), IntValue(1), StringValue(File("a.bmp"))}, -5},
      {"save, cast 3 by number has no member 1", kSave, {IntValue(1), IntValue(3), StringValue(File("a.bmp"))}, -5},
      {"save, member by name whatever the cast", kSave, {StringValue("other"), StringValue("Internal"), StringValue(File("b.bmp"))}, 0},
      {"save, cast 0 is cast 1", kSave, {IntValue(1), IntValue(0), StringValue(File("c.bmp"))}, 0},
      {"save, cast -5 is cast 1", kSave, {IntValue(1), IntValue(-5), StringValue(File("d.bmp"))}, 0},
      {"save, empty cast name is cast 1", kSave, {IntValue(1), StringValue(""), StringValue(File("e.bmp"))}, 0},
      {"save, cast by name", kSave, {IntValue(3), StringValue("Second"), StringValue(File("f.bmp"))}, 0},
      // No image, no file: a save that writes nothing never answers success.
      {"save, member without image", kSave, {IntValue(2), IntValue(1), StringValue(File("g.bmp"))}, -2},
      {"save, unknown extension", kSave, {IntValue(1), IntValue(1), StringValue(File("h.jpeg"))}, -2},
      {"save, pcx writes nothing", kSave, {IntValue(1), IntValue(1), StringValue(File("i.pcx"))}, -2},
      {"save, pcd writes nothing", kSave, {IntValue(1), IntValue(1), StringValue(File("i.pcd"))}, -2},
      {"save, no folder", kSave, {IntValue(1), IntValue(1), StringValue(File("no/such/x.bmp"))}, -2},
      {"load, three args", kLoad, {StringValue(File("x.bmp")), IntValue(1), IntValue(1)}, 0},
      {"load, missing file", kLoad, {StringValue(File("x.bmp")), IntValue(1), IntValue(1), IntValue(0)}, -1},
      {"load, missing member before missing file", kLoad, {StringValue(File("x.bmp")), StringValue("nope"), IntValue(1), IntValue(0)}, -5},
      {"load, unknown cast", kLoad, {StringValue(File("x.bmp")), IntValue(1), StringValue("Nope"), IntValue(0)}, -4},
      {"setjpeg", kSetJpeg, {IntValue(75), IntValue(1)}, 0},
      {"setjpeg, float quality", kSetJpeg, {FloatValue(75.0), IntValue(1)}, -3},
      {"setjpeg, one arg", kSetJpeg, {IntValue(75)}, -3},
      {"setpng, text", kSetPng, {StringValue("yes")}, 0},
      {"setpng, no arg", kSetPng, {}, -3},
      {"bitdepth 2", kSetBitDepth, {IntValue(2)}, -3},
      {"bitdepth 12", kSetBitDepth, {IntValue(12)}, -3},
      {"bitdepth 64", kSetBitDepth, {IntValue(64)}, -3},
      {"bitdepth -8", kSetBitDepth, {IntValue(-8)}, -3},
      {"bitdepth text", kSetBitDepth, {StringValue("24")}, -3},
      {"bitdepth 24", kSetBitDepth, {IntValue(24)}, 0},
      {"bitdepth 24.9 truncates", kSetBitDepth, {FloatValue(24.9)}, 0},
      {"change format, three args", kChangeFormat, {IntValue(1), IntValue(1), IntValue(24)}, 0},
      {"change format, unknown cast", kChangeFormat, {IntValue(1), StringValue("Nope"), IntValue(24), IntValue(0)}, -4},
      {"change format, no member", kChangeFormat, {IntValue(7), IntValue(1), IntValue(24), IntValue(0)}, -5},
      {"method 7", 7, {}, 0},
  };
  for (Case& c : cases) {
    SaveBitDepth = 32;
    EXPECT_EQ(Code(c.method, c.args), c.want) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir / "a.bmp")) << "a save with the wrong argument count writes nothing";
  for (const char* name : {"h.jpeg", "i.pcx", "i.pcd"})
    EXPECT_FALSE(fs::exists(dir / name)) << name << ": a failed save leaves no file";
  for (const char* name : {"b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST_F(GraphicIO, SettersKeepWhatTheyAreGiven) {
  EXPECT_EQ(Code(kSetJpeg, {IntValue(300), IntValue(1)}), 0);
  EXPECT_EQ(SaveJPEGQuality, 300);
  EXPECT_TRUE(SaveJPEGProgressive);
  EXPECT_EQ(Code(kSetBitDepth, {IntValue(15)}), 0);
  EXPECT_EQ(Code(kSetBitDepth, {IntValue(12)}), -3);
  EXPECT_EQ(SaveBitDepth, 15) << "a refused depth leaves the setting";
  EXPECT_EQ(Code(kSetPng, {IntValue(1)}), 0);
  EXPECT_TRUE(SavePNGInterlaced);
  EXPECT_EQ(Code(kSetPng, {StringValue("1")}), 0);
  EXPECT_FALSE(SavePNGInterlaced) << "a text is false";
}

TEST_F(GraphicIO, FifteenAndSixteenBitsRefusePngAndTiff) {
  for (int depth : {15, 16}) {
    SaveBitDepth = depth;
    for (const char* name : {"a.png", "a.tif", "a.TIFF", "a.tiff"}) {
      EXPECT_EQ(Code(kSave, {IntValue(1), IntValue(1), StringValue(File(name))}), -6) << name;
      EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    moa::Value r = Call(kSaveAndGet, {IntValue(1), IntValue(1), StringValue("x.png")});
    EXPECT_EQ(r.kind, moa::kInteger);
    EXPECT_EQ(r.integer, -6);
  }
}

// Saved BMPs at every depth the script can ask for, read by two other tools.
TEST_F(GraphicIO, SavedBmpReadsTheSameInPillowAndImageMagick) {
  struct Case {
    int depth;
    int bitCount;
    int channelBits;  // bits of each channel that survive
  } cases[] = {{32, 32, 8}, {24, 24, 8}, {16, 16, 5}, {15, 16, 5}, {1, 1, 0}};
  for (const Case& c : cases) {
    SaveBitDepth = c.depth;
    const std::string name = "d" + std::to_string(c.depth) + ".bmp";
    ASSERT_EQ(Code(kSave, {IntValue(1), IntValue(1), StringValue(File(name))}), 0) << c.depth;
    const std::string data = ReadFile(dir / name);
    ASSERT_GT(data.size(), 54u);
    EXPECT_EQ(uint8_t(data[28]) | uint8_t(data[29]) << 8, c.bitCount) << c.depth;

    const RgbaImage pillowImage = ReadImageWithPillow(File(name));
    const std::vector<uint8_t> pil = RGB(pillowImage);
    const std::vector<uint8_t> magick = RGB(ReadImageWithMagick(File(name)));
    EXPECT_EQ(pillowImage.Width, 7);
    EXPECT_EQ(pillowImage.Height, 5);
    // Our own reading of the file agrees with both. The tools widen 5-bit
    // channels differently (Pillow truncates v*255/31, ImageMagick rounds),
    // so at 15 and 16 bits only the stored bits are compared.
    TBitmap back;
    back.LoadFromFile(File(name));
    const std::vector<uint8_t> ours = RGBOf(back);
    const int drop = c.channelBits == 5 ? 3 : 0;
    ASSERT_EQ(magick.size(), pil.size());
    ASSERT_EQ(ours.size(), pil.size());
    for (size_t i = 0; i < pil.size(); ++i) {
      EXPECT_EQ(pil[i] >> drop, magick[i] >> drop) << "depth " << c.depth << " byte " << i;
      EXPECT_EQ(ours[i] >> drop, pil[i] >> drop) << "depth " << c.depth << " byte " << i;
    }

    const std::vector<uint8_t> src = RGBOf(picture);
    ASSERT_EQ(pil.size(), src.size());
    if (c.channelBits == 8) {
      EXPECT_EQ(pil, src) << c.depth;
    } else if (c.channelBits == 5) {
      for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(pil[i] >> 3, src[i] >> 3) << "depth " << c.depth << " byte " << i;
    } else {
      for (uint8_t v : pil) EXPECT_TRUE(v == 0 || v == 255);
    }
  }
}

TEST_F(GraphicIO, JpegQualityAndProgression) {
  struct Case {
    int quality;
    bool progressive;
    int reported;
  } cases[] = {{90, false, 90}, {75, true, 75}, {300, false, 100}, {356, false, 100}, {0, false, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(Code(kSetJpeg, {IntValue(c.quality), IntValue(c.progressive)}), 0);
    const std::string name = "q" + std::to_string(c.quality) + ".jpg";
    ASSERT_EQ(Code(kSave, {IntValue(1), IntValue(1), StringValue(File(name))}), 0);
    EXPECT_EQ(RunCommand("identify -format %Q " + ShellQuote(File(name))).Output, std::to_string(c.reported))
        << c.quality;
    const std::string prog = RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(1 if im.info.get('progressive') or im.info.get('progression') else 0)\n",
        {File(name)});
    EXPECT_EQ(prog, c.progressive ? "1\n" : "0\n") << c.quality;
    const RgbaImage decoded = ReadImageWithPillow(File(name));
    EXPECT_EQ(decoded.Width, 7);
    EXPECT_EQ(decoded.Height, 5);
  }
}

TEST_F(GraphicIO, SaveAndGetBinDataReturnsEveryByte) {
  moa::Value r = Call(kSaveAndGet, {IntValue(1), IntValue(1), StringValue("any/where/x.bmp")});
  ASSERT_EQ(r.kind, moa::kString);
  ASSERT_EQ(Code(kSave, {IntValue(1), IntValue(1), StringValue(File("x.bmp"))}), 0);
  EXPECT_EQ(r.text, ReadFile(dir / "x.bmp"));
  EXPECT_NE(r.text.find('\0'), std::string::npos) << "a BMP has zero bytes; none may be cut";
  EXPECT_FALSE(fs::exists("any/where/x.bmp"));

  moa::Value bad = Call(kSaveAndGet, {IntValue(1), IntValue(1), StringValue("x.unknown")});
  EXPECT_EQ(bad.kind, moa::kInteger);
  EXPECT_EQ(bad.integer, -2);
}

TEST_F(GraphicIO, FailedSaveLeavesTheOldFile) {
  const std::string before = "precious bytes";
  for (const char* name : {"keep.pcx", "keep.xyz"}) {
    WriteFile(dir / name, before);
    EXPECT_EQ(Code(kSave, {IntValue(1), IntValue(1), StringValue(File(name))}), -2);
    EXPECT_EQ(ReadFile(dir / name), before) << name;
  }
  // Nothing but the two files is left in the folder: no temporary files.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
  // A successful save replaces the old file.
  WriteFile(dir / "over.bmp", before);
  EXPECT_EQ(Code(kSave, {IntValue(1), IntValue(1), StringValue(File("over.bmp"))}), 0);
  EXPECT_EQ(ReadFile(dir / "over.bmp").substr(0, 2), "BM");
}

TEST_F(GraphicIO, LoadIntoMember) {
  // A BMP written by ImageMagick, loaded into member 2 (which has no image).
  ASSERT_EQ(RunCommand("convert -size 4x3 gradient:red-blue -type TrueColor BMP3:" + ShellQuote(File("in.bmp")))
                .ExitCode,
            0);
  EXPECT_EQ(Code(kLoad, {StringValue(File("in.bmp")), IntValue(2), IntValue(1), IntValue(1)}), 0);
  FakeMember* m = host.Movie().Member(1, 2);
  ASSERT_TRUE(m->HasImage());
  ASSERT_EQ(m->SetMediaCalls().size(), 1u);
  EXPECT_EQ(m->SetMediaCalls()[0].Options, 0x10001u);
  auto loaded = m->ImageBitmap();
  EXPECT_EQ(RGBOf(*loaded), RGB(ReadImageWithPillow(File("in.bmp"))));

  // Flag false asks the host to trim as usual.
  EXPECT_EQ(Code(kLoad, {StringValue(File("in.bmp")), IntValue(2), IntValue(1), IntValue(0)}), 0);
  EXPECT_EQ(m->SetMediaCalls().back().Options, 1u);

  // Damaged data, an unknown extension, a refused image.
  WriteFile(dir / "bad.bmp", "BM not really");
  EXPECT_EQ(Code(kLoad, {StringValue(File("bad.bmp")), IntValue(1), IntValue(1), IntValue(0)}), -2);
  fs::copy_file(dir / "in.bmp", dir / "in.xyz");
  EXPECT_EQ(Code(kLoad, {StringValue(File("in.xyz")), IntValue(1), IntValue(1), IntValue(0)}), -2);
  EXPECT_TRUE(host.Movie().Member(1, 1)->SetMediaCalls().empty()) << "member 1 untouched";
  m->SetRefuseImages(true);
  EXPECT_EQ(Code(kLoad, {StringValue(File("in.bmp")), IntValue(2), IntValue(1), IntValue(0)}), -3);
}

TEST_F(GraphicIO, ChangeImageFormatDepths) {
  struct Case {
    int depth;
    int bitCount;
  } cases[] = {{24, 24}, {15, 16}, {16, 16}, {32, 32}, {1, 32}, {99, 32}};
  for (const Case& c : cases) {
    host.Movie().Cast(1)->Member(1)->SetImage(picture);
    EXPECT_EQ(Code(kChangeFormat, {IntValue(1), IntValue(1), IntValue(c.depth), IntValue(0)}), 0);
    FakeMember* m = host.Movie().Member(1, 1);
    EXPECT_EQ(m->ImageBitCount(), c.bitCount) << c.depth;
    EXPECT_EQ(m->SetMediaCalls().back().Options, 0x10001u);
  }
}

TEST(GenericGraphic, FindGraphicClass) {
  struct Case {
    const char* name;
    TGraphicClass want;
  } cases[] = {
      {"photo.PNG", TPNGImage::StaticClass()},        {"photo.png", TPNGImage::StaticClass()},
      {"C:\\pics.old\\photo.png", TPNGImage::StaticClass()},
      {"archive.tar.gif", TGIFGraphic::StaticClass()}, {"photo.jpeg", nullptr},
      {"noext", nullptr},                               {"dot.", nullptr},
      {"dir.d/noext", nullptr},                         {"a.tiff", TTIFFGraphic::StaticClass()},
      {"a.tif", TTIFFGraphic::StaticClass()},           {"a.rle", TRLEGraphic::StaticClass()},
      {"a.jpg", TJPEGImage::StaticClass()},             {"a.Bmp", TBitmap::StaticClass()},
      {"a.dib", TBitmap::StaticClass()},                {"a.sgi", TSGIGraphic::StaticClass()},
  };
  for (const Case& c : cases) EXPECT_EQ(TGenericGraphic::FindGraphicClass(c.name), c.want) << c.name;
}

}  // namespace
