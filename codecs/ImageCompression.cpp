// The decoders of packed image data and the Targa row run-length coder.
//
// Every decoder works between two limits given by its caller, the packed
// bytes there are and the room in Dest, and never looks past either: the
// counts in a packet are data from a file, so each one is cut to the room
// that is left and compared with the bytes that are left before it is used.
#include "codecs/ImageCompression.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/SysUtils.h"

namespace {

constexpr const char* STIFFLZWInvalid = "TIF LZW: invalid opcode.";
constexpr const char* SGIFLZWInvalid = "GIF LZW: invalid opcode.";

[[noreturn]] void RaiseInputEnded() { throw EReadError(SReadError); }

inline int64_t AtLeastZero(int64_t value) { return value < 0 ? 0 : value; }

// Block copy and fill of n bytes; n may be 0 with a null Dest (no room).
inline void CopyBytes(uint8_t* dest, const uint8_t* src, int64_t n) {
  if (n > 0) std::memcpy(dest, src, size_t(n));
}
inline void FillBytes(uint8_t* dest, uint8_t value, int64_t n) {
  if (n > 0) std::memset(dest, value, size_t(n));
}

// Count copies of the size-byte pattern at dest; the copies double so that a
// long run of wide pixels costs a few block copies.
void FillPattern(uint8_t* dest, const uint8_t* pattern, size_t size, size_t count) {
  if (count == 0) return;
  if (size == 1) {
    std::memset(dest, pattern[0], count);
    return;
  }
  const size_t total = size * count;
  std::memcpy(dest, pattern, size);
  size_t done = size;
  while (done < total) {
    const size_t step = std::min(done, total - done);
    std::memcpy(dest + done, dest, step);
    done += step;
  }
}

}  // namespace

// --- LZW ---------------------------------------------------------------------

void TLZWDecoder::ResetTable(uint32_t InitialWidth) {
  for (uint32_t i = 0; i < FClearCode; ++i) {
    FPrefix[i] = NoCode;
    FSuffix[i] = uint8_t(i);
    FLength[i] = 1;
  }
  FCodeSize = InitialWidth;
  FCodeMask = (1u << InitialWidth) - 1;
  FFreeCode = FClearCode + 2u;
  FOldCode = NoCode;
  FBits = 0;
  FBitCount = 0;
  FEnded = false;
}

namespace {

// Copies the length bytes at from, which all lie before dest, to dest, in
// a few word moves: longer strings in eight-byte words, the last one ending
// with the string; shorter ones as two overlapping halves. Nothing past the
// string is read or written, so a cut-off stream leaves the rest of the
// output as it was.
template <typename Word>
inline void MoveWord(uint8_t* dest, const uint8_t* from) {
  Word w;
  std::memcpy(&w, from, sizeof w);
  std::memcpy(dest, &w, sizeof w);
}

inline void CopyString(uint8_t* dest, const uint8_t* from, size_t length) {
  if (length >= 8) {
    for (size_t k = 0; k + 8 < length; k += 8) MoveWord<uint64_t>(dest + k, from + k);
    MoveWord<uint64_t>(dest + length - 8, from + length - 8);
  } else if (length >= 4) {
    MoveWord<uint32_t>(dest, from);
    MoveWord<uint32_t>(dest + length - 4, from + length - 4);
  } else if (length >= 2) {
    MoveWord<uint16_t>(dest, from);
    MoveWord<uint16_t>(dest + length - 2, from + length - 2);
  } else if (length == 1) {
    dest[0] = from[0];
  }
}

}  // namespace

