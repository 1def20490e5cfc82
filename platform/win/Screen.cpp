// The screen behind GetDC(0) until the host installs its own.
#include <algorithm>
#include <array>
#include <mutex>

#include "platform/win/BitmapLimits.h"
#include "platform/win/Screen.h"

namespace {

// The test pattern, computed per pixel so that it costs no memory:
//   upper two thirds (rows y < height * 2 / 3): eight vertical bars of equal
//     width, bar = x * 8 / width, in the order white, yellow, cyan, green,
//     magenta, red, blue, black (channels 0 or 255);
//   lower third: a grey ramp from left to right, level = x * 255 / (width - 1).
// Alpha is 0 everywhere, as the display gives it.
class TestPatternScreen : public IScreenSource {
 public:
  TestPatternScreen(int width, int height)
      : FWidth(std::clamp(width, 0, kMaxSide)), FHeight(std::clamp(height, 0, kMaxSide)) {}
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  int BitsPerPixel() const override { return 32; }

  void Read(int x, int y, int w, int h, uint32_t* out) const override {
    if (!out || w <= 0 || h <= 0) return;
    for (int j = 0; j < h; ++j) {
      const int64_t yy = int64_t(y) + j;
      uint32_t* row = out + int64_t(j) * w;
      for (int i = 0; i < w; ++i) row[i] = Pixel(int64_t(x) + i, yy);
    }
  }

 private:
  static constexpr int kMaxSide = int(GdiMaxBitmapSide);

  uint32_t Pixel(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
    if (y < int64_t(FHeight) * 2 / 3) {
      // Each bar as the 32-bit value whose bytes in memory are B, G, R, A
      // (so red is 0xFF0000).
      static constexpr std::array<uint32_t, 8> kBars{0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                                     0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
      return kBars[size_t(x * 8 / FWidth)];
    }
    const uint32_t v = FWidth > 1 ? uint32_t(x * 255 / (FWidth - 1)) : 0;
    return v | v << 8 | v << 16;
  }

  int FWidth;
  int FHeight;
};

struct ScreenState {
  std::mutex Lock;
  std::shared_ptr<IScreenSource> Source;
};

// A screen DC holds its own reference to the source, so it may outlive this.
ScreenState& State() {
  static ScreenState state;
  return state;
}

}  // namespace

std::shared_ptr<IScreenSource> MakeTestPatternScreen(int width, int height) {
  return std::make_shared<TestPatternScreen>(width, height);
}

// A null source puts the test pattern back.
void SetScreenSource(std::shared_ptr<IScreenSource> source) {
  ScreenState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Source = std::move(source);
}

std::shared_ptr<IScreenSource> GetScreenSource() {
  ScreenState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (!s.Source) s.Source = MakeTestPatternScreen();
  return s.Source;
}
