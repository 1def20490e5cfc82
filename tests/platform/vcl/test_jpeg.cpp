// TJPEGImage, judged by Pillow and ImageMagick: the quality and progression
// of our files as the tools report them, JPEGs the tools wrote decoding close
// to Pillow's decode, and damaged data raising instead of loading grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/win/Screen.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

using namespace orvix::test;

namespace {

const char* kMakeSources =
    "import sys\n"
    "from PIL import Image, ImageDraw\n"
    "d = sys.argv[1]\n"
    "def picture(w, h):\n"
    "    im = Image.new('RGB', (w, h))\n"
    "    for y in range(h):\n"
    "        for x in range(w):\n"
    "            im.putpixel((x, y), (x * 255 // w, y * 255 // h, (x + y) * 127 // (w + h) + 60))\n"
    "    dr = ImageDraw.Draw(im)\n"
    "    dr.ellipse((w // 5, h // 5, w * 3 // 5, h * 4 // 5), fill=(230, 40, 30))\n"
    "    dr.rectangle((w // 2, h // 3, w - 4, h - 6), fill=(20, 200, 90))\n"
    "    return im\n"
    "im = picture(64, 48)\n"
    "im.save(d + '/src.png')\n"
    "im.save(d + '/pil_q90.jpg', quality=90)\n"
    "im.save(d + '/pil_444.jpg', quality=85, subsampling=0)\n"
    "im.save(d + '/pil_prog.jpg', quality=80, progressive=True)\n"
    "im.convert('L').save(d + '/pil_gray.jpg', quality=90)\n"
    "odd = picture(33, 17)\n"
    "odd.save(d + '/odd.png')\n"
    "odd.save(d + '/pil_odd.jpg', quality=70)\n";

const ConvertRecipe kMagickFixtures[] = {
    {"im_q75", "-quality 75"},
    {"im_prog", "-quality 88 -interlace Plane"},
    {"im_422", "-quality 92 -sampling-factor 2x1"},
    {"im_restart", "-quality 80 -define jpeg:restart-interval=1"},
};

// Pillow's and ImageMagick's files.
class Fixtures {
 public:
  static const ToolFixtureFolder& Get() {
    static const ToolFixtureFolder fixtures(kMakeSources, kMagickFixtures, "src.png", ".jpg");
    return fixtures;
  }
};

std::vector<uint8_t> Save(TJPEGImage& jpeg) {
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

void LoadBytes(TJPEGImage& jpeg, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  jpeg.LoadFromStream(stream);
}

// A 32-bit bitmap of the PNG's pixels (alpha bytes set, so the 24-bit copy
// made for encoding has something to drop).
void LoadPicture(const std::string& png, TBitmap& bitmap) {
  RgbaImage img = ReadImageWithPillow(png);
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(img.Width, img.Height);
  for (int y = 0; y < img.Height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < img.Width; ++x) {
      const uint8_t* p = img.At(x, y);
      row[4 * x] = p[2];
      row[4 * x + 1] = p[1];
      row[4 * x + 2] = p[0];
      row[4 * x + 3] = 0x80;
    }
  }
}

std::string Identify(const std::string& format, const std::string& path) {
  return RunChecked("identify -format " + ShellQuote(format) + " " + ShellQuote(path));
}

std::string PillowInfo(const std::string& path) {
  return RunPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(bool(im.info.get('progressive') or im.info.get('progression')))\n"
      "q = im.quantization\n"
      "print(' '.join(sorted(set(str(v) for t in q.values() for v in t))))\n",
      {path});
}

// Pillow's own mean error for the picture at this quality (libjpeg's
// default 2x2 chroma subsampling, as ours): what a sound encoder gets.
double PillowJpegError(const std::string& png, int quality) {
  return std::stod(RunPython(
      "import io, sys\n"
      "from PIL import Image, ImageChops, ImageStat\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "b = io.BytesIO()\n"
      "im.save(b, 'JPEG', quality=int(sys.argv[2]), subsampling=2)\n"
      "b.seek(0)\n"
      "d = Image.open(b).convert('RGB')\n"
      "print(sum(ImageStat.Stat(ImageChops.difference(im, d)).mean) / 3)\n",
      {png, std::to_string(quality)}));
}

