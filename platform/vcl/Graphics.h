// Graphics of the platform runtime: the graphic base with its class
// references and picture registry, the canvas, and TBitmap over a DIB
// section of our GDI.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "platform/win/Windows.h"

using TColor = int32_t;  // 0x00BBGGRR, as COLORREF
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A fixed underlying type: any value a caller passes is a value of the type,
// and the bitmap refuses the ones it does not know.
enum TPixelFormat : int { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Bits per pixel of a pixel format (pfDevice: the screen's 32; pfCustom: 0).
int PixelFormatBits(TPixelFormat pf);

class TGraphic;

// A class reference: what the platform's virtual constructors and "class of"
// types give. Classes are compared by identity (the address of their record);
// Parent makes descent checks possible.
struct TGraphicClassRecord {
  const char* Name;
  TGraphic* (*Create)();
  const TGraphicClassRecord* Parent;
};
using TGraphicClass = const TGraphicClassRecord*;
bool InheritsFrom(TGraphicClass cls, TGraphicClass ancestor);

// Declares a graphic class's record; put it in the class body.
//   static TGraphicClass ClassType();  and the virtual ClassInfo()/ClassName().
#define DECLARE_GRAPHIC_CLASS(T)                                          \
 public:                                                                  \
  static TGraphicClass StaticClass();                                    \
  TGraphicClass ClassInfo() const override { return T::StaticClass(); } \
  const char* ClassName() const override { return #T; }                  \
                                                                          \
 private:

// Defines the record; put it in the class's .cpp.
#define DEFINE_GRAPHIC_CLASS(T, Parent)                                            \
  TGraphicClass T::StaticClass() {                                               \
    static const TGraphicClassRecord rec{#T, []() -> TGraphic* { return new T(); }, \
                                         Parent::StaticClass()};                  \
    return &rec;                                                                  \
  }

class TGraphic : public TPersistent {
 public:
  static TGraphicClass StaticClass();
  virtual TGraphicClass ClassInfo() const { return StaticClass(); }
  const char* ClassName() const override { return "TGraphic"; }

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  virtual bool Empty() const = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // Opens the file (read-only, shared) and reads it with LoadFromStream.
  virtual void LoadFromFile(const std::string& fileName);
  // Creates the file and writes it with SaveToStream.
  virtual void SaveToFile(const std::string& fileName);
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool value) { FTransparent = value; }

 private:
  bool FTransparent = false;
};

// The platform's list of graphic file formats by extension.
class TPicture {
 public:
  struct FileFormat {
    std::string Extension;  // lower case, no dot
    std::string Description;
    TGraphicClass GraphicClass;
  };
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 TGraphicClass graphicClass);
  // Removes every entry of the class and of classes derived from it.
  static void UnregisterGraphicClass(TGraphicClass graphicClass);
  static const std::vector<FileFormat>& FileFormats();
};

class TBitmap;

// The canvas of a bitmap: its memory DC with the bitmap selected.
class TCanvas {
 public:
  explicit TCanvas(TBitmap* owner) : FOwner(owner) {}
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  HDC Handle();
  TColor Pixel(int x, int y);  // CLR_INVALID-like -1 outside the bitmap
  void SetPixel(int x, int y, TColor color);

 private:
  friend class TBitmap;
  void Deselect();
  TBitmap* FOwner;
  HDC FHandle = nullptr;
  HBITMAP FSelected = nullptr;
};

// TBitmap keeps its image as a DIB section of our GDI (bottom-up rows, as the
// platform's). Width and height are capped: each at most MaxBitmapSide and
// their product at most MaxBitmapPixels; larger sizes raise EOutOfResources
// "Bitmap image is too large" before anything is allocated.
class TBitmap : public TGraphic {
  DECLARE_GRAPHIC_CLASS(TBitmap)
 public:
  static constexpr int64_t MaxBitmapSide = GdiMaxBitmapSide;
  static constexpr int64_t MaxBitmapPixels = GdiMaxBitmapPixels;

  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Size changes keep the pixels of the top-left area both sizes cover and
  // fill the rest white (R = G = B = 255, alpha 0; palette index of white,
  // or the last index, for paletted formats).
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  virtual void SetSize(int width, int height);
  // For a reader that writes every pixel of the new image before anything
  // reads one: the bitmap gets a new image of the size (the old one goes,
  // nothing of it is kept), neither cleared nor painted white; only the bytes
  // of each row past its last whole byte of pixels start zero. The checks,
  // the errors and the palette are SetSize's. The same size keeps the image
  // there is: the caller writes over it all the same.
  void SetSizeForOverwrite(int width, int height);
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels by the rules in Graphics.cpp: up-conversions are
  // exact (5-bit channels widen as v << 3 | v >> 2; alpha becomes 0);
  // down-conversions to 15/16/24 bits drop low bits and alpha; to 8 bits the
  // halftone palette, to 4 bits the 16 VGA colours, to 1 bit black and white,
  // each colour mapped to the nearest palette entry. No change when the
  // format is the same.
  void SetPixelFormat(TPixelFormat value);

