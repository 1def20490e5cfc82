// The OrvixGraphicEffect script class through the kit's entry points and a
// fake host: registration, the message table, argument counts, clamps, cast
// and member lookup, the image exchange and screen capture.
#include <gtest/gtest.h>

#include <memory>

#include "EffectsTestUtil.h"
#include "effects/Bmp_.h"
#include "effects/OrvixGraphicEffectUnit.h"
#include "platform/dxlib/DXLib.h"
#include "platform/win/Screen.h"
#include "tests/platform/dxlib/FakeHost.h"

ORVIX_XTRA_EXPORT int OrvixXtraLoad(moa::IHost* host, const char* ownPath);
ORVIX_XTRA_EXPORT void OrvixXtraUnload();
ORVIX_XTRA_EXPORT int OrvixXtraClassCount();
ORVIX_XTRA_EXPORT int OrvixXtraClassInfo(int index, moa::ClassRegistration* out);
ORVIX_XTRA_EXPORT moa::IObject* OrvixXtraCreate(const uint8_t id[16]);
ORVIX_XTRA_EXPORT void OrvixXtraDestroy(moa::IObject* obj);

using namespace efftest;
using namespace fakehost;

namespace {

// A screen whose every pixel is known: B = x, G = y, R = x ^ y, A = 255.
class FakeScreen : public moa::IHostScreen {
 public:
  FakeScreen(int w, int h) : FW(w), FH(h) {}
  int Width() override { return FW; }
  int Height() override { return FH; }
  int BitsPerPixel() override { return 32; }
  void Read(int x, int y, int w, int h, uint32_t* out) override {
    ++Reads;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out[size_t(j) * size_t(w) + size_t(i)] = Pixel32(x + i, y + j);
  }
  uint32_t Pixel32(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= FW || y >= FH) return 0;
    return uint32_t(x & 0xFF) | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF) << 16 | 0xFF000000u;
  }
  int Reads = 0;

 private:
  int FW, FH;
};

class ScreenHost : public FakeHost {
 public:
  moa::IHostScreen* Screen() override { return &FScreen; }
  FakeScreen FScreen{320, 200};
};

const char kClassID[] = "{B2A45AA0-EB29-4D37-A09E-512C1D37BFCF}";
const char kRegisterID[] = "{7D617DE3-627A-4623-9335-C97D1AF3AB14}";

// The library loaded as the host loads it, with one script instance.
class EffectXtra : public ::testing::Test {
 protected:
  void SetUp() override {
    cast1 = &host.Movie().AddCast("Internal");
    cast2 = &host.Movie().AddCast("Other");
    ASSERT_EQ(OrvixXtraLoad(&host, "/tmp/OrvixGraphicEffect.x32"), 0);
    const TDXClassID id = ParseClassID(kClassID);
    object = OrvixXtraCreate(id.data());
    ASSERT_NE(object, nullptr);
    script = object->AsScript();
    ASSERT_NE(script, nullptr);
  }
  void TearDown() override {
    if (object) OrvixXtraDestroy(object);
    OrvixXtraUnload();
  }

  // A 32-bit member of the test picture.
  FakeMember& AddPicture(FakeCast& cast, const std::string& name, int w = 8, int h = 6,
                         TPixelFormat pf = pf32bit) {
    TBmp bmp(false);
    Fill(bmp, MakeTestImage(w, h, 5));
    if (pf != pf32bit) bmp.SetPixelFormat(pf);
    return cast.AddImageMember(name, bmp);
  }

  bool Call(int method, std::vector<moa::Value> args, moa::Value* result = nullptr) {
    moa::Value r;
    const bool wrote = script->Call(method, args, r);
    if (result) *result = r;
    return wrote;
  }

  static Image Stored(const FakeMember& m) {
    std::unique_ptr<TBitmap> b = m.ImageBitmap();
    if (!b) return {};
    if (b->PixelFormat() != pf32bit) {
      ADD_FAILURE() << "stored at " << m.ImageBitCount() << " bits";
      return {};
    }
    return Read(*b);
  }

  ScreenHost host;
  FakeCast* cast1 = nullptr;
  FakeCast* cast2 = nullptr;
  moa::IObject* object = nullptr;
  moa::IScript* script = nullptr;
};

// ---- registration ----------------------------------------------------------

