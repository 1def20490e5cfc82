// The image-reading toolkit: the byte reader stops at the end of its data
// with the reader's own text, and the size checks refuse what cannot be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vcl/ImageInput.h"
#include "tests/support/MessageOf.h"

namespace {

using orvix::test::MessageOf;

TEST(ByteReader, ReadsBothByteOrdersAndStopsAtTheEnd) {
  const std::vector<uint8_t> data{0x01, 0x02, 0x03, 0x04, 0x05};
  TByteReader r(data, TReadFailure("Not a valid file."));
  EXPECT_EQ(r.U16LE(), 0x0201);
  r.Seek(0);
  EXPECT_EQ(r.U16BE(), 0x0102);
  r.Seek(0);
  EXPECT_EQ(r.U32LE(), 0x04030201u);
  r.Seek(1);
  EXPECT_EQ(r.U32BE(), 0x02030405u);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(MessageOf([&] { r.U8(); }), "Not a valid file.");
  EXPECT_EQ(MessageOf([&] { r.Seek(6); }), "Not a valid file.");
  r.Seek(3);
  EXPECT_EQ(r.UpTo(10).size(), 2u);
  // A count near the top of 64 bits must not wrap the bounds check.
  r.Seek(1);
  EXPECT_EQ(MessageOf([&] { r.Skip(UINT64_MAX); }), "Not a valid file.");
  EXPECT_EQ(MessageOf([&] { r.Bytes(UINT64_MAX - 1); }), "Not a valid file.");
}

TEST(ByteReader, DefaultFailureIsTheStreamReadError) {
  TByteReader r({});
  try {
    r.U8();
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(CheckedSizes, OverflowAndUnderflowRaise) {
  const TReadFailure fail("bad");
  EXPECT_EQ(CheckedMul(1u << 20, 1u << 20, fail), uint64_t(1) << 40);
  EXPECT_EQ(MessageOf([&] { CheckedMul(UINT64_MAX / 2 + 1, 2, fail); }), "bad");
  EXPECT_EQ(MessageOf([&] { CheckedAdd(UINT64_MAX, 1, fail); }), "bad");
  EXPECT_EQ(MessageOf([&] { CheckedSub(1, 2, fail); }), "bad");
  EXPECT_EQ(PackedRowBytes(9, 1), 2u);
  EXPECT_EQ(PackedRowBytes(3, 24), 9u);
}

TEST(CheckBitmapSize, RefusesEmptyHugeAndUnbackedSizes) {
  const TReadFailure fail("bad");
  struct Case {
    int64_t w, h;
    uint64_t least, left;
    const char* expected;
  } cases[] = {
      {1, 1, 1, 1, "(no exception)"},
      {0, 5, 0, 100, "bad"},
      {5, -1, 0, 100, "bad"},
      {TBitmap::MaxBitmapSide + 1, 1, 0, UINT64_MAX, "Bitmap image is too large"},
      {1 << 13, 1 << 14, 0, UINT64_MAX, "(no exception)"},
      {(1 << 13) + 1, 1 << 14, 0, UINT64_MAX, "Bitmap image is too large"},
      {100, 100, 30000, 29999, "bad"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageOf([&] { CheckBitmapSize(c.w, c.h, c.least, c.left, fail); }), c.expected)
        << c.w << "x" << c.h;
}

TEST(Streams, ReadRestHonoursItsCap) {
  TMemoryStream s;
  const uint8_t bytes[] = {1, 2, 3, 4};
  s.WriteBuffer(bytes, 4);
  s.SetPosition(1);
  EXPECT_EQ(StreamBytesLeft(s), 3u);
  EXPECT_EQ(ReadStreamRest(s, 3), (std::vector<uint8_t>{2, 3, 4}));
  s.SetPosition(0);
  EXPECT_EQ(MessageOf([&] { ReadStreamRest(s, 3, TReadFailure("big")); }), "big");
  s.SetPosition(2);
  uint8_t out[4];
  EXPECT_EQ(MessageOf([&] { StreamReadExact(s, out, 3); }), "Stream read error");
}

TEST(StreamWindow, ReadsWithinTheStreamFromWhereItStarted) {
  std::vector<uint8_t> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 251);
  TMemoryStream s;
  s.WriteBuffer(data.data(), int64_t(data.size()));
  s.SetPosition(10);
  TStreamWindow w(s, TReadFailure("cut"));
  const uint8_t* at = data.data() + 10;
  EXPECT_EQ(w.Size(), data.size() - 10);
  EXPECT_EQ(w.U8(), at[0]);
  EXPECT_EQ(w.U16BE(), at[1] << 8 | at[2]);
  // Forwards past the window, a span wider than it, backwards again, and a
  // long read that goes straight to its destination.
  w.Seek(150000);
  EXPECT_EQ(w.U32BE(), uint32_t(at[150000]) << 24 | uint32_t(at[150001]) << 16 | at[150002] << 8 | at[150003]);
  w.Seek(3);
  const auto wide = w.Bytes(100000);
  EXPECT_TRUE(std::equal(wide.begin(), wide.end(), at + 3));
  w.Seek(5);
  EXPECT_EQ(w.U8(), at[5]);
  std::vector<uint8_t> dest(70000);
  w.Seek(1000);
  w.Read(dest.data(), dest.size());
  EXPECT_TRUE(std::equal(dest.begin(), dest.end(), at + 1000));
  EXPECT_EQ(w.Position(), 71000u);
  // At the end: a peek gives what is there, the rest is the failure.
  w.Seek(w.Size() - 2);
  EXPECT_EQ(w.Peek(10).size(), 2u);
  EXPECT_EQ(w.UpTo(10).size(), 2u);
  EXPECT_TRUE(w.AtEnd());
  EXPECT_EQ(MessageOf([&] { w.U8(); }), "cut");
  EXPECT_EQ(MessageOf([&] { w.Seek(w.Size() + 1); }), "cut");
  w.Seek(w.Size() - 2);
  EXPECT_EQ(MessageOf([&] { w.Skip(3); }), "cut");
  EXPECT_EQ(MessageOf([&] { w.Read(dest.data(), 3); }), "cut");
  // A copy is a window of its own at the same place.
  TStreamWindow other(w);
  EXPECT_EQ(other.Position(), w.Position());
  other.Seek(0);
  EXPECT_EQ(other.U8(), at[0]);
  EXPECT_EQ(w.Position(), w.Size() - 2);
  EXPECT_EQ(w.U16BE(), at[w.Size() - 2] << 8 | at[w.Size() - 1]);
}

TEST(StreamWindow, AStreamShorterThanItsSizeIsTheFailure) {
  // A stream whose reads stop early (a file cut while it is read).
  class TShort : public TMemoryStream {
   public:
    int64_t Read(void* buffer, int64_t count) override {
      return TMemoryStream::Read(buffer, std::min<int64_t>(count, 100));
    }
  } s;
  const std::vector<uint8_t> data(1000, 9);
  s.WriteBuffer(data.data(), int64_t(data.size()));
  s.SetPosition(0);
  TStreamWindow w(s, TReadFailure("cut"));
  EXPECT_EQ(MessageOf([&] { w.U8(); }), "cut");
}

TEST(ReadFailure, RaisesTheReadersOwnExceptionClass) {
  // A reader whose damaged data is an invalid graphic, not a read error.
  const TReadFailure invalid([] { throw EInvalidGraphic("Bitmap image is not valid"); });
  TByteReader r(std::span<const uint8_t>(), invalid);
  EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { r.U32LE(); }), "Bitmap image is not valid");
  EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { CheckedMul(UINT64_MAX, 2, invalid); }), "Bitmap image is not valid");
}

