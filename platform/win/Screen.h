// The screen behind GetDC(0): one interface, chosen once by the host.
// The default source is a fixed test pattern; the host can install its
// virtual screen image or, when a display is there, the X11 root window.
#pragma once

#include <cstdint>
#include <memory>

struct IScreenSource {
  virtual ~IScreenSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int BitsPerPixel() const = 0;
  // Copies the rectangle (x, y, w, h) as rows top-down of B, G, R, A bytes
  // into out (w * h pixels). Pixels outside the screen read as black with
  // alpha 0.
  virtual void Read(int x, int y, int w, int h, uint32_t* out) const = 0;
};

// The 1024x768, 32-bit test pattern that is the screen until the host sets one.
std::shared_ptr<IScreenSource> MakeTestPatternScreen(int width = 1024, int height = 768);
void SetScreenSource(std::shared_ptr<IScreenSource> source);
std::shared_ptr<IScreenSource> GetScreenSource();