template <bool TIFFOrder>
int64_t TLZWDecoder::DecodeCodes(const uint8_t* Source, int64_t PackedSize, uint8_t* Dest, int64_t UnpackedSize,
                                 uint32_t InitialWidth, const char* ErrorText) {
  // The state lives in locals while decoding: every output byte is written
  // through a byte pointer, which would otherwise make the compiler reload
  // each field after each write.
  uint32_t* const prefix = FPrefix;
  uint8_t* const suffix = FSuffix;
  const uint8_t** const strings = FString;
  uint16_t* const lengths = FLength;
  const uint32_t clearCode = FClearCode, endCode = FEndCode;
  uint32_t codeSize = FCodeSize, codeMask = FCodeMask, freeCode = FFreeCode, oldCode = FOldCode;
  uint8_t firstChar = FFirstChar;

  uint8_t* target = Dest;
  uint8_t* const end = Dest + UnpackedSize;
  const uint8_t* oldString = Dest;  // where the previous code's string went
  const uint8_t* in = Source;
  const uint8_t* const inEnd = Source + PackedSize;
  uint64_t bits = FBits;       // the accumulator
  uint32_t count = FBitCount;  // bits in it
  for (;;) {
    if (count < codeSize) {
      // Whole bytes while there is room in the accumulator.
      while (count <= 56 && in != inEnd) {
        if constexpr (TIFFOrder)
          bits = bits << 8 | *in++;
        else
          bits |= uint64_t(*in++) << count;
        count += 8;
      }
      if (count < codeSize) break;
    }
    uint32_t code;
    if constexpr (TIFFOrder) {
      code = uint32_t(bits >> (count - codeSize)) & codeMask;
    } else {
      code = uint32_t(bits) & codeMask;
      bits >>= codeSize;
    }
    count -= codeSize;

    if (code == endCode) {
      FEnded = true;
      break;
    }
    if (target >= end) break;
    if (code == clearCode) {
      codeSize = InitialWidth;
      codeMask = (1u << InitialWidth) - 1;
      freeCode = clearCode + 2;
      oldCode = NoCode;
      continue;
    }
    if (oldCode == NoCode) {
      // Right after a clear only the roots are defined.
      if (code >= freeCode) throw Exception(ErrorText);
      firstChar = suffix[code];
      oldString = target;
      *target++ = firstChar;
      oldCode = code;
      continue;
    }
    if (code > freeCode || (code == freeCode && freeCode >= TableSize)) throw Exception(ErrorText);

    // The string of code, cut at the end of Dest. The code not yet in the
    // table is the previous code's string followed by its own first byte.
    const auto room = size_t(end - target);
    uint8_t* const at = target;
    if constexpr (TIFFOrder) {
      // The previous code's string has just been written, right before at.
      if (code < clearCode) {
        firstChar = suffix[code];
        *target++ = firstChar;
      } else if (code < freeCode) {
        const uint8_t* from = strings[code];
        const size_t length = std::min<size_t>(lengths[code], room);
        firstChar = from[0];
        CopyString(target, from, length);
        target += length;
      } else {
        const size_t oldLength = lengths[oldCode];
        firstChar = oldString[0];
        if (oldLength < room) {
          CopyString(target, oldString, oldLength);
          target[oldLength] = firstChar;
          target += oldLength + 1;
        } else {
          CopyString(target, oldString, room);
          target += room;
        }
      }
    } else {
      // Every entry's prefix is an earlier entry, so the walk ends at a root.
      const bool known = code < freeCode;
      uint32_t walk = known ? code : oldCode;
      size_t length = size_t(lengths[walk]) + (known ? 0u : 1u);
      uint8_t* p;
      if (length <= room) {
        p = target + length;
        if (!known) *--p = firstChar;
      } else {
        // Only the first room bytes fit: step over the string's tail.
        size_t skip = length - room;
        if (!known) --skip;
        for (; skip > 0; --skip) walk = prefix[walk];
        length = room;
        p = target + length;
      }
      while (walk >= clearCode) {
        *--p = suffix[walk];
        walk = prefix[walk];
      }
      *--p = suffix[walk];
      firstChar = suffix[walk];
      target += length;
    }

    // A full table takes no new entries until the next clear code.
    if (freeCode < TableSize) {
      if constexpr (TIFFOrder) {
        strings[freeCode] = oldString;
      } else {
        prefix[freeCode] = oldCode;
        suffix[freeCode] = firstChar;
      }
      lengths[freeCode] = uint16_t(lengths[oldCode] + 1);
      if constexpr (TIFFOrder) {
        // TIFF widens one code early, when the next free code is the
        // width's last.
        ++freeCode;
        if (freeCode == codeMask && codeSize < 12) {
          ++codeSize;
          codeMask = (1u << codeSize) - 1;
        }
      } else {
        if (freeCode == codeMask && codeSize < 12) {
          ++codeSize;
          codeMask = (1u << codeSize) - 1;
        }
        ++freeCode;
      }
    }
    oldString = at;
    oldCode = code;
  }
  FCodeSize = codeSize, FCodeMask = codeMask, FFreeCode = freeCode, FOldCode = oldCode, FFirstChar = firstChar;
  FBits = bits, FBitCount = count;
  return target - Dest;
}

int64_t TTIFFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  FClearCode = 256;
  FEndCode = 257;
  ResetTable(9);
  return DecodeCodes<true>(Source, AtLeastZero(PackedSize), Dest, AtLeastZero(UnpackedSize), 9, STIFFLZWInvalid);
}

int64_t TGIFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  Begin();
  return Continue(Source, PackedSize, Dest, UnpackedSize);
}

