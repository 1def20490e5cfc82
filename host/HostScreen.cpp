// The host's screen: what the Xtras' screen DC reads. A virtual screen image
// the host owns (a fixed test pattern until a script sets a BMP file), or,
// when asked and a display is there, the X11 root window read with
// XGetImage. One screen for the process, as a machine has one; see
// README.md ("The host's screen") for the script functions.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/Dib.h"
#include "host/Host.h"

namespace orvix::host {
namespace {

// A screen has no alpha: every pixel on it reads with alpha 0, as the
// platform's own screen gives it.
constexpr uint32_t kOpaque = 0;

// The same test pattern as the platform's screen before a host installs its
// own: in the upper two thirds eight vertical bars (white, cyan, yellow,
// green, magenta, blue, red, black), in the lower third a grey ramp from
// left to right.
uint32_t PatternPixel(int x, int y, int w, int h) {
  if (y < int64_t(h) * 2 / 3) {
    static const uint32_t kBars[8] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00,
                                      0xFF00FF, 0x0000FF, 0xFF0000, 0x000000};  // B, G, R bytes
    return kBars[int64_t(x) * 8 / w];
  }
  const uint32_t v = w > 1 ? uint32_t(int64_t(x) * 255 / (w - 1)) : 0;
  return v | v << 8 | v << 16;
}

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A channel of a bit-field pixel widened to 8 bits.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t Get(uint32_t v) const {
    if (!max) return 0;
    return uint32_t((uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
  }
};

// A packed DIB that ParseDib accepted, as opaque B, G, R, A pixels top-down.
bool DecodeDib(std::span<const uint8_t> dib, const DibInfo& info, std::vector<uint32_t>& out,
               std::string& error) {
  if (info.compression == 1 || info.compression == 2) {
    error = "an RLE-compressed BMP cannot be a screen";
    return false;
  }
  const int64_t w = info.width, h = info.height;
  const uint64_t rowBytes = (uint64_t(w) * uint64_t(info.bitCount) + 31) / 32 * 4;
  if (info.bitsOffset + rowBytes * uint64_t(h) > dib.size()) {
    error = "the BMP's pixels are cut short";
    return false;
  }
  // Colour table (4-byte entries, 3-byte ones after a core header).
  std::vector<uint32_t> palette(256, kOpaque);
  const size_t entry = info.headerSize == 12 ? 3 : 4;
  const size_t table = info.headerSize;
  for (size_t i = 0; i < info.colorCount && i < 256; ++i) {
    const size_t at = table + i * entry;
    if (at + 3 > dib.size()) break;
    palette[i] = kOpaque | uint32_t(dib[at + 2]) << 16 | uint32_t(dib[at + 1]) << 8 | dib[at];
  }
  Field fr(0x7C00), fg(0x03E0), fb(0x001F);
  if (info.bitCount == 32) fr = Field(0xFF0000), fg = Field(0xFF00), fb = Field(0xFF);
  if (info.compression == 3) {
    const size_t at = 40;  // after a 40-byte header, or inside a longer one
    if (at + 12 > dib.size()) {
      error = "the BMP's bit fields are cut short";
      return false;
    }
    fr = Field(U32(&dib[at]));
    fg = Field(U32(&dib[at + 4]));
    fb = Field(U32(&dib[at + 8]));
  }
  out.assign(size_t(w) * size_t(h), 0);
  for (int64_t y = 0; y < h; ++y) {
    const int64_t stored = info.topDown ? y : h - 1 - y;
    const uint8_t* row = dib.data() + info.bitsOffset + uint64_t(stored) * rowBytes;
    uint32_t* dst = out.data() + size_t(y) * size_t(w);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t v = 0;
      switch (info.bitCount) {
        case 1: v = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: v = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: v = palette[row[x]]; break;
        case 16: {
          const uint32_t p = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
          v = kOpaque | fr.Get(p) << 16 | fg.Get(p) << 8 | fb.Get(p);
          break;
        }
        case 24:
          v = kOpaque | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
          break;
        case 32: {
          const uint32_t p = U32(row + 4 * x);
          v = kOpaque | fr.Get(p) << 16 | fg.Get(p) << 8 | fb.Get(p);
          break;
        }
        default: error = "unsupported BMP depth"; return false;
      }
      dst[x] = v;
    }
  }
  return true;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

class HostScreen final : public moa::IHostScreen {
 public:
  HostScreen() {
    SetPattern(1024, 768);
    // ORVIX_SCREEN=x11 asks for the display from the start.
    if (const char* want = std::getenv("ORVIX_SCREEN"); want && std::string(want) == "x11") {
      std::string error;
      UseX11("", error);
    }
  }
  ~HostScreen() { CloseX11(); }

  int Width() override { return FWidth; }
  int Height() override { return FHeight; }
  int BitsPerPixel() override { return FBits; }

  void Read(int x, int y, int w, int h, uint32_t* out) override {
    if (w <= 0 || h <= 0) return;
    std::fill(out, out + size_t(w) * size_t(h), 0u);
    // The part of the rectangle on the screen, in 64 bits.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, FWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, FHeight);
    if (x1 <= x0 || y1 <= y0) return;
    if (FDisplay) {
      ReadX11(int(x0), int(y0), int(x1 - x0), int(y1 - y0), out + size_t((y0 - y) * w + (x0 - x)),
              w);
      return;
    }
    for (int64_t yy = y0; yy < y1; ++yy)
      std::copy(FPixels.begin() + (yy * FWidth + x0), FPixels.begin() + (yy * FWidth + x1),
                out + size_t((yy - y) * w + (x0 - x)));
  }

  const char* Source() const { return FDisplay ? "x11" : FFromImage ? "image" : "pattern"; }

  void SetPattern(int w, int h) {
    CloseX11();
    FWidth = w;
    FHeight = h;
    FBits = 32;
    FFromImage = false;
    FPixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) FPixels[size_t(y) * size_t(w) + size_t(x)] = PatternPixel(x, y, w, h);
  }

  bool SetImageFile(const std::string& file, std::string& error) {
    std::vector<uint8_t> data, dib;
    std::string why;
    if (!ReadFileBytes(file, data, error)) return false;
    DibInfo info;
    std::vector<uint32_t> pixels;
    if (!BmpToDib(data, dib, why) || !ParseDib(dib, info, why) ||
        !DecodeDib(dib, info, pixels, why)) {
      error = file + ": " + why;
      return false;
    }
    CloseX11();
    FWidth = info.width;
    FHeight = info.height;
    FBits = 32;
    FFromImage = true;
    FPixels = std::move(pixels);
    return true;
  }

  bool UseX11(const std::string& name, std::string& error) {
    XSetErrorHandler(IgnoreXError);
    Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!d) {
      error = "no X display";
      return false;
    }
    CloseX11();
    FDisplay = d;
    XWindowAttributes a;
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    FWidth = a.width;
    FHeight = a.height;
    // A 24-bit display keeps its pixels in 32 bits, as the platform reports it.
    FBits = a.depth >= 24 ? 32 : a.depth;
    FPixels.clear();
    return true;
  }

