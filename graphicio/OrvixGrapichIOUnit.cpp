#include "graphicio/OrvixGrapichIOUnit.h"

#include <memory>

#include "codecs/ImageFormats.h"
#include "common/CastLookup.h"
#include "graphicio/GenericGraphic.h"
#include "graphicio/gfx/gfx_DIBProcessing.h"
#include "platform/dxlib/DXMethods.h"
#include "platform/vcl/SysUtils.h"

int32_t SaveBitDepth = 32;

namespace {

constexpr char kMsgTable[] =
    "xtra OrvixGraphicIO\n"
    "* OrvixGIOSave variant CastMemberName, variant CastName, string FileName \n"
    "* OrvixGIOLoad string FileName, variant CastMemberName, variant CastName, integer "
    "DontTrimWhiteEdges\n"
    "* OrvixGIOSetJpeg integer compression, boolean encoding\n"
    "* OrvixGIOSetPng boolean interlaced\n"
    "* OrvixGIOSetBitDepth integer BitDepth\n"
    "* OrvixGIOChangeImageFormat variant CastMemberName, variant CastName, integer BitDepth, "
    "integer ColorQuality\n"
    "* OrvixGIOSaveAndGetBinData variant CastMemberName, variant CastName, string FileName \n";

enum : int {
  kResultDone = 0,
  kResultNoFile = -1,
  kResultCodecError = -2,
  kResultBadArguments = -3,
  kResultNoCast = -4,
  kResultNoMember = -5,
  kResultBadDepthForFormat = -6,
};

// Looks the member up; sets the result code and answers null when the cast
// library or the member is missing.
std::unique_ptr<IDXCastMember> Lookup(const TDXClass& self, IDXArgList& Args, int castArg,
                                      int memberArg, IDXValue& Result) {
  std::unique_ptr<IDXMovie> movie = self.GetMovie();
  if (!movie) {
    Result.SetInteger(kResultNoCast);
    return nullptr;
  }
  std::unique_ptr<IDXCastMember> member;
  switch (FindCastMember(*movie, Args.GetItem(castArg), Args.GetItem(memberArg), member)) {
    case TLookupResult::NoCast: Result.SetInteger(kResultNoCast); return nullptr;
    case TLookupResult::NoMember: Result.SetInteger(kResultNoMember); return nullptr;
    case TLookupResult::Found: break;
  }
  return member;
}

// Reduces W to an 8-bit paletted image from a 24-bit form of itself. The
// quantizer writes W anew, so a 24-bit W hands its own image over as the
// source (and takes it back should nothing be written); any other depth is
// converted into a 24-bit image of the source's own.
void Reduce(TBitmap& W, uint8_t PaletteMode, uint8_t DitherMode, int Bits) {
  TBitmap S;
  const bool moved = W.PixelFormat() == pf24bit;
  if (moved) {
    S.TakeImage(W);
  } else {
    S.ShareImage(W);
    S.SetPixelFormat(pf24bit);
  }
  struct Restore {
    TBitmap &W, &S;
    bool Active;
    ~Restore() {
      if (Active && W.Empty()) W.TakeImage(S);
    }
  } restore{W, S, moved};
  QuantizeBitmap(&S, &W, PaletteMode, DitherMode, Bits, nullptr);
}

}  // namespace

const TDXClassRecord* TOrvixGraphicIO::Record() {
  static const TDXClassRecord rec{"TOrvixGraphicIO", "script",
                                  []() -> TDXClass* { return new TOrvixGraphicIO(); },
                                  &TOrvixGraphicIO::GetScriptInfo};
  return &rec;
}

void TOrvixGraphicIO::GetScriptInfo(TDXScriptInfo& info) { info.MsgTable = kMsgTable; }

struct TOrvixGraphicIO::TMethods {
  using TMethodFn = void (TOrvixGraphicIO::*)(IDXArgList& Args, IDXValue& Result);
  static constexpr TDXMethod<TMethodFn> kTable[] = {
      /* 0 OrvixGIOSave */ {3, &TOrvixGraphicIO::Save},
      /* 1 OrvixGIOLoad */ {4, &TOrvixGraphicIO::LoadMember},
      /* 2 OrvixGIOSetJpeg */ {2, &TOrvixGraphicIO::SetJpeg},
      /* 3 OrvixGIOSetPng */ {1, &TOrvixGraphicIO::SetPng},
      /* 4 OrvixGIOSetBitDepth */ {1, &TOrvixGraphicIO::SetBitDepth},
      /* 5 OrvixGIOChangeImageFormat */ {4, &TOrvixGraphicIO::ChangeImageFormat},
      /* 6 OrvixGIOSaveAndGetBinData */ {3, &TOrvixGraphicIO::SaveAndGetBinData},
  };
  static_assert(DXMethodsMatch(kMsgTable, kTable), "one entry per message-table line, with its arguments");
};

