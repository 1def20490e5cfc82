#include "graphicio/gfx/gfx_dib.h"

#include <cstring>
#include <new>

#include "graphicio/gfx/gfx_errors.h"
#include "graphicio/gfx/gfx_syswrapper.h"
#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/ImageInput.h"

namespace {

constexpr int64_t kColorTableBytes = 256 * 4;

int BitsOf(TPixelFormat pf) { return pf == pf8bit ? 8 : 24; }

[[noreturn]] void RaiseOutOfMemory() { throw EInvalidGraphicOperation("DIB out of memory"); }

}  // namespace

int64_t ScanlineSize(int64_t Width, int64_t BitCount, int64_t Alignment) {
  return (Width * BitCount + Alignment - 1) / Alignment * Alignment / 8;
}

void PaletteToColorTable(const PALETTEENTRY* Entries, RGBQUAD* Table, int Count) {
  for (int i = 0; i < Count; ++i) {
    Table[i].rgbBlue = Entries[i].peBlue;
    Table[i].rgbGreen = Entries[i].peGreen;
    Table[i].rgbRed = Entries[i].peRed;
    Table[i].rgbReserved = 0;
  }
}

// --- TDIB ------------------------------------------------------------------

TDIB::TDIB(TBitmap* Bitmap, TPixelFormat PixelFormat)
    : FBitmap(Bitmap), FPixelFormat(PixelFormat) {
  if (Bitmap) {
    FHeight = Bitmap->Height();
    FWidth = Bitmap->Width();
  }
}

TDIB::~TDIB() { ReleaseBits(); }

void TDIB::ReleaseBits() {
  delete[] FHeader;
  FHeader = nullptr;
}

uint8_t* TDIB::RowAddress(const BITMAPINFOHEADER* Info, uint8_t* Pixels, int Row) {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  gfx::GdiFlush();
  int64_t r = Row;
  if (Info->biHeight > 0) r = int64_t(Info->biHeight) - 1 - Row;
  return Pixels + r * ScanlineSize(Info->biWidth, Info->biBitCount, 32);
}

// --- TDIBReader ------------------------------------------------------------

TDIBReader::TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat) {
  if (Bitmap) Bitmap->SetPixelFormat(PixelFormat);
}

TDIBReader::TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat, TLent) : TDIBReader(Bitmap, PixelFormat) {
  FLent = FBitmap != nullptr;
}

TDIBReader::~TDIBReader() { FreeCopy(); }

void TDIBReader::FreeCopy() {
  if (FLent) {
    FBitmap = nullptr;
    FLent = false;
  }
  delete[] FCopyHeader;
  FCopyHeader = nullptr;
  gfx::GlobalFreePtr(FCopyBits);
  FCopyBits = nullptr;
  FCopyHeaderSize = FCopyBitsSize = 0;
}

void TDIBReader::LoadBits() {
  FreeCopy();
  if (!FBitmap) return;
  int64_t headerSize = 0, imageSize = 0;
  if (!gfx::GetDIBSizes(FBitmap->Handle(), headerSize, imageSize)) return;
  if (headerSize < int64_t(sizeof(BITMAPINFOHEADER))) return;
  FCopyHeader = new (std::nothrow) uint8_t[size_t(headerSize)];
  FCopyBits = static_cast<uint8_t*>(gfx::GlobalAllocPtr(GMEM_MOVEABLE, imageSize));
  if (!FCopyHeader || !FCopyBits) {
    FreeCopy();
    RaiseOutOfMemory();
  }
  FCopyHeaderSize = headerSize;
  FCopyBitsSize = imageSize;
  if (!gfx::GetDIB(FBitmap->Handle(), FBitmap->Palette(), FCopyHeader, FCopyBits)) {
    FreeCopy();
    return;
  }
  const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(FCopyHeader);
  FHeight = info->biHeight < 0 ? -info->biHeight : info->biHeight;
  FWidth = info->biWidth;
}

void TDIBReader::EnsureBits() {
  if (!FCopyBits) LoadBits();
}