 private:
  void CloseX11() {
    if (FDisplay) XCloseDisplay(FDisplay);
    FDisplay = nullptr;
  }

  // Reads a rectangle that lies on the root window into out (stride pixels a row).
  void ReadX11(int x, int y, int w, int h, uint32_t* out, int stride) {
    XImage* im = XGetImage(FDisplay, DefaultRootWindow(FDisplay), x, y, unsigned(w), unsigned(h),
                           AllPlanes, ZPixmap);
    if (!im) return;  // stays black
    const Field fr(uint32_t(im->red_mask)), fg(uint32_t(im->green_mask)),
        fb(uint32_t(im->blue_mask));
    const bool direct = im->bits_per_pixel == 32 && im->byte_order == LSBFirst &&
                        im->red_mask == 0xFF0000 && im->green_mask == 0xFF00 && im->blue_mask == 0xFF;
    for (int j = 0; j < h; ++j) {
      uint32_t* dst = out + size_t(j) * size_t(stride);
      if (direct) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(im->data) + size_t(j) * size_t(im->bytes_per_line);
        for (int i = 0; i < w; ++i) dst[i] = kOpaque | (U32(row + 4 * i) & 0xFFFFFF);
      } else {
        for (int i = 0; i < w; ++i) {
          const uint32_t p = uint32_t(XGetPixel(im, i, j));
          dst[i] = kOpaque | fr.Get(p) << 16 | fg.Get(p) << 8 | fb.Get(p);
        }
      }
    }
    XDestroyImage(im);
  }

  int FWidth = 0, FHeight = 0, FBits = 32;
  bool FFromImage = false;
  std::vector<uint32_t> FPixels;  // B, G, R, A top-down; empty for X11
  Display* FDisplay = nullptr;
};