TEST(BitmapLimits, OneCheckForEverySizeCap) {
  // The caps TBitmap states are the ones the shared check enforces.
  EXPECT_EQ(TBitmap::MaxBitmapSide, GdiMaxBitmapSide);
  EXPECT_EQ(TBitmap::MaxBitmapPixels, GdiMaxBitmapPixels);
  EXPECT_TRUE(BitmapSizeWithinLimits(0, 0));
  EXPECT_FALSE(BitmapSizeFits(0, 1));
  EXPECT_TRUE(BitmapSizeFits(1 << 20, 1 << 7));
  EXPECT_FALSE(BitmapSizeFits(1 << 20, (1 << 7) + 1));
  EXPECT_FALSE(BitmapSizeFits((1 << 20) + 1, 1));
  EXPECT_EQ(MessageOf<EOutOfResources>([] { CheckBitmapLimits(1 << 14, (1 << 13) + 1); }),
            "Bitmap image is too large");
}

// The fuzz targets' hook: a lowered pixel limit refuses larger images in
// the readers' check and in TBitmap's sizing alike, with the text of the
// shipped caps; the default is those caps, and a value out of range sets it.
TEST(BitmapLimits, PixelLimitIsTheCapsUnlessLowered) {
  EXPECT_EQ(ImagePixelLimit(), GdiMaxBitmapPixels);
  struct Restore {
    ~Restore() { SetImagePixelLimit(GdiMaxBitmapPixels); }
  } restore;
  SetImagePixelLimit(1 << 10);
  EXPECT_EQ(ImagePixelLimit(), 1 << 10);
  const TReadFailure fail("bad");
  EXPECT_EQ(MessageOf([&] { CheckBitmapSize(32, 32, 0, 0, fail); }), "(no exception)");
  EXPECT_EQ(MessageOf<EOutOfResources>([&] { CheckBitmapSize(1025, 1, 0, 0, fail); }), "Bitmap image is too large");
  EXPECT_EQ(MessageOf([&] { CheckBitmapSize(0, 1 << 20, 0, 0, fail); }), "bad");  // its own failure first
  TBitmap bitmap;
  bitmap.SetSize(32, 32);
  EXPECT_EQ(MessageOf<EOutOfResources>([&] { bitmap.SetSize(33, 32); }), "Bitmap image is too large");
  EXPECT_EQ(bitmap.Width(), 32);  // a refused size leaves the bitmap as it was

  for (int64_t outside : {int64_t(0), int64_t(-5), GdiMaxBitmapPixels + 1}) {
    SetImagePixelLimit(1 << 10);
    SetImagePixelLimit(outside);
    EXPECT_EQ(ImagePixelLimit(), GdiMaxBitmapPixels) << outside;
  }
  EXPECT_EQ(MessageOf([&] { CheckBitmapSize(1 << 13, 1 << 14, 0, 0, fail); }), "(no exception)");
}

}  // namespace