const char* const kMessageLines[] = {
    "xtra OrvixGraphicEffect",
    "* OrvixGEBlur variant CastMemberName, variant CastName, integer Coeff",
    "* OrvixGEBlackAndWhite variant CastMemberName, variant CastName, integer Percent",
    "* OrvixGEAdjustLumCont variant CastMemberName, variant CastName, integer Luminosity, integer contrast",
    "* OrvixGEAdjustRGB variant CastMemberName, variant CastName, integer R, integer G, integer B",
    "* OrvixGERipple variant CastMemberName, variant CastName, integer Amplitude, integer WaveLength",
    "* OrvixGECreateEdge variant CastMemberName, variant CastName, integer Width, boolean inner",
    "* OrvixGERotate variant CastMemberName, variant CastName, integer CenterX, integer CenterY, integer Angle",
    "* OrvixGEDropDownShadow variant CastMemberName, variant CastName, integer DecX, integer DecY, integer Opacity, integer Blur, color couleur, boolean UseAlpha",
    "* OrvixGEOutLine variant CastMemberName, variant CastName, integer width, integer Opacity, color couleur, boolean UseAlpha",
    "* OrvixGEEmboss variant CastMemberName, variant CastName",
    "* OrvixGESpray variant CastMemberName, variant CastName, integer Level",
    "* OrvixGEFishEye variant CastMemberName, variant CastName, double Level ",
    "* OrvixGEColorLevel variant CastMemberName, variant CastName, color DestColor ",
    "* OrvixGETwirl variant CastMemberName, variant CastName, integer level ",
    "* OrvixGENegative variant CastMemberName, variant CastName",
    "* OrvixGEMorphologicGradient variant CastMemberName, variant CastName",
    "* OrvixGEColorize variant CastMemberName, variant CastName, integer Hue, integer Sat ",
    "* OrvixGEReSample variant CastMemberName, variant CastName, integer NewWidth, integer NewHeight, integer Filter ",
    "* OrvixGETrackColorBounds CastMemberName, variant CastName, Color TrackedColor, integer Range, integer Padding",
    "* OrvixGETrackNotColorBounds CastMemberName, variant CastName, Color TrackedColor, integer Range, integer Padding",
    "* OrvixGEScreenCapture  CastMemberName, variant CastName, Rect R",
    "* OrvixGEColorCount  CastMemberName, variant CastName",
    "* OrvixGEMirrorV  CastMemberName, variant CastName",
    "* OrvixGEMirrorH  CastMemberName, variant CastName",
    "* OrvixGEHueShift CastMemberName, variant CastName, integer HueShift",
    "* OrvixGEColorList  CastMemberName, variant CastName",
};

TEST_F(EffectXtra, RegistersTheScriptClassThenTheRegistrationClass) {
  ASSERT_EQ(OrvixXtraClassCount(), 2);
  moa::ClassRegistration reg;
  ASSERT_EQ(OrvixXtraClassInfo(0, &reg), 0);
  const TDXClassID id = ParseClassID(kClassID);
  EXPECT_TRUE(std::equal(id.begin(), id.end(), reg.id));
  EXPECT_EQ(reg.kind, "script");
  std::string table;
  for (const auto& [key, value] : reg.entries)
    if (key == "msgTable") table = value;
  std::string want;
  for (const char* line : kMessageLines) want += std::string(line) + "\n";
  EXPECT_EQ(table, want);
  EXPECT_EQ(table.size(), 2191u);
  EXPECT_EQ(table.find('\r'), std::string::npos);

  moa::ClassRegistration last;
  ASSERT_EQ(OrvixXtraClassInfo(1, &last), 0);
  const TDXClassID rid = ParseClassID(kRegisterID);
  EXPECT_TRUE(std::equal(rid.begin(), rid.end(), last.id));
  EXPECT_EQ(last.kind, "register");
}

TEST(ScriptInfo, WithoutAnInstance) {
  TDXScriptInfo info;
  TOrvixGraphicEffect::Record()->GetScriptInfo(info);
  EXPECT_EQ(info.MsgTable.size(), 2191u);
  EXPECT_TRUE(info.SafeForShockwave);
}

// ---- argument counts and what each method stores ---------------------------

struct MethodRow {
  int index;
  const char* name;
  int args;
  bool works;   // the method's work is in place
  bool stores;  // it stores the image back
};