void TGIFLZW::Begin() {
  if (FInitialCodeSize < 2 || FInitialCodeSize > 11) throw Exception(SGIFLZWInvalid);
  FClearCode = uint16_t(1u << FInitialCodeSize);
  FEndCode = uint16_t(FClearCode + 1);
  ResetTable(FInitialCodeSize + 1u);
}

int64_t TGIFLZW::Continue(const uint8_t* Source, int64_t PackedSize, uint8_t* Dest, int64_t UnpackedSize) {
  if (FEnded) return 0;
  return DecodeCodes<false>(Source, AtLeastZero(PackedSize), Dest, AtLeastZero(UnpackedSize),
                            FInitialCodeSize + 1u, SGIFLZWInvalid);
}

// --- run-length codes --------------------------------------------------------

int64_t TPackbitsRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  const uint8_t* in = Source;
  const int64_t packed = AtLeastZero(PackedSize);
  const int64_t room = AtLeastZero(UnpackedSize);
  int64_t used = 0, out = 0;
  while (used < packed && out < room) {
    const auto n = int8_t(in[used++]);
    if (n >= 0) {
      const int64_t take = std::min<int64_t>(n + 1, room - out);
      if (take > packed - used) RaiseInputEnded();
      CopyBytes(Dest + out, in + used, take);
      used += n + 1;
      out += take;
    } else if (n != -128) {
      if (used == packed) RaiseInputEnded();
      const int64_t take = std::min<int64_t>(1 - n, room - out);
      FillBytes(Dest + out, in[used++], take);
      out += take;
    }
  }
  return out;
}

int64_t TRLADecoder::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  const uint8_t* in = Source;
  const int64_t packed = AtLeastZero(PackedSize);
  const int64_t room = AtLeastZero(UnpackedSize);
  int64_t used = 0, out = 0;
  while (used < packed && out < room) {
    const auto n = int8_t(in[used++]);
    if (n >= 0) {
      if (used == packed) RaiseInputEnded();
      const int64_t take = std::min<int64_t>(n + 1, room - out);
      FillBytes(Dest + out, in[used++], take);
      out += take;
    } else {
      const int64_t take = std::min<int64_t>(-n, room - out);
      if (take > packed - used) RaiseInputEnded();
      CopyBytes(Dest + out, in + used, take);
      used += -n;
      out += take;
    }
  }
  return out;
}

int64_t TPCXRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  const uint8_t* in = Source;
  const int64_t packed = AtLeastZero(PackedSize);
  const int64_t room = AtLeastZero(UnpackedSize);
  int64_t used = 0, out = 0;
  while (out < room) {
    if (used == packed) RaiseInputEnded();
    const uint8_t b = in[used++];
    if ((b & 0xC0) == 0xC0) {
      if (used == packed) RaiseInputEnded();
      const int64_t take = std::min<int64_t>(b & 0x3F, room - out);
      FillBytes(Dest + out, in[used++], take);
      out += take;
    } else {
      Dest[out++] = b;
    }
  }
  return out;
}

int64_t TSGIRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  const uint8_t* in = Source;
  const int64_t packed = AtLeastZero(PackedSize);
  const int64_t room = AtLeastZero(UnpackedSize);
  const int64_t sample = FSampleSize == 1 ? 1 : 2;
  int64_t used = 0, out = 0;
  // A row whose output is full is done, whether or not its terminator
  // follows; input that ends before that is a cut row.
  while (out < room) {
    if (packed - used < sample) RaiseInputEnded();
    const uint32_t control = sample == 1 ? in[used] : uint32_t(in[used] << 8 | in[used + 1]);
    used += sample;
    const int64_t count = control & 0x7F;
    if (count == 0) break;
    const int64_t take = std::min(count, room - out);
    if (control & 0x80) {
      if (take * sample > packed - used) RaiseInputEnded();
      if (sample == 1) {
        CopyBytes(Dest + out, in + used, take);
      } else {
        // Two-byte samples give their high byte.
        for (int64_t i = 0; i < take; ++i) Dest[out + i] = in[used + 2 * i];
      }
      used += take * sample;
    } else {
      if (packed - used < sample) RaiseInputEnded();
      FillBytes(Dest + out, in[used], take);
      used += sample;
    }
    out += take;
  }
  return out;
}

