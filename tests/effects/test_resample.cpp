// The resampler: contributor tables and whole images against an
// independent Python model (exact), identities, constant images, Pillow's
// filters of the same families (PSNR), the 24-bit path, the edge cases of
// short lines, single pixels, sizes below 1 and absurd sizes, and
// OrvixGEReSample through the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "EffectsTestUtil.h"
#include "effects/Bmp_.h"
#include "effects/OrvixGraphicEffectUnit.h"
#include "effects/Resample.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/SysUtils.h"
#include "tests/platform/dxlib/FakeHost.h"
#include "tests/support/TestSupport.h"

ORVIX_XTRA_EXPORT int OrvixXtraLoad(moa::IHost* host, const char* ownPath);
ORVIX_XTRA_EXPORT void OrvixXtraUnload();
ORVIX_XTRA_EXPORT moa::IObject* OrvixXtraCreate(const uint8_t id[16]);
ORVIX_XTRA_EXPORT void OrvixXtraDestroy(moa::IObject* obj);

using namespace efftest;

namespace {

const char* const kFilterNames[] = {"box", "triangle", "hermite", "bell",
                                    "bspline", "lanczos3", "mitchell"};

std::string Model() {
  return "/usr/bin/python3 " + ShellQuote(SourceDir() + "/tests/effects/resample_model.py");
}

std::string TableText(const TContributorTable& t, int dst) {
  std::ostringstream s;
  for (int i = 0; i < dst; ++i) {
    for (int n = 0; n < t.Count(i); ++n)
      s << (n ? " " : "") << t.List(i)[n].Weight << ":" << t.List(i)[n].Pixel;
    s << "\n";
  }
  return s.str();
}

Image Resampled(const Image& src, int w, int h, int filter) {
  TBmp b(false);
  Fill(b, src);
  ResampleBitmap(w, h, TResampleFilter(filter), 0, b);
  return Read(b);
}

Image ModelResampled(const Image& src, int w, int h, int filter) {
  TempDir dir;
  WritePAM(dir.File("in.pam"), src);
  Image want;
  if (RunShell(Model() + " " + std::to_string(filter) + " " + std::to_string(w) + " " +
               std::to_string(h) + " " + ShellQuote(dir.File("in.pam")) + " " +
               ShellQuote(dir.File("out.pam"))) != 0 ||
      !ReadNetpbm(dir.File("out.pam"), want))
    ADD_FAILURE() << "model failed";
  return want;
}

struct SizeCase {
  int sw, sh, dw, dh;
};

// ---- contributor tables --------------------------------------------------------

struct LineCase {
  int src, dst;
};

class ContributorModel : public ::testing::TestWithParam<int> {};

// Up, down, same size, single pixels and lines shorter than the kernels'
// reach, large factors both ways: every weight and index as the model has
// them.
TEST_P(ContributorModel, SameWeightsAndIndicesAsTheModel) {
  const int f = GetParam();
  const LineCase cases[] = {{1, 1},   {1, 5},   {2, 1},   {2, 2},   {2, 3},   {2, 7},
                            {3, 1},   {3, 2},   {4, 4},   {5, 9},   {9, 5},   {10, 31},
                            {31, 10}, {12, 7},  {7, 12},  {100, 3}, {3, 100}, {1025, 2},
                            {1000, 7}, {64, 11}, {11, 64}, {17, 1}};
  std::string lens;
  for (const LineCase& c : cases) lens += " " + std::to_string(c.src) + " " + std::to_string(c.dst);
  // All tables in one run of the model, each ended by a line "-".
  std::istringstream model(orvix::test::RunCommand(Model() + " --weights " + std::to_string(f) + lens).Output);
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(kFilterNames[f]) + " " + std::to_string(c.src) + " -> " +
                 std::to_string(c.dst));
    const TContributorTable t =
        BuildContributors(c.src, c.dst, FilterKernel[f], FilterDefaultRadius[f]);
    std::string want, line;
    while (std::getline(model, line) && line != "-") want += line + "\n";
    EXPECT_EQ(TableText(t, c.dst), want);
    for (int i = 0; i < c.dst; ++i)
      for (int n = 0; n < t.Count(i); ++n) {
        ASSERT_GE(t.List(i)[n].Pixel, 0);
        ASSERT_LT(t.List(i)[n].Pixel, c.src);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ContributorModel, ::testing::Range(0, ResampleFilterCount),
                         [](const auto& info) { return std::string(kFilterNames[info.param]); });

TEST(Contributors, PinnedCases) {
  auto table = [](int f, int src, int dst) {
    return BuildContributors(src, dst, FilterKernel[f], FilterDefaultRadius[f]);
  };
  // Triangle at scale 1: one contributor of 256 per pixel.
  {
    const TContributorTable t = table(1, 4, 4);
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(t.Count(i), 1);
      EXPECT_EQ(t.List(i)[0].Weight, 256);
      EXPECT_EQ(t.List(i)[0].Pixel, i);
    }
  }
  // Box, 2 to 3: the middle column's centre 0.5 takes pixel 0 only, since
  // the kernel's left edge is open.
  {
    const TContributorTable t = table(0, 2, 3);
    ASSERT_EQ(t.Count(1), 1);
    EXPECT_EQ(t.List(1)[0].Pixel, 0);
    EXPECT_EQ(t.List(1)[0].Weight, 256);
  }
  // Box at scale 1 with its default radius keeps one contributor.
  {
    const TContributorTable t = table(0, 9, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.Count(i), 1);
  }
  // Lanczos3 magnifying a 10-pixel line reads the mirrored pixels 1 and 2
  // beyond the left edge and 8 and 9 beyond the right.
  {
    // Column 1 has centre 0.3 (-2.7 .. 3.3 in reach), column 29 centre 8.7;
    // the kernel is 0 at distance 3 and beyond.
    const TContributorTable t = table(5, 10, 31);
    std::vector<int> left;
    for (int n = 0; n < t.Count(1); ++n) left.push_back(t.List(1)[n].Pixel);
    EXPECT_EQ(left, (std::vector<int>{2, 1, 0, 1, 2, 3}));
    std::vector<int> right;
    for (int n = 0; n < t.Count(29); ++n) right.push_back(t.List(29)[n].Pixel);
    EXPECT_EQ(right, (std::vector<int>{6, 7, 8, 9, 9, 8}));
    // Whole-number centres at scale above 1 keep their one pixel: the
    // sine of a multiple of pi rounds to a weight of 0.
    EXPECT_EQ(t.Count(0), 1);
  }
  // A single source pixel: every contributor is pixel 0.
  {
    const TContributorTable t = table(1, 1, 6);
    for (int i = 0; i < 6; ++i)
      for (int n = 0; n < t.Count(i); ++n) EXPECT_EQ(t.List(i)[n].Pixel, 0);
  }
  // 1025 to 2: every weight times the scale 1/1024 is at most 0.25 and
  // would be dropped; the list takes the triangle's own values instead,
  // round(256 (1 - |j| / 1024)) for j = -1021 .. 1021 around the centre 0
  // (beyond, they round to 0), mirrored into the line.
  {
    const TContributorTable t = table(1, 1025, 2);
    ASSERT_EQ(t.Count(0), 2043);
    for (int n = 0; n < 2043; ++n) {
      const int j = n - 1021;
      EXPECT_EQ(t.List(0)[n].Weight, int(std::nearbyint(256 - std::abs(j) / 4.0))) << j;
      EXPECT_EQ(t.List(0)[n].Pixel, std::abs(j));
    }
    EXPECT_EQ(t.WeightSum[0], 262144);
    ASSERT_EQ(t.Count(1), 2043);
    EXPECT_EQ(t.List(1)[1021].Pixel, 1024);
    EXPECT_EQ(t.List(1)[1021].Weight, 256);
  }
  // Lists that the finer weights would overflow: the sums of a line of a
  // million pixels down to one stay within 32 bits, and no list is empty.
  for (int f = 0; f < ResampleFilterCount; ++f) {
    const TContributorTable t = table(f, 1 << 20, 1);
    ASSERT_GT(t.Count(0), 0) << kFilterNames[f];
    int64_t reach = 0;
    for (int n = 0; n < t.Count(0); ++n) reach += std::abs(t.List(0)[n].Weight);
    EXPECT_LT(255 * reach, int64_t(1) << 31) << kFilterNames[f];
    EXPECT_GT(255 * reach, int64_t(1) << 29) << kFilterNames[f];  // as fine as fits
  }
}