const MethodRow kRows[] = {
    {0, "Blur", 3, true, true},
    {1, "BlackAndWhite", 3, true, true},
    {2, "AdjustLumCont", 4, true, true},
    {3, "AdjustRGB", 5, true, true},
    {4, "Ripple", 4, true, true},
    {5, "CreateEdge", 4, true, true},
    {6, "Rotate", 5, true, true},
    {7, "DropDownShadow", 8, true, true},
    {8, "OutLine", 6, true, true},
    {9, "Emboss", 2, true, true},
    {10, "Spray", 3, true, true},
    {11, "FishEye", 3, true, true},
    {12, "ColorLevel", 3, true, true},
    {13, "Twirl", 3, true, true},
    {14, "Negative", 2, true, true},
    {15, "MorphologicGradient", 2, true, true},
    {16, "Colorize", 4, true, true},
    {17, "ReSample", 5, true, true},
    {18, "TrackColorBounds", 5, false, false},
    {19, "TrackNotColorBounds", 5, false, false},
    {20, "ScreenCapture", 3, true, true},
    {21, "ColorCount", 2, false, false},
    {22, "MirrorV", 2, true, true},
    {23, "MirrorH", 2, true, true},
    {24, "HueShift", 3, true, true},
    {25, "ColorList", 2, false, false},
};

std::vector<moa::Value> ArgsFor(int count) {
  std::vector<moa::Value> args = {StringValue("pic"), IntValue(1)};
  for (int i = 2; i < count; ++i) args.push_back(IntValue(7));
  args.resize(size_t(count));
  return args;
}

TEST_F(EffectXtra, FewerArgumentsThanTheLineListsDoNothing) {
  FakeMember& m = AddPicture(*cast1, "pic");
  for (const MethodRow& row : kRows) {
    for (int n = 0; n < row.args; ++n) {
      moa::Value result;
      Call(row.index, ArgsFor(n), &result);
      EXPECT_EQ(result.kind, moa::kVoid) << row.name << " with " << n;
    }
    EXPECT_EQ(m.GetMediaCount(), 0) << row.name;
    EXPECT_TRUE(m.SetMediaCalls().empty()) << row.name;
  }
}

TEST_F(EffectXtra, EachWorkingMethodStoresOnce32BitWithWhiteEdgesKept) {
  for (const MethodRow& row : kRows) {
    const std::string name = std::string("pic") + row.name;
    FakeMember& m = AddPicture(*cast1, name, 8, 6, pf24bit);
    std::vector<moa::Value> args = ArgsFor(row.args);
    args[0] = StringValue(name);
    if (row.index == 20) args[2] = RectValue(0, 0, 3, 3);
    // Extra arguments are ignored.
    args.push_back(IntValue(99));
    Call(row.index, args);
    if (row.works && row.stores) {
      ASSERT_EQ(m.SetMediaCalls().size(), 1u) << row.name;
      EXPECT_EQ(m.SetMediaCalls()[0].Options, 0x10001u) << row.name;
      EXPECT_EQ(m.SetMediaCalls()[0].MediaType, "Image");
      EXPECT_EQ(m.SetMediaCalls()[0].Form, "winDIB");
      EXPECT_EQ(m.ImageBitCount(), 32) << row.name;
    } else {
      EXPECT_TRUE(m.SetMediaCalls().empty()) << row.name;
      EXPECT_EQ(m.ImageBitCount(), 24) << row.name;
    }
  }
}

TEST_F(EffectXtra, MethodIndexOutsideTheTableDoesNothing) {
  FakeMember& m = AddPicture(*cast1, "pic");
  for (int index : {-1, 26, 1000}) {
    moa::Value result;
    Call(index, ArgsFor(8), &result);
    EXPECT_EQ(result.kind, moa::kVoid);
  }
  EXPECT_EQ(m.GetMediaCount(), 0);
}

TEST_F(EffectXtra, AMemberWithoutAnImageGetsNothing) {
  FakeMember& m = cast1->AddMember("pic");
  Call(14, ArgsFor(2));
  Call(20, {StringValue("pic"), IntValue(1), RectValue(0, 0, 0, 0)});
  EXPECT_EQ(m.GetMediaCount(), 2);
  EXPECT_TRUE(m.SetMediaCalls().empty());
}

TEST_F(EffectXtra, NoMovieDoesNothing) {
  FakeMember& m = AddPicture(*cast1, "pic");
  host.SetMovieOpen(false);
  Call(14, ArgsFor(2));
  EXPECT_EQ(m.GetMediaCount(), 0);
}

TEST_F(EffectXtra, ARefusedImageIsNotAnError) {
  FakeMember& m = AddPicture(*cast1, "pic");
  m.SetRefuseImages(true);
  moa::Value result;
  Call(14, ArgsFor(2), &result);
  EXPECT_EQ(m.SetMediaCalls().size(), 1u);
  EXPECT_EQ(result.kind, moa::kVoid);
}

// ---- cast and member lookup -----------------------------------------------

struct LookupRow {
  const char* what;
  moa::Value member;
  moa::Value cast;
  int changed;  // 0: nothing changes; 1 or 2: that cast's member 1 changes
};

