// The graphic base, the picture registry, the canvas and TBitmap over DIB
// sections of our GDI.
//
// Pixel-format conversion (TBitmap::SetPixelFormat) follows these rules:
// - The same format, or pfDevice <-> pf32bit (one layout): nothing changes
//   but the format's name.
// - Paletted to a deeper paletted format (1 -> 4, 1 -> 8, 4 -> 8) with an
//   image: the palette is kept and every index copied, so the image is
//   unchanged. Without an image the bitmap takes the new format's default
//   palette, as a new bitmap would.
// - Into pf32bit/pfDevice: B, G, R exact, alpha 0 (a 32-bit source keeps
//   nothing to convert). 5-bit channels widen as v << 3 | v >> 2, the 6-bit
//   green of pf16bit as v << 2 | v >> 4; paletted pixels take their
//   colour-table entry.
// - Into pf24bit: B, G, R as above; alpha dropped.
// - Into pf15bit and pf16bit: each channel keeps its top 5 (green of pf16bit:
//   6) bits; alpha dropped.
// - Into paletted formats from anything else: the format's default palette
//   (pf1bit black and white, pf4bit the 16 VGA colours, pf8bit the halftone
//   palette) and, per pixel, the first entry of the smallest squared RGB
//   distance.
// The work is BitBlt's: the depth pair is chosen once per row.
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/ImageInput.h"

int PixelFormatBits(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pfDevice:
    case pf32bit: return 32;
    default: return 0;
  }
}