namespace {

// The screen of the host whose script function runs (its upvalue 1).
HostScreen& TheScreen(lua_State* L) {
  return static_cast<Host*>(lua_touserdata(L, lua_upvalueindex(1)))->TheScreen();
}

// setScreenImage(file): the virtual screen becomes the BMP file's picture.
int LSetScreenImage(lua_State* L) {
  size_t n;
  const char* p = luaL_checklstring(L, 1, &n);
  const std::string file(p, n);
  std::string error;
  if (!TheScreen(L).SetImageFile(file, error)) {
    lua_pushnil(L);
    lua_pushstring(L, error.c_str());
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// setScreenPattern([width, height]): the test pattern, 1024 by 768 by default.
int LSetScreenPattern(lua_State* L) {
  const lua_Integer w = luaL_optinteger(L, 1, 1024), h = luaL_optinteger(L, 2, 768);
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return luaL_error(L, "setScreenPattern: bad size");
  TheScreen(L).SetPattern(int(w), int(h));
  return 0;
}

// useX11Screen([display]): true when the display opened; nil and the reason
// otherwise, the screen left as it was.
int LUseX11Screen(lua_State* L) {
  const std::string name = luaL_optstring(L, 1, "");
  std::string error;
  if (!TheScreen(L).UseX11(name, error)) {
    lua_pushnil(L);
    lua_pushstring(L, error.c_str());
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// screenInfo(): {width, height, depth, source = "pattern" | "image" | "x11"}.
int LScreenInfo(lua_State* L) {
  HostScreen& s = TheScreen(L);
  lua_createtable(L, 0, 4);
  lua_pushinteger(L, s.Width());
  lua_setfield(L, -2, "width");
  lua_pushinteger(L, s.Height());
  lua_setfield(L, -2, "height");
  lua_pushinteger(L, s.BitsPerPixel());
  lua_setfield(L, -2, "depth");
  lua_pushstring(L, s.Source());
  lua_setfield(L, -2, "source");
  return 1;
}

// screenPixel(x, y): r, g, b, a of a screen pixel (0, 0, 0, 0 off the screen).
int LScreenPixel(lua_State* L) {
  const lua_Integer x = luaL_checkinteger(L, 1), y = luaL_checkinteger(L, 2);
  uint32_t p = 0;
  if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
    TheScreen(L).Read(int(x), int(y), 1, 1, &p);
  lua_pushinteger(L, (p >> 16) & 0xFF);
  lua_pushinteger(L, (p >> 8) & 0xFF);
  lua_pushinteger(L, p & 0xFF);
  lua_pushinteger(L, p >> 24);
  return 4;
}

}  // namespace

HostScreen& Host::TheScreen() {
  if (!FScreen) FScreen.reset(new HostScreen);
  return *FScreen;
}

moa::IHostScreen* Host::Screen() { return &TheScreen(); }

void HostPartDeleter::operator()(HostScreen* screen) const { delete screen; }

void InstallScreenFunctions(lua_State* L, Host& host) {
  auto add = [&](const char* name, lua_CFunction fn) {
    lua_pushlightuserdata(L, &host);
    lua_pushcclosure(L, fn, 1);
    lua_setglobal(L, name);
  };
  add("setScreenImage", LSetScreenImage);
  add("setScreenPattern", LSetScreenPattern);
  add("useX11Screen", LUseX11Screen);
  add("screenInfo", LScreenInfo);
  add("screenPixel", LScreenPixel);
}

}  // namespace orvix::host