// Each method checks its own arguments: most want exactly the count their
// line lists and answer their own code when they get another.
void TOrvixGraphicIO::CallMethod(int MethodIndex, IDXArgList& Args, IDXValue& Result) {
  Result.SetInteger(kResultDone);
  if (const auto* method = DXFindMethod(TMethods::kTable, MethodIndex)) (this->*method->Run)(Args, Result);
}

// OrvixGIOSetJpeg (2).
void TOrvixGraphicIO::SetJpeg(IDXArgList& Args, IDXValue& Result) {
  Result.SetInteger(kResultBadArguments);
  if (Args.Count() == 2 && Args.GetItem(0).ValueType() == moa::kInteger) {
    SaveJPEGQuality = Args.GetItem(0).AsInteger();
    SaveJPEGProgressive = Args.GetItem(1).AsBoolean();
    Result.SetInteger(kResultDone);
  }
}

// OrvixGIOSetPng (3).
void TOrvixGraphicIO::SetPng(IDXArgList& Args, IDXValue& Result) {
  Result.SetInteger(kResultBadArguments);
  if (Args.Count() == 1) {
    SavePNGInterlaced = Args.GetItem(0).AsBoolean();
    Result.SetInteger(kResultDone);
  }
}

// OrvixGIOSetBitDepth (4).
void TOrvixGraphicIO::SetBitDepth(IDXArgList& Args, IDXValue& Result) {
  Result.SetInteger(kResultBadArguments);
  if (Args.Count() != 1) return;
  const int32_t depth = Args.GetItem(0).AsInteger();
  switch (depth) {
    case 1: case 4: case 8: case 15: case 16: case 24: case 32:
      SaveBitDepth = depth;
      Result.SetInteger(kResultDone);
      break;
    default:
      break;
  }
}

// OrvixGIOSave (0) and OrvixGIOSaveAndGetBinData (6).
void TOrvixGraphicIO::SaveMember(int MethodIndex, IDXArgList& Args, IDXValue& Result) {
  if (Args.Count() != 3) return;
  std::unique_ptr<IDXCastMember> member = Lookup(*this, Args, 1, 0, Result);
  if (!member) return;
  const std::string FileName = Args.GetItem(2).AsString();
  // A NUL byte would cut the name: the file written would be another one.
  if (FileName.find('\0') != std::string::npos) {
    Result.SetInteger(kResultCodecError);
    return;
  }
  TDXMemberImage image;
  // A save only reads the member's image: it is lent where the host keeps
  // it, with no copy. No image to be had means no file: never an answer of
  // success.
  if (!image.Lend(*member->Media())) {
    Result.SetInteger(kResultCodecError);
    return;
  }

  const std::string ext = LowerCase(ExtractFileExt(FileName));
  TGenericGraphic W;
  // W reads the member's image, lent to it for the call (what W converts
  // becomes an image of W's own; nothing is drawn into the lent one); W's
  // own image is put back before the member image is released.
  struct Lend {
    TGenericGraphic& W;
    HBITMAP Saved = nullptr;
    bool Active = false;
    ~Lend() {
      if (Active) W.SetHandle(Saved);
    }
  } lend{W};
  lend.Saved = W.ReleaseHandle();
  lend.Active = true;
  W.SetHandle(image.Bitmap, false);

  // JPEG keeps no alpha: a 24- or 32-bit image encodes alike at either
  // depth, so it goes as it is rather than through a converted copy.
  const bool jpegAsIs = ext == ".jpg" && SaveBitDepth == 24 && W.PixelFormat() == pf32bit;
  switch (jpegAsIs ? 0 : SaveBitDepth) {
    case 0: break;
    case 1: W.SetPixelFormat(pf1bit); break;
    case 4:
    case 8: Reduce(W, 7, 2, SaveBitDepth); break;
    case 15:
    case 16:
      W.SetPixelFormat(SaveBitDepth == 15 ? pf15bit : pf16bit);
      if (ext == ".png" || ext == ".tif" || ext == ".tiff") Result.SetInteger(kResultBadDepthForFormat);
      break;
    case 24: W.SetPixelFormat(pf24bit); break;
    default:
      // A 24-bit image is widened where the writer needs it, a row at a
      // time when it can.
      if (W.PixelFormat() == pf24bit)
        W.SetSaveWidened(true);
      else
        W.SetPixelFormat(pf32bit);
      break;
  }
  if (Result.AsInteger() != kResultDone) return;
  // A conversion gave W an image of its own: the member's is done with.
  if (lend.Active && W.Handle() != image.Bitmap) image.Free();

  try {
    if (MethodIndex == 0) {
      W.SaveToFile(FileName);
    } else {
      TStringStream stream;
      W.SaveToNamedStream(FileName, stream);
      // The member's image is done with once encoded: let it go before
      // the encoded bytes become the result.
      if (lend.Active) {
        W.SetHandle(lend.Saved);
        lend.Active = false;
        image.Free();
      }
      Result.SetString(stream.TakeDataString());
    }
  } catch (const std::exception&) {
    Result.SetInteger(kResultCodecError);
  }
}

