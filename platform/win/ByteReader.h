// Bounded reading of outside bytes and checked size arithmetic, for every
// reader of files and stored data: the image readers of the platform (through
// platform/vcl/ImageInput.h, which gives them the platform's exceptions) and
// the host's own checks of images and WAV files, which are not built on the
// Xtras' platform.
//
// A reader never indexes a raw buffer by a number from the file: it steps
// through a TBasicByteReader, which calls its failure's Raise() when the data
// ends early. The failure decides what that means for the reader (an
// exception with its own text); Raise() must not return.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

// a * b, a + b and a - b in 64 bits; an overflow, or b > a for the
// difference (a count compared before it is subtracted), raises the failure.
template <class Failure>
uint64_t CheckedMul(uint64_t a, uint64_t b, const Failure& fail) {
  if (b != 0 && a > std::numeric_limits<uint64_t>::max() / b) fail.Raise();
  return a * b;
}
template <class Failure>
uint64_t CheckedAdd(uint64_t a, uint64_t b, const Failure& fail) {
  if (a > std::numeric_limits<uint64_t>::max() - b) fail.Raise();
  return a + b;
}
template <class Failure>
uint64_t CheckedSub(uint64_t a, uint64_t b, const Failure& fail) {
  if (b > a) fail.Raise();
  return a - b;
}

// The typed reads of a bounded reader, each through the reader's own
// Bytes(count), which fails at the end of its data.
template <class TReader>
class TTypedReads {
 public:
  uint8_t U8() { return Self().Bytes(1)[0]; }
  int8_t I8() { return int8_t(U8()); }
  uint16_t U16LE() {
    auto b = Self().Bytes(2);
    return uint16_t(b[0] | b[1] << 8);
  }
  uint16_t U16BE() {
    auto b = Self().Bytes(2);
    return uint16_t(b[0] << 8 | b[1]);
  }
  uint32_t U32LE() {
    auto b = Self().Bytes(4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint32_t U32BE() {
    auto b = Self().Bytes(4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  }
  int16_t I16LE() { return int16_t(U16LE()); }
  int16_t I16BE() { return int16_t(U16BE()); }
  int32_t I32LE() { return int32_t(U32LE()); }
  int32_t I32BE() { return int32_t(U32BE()); }
  // By a byte order chosen at run time (TIFF's "II"/"MM").
  uint16_t U16(bool bigEndian) { return bigEndian ? U16BE() : U16LE(); }
  uint32_t U32(bool bigEndian) { return bigEndian ? U32BE() : U32LE(); }

 private:
  TReader& Self() { return static_cast<TReader&>(*this); }
};

template <class TFailure>
class TBasicByteReader : public TTypedReads<TBasicByteReader<TFailure>> {
 public:
  explicit TBasicByteReader(std::span<const uint8_t> data, TFailure fail = {})
      : FData(data), FFail(std::move(fail)) {}

  const TFailure& Failure() const { return FFail; }
  [[noreturn]] void Fail() const {
    FFail.Raise();
    __builtin_unreachable();
  }

  uint64_t Size() const { return FData.size(); }
  uint64_t Position() const { return FPos; }
  uint64_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos == FData.size(); }

  void Seek(uint64_t pos) {
    if (pos > FData.size()) Fail();
    FPos = pos;
  }
  void Skip(uint64_t count) {
    if (count > Remaining()) Fail();
    FPos += count;
  }
  // Exactly count bytes, or the failure.
  std::span<const uint8_t> Bytes(uint64_t count) {
    if (count > Remaining()) Fail();
    auto result = FData.subspan(size_t(FPos), size_t(count));
    FPos += count;
    return result;
  }
  // Up to count bytes: what is there.
  std::span<const uint8_t> UpTo(uint64_t count) { return Bytes(count < Remaining() ? count : Remaining()); }
  std::span<const uint8_t> Rest() { return Bytes(Remaining()); }
  void Read(void* dest, uint64_t count) {
    auto b = Bytes(count);
    if (count) std::memcpy(dest, b.data(), size_t(count));
  }
  // Whether the next bytes are tag (a chunk name, a signature), stepping over
  // them when they are; never past the end.
  bool Tag(const char* tag, uint64_t count) {
    if (count > Remaining() || std::memcmp(FData.data() + FPos, tag, size_t(count)) != 0) return false;
    FPos += count;
    return true;
  }

 private:
  std::span<const uint8_t> FData;
  uint64_t FPos = 0;
  TFailure FFail;
};

// Little-endian appends, for the writers of the same headers (BMP, WAV).
inline void PutU16LE(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutU32LE(std::vector<uint8_t>& out, uint32_t v) {
  PutU16LE(out, v & 0xFFFF);
  PutU16LE(out, v >> 16);
}
