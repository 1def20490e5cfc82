// libFuzzer target of the packed-data decoders. The first byte chooses the
// decoder (low 3 bits) and its setting (GIF minimum code size, SGI sample
// size: the high bits), the next two the room in Dest; the rest is the
// packed data. Beside crashes it traps on a decoder that reports more bytes
// than the room or moves Source past its input.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/ImageCompression.h"
#include "platform/vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t kind = data[0] & 7, setting = data[0] >> 3;
  const int64_t room = data[1] | data[2] << 8;
  std::unique_ptr<TDecoder> decoder;
  switch (kind) {
    case 0: decoder = std::make_unique<TTIFFLZW>(); break;
    case 1: {
      auto d = std::make_unique<TGIFLZW>();
      d->FInitialCodeSize = setting & 15;
      decoder = std::move(d);
      break;
    }
    case 2: decoder = std::make_unique<TPackbitsRLE>(); break;
    case 3: decoder = std::make_unique<TPCXRLE>(); break;
    case 4: {
      auto d = std::make_unique<TSGIRLE>();
      d->FSampleSize = setting & 1 ? 2 : 1;
      decoder = std::move(d);
      break;
    }
    case 5: decoder = std::make_unique<TCUTRLE>(); break;
    case 6: decoder = std::make_unique<TRLADecoder>(); break;
    default: {
      // The Targa row coder, rows carried over in one state.
      static const int depths[] = {8, 15, 16, 24, 32, 7};
      std::vector<uint8_t> dest(size_t(room) + 1);
      TTargaRLEState state;
      const uint8_t* in = data + 3;
      int64_t left = int64_t(size - 3);
      const uint32_t row = uint32_t(room / 4) + 1;
      try {
        for (int i = 0; i < 4; ++i) {
          const int64_t used = DecodeTargaRLE(in, left, dest.data(), row, depths[setting % 6], &state);
          if (used < 0 || used > left) __builtin_trap();
          in += used;
          left -= used;
        }
      } catch (const Exception&) {
      }
      return 0;
    }
  }
  std::vector<uint8_t> dest(static_cast<size_t>(room));
  const uint8_t* source = data + 3;
  const int64_t packed = int64_t(size - 3);
  try {
    const int64_t written = decoder->Decode(source, dest.data(), packed, room);
    if (written < 0 || written > room) __builtin_trap();
    if (source < data + 3 || source > data + size) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
