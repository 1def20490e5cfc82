// Damaged BMP data must be refused or read within bounds, never trusted: the
// reader runs over many mutations of valid files (the sanitizer build
// catches any read outside them), and whatever it accepts must be whole.
#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"
#include "host/Dib.h"

namespace orvix::host {
namespace {

using test::Bytes;
using test::Shell;
using test::TempDir;

void CheckAccepted(const std::vector<uint8_t>& dib, const DibInfo& info, const std::string& what) {
  ASSERT_GT(info.width, 0) << what;
  ASSERT_GT(info.height, 0) << what;
  ASSERT_LE(info.bitsOffset + info.bitsBytes, dib.size()) << what;
  if (info.compression == 0 || info.compression == 3) {
    const uint64_t row = (uint64_t(info.width) * uint64_t(info.bitCount) + 31) / 32 * 4;
    ASSERT_EQ(info.bitsBytes, row * uint64_t(info.height)) << what;
  }
  // What was accepted survives being written and read again.
  std::vector<uint8_t> again;
  std::string error;
  ASSERT_TRUE(BmpToDib(DibToBmp(dib, info), again, error)) << what << ": " << error;
  if (info.compression == 0 || info.compression == 3) {
    ASSERT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + ptrdiff_t(info.bitsOffset + info.bitsBytes)),
              std::vector<uint8_t>(dib.begin(), dib.begin() + ptrdiff_t(info.bitsOffset + info.bitsBytes)))
        << what;
  }
}

TEST(DibMutations, RefusedOrWhole) {
  TempDir dir;
  const char* sources[] = {
      "-size 9x5 gradient:red-blue -type truecolor BMP3:",
      "-size 9x5 plasma:fractal -seed 5 -colors 16 -type palette BMP3:",
      "-size 9x5 plasma:fractal -seed 6 -colors 100 -type palette BMP3:",  // RLE8
      "-size 9x5 xc:white -type bilevel BMP3:",
      "-size 9x5 gradient:red-blue -type truecolormatte BMP:",
      "-size 9x5 gradient:red-blue -define bmp:subtype=RGB565 BMP:",
  };
  std::mt19937 rng(1234);
  for (const char* args : sources) {
    const std::string file = dir / "src.bmp";
    ASSERT_EQ(Shell(std::string("convert ") + args + "'" + file + "'"), 0) << args;
    const std::vector<uint8_t> original = Bytes(file);
    ASSERT_GT(original.size(), 54u);
    for (int round = 0; round < 3000; ++round) {
      std::vector<uint8_t> data = original;
      const int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        switch (rng() % 4) {
          case 0:  // any byte, weighted to the headers
            data[rng() % std::min<size_t>(data.size(), rng() % 2 ? 70 : data.size())] = uint8_t(rng());
            break;
          case 1:  // truncate
            data.resize(rng() % data.size());
            break;
          case 2: {  // a 32-bit header field set to an edge value
            static const uint32_t kEdges[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x10000, 40, 124};
            const size_t at = 14 + 4 * (rng() % 10);
            if (at + 4 <= data.size())
              for (int i = 0; i < 4; ++i) data[at + size_t(i)] = uint8_t(kEdges[rng() % 8] >> (8 * i));
            break;
          }
          case 3:  // junk appended
            data.insert(data.end(), rng() % 64, uint8_t(rng()));
            break;
        }
        if (data.empty()) break;
      }
      std::vector<uint8_t> dib;
      std::string error;
      if (!BmpToDib(data, dib, error)) {
        ASSERT_FALSE(error.empty());
        continue;
      }
      DibInfo info;
      ASSERT_TRUE(ParseDib(dib, info, error)) << args << " round " << round << ": " << error;
      CheckAccepted(dib, info, std::string(args) + " round " + std::to_string(round));
    }
  }
}

}  // namespace
}  // namespace orvix::host
