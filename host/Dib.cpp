#include "host/Dib.h"

#include "platform/win/AtomicFile.h"
#include "platform/win/BitmapLimits.h"
#include "platform/win/ByteReader.h"
#include "platform/win/DibRules.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvix::host {
namespace {

uint16_t U16(std::span<const uint8_t> d, size_t at) {
  return uint16_t(d[at] | d[at + 1] << 8);
}
uint32_t U32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

// Walks an RLE stream without writing pixels. Runs past the end of a row or
// below the last one are clipped when drawn, as the platform's own decoder
// does (writers do pad the last run of a row); what makes the data damaged is
// a run or delta cut off by its end, or an end before the last row.
bool CheckRle(std::span<const uint8_t> d, const DibInfo& info, std::string& error) {
  const int64_t h = info.height;
  const bool rle4 = info.compression == 2;
  int64_t y = 0;
  size_t pos = 0;
  while (pos + 2 <= d.size()) {
    const unsigned a = d[pos], b = d[pos + 1];
    pos += 2;
    if (a > 0) continue;
    if (b == 0) {
      ++y;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      if (pos + 2 > d.size()) return Fail(error, "RLE data truncated");
      y += d[pos + 1];
      pos += 2;
    } else {
      size_t bytes = rle4 ? (b + 1) / 2 : b;
      bytes += bytes & 1;  // absolute runs are padded to 16 bits
      if (pos + bytes > d.size()) return Fail(error, "RLE data truncated");
      pos += bytes;
    }
  }
  if (y >= h) return true;
  return Fail(error, "RLE data truncated");
}

}  // namespace

bool ParseDibHeader(std::span<const uint8_t> d, DibInfo& info, std::string& error) {
  info = DibInfo{};
  if (d.size() < 12) return Fail(error, "DIB shorter than its header");
  const uint32_t hs = U32(d, 0);
  if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
    return Fail(error, "unknown DIB header size");
  if (d.size() < hs) return Fail(error, "DIB shorter than its header");
  info.headerSize = hs;
  int64_t width, height;
  unsigned planes;
  uint32_t clrUsed = 0;
  uint64_t entryBytes = 4;
  if (hs == 12) {
    width = U16(d, 4);
    height = U16(d, 6);
    planes = U16(d, 8);
    info.bitCount = U16(d, 10);
    entryBytes = 3;
    if (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24)
      return Fail(error, "unsupported bit count");
  } else {
    width = int32_t(U32(d, 4));
    height = int32_t(U32(d, 8));
    planes = U16(d, 12);
    info.bitCount = U16(d, 14);
    info.compression = U32(d, 16);
    clrUsed = U32(d, 32);
    const int bc = info.bitCount;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
      return Fail(error, "unsupported bit count");
    switch (info.compression) {
      case 0: break;
      case 1: if (bc != 8) return Fail(error, "RLE8 needs 8 bits per pixel"); break;
      case 2: if (bc != 4) return Fail(error, "RLE4 needs 4 bits per pixel"); break;
      case 3: if (bc != 16 && bc != 32) return Fail(error, "bit fields need 16 or 32 bits"); break;
      default: return Fail(error, "unsupported compression");
    }
  }
  if (planes != 1) return Fail(error, "planes must be 1");
  if (height < 0) {
    if (info.compression == 1 || info.compression == 2)
      return Fail(error, "RLE images cannot be top-down");
    info.topDown = true;
    height = -height;
  }
  if (width <= 0 || height <= 0) return Fail(error, "empty image");
  if (!BitmapSizeWithinLimits(width, height)) return Fail(error, "image too large");
  info.width = int32_t(width);
  info.height = int32_t(height);

  uint64_t masks = (hs == 40 && info.compression == 3) ? 12 : 0;
  if (info.compression == 3) {
    // The masks follow a 40-byte header and sit inside the larger ones.
    if (d.size() < 52) return Fail(error, "bit-field masks truncated");
    const uint32_t m[4] = {U32(d, 40), U32(d, 44), U32(d, 48), hs >= 56 ? U32(d, 52) : 0};
    if (!ValidBitFieldMasks(m, info.bitCount)) return Fail(error, "unusable bit-field masks");
  }
  uint64_t colors;
  if (info.bitCount <= 8) {
    const uint64_t full = uint64_t(1) << info.bitCount;
    if (clrUsed > full) return Fail(error, "colour table larger than the depth allows");
    colors = clrUsed ? clrUsed : full;
  } else {
    colors = clrUsed;  // an optional table for palette-based devices
  }
  info.colorCount = uint32_t(colors);
  info.tableBytes = masks + colors * entryBytes;
  info.bitsOffset = hs + info.tableBytes;
  return true;
}