uint8_t* TDIBReader::GetScanline(int Row) {
  if (FLent) {
    // The converted bitmap's own rows, as a copy of them would hold them;
    // ScanLine checks the row and flushes pending drawing.
    if (FBitmap->Empty()) RaiseGFXError("No DIB");
    return static_cast<uint8_t*>(FBitmap->ScanLine(Row));
  }
  EnsureBits();
  if (!FCopyBits) RaiseGFXError("No DIB");
  return RowAddress(reinterpret_cast<const BITMAPINFOHEADER*>(FCopyHeader), FCopyBits, Row);
}

// --- TDIBWriter ------------------------------------------------------------

TDIBWriter::TDIBWriter(TBitmap* Bitmap, TPixelFormat PixelFormat, int Width, int Height,
                       HPALETTE Palette)
    : TDIB(nullptr, PixelFormat) {
  FBitmap = Bitmap;
  if (PixelFormat != pf8bit && PixelFormat != pf24bit) RaiseGFXError("Invalid Pixelformat");
  if (Width <= 0 || Height <= 0) RaiseGFXError("Bad dimension");
  // The bitmap that reads the DIB back refuses these sizes anyway; refusing
  // them here spares allocating for them.
  CheckBitmapLimits(Width, Height);
  FHeight = Height;
  FWidth = Width;
  FPalette = Palette;
}

TDIBWriter::~TDIBWriter() = default;

void TDIBWriter::AllocateBits() {
  ReleaseBits();
  const int bitCount = BitsOf(FPixelFormat);
  FHeaderSize = int64_t(sizeof(BITMAPINFOHEADER)) + (bitCount == 8 ? kColorTableBytes : 0);
  FHeader = new uint8_t[size_t(FHeaderSize)]();
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = FWidth;
  h.biHeight = FHeight;
  h.biPlanes = 1;
  h.biBitCount = WORD(bitCount);
  h.biCompression = BI_RGB;
  h.biSizeImage = 0;
  if (bitCount == 8) {
    int count = 0;
    if (FPalette) {
      WORD n = 0;
      if (gfx::GetObject(FPalette, sizeof n, &n) > 0 && n > 0) {
        PALETTEENTRY entries[256];
        count = int(gfx::GetPaletteEntries(FPalette, 0, n > 256 ? 256 : n, entries));
        if (count > 256) count = 256;
        PaletteToColorTable(entries, reinterpret_cast<RGBQUAD*>(FHeader + sizeof h), count);
      }
    }
    h.biClrUsed = 256;
    h.biClrImportant = DWORD(count);
  }
  std::memcpy(FHeader, &h, sizeof h);
  FBitsSize = ScanlineSize(FWidth, bitCount, 32) * int64_t(FHeight);
  // Zeroed, as the rows of a new DIB are.
  try {
    FPacked.assign(size_t(FHeaderSize + FBitsSize), 0);
  } catch (const std::bad_alloc&) {
    ReleaseBits();
    RaiseOutOfMemory();
  }
  FRows = FPacked.data() + FHeaderSize;
}

void TDIBWriter::EnsureBits() {
  if (!FRows) AllocateBits();
}

uint8_t* TDIBWriter::GetScanline(int Row) {
  EnsureBits();
  if (!FRows) RaiseGFXError("No DIB");
  return RowAddress(reinterpret_cast<const BITMAPINFOHEADER*>(FHeader), FRows, Row);
}

void TDIBWriter::StoreToBitmap() {
  if (!FRows || !FBitmap) return;
  // What a BMP file of this DIB could hold.
  const int64_t total = int64_t(sizeof(BITMAPFILEHEADER)) + FHeaderSize + FBitsSize;
  if (total > int64_t(UINT32_MAX)) throw EOutOfResources(SBitmapTooLarge);
  std::memcpy(FPacked.data(), FHeader, size_t(FHeaderSize));
  ReadDIB(FPacked, *FBitmap);
  // The bitmap has its image: the packed DIB is let go at once.
  FRows = nullptr;
  std::vector<uint8_t>().swap(FPacked);
  ReleaseBits();
}