TEST_F(EffectXtra, CastAndMemberLookup) {
  const LookupRow rows[] = {
      {"number, cast 1", IntValue(1), IntValue(1), 1},
      {"number, cast 2", IntValue(1), IntValue(2), 2},
      {"number, cast 0", IntValue(1), IntValue(0), 1},
      {"number, cast -5", IntValue(1), IntValue(-5), 1},
      {"number, cast empty text", IntValue(1), StringValue(""), 1},
      {"number, cast by name", IntValue(1), StringValue("Other"), 2},
      {"number, cast a float", IntValue(1), FloatValue(2.0), 1},
      {"number, cast unknown name", IntValue(1), StringValue("Nowhere"), 0},
      {"number, cast 3 (none)", IntValue(1), IntValue(3), 0},
      {"number 9 (none)", IntValue(9), IntValue(1), 0},
      {"name in cast 2, cast 1", StringValue("second"), IntValue(1), 2},
      {"name in cast 2, cast empty", StringValue("second"), StringValue(""), 2},
      {"name, unknown cast name", StringValue("second"), StringValue("Nowhere"), 0},
      {"unknown name", StringValue("none"), IntValue(1), 0},
      {"name is case-sensitive", StringValue("First"), IntValue(1), 0},
      {"a symbol is a name", SymbolValue("first"), IntValue(1), 0},
  };
  for (const LookupRow& row : rows) {
    host.Movie() = FakeMovie();
    FakeCast& c1 = host.Movie().AddCast("Internal");
    FakeCast& c2 = host.Movie().AddCast("Other");
    FakeMember& m1 = AddPicture(c1, "first");
    FakeMember& m2 = AddPicture(c2, "second");
    Call(22, {row.member, row.cast});
    EXPECT_EQ(m1.SetMediaCalls().size(), row.changed == 1 ? 1u : 0u) << row.what;
    EXPECT_EQ(m2.SetMediaCalls().size(), row.changed == 2 ? 1u : 0u) << row.what;
  }
}

// ---- clamps --------------------------------------------------------------

struct ClampRow {
  const char* what;
  int method;
  std::vector<int> given, clamped;
};

TEST_F(EffectXtra, ArgumentsAreClampedToTheirRange) {
  const ClampRow rows[] = {
      {"B&W 150 -> 100", 1, {150}, {100}},
      {"B&W -5 -> 0", 1, {-5}, {0}},
      {"lum 300, contrast -500", 2, {300, -500}, {255, -100}},
      {"lum -999, contrast 999", 2, {-999, 999}, {-255, 100}},
      {"RGB 500, -500, 101", 3, {500, -500, 101}, {100, -100, 100}},
  };
  for (const ClampRow& row : rows) {
    auto run = [&](const std::vector<int>& values) {
      host.Movie() = FakeMovie();
      FakeMember& m = AddPicture(host.Movie().AddCast("Internal"), "pic", 16, 9);
      std::vector<moa::Value> args = {IntValue(1), IntValue(1)};
      for (int v : values) args.push_back(IntValue(v));
      Call(row.method, args);
      return Stored(m);
    };
    const Image a = run(row.given), b = run(row.clamped);
    EXPECT_TRUE(SameImage(b, a, true)) << row.what;
  }
}

TEST_F(EffectXtra, FloatArgumentsAreTruncated) {
  auto run = [&](moa::Value v) {
    host.Movie() = FakeMovie();
    FakeMember& m = AddPicture(host.Movie().AddCast("Internal"), "pic", 16, 9);
    Call(24, {IntValue(1), IntValue(1), v});
    return Stored(m);
  };
  EXPECT_TRUE(SameImage(run(IntValue(45)), run(FloatValue(45.9)), true));
  EXPECT_TRUE(SameImage(run(IntValue(-45)), run(FloatValue(-45.9)), true));
}

// The member's image goes through B exactly: effects that are their own
// inverse give the picture back.
TEST_F(EffectXtra, ImageRoundTripsThroughTheBuffer) {
  FakeMember& m = AddPicture(*cast1, "pic", 13, 7);
  const Image before = Stored(m);
  Call(22, {IntValue(1), IntValue(1)});
  Call(23, {IntValue(1), IntValue(1)});
  Call(22, {IntValue(1), IntValue(1)});
  Call(23, {IntValue(1), IntValue(1)});
  EXPECT_TRUE(SameImage(before, Stored(m), true));
}