bool HasMarker(const std::vector<uint8_t>& b, uint8_t marker) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return true;
  return false;
}

// --- encoding -------------------------------------------------------------------------

class Encoded : public testing::Test {
 protected:
  void SetUp() override { LoadPicture(Fixtures::Get().File("src.png"), FPicture); }

  std::string SaveFile(uint8_t quality, bool progressive) {
    TJPEGImage jpeg;
    jpeg.Assign(&FPicture);
    jpeg.SetCompressionQuality(quality);
    jpeg.SetProgressiveEncoding(progressive);
    std::string path = FDir.File("q" + std::to_string(quality) + (progressive ? "p" : "b") + ".jpg");
    WriteFileBytes(path, Save(jpeg));
    return path;
  }

  TBitmap FPicture;
  TempDir FDir;
};

TEST_F(Encoded, QualityIsWhatImageMagickReports) {
  for (int q : {90, 75, 50, 100}) {
    std::string path = SaveFile(uint8_t(q), false);
    EXPECT_EQ(Identify("%Q", path), std::to_string(q)) << q;
  }
}

TEST_F(Encoded, StartsAtQuality90Baseline) {
  TJPEGImage jpeg;
  EXPECT_EQ(jpeg.CompressionQuality(), 90);
  EXPECT_FALSE(jpeg.ProgressiveEncoding());
  jpeg.Assign(&FPicture);
  std::string path = FDir.File("default.jpg");
  auto bytes = Save(jpeg);
  WriteFileBytes(path, bytes);
  EXPECT_EQ(Identify("%Q", path), "90");
  EXPECT_TRUE(HasMarker(bytes, 0xC0));  // baseline frame
  EXPECT_FALSE(HasMarker(bytes, 0xC2));
}

TEST_F(Encoded, ProgressiveAsPillowReportsIt) {
  std::string baseline = SaveFile(90, false);
  std::string progressive = SaveFile(90, true);
  EXPECT_EQ(PillowInfo(baseline).substr(0, 6), "False\n");
  EXPECT_EQ(PillowInfo(progressive).substr(0, 5), "True\n");
  EXPECT_TRUE(HasMarker(ReadFileBytes(progressive), 0xC2));
  EXPECT_EQ(Identify("%Q", progressive), "90");
}

// The quality byte goes to libjpeg as it is, which limits it to 1..100; with
// baseline tables forced no entry exceeds 255.
TEST_F(Encoded, QualityOutsideTheRangeIsLimitedByLibjpeg) {
  auto tables = [](const std::string& info) { return info.substr(info.find('\n') + 1); };
  EXPECT_EQ(tables(PillowInfo(SaveFile(0, false))), "255\n");
  EXPECT_EQ(tables(PillowInfo(SaveFile(1, false))), "255\n");
  EXPECT_EQ(tables(PillowInfo(SaveFile(200, false))), "1\n");
  EXPECT_EQ(tables(PillowInfo(SaveFile(255, true))), "1\n");
}

TEST_F(Encoded, PillowDecodesCloseToThePicture) {
  RgbaImage original = BitmapToRgba(FPicture);
  double reference = PillowJpegError(Fixtures::Get().File("src.png"), 95);
  for (bool progressive : {false, true}) {
    RgbaImage decoded = ReadImageWithPillow(SaveFile(95, progressive));
    ASSERT_EQ(decoded.Width, 64);
    ASSERT_EQ(decoded.Height, 48);
    EXPECT_LT(MeanDifference(decoded, original), reference + 0.5) << progressive;
  }
}