// FNV-1a over bytes: a short stand-in for a table or an image.
uint64_t Digest(const void* data, size_t n, uint64_t h = 14695981039346656037ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Up, down by ordinary factors, to and from single pixels, and down to
// the edge of the factor at which a weight still rounds to 1: every table,
// and every image made with them, stays as the resampler has always built
// it, bit for bit. The digests were taken from the resampler before lists
// of weights that all round to 0 were given finer weights.
const SizeCase kOrdinarySizes[] = {{13, 9, 29, 17},  {29, 17, 13, 9},  {100, 37, 37, 100},
                                   {640, 3, 480, 2}, {256, 5, 255, 4}, {3, 2, 2, 3},
                                   {1, 5, 7, 1},     {17, 6, 1, 2},    {1000, 3, 7, 1},
                                   {300, 2, 2, 1},   {300, 200, 2, 3}};

TEST(Contributors, OrdinaryScalesKeepTheirTables) {
  const uint64_t want[ResampleFilterCount] = {
      0xf7e91c29801c0890, 0x1685a644be7c4f22, 0xa5e9522b0e6c05b0, 0x38745f65e7a67710,
      0xea12ab6585ab1fb7, 0x1fdc9189abfddb7d, 0xc335e0d5ec9e498e};
  for (int f = 0; f < ResampleFilterCount; ++f) {
    uint64_t h = 14695981039346656037ull;
    for (const SizeCase& c : kOrdinarySizes)
      for (const auto& [src, dst] : {std::pair{c.sw, c.dw}, std::pair{c.sh, c.dh}}) {
        const TContributorTable t = BuildContributors(src, dst, FilterKernel[f], FilterDefaultRadius[f]);
        for (int i = 0; i < dst; ++i) ASSERT_GT(t.Count(i), 0) << src << " -> " << dst;
        const std::string text = TableText(t, dst);
        h = Digest(text.data(), text.size(), h);
      }
    EXPECT_EQ(h, want[f]) << kFilterNames[f] << " 0x" << std::hex << h;
  }
}

TEST(ResampleImage, OrdinaryScalesKeepTheirPixels) {
  const uint64_t want[ResampleFilterCount] = {
      0xa69e201ca8e5083f, 0x42f4c2dc0a8f7461, 0xe85747daa4e17d3b, 0x805ef62655ae8786,
      0xccef6562ed982435, 0xe73252a83f306683, 0x6ccfa03cfe1c5b3a};
  for (int f = 0; f < ResampleFilterCount; ++f) {
    uint64_t h = 14695981039346656037ull;
    for (const SizeCase& c : kOrdinarySizes) {
      const Image out = Resampled(MakeTestImage(c.sw, c.sh, uint32_t(c.dw)), c.dw, c.dh, f);
      h = Digest(out.pixels.data(), out.pixels.size() * sizeof(Pixel), h);
    }
    EXPECT_EQ(h, want[f]) << kFilterNames[f] << " 0x" << std::hex << h;
  }
}

TEST(Contributors, KernelValues) {
  // The pinned shape of each kernel: values at 0, inside and at the edges.
  EXPECT_EQ(FilterKernel[0](0.5f), 1.0f);
  EXPECT_EQ(FilterKernel[0](-0.5f), 0.0f);
  EXPECT_EQ(FilterKernel[1](0.25f), 0.75f);
  EXPECT_EQ(FilterKernel[1](1.0f), 0.0f);
  EXPECT_EQ(FilterKernel[2](0.5f), 0.5f);
  EXPECT_EQ(FilterKernel[3](0.0f), 0.75f);
  EXPECT_EQ(FilterKernel[3](1.0f), 0.125f);
  EXPECT_EQ(FilterKernel[4](0.0f), float(2.0 / 3.0));
  EXPECT_EQ(FilterKernel[4](1.0f), float(1.0 / 6.0));
  EXPECT_EQ(FilterKernel[5](0.0f), 1.0f);
  EXPECT_EQ(FilterKernel[5](3.0f), 0.0f);
  EXPECT_EQ(FilterKernel[6](0.0f), float(16.0 / 18.0));
  EXPECT_EQ(FilterKernel[6](2.0f), 0.0f);
  EXPECT_EQ(SincKernel(0.0f), 1.0f);
  EXPECT_NEAR(SincKernel(0.5f), 2 / M_PI, 1e-7);
  EXPECT_EQ(ClampByte(-1), 0);
  EXPECT_EQ(ClampByte(256), 255);
  EXPECT_EQ(ClampByte(17), 17);
  const float radii[] = {0.5f, 1, 1, 1.5f, 2, 3, 2};
  for (int f = 0; f < ResampleFilterCount; ++f) EXPECT_EQ(FilterDefaultRadius[f], radii[f]);
}

// ---- whole images against the model ----------------------------------------------

class ImageModel : public ::testing::TestWithParam<int> {};

TEST_P(ImageModel, SamePixelsAsTheModel) {
  const int f = GetParam();
  const SizeCase cases[] = {
      {13, 9, 29, 17},  // up both ways
      {13, 9, 5, 4},    // down both ways
      {13, 9, 20, 3},   // up one way, down the other
      {13, 9, 13, 9},   // same size
      {1, 7, 4, 9},     // a one-pixel column
      {7, 1, 9, 1},     // a one-pixel row, staying one row
      {2, 2, 7, 5},     // lines shorter than the kernels' reach
      {9, 6, 1, 1},     // down to a single pixel
      {6, 5, 1, 8},     // down to a single column
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(kFilterNames[f]) + " " + std::to_string(c.sw) + "x" +
                 std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
    const Image src = MakeTestImage(c.sw, c.sh, 11 + uint32_t(c.dw));
    EXPECT_TRUE(SameImage(ModelResampled(src, c.dw, c.dh, f), Resampled(src, c.dw, c.dh, f), true));
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ImageModel, ::testing::Range(0, ResampleFilterCount),
                         [](const auto& info) { return std::string(kFilterNames[info.param]); });

// The fast passes cover four pixels at a time: widths around that step,
// larger images and both ways, against the model for the filters with the
// widest and the negative kernels.
TEST(ResampleImage, WidthsAroundTheFastStep) {
  for (int f : {1, 5, 6})
    for (int dw : {3, 4, 5, 8, 17}) {
      SCOPED_TRACE(std::string(kFilterNames[f]) + " width " + std::to_string(dw));
      const Image src = MakeTestImage(11, 6, uint32_t(dw));
      EXPECT_TRUE(SameImage(ModelResampled(src, dw, 10, f), Resampled(src, dw, 10, f), true));
    }
}

// ---- properties ------------------------------------------------------------------

TEST(ResampleImage, IdentityAtTheSameSize) {
  // At scale 1 these kernels are 0 at every other whole distance.
  const Image src = MakeTestImage(17, 11, 3);
  for (int f : {0, 1, 2, 5}) {
    SCOPED_TRACE(kFilterNames[f]);
    EXPECT_TRUE(SameImage(src, Resampled(src, 17, 11, f), true));
  }
}

TEST(ResampleImage, ConstantImageStaysConstant) {
  const SizeCase sizes[] = {{16, 12, 40, 30}, {16, 12, 5, 3}, {16, 12, 16, 12},
                            {16, 12, 1, 1},   {1, 1, 9, 4},   {3, 2, 17, 1}};
  const Pixel colours[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {12, 200, 77, 130}};
  for (int f = 0; f < ResampleFilterCount; ++f)
    for (const SizeCase& s : sizes)
      for (const Pixel& p : colours) {
        SCOPED_TRACE(std::string(kFilterNames[f]) + " to " + std::to_string(s.dw) + "x" +
                     std::to_string(s.dh));
        Image src;
        src.width = s.sw;
        src.height = s.sh;
        src.pixels.assign(size_t(s.sw) * size_t(s.sh), p);
        Image want;
        want.width = s.dw;
        want.height = s.dh;
        want.pixels.assign(size_t(s.dw) * size_t(s.dh), p);
        EXPECT_TRUE(SameImage(want, Resampled(src, s.dw, s.dh, f), true));
      }
}

TEST(ResampleImage, NegativeLobesClampAtABlackWhiteEdge) {
  Image src;
  src.width = 8;
  src.height = 1;
  for (int x = 0; x < 8; ++x) src.pixels.push_back(x < 4 ? Pixel{0, 0, 0, 0} : Pixel{255, 255, 255, 255});
  const Image out = Resampled(src, 29, 1, 5);
  bool low = false, high = false;
  for (const Pixel& p : out.pixels) {
    low |= p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0;
    high |= p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255;
  }
  EXPECT_TRUE(low && high);
  EXPECT_TRUE(SameImage(ModelResampled(src, 29, 1, 5), out, true));
}

TEST(ResampleImage, ShrinkingFarBelowAWeightKeepsAUniformColour) {
  // Factors at which every weight times the scale rounds to 0, both ways
  // and to a single pixel, with every filter.
  const SizeCase sizes[] = {{1025, 1, 2, 1}, {4000, 2, 8, 2}, {2, 4000, 2, 8}, {3000, 1, 1, 1},
                            {1 << 20, 1, 2, 1}};
  for (int f = 0; f < ResampleFilterCount; ++f)
    for (const SizeCase& c : sizes) {
      SCOPED_TRACE(std::string(kFilterNames[f]) + " " + std::to_string(c.sw) + "x" +
                   std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
      for (const Pixel& p : {Pixel{200, 100, 50, 25}, Pixel{255, 255, 255, 255}}) {
        const Image out = Resampled(Uniform(c.sw, c.sh, p), c.dw, c.dh, f);
        for (const Pixel& q : out.pixels) ASSERT_EQ(q, p);
      }
    }
}

TEST(ResampleImage, ShrinkingFarWeighsTheLineByTheKernel) {
  // 1025 to 2 with the triangle, the left half (x < 512) black and the rest
  // white. Target 0 centres on pixel 0 and reads pixels 1 .. 1021 twice
  // (once mirrored) with the weights round(256 - |j| / 4), 262144 in all;
  // the white pixels weigh 65664 of it, 255 x 65664 div 262144 = 63.
  // Target 1 centres on pixel 1024 and mirrors j above it onto 2049 - j:
  // the white pixels weigh 196864, 255 x 196864 div 262144 = 191.
  Image src = Uniform(1025, 1, {255, 255, 255, 255});
  for (int x = 0; x < 512; ++x) src.at(x, 0) = {0, 0, 0, 0};
  const Image out = Resampled(src, 2, 1, 1);
  EXPECT_EQ(out.at(0, 0), (Pixel{63, 63, 63, 63}));
  EXPECT_EQ(out.at(1, 0), (Pixel{191, 191, 191, 191}));
  EXPECT_TRUE(SameImage(ModelResampled(src, 2, 1, 1), out, true));
}

TEST(ResampleImage, SinglePixelSourceIsRepeated) {
  Image src;
  src.width = src.height = 1;
  src.pixels = {{9, 8, 7, 6}};
  for (int f = 0; f < ResampleFilterCount; ++f) {
    const Image out = Resampled(src, 5, 3, f);
    for (const Pixel& p : out.pixels) EXPECT_EQ(p, (Pixel{9, 8, 7, 6})) << kFilterNames[f];
  }
}

TEST(ResampleImage, SinglePixelTargetIsTheBoxMeanOfTheLine) {
  // Widened over the whole line, the box takes every pixel once.
  Image src;
  src.width = 4;
  src.height = 1;
  src.pixels = {{0, 0, 0, 0}, {40, 4, 8, 12}, {80, 8, 16, 24}, {120, 12, 24, 36}};
  const Image out = Resampled(src, 1, 1, 0);
  EXPECT_EQ(out.at(0, 0), (Pixel{60, 6, 12, 18}));
}

TEST(ResampleImage, SizesBelowOneChangeNothing) {
  const Image src = MakeTestImage(6, 4, 2);
  const int sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {INT32_MIN, INT32_MIN}, {0, 0}};
  for (const auto& s : sizes) {
    TBmp b(false);
    Fill(b, src);
    ResampleBitmap(s[0], s[1], TResampleFilter::Lanczos3, 0, b);
    EXPECT_TRUE(SameImage(src, Read(b), true)) << s[0] << "x" << s[1];
  }
}

TEST(ResampleImage, AbsurdSizesRaiseTheBitmapsErrorAndKeepTheImage) {
  const Image src = MakeTestImage(6, 4, 2);
  const int sizes[][2] = {{INT32_MAX, INT32_MAX}, {INT32_MAX, 1}, {1, INT32_MAX},
                          {1 << 20, 1 << 20}};
  for (const auto& s : sizes) {
    TBmp b(false);
    Fill(b, src);
    try {
      ResampleBitmap(s[0], s[1], TResampleFilter::Mitchell, 0, b);
      ADD_FAILURE() << "no error for " << s[0] << "x" << s[1];
    } catch (const EOutOfResources& e) {
      EXPECT_STREQ(e.what(), "Bitmap image is too large");
    }
    EXPECT_TRUE(SameImage(src, Read(b), true));
  }
}

TEST(ResampleImage, LongThinLinesBothWays) {
  // A million-pixel row from three pixels, and back down to two.
  const Image src = MakeTestImage(3, 1, 4);
  TBmp b(false);
  Fill(b, src);
  ResampleBitmap(1 << 20, 1, TResampleFilter::Lanczos3, 0, b);
  ASSERT_EQ(b.Width(), 1 << 20);
  const Image wide = Read(b);
  EXPECT_EQ(wide.at(0, 0), src.at(0, 0));
  EXPECT_EQ(wide.at((1 << 20) - 1, 0), src.at(2, 0));
  ResampleBitmap(2, 1, TResampleFilter::Box, 0, b);
  ASSERT_EQ(b.Width(), 2);
}

TEST(ResampleImage, TwentyFourBitImagesStayTwentyFourBit) {
  const Image src = MakeTestImage(11, 7, 9);
  for (int f : {1, 4, 5, 6}) {
    SCOPED_TRACE(kFilterNames[f]);
    TBitmap b;
    {
      TBmp b32(false);
      Fill(b32, src);
      b.Assign(&b32);
    }
    b.SetPixelFormat(pf24bit);
    ResampleBitmap(19, 4, TResampleFilter(f), 0, b);
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Width(), 19);
    ASSERT_EQ(b.Height(), 4);
    Image got;
    got.width = 19;
    got.height = 4;
    for (int y = 0; y < 4; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(b.ScanLine(y));
      for (int x = 0; x < 19; ++x) got.pixels.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
    }
    EXPECT_TRUE(SameImage(ModelResampled(src, 19, 4, f), got, false));
  }
}

// ---- against Pillow ---------------------------------------------------------------

// A smooth picture: Pillow samples at pixel centres and we map end pixels
// onto end pixels, so only a smooth image lets the two be compared.
Image Smooth(int w, int h) {
  Image im;
  im.width = w;
  im.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im.pixels.push_back({uint8_t(128 + 100 * std::sin(x * 0.09 + y * 0.05)),
                           uint8_t(128 + 90 * std::cos(x * 0.06 - y * 0.08)),
                           uint8_t(2 * x + y), 255});
  return im;
}

double Psnr(const Image& a, const Image& b) {
  double se = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const Pixel& p = a.pixels[i];
    const Pixel& q = b.pixels[i];
    se += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
  }
  const double mse = se / (3.0 * double(a.pixels.size()));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ResamplePillow, CloseToPillowsFilterOfTheSameFamily) {
  const struct {
    int filter;
    const char* pillow;
  } pairs[] = {{1, "BILINEAR"}, {6, "BICUBIC"}, {5, "LANCZOS"}, {0, "BOX"}, {2, "BICUBIC"}};
  const Image src = Smooth(96, 64);
  TempDir dir;
  WritePPM(dir.File("in.ppm"), src);
  for (const auto& p : pairs)
    for (const SizeCase& s : {SizeCase{96, 64, 150, 100}, SizeCase{96, 64, 40, 27}}) {
      SCOPED_TRACE(std::string(kFilterNames[p.filter]) + " vs " + p.pillow + " to " +
                   std::to_string(s.dw));
      const std::string out = dir.File(std::string("out-") + p.pillow + ".ppm");
      ASSERT_EQ(RunShell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                         "Image.open(sys.argv[1]).resize((int(sys.argv[3]), int(sys.argv[4])), "
                         "getattr(Image.Resampling, sys.argv[5])).save(sys.argv[2])\" " +
                         ShellQuote(dir.File("in.ppm")) + " " + ShellQuote(out) + " " +
                         std::to_string(s.dw) + " " +
                         std::to_string(s.dh) + " " + p.pillow),
                0);
      Image want;
      ASSERT_TRUE(ReadNetpbm(out, want));
      const Image got = Resampled(src, s.dw, s.dh, p.filter);
      EXPECT_GT(Psnr(want, got), 30.0);
    }
}

