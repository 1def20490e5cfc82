// PNG datastreams: the chunk model (every chunk of a file is an object of a
// class chosen by its type through the process-wide ChunkClasses registry),
// the image data decoder and encoder behind the IDAT chunk, and TPNGImage,
// the bitmap class that reads and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Windows.h"

class EPNGImageException : public Exception {
  using Exception::Exception;
};

// The errors of the zlib streams the image data passes through; the text is
// zlib's own for the failing code.
class ECompressionError : public Exception {
  using Exception::Exception;
};
class EDecompressionError : public Exception {
  using Exception::Exception;
};

// Raises EPNGImageException with the module's heading, two line breaks and
// the reason.
[[noreturn]] void RaisePNGError(const std::string& reason);

// The module's reasons, fixed texts that scripts and tests compare byte for byte.
extern const char* const PNGInvalidHeader;
extern const char* const PNGUnknownCriticalChunk;
extern const char* const PNGCorruptedData;
extern const char* const PNGMissingIHDR;
extern const char* const PNGMissingIDAT;
extern const char* const PNGInvalidPalette;
extern const char* const PNGMissingPalette;
extern const char* const PNGUnknownColorType;
extern const char* const PNGUnknownFilterType;
extern const char* const PNGUnknownInterlace;
extern const char* const PNGNoTransparencyRGB;
extern const char* const PNGChunkIndexError;
extern const char* const PNGChunkClassIndexError;
extern const char* const PNGChunkNotInList;

using TChunkType = std::array<uint8_t, 4>;
inline constexpr TChunkType ChunkType(const char (&s)[5]) {
  return {uint8_t(s[0]), uint8_t(s[1]), uint8_t(s[2]), uint8_t(s[3])};
}

// CRC-32 of PNG chunks: folds the type bytes and then the data into crc.
uint32_t UpdateCRC(uint32_t crc, const TChunkType& type, const uint8_t* data, int64_t size);
// The chunk CRC as stored in a file.
uint32_t ChunkCRC(const TChunkType& type, const uint8_t* data, int64_t size);

class TChunk;
class TChunkList;
class TPNGImage;

// A chunk class reference: compared by identity, makes chunks of its class.
struct TChunkClassRecord {
  const char* Name;
  TChunk* (*Create)(TChunkList* owner);
};
using TChunkClass = const TChunkClassRecord*;

#define DECLARE_CHUNK_CLASS(T)                                           \
 public:                                                                 \
  static TChunkClass StaticClass();                                     \
  TChunkClass ClassType() const override { return T::StaticClass(); }  \
                                                                         \
 private:

class TChunkIHDR;
class TChunkGAMA;

class TChunk {
 public:
  static TChunkClass StaticClass();
  virtual TChunkClass ClassType() const { return StaticClass(); }

  explicit TChunk(TChunkList* owner) : TChunk(owner, StaticClass()) {}
  virtual ~TChunk() = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  // Runs once the whole file has been read.
  virtual void AfterLoad() {}
  virtual void AssignChunk(TChunk& source);
  // Writes length, type, data and CRC.
  virtual void SaveToStream(TStream& stream);

  TChunkList* Owner() const { return FOwner; }
  TMemoryStream& Data() { return FData; }
  const TChunkType& Type() const { return FType; }
  void SetType(const TChunkType& type) { FType = type; }
  bool Ancillary() const { return (FType[0] & 0x20) != 0; }

  TPNGImage* Image() const;
  // The chunk at index 0 of the list, which load and save keep an IHDR.
  TChunkIHDR* Header() const;
  // The first gAMA chunk that stands before the image data, or none: a gAMA
  // after the image data describes nothing a decoder has seen.
  TChunkGAMA* GammaChunk() const;

 protected:
  TChunk(TChunkList* owner, TChunkClass cls);
  // Reads or writes big-endian numbers of the data; bytes outside the data
  // read as 0, writes grow it.
  uint32_t GetUInt32(int64_t offset) const;
  uint8_t GetByte(int64_t offset) const;
  void SetUInt32(int64_t offset, uint32_t value);
  void SetByte(int64_t offset, uint8_t value);

 private:
  TChunkList* FOwner;
  TMemoryStream FData;
  TChunkType FType{};
};

class TChunkIHDR : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkIHDR)
 public:
  explicit TChunkIHDR(TChunkList* owner);
  void SaveToStream(TStream& stream) override;

  uint32_t Width() const { return GetUInt32(0); }
  uint32_t Height() const { return GetUInt32(4); }
  // Also resize the bitmap when it differs.
  void SetWidth(uint32_t value);
  void SetHeight(uint32_t value);
  uint8_t BitDepth() const { return GetByte(8); }
  uint8_t ColorType() const { return GetByte(9); }
  uint8_t CompressionMethod() const { return GetByte(10); }
  uint8_t FilterMethod() const { return GetByte(11); }
  uint8_t InterlaceMethod() const { return GetByte(12); }
  void SetBitDepth(uint8_t v) { SetByte(8, v); }
  void SetColorType(uint8_t v) { SetByte(9, v); }
  void SetCompressionMethod(uint8_t v) { SetByte(10, v); }
  void SetFilterMethod(uint8_t v) { SetByte(11, v); }
  void SetInterlaceMethod(uint8_t v) { SetByte(12, v); }
};

