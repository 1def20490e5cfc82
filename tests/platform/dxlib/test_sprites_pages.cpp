// The kit's sprite and property-page side: the host's surface as a DC of
// the Xtra's platform and what the kit reports of that DC afterwards, mouse
// events and their handled flag, exceptions at the boundary, and the
// property description built from a page's descriptions.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "platform/dxlib/DXAsset.h"

namespace {

enum class Misdeed { None, TextColour, OtherBitmap, DeleteCanvas, Throw };
Misdeed gMisdeed = Misdeed::None;
std::vector<std::string> gMouse;

class ProbeSprite : public TDXSprite {
 public:
  void Draw(HDC dc, const RECT& r) override {
    // A red pixel at the rectangle's corner shows the drawing arrived.
    SetPixel(dc, r.left, r.top, RGB(255, 0, 0));
    switch (gMisdeed) {
      case Misdeed::None: break;
      case Misdeed::TextColour:
        SetTextColor(dc, RGB(9, 9, 9));
        SetBkMode(dc, OPAQUE);
        break;
      case Misdeed::OtherBitmap: {
        BITMAPINFO bmi{};
        bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        FOther = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
        SelectObject(dc, FOther);
        break;
      }
      case Misdeed::DeleteCanvas: {
        HGDIOBJ canvas = SelectObject(dc, nullptr);
        DeleteObject(canvas);
        break;
      }
      case Misdeed::Throw: throw std::runtime_error("drawing failed");
    }
  }
  ~ProbeSprite() override {
    if (FOther) DeleteObject(FOther);
  }
  void MouseDown(bool right, int x, int y, bool&) override { Log("down", right, x, y); }
  void MouseUp(bool right, int x, int y, bool& handled) override {
    Log("up", right, x, y);
    handled = x > 10;
    if (y < 0) throw std::runtime_error("no");
  }
  void MouseUpOutside(bool right, int x, int y, bool&) override { Log("outside", right, x, y); }

 private:
  static void Log(const char* what, bool right, int x, int y) {
    gMouse.push_back(std::string(what) + (right ? " right " : " left ") + std::to_string(x) + "," +
                     std::to_string(y));
  }
  HBITMAP FOther = nullptr;
};

const TDXSpriteClassRecord* SpriteRecord() {
  static const TDXSpriteClassRecord r{{"ProbeSprite", "sprite", []() -> TDXClass* { return new ProbeSprite(); },
                                       nullptr},
                                      [](uint8_t& caps) { caps = DXSpriteCapsOffscreen; }};
  return &r;
}

void ProbeAssetInfo(TDXAssetInfo& info) {
  info.SymbolString = "Probe";
  info.SpriteClass = &SpriteRecord()->Class;
}

const TDXAssetClassRecord* AssetRecord() {
  static const TDXAssetClassRecord r{{"ProbeAsset", "asset", nullptr, nullptr}, &ProbeAssetInfo, nullptr};
  return &r;
}

class ProbeAsset : public TDXAsset {
 public:
  ProbeAsset() : TDXAsset(AssetRecord()) {}
  void DrawThumbnail(HDC dc, const RECT& r) override {
    const COLORREF previous = SetTextColor(dc, RGB(1, 1, 1));
    RECT t = r;
    DrawText(dc, "P", 1, &t, DT_SINGLELINE);
    SetTextColor(dc, previous);
  }
};

struct Surface {
  Surface(int w, int h, int pad = 0) : Row((w * 3 + 3) / 4 * 4 + pad), Bits(size_t(Row * h), 0xEE) {
    S.width = w;
    S.height = h;
    S.rowBytes = Row;
    S.bits = Bits.data();
  }
  uint32_t At(int x, int y) const {
    const uint8_t* p = Bits.data() + y * Row + x * 3;
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  }
  int Row;
  std::vector<uint8_t> Bits;
  moa::DrawSurface S;
};

class KitSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    gMisdeed = Misdeed::None;
    gMouse.clear();
    obj.reset(asset.NewSprite(nullptr));
    ASSERT_NE(obj, nullptr);
    sprite = obj->AsSprite();
    ASSERT_NE(sprite, nullptr);
  }
  ProbeAsset asset;
  std::unique_ptr<moa::IObject> obj;
  moa::ISprite* sprite = nullptr;
};