// ---- OrvixGEReSample through the kit --------------------------------------------

class ReSampleMethod : public ::testing::Test {
 protected:
  void SetUp() override {
    fakehost::FakeCast& cast = host.Movie().AddCast("Internal");
    TBmp bmp(false);
    Fill(bmp, src);
    cast.AddImageMember("pic", bmp);
    ASSERT_EQ(OrvixXtraLoad(&host, "/tmp/OrvixGraphicEffect.x32"), 0);
    const TDXClassID id = ParseClassID("{B2A45AA0-EB29-4D37-A09E-512C1D37BFCF}");
    object = OrvixXtraCreate(id.data());
    ASSERT_NE(object, nullptr);
  }
  void TearDown() override {
    if (object) OrvixXtraDestroy(object);
    OrvixXtraUnload();
  }
  Image ReSample(int64_t w, int64_t h, int64_t filter) {
    moa::Value r;
    object->AsScript()->Call(17,
                             {fakehost::StringValue("pic"), fakehost::IntValue(1),
                              fakehost::IntValue(w), fakehost::IntValue(h), fakehost::IntValue(filter)},
                             r);
    std::unique_ptr<TBitmap> b = host.Movie().Member(1, 1)->ImageBitmap();
    return b ? Read(*b) : Image{};
  }