class TChunkPLTE : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkPLTE)
 public:
  explicit TChunkPLTE(TChunkList* owner) : TChunk(owner, StaticClass()) {}
  ~TChunkPLTE() override;
  void SaveToStream(TStream& stream) override;
  // Builds the palette of the data; the chunk keeps it.
  HPALETTE MakePalette();
  HPALETTE Palette() const { return FPalette; }

 private:
  void DeletePalette();
  HPALETTE FPalette = nullptr;
};

class TChunkGAMA : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkGAMA)
 public:
  explicit TChunkGAMA(TChunkList* owner);
  void AfterLoad() override;
  void AssignChunk(TChunk& source) override;
  uint32_t Gamma() const { return GetUInt32(0); }
  void SetGamma(uint32_t value) { SetUInt32(0, value); }
  // Builds both tables from Gamma.
  void BuildTables();

  uint8_t GammaTable[256] = {};
  uint8_t InverseTable[256] = {};
};

class TChunkIDAT : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkIDAT)
 public:
  explicit TChunkIDAT(TChunkList* owner) : TChunk(owner, StaticClass()) {}
  void AfterLoad() override { DecodeImage(); }
  void SaveToStream(TStream& stream) override;
  void DecodeImage();
  void EncodeImage();
  // Bytes of a row of the given width (64 bits: widths come from files).
  int64_t RowBytes(int64_t width) const;
  int BytesPerPixel() const;
};

class TChunkTRNS : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkTRNS)
 public:
  explicit TChunkTRNS(TChunkList* owner) : TChunk(owner, StaticClass()) {}
  void SaveToStream(TStream& stream) override;
  TColor TransparentRGB() const;
};

class TChunkTEXT : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkTEXT)
 public:
  explicit TChunkTEXT(TChunkList* owner);
  void AssignChunk(TChunk& source) override;
};

class TChunkIEND : public TChunk {
  DECLARE_CHUNK_CLASS(TChunkIEND)
 public:
  explicit TChunkIEND(TChunkList* owner) : TChunk(owner, StaticClass()) {}
};

// The registry of chunk types and their classes.
class TChunkClasses {
 public:
  struct Record {
    TChunkType Type;
    TChunkClass Class;
  };
  void Add(const TChunkType& type, TChunkClass cls);
  int IndexOfClass(TChunkClass cls) const;
  int IndexOfType(const TChunkType& type) const;
  const Record& Items(int index) const;
  int Count() const { return int(FRecords.size()); }

 private:
  std::vector<Record> FRecords;
};

// Made by PNGImageInitialization, freed by PNGImageFinalization.
extern TChunkClasses* ChunkClasses;
void RegisterChunkClass(const TChunkType& type, TChunkClass cls);

class TChunkList {
 public:
  explicit TChunkList(TPNGImage* owner) : FOwner(owner) {}
  ~TChunkList() { Clear(); }
  TChunkList(const TChunkList&) = delete;
  TChunkList& operator=(const TChunkList&) = delete;

  int Count() const { return int(FItems.size()); }
  TChunk* Items(int index) const;
  TChunk* Add(TChunk* chunk);
  TChunk* AddNew(TChunkClass cls);
  int IndexOf(const TChunk* chunk) const;
  int IndexOfClass(TChunkClass cls) const;
  void Move(int curIndex, int newIndex);
  void RemoveChunk(TChunk* chunk);
  void Clear();
  // Reads one chunk from the stream; answers the chunk that holds its data.
  TChunk* ReadChunk(TStream& stream);
  TPNGImage* Owner() const { return FOwner; }

 private:
  TPNGImage* FOwner;
  std::vector<TChunk*> FItems;
};

class TPNGImage : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TPNGImage)
 public:
  TPNGImage();
  ~TPNGImage() override;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void Assign(const TPersistent* source) override;

  bool Interlaced() const { return FInterlaced; }
  void SetInterlaced(bool value) { FInterlaced = value; }
  uint8_t FilterSet() const { return FFilterSet; }
  void SetFilterSet(uint8_t value) { FFilterSet = value | 1; }
  void ResetChunks();
  TChunkList& Chunks() { return *FChunks; }
  // Writes a 24-bit image as RGB and alpha, every pixel opaque: the file
  // the image widened to 32 bits gives, without the widened copy.
  bool WidensToAlpha() const { return FWidenToAlpha && PixelFormat() == pf24bit; }
  void SetWidenToAlpha(bool value) { FWidenToAlpha = value; }

 private:
  bool FWidenToAlpha = false;
  uint8_t FFilterSet = 27;
  bool FInterlaced = false;
  std::unique_ptr<TChunkList> FChunks;
};

// Module start-up and shut-down: the chunk registry and the picture format.
void PNGImageInitialization();
void PNGImageFinalization();
