// The sprite, thumbnail and property page on the kit's side: clicks per
// recorder state on the virtual clock with the device commands they send, a
// strip that failed to load, the host's DC state around the drawings, and
// the registration data of the sprite and page classes.
#include <map>

#include "SoundRecFixture.h"
#include "soundrec/OrvixSoundRecSprite.h"
#include "soundrec/SoundRecResources.h"

namespace srtest {
namespace {

// A white 24-bit surface the way the host lends one.
struct Surface {
  Surface(int w, int h) : Bits(size_t((w * 3 + 3) / 4 * 4 * h), 0xFF) {
    S.width = w;
    S.height = h;
    S.rowBytes = (w * 3 + 3) / 4 * 4;
    S.bits = Bits.data();
  }
  uint32_t At(int x, int y) const {
    const uint8_t* p = Bits.data() + y * S.rowBytes + x * 3;
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  }
  std::vector<uint8_t> Bits;
  moa::DrawSurface S;
};

// The recorder with its resources bound, as the library's load binds them.
class SoundRecSprite : public SoundRec {
 protected:
  void SetUp() override {
    size_t n = 0;
    const RESOURCEENTRY* table = SoundRecResources(n);
    SetModuleResources(table, n);
    SoundRec::SetUp();
    MakeSprite();
  }
  void TearDown() override {
    SoundRec::TearDown();
    SetModuleResources(nullptr, 0);
  }
  moa::ISprite& S() { return *Sprite->AsSprite(); }
};

TEST_F(SoundRecSprite, TheStripIsTheResource) {
  ASSERT_TRUE(Rec->Buttons);
  EXPECT_EQ(Rec->Buttons->Width(), 192);
  EXPECT_EQ(Rec->Buttons->Height(), 32);
  EXPECT_EQ(Rec->Buttons->PixelFormat(), pf8bit);
}

struct ClickRow {
  const char* name;
  const char* before;  // commands run first: r record, s stop (and its 500 ms), p play
  int x;
  bool right;
  uint8_t state;
  const char* firstCommand;  // the first device command of the click, "" for none
};

TEST_F(SoundRecSprite, ClicksPerStateOnTheVirtualClock) {
  const ClickRow rows[] = {
      {"record from idle", "", 5, false, srRecording, "OPEN NEW TYPE WAVEAUDIO ALIAS"},
      {"right button records too", "", 5, true, srRecording, "OPEN NEW TYPE WAVEAUDIO ALIAS"},
      {"last column of record", "", 31, false, srRecording, "OPEN NEW TYPE WAVEAUDIO ALIAS"},
      {"stop a recording", "r", 40, false, srStopping, ""},
      {"stop with the right button", "r", 40, true, srStopping, ""},
      {"stop while stopping", "rS", 40, false, srStopping, ""},
      {"play a recording", "rs", 95, false, srPlaying, "open \""},
      {"stop playing", "rsp", 40, false, srIdle, "STOP "},
      {"play from the first column of play", "rs", 64, false, srPlaying, "open \""},
      {"past the buttons", "rs", 100, false, srIdle, ""},
      {"past the buttons while recording", "r", 100, true, srRecording, ""},
      {"record again while playing", "rsp", 5, false, srRecording, "STOP "},
  };
  for (const ClickRow& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    for (const char* c = row.before; *c; ++c) {
      switch (*c) {
        case 'r': Call("StartRecord"); Wait(1000); break;
        case 's': Call("Stop"); Wait(600); break;
        case 'S': Call("Stop"); break;
        case 'p': Call("Play"); Wait(100); break;
      }
    }
    TakeCommands();
    const uint8_t before = Rec->State;
    EXPECT_FALSE(S().SpriteMouseDown(row.right, row.x, 7));
    EXPECT_EQ(Rec->State, before);  // a press alone does nothing
    EXPECT_FALSE(S().SpriteMouseUp(row.right, row.x, 7));
    EXPECT_EQ(Rec->State, row.state);
    const std::vector<std::string> sent = TakeCommands();
    if (*row.firstCommand == 0) {
      EXPECT_TRUE(sent.empty()) << sent.front();
    } else {
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.front().rfind(row.firstCommand, 0), 0u) << sent.front();
    }
  }
}

TEST_F(SoundRecSprite, AReleaseOutsideDoesNothing) {
  EXPECT_FALSE(S().SpriteMouseDown(false, 5, 5));
  EXPECT_FALSE(S().SpriteMouseUpOutside(false, 5, 5));
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(SoundRecSprite, ARecordingStartedByClickEndsAtTheLimitWithItsEvent) {
  Set("RecordTimeLimit", Int(1500));
  S().SpriteMouseUp(true, 12, 30);
  Wait(1499);
  EXPECT_TRUE(Sink.Events.empty());
  Wait(1);
  ASSERT_EQ(Sink.Events.size(), 1u);
  EXPECT_EQ(Sink.Events[0].Handler, "RecordFinished");
  EXPECT_EQ(Sink.Events[0].Args[0].integer, 1500);
  EXPECT_EQ(Rec->State, srStopping);
}

TEST_F(SoundRecSprite, AStripThatDidNotLoadDrawsNothingAndIgnoresClicks) {
  for (int width : {0, 5}) {
    SCOPED_TRACE(width);
    Rec->Buttons = std::make_unique<TBitmap>();
    if (width) Rec->Buttons->SetSize(width, 32);
    Surface s(96, 32);
    const int32_t rect[4] = {0, 0, 96, 32};
    EXPECT_TRUE(S().DrawSprite(s.S, rect));
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 96; ++x) ASSERT_EQ(s.At(x, y), 0xFFFFFFu) << x << "," << y;
    for (int x : {0, 5, 40, 95}) EXPECT_FALSE(S().SpriteMouseUp(false, x, 3));
    EXPECT_EQ(Rec->State, srIdle);
    EXPECT_TRUE(TakeCommands().empty());
  }
}

TEST_F(SoundRecSprite, DrawingLeavesTheHostsDcAsItWas) {
  Surface s(120, 90);
  s.S.textColor = RGB(1, 2, 3);
  s.S.bkColor = RGB(4, 5, 6);
  s.S.bkMode = 2;
  const int32_t rect[4] = {0, 0, 120, 90};
  ASSERT_TRUE(Rec->DrawCastThumbnail(s.S, rect));
  EXPECT_EQ(s.S.textColor, RGB(1, 2, 3));
  EXPECT_EQ(s.S.bkColor, RGB(4, 5, 6));
  EXPECT_EQ(s.S.bkMode, 2);
  EXPECT_TRUE(s.S.objectsKept);
  // In the opaque mode the name's cells take the DC's background colour.
  const int x0 = (120 - 30) / 2, y0 = (90 - 8) / 2;
  EXPECT_EQ(s.At(x0 + 5, y0), RGB(4, 5, 6));       // the blank column of the first cell
  EXPECT_EQ(s.At(x0, y0 + 1), RGB(250, 250, 250));  // 'O''s left stroke
  Surface b(96, 32);
  b.S.textColor = RGB(7, 8, 9);
  ASSERT_TRUE(S().DrawSprite(b.S, rect));
  EXPECT_EQ(b.S.textColor, RGB(7, 8, 9));
  EXPECT_TRUE(b.S.objectsKept);
}

TEST_F(SoundRecSprite, ASurfaceThatCannotBeDrawnOnIsRefused) {
  Surface s(10, 10);
  const int32_t rect[4] = {0, 0, 10, 10};
  moa::DrawSurface bad = s.S;
  bad.rowBytes = 29;  // less than ten pixels of three bytes
  EXPECT_FALSE(S().DrawSprite(bad, rect));
  bad = s.S;
  bad.bits = nullptr;
  EXPECT_FALSE(Rec->DrawCastThumbnail(bad, rect));
  EXPECT_FALSE(S().DrawSprite(s.S, nullptr));
}

TEST_F(SoundRecSprite, WithoutTheThumbnailPictureOnlyTheNameIsDrawn) {
  SetModuleResources(nullptr, 0);
  Surface s(80, 60);
  const int32_t rect[4] = {0, 0, 80, 60};
  ASSERT_TRUE(Rec->DrawCastThumbnail(s.S, rect));
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const uint32_t c = s.At(x, y);
      ASSERT_TRUE(c == 0xFFFFFFu || c == RGB(250, 250, 250)) << x << "," << y;
      inked += c != 0xFFFFFFu;
    }
  EXPECT_GT(inked, 20);
}

