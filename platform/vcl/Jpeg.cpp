// TJPEGImage over libjpeg.
//
// libjpeg reports fatal errors through error_exit, which must not return. It
// longjmps back into one of the small Run* functions below; those and every
// frame libjpeg can call into hold only trivially destructible objects, so the
// jump skips no destructor. The C++ side then raises EInvalidGraphic with
// libjpeg's own text, or rethrows what a stream raised inside a callback.
#include "Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jpeglib.h>
#include <jerror.h>

#include "SysUtils.h"
#include "platform/vcl/ImageInput.h"

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's colour space extensions (JCS_EXT_BGR) are needed"
#endif

DEFINE_GRAPHIC_CLASS(TJPEGImage, TGraphic)

namespace {

// Bytes moved between libjpeg and the stream at a time.
constexpr size_t kBlockSize = size_t(1) << 16;
constexpr int kScreenColours = 236;

struct ErrorManager {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  longjmp(err->Jump, 1);
}

// Whether a warning says that image data is corrupt or missing: libjpeg
// goes on after these and fills what it could not decode with grey, which
// must not come out as a successful load.
bool DataLost(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_ICC:
      return true;
    default:
      return false;
  }
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    if (DataLost(cinfo->err->msg_code)) ErrorExit(cinfo);
    ++cinfo->err->num_warnings;
  }
}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.emit_message = EmitMessage;
  err.Message[0] = '\0';
}

// --- reading from a TStream ----------------------------------------------------