TEST_F(KitSprites, TheSurfaceComesBackWithItsPixelsAndTheDcState) {
  struct Row {
    Misdeed misdeed;
    bool drawn;
    bool kept;
    uint32_t text;
    int mode;
    bool red;
  };
  const Row rows[] = {
      {Misdeed::None, true, true, RGB(3, 4, 5), 1, true},
      {Misdeed::TextColour, true, true, RGB(9, 9, 9), 2, true},
      {Misdeed::OtherBitmap, true, false, RGB(3, 4, 5), 1, true},
      {Misdeed::DeleteCanvas, true, false, RGB(3, 4, 5), 1, false},
      {Misdeed::Throw, false, true, RGB(3, 4, 5), 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.misdeed));
    gMisdeed = r.misdeed;
    Surface s(7, 5, 8);  // rows with more padding than the DIB's
    s.S.textColor = RGB(3, 4, 5);
    const int32_t rect[4] = {2, 1, 7, 5};
    EXPECT_EQ(sprite->DrawSprite(s.S, rect), r.drawn);
    if (!r.drawn) {
      EXPECT_EQ(s.At(2, 1), 0xEEEEEEu);  // nothing handed back
      continue;
    }
    EXPECT_EQ(s.S.objectsKept, r.kept);
    EXPECT_EQ(s.S.textColor, r.text);
    EXPECT_EQ(s.S.bkMode, r.mode);
    EXPECT_EQ(s.At(2, 1), r.red ? RGB(255, 0, 0) : 0xEEEEEEu);
    EXPECT_EQ(s.At(0, 0), 0xEEEEEEu);
    EXPECT_EQ(s.Bits[size_t(s.Row - 1)], 0xEE);  // the host's padding is not touched
  }
}

TEST_F(KitSprites, ThumbnailsDrawThroughTheSameDc) {
  Surface s(12, 8);
  const int32_t rect[4] = {0, 0, 12, 8};
  ASSERT_TRUE(asset.DrawCastThumbnail(s.S, rect));
  EXPECT_EQ(s.S.textColor, 0u);
  EXPECT_TRUE(s.S.objectsKept);
  EXPECT_EQ(s.At(0, 0), RGB(1, 1, 1));  // 'P' starts in its cell's corner
  Surface none(0, 8);
  EXPECT_FALSE(asset.DrawCastThumbnail(none.S, rect));
}

TEST_F(KitSprites, MouseEventsAndTheirHandledFlag) {
  EXPECT_FALSE(sprite->SpriteMouseDown(true, 3, 4));
  EXPECT_FALSE(sprite->SpriteMouseUp(false, 3, 4));
  EXPECT_TRUE(sprite->SpriteMouseUp(false, 30, 4));
  EXPECT_FALSE(sprite->SpriteMouseUp(false, 30, -1));  // an exception clears it
  EXPECT_FALSE(sprite->SpriteMouseUpOutside(true, -5, 99));
  EXPECT_EQ(gMouse, (std::vector<std::string>{"down right 3,4", "up left 3,4", "up left 30,4", "up left 30,-1",
                                               "outside right -5,99"}));
}

TEST(KitSpriteClasses, CapsAreRegistered) {
  moa::ClassRegistration reg;
  DXResetClassTable();
  DXRegisterSpriteClass(SpriteRecord(), "{11111111-2222-3333-4444-555555555555}");
  DXRegistrationEntries(&SpriteRecord()->Class, reg);
  DXResetClassTable();
  ASSERT_EQ(reg.entries.size(), 1u);
  EXPECT_EQ(reg.entries[0], (std::pair<std::string, std::string>{"spriteCaps", "1"}));
}