  // Address of row (0 = top). Raises EInvalidGraphicOperation
  // "Scan line index out of range" outside 0..Height-1.
  void* ScanLine(int row);
  // The same row for reading, so that a writer can take a const bitmap.
  const void* ScanLine(int row) const;
  int RowBytes() const;  // bytes per row in the DIB (4-byte aligned)

  // The DIB section. Handle() is 0 for an empty bitmap.
  HBITMAP Handle() const { return FHandle; }
  // Takes the DIB section as this bitmap's image; width, height, pixel format
  // and palette follow it. With owned true the bitmap deletes it later; with
  // owned false it only uses it and never deletes it. The previous image is
  // deleted when it was owned.
  void SetHandle(HBITMAP value, bool owned = true);
  // Gives the image up without deleting it; the bitmap becomes empty.
  HBITMAP ReleaseHandle();

  // The palette of a paletted bitmap (also its DIB colour table). The bitmap
  // owns what it is given and deletes its previous palette. Palette() answers
  // 0 for formats without a colour table.
  HPALETTE Palette() const { return FPalette; }
  void SetPalette(HPALETTE value);
  HPALETTE ReleasePalette();

  TCanvas* Canvas() { return &FCanvas; }
  TColor TransparentColor() const;  // clDefault: the bottom-left pixel's colour
  void SetTransparentColor(TColor value) { FTransparentColor = value; }
  bool Monochrome() const { return FPixelFormat == pf1bit; }

  void Assign(const TPersistent* source) override;  // deep copy of any TBitmap
  // What Assign gives, without copying the pixels. TakeImage moves source's
  // image here (source becomes empty); ShareImage uses source's section
  // without owning it, for a bitmap that only reads it and goes away before
  // source changes (a format class writing a file). Both copy the palette.
  void TakeImage(TBitmap& source);
  void ShareImage(const TBitmap& source);
  void LoadFromStream(TStream& stream) override;    // BMP data (see BmpCodec.h)
  void SaveToStream(TStream& stream) override;      // BMP data at the bitmap's own depth
  void FreeImage();                                 // becomes empty; pixel format stays

 protected:
  bool AssignTo(TPersistent* dest) const override;

 private:
  // What a new image starts as: the old pixels where both sizes cover them
  // and white elsewhere, or nothing written at all.
  enum class TFill { KeepAndWhite, None };
  void Rebuild(int width, int height, TPixelFormat pf, TFill fill);
  void Adopt(HBITMAP value, bool owned);
  void ReplacePalette(HPALETTE value);
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  HBITMAP FHandle = nullptr;
  uint8_t* FBits = nullptr;  // the section's pixels, rows in its own order
  bool FTopDown = false;     // a section handed in may keep its rows top-down
  bool FOwnsHandle = true;
  HPALETTE FPalette = nullptr;
  TColor FTransparentColor = clDefault;
  TCanvas FCanvas{this};
};

// Owning pointers for GDI objects and bitmaps.
struct GdiObjectDeleter {
  void operator()(void* obj) const { DeleteObject(static_cast<HGDIOBJ>(obj)); }
};
using UniquePalette = std::unique_ptr<HPALETTE__, GdiObjectDeleter>;
using UniqueBitmapHandle = std::unique_ptr<HBITMAP__, GdiObjectDeleter>;
struct DCDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueDC = std::unique_ptr<HDC__, DCDeleter>;