TEST_F(EffectXtra, AnEightBitMemberComesBack32Bit) {
  FakeMember& m = AddPicture(*cast1, "pic", 10, 4, pf8bit);
  ASSERT_EQ(m.ImageBitCount(), 8);
  const std::unique_ptr<TBitmap> original = m.ImageBitmap();
  original->SetPixelFormat(pf32bit);
  const Image colours = Read(*original);
  Call(22, {IntValue(1), IntValue(1)});
  EXPECT_EQ(m.ImageBitCount(), 32);
  Call(22, {IntValue(1), IntValue(1)});
  EXPECT_TRUE(SameImage(colours, Stored(m), false));
}

TEST_F(EffectXtra, NegativeThroughTheHost) {
  FakeMember& m = AddPicture(*cast1, "pic", 9, 5);
  Image want = Stored(m);
  for (Pixel& p : want.pixels) p = {uint8_t(255 - p.b), uint8_t(255 - p.g), uint8_t(255 - p.r), 0};
  Call(14, {StringValue("pic"), StringValue("")});
  EXPECT_TRUE(SameImage(want, Stored(m), true));
}

// ---- screen capture --------------------------------------------------------

struct CaptureRow {
  const char* what;
  RECT rect;
  int width, height;  // 0: the member is left alone
  int left, top;
};

TEST_F(EffectXtra, ScreenCaptureFromTheHostsScreen) {
  const CaptureRow rows[] = {
      {"whole screen", {0, 0, 0, 0}, 320, 200, 0, 0},
      {"Right 0 replaces Bottom", {0, 0, 0, 99}, 320, 200, 0, 0},
      {"Right 0 keeps Left and Top", {5, 7, 0, 3}, 315, 193, 5, 7},
      {"inclusive edges", {10, 20, 109, 119}, 100, 100, 10, 20},
      {"one pixel", {3, 4, 3, 4}, 1, 1, 3, 4},
      {"partly off the screen", {300, 190, 339, 209}, 40, 20, 300, 190},
      {"wholly off the screen", {-50, -40, -11, -31}, 40, 10, -50, -40},
      {"inverted width", {10, 10, 5, 20}, 0, 0, 0, 0},
      {"inverted height", {10, 10, 20, 5}, 0, 0, 0, 0},
      {"Left above a zero Right", {400, 0, 0, 0}, 0, 0, 0, 0},
      {"overflowing", {-2147483647 - 1, 0, 2147483647, 10}, 0, 0, 0, 0},
      {"above the bitmap cap", {0, 0, 20000, 20000}, 0, 0, 0, 0},
  };
  for (const CaptureRow& row : rows) {
    host.Movie() = FakeMovie();
    FakeMember& m = AddPicture(host.Movie().AddCast("Internal"), "pic", 4, 3);
    Call(20, {StringValue("pic"), IntValue(1),
              RectValue(row.rect.left, row.rect.top, row.rect.right, row.rect.bottom)});
    if (row.width == 0) {
      EXPECT_TRUE(m.SetMediaCalls().empty()) << row.what;
      continue;
    }
    ASSERT_EQ(m.SetMediaCalls().size(), 1u) << row.what;
    const Image got = Stored(m);
    ASSERT_EQ(got.width, row.width) << row.what;
    ASSERT_EQ(got.height, row.height) << row.what;
    Image want = got;
    for (int y = 0; y < row.height; ++y)
      for (int x = 0; x < row.width; ++x) {
        const uint32_t v = host.FScreen.Pixel32(int64_t(row.left) + x, int64_t(row.top) + y);
        want.at(x, y) = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      }
    EXPECT_TRUE(SameImage(want, got, true)) << row.what;
  }
}

TEST_F(EffectXtra, ScreenCaptureNeedsAMemberWithAnImage) {
  FakeMember& m = cast1->AddMember("pic");
  const int reads = host.FScreen.Reads;
  Call(20, {StringValue("pic"), IntValue(1), RectValue(0, 0, 0, 0)});
  EXPECT_TRUE(m.SetMediaCalls().empty());
  EXPECT_EQ(host.FScreen.Reads, reads);
}

TEST(ScreenSource, UnloadGoesBackToTheTestPattern) {
  ScreenHost host;
  ASSERT_EQ(OrvixXtraLoad(&host, "/tmp/OrvixGraphicEffect.x32"), 0);
  EXPECT_EQ(GetScreenSource()->Width(), 320);
  OrvixXtraUnload();
  EXPECT_EQ(GetScreenSource()->Width(), 1024);
  EXPECT_EQ(GetScreenSource()->Height(), 768);

  FakeHost plain;  // a host without a screen: the pattern stays
  ASSERT_EQ(OrvixXtraLoad(&plain, "/tmp/OrvixGraphicEffect.x32"), 0);
  EXPECT_EQ(GetScreenSource()->Width(), 1024);
  OrvixXtraUnload();
}

}  // namespace
