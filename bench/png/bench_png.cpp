// PNG decode and encode beside libpng on the same pictures in one run:
// 12-megapixel photo-like RGB and RGBA images (smooth shading with sensor
// noise). Decoding reads the same file (written by libpng) with both; encoding
// runs libpng at zlib level 6 with its adaptive filtering. Prints the ratios
// ours / libpng at the end.
#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codecs/PNGImage.h"

namespace {

constexpr int kW = 4000, kH = 3000;

struct Picture {
  int Channels;
  std::vector<uint8_t> RGB;  // rows of R, G, B (, A)
  std::vector<uint8_t> File;  // libpng's encoding
};

std::vector<uint8_t> LibpngEncode(const std::vector<uint8_t>& rgb, int channels) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(
      p, &out,
      [](png_structp s, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_compression_level(p, 6);
  png_set_IHDR(p, info, kW, kH, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (int y = 0; y < kH; ++y) png_write_row(p, rgb.data() + size_t(y) * kW * size_t(channels));
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

void LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  struct Src {
    const std::vector<uint8_t>* D;
    size_t At;
  } src{&file, 0};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return;
  }
  png_set_read_fn(p, &src, [](png_structp s, png_bytep d, png_size_t n) {
    auto* r = static_cast<Src*>(png_get_io_ptr(s));
    if (r->At + n > r->D->size()) png_error(s, "short");
    std::memcpy(d, r->D->data() + r->At, n);
    r->At += n;
  });
  png_read_info(p, info);
  const size_t rowBytes = png_get_rowbytes(p, info);
  const uint32_t h = png_get_image_height(p, info);
  pixels.resize(rowBytes * h);
  for (uint32_t y = 0; y < h; ++y) png_read_row(p, pixels.data() + rowBytes * y, nullptr);
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
}

Picture& Photo(int channels) {
  static std::map<int, Picture> cache;
  Picture& pic = cache[channels];
  if (!pic.RGB.empty()) return pic;
  pic.Channels = channels;
  pic.RGB.resize(size_t(kW) * kH * size_t(channels));
  uint32_t seed = 2024;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = &pic.RGB[(size_t(y) * kW + size_t(x)) * size_t(channels)];
      const double fx = x / double(kW), fy = y / double(kH);
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double base = 128 + 90 * std::sin(6.0 * fx + c) * std::cos(4.0 * fy - c) + 30 * std::sin(40 * fx * fy);
        px[c] = uint8_t(std::clamp(base + double(int(seed >> 28) - 8), 0.0, 255.0));
      }
      if (channels == 4) px[3] = uint8_t(std::clamp(255 - 200 * fx * fy, 0.0, 255.0));
    }
  pic.File = LibpngEncode(pic.RGB, channels);
  return pic;
}

void FillBitmap(TPNGImage& img, const Picture& pic) {
  img.SetPixelFormat(pic.Channels == 4 ? pf32bit : pf24bit);
  img.SetSize(kW, kH);
  for (int y = 0; y < kH; ++y) {
    const uint8_t* s = &pic.RGB[size_t(y) * kW * size_t(pic.Channels)];
    uint8_t* d = static_cast<uint8_t*>(img.ScanLine(y));
    for (int x = 0; x < kW; ++x, s += pic.Channels, d += pic.Channels) {
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      if (pic.Channels == 4) d[3] = s[3];
    }
  }
}

void Start() {
  static bool started = false;
  if (!started) PNGImageInitialization(), started = true;
}

void BM_DecodeOurs(benchmark::State& st) {
  Start();
  const Picture& pic = Photo(int(st.range(0)));
  TMemoryStream in;
  in.WriteBuffer(pic.File.data(), int64_t(pic.File.size()));
  for (auto _ : st) {
    in.SetPosition(0);
    TPNGImage img;
    img.LoadFromStream(in);
    benchmark::DoNotOptimize(img.ScanLine(0));
  }
}

void BM_DecodeLibpng(benchmark::State& st) {
  const Picture& pic = Photo(int(st.range(0)));
  for (auto _ : st) {
    // A fresh picture each time, as a load into a new bitmap has.
    std::vector<uint8_t> px;
    LibpngDecode(pic.File, px);
    benchmark::DoNotOptimize(px.data());
  }
}

void BM_EncodeOurs(benchmark::State& st) {
  Start();
  const Picture& pic = Photo(int(st.range(0)));
  TPNGImage img;
  FillBitmap(img, pic);
  for (auto _ : st) {
    TMemoryStream out;
    img.SaveToStream(out);
    st.counters["bytes"] = double(out.Size());
  }
}

void BM_EncodeLibpng(benchmark::State& st) {
  const Picture& pic = Photo(int(st.range(0)));
  for (auto _ : st) {
    auto out = LibpngEncode(pic.RGB, pic.Channels);
    st.counters["bytes"] = double(out.size());
  }
}

BENCHMARK(BM_DecodeOurs)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeLibpng)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EncodeOurs)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_EncodeLibpng)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  TRatioReporter::PrintHeading("PNG beside libpng on the same image (3: RGB, 4: RGBA):");
  for (const char* op : {"Decode", "Encode"})
    for (const char* ch : {"3", "4"})
      reporter.PrintRatio(std::string(op) + " " + ch + " / libpng", std::string("BM_") + op + "Ours/" + ch,
                          std::string("BM_") + op + "Libpng/" + ch);
  return 0;
}
