// TIFF load and save beside libtiff on the same files in one run: a
// 12-megapixel photo-like RGB picture (smooth shading with sensor noise) in
// strips of 8 rows, uncompressed, LZW and PackBits, written by libtiff.
// libtiff reads every strip with TIFFReadEncodedStrip into a fresh picture
// buffer, as a load into a new bitmap has; it writes with
// TIFFWriteEncodedStrip. Both work in memory. Also the run-length Targa
// load and save beside ImageMagick (convert, one thread, less the time of a
// run that only reads its pixel cache). Prints ours / reference from the
// medians of five repetitions or runs.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "codecs/Bmp2Tiff.h"
#include "codecs/ImageFormats.h"

namespace {

constexpr int kW = 4000, kH = 3000, kRowsPerStrip = 8;

std::vector<uint8_t>& PictureRGB() {
  static std::vector<uint8_t> rgb;
  if (!rgb.empty()) return rgb;
  rgb.resize(size_t(kW) * kH * 3);
  uint32_t seed = 2024;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = &rgb[(size_t(y) * kW + size_t(x)) * 3];
      const double fx = x / double(kW), fy = y / double(kH);
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double base = 128 + 90 * std::sin(6.0 * fx + c) * std::cos(4.0 * fy - c) + 30 * std::sin(40 * fx * fy);
        px[c] = uint8_t(std::clamp(base + double(int(seed >> 29) - 4), 0.0, 255.0));
      }
    }
  return rgb;
}

// --- libtiff over memory -------------------------------------------------------

