#include <gtest/gtest.h>

#include <cstring>

#include "Fixtures.h"
#include "host/Dib.h"
#include "host/Movie.h"

namespace orvix::host {
namespace {

using test::Bytes;
using test::CommandText;
using test::MagickDib;

using test::TempDir;

// A small valid DIB: 40-byte header, 24 bits, w x h, bottom-up.
std::vector<uint8_t> Dib24(int w, int h, uint8_t fill = 0x80) {
  const uint32_t row = uint32_t((w * 3 + 3) & ~3);
  std::vector<uint8_t> d(40 + size_t(row) * uint32_t(h), fill);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&d[at], &v, 2); };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  put16(12, 1);
  put16(14, 24);
  put32(16, 0);
  put32(20, row * uint32_t(h));
  for (size_t at = 24; at < 40; at += 4) put32(at, 0);
  return d;
}

void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); }
void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v) { std::memcpy(&d[at], &v, 2); }

TEST(MovieLookup, ByNumberAndName) {
  auto movie = Movie::NewDefault();
  ASSERT_EQ(movie->Casts().size(), 1u);
  EXPECT_EQ(movie->GetCast(1)->Name(), "Internal");
  Cast* extra = movie->AddCast("Extra");
  EXPECT_EQ(extra->Number(), 2);
  Cast* internal = movie->Cast(1);
  internal->AddMember("bitmap", "logo");
  internal->AddMember("bitmap", "shared");
  extra->AddMember("bitmap", "shared");
  extra->AddMember("bitmap", "Logo");
  ASSERT_NE(extra->AddMemberAt(10, "sound", "late"), nullptr);
  EXPECT_EQ(extra->AddMemberAt(10, "sound", "again"), nullptr);  // the number is taken
  EXPECT_EQ(extra->AddMember("bitmap", "next")->Number(), 11);

  EXPECT_EQ(movie->GetCast(3), nullptr);
  EXPECT_EQ(movie->GetCast(0), nullptr);
  EXPECT_EQ(movie->GetCastByName("Extra"), extra);
  EXPECT_EQ(movie->GetCastByName("extra"), nullptr);  // names match case-sensitively
  EXPECT_EQ(movie->GetCastByName(""), nullptr);

  moa::ICastMember* m = movie->GetCastMember(2, 10);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name(), "late");
  EXPECT_EQ(m->Type(), "sound");
  EXPECT_EQ(m->CastNumber(), 2);
  EXPECT_EQ(movie->GetCastMember(2, 5), nullptr);
  EXPECT_EQ(movie->GetCastMember(3, 1), nullptr);

  // By name: the casts in order, the first match wins.
  m = movie->GetCastMemberByName("shared");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->CastNumber(), 1);
  EXPECT_EQ(m->Number(), 2);
  EXPECT_EQ(movie->GetCastMemberByName("Logo")->CastNumber(), 2);
  EXPECT_EQ(movie->GetCastMemberByName("logo")->CastNumber(), 1);
  EXPECT_EQ(movie->GetCastMemberByName("LOGO"), nullptr);
  m->SetName("renamed");
  EXPECT_EQ(movie->GetCastMemberByName("shared")->CastNumber(), 2);
}

TEST(MemberMedia, SetMediaKeepsValidImagesAndTheirOptions) {
  auto movie = Movie::NewDefault();
  CastMember* m = movie->Cast(1)->AddMember("bitmap", "pic");
  std::vector<uint8_t> out;
  EXPECT_FALSE(m->GetMedia("Image", "winDIB", out));  // no image yet
  const auto dib = Dib24(3, 2);
  ASSERT_TRUE(m->SetMedia("Image", "winDIB", dib, moa::kImageOptions | moa::kImageDontTrimWhiteEdges));
  EXPECT_EQ(m->LastMediaOptions(), 0x10001u);
  EXPECT_EQ(m->MediaSets(), 1);
  ASSERT_TRUE(m->GetMedia("Image", "winDIB", out));
  EXPECT_EQ(out, dib);
  EXPECT_EQ(m->Image().width, 3);
  EXPECT_EQ(m->Image().height, 2);
  EXPECT_EQ(m->Image().bitCount, 24);
  EXPECT_FALSE(m->GetMedia("Image", "macPICT", out));
  EXPECT_FALSE(m->GetMedia("Sound", "winDIB", out));
}