  Image src = MakeTestImage(9, 7, 21);
  fakehost::FakeHost host;
  moa::IObject* object = nullptr;
};

TEST_F(ReSampleMethod, FiltersAboveFiveAndNegativeOnesAreMitchell) {
  const Image mitchell = Resampled(src, 14, 5, 6);
  EXPECT_TRUE(SameImage(mitchell, ReSample(14, 5, 7), true));
  src = Read(*host.Movie().Member(1, 1)->ImageBitmap());
  EXPECT_TRUE(SameImage(Resampled(src, 14, 5, 6), ReSample(14, 5, -1), true));
}

TEST_F(ReSampleMethod, EachFilterAsGiven) {
  for (int f = 0; f < 6; ++f) {
    const Image before = Read(*host.Movie().Member(1, 1)->ImageBitmap());
    EXPECT_TRUE(SameImage(Resampled(before, 11 + f, 6, f), ReSample(11 + f, 6, f), true)) << f;
  }
}

TEST_F(ReSampleMethod, ZeroOrNegativeSizeStoresTheImageUnchanged) {
  const int sizes[][2] = {{0, 20}, {20, 0}, {-3, 20}, {20, -3}};
  for (const auto& s : sizes) {
    const size_t calls = host.Movie().Member(1, 1)->SetMediaCalls().size();
    EXPECT_TRUE(SameImage(src, ReSample(s[0], s[1], 1), true));
    EXPECT_EQ(host.Movie().Member(1, 1)->SetMediaCalls().size(), calls + 1);
  }
}

TEST_F(ReSampleMethod, AbsurdSizeLeavesTheMemberAlone) {
  const size_t calls = host.Movie().Member(1, 1)->SetMediaCalls().size();
  EXPECT_TRUE(SameImage(src, ReSample(1 << 30, 1 << 30, 5), true));
  EXPECT_EQ(host.Movie().Member(1, 1)->SetMediaCalls().size(), calls);
}

}  // namespace
