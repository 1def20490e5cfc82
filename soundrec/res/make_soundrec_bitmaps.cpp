// Draws the sound recorder's two bitmap resources and writes them as BMP
// files and as the C++ table the library links:
//   101  the cast thumbnail, 80 by 60 at 24 bits: level bars on a dark
//        gradient (no colour near the light grey the name is written in);
//   102  the button strip, 192 by 32 at 8 bits: six 32 by 32 cells, the
//        record, stop and play buttons at rest (a light face in a dark
//        rounded border with an outlined circle, square and right-pointing
//        triangle), then the same three active (a red circle, a grey square,
//        a blue triangle, filled).
// Everything is integer arithmetic, so every build draws the same pixels.
//   make_soundrec_bitmaps OUTDIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A BMP file: file header, 40-byte info header, colour table, rows bottom-up.
std::vector<uint8_t> Bmp(int w, int h, int bpp, const std::vector<Rgb>& palette,
                         const std::vector<uint8_t>& topDownRows) {
  const uint32_t rowBytes = uint32_t((w * bpp + 31) / 32 * 4);
  const uint32_t tableBytes = uint32_t(palette.size() * 4);
  const uint32_t offset = 14 + 40 + tableBytes;
  std::vector<uint8_t> f;
  f.push_back('B');
  f.push_back('M');
  Put32(f, offset + rowBytes * uint32_t(h));
  Put32(f, 0);
  Put32(f, offset);
  Put32(f, 40);
  Put32(f, uint32_t(w));
  Put32(f, uint32_t(h));
  Put16(f, 1);
  Put16(f, uint16_t(bpp));
  Put32(f, 0);
  Put32(f, rowBytes * uint32_t(h));
  Put32(f, 2835);
  Put32(f, 2835);
  Put32(f, uint32_t(palette.size()));
  Put32(f, 0);
  for (const Rgb& c : palette) {
    f.push_back(c.b);
    f.push_back(c.g);
    f.push_back(c.r);
    f.push_back(0);
  }
  const size_t packed = size_t(w) * size_t(bpp / 8);
  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* row = topDownRows.data() + size_t(y) * packed;
    f.insert(f.end(), row, row + packed);
    f.insert(f.end(), rowBytes - packed, 0);
  }
  return f;
}

// ---- the button strip ----------------------------------------------------------

enum : uint8_t { kOutside, kFace, kBorder, kInk, kRed, kGrey, kBlue };
const std::vector<Rgb> kStripPalette = {
    {255, 255, 255},  // outside the rounded border
    {224, 224, 216},  // button face
    {72, 72, 80},     // border
    {40, 40, 48},     // outlines
    {220, 32, 32},    // record, active
    {128, 128, 128},  // stop, active
    {40, 80, 220},    // play, active
};

constexpr int kCell = 32;

// Coordinates are doubled so that pixel centres (x + 0.5) are integers.
uint8_t Frame(int x, int y) {
  if (x < 1 || x > 30 || y < 1 || y > 30) return kOutside;
  const int px = 2 * x + 1, py = 2 * y + 1;
  // Corner circles of radius 5 around (6, 6) ... (26, 26), doubled.
  const int cx = px < 12 ? 12 : px > 52 ? 52 : px;
  const int cy = py < 12 ? 12 : py > 52 ? 52 : py;
  if (cx != px && cy != py) {
    const int d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
    if (d2 > 100) return kOutside;
    if (d2 > 64) return kBorder;
    return kFace;
  }
  if (x == 1 || x == 30 || y == 1 || y == 30) return kBorder;
  return kFace;
}

