#include "effects/OrvixGraphicEffectUnit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/CastLookup.h"
#include "effects/Bmp_.h"
#include "effects/ListEnt.h"
#include "effects/Resample.h"
#include "platform/dxlib/DXMethods.h"
#include "platform/win/BitmapLimits.h"

namespace {

constexpr char kMsgTable[] =
    "xtra OrvixGraphicEffect\n"
    "* OrvixGEBlur variant CastMemberName, variant CastName, integer Coeff\n"
    "* OrvixGEBlackAndWhite variant CastMemberName, variant CastName, integer Percent\n"
    "* OrvixGEAdjustLumCont variant CastMemberName, variant CastName, integer Luminosity, "
    "integer contrast\n"
    "* OrvixGEAdjustRGB variant CastMemberName, variant CastName, integer R, integer G, "
    "integer B\n"
    "* OrvixGERipple variant CastMemberName, variant CastName, integer Amplitude, integer "
    "WaveLength\n"
    "* OrvixGECreateEdge variant CastMemberName, variant CastName, integer Width, boolean "
    "inner\n"
    "* OrvixGERotate variant CastMemberName, variant CastName, integer CenterX, integer "
    "CenterY, integer Angle\n"
    "* OrvixGEDropDownShadow variant CastMemberName, variant CastName, integer DecX, integer "
    "DecY, integer Opacity, integer Blur, color couleur, boolean UseAlpha\n"
    "* OrvixGEOutLine variant CastMemberName, variant CastName, integer width, integer "
    "Opacity, color couleur, boolean UseAlpha\n"
    "* OrvixGEEmboss variant CastMemberName, variant CastName\n"
    "* OrvixGESpray variant CastMemberName, variant CastName, integer Level\n"
    "* OrvixGEFishEye variant CastMemberName, variant CastName, double Level \n"
    "* OrvixGEColorLevel variant CastMemberName, variant CastName, color DestColor \n"
    "* OrvixGETwirl variant CastMemberName, variant CastName, integer level \n"
    "* OrvixGENegative variant CastMemberName, variant CastName\n"
    "* OrvixGEMorphologicGradient variant CastMemberName, variant CastName\n"
    "* OrvixGEColorize variant CastMemberName, variant CastName, integer Hue, integer Sat \n"
    "* OrvixGEReSample variant CastMemberName, variant CastName, integer NewWidth, integer "
    "NewHeight, integer Filter \n"
    "* OrvixGETrackColorBounds CastMemberName, variant CastName, Color TrackedColor, integer "
    "Range, integer Padding\n"
    "* OrvixGETrackNotColorBounds CastMemberName, variant CastName, Color TrackedColor, "
    "integer Range, integer Padding\n"
    "* OrvixGEScreenCapture  CastMemberName, variant CastName, Rect R\n"
    "* OrvixGEColorCount  CastMemberName, variant CastName\n"
    "* OrvixGEMirrorV  CastMemberName, variant CastName\n"
    "* OrvixGEMirrorH  CastMemberName, variant CastName\n"
    "* OrvixGEHueShift CastMemberName, variant CastName, integer HueShift\n"
    "* OrvixGEColorList  CastMemberName, variant CastName\n";

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// What one method gets: the arguments and B, the member's image as a 32-bit
// buffer. It answers true when B is to be stored back into the member.
struct TCall {
  IDXArgList& Args;
  IDXValue& Result;
  TBmp& B;
  int Int(int index) const { return Args.GetItem(index).AsInteger(); }
  // The image, of B's size and white, that a method writes into when it
  // reads B from anywhere: when there is one it is stored instead of B.
  std::unique_ptr<TBmp> T;
  TBmp& Target() {
    T = std::make_unique<TBmp>(false);
    T->SetSize(B.Width(), B.Height());
    return *T;
  }
};
using TMethodFn = bool (*)(TCall& call);

// The screen, read through the screen DC.
bool ScreenCapture(TCall& c) {
  struct TScreenDC {
    HDC DC = GetDC(nullptr);
    ~TScreenDC() { ReleaseDC(nullptr, DC); }
  } screen;
  RECT r = c.Args.GetItem(2).AsRect();
  if (r.right == 0) {
    r.right = GetDeviceCaps(screen.DC, HORZRES) - 1;
    r.bottom = GetDeviceCaps(screen.DC, VERTRES) - 1;
  }
  // Both edges are inclusive. An empty or inverted rectangle, or one larger
  // than a bitmap may be, leaves the member alone.
  const int64_t w = int64_t(r.right) - r.left + 1;
  const int64_t h = int64_t(r.bottom) - r.top + 1;
  if (!BitmapSizeFits(w, h)) return false;
  c.B.SetWidth(int(w));
  c.B.SetHeight(int(h));
  BitBlt(c.B.Canvas()->Handle(), 0, 0, int(w), int(h), screen.DC, r.left, r.top, SRCCOPY);
  return true;
}

// Filters 0 to 5 as given, any other value the last one. A size below 1
// changes nothing; B is stored back in every case.
bool ReSample(TCall& c) {
  const int w = c.Int(2), h = c.Int(3), filter = c.Int(4);
  if (w != 0 && h != 0)
    ResampleBitmap(w, h, TResampleFilter(filter >= 0 && filter <= 5 ? filter : 6), 0, c.B);
  return true;
}

template <bool Match>
bool TrackBounds(TCall& c) {
  std::string text;
  TOrvixGraphicEffect::TrackColorBounds(c.B, c.Args.GetItem(2).AsColor(), c.Int(3), c.Int(4),
                                        Match, text);
  c.Result.SetString(text);
  return false;
}

bool ColorCount(TCall& c) {
  TListEnt set;
  ColorCensus(c.B, set);
  c.Result.SetInteger(set.Count());
  return false;
}

bool ColorList(TCall& c) {
  TListEnt set;
  ColorCensus(c.B, set);
  c.Result.SetString(ColorListText(set));
  return false;
}

// Blur and the gradient work in place: the pixels they leave unwritten (the
// outer ring, pixels with nothing but the transparent colour around them)
// keep B's.
bool Blur(TCall& c) {
  c.B.Blur(0, 0, &c.B, Clamp(c.Int(2), 0, 5));
  return true;
}

bool MorphologicGradient(TCall& c) {
  c.B.MorphologicGradient(0, 0, &c.B);
  return true;
}

bool Rotate(TCall& c) {
  TBmp& t = c.Target();
  int cx = c.Int(2), cy = c.Int(3);
  if (cx == -1 && cy == -1) {
    cx = t.Width() / 2;
    cy = t.Height() / 2;
  }
  c.B.Rotate(0, 0, &t, -float(c.Int(4)), cx, cy);
  return true;
}

// The shape is what differs from the top-left pixel.
void KeyFromTopLeft(TBmp& b) { b.SetTransparentColor(TColor(b.GetPixel(0, 0) & 0xFFFFFFu)); }

bool DropShadow(TCall& c) {
  TBmp& t = c.Target();
  for (int y = 0; y < t.Height(); ++y) std::memset(t.ScanLine(y), 0, size_t(t.Width()) * 4);
  KeyFromTopLeft(c.B);
  c.B.DropShadow(0, 0, &t, c.Int(2), c.Int(3), c.Int(4), c.Int(5), c.Args.GetItem(6).AsColor(),
                 c.Args.GetItem(7).AsBoolean());
  return true;
}

bool Outline(TCall& c) {
  KeyFromTopLeft(c.B);
  c.B.Outline(0, 0, &c.B, c.Int(2), c.Int(3), c.Args.GetItem(4).AsColor(),
              c.Args.GetItem(5).AsBoolean());
  return true;
}

// B becomes the section the kit delivered, so that the effects work on the
// member's pixels where they lie instead of on a copy. A bitmap lives in one
// DC at a time: the kit's DC lets go of it first. A 24-bit section widens to
// 32 bits with alpha 0, as a copy into a 32-bit bitmap would.
void TakeSection(TDXMemberImage& image, TBmp& B) {
  DeleteDC(image.DC);
  image.DC = nullptr;
  B.SetHandle(image.Bitmap, true);
  image.Bitmap = nullptr;
  B.SetPixelFormat(pf32bit);
}

constexpr TDXMethod<TMethodFn> kMethods[] = {
    /* 0 OrvixGEBlur */ {3, Blur},
    /* 1 OrvixGEBlackAndWhite */
    {3,
     [](TCall& c) {
       c.B.BlackAndWhite(0, 0, &c.B, uint8_t(Clamp(c.Int(2), 0, 100)));
       return true;
     }},
    /* 2 OrvixGEAdjustLumCont */
    {4,
     [](TCall& c) {
       c.B.AdjustLumCont(0, 0, &c.B, Clamp(c.Int(2), -255, 255), Clamp(c.Int(3), -100, 100));
       return true;
     }},
    /* 3 OrvixGEAdjustRGB */
    {5,
     [](TCall& c) {
       c.B.AdjustRGB(0, 0, &c.B, Clamp(c.Int(2), -100, 100), Clamp(c.Int(3), -100, 100),
                     Clamp(c.Int(4), -100, 100));
       return true;
     }},
    /* 4 OrvixGERipple */
    {4,
     [](TCall& c) {
       c.B.Ripple(0, 0, &c.Target(), c.Int(2), c.Int(3));
       return true;
     }},
    /* 5 OrvixGECreateEdge */
    {4,
     [](TCall& c) {
       c.B.CreateEdge(c.Int(2), c.Args.GetItem(3).AsBoolean());
       return true;
     }},
    /* 6 OrvixGERotate */ {5, Rotate},
    /* 7 OrvixGEDropDownShadow */ {8, DropShadow},
    /* 8 OrvixGEOutLine */ {6, Outline},
    /* 9 OrvixGEEmboss */
    {2,
     [](TCall& c) {
       c.B.Emboss(0, 0, &c.B);
       return true;
     }},
    /* 10 OrvixGESpray */
    {3,
     [](TCall& c) {
       c.B.Spray(0, 0, &c.B, c.Int(2));
       return true;
     }},
    /* 11 OrvixGEFishEye */
    {3,
     [](TCall& c) {
       c.B.FishEye(&c.Target(), c.Args.GetItem(2).AsFloat());
       return true;
     }},
    /* 12 OrvixGEColorLevel */
    {3,
     [](TCall& c) {
       c.B.ColorLevel(c.Args.GetItem(2).AsColor());
       return true;
     }},
    /* 13 OrvixGETwirl */
    {3,
     [](TCall& c) {
       // Level 0 leaves every pixel as it is: the member's own, not blank,
       // and B is its own target.
       const int level = c.Int(2);
       c.B.Twirl(level == 0 ? &c.B : &c.Target(), level);
       return true;
     }},
    /* 14 OrvixGENegative */
    {2,
     [](TCall& c) {
       c.B.Negative(0, 0, &c.B);
       return true;
     }},
    /* 15 OrvixGEMorphologicGradient */ {2, MorphologicGradient},
    /* 16 OrvixGEColorize */
    {4,
     [](TCall& c) {
       c.B.Colorize(c.Int(2), c.Int(3));
       return true;
     }},
    /* 17 OrvixGEReSample */ {5, ReSample},
    /* 18 OrvixGETrackColorBounds */ {5, TrackBounds<true>},
    /* 19 OrvixGETrackNotColorBounds */ {5, TrackBounds<false>},
    /* 20 OrvixGEScreenCapture */ {3, ScreenCapture},
    /* 21 OrvixGEColorCount */ {2, ColorCount},
    /* 22 OrvixGEMirrorV */
    {2,
     [](TCall& c) {
       c.B.MirrorV();
       return true;
     }},
    /* 23 OrvixGEMirrorH */
    {2,
     [](TCall& c) {
       c.B.MirrorH();
       return true;
     }},
    /* 24 OrvixGEHueShift */
    {3,
     [](TCall& c) {
       c.B.HueShift(c.Int(2));
       return true;
     }},
    /* 25 OrvixGEColorList */ {2, ColorList},
};
static_assert(DXMethodsMatch(kMsgTable, kMethods), "one entry per message-table line, with its arguments");

}  // namespace

