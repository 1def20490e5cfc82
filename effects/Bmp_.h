// The effects' pixel buffer: a 32-bit bitmap whose pixels are reached
// through a table of row addresses, and the effect methods that work on it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/Graphics.h"

// A bitmap with a cached row table. Every operation that gives the bitmap a
// new image rebuilds the table, so a row address always points into the
// current pixels.
class TBmpFast : public TBitmap {
 public:
  void SetHeight(int value) override;
  void SetWidth(int value) override;
  void SetSize(int width, int height) override;
  void SetPixelFormat(TPixelFormat value);
  void SetHandle(HBITMAP value, bool owned = true);
  HBITMAP ReleaseHandle();
  void FreeImage();
  void Assign(const TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;

  // Address of row (0 = top), or null outside 0..Height-1.
  uint8_t* ScanLine(int row) {
    if (Handle() != FRowsHandle) RefreshRows();
    return uint32_t(row) < uint32_t(FRows.size()) ? FRows[size_t(row)] : nullptr;
  }

 protected:
  // True when the rows hold 32-bit pixels (the only layout the pixel
  // accessors and effects work on).
  bool Is32() {
    if (Handle() != FRowsHandle) RefreshRows();
    return F32 && !FRows.empty();
  }
  uint32_t* Row32(int row) { return reinterpret_cast<uint32_t*>(FRows[size_t(row)]); }
  void RefreshRows();

 private:
  std::vector<uint8_t*> FRows;
  HBITMAP FRowsHandle = nullptr;
  bool F32 = false;
};

class TBmp : public TBmpFast {
 public:
  explicit TBmp(bool transparent = false);

  // A<<24 | B<<16 | G<<8 | R; 0 outside the image.
  uint32_t GetPixel(int x, int y) {
    uint8_t* p = PixelAddress(x, y);
    if (!p) return 0;
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  void SetPixel(int x, int y, uint32_t value) {
    uint8_t* p = PixelAddress(x, y);
    if (!p) return;
    p[0] = uint8_t(value >> 16);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value);
    p[3] = uint8_t(value >> 24);
  }
  void SetPixelRGBA(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = PixelAddress(x, y);
    if (!p) return;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }

  // Tone and colour effects. The ones with X, Y and Dest read Self and write
  // Dest, source pixel (x, y) going to Dest pixel (X + x, Y + y); only the
  // source pixels whose destination lies inside Dest are processed.
  void BlackAndWhite(int x, int y, TBmp* dest, uint8_t percent);
  void AdjustLumCont(int x, int y, TBmp* dest, int luminosity, int contrast);
  void AdjustRGB(int x, int y, TBmp* dest, int r, int g, int b);
  void Negative(int x, int y, TBmp* dest);
  void ColorLevel(uint32_t color);
  void ColorizeRect(const RECT& rect, int hue, int sat);
  void Colorize(int hue, int sat);
  void HueShift(int shift);
  void MirrorV();  // reverses every row
  void MirrorH();  // turns the image upside down

  // Neighbourhood effects. Blur and MorphologicGradient read Self while
  // they write Dest; Emboss and Spray may work in place.
  void Blur(int x, int y, TBmp* dest, int radius);
  void CreateEdge(int width, bool inner);
  void MorphologicGradient(int x, int y, TBmp* dest);
  void Emboss(int x, int y, TBmp* dest);
  void Spray(int x, int y, TBmp* dest, int level);

  // Geometric distortions: every Dest pixel shows the position of Self it
  // maps back to. Dest must be another bitmap.
  void Ripple(int x, int y, TBmp* dest, int amplitude, int waveLength);
  void Rotate(int x, int y, TBmp* dest, float angle, int centerX, int centerY);
  void FishEye(TBmp* dest, long double level);
  void Twirl(TBmp* dest, int level);

  // Shadow and outline of the shape found by alpha or by the transparent
  // colour. Outline may work in place, DropShadow needs another Dest.
  void DropShadow(int x, int y, TBmp* dest, int rowOffset, int columnOffset, int opacity,
                  int radius, uint32_t color, bool useAlpha);
  void Outline(int x, int y, TBmp* dest, int width, int opacity, uint32_t color, bool useAlpha);

 private:
  void BlurFast(int x, int y, TBmp* dest);
  uint8_t* PixelAddress(int x, int y) {
    if (!Is32() || uint32_t(y) >= uint32_t(Height()) || uint32_t(x) >= uint32_t(Width()))
      return nullptr;
    return ScanLine(y) + size_t(x) * 4;
  }
};

// The angle of the vector (x, y) in radians, -pi/2 .. 3pi/2.
float AngleOf(float x, float y);

// The module's start-up: seeds the random-number generator from the clock.
void BmpInitialization();
