// The decoders of packed image data that the readers share: TIFF LZW,
// PackBits, the PCX, SGI, Dr. Halo CUT and RLA run-length codes, GIF LZW,
// and the Targa row run-length coder (both directions).
//
// A decoder turns packed bytes into raw bytes and knows nothing of pixels or
// rows. Every decoder is given both limits, the packed bytes there are and
// the room there is, and stays within both whatever the data says:
// - output that would pass UnpackedSize is cut there (the decoder stops, or,
//   for CUT, reads on to the end of its line without writing);
// - the run-length decoders raise EReadError "Stream read error" when their
//   input ends before their own end (a cut packet, a PCX row not filled, an
//   SGI or CUT line without its terminator) while there is still room to
//   fill; a reader that has its own failure text catches it and raises that;
// - the LZW decoders stop quietly when their input ends (a cut-off strip
//   leaves the rest of Dest as it was) and raise their "invalid opcode" text
//   for a code the table cannot hold.
// Decode answers the number of bytes it wrote, so that a reader can tell a
// short strip or image from a whole one.
#pragma once

#include <cstdint>

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  // Decodes the PackedSize bytes at Source into at most UnpackedSize bytes at
  // Dest. Only TCUTRLE moves Source (to just after its line). A negative size
  // counts as 0.
  virtual int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                         int64_t UnpackedSize) = 0;
  // Encoding is not offered: every decoder's Encode does nothing.
  virtual void Encode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                      int64_t UnpackedSize) = 0;
};

// The state the two LZW decoders share; rebuilt at the start of every Decode,
// so one object serves every strip or image. All tables live in the object:
// decoding allocates nothing. The bits not yet taken stay in the object
// too, so that GIF data can be decoded a sub-block at a time.
class TLZWDecoder : public TDecoder {
 public:
  void Encode(const uint8_t*&, uint8_t*, int64_t, int64_t) override {}

 protected:
  static constexpr uint32_t NoCode = 4096;
  static constexpr uint32_t TableSize = 4096;
  uint32_t FCodeSize = 0;
  uint32_t FCodeMask = 0;
  uint32_t FFreeCode = 0;
  uint32_t FOldCode = NoCode;
  // Each entry's prefix code and last byte (a root's byte for roots), and
  // the length of its string.
  uint32_t FPrefix[TableSize] = {};
  uint8_t FSuffix[TableSize] = {};
  uint16_t FLength[TableSize] = {};
  // TIFF: where each entry past the roots has its string in this Decode's
  // output. An entry is the previous code's string and the next one's first
  // byte, which lie side by side in the output, so a code's string is copied
  // from there whole instead of walked a byte at a time. GIF, whose output
  // may go to a new Dest at every call, walks the prefixes instead, writing
  // each string last byte first.
  const uint8_t* FString[TableSize] = {};
  uint8_t FFirstChar = 0;
  uint16_t FClearCode = 0;
  uint16_t FEndCode = 0;
  uint64_t FBits = 0;      // the bit accumulator between calls
  uint32_t FBitCount = 0;  // bits in it
  bool FEnded = false;     // the end code was read

  // The code loop both schemes share: bit order, the moment the width grows
  // and the error text are what tell them apart.
  template <bool TIFFOrder>
  int64_t DecodeCodes(const uint8_t* Source, int64_t PackedSize, uint8_t* Dest, int64_t UnpackedSize,
                      uint32_t InitialWidth, const char* ErrorText);
  // The table and the accumulator as at the start of the data.
  void ResetTable(uint32_t InitialWidth);
};

// TIFF compression 5: codes most significant bit first, 9 to 12 bits wide,
// the width growing one code early.
class TTIFFLZW : public TLZWDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
};