int64_t TCUTRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize) {
  const uint8_t* in = Source;
  const int64_t packed = AtLeastZero(PackedSize);
  const int64_t room = AtLeastZero(UnpackedSize);
  int64_t used = 2, out = 0;  // the line's stored byte count is not needed
  // The packets are read to the line's zero byte even when the row is full,
  // so that Source ends at the next line; input that ends first is a cut
  // line unless the row is already full.
  for (;;) {
    if (used >= packed) {
      if (out < room) RaiseInputEnded();
      used = packed;
      break;
    }
    const uint8_t b = in[used++];
    if (b == 0) break;
    const int64_t count = b & 0x7F;
    const int64_t take = std::min(count, room - out);
    if (b & 0x80) {
      if (used == packed) {
        if (take > 0) RaiseInputEnded();
        break;
      }
      FillBytes(Dest + out, in[used++], take);
    } else {
      if (take > packed - used) RaiseInputEnded();
      CopyBytes(Dest + out, in + used, take);
      used += std::min(count, packed - used);
    }
    out += take;
  }
  Source += used;
  return out;
}

// --- Targa -------------------------------------------------------------------

int64_t DecodeTargaRLE(const uint8_t* Source, int64_t SourceSize, uint8_t* Dest, uint32_t Count, int PixelDepth,
                       TTargaRLEState* State) {
  uint32_t size;
  switch (PixelDepth) {
    case 8: size = 1; break;
    case 15:
    case 16: size = 2; break;
    case 24: size = 3; break;
    case 32: size = 4; break;
    default: return 0;
  }
  const int64_t sourceSize = AtLeastZero(SourceSize);
  TTargaRLEState local;
  TTargaRLEState& st = State ? *State : local;
  int64_t used = 0;
  uint32_t out = 0;
  while (Count - out >= size) {
    if (st.Pending == 0) {
      if (used == sourceSize) RaiseInputEnded();
      const uint8_t header = Source[used++];
      st.Pending = (header & 0x7Fu) + 1;
      st.Run = (header & 0x80) != 0;
      if (st.Run) {
        if (sourceSize - used < size) RaiseInputEnded();
        std::memcpy(st.Pixel, Source + used, size);
        used += size;
      }
    }
    const uint32_t pixels = std::min(st.Pending, (Count - out) / size);
    const uint32_t bytes = pixels * size;
    if (st.Run) {
      FillPattern(Dest + out, st.Pixel, size, pixels);
    } else {
      if (sourceSize - used < bytes) RaiseInputEnded();
      CopyBytes(Dest + out, Source + used, bytes);
      used += bytes;
    }
    out += bytes;
    st.Pending -= pixels;
  }
  // Without a state to carry it, the rest of a cut packet is passed over.
  if (!State && st.Pending > 0) {
    if (!st.Run) used = std::min<int64_t>(sourceSize, used + int64_t(st.Pending) * size);
    st.Pending = 0;
  }
  return used;
}

uint32_t GetPixelValue(const uint8_t* Pixel, uint8_t PixelSize) {
  uint32_t value = 0;
  for (uint8_t i = 0; i < PixelSize; ++i) value = value << 8 | Pixel[i];
  return value;
}

int32_t CountDiffPixels(const uint8_t* Pixels, uint8_t PixelSize, int32_t Count) {
  if (Count <= 1) return Count;
  for (int32_t i = 0; i + 1 < Count; ++i) {
    const uint8_t* p = Pixels + size_t(i) * PixelSize;
    if (std::memcmp(p, p + PixelSize, PixelSize) == 0) return i;
  }
  // The last pixel is left for a packet of its own.
  return Count - 1;
}

int32_t CountSamePixels(const uint8_t* Pixels, uint8_t PixelSize, int32_t Count) {
  int32_t same = 1;
  while (same < Count && std::memcmp(Pixels, Pixels + size_t(same) * PixelSize, PixelSize) == 0) ++same;
  return Count <= 0 ? 0 : same;
}

int32_t EncodeTargaRLE(const uint8_t* Source, uint8_t* Dest, int32_t Count, int PixelSize) {
  const auto size = uint8_t(PixelSize);
  int32_t total = 0;
  while (Count > 0) {
    // 129 pixels settle whether a packet reaches the 128 limit.
    const int32_t d = std::min(CountDiffPixels(Source, size, std::min(Count, 129)), 128);
    if (d > 0) {
      *Dest++ = uint8_t(d - 1);
      std::memcpy(Dest, Source, size_t(d) * size);
      Dest += size_t(d) * size;
      Source += size_t(d) * size;
      Count -= d;
      total += d * size + 1;
    } else {
      const int32_t s = CountSamePixels(Source, size, std::min(Count, 128));
      *Dest++ = uint8_t((s - 1) | 0x80);
      std::memcpy(Dest, Source + size_t(s - 1) * size, size);
      Dest += size;
      Source += size_t(s) * size;
      Count -= s;
      total += size + 1;
    }
  }
  return total;
}