// The shape of button 0, 1 or 2; kFace where there is none.
uint8_t Shape(int button, bool active, int x, int y) {
  const int px = 2 * x + 1, py = 2 * y + 1;
  switch (button) {
    case 0: {  // a circle of radius 8.5 around (16, 16), the outline 1.5 wide
      const int d2 = (px - 32) * (px - 32) + (py - 32) * (py - 32);
      if (d2 > 289) return kFace;
      return active ? kRed : d2 >= 196 ? kInk : kFace;
    }
    case 1: {  // a 12 by 12 square at (10, 10)
      if (x < 10 || x > 21 || y < 10 || y > 21) return kFace;
      return active ? kGrey : (x == 10 || x == 21 || y == 10 || y == 21) ? kInk : kFace;
    }
    default: {  // a triangle (11, 8), (11, 23), (23, 15.5), the outline 1 wide
      const int64_t ax = 22, ay = 16, bx = 22, by = 46, qx = 46, qy = 31;
      const int64_t v[3][4] = {{ax, ay, bx, by}, {bx, by, qx, qy}, {qx, qy, ax, ay}};
      bool inside = true;
      bool nearEdge = false;
      for (const auto& e : v) {
        const int64_t ex = e[2] - e[0], ey = e[3] - e[1];
        const int64_t cross = ex * (py - e[1]) - ey * (px - e[0]);
        // Clockwise in image coordinates (y down): inside is cross <= 0.
        if (cross > 0) inside = false;
        // distance (doubled) below 2, i.e. one pixel: cross^2 < 4 * |e|^2
        if (cross * cross < 4 * (ex * ex + ey * ey)) nearEdge = true;
      }
      if (!inside) return kFace;
      return active ? kBlue : nearEdge ? kInk : kFace;
    }
  }
}

std::vector<uint8_t> Strip() {
  const int w = 6 * kCell, h = kCell;
  std::vector<uint8_t> px(size_t(w) * h);
  for (int cell = 0; cell < 6; ++cell)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < kCell; ++x) {
        uint8_t c = Frame(x, y);
        if (c == kFace) c = Shape(cell % 3, cell >= 3, x, y);
        px[size_t(y) * w + size_t(cell * kCell + x)] = c;
      }
  return px;
}

// ---- the thumbnail ---------------------------------------------------------------

std::vector<uint8_t> Thumbnail() {
  const int w = 80, h = 60;
  static const int kBars[11] = {6, 14, 24, 34, 20, 40, 28, 16, 30, 12, 8};
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c{uint8_t(20 + y * 60 / (h - 1)), uint8_t(28 + x * 20 / (w - 1)), uint8_t(90 + y * 50 / (h - 1))};
      const int k = (x - 8) / 6;
      if (x >= 8 && k < 11 && (x - 8) % 6 < 4) {
        const int half = kBars[k] / 2;
        if (y >= 30 - half && y < 30 + half) c = Rgb{60, 200, 120};
      }
      uint8_t* p = px.data() + (size_t(y) * w + size_t(x)) * 3;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return px;
}

bool Write(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  return Write(path, bytes.data(), bytes.size());
}
bool Write(const std::string& path, const std::string& text) { return Write(path, text.data(), text.size()); }

// The resource data is the packed DIB: the file without its 14-byte header.
std::string Array(const char* name, const std::vector<uint8_t>& bmp) {
  std::string s = std::string("const BYTE ") + name + "[] = {";
  for (size_t i = 14; i < bmp.size(); ++i) {
    if ((i - 14) % 16 == 0) s += "\n   ";
    s += " " + std::to_string(bmp[i]) + ",";
  }
  return s + "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_soundrec_bitmaps OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<uint8_t> thumb = Bmp(80, 60, 24, {}, Thumbnail());
  const std::vector<uint8_t> strip = Bmp(6 * kCell, kCell, 8, kStripPalette, Strip());
  std::string cpp =
      "// Made by soundrec/res/make_soundrec_bitmaps.cpp at build time.\n"
      "#include \"soundrec/SoundRecResources.h\"\n\nnamespace {\n\n";
  cpp += Array("kThumbnail", thumb) + "\n" + Array("kButtons", strip);
  cpp +=
      "\nconst RESOURCEENTRY kTable[] = {\n"
      "    {RT_BITMAP, 101, kThumbnail, sizeof kThumbnail},\n"
      "    {RT_BITMAP, 102, kButtons, sizeof kButtons},\n"
      "};\n\n}  // namespace\n\n"
      "const RESOURCEENTRY* SoundRecResources(size_t& count) {\n"
      "  count = sizeof kTable / sizeof kTable[0];\n"
      "  return kTable;\n"
      "}\n";
  if (!Write(dir + "/OrvixSoundRec101.bmp", thumb) || !Write(dir + "/OrvixSoundRec102.bmp", strip) ||
      !Write(dir + "/SoundRecResources.cpp", cpp)) {
    std::fprintf(stderr, "make_soundrec_bitmaps: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