// ---- property pages -------------------------------------------------------------------

class ProbePage : public TDXPropertyPage {
 public:
  static const TDXPropertyPageClassRecord* Record() {
    static const TDXPropertyPageClassRecord r{
        {"ProbePage", "propertypage", []() -> TDXClass* { return new ProbePage(); }, nullptr},
        [](TDXPropertyPageInfo& info) {
          info.AssetClass = AssetRecord();
          info.Comment = "probe";
        }};
    return &r;
  }
  ProbePage() : TDXPropertyPage(Record()) {}
  void DescribeProperties() override {
    AddStringChoice("A", "choices", Choices, true);
    AddInteger("B", "", false);
    if (Fail) throw std::runtime_error("no");
  }
  std::string Choices;
  bool Fail = false;
};

std::vector<std::string> Texts(const moa::Value& list) {
  std::vector<std::string> t;
  for (const moa::Value& v : list.list) t.push_back(v.text);
  return t;
}

const moa::Value& Field(const moa::Value& props, const std::string& key) {
  for (const auto& [k, v] : props.props)
    if (k.kind == moa::kSymbol && k.text == key) return v;
  throw std::runtime_error("no field " + key);
}

TEST(KitPropertyPages, ChoiceTextsBecomeLists) {
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"\"mono\",\"stereo\"", {"mono", "stereo"}},
      {" \"a b\" , \"c,d\" ,\"\"", {"a b", "c,d", ""}},
      {"bare, words ,x", {"bare", "words", "x"}},
      {"", {}},
      {"\"unclosed", {"unclosed"}},
  };
  for (const auto& [text, want] : rows) {
    SCOPED_TRACE(text);
    ProbePage page;
    page.Choices = text;
    moa::Value d;
    ASSERT_TRUE(page.AsPropertyPage()->Describe(d));
    const moa::Value& props = Field(d, "properties");
    ASSERT_EQ(props.list.size(), 2u);
    EXPECT_EQ(Texts(Field(props.list[0], "choices")), want);
  }
}

TEST(KitPropertyPages, TheDescriptionInOrder) {
  ProbePage page;
  page.Choices = "\"x\"";
  moa::Value d;
  ASSERT_TRUE(page.Describe(d));
  // Asked twice, the page describes its properties once each time.
  ASSERT_TRUE(page.Describe(d));
  ASSERT_EQ(d.kind, moa::kPropList);
  ASSERT_EQ(d.props.size(), 3u);
  EXPECT_EQ(d.props[0].first.text, "name");
  EXPECT_EQ(d.props[0].second.kind, moa::kSymbol);
  EXPECT_EQ(d.props[0].second.text, "ProbePropPage");
  EXPECT_EQ(Field(d, "comment").text, "probe");
  const moa::Value& props = Field(d, "properties");
  ASSERT_EQ(props.list.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : props.list[1].props) keys.push_back(k.text);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "format", "comment", "readOnly"}));
  EXPECT_EQ(Field(props.list[0], "readOnly").integer, 1);
  EXPECT_EQ(Field(props.list[1], "format").text, "integer");
  EXPECT_EQ(Field(props.list[0], "format").text, "string");
  page.Fail = true;
  moa::Value untouched;
  EXPECT_FALSE(page.Describe(untouched));
  EXPECT_EQ(untouched.kind, moa::kVoid);
  moa::ClassRegistration reg;
  DXResetClassTable();
  DXRegisterPropertyPageClass(ProbePage::Record(), "{11111111-2222-3333-4444-555555555556}");
  DXRegistrationEntries(&ProbePage::Record()->Class, reg);
  DXResetClassTable();
  EXPECT_EQ(reg.entries, (std::vector<std::pair<std::string, std::string>>{{"assetSymbol", "Probe"},
                                                                          {"comment", "probe"}}));
}

}  // namespace