struct MemFile {
  std::vector<uint8_t> Data;
  uint64_t Pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  const uint64_t take = std::min<uint64_t>(uint64_t(n), f->Data.size() > f->Pos ? f->Data.size() - f->Pos : 0);
  std::memcpy(buf, f->Data.data() + f->Pos, size_t(take));
  f->Pos += take;
  return tmsize_t(take);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (f->Pos + uint64_t(n) > f->Data.size()) f->Data.resize(size_t(f->Pos + uint64_t(n)));
  std::memcpy(f->Data.data() + f->Pos, buf, size_t(n));
  f->Pos += uint64_t(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  f->Pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->Pos + off : f->Data.size() + off;
  return f->Pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->Data.size(); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenMem(MemFile& f, const char* mode) {
  return TIFFClientOpen("mem", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

std::vector<uint8_t> LibtiffWrite(const std::vector<uint8_t>& rgb, uint16_t compression) {
  MemFile f;
  TIFF* t = OpenMem(f, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kH));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kRowsPerStrip));
  const size_t stripBytes = size_t(kW) * 3 * kRowsPerStrip;
  for (uint32_t s = 0, n = (kH + kRowsPerStrip - 1) / kRowsPerStrip; s < n; ++s) {
    const size_t at = size_t(s) * stripBytes;
    const size_t len = std::min(stripBytes, rgb.size() - at);
    TIFFWriteEncodedStrip(t, s, const_cast<uint8_t*>(rgb.data() + at), tmsize_t(len));
  }
  TIFFClose(t);
  return std::move(f.Data);
}

std::vector<uint8_t>& File(uint16_t compression) {
  static std::map<uint16_t, std::vector<uint8_t>> files;
  std::vector<uint8_t>& f = files[compression];
  if (f.empty()) f = LibtiffWrite(PictureRGB(), compression);
  return f;
}

void FillBitmap(TBitmap& bmp) {
  const std::vector<uint8_t>& rgb = PictureRGB();
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(kW, kH);
  for (int y = 0; y < kH; ++y) {
    const uint8_t* s = &rgb[size_t(y) * kW * 3];
    auto* d = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < kW; ++x, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
  }
}

// --- benchmarks -------------------------------------------------------------------

void BM_LoadOurs(benchmark::State& st) {
  const std::vector<uint8_t>& file = File(uint16_t(st.range(0)));
  TMemoryStream in;
  in.WriteBuffer(file.data(), int64_t(file.size()));
  for (auto _ : st) {
    in.SetPosition(0);
    TTIFFGraphic img;
    img.LoadFromStream(in);
    benchmark::DoNotOptimize(img.ScanLine(0));
  }
}

void BM_LoadLibtiff(benchmark::State& st) {
  MemFile f;
  f.Data = File(uint16_t(st.range(0)));
  TIFFSetWarningHandler(nullptr);
  for (auto _ : st) {
    f.Pos = 0;
    TIFF* t = OpenMem(f, "r");
    std::vector<uint8_t> picture(size_t(kW) * kH * 3);
    const tmsize_t stripSize = TIFFStripSize(t);
    for (uint32_t s = 0, n = TIFFNumberOfStrips(t); s < n; ++s)
      TIFFReadEncodedStrip(t, s, picture.data() + size_t(s) * size_t(stripSize),
                           std::min<tmsize_t>(stripSize, tmsize_t(picture.size() - size_t(s) * size_t(stripSize))));
    TIFFClose(t);
    benchmark::DoNotOptimize(picture.data());
  }
}

void BM_SaveOurs(benchmark::State& st) {
  TTIFFGraphic img;
  FillBitmap(img);
  for (auto _ : st) {
    TMemoryStream out;
    WriteTiffToStream(out, img);
    benchmark::DoNotOptimize(out.Memory());
  }
}

void BM_SaveLibtiff(benchmark::State& st) {
  const std::vector<uint8_t>& rgb = PictureRGB();
  for (auto _ : st) benchmark::DoNotOptimize(LibtiffWrite(rgb, COMPRESSION_NONE).data());
}

#define TIMED(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
TIMED(BM_LoadOurs)->Arg(COMPRESSION_NONE)->Arg(COMPRESSION_LZW)->Arg(COMPRESSION_PACKBITS);
TIMED(BM_LoadLibtiff)->Arg(COMPRESSION_NONE)->Arg(COMPRESSION_LZW)->Arg(COMPRESSION_PACKBITS);
TIMED(BM_SaveOurs);
TIMED(BM_SaveLibtiff);

// --- Targa beside ImageMagick -----------------------------------------------------

std::filesystem::path& WorkDir() {
  static std::filesystem::path dir;
  if (dir.empty()) {
    dir = std::filesystem::temp_directory_path() / ("orvix-bench-tiff-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  return dir;
}

// The picture as a run-length Targa file written by ImageMagick, which both
// sides then read.
const std::vector<uint8_t>& TargaFile() {
  static std::vector<uint8_t> file;
  if (!file.empty()) return file;
  const std::string ppm = (WorkDir() / "picture.ppm").string(), tga = (WorkDir() / "picture.tga").string();
  {
    std::ofstream f(ppm, std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    f.write(reinterpret_cast<const char*>(PictureRGB().data()), std::streamsize(PictureRGB().size()));
  }
  if (std::system(("convert " + ppm + " -compress RLE " + tga + " 2>/dev/null").c_str()) != 0) return file;
  std::ifstream in(tga, std::ios::binary);
  file.assign(std::istreambuf_iterator<char>(in), {});
  return file;
}

void BM_TargaLoadOurs(benchmark::State& st) {
  const std::vector<uint8_t>& file = TargaFile();
  if (file.empty()) {
    st.SkipWithError("ImageMagick made no Targa file");
    return;
  }
  TMemoryStream in;
  in.WriteBuffer(file.data(), int64_t(file.size()));
  for (auto _ : st) {
    in.SetPosition(0);
    TTargaGraphic img;
    img.LoadFromStream(in);
    benchmark::DoNotOptimize(img.ScanLine(0));
  }
}

void BM_TargaSaveOurs(benchmark::State& st) {
  TTargaGraphic img;
  FillBitmap(img);
  for (auto _ : st) {
    TMemoryStream out;
    img.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
}

TIMED(BM_TargaLoadOurs);
TIMED(BM_TargaSaveOurs);

// Median of five runs of a command, in seconds (negative when it fails).
double MedianSeconds(const std::string& command) {
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system((command + " 2>/dev/null").c_str()) != 0) return -1;
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[2];
}

// ImageMagick on one thread; the time of reading its own pixel cache into
// nothing is taken off, which leaves the Targa decode or encode.
void TimeMagickTarga(double& load, double& save) {
  load = save = -1;
  if (TargaFile().empty()) return;
  const std::string tga = (WorkDir() / "picture.tga").string(), mpc = (WorkDir() / "picture.mpc").string(),
                    out = (WorkDir() / "out.tga").string();
  const std::string im = "MAGICK_THREAD_LIMIT=1 convert ";
  if (std::system((im + tga + " " + mpc + " 2>/dev/null").c_str()) != 0) return;
  const double base = MedianSeconds(im + mpc + " null:");
  const double read = MedianSeconds(im + tga + " null:");
  const double write = MedianSeconds(im + mpc + " -compress RLE " + out);
  if (base < 0 || read < 0 || write < 0) return;
  load = std::max(1e-6, read - base);
  save = std::max(1e-6, write - base);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  TRatioReporter::PrintHeading("TIFF, 4000x3000 RGB in strips of 8 rows, beside libtiff (medians of five):");
  const std::pair<int, const char*> kinds[] = {
      {COMPRESSION_NONE, "none"}, {COMPRESSION_LZW, "lzw"}, {COMPRESSION_PACKBITS, "packbits"}};
  for (auto [c, name] : kinds)
    reporter.PrintRatio(std::string("tiff_load_") + name, "BM_LoadOurs/" + std::to_string(c),
                        "BM_LoadLibtiff/" + std::to_string(c));
  reporter.PrintRatio("tiff_save_none", "BM_SaveOurs", "BM_SaveLibtiff");
  double load = -1, save = -1;
  TimeMagickTarga(load, save);
  TRatioReporter::PrintHeading("Run-length Targa, 4000x3000 RGB, beside ImageMagick (one thread):");
  TRatioReporter::PrintRatio("targa_load_rle", reporter.Seconds("BM_TargaLoadOurs"), load);
  TRatioReporter::PrintRatio("targa_save_rle", reporter.Seconds("BM_TargaSaveOurs"), save);
  std::error_code ec;
  std::filesystem::remove_all(WorkDir(), ec);
  benchmark::Shutdown();
  return 0;
}