TEST_F(Encoded, TheSourceBitmapIsLeftAsItWas) {
  TJPEGImage jpeg;
  jpeg.Assign(&FPicture);
  RgbaImage before = BitmapToRgba(FPicture);
  Save(jpeg);
  EXPECT_EQ(FPicture.PixelFormat(), pf32bit);
  EXPECT_EQ(MaxDifference(BitmapToRgba(FPicture), before, true), 0);
  EXPECT_EQ(jpeg.Width(), 64);
  EXPECT_EQ(jpeg.Height(), 48);
}

TEST_F(Encoded, EveryBitmapDepthEncodes) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit}) {
    TBitmap copy;
    copy.Assign(&FPicture);
    copy.SetPixelFormat(pf);
    TJPEGImage jpeg;
    jpeg.Assign(&copy);
    std::string path = FDir.File("depth.jpg");
    WriteFileBytes(path, Save(jpeg));
    RgbaImage decoded = ReadImageWithPillow(path);
    EXPECT_LT(MeanDifference(decoded, BitmapToRgba(copy)), 12.0) << PixelFormatBits(pf);
  }
}

TEST(JpegEncode, EmptyImageRaises) {
  TJPEGImage jpeg;
  TMemoryStream stream;
  EXPECT_THROW(jpeg.SaveToStream(stream), EInvalidGraphic);
  TBitmap empty;
  jpeg.Assign(&empty);
  EXPECT_THROW(jpeg.SaveToStream(stream), EInvalidGraphic);
}

// A stream that refuses everything.
class BrokenStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { throw EReadError(SReadError); }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

TEST(JpegEncode, StreamErrorsComeThrough) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(8, 8);
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  BrokenStream broken;
  EXPECT_THROW(jpeg.SaveToStream(broken), EWriteError);
  EXPECT_THROW(jpeg.LoadFromStream(broken), EReadError);
}

// --- decoding ---------------------------------------------------------------------------

struct DecodeCase {
  const char* Name;
  int Width, Height;
  double MeanTolerance;
  int MaxTolerance;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.Name; }

// Pillow decodes with the integer DCT, we with the float one: a few levels
// apart at most.
const DecodeCase kDecodeCases[] = {
    {"pil_q90", 64, 48, 0.5, 6},   {"pil_444", 64, 48, 0.5, 6}, {"pil_prog", 64, 48, 0.5, 6},
    {"pil_gray", 64, 48, 0.5, 6},  {"pil_odd", 33, 17, 0.5, 6}, {"im_q75", 64, 48, 0.5, 6},
    {"im_prog", 64, 48, 0.5, 6},   {"im_422", 64, 48, 0.5, 6},  {"im_restart", 64, 48, 0.5, 6},
};

class DecodeToolFiles : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeToolFiles, CloseToPillowsDecode) {
  const DecodeCase& c = GetParam();
  std::string path = Fixtures::Get().File(std::string(c.Name) + ".jpg");
  TJPEGImage jpeg;
  jpeg.LoadFromFile(path);
  ASSERT_FALSE(jpeg.Empty());
  EXPECT_EQ(jpeg.Width(), c.Width);
  EXPECT_EQ(jpeg.Height(), c.Height);
  EXPECT_EQ(jpeg.Bitmap()->PixelFormat(), pf24bit);
  RgbaImage ours = BitmapToRgba(*jpeg.Bitmap());
  RgbaImage pillow = ReadImageWithPillow(path);
  EXPECT_LE(MeanDifference(ours, pillow), c.MeanTolerance);
  EXPECT_LE(MaxDifference(ours, pillow, false), c.MaxTolerance);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, DecodeToolFiles, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.Name); });

TEST(JpegDecode, GreyFilesComeOutGrey) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(Fixtures::Get().File("pil_gray.jpg"));
  RgbaImage ours = BitmapToRgba(*jpeg.Bitmap());
  for (size_t i = 0; i < ours.Pixels.size(); i += 4) {
    ASSERT_EQ(ours.Pixels[i], ours.Pixels[i + 1]);
    ASSERT_EQ(ours.Pixels[i], ours.Pixels[i + 2]);
  }
}