// OrvixGIOLoad (1).
void TOrvixGraphicIO::LoadMember(IDXArgList& Args, IDXValue& Result) {
  if (Args.Count() != 4) return;
  std::unique_ptr<IDXCastMember> member = Lookup(*this, Args, 2, 1, Result);
  if (!member) return;
  const bool flag = Args.GetItem(3).AsBoolean();
  std::unique_ptr<IDXCastMemberMedia> media = member->Media();
  const std::string FileName = Args.GetItem(0).AsString();
  if (FileName.find('\0') != std::string::npos) {
    Result.SetInteger(kResultCodecError);
    return;
  }
  if (!FileExists(FileName)) {
    Result.SetInteger(kResultNoFile);
    return;
  }
  TGenericGraphic W;
  try {
    W.LoadFromFile(FileName);
    if (!media->SetImage(W.Handle(), flag)) Result.SetInteger(kResultBadArguments);
  } catch (const std::exception&) {
    Result.SetInteger(kResultCodecError);
  }
}

// OrvixGIOChangeImageFormat (5).
void TOrvixGraphicIO::ChangeImageFormat(IDXArgList& Args, IDXValue& Result) {
  if (Args.Count() != 4) return;
  std::unique_ptr<IDXCastMember> member = Lookup(*this, Args, 1, 0, Result);
  if (!member) return;
  std::unique_ptr<IDXCastMemberMedia> media = member->Media();
  TDXMemberImage image;
  if (!image.Get(*media)) return;

  const int32_t BitDepth = Args.GetItem(2).AsInteger();
  TPixelFormat pf = pf32bit;
  switch (BitDepth) {
    case 4: case 8: case 24: pf = pf24bit; break;
    case 15: pf = pf15bit; break;
    case 16: pf = pf16bit; break;
    default: break;
  }
  // W converts the member's own section, lent to it for the call, into an
  // image of its own (or, at the section's depth, works on it as it is). A
  // 24-bit image asked for at 32 bits is widened as it is packed for the
  // member: no converted copy of it beside the lent one and the packed one.
  TGenericGraphic W;
  W.SetHandle(image.Bitmap, false);
  const bool widen = pf == pf32bit && W.PixelFormat() == pf24bit;
  if (!widen) W.SetPixelFormat(pf);
  if (W.Handle() != image.Bitmap) image.Free();
  if (BitDepth == 4 || BitDepth == 8) {
    switch (Args.GetItem(3).AsInteger()) {
      case 0: Reduce(W, 8, 1, BitDepth); break;
      case 1: Reduce(W, 7, 1, BitDepth); break;
      case 2: Reduce(W, 8, 2, BitDepth); break;
      default: Reduce(W, 7, 2, BitDepth); break;
    }
  }
  media->SetImage(W.Handle(), true, widen);
}

void OrvixGrapichIOUnitInitialization() {
  DXRegisterClass(TOrvixGraphicIO::Record(), "{898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2}");
  SaveBitDepth = 32;
}

void OrvixGrapichIOUnitFinalization() {}