TEST(SoundRecClasses, SpriteAndPageRegistrationData) {
  moa::ClassRegistration sprite, page;
  DXResetClassTable();
  DXRegisterAssetClass(TOrvixSoundRec::Record(), "{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
  DXRegisterSpriteClass(TOrvixSoundRecSprite::Record(), "{4D131342-F317-4CC1-A32D-BB3D181585DE}");
  DXRegisterPropertyPageClass(TDXSoundRecProperties::Record(), "{AA4150D7-65FB-48BA-894B-19DE7E386328}");
  DXRegistrationEntries(&TOrvixSoundRecSprite::Record()->Class, sprite);
  DXRegistrationEntries(&TDXSoundRecProperties::Record()->Class, page);
  ASSERT_EQ(DXClassTable().size(), 3u);
  EXPECT_STREQ(DXClassTable()[1].Record->Kind, "sprite");
  EXPECT_STREQ(DXClassTable()[2].Record->Kind, "propertypage");
  DXResetClassTable();
  std::map<std::string, std::string> s(sprite.entries.begin(), sprite.entries.end());
  std::map<std::string, std::string> p(page.entries.begin(), page.entries.end());
  EXPECT_EQ(s, (std::map<std::string, std::string>{{"spriteCaps", "0"}}));
  EXPECT_EQ(p, (std::map<std::string, std::string>{{"assetSymbol", "OrvixSoundRec"}, {"comment", "SoundRec"}}));
}

}  // namespace
}  // namespace srtest