// GIF LZW: codes least significant bit first, from FInitialCodeSize + 1 bits.
// The GIF reader sets FInitialCodeSize (the file's minimum code size) before
// the first Decode; a value outside 2..11 raises "GIF LZW: invalid opcode.".
//
// The image data may also be decoded as it arrives: Begin, then Continue
// with each sub-block, a code that straddles two blocks being joined; the
// output of each call goes to its own Dest. Ended tells that the end code
// came. Decode is Begin and one Continue over the whole data.
class TGIFLZW : public TLZWDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
  void Begin();
  int64_t Continue(const uint8_t* Source, int64_t PackedSize, uint8_t* Dest, int64_t UnpackedSize);
  bool Ended() const { return FEnded; }
  // The most bytes one Continue can write from Packed bytes: every code is
  // at least 3 bits wide (with the bits left from earlier calls, at most 64)
  // and gives at most the longest string the table can hold.
  static constexpr int64_t MostOutput(int64_t Packed) { return ((Packed * 8 + 64) / 3 + 1) * (TableSize + 1); }
  uint8_t FInitialCodeSize = 8;
};

// PackBits (TIFF compression 32773, Photoshop). Ends when its input is used.
class TPackbitsRLE : public TDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
  void Encode(const uint8_t*&, uint8_t*, int64_t, int64_t) override {}
};

// PCX run-length code. Ends when UnpackedSize bytes are written.
class TPCXRLE : public TDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
  void Encode(const uint8_t*&, uint8_t*, int64_t, int64_t) override {}
};

// SGI run-length code. Ends at a packet with a count of 0. FSampleSize (set by
// the SGI reader) is 1, or anything else for two-byte samples, of which the
// high byte is kept: the output has one byte a sample either way.
class TSGIRLE : public TDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
  void Encode(const uint8_t*&, uint8_t*, int64_t, int64_t) override {}
  uint8_t FSampleSize = 1;
};

// Dr. Halo CUT run-length code: one line, a 2-byte count (not used) and
// packets up to a zero byte. Moves Source to just after that zero byte.
class TCUTRLE : public TDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
  void Encode(const uint8_t*&, uint8_t*, int64_t, int64_t) override {}
};

// RLA run-length code. Ends when its input is used.
class TRLADecoder : public TDecoder {
 public:
  int64_t Decode(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                 int64_t UnpackedSize) override;
  void Encode(const uint8_t*&, uint8_t*, int64_t, int64_t) override {}
};

// --- the Targa row run-length coder ------------------------------------------

// A packet that does not end with the output carries over into the next
// call: Targa packets may cross rows, and the rows are one stream.
struct TTargaRLEState {
  uint32_t Pending = 0;  // pixels of the current packet still to write
  bool Run = false;      // the current packet repeats Pixel
  uint8_t Pixel[4] = {};
};

// Decodes Targa packets from the SourceSize bytes at Source until Count bytes
// are written at Dest; answers the source bytes used. PixelDepth 8, 15, 16,
// 24 or 32 (others write nothing and answer 0). A packet that passes Count is
// cut there and, when State is given, its rest is kept for the next call
// (without State it is dropped). Source that ends before Count bytes are
// written raises EReadError "Stream read error".
int64_t DecodeTargaRLE(const uint8_t* Source, int64_t SourceSize, uint8_t* Dest, uint32_t Count,
                       int PixelDepth, TTargaRLEState* State = nullptr);

// Encodes one row of Count pixels of PixelSize (1 to 4) bytes into Dest,
// which holds twice the row's bytes (always enough); answers the bytes
// written.
int32_t EncodeTargaRLE(const uint8_t* Source, uint8_t* Dest, int32_t Count, int PixelSize);

// The pixel's bytes read as one big-endian number.
uint32_t GetPixelValue(const uint8_t* Pixel, uint8_t PixelSize);
// Length of the raw packet that starts at Pixels (before the 128 limit).
int32_t CountDiffPixels(const uint8_t* Pixels, uint8_t PixelSize, int32_t Count);
// Length of the run that starts at Pixels (before the 128 limit).
int32_t CountSamePixels(const uint8_t* Pixels, uint8_t PixelSize, int32_t Count);
