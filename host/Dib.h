// Packed DIBs as member media carry them, and BMP files around them. The host
// checks every image it is handed before it keeps it, with its own reader:
// the host is not built on the Xtras' platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win/BitmapLimits.h"

namespace orvix::host {

// The sides and pixel count the host accepts: the platform bitmap's.
constexpr int64_t kMaxDibSide = GdiMaxBitmapSide;
constexpr int64_t kMaxDibPixels = GdiMaxBitmapPixels;

struct DibInfo {
  uint32_t headerSize = 0;   // 12, 40, 52, 56, 108 or 124
  int32_t width = 0;
  int32_t height = 0;        // always positive; topDown tells the row order
  bool topDown = false;
  int bitCount = 0;          // 1, 4, 8, 16, 24, 32
  uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t colorCount = 0;   // entries in the colour table
  uint64_t tableBytes = 0;   // colour table plus masks that follow the header
  uint64_t bitsOffset = 0;   // from the start of the DIB
  uint64_t bitsBytes = 0;    // pixel data the image needs (RLE: what is there)
};

// Checks a packed DIB: a known header, a supported depth and compression, a
// size within the platform bitmap's caps (platform/win/BitmapLimits.h), a colour table and pixel data that are all there, and
// for RLE data a stream that stays inside the image. Answers false with the
// reason in error when anything is wrong; a 0x0 image is refused too.
bool ParseDib(std::span<const uint8_t> dib, DibInfo& info, std::string& error);

// The header alone: the fields of info up to bitsOffset, nothing of the
// colour table or pixels checked.
bool ParseDibHeader(std::span<const uint8_t> dib, DibInfo& info, std::string& error);

// Reads a BMP file's bytes ("BM" file header, then the DIB, whose pixels may
// start further on at the header's offset) into a packed DIB.
bool BmpToDib(std::span<const uint8_t> file, std::vector<uint8_t>& dib, std::string& error);
// The same, taking the file's bytes over as the DIB's (no second buffer).
bool BmpToDib(std::vector<uint8_t>&& file, std::vector<uint8_t>& dib, std::string& error);

// A BMP file of a packed DIB that ParseDib accepted.
std::vector<uint8_t> DibToBmp(std::span<const uint8_t> dib, const DibInfo& info);

// The BMP file of a packed DIB that ParseDib accepted, written as
// WriteFileBytes writes, without building the file in memory first.
bool WriteBmpFile(const std::string& path, std::span<const uint8_t> dib, const DibInfo& info,
                  std::string& error);

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& data, std::string& error);
bool WriteFileBytes(const std::string& path, std::span<const uint8_t> data, std::string& error);

}  // namespace orvix::host