bool InheritsFrom(TGraphicClass cls, TGraphicClass ancestor) {
  for (TGraphicClass c = cls; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

// ---- TGraphic --------------------------------------------------------------

TGraphicClass TGraphic::StaticClass() {
  static const TGraphicClassRecord rec{"TGraphic", nullptr, nullptr};
  return &rec;
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

// ---- TPicture --------------------------------------------------------------

namespace {

std::vector<TPicture::FileFormat>& Formats() {
  static std::vector<TPicture::FileFormat> formats;
  return formats;
}

}  // namespace

// Entries keep the order of registration.
void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicClass graphicClass) {
  std::string ext = LowerCase(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  Formats().push_back(FileFormat{ext, description, graphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass graphicClass) {
  auto& f = Formats();
  f.erase(std::remove_if(f.begin(), f.end(),
                         [&](const FileFormat& e) { return InheritsFrom(e.GraphicClass, graphicClass); }),
          f.end());
}

const std::vector<TPicture::FileFormat>& TPicture::FileFormats() { return Formats(); }

// ---- TCanvas ---------------------------------------------------------------

TCanvas::~TCanvas() {
  if (FHandle) DeleteDC(FHandle);
}

// The DC follows the owner's image: whenever the owner has a new section,
// the next use selects it.
HDC TCanvas::Handle() {
  if (!FHandle) {
    FHandle = CreateCompatibleDC(nullptr);
    if (!FHandle) throw EOutOfResources(SOutOfResources);
  }
  HBITMAP want = FOwner->Handle();
  if (FSelected != want) {
    Deselect();
    // A section that lives in another DC cannot come in; the canvas then
    // draws nowhere, as on the platform.
    if (want) {
      SelectObject(FHandle, want);
      if (GetCurrentObject(FHandle, OBJ_BITMAP) == want) FSelected = want;
    }
  }
  return FHandle;
}

void TCanvas::Deselect() {
  if (FHandle && FSelected) SelectObject(FHandle, nullptr);
  FSelected = nullptr;
}

namespace {
TColor ReadPixelOf(HBITMAP image, int x, int y);
void WritePixelOf(HBITMAP image, int x, int y, TColor color);
}  // namespace

// An image that lives in a DC of someone else's cannot be selected here;
// its pixels are then read and written on the section itself.
TColor TCanvas::Pixel(int x, int y) {
  HDC dc = Handle();
  if (FOwner->Handle() && FSelected != FOwner->Handle()) return ReadPixelOf(FOwner->Handle(), x, y);
  const COLORREF c = GetPixel(dc, x, y);
  return c == CLR_INVALID ? -1 : TColor(c);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  HDC dc = Handle();
  if (FOwner->Handle() && FSelected != FOwner->Handle()) {
    WritePixelOf(FOwner->Handle(), x, y, color);
    return;
  }
  ::SetPixel(dc, x, y, COLORREF(color) & 0x00FFFFFF);
}

// ---- TBitmap helpers -------------------------------------------------------

namespace {

bool Paletted(TPixelFormat pf) { return pf == pf1bit || pf == pf4bit || pf == pf8bit; }

bool ValidFormat(TPixelFormat pf) { return pf >= pfDevice && pf < pfCustom; }


std::vector<PALETTEENTRY> EntriesOf(HPALETTE pal) {
  std::vector<PALETTEENTRY> e(GetPaletteEntries(pal, 0, 0, nullptr));
  if (!e.empty()) e.resize(GetPaletteEntries(pal, 0, UINT(e.size()), e.data()));
  return e;
}

HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
  if (entries.empty() || entries.size() > 256) return nullptr;
  std::vector<uint8_t> raw(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries.size());
  std::memcpy(lp->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
  HPALETTE p = CreatePalette(lp);
  if (!p) throw EOutOfResources(SOutOfResources);
  return p;
}

// pf1bit: black, white. pf4bit: the 16 VGA colours, the static colours
// without the four reserved in the middle. pf8bit: the halftone palette.
HPALETTE DefaultPalette(TPixelFormat pf) {
  if (pf == pf1bit) return MakePalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  if (pf == pf4bit) {
    const std::vector<PALETTEENTRY> s = EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    std::vector<PALETTEENTRY> vga(s.begin(), s.begin() + 8);
    vga.insert(vga.end(), s.begin() + 12, s.end());
    return MakePalette(vga);
  }
  if (pf == pf8bit) {
    HPALETTE p = CreateHalftonePalette(nullptr);
    if (!p) throw EOutOfResources(SOutOfResources);
    return p;
  }
  return nullptr;
}

std::vector<RGBQUAD> TableOf(HPALETTE pal, int bits) {
  std::vector<RGBQUAD> t;
  for (const PALETTEENTRY& e : EntriesOf(pal)) {
    if (t.size() >= (size_t(1) << bits)) break;
    t.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  }
  return t;
}

struct Info {
  BITMAPINFOHEADER Header{};
  RGBQUAD Colors[256]{};
};
static_assert(offsetof(Info, Colors) == sizeof(BITMAPINFOHEADER));

// A new bottom-up section; masks for 16 and 32 bits come from the caller or
// from the pixel format.
HBITMAP NewSection(int64_t width, int64_t height, int bits, DWORD compression, const DWORD* masks,
                   const std::vector<RGBQUAD>& table, bool cleared = true) {
  CheckBitmapLimits(width, height);
  Info info;
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = LONG(width);
  info.Header.biHeight = LONG(height);
  info.Header.biPlanes = 1;
  info.Header.biBitCount = WORD(bits);
  info.Header.biCompression = compression;
  if (compression == BI_BITFIELDS) {
    std::memcpy(info.Colors, masks, 3 * sizeof(DWORD));
  } else if (bits <= 8) {
    // An empty table would mean a full one; a section always gets at least
    // one entry.
    const size_t n = std::clamp<size_t>(table.size(), 1, size_t(1) << bits);
    std::copy_n(table.begin(), std::min(n, table.size()), info.Colors);
    info.Header.biClrUsed = DWORD(n);
  }
  const auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
  HBITMAP h = cleared ? CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, nullptr, nullptr, 0)
                      : CreateDIBSectionForOverwrite(bmi, nullptr);
  if (!h) throw EOutOfResources(SOutOfResources);
  return h;
}

constexpr DWORD kMasks565[3] = {0xF800, 0x07E0, 0x001F};

HBITMAP NewImage(int64_t width, int64_t height, TPixelFormat pf, HPALETTE pal, bool cleared = true) {
  const int bits = PixelFormatBits(pf);
  if (pf == pf16bit) return NewSection(width, height, 16, BI_BITFIELDS, kMasks565, {}, cleared);
  return NewSection(width, height, bits, BI_RGB, nullptr, Paletted(pf) ? TableOf(pal, bits) : std::vector<RGBQUAD>{},
                    cleared);
}

bool SectionOf(HBITMAP h, DIBSECTION& ds) {
  return h && GetObject(h, sizeof ds, &ds) == int(sizeof ds);
}

uint8_t* RowOf(const DIBSECTION& ds, int y) {
  const bool topDown = ds.dsBmih.biHeight < 0;
  const int64_t stored = topDown ? y : int64_t(ds.dsBm.bmHeight) - 1 - y;
  return static_cast<uint8_t*>(ds.dsBm.bmBits) + stored * ds.dsBm.bmWidthBytes;
}

// A bottom-up copy of the section with the same bit layout; the colour
// table is the section's own unless another is given.
HBITMAP CloneSection(HBITMAP src, const std::vector<RGBQUAD>* table) {
  DIBSECTION ds{};
  if (!SectionOf(src, ds)) throw EInvalidGraphic(SInvalidBitmap);
  const int bits = ds.dsBm.bmBitsPixel;
  std::vector<RGBQUAD> own;
  if (bits <= 8 && !table) {
    own.resize(256);
    own.resize(GetDIBSectionColorTable(src, 0, 256, own.data()));
    table = &own;
  }
  const DWORD compression = (bits == 16 || bits == 32) ? ds.dsBmih.biCompression : BI_RGB;
  HBITMAP h = NewSection(ds.dsBm.bmWidth, ds.dsBm.bmHeight, bits, compression, ds.dsBitfields,
                         table ? *table : std::vector<RGBQUAD>{});
  DIBSECTION out{};
  SectionOf(h, out);
  for (int y = 0; y < ds.dsBm.bmHeight; ++y)
    std::memcpy(RowOf(out, y), RowOf(ds, y), size_t(ds.dsBm.bmWidthBytes));
  return h;
}

// One pixel through a 1x1 32-bit section, without a DC on the image.
UniqueBitmapHandle Probe() { return UniqueBitmapHandle(NewSection(1, 1, 32, BI_RGB, nullptr, {})); }

uint8_t* ProbeBits(HBITMAP probe) {
  DIBSECTION ds{};
  SectionOf(probe, ds);
  return static_cast<uint8_t*>(ds.dsBm.bmBits);
}

bool Inside(HBITMAP image, int x, int y) {
  DIBSECTION ds{};
  return SectionOf(image, ds) && x >= 0 && y >= 0 && x < ds.dsBm.bmWidth && y < ds.dsBm.bmHeight;
}

TColor ReadPixelOf(HBITMAP image, int x, int y) {
  if (!Inside(image, x, y)) return -1;
  UniqueBitmapHandle probe = Probe();
  BltDIBSection(probe.get(), 0, 0, 1, 1, image, x, y);
  const uint8_t* p = ProbeBits(probe.get());
  return TColor(RGB(p[2], p[1], p[0]));
}

void WritePixelOf(HBITMAP image, int x, int y, TColor color) {
  if (!Inside(image, x, y)) return;
  UniqueBitmapHandle probe = Probe();
  uint8_t* p = ProbeBits(probe.get());
  p[0] = GetBValue(COLORREF(color));
  p[1] = GetGValue(COLORREF(color));
  p[2] = GetRValue(COLORREF(color));
  p[3] = 0;
  BltDIBSection(image, x, y, 1, 1, probe.get(), 0, 0);
}

void FillWhite(HBITMAP h, int x, int y, int w, int h2) {
  if (w <= 0 || h2 <= 0) return;
  UniqueDC dc(CreateCompatibleDC(nullptr));
  if (!dc) throw EOutOfResources(SOutOfResources);
  SelectObject(dc.get(), h);
  PatBltWhite(dc.get(), x, y, w, h2);
  SelectObject(dc.get(), nullptr);
}

}  // namespace

// ---- TBitmap ---------------------------------------------------------------

DEFINE_GRAPHIC_CLASS(TBitmap, TGraphic)

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  FreeImage();
  if (FPalette) DeleteObject(FPalette);
}

void TBitmap::SetWidth(int value) { SetSize(value, FHeight); }
void TBitmap::SetHeight(int value) { SetSize(FWidth, value); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  Rebuild(width, height, FPixelFormat, TFill::KeepAndWhite);
}

void TBitmap::SetSizeForOverwrite(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  Rebuild(width, height, FPixelFormat, TFill::None);
}

// The new image is made in full before the old one goes, so a failure
// leaves the bitmap as it was.
void TBitmap::Rebuild(int width, int height, TPixelFormat pf, TFill fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  CheckBitmapLimits(width, height);
  if (Paletted(pf) && !FPalette) FPalette = DefaultPalette(pf);
  if (width == 0 || height == 0) {
    FreeImage();
    FWidth = width;
    FHeight = height;
    FPixelFormat = pf;
    return;
  }
  UniqueBitmapHandle image(NewImage(width, height, pf, FPalette, fill != TFill::None));
  int keptW = 0, keptH = 0;
  if (fill == TFill::KeepAndWhite && FHandle) {
    keptW = std::min(width, FWidth);
    keptH = std::min(height, FHeight);
    BltDIBSection(image.get(), 0, 0, keptW, keptH, FHandle, 0, 0);
  }
  if (fill != TFill::None) {
    FillWhite(image.get(), keptW, 0, width - keptW, height);
    FillWhite(image.get(), 0, keptH, keptW, height - keptH);
  }
  Adopt(image.release(), true);
  FPixelFormat = pf;
}

void TBitmap::Adopt(HBITMAP value, bool owned) {
  FCanvas.Deselect();
  if (FHandle && FOwnsHandle && FHandle != value) DeleteObject(FHandle);
  FHandle = value;
  FOwnsHandle = owned;
  FBits = nullptr;
  FTopDown = false;
  DIBSECTION ds{};
  if (SectionOf(value, ds)) {
    FBits = static_cast<uint8_t*>(ds.dsBm.bmBits);
    FTopDown = ds.dsBmih.biHeight < 0;
    FWidth = ds.dsBm.bmWidth;
    FHeight = ds.dsBm.bmHeight;
  } else {
    FHandle = nullptr;
    FOwnsHandle = true;
    FWidth = FHeight = 0;
  }
}

void TBitmap::ReplacePalette(HPALETTE value) {
  if (value == FPalette) return;
  if (FPalette) DeleteObject(FPalette);
  FPalette = value;
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (!ValidFormat(value)) throw EInvalidGraphic(SInvalidPixelFormat);
  if (value == FPixelFormat) return;
  const int from = PixelFormatBits(FPixelFormat), to = PixelFormatBits(value);
  if (from == 32 && to == 32) {
    FPixelFormat = value;
    return;
  }
  const bool keepPalette = Paletted(FPixelFormat) && Paletted(value) && to > from && FPalette && FHandle;
  UniquePalette palette(keepPalette ? nullptr : DefaultPalette(value));
  HPALETTE target = keepPalette ? FPalette : palette.get();
  if (FHandle) {
    UniqueBitmapHandle image(NewImage(FWidth, FHeight, value, target));
    if (keepPalette) {
      DIBSECTION ds{};
      SectionOf(image.get(), ds);
      for (int y = 0; y < FHeight; ++y) {
        const auto* src = static_cast<const uint8_t*>(ScanLine(y));
        uint8_t* dst = RowOf(ds, y);
        for (int x = 0; x < FWidth; ++x) {
          const int index = from == 1 ? (src[x >> 3] >> (7 - (x & 7))) & 1
                                      : (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
          if (to == 8)
            dst[x] = uint8_t(index);
          else
            dst[x >> 1] = uint8_t(dst[x >> 1] | ((x & 1) ? index : index << 4));
        }
      }
    } else {
      BltDIBSection(image.get(), 0, 0, FWidth, FHeight, FHandle, 0, 0);
    }
    Adopt(image.release(), true);
  }
  if (!keepPalette) ReplacePalette(palette.release());
  FPixelFormat = value;
}

const void* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= FHeight || !FBits)
    throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();
  const int64_t stored = FTopDown ? row : int64_t(FHeight) - 1 - row;
  return FBits + stored * RowBytes();
}

void* TBitmap::ScanLine(int row) {
  return const_cast<void*>(static_cast<const TBitmap&>(*this).ScanLine(row));
}

int TBitmap::RowBytes() const {
  return int((int64_t(FWidth) * PixelFormatBits(FPixelFormat) + 31) / 32 * 4);
}

void TBitmap::SetHandle(HBITMAP value, bool owned) {
  if (value == FHandle) {
    if (value) FOwnsHandle = owned;
    return;
  }
  if (!value) {
    FreeImage();
    return;
  }
  DIBSECTION ds{};
  if (!SectionOf(value, ds)) throw EInvalidGraphic(SInvalidBitmap);
  TPixelFormat pf = pf32bit;
  switch (ds.dsBm.bmBitsPixel) {
    case 1: pf = pf1bit; break;
    case 4: pf = pf4bit; break;
    case 8: pf = pf8bit; break;
    case 16:
      pf = ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[0] == kMasks565[0] &&
                   ds.dsBitfields[1] == kMasks565[1] && ds.dsBitfields[2] == kMasks565[2]
               ? pf16bit
               : pf15bit;
      break;
    case 24: pf = pf24bit; break;
    default: pf = pf32bit; break;
  }
  UniquePalette palette;
  if (Paletted(pf)) {
    RGBQUAD table[256];
    const UINT n = GetDIBSectionColorTable(value, 0, 256, table);
    std::vector<PALETTEENTRY> entries;
    for (UINT i = 0; i < n; ++i)
      entries.push_back(PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0});
    palette.reset(MakePalette(entries));
  }
  Adopt(value, owned);
  FPixelFormat = pf;
  ReplacePalette(palette.release());
}

HBITMAP TBitmap::ReleaseHandle() {
  FCanvas.Deselect();
  HBITMAP h = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FTopDown = false;
  FOwnsHandle = true;
  FWidth = FHeight = 0;
  return h;
}

// The DIB colour table follows the palette; when the entry count changes the
// section is remade around the same index rows.
void TBitmap::SetPalette(HPALETTE value) {
  if (value == FPalette) return;
  UniquePalette given(value);
  if (!Paletted(FPixelFormat)) return;  // nothing to colour: the palette is let go
  if (value && FHandle) {
    const std::vector<RGBQUAD> table = TableOf(value, PixelFormatBits(FPixelFormat));
    RGBQUAD current[256];
    const UINT n = GetDIBSectionColorTable(FHandle, 0, 256, current);
    if (!table.empty()) {
      if (n == table.size()) {
        SetDIBSectionColorTable(FHandle, 0, UINT(table.size()), table.data());
      } else {
        UniqueBitmapHandle image(CloneSection(FHandle, &table));
        Adopt(image.release(), true);
      }
    }
  }
  ReplacePalette(given.release());
}

HPALETTE TBitmap::ReleasePalette() {
  HPALETTE p = FPalette;
  FPalette = nullptr;
  return p;
}

TColor TBitmap::TransparentColor() const {
  if (FTransparentColor != clDefault) return FTransparentColor;
  // Straight from the section: the image may be selected into a DC that is
  // not ours.
  return FHandle ? ReadPixelOf(FHandle, 0, FHeight - 1) : -1;
}

void TBitmap::Assign(const TPersistent* source) {
  if (source == this) return;
  const auto* src = dynamic_cast<const TBitmap*>(source);
  if (!src) {
    TGraphic::Assign(source);
    return;
  }
  UniquePalette palette(src->FPalette ? MakePalette(EntriesOf(src->FPalette)) : nullptr);
  UniqueBitmapHandle image(src->FHandle ? CloneSection(src->FHandle, nullptr) : nullptr);
  FreeImage();
  if (image) Adopt(image.release(), true);
  FWidth = src->FWidth;
  FHeight = src->FHeight;
  FPixelFormat = src->FPixelFormat;
  ReplacePalette(palette.release());
  SetTransparent(src->Transparent());
  FTransparentColor = src->FTransparentColor;
}

void TBitmap::TakeImage(TBitmap& source) {
  if (&source == this) return;
  UniquePalette palette(source.FPalette ? MakePalette(EntriesOf(source.FPalette)) : nullptr);
  const bool owned = source.FOwnsHandle;
  const int width = source.FWidth, height = source.FHeight;
  HBITMAP image = source.ReleaseHandle();
  FreeImage();
  if (image) Adopt(image, owned);
  FWidth = width;
  FHeight = height;
  FPixelFormat = source.FPixelFormat;
  ReplacePalette(palette.release());
  SetTransparent(source.Transparent());
  FTransparentColor = source.FTransparentColor;
}

void TBitmap::ShareImage(const TBitmap& source) {
  if (&source == this) return;
  UniquePalette palette(source.FPalette ? MakePalette(EntriesOf(source.FPalette)) : nullptr);
  FreeImage();
  if (source.FHandle) Adopt(source.FHandle, false);
  FWidth = source.FWidth;
  FHeight = source.FHeight;
  FPixelFormat = source.FPixelFormat;
  ReplacePalette(palette.release());
  SetTransparent(source.Transparent());
  FTransparentColor = source.FTransparentColor;
}

bool TBitmap::AssignTo(TPersistent* dest) const {
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    b->Assign(this);
    return true;
  }
  return TGraphic::AssignTo(dest);
}

void TBitmap::LoadFromStream(TStream& stream) { ReadBMP(stream, *this); }

void TBitmap::SaveToStream(TStream& stream) { WriteBMP(stream, *this); }

void TBitmap::FreeImage() {
  FCanvas.Deselect();
  if (FHandle && FOwnsHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
  FTopDown = false;
  FOwnsHandle = true;
  FWidth = FHeight = 0;
}