TEST(JpegDecode, RoundTripStaysClose) {
  TBitmap picture;
  LoadPicture(Fixtures::Get().File("odd.png"), picture);
  TJPEGImage out, in;
  out.Assign(&picture);
  out.SetCompressionQuality(95);
  LoadBytes(in, Save(out));
  EXPECT_EQ(in.Width(), 33);
  EXPECT_EQ(in.Height(), 17);
  EXPECT_LT(MeanDifference(BitmapToRgba(*in.Bitmap()), BitmapToRgba(picture)),
            PillowJpegError(Fixtures::Get().File("odd.png"), 95) + 0.5);
}

TEST(JpegDecode, StreamIsLeftRightAfterTheImage) {
  auto bytes = ReadFileBytes(Fixtures::Get().File("pil_q90.jpg"));
  size_t end = bytes.size();
  bytes.insert(bytes.end(), 5000, 0x5A);  // more than one read block of trailing data
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), int64_t(end));
}

void ExpectInvalid(const std::vector<uint8_t>& bytes, const std::string& text) {
  TJPEGImage jpeg;
  try {
    LoadBytes(jpeg, bytes);
    ADD_FAILURE() << "no exception for " << text;
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), text);
  }
}

TEST(JpegDecode, TruncatedFilesRaise) {
  auto bytes = ReadFileBytes(Fixtures::Get().File("pil_q90.jpg"));
  for (size_t keep : {bytes.size() / 2, bytes.size() - 2, size_t(300), size_t(2)}) {
    SCOPED_TRACE(keep);
    ExpectInvalid(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)),
                  "Premature end of JPEG file");
  }
  auto progressive = ReadFileBytes(Fixtures::Get().File("pil_prog.jpg"));
  progressive.resize(progressive.size() * 2 / 3);
  ExpectInvalid(progressive, "Premature end of JPEG file");
  ExpectInvalid({}, "Premature end of JPEG file");
}

TEST(JpegDecode, NotAJpegRaisesLibjpegsText) {
  ExpectInvalid({'B', 'M', 1, 2, 3, 4, 5, 6}, "Not a JPEG file: starts with 0x42 0x4d");
}

// Offset of the frame header's height field (after FF C0/C2, length, precision).
size_t FrameSizeAt(const std::vector<uint8_t>& b) {
  for (size_t i = 0; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i + 5;
  return 0;
}

TEST(JpegDecode, SizesOverTheBitmapLimitRaiseBeforeDecoding) {
  auto bytes = ReadFileBytes(Fixtures::Get().File("pil_q90.jpg"));
  size_t at = FrameSizeAt(bytes);
  ASSERT_NE(at, 0u);
  bytes[at] = 0xFF, bytes[at + 1] = 0xD0;      // height 65488
  bytes[at + 2] = 0xFF, bytes[at + 3] = 0xD0;  // width 65488
  TJPEGImage jpeg;
  EXPECT_THROW(LoadBytes(jpeg, bytes), EOutOfResources);
}

TEST(JpegDecode, ZeroSizedFrameRaises) {
  auto bytes = ReadFileBytes(Fixtures::Get().File("pil_q90.jpg"));
  size_t at = FrameSizeAt(bytes);
  ASSERT_NE(at, 0u);
  bytes[at + 2] = 0, bytes[at + 3] = 0;
  TJPEGImage jpeg;
  EXPECT_THROW(LoadBytes(jpeg, bytes), EInvalidGraphic);
}

TEST(JpegDecode, FailedLoadKeepsThePreviousPicture) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(Fixtures::Get().File("pil_odd.jpg"));
  EXPECT_THROW(LoadBytes(jpeg, {0xFF, 0xD8, 0xFF}), EInvalidGraphic);
  EXPECT_EQ(jpeg.Width(), 33);
}

// A screen of 8 bits per pixel: decoding gives 236 colours at most.
class PalettedScreen : public IScreenSource {
 public:
  int Width() const override { return 640; }
  int Height() const override { return 480; }
  int BitsPerPixel() const override { return 8; }
  void Read(int, int, int w, int h, uint32_t* out) const override {
    std::fill(out, out + size_t(w) * size_t(h), 0u);
  }
};

