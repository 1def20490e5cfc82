// The decoders of packed image data and the Targa row run-length coder.
#include "codecs/ImageCompression.h"

#include "platform/vcl/SysUtils.h"

int64_t TTIFFLZW::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }
int64_t TGIFLZW::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }
int64_t TPackbitsRLE::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }
int64_t TPCXRLE::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }
int64_t TSGIRLE::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }
int64_t TCUTRLE::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }
int64_t TRLADecoder::Decode(const uint8_t*&, uint8_t*, int64_t, int64_t) { throw Exception("not supported yet"); }

int64_t DecodeTargaRLE(const uint8_t*, int64_t, uint8_t*, uint32_t, int, TTargaRLEState*) {
  throw Exception("not supported yet");
}
int32_t EncodeTargaRLE(const uint8_t*, uint8_t*, int32_t, int) { throw Exception("not supported yet"); }
uint32_t GetPixelValue(const uint8_t*, uint8_t) { throw Exception("not supported yet"); }
int32_t CountDiffPixels(const uint8_t*, uint8_t, int32_t) { throw Exception("not supported yet"); }
int32_t CountSamePixels(const uint8_t*, uint8_t, int32_t) { throw Exception("not supported yet"); }