const TDXClassRecord* TOrvixGraphicEffect::Record() {
  static const TDXClassRecord rec{"TOrvixGraphicEffect", "script",
                                  []() -> TDXClass* { return new TOrvixGraphicEffect(); },
                                  &TOrvixGraphicEffect::GetScriptInfo};
  return &rec;
}

void TOrvixGraphicEffect::GetScriptInfo(TDXScriptInfo& info) { info.MsgTable = kMsgTable; }

void TOrvixGraphicEffect::CallMethod(int MethodIndex, IDXArgList& Args, IDXValue& Result) {
  const TDXMethod<TMethodFn>* method = DXFindMethod(kMethods, MethodIndex);
  if (!method || Args.Count() < method->Args) return;

  std::unique_ptr<IDXMovie> movie = GetMovie();
  if (!movie) return;
  std::unique_ptr<IDXCastMember> member;
  if (FindCastMember(*movie, Args.GetItem(1), Args.GetItem(0), member) != TLookupResult::Found)
    return;
  std::unique_ptr<IDXCastMemberMedia> media = member->Media();
  if (!media) return;

  TDXMemberImage image;
  if (!image.Get(*media)) return;

  TBmp B(false);
  TakeSection(image, B);

  TCall call{Args, Result, B, nullptr};
  if (method->Run(call)) media->SetImage((call.T ? call.T.get() : &B)->Handle(), true);
}

void OrvixGraphicEffectUnitInitialization() {
  DXRegisterClass(TOrvixGraphicEffect::Record(), "{B2A45AA0-EB29-4D37-A09E-512C1D37BFCF}");
}

void OrvixGraphicEffectUnitFinalization() {}