struct StreamSource {
  jpeg_source_mgr Pub;
  TStream* Stream;
  std::exception_ptr* Failure;  // what the stream raised, if anything
  JOCTET Buffer[kBlockSize];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  int64_t got = 0;
  bool failed = false;
  try {
    got = src->Stream->Read(src->Buffer, int64_t(kBlockSize));
  } catch (...) {
    *src->Failure = std::current_exception();
    failed = true;
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_READ);
  if (got <= 0) ERREXIT(cinfo, JWRN_JPEG_EOF);
  src->Pub.next_input_byte = src->Buffer;
  src->Pub.bytes_in_buffer = size_t(got);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = &reinterpret_cast<StreamSource*>(cinfo->src)->Pub;
  if (count <= 0) return;
  while (size_t(count) > src->bytes_in_buffer) {
    count -= long(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

// --- writing to a TStream ------------------------------------------------------

struct StreamDestination {
  jpeg_destination_mgr Pub;
  TStream* Stream;
  std::exception_ptr* Failure;
  JOCTET Buffer[kBlockSize];
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dest->Pub.next_output_byte = dest->Buffer;
  dest->Pub.free_in_buffer = kBlockSize;
}

void Flush(j_compress_ptr cinfo, size_t count) {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  bool failed = false;
  try {
    dest->Stream->WriteBuffer(dest->Buffer, int64_t(count));
  } catch (...) {
    *dest->Failure = std::current_exception();
    failed = true;
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->Pub.next_output_byte = dest->Buffer;
  dest->Pub.free_in_buffer = kBlockSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Flush(cinfo, kBlockSize);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  size_t used = kBlockSize - cinfo->dest->free_in_buffer;
  if (used > 0) Flush(cinfo, used);
}

// --- the jobs: plain data, run by functions libjpeg may jump out of -----------

struct DecodeJob {
  jpeg_decompress_struct Info;
  ErrorManager Errors;
  StreamSource Source;
  JSAMPARRAY Rows;
  bool Quantize;
  int Colours;
  uint8_t Colormap[256][3];
};

bool RunReadHeader(DecodeJob* job) {
  if (setjmp(job->Errors.Jump)) return false;
  jpeg_create_decompress(&job->Info);
  job->Info.src = &job->Source.Pub;
  jpeg_read_header(&job->Info, TRUE);
  return true;
}

// Reads a multi-scan file's data whole before a row comes out: a file whose
// scans are cut or damaged fails here, before the picture is allocated.
bool RunStart(DecodeJob* job) {
  if (setjmp(job->Errors.Jump)) return false;
  jpeg_start_decompress(&job->Info);
  return true;
}

bool RunDecode(DecodeJob* job) {
  if (setjmp(job->Errors.Jump)) return false;
  j_decompress_ptr cinfo = &job->Info;
  // The colour map lives in libjpeg's image pool, gone after finishing.
  if (job->Quantize) {
    job->Colours = cinfo->actual_number_of_colors;
    for (int i = 0; i < job->Colours && i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        job->Colormap[i][c] = cinfo->out_color_components == 3 ? cinfo->colormap[c][i]
                                                                 : cinfo->colormap[0][i];
  }
  while (cinfo->output_scanline < cinfo->output_height)
    jpeg_read_scanlines(cinfo, job->Rows + cinfo->output_scanline,
                        cinfo->output_height - cinfo->output_scanline);
  jpeg_finish_decompress(cinfo);
  return true;
}

// Rows reach libjpeg a batch at a time from Next, which points Batch at
// rows y, y+1, ... and answers how many (at least 1); it raises nothing.
constexpr JDIMENSION kEncodeBatch = 16;

struct EncodeJob {
  jpeg_compress_struct Info;
  ErrorManager Errors;
  StreamDestination Destination;
  JDIMENSION (*Next)(void* context, JDIMENSION y, JSAMPROW* batch);
  void* Context;
  JSAMPROW Batch[kEncodeBatch];
  JDIMENSION Width, Height;
  int Components;
  J_COLOR_SPACE ColorSpace;
  int Quality;
  bool Progressive;
};

bool RunEncode(EncodeJob* job) {
  if (setjmp(job->Errors.Jump)) return false;
  j_compress_ptr cinfo = &job->Info;
  jpeg_create_compress(cinfo);
  cinfo->dest = &job->Destination.Pub;
  cinfo->image_width = job->Width;
  cinfo->image_height = job->Height;
  cinfo->input_components = job->Components;
  cinfo->in_color_space = job->ColorSpace;
  jpeg_set_defaults(cinfo);
  cinfo->dct_method = JDCT_FLOAT;
  jpeg_set_quality(cinfo, job->Quality, TRUE);
  if (job->Progressive) jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION n = job->Next(job->Context, cinfo->next_scanline, job->Batch);
    jpeg_write_scanlines(cinfo, job->Batch, n);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

[[noreturn]] void RaiseFailure(const std::exception_ptr& failure, const char* message) {
  if (failure) std::rethrow_exception(failure);
  throw EInvalidGraphic(message);
}

bool ScreenIsPaletted() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits <= 8;
}

std::vector<JSAMPROW> RowsOf(TBitmap& bitmap) {
  std::vector<JSAMPROW> rows(size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) rows[size_t(y)] = static_cast<JSAMPROW>(bitmap.ScanLine(y));
  return rows;
}

std::unique_ptr<TBitmap> Decode(TStream& stream) {
  auto job = std::make_unique<DecodeJob>();  // value-initialised: Info.mem is null
  std::exception_ptr failure;
  InitErrors(job->Errors);
  job->Info.err = &job->Errors.Pub;
  job->Source.Pub.init_source = InitSource;
  job->Source.Pub.fill_input_buffer = FillInputBuffer;
  job->Source.Pub.skip_input_data = SkipInputData;
  job->Source.Pub.resync_to_restart = jpeg_resync_to_restart;
  job->Source.Pub.term_source = TermSource;
  job->Source.Stream = &stream;
  job->Source.Failure = &failure;
  struct Destroy {
    DecodeJob* Job;
    ~Destroy() { jpeg_destroy_decompress(&Job->Info); }
  } destroy{job.get()};

  if (!RunReadHeader(job.get())) RaiseFailure(failure, job->Errors.Message);

  jpeg_decompress_struct& info = job->Info;
  int64_t width = info.image_width, height = info.image_height;
  CheckBitmapLimits(width, height);

  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  job->Quantize = ScreenIsPaletted();
  if (job->Quantize) {
    info.out_color_space = JCS_RGB;
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = kScreenColours;
    info.two_pass_quantize = TRUE;
    info.dither_mode = JDITHER_FS;
  } else {
    info.out_color_space = JCS_EXT_BGR;
  }

  if (!RunStart(job.get())) RaiseFailure(failure, job->Errors.Message);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(job->Quantize ? pf8bit : pf24bit);
  // The decoder writes every scan line (data that end early give rows of
  // its own making) or fails.
  bitmap->SetSizeForOverwrite(int(width), int(height));
  std::vector<JSAMPROW> rows = RowsOf(*bitmap);
  job->Rows = rows.data();

  if (!RunDecode(job.get())) RaiseFailure(failure, job->Errors.Message);

  if (job->Quantize) {
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), 0);
    auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(std::min(job->Colours, 256));
    for (int i = 0; i < lp->palNumEntries; ++i)
      lp->palPalEntry[i] = PALETTEENTRY{job->Colormap[i][0], job->Colormap[i][1], job->Colormap[i][2], 0};
    HPALETTE pal = CreatePalette(lp);
    if (pal == nullptr) throw EOutOfResources(SOutOfResources);
    bitmap->SetPalette(pal);
  }
  // libjpeg reads in blocks: give back what lies beyond the image's end.
  if (size_t left = job->Source.Pub.bytes_in_buffer; left > 0)
    stream.Seek(-int64_t(left), soCurrent);
  return bitmap;
}

// The bitmap's own rows, when libjpeg reads its layout as it is: B, G, R
// (24 bits) or B, G, R and a byte left out (32 bits).
struct DirectRows {
  TBitmap* Image;
  JDIMENSION Height;
  static JDIMENSION Next(void* context, JDIMENSION y, JSAMPROW* batch) {
    auto* self = static_cast<DirectRows*>(context);
    const JDIMENSION n = std::min(kEncodeBatch, self->Height - y);
    for (JDIMENSION i = 0; i < n; ++i) batch[i] = static_cast<JSAMPROW>(self->Image->ScanLine(int(y + i)));
    return n;
  }
};

// Any other depth goes through a strip of 24-bit rows, converted as
// SetPixelFormat(pf24bit) converts the whole image.
struct ConvertedRows {
  TBitmap* Image;
  TBitmap* Strip;
  JDIMENSION Height;
  static JDIMENSION Next(void* context, JDIMENSION y, JSAMPROW* batch) {
    auto* self = static_cast<ConvertedRows*>(context);
    const JDIMENSION n = std::min(JDIMENSION(self->Strip->Height()), self->Height - y);
    BltDIBSection(self->Strip->Handle(), 0, 0, self->Image->Width(), int(n), self->Image->Handle(), 0, int(y));
    for (JDIMENSION i = 0; i < n; ++i) batch[i] = static_cast<JSAMPROW>(self->Strip->ScanLine(int(i)));
    return n;
  }
};

// Whether 32-bit pixels lie as B, G, R, then the unused byte.
bool PlainBGRX(const TBitmap& image) {
  DIBSECTION ds{};
  if (GetObject(image.Handle(), sizeof ds, &ds) != int(sizeof ds)) return false;
  if (ds.dsBm.bmBitsPixel != 32) return false;
  if (ds.dsBmih.biCompression == BI_RGB) return true;
  return ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[0] == 0x00FF0000 &&
         ds.dsBitfields[1] == 0x0000FF00 && ds.dsBitfields[2] == 0x000000FF;
}

// Encodes from the bitmap's rows without a whole-image copy: libjpeg takes
// 24- and 32-bit rows as they are, other depths a strip at a time.
void Encode(TBitmap* source, uint8_t quality, bool progressive, TStream& stream) {
  TBitmap none;
  TBitmap* image = source != nullptr ? source : &none;
  const bool empty = image->Empty();
  const TPixelFormat pf = image->PixelFormat();
  const bool direct = empty || pf == pf24bit || ((pf == pf32bit || pf == pfDevice) && PlainBGRX(*image));

  auto job = std::make_unique<EncodeJob>();
  std::exception_ptr failure;
  InitErrors(job->Errors);
  job->Info.err = &job->Errors.Pub;
  job->Destination.Pub.init_destination = InitDestination;
  job->Destination.Pub.empty_output_buffer = EmptyOutputBuffer;
  job->Destination.Pub.term_destination = TermDestination;
  job->Destination.Stream = &stream;
  job->Destination.Failure = &failure;
  job->Width = JDIMENSION(empty ? 0 : image->Width());
  job->Height = JDIMENSION(empty ? 0 : image->Height());
  job->Quality = quality;  // jpeg_set_quality limits it to 1..100
  job->Progressive = progressive;

  DirectRows directRows{image, job->Height};
  TBitmap strip;
  ConvertedRows convertedRows{image, &strip, job->Height};
  if (direct) {
    const bool wide = !empty && pf != pf24bit;
    job->Components = wide ? 4 : 3;
    job->ColorSpace = wide ? JCS_EXT_BGRX : JCS_EXT_BGR;
    job->Next = &DirectRows::Next;
    job->Context = &directRows;
  } else {
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(image->Width(), int(std::min<JDIMENSION>(kEncodeBatch, job->Height)));
    job->Components = 3;
    job->ColorSpace = JCS_EXT_BGR;
    job->Next = &ConvertedRows::Next;
    job->Context = &convertedRows;
  }
  struct Destroy {
    EncodeJob* Job;
    ~Destroy() { jpeg_destroy_compress(&Job->Info); }
  } destroy{job.get()};

  if (!RunEncode(job.get())) RaiseFailure(failure, job->Errors.Message);
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const { return FBitmap ? FBitmap->Width() : 0; }
int TJPEGImage::Height() const { return FBitmap ? FBitmap->Height() : 0; }

void TJPEGImage::SetWidth(int) {
  throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int) {
  throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

bool TJPEGImage::Empty() const { return !FBitmap || FBitmap->Empty(); }

void TJPEGImage::Assign(const TPersistent* source) {
  if (source == this) return;
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
    std::unique_ptr<TBitmap> copy;
    if (jpeg->FBitmap) {
      copy = std::make_unique<TBitmap>();
      copy->Assign(jpeg->FBitmap.get());
    }
    FBitmap = std::move(copy);
    FQuality = jpeg->FQuality;
    FProgressive = jpeg->FProgressive;
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    FBitmap = std::move(copy);
    return;
  }
  TGraphic::Assign(source);
}

bool TJPEGImage::AssignTo(TPersistent* dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (bitmap == nullptr) return TGraphic::AssignTo(dest);
  if (FBitmap) {
    bitmap->Assign(FBitmap.get());
  } else {
    TBitmap empty;
    bitmap->Assign(&empty);
  }
  return true;
}

void TJPEGImage::LoadFromStream(TStream& stream) { FBitmap = Decode(stream); }

void TJPEGImage::SaveToStream(TStream& stream) {
  Encode(FBitmap.get(), FQuality, FProgressive, stream);
}

TBitmap* TJPEGImage::Bitmap() {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  return FBitmap.get();
}