bool ParseDib(std::span<const uint8_t> d, DibInfo& info, std::string& error) {
  if (!ParseDibHeader(d, info, error)) return false;
  if (info.bitsOffset > d.size()) return Fail(error, "colour table truncated");
  const int64_t width = info.width, height = info.height;
  const uint64_t available = d.size() - info.bitsOffset;
  if (info.compression == 1 || info.compression == 2) {
    const uint32_t sizeImage = U32(d, 20);
    uint64_t n = available;
    if (sizeImage != 0) {
      if (sizeImage > available) return Fail(error, "RLE data truncated");
      n = sizeImage;
    }
    info.bitsBytes = n;
    return CheckRle(d.subspan(size_t(info.bitsOffset), size_t(n)), info, error);
  }
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(info.bitCount) + 31) / 32 * 4;
  info.bitsBytes = rowBytes * uint64_t(height);
  if (info.bitsBytes > available) return Fail(error, "pixel data truncated");
  return true;
}

namespace {

// Where a BMP file's DIB lies: the header and colour table end at tableEnd,
// the pixels start at offBits and run to the file's end.
bool LocateDib(std::span<const uint8_t> file, uint64_t& tableEnd, uint64_t& offBits, std::string& error) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M')
    return Fail(error, "not a BMP file");
  offBits = U32(file, 10);
  DibInfo info;
  if (!ParseDibHeader(file.subspan(14), info, error)) return false;
  tableEnd = 14 + info.bitsOffset;
  if (tableEnd > file.size())
    return Fail(error, "BMP file truncated");
  if (offBits < tableEnd || offBits > file.size())
    return Fail(error, "BMP pixel offset outside the file");
  return true;
}

bool FinishDib(std::vector<uint8_t>& dib, std::string& error) {
  DibInfo info;
  if (!ParseDib(dib, info, error)) return false;
  // Trailing bytes after the pixels (padding, a colour profile) are not the
  // image's.
  if (info.compression != 1 && info.compression != 2)
    dib.resize(size_t(info.bitsOffset + info.bitsBytes));
  return true;
}

}  // namespace

bool BmpToDib(std::span<const uint8_t> file, std::vector<uint8_t>& dib, std::string& error) {
  uint64_t tableEnd, offBits;
  if (!LocateDib(file, tableEnd, offBits, error)) return false;
  dib.assign(file.begin() + 14, file.begin() + ptrdiff_t(tableEnd));
  dib.insert(dib.end(), file.begin() + ptrdiff_t(offBits), file.end());
  return FinishDib(dib, error);
}

bool BmpToDib(std::vector<uint8_t>&& file, std::vector<uint8_t>& dib, std::string& error) {
  uint64_t tableEnd, offBits;
  if (!LocateDib(file, tableEnd, offBits, error)) return false;
  // The file's own bytes become the DIB: the headers move down over the
  // file header, the pixels down onto the end of the colour table.
  std::vector<uint8_t> bytes = std::move(file);
  std::memmove(bytes.data(), bytes.data() + 14, size_t(tableEnd - 14));
  std::memmove(bytes.data() + (tableEnd - 14), bytes.data() + offBits, size_t(bytes.size() - offBits));
  bytes.resize(size_t(tableEnd - 14 + (bytes.size() - offBits)));
  if (!FinishDib(bytes, error)) return false;
  dib = std::move(bytes);
  return true;
}

std::vector<uint8_t> DibToBmp(std::span<const uint8_t> dib, const DibInfo& info) {
  std::vector<uint8_t> out;
  out.reserve(14 + dib.size());
  out.push_back('B');
  out.push_back('M');
  PutU32LE(out, uint32_t(14 + dib.size()));
  PutU32LE(out, 0);
  PutU32LE(out, uint32_t(14 + info.bitsOffset));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
  if (!IsUsableFileName(path)) {
    error = "a file name must not be empty or hold a NUL byte";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  data.clear();
  // Read to the size the file has, then on until its end should it grow:
  // the bytes land in place, with no buffer twice the file's size.
  struct stat st {};
  size_t have = 0;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.resize(size_t(st.st_size));
    have = std::fread(data.data(), 1, data.size(), f);
    data.resize(have);
  }
  if (!std::ferror(f) && have == data.size()) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  }
  const bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) {
    error = path + ": read error";
    return false;
  }
  return true;
}

bool WriteBmpFile(const std::string& path, std::span<const uint8_t> dib, const DibInfo& info,
                  std::string& error) {
  if (!IsUsableFileName(path)) {
    error = "a file name must not be empty or hold a NUL byte";
    return false;
  }
  std::vector<uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  PutU32LE(head, uint32_t(14 + dib.size()));
  PutU32LE(head, 0);
  PutU32LE(head, uint32_t(14 + info.bitsOffset));
  // The file header, then the member's own bytes: no copy of the image.
  const bool ok = WriteFileAtomically(path, [&](int fd) {
    return WriteAllBytes(fd, head.data(), head.size()) && WriteAllBytes(fd, dib.data(), dib.size());
  });
  if (!ok) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Written as the Xtras write their files: a full disk leaves the old file
// (or none), never a cut one.
bool WriteFileBytes(const std::string& path, std::span<const uint8_t> data, std::string& error) {
  if (!IsUsableFileName(path)) {
    error = "a file name must not be empty or hold a NUL byte";
    return false;
  }
  if (!WriteFileAtomically(path, data.data(), data.size())) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace orvix::host