TEST(MemberMedia, SetMediaRefusesEmptyAndDamagedImages) {
  struct Case {
    const char* what;
    std::vector<uint8_t> dib;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing", {}});
  cases.push_back({"0x0", Dib24(0, 0)});
  cases.push_back({"0 wide", Dib24(0, 5)});
  cases.push_back({"0 high", Dib24(5, 0)});
  auto d = Dib24(4, 4);
  d.resize(d.size() - 1);
  cases.push_back({"one byte of pixels short", d});
  d = Dib24(4, 4);
  d.resize(30);
  cases.push_back({"header cut", d});
  d = Dib24(4, 4);
  Put32(d, 0, 41);
  cases.push_back({"unknown header size", d});
  d = Dib24(4, 4);
  Put16(d, 14, 7);
  cases.push_back({"7 bits per pixel", d});
  d = Dib24(4, 4);
  Put16(d, 12, 2);
  cases.push_back({"two planes", d});
  d = Dib24(4, 4);
  Put32(d, 4, uint32_t(-4));
  cases.push_back({"negative width", d});
  d = Dib24(4, 4);
  Put32(d, 16, 4);  // JPEG data
  cases.push_back({"embedded JPEG", d});
  d = Dib24(4, 4);
  Put32(d, 4, 1u << 21);
  cases.push_back({"wider than the cap", d});
  d = Dib24(4, 4);
  Put32(d, 4, 0x7FFFFFFF);
  Put32(d, 8, 0x7FFFFFFF);
  cases.push_back({"sizes whose product overflows 32 bits", d});
  d = Dib24(4, 4);
  Put32(d, 8, 0x80000000u);
  cases.push_back({"the most negative height", d});
  d = Dib24(4, 4);
  Put16(d, 14, 8);
  Put32(d, 32, 257);
  cases.push_back({"257 colours at 8 bits", d});
  d = Dib24(4, 4);
  Put16(d, 14, 8);  // needs a 1024-byte colour table that is not there
  cases.push_back({"8 bits without the colour table", d});
  // RLE8 4x2 images.
  d = Dib24(4, 2);
  d.resize(40 + 1024);
  Put16(d, 14, 8);
  Put32(d, 16, 1);
  for (uint8_t b : {0, 5, 1, 2}) d.push_back(b);  // absolute run of 5 with 2 bytes
  Put32(d, 20, 4);
  cases.push_back({"RLE8 absolute run cut", d});
  d.resize(40 + 1024);
  for (uint8_t b : {4, 1}) d.push_back(b);  // one row, then nothing
  Put32(d, 20, 2);
  cases.push_back({"RLE8 without end", d});
  d.resize(40 + 1024);
  for (uint8_t b : {4, 1, 0, 2, 1}) d.push_back(b);  // a delta cut off
  Put32(d, 20, 5);
  cases.push_back({"RLE8 delta cut", d});
  d = Dib24(4, 2);
  d.resize(40 + 1024);
  Put16(d, 14, 8);
  Put32(d, 16, 1);
  Put32(d, 8, uint32_t(-2));
  for (uint8_t b : {4, 1, 0, 1}) d.push_back(b);
  cases.push_back({"RLE8 top-down", d});

  auto movie = Movie::NewDefault();
  CastMember* m = movie->Cast(1)->AddMember("bitmap", "pic");
  const auto good = Dib24(2, 2, 0x11);
  ASSERT_TRUE(m->SetMedia("Image", "winDIB", good, 1));
  for (const auto& c : cases) {
    EXPECT_FALSE(m->SetMedia("Image", "winDIB", c.dib, 0x10001)) << c.what;
    DibInfo info;
    std::string error;
    EXPECT_FALSE(ParseDib(c.dib, info, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A refused image leaves the member as it was.
  std::vector<uint8_t> out;
  ASSERT_TRUE(m->GetMedia("Image", "winDIB", out));
  EXPECT_EQ(out, good);
  EXPECT_EQ(m->LastMediaOptions(), 1u);
  EXPECT_EQ(m->MediaSets(), 1);
}

// Runs past a row's end or below the last row are clipped when drawn, as
// writers do pad them; such data is whole.
TEST(MemberMedia, RleRunsPastTheImageAreClipped) {
  auto d = Dib24(4, 2);
  d.resize(40 + 1024);
  Put16(d, 14, 8);
  Put32(d, 16, 1);
  for (uint8_t b : {6, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1}) d.push_back(b);
  Put32(d, 20, 12);
  DibInfo info;
  std::string error;
  EXPECT_TRUE(ParseDib(d, info, error)) << error;
  // Without the end code, the rows must all be there.
  d.resize(d.size() - 6);
  Put32(d, 20, 6);
  EXPECT_FALSE(ParseDib(d, info, error));
  for (uint8_t b : {0, 0}) d.push_back(b);
  Put32(d, 20, 8);
  EXPECT_TRUE(ParseDib(d, info, error)) << error;
}

TEST(MemberMedia, OnlyBitmapsTakeImages) {
  auto movie = Movie::NewDefault();
  CastMember* m = movie->Cast(1)->AddMember("sound", "noise");
  EXPECT_FALSE(m->SetMedia("Image", "winDIB", Dib24(2, 2), 1));
  CastMember* b = movie->Cast(1)->AddMember("bitmap", "pic");
  EXPECT_FALSE(b->SetMedia("Image", "macPICT", Dib24(2, 2), 1));
  EXPECT_FALSE(b->SetMedia("Sound", "winDIB", Dib24(2, 2), 1));
}

// BMP files that ImageMagick writes, in the forms a member may carry.
TEST(DibReader, ReadsWhatImageMagickWrites) {
  struct Case {
    const char* args;
    int width, height, bits;
    uint32_t compression;
  };
  const Case cases[] = {
      {"-size 13x7 gradient:red-blue -type truecolor BMP3:", 13, 7, 24, 0},
      {"-size 5x9 xc:white -fill black -draw 'point 1,1' -type bilevel BMP3:", 5, 9, 1, 0},
      {"-size 17x3 plasma:fractal -seed 1 -colors 16 -type palette BMP3:", 17, 3, 4, 0},
      {"-size 24x16 plasma:fractal -seed 4 -colors 200 -type palette BMP3:", 24, 16, 8, 1},
      {"-size 24x16 plasma:fractal -seed 4 -colors 200 -type palette -compress None BMP3:", 24, 16, 8, 0},
      {"-size 31x5 gradient:yellow-green -colors 60 -type palette -compress RLE BMP3:", 31, 5, 8, 1},
      {"-size 6x6 gradient:red-blue -type truecolormatte BMP:", 6, 6, 32, 3},
      {"-size 7x4 gradient:red-blue -type truecolor BMP:", 7, 4, 24, 0},
      {"-size 9x3 gradient:red-blue -define bmp:subtype=RGB565 BMP:", 9, 3, 16, 3},
      {"-size 9x3 gradient:red-blue -define bmp:subtype=RGB555 BMP:", 9, 3, 16, 3},
      {"-size 4x4 gradient:red-blue -type truecolor BMP2:", 4, 4, 24, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto dib = MagickDib(dir, c.args);
    ASSERT_FALSE(dib.empty()) << c.args;
    DibInfo info;
    std::string error;
    ASSERT_TRUE(ParseDib(dib, info, error)) << c.args << ": " << error;
    EXPECT_EQ(info.width, c.width) << c.args;
    EXPECT_EQ(info.height, c.height) << c.args;
    EXPECT_EQ(info.bitCount, c.bits) << c.args;
    EXPECT_EQ(info.compression, c.compression) << c.args;
    // Written back as a file, ImageMagick reads the same pixels.
    std::string error2;
    ASSERT_TRUE(WriteFileBytes(dir / "back.bmp", DibToBmp(dib, info), error2));
    EXPECT_EQ(CommandText("compare -metric AE '" + (dir / "fixture.bmp") + "' '" + (dir / "back.bmp") +
                      "' null: 2>&1"),
              "0")
        << c.args;
  }
}

TEST(DibReader, BmpPixelsMayStartAfterAGap) {
  TempDir dir;
  const auto dib = MagickDib(dir, "-size 5x3 gradient:red-blue -type truecolor BMP3:");
  ASSERT_FALSE(dib.empty());
  DibInfo info;
  std::string error;
  ASSERT_TRUE(ParseDib(dib, info, error));
  auto file = DibToBmp(dib, info);
  // 6 unused bytes between the header and the pixels, offset moved along.
  file.insert(file.begin() + 14 + ptrdiff_t(info.bitsOffset), 6, 0xEE);
  Put32(file, 10, uint32_t(14 + info.bitsOffset + 6));
  std::vector<uint8_t> back;
  ASSERT_TRUE(BmpToDib(file, back, error)) << error;
  EXPECT_EQ(back, dib);

  auto bad = file;
  Put32(bad, 10, uint32_t(file.size() + 1));
  EXPECT_FALSE(BmpToDib(bad, back, error));
  bad = file;
  Put32(bad, 10, 20);  // inside the header
  EXPECT_FALSE(BmpToDib(bad, back, error));
  bad = file;
  bad[0] = 'X';
  EXPECT_FALSE(BmpToDib(bad, back, error));
  for (size_t cut : {size_t(0), size_t(10), size_t(14), size_t(30), file.size() - 1}) {
    bad.assign(file.begin(), file.begin() + ptrdiff_t(cut));
    EXPECT_FALSE(BmpToDib(bad, back, error)) << "cut at " << cut;
  }
}

// A movie saved and opened again is the same movie.
TEST(MovieFolder, SaveOpenRoundTrip) {
  TempDir dir;
  auto movie = Movie::NewDefault();
  const auto grad = MagickDib(dir, "-size 12x10 gradient:red-blue -type truecolor BMP3:", "a.bmp");
  const auto pal = MagickDib(dir, "-size 7x7 plasma:fractal -seed 2 -colors 16 -type palette BMP3:", "b.bmp");
  ASSERT_FALSE(grad.empty());
  ASSERT_FALSE(pal.empty());
  std::string error;
  ASSERT_TRUE(movie->Cast(1)->AddMember("bitmap", "gradient")->SetImage(grad, error));
  Cast* second = movie->AddCastAt(4, "Second cast, with spaces");
  ASSERT_TRUE(second->AddMemberAt(3, "bitmap", "Palette \xC3\xA9")->SetImage(pal, error));
  second->AddMemberAt(9, "sound", "raw")->SetData({0, 1, 2, 0xFF, 0});
  second->AddMemberAt(12, "bitmap", "no image yet");
  ASSERT_TRUE(movie->Save(dir / "movie", error)) << error;

  EXPECT_EQ(CommandText("cat '" + (dir / "movie/movie.txt") + "'"),
            "1\tInternal\n4\tSecond cast, with spaces");
  EXPECT_EQ(CommandText("cat '" + (dir / "movie/4/members.txt") + "'"),
            "3\tbitmap\tPalette \xC3\xA9\n9\tsound\traw\n12\tbitmap\tno image yet");
  // The member files are plain BMP files.
  EXPECT_EQ(CommandText("identify -format '%w %h' '" + (dir / "movie/1/1.bmp") + "'"), "12 10");
  EXPECT_EQ(CommandText("compare -metric AE '" + (dir / "a.bmp") + "' '" + (dir / "movie/1/1.bmp") +
                    "' null: 2>&1"),
            "0");
  EXPECT_EQ(Bytes(dir / "movie/4/9.dat"), (std::vector<uint8_t>{0, 1, 2, 0xFF, 0}));

  auto back = Movie::Open(dir / "movie", error);
  ASSERT_NE(back, nullptr) << error;
  ASSERT_EQ(back->Casts().size(), 2u);
  EXPECT_EQ(back->GetCast(4)->Name(), "Second cast, with spaces");
  auto* m = static_cast<CastMember*>(back->GetCastMemberByName("gradient"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Data(), grad);
  m = static_cast<CastMember*>(back->GetCastMember(4, 3));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name(), "Palette \xC3\xA9");
  EXPECT_EQ(m->Data(), pal);
  EXPECT_EQ(m->Image().bitCount, 4);
  m = static_cast<CastMember*>(back->GetCastMember(4, 9));
  EXPECT_EQ(m->Type(), "sound");
  EXPECT_EQ(m->Data(), (std::vector<uint8_t>{0, 1, 2, 0xFF, 0}));
  std::vector<uint8_t> media;
  EXPECT_FALSE(back->GetCastMember(4, 12)->GetMedia("Image", "winDIB", media));
  EXPECT_EQ(back->Cast(4)->AddMember("bitmap", "after")->Number(), 13);
}

TEST(MovieFolder, OpenRefusesBrokenFolders) {
  struct Case {
    const char* what;
    const char* movieTxt;
    const char* membersTxt;  // of cast 1
    const char* bmp;         // written as 1/1.bmp, when not null
  };
  const Case cases[] = {
      {"no movie.txt", nullptr, nullptr, nullptr},
      {"no members.txt", "1\tInternal\n", nullptr, nullptr},
      {"cast line without a tab", "1 Internal\n", "", nullptr},
      {"cast number not a number", "one\tInternal\n", "", nullptr},
      {"cast number 0", "0\tInternal\n", "", nullptr},
      {"cast listed twice", "1\tA\n1\tB\n", "", nullptr},
      {"member line short", "1\tInternal\n", "1\tbitmap\n", nullptr},
      {"member number negative", "1\tInternal\n", "-1\tbitmap\tx\n", nullptr},
      {"member listed twice", "1\tInternal\n", "1\tbitmap\tx\n1\tbitmap\ty\n", nullptr},
      {"member type empty", "1\tInternal\n", "1\t\tx\n", nullptr},
      {"damaged image", "1\tInternal\n", "1\tbitmap\tx\n", "BM this is no bitmap"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string error;
    if (c.movieTxt) {
      ASSERT_TRUE(WriteFileBytes(dir / "movie.txt", {(const uint8_t*)c.movieTxt, strlen(c.movieTxt)}, error));
    }
    if (c.membersTxt) {
      test::Shell("mkdir '" + (dir / "1") + "'");
      ASSERT_TRUE(WriteFileBytes(dir / "1/members.txt", {(const uint8_t*)c.membersTxt, strlen(c.membersTxt)}, error));
    }
    if (c.bmp) {
      ASSERT_TRUE(WriteFileBytes(dir / "1/1.bmp", {(const uint8_t*)c.bmp, strlen(c.bmp)}, error));
    }
    error.clear();
    EXPECT_EQ(Movie::Open(dir.Path(), error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(MovieFolder, CrLfListsAndBlankLinesAreRead) {
  TempDir dir;
  std::string error;
  const std::string movieTxt = "1\tInternal\r\n\r\n2\tB\r\n";
  const std::string members = "2\tbitmap\tname with\ttab\r\n";
  test::Shell("mkdir '" + (dir / "1") + "' '" + (dir / "2") + "'");
  ASSERT_TRUE(WriteFileBytes(dir / "movie.txt", {(const uint8_t*)movieTxt.data(), movieTxt.size()}, error));
  ASSERT_TRUE(WriteFileBytes(dir / "1/members.txt", {(const uint8_t*)members.data(), members.size()}, error));
  ASSERT_TRUE(WriteFileBytes(dir / "2/members.txt", {}, error));
  auto movie = Movie::Open(dir.Path(), error);
  ASSERT_NE(movie, nullptr) << error;
  EXPECT_EQ(movie->GetCast(2)->Name(), "B");
  ASSERT_NE(movie->GetCastMember(1, 2), nullptr);
  EXPECT_EQ(movie->GetCastMember(1, 2)->Name(), "name with\ttab");
  // Such a name cannot be written back into the list.
  EXPECT_FALSE(movie->Save(dir / "again", error));
}

TEST(MovieFolder, SaveFailsWhereItCannotWrite) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFileBytes(dir / "file", {}, error));
  auto movie = Movie::NewDefault();
  EXPECT_FALSE(movie->Save(dir / "file", error));
  EXPECT_FALSE(movie->Save(dir / "file/below", error));
  EXPECT_TRUE(movie->Save(dir / "deep/er/folder", error)) << error;
}

}  // namespace
}  // namespace orvix::host