TEST(JpegDecode, PalettedScreenGetsQuantisedColours) {
  auto previous = GetScreenSource();
  SetScreenSource(std::make_shared<PalettedScreen>());
  struct Restore {
    std::shared_ptr<IScreenSource> Previous;
    ~Restore() { SetScreenSource(Previous); }
  } restore{previous};

  std::string path = Fixtures::Get().File("pil_q90.jpg");
  TJPEGImage jpeg;
  jpeg.LoadFromFile(path);
  TBitmap* bitmap = jpeg.Bitmap();
  ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
  ASSERT_NE(bitmap->Palette(), nullptr);
  PALETTEENTRY entries[256];
  UINT count = GetPaletteEntries(bitmap->Palette(), 0, 256, entries);
  EXPECT_GT(count, 16u);
  EXPECT_LE(count, 236u);
  std::set<int> used;
  for (int y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<const uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < bitmap->Width(); ++x) used.insert(row[x]);
  }
  EXPECT_LT(*used.rbegin(), int(count));
  EXPECT_LT(MeanDifference(BitmapToRgba(*bitmap), ReadImageWithPillow(path)), 6.0);
}

// --- the graphic class ---------------------------------------------------------------------

TEST(JpegImage, BitmapAssignTakesTheDecodedPicture) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(Fixtures::Get().File("im_q75.jpg"));
  TBitmap bitmap;
  bitmap.Assign(&jpeg);
  EXPECT_EQ(bitmap.Width(), 64);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(MaxDifference(BitmapToRgba(bitmap), BitmapToRgba(*jpeg.Bitmap()), true), 0);
  // A copy, not a share.
  static_cast<uint8_t*>(bitmap.ScanLine(0))[0] ^= 0xFF;
  EXPECT_NE(MaxDifference(BitmapToRgba(bitmap), BitmapToRgba(*jpeg.Bitmap()), true), 0);
}

TEST(JpegImage, AssignFromAnotherJpegCopiesPictureAndSettings) {
  TJPEGImage a, b;
  a.LoadFromFile(Fixtures::Get().File("pil_odd.jpg"));
  a.SetCompressionQuality(42);
  a.SetProgressiveEncoding(true);
  b.Assign(&a);
  EXPECT_EQ(b.CompressionQuality(), 42);
  EXPECT_TRUE(b.ProgressiveEncoding());
  EXPECT_EQ(MaxDifference(BitmapToRgba(*b.Bitmap()), BitmapToRgba(*a.Bitmap()), true), 0);
  EXPECT_NE(a.Bitmap(), b.Bitmap());
}

class Unrelated : public TPersistent {
 public:
  const char* ClassName() const override { return "TUnrelated"; }
};

TEST(JpegImage, AssignFromSomethingElseRaises) {
  TJPEGImage jpeg;
  Unrelated other;
  EXPECT_THROW(jpeg.Assign(&other), EConvertError);
}

TEST(JpegImage, SizeComesFromTheData) {
  TJPEGImage jpeg;
  EXPECT_TRUE(jpeg.Empty());
  EXPECT_EQ(jpeg.Width(), 0);
  EXPECT_THROW(jpeg.SetWidth(10), EInvalidGraphicOperation);
  EXPECT_THROW(jpeg.SetHeight(10), EInvalidGraphicOperation);
  EXPECT_NE(jpeg.Bitmap(), nullptr);
  EXPECT_TRUE(jpeg.Bitmap()->Empty());
}

TEST(JpegImage, IsAGraphicClass) {
  TGraphicClass cls = TJPEGImage::StaticClass();
  EXPECT_TRUE(InheritsFrom(cls, TGraphic::StaticClass()));
  EXPECT_FALSE(InheritsFrom(cls, TBitmap::StaticClass()));
  std::unique_ptr<TGraphic> made(cls->Create());
  EXPECT_STREQ(made->ClassName(), "TJPEGImage");
  EXPECT_EQ(made->ClassInfo(), cls);
}

}  // namespace
