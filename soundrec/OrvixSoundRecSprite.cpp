#include "OrvixSoundRecSprite.h"

#include <memory>

#include "OrvixSoundRec.h"
#include "platform/vcl/Graphics.h"

namespace {

// The strip holds six cells side by side: the three buttons at rest, then
// the same three in their active look half the strip's width further on.
constexpr int kCells = 6;

}  // namespace

// ---- the sprite ----------------------------------------------------------------

TOrvixSoundRecSprite::TOrvixSoundRecSprite() {
  if (TOrvixSoundRec* rec = SoundRec()) rec->Sprite = this;
}

TOrvixSoundRecSprite::~TOrvixSoundRecSprite() {
  // Events go only to a sprite that still exists. The link does not move
  // back to an earlier sprite: the asset does not know its other sprites.
  if (TOrvixSoundRec* rec = SoundRec(); rec && rec->Sprite == this) rec->Sprite = nullptr;
}

TOrvixSoundRec* TOrvixSoundRecSprite::SoundRec() const {
  return dynamic_cast<TOrvixSoundRec*>(Asset());
}

const TDXSpriteClassRecord* TOrvixSoundRecSprite::Record() {
  static const TDXSpriteClassRecord record{
      {"TOrvixSoundRecSprite", "sprite", []() -> TDXClass* { return new TOrvixSoundRecSprite(); }, nullptr},
      &TOrvixSoundRecSprite::GetCaps};
  return &record;
}

// No offscreen drawing: the sprite paints straight into the host's DC.
void TOrvixSoundRecSprite::GetCaps(uint8_t& caps) { caps = 0; }

void TOrvixSoundRecSprite::CallFunction(TDXSymbol function, IDXArgList& args, bool& handled,
                                        IDXValue& result) {
  TDXSprite::CallFunction(function, args, handled, result);
  if (TOrvixSoundRec* rec = SoundRec()) rec->CallFunction(function, args, handled, result);
}

// The buttons at their own size at the top left of r, whatever r's size;
// the rest of r stays as the host painted it.
void TOrvixSoundRecSprite::Draw(HDC dc, const RECT& r) {
  TOrvixSoundRec* rec = SoundRec();
  if (!rec || !rec->Buttons) return;
  TBitmap& strip = *rec->Buttons;
  const int w = strip.Width(), h = strip.Height();
  // A strip that did not load has no cells to draw.
  if (w < kCells) return;
  const int cell = w / kCells, half = w / 2;
  const uint8_t state = rec->State;
  HDC src = strip.Canvas()->Handle();
  BitBlt(dc, r.left, r.top, cell, h, src, state == srRecording ? half : 0, 0, SRCCOPY);
  BitBlt(dc, r.left + cell, r.top, cell, h, src,
         state == srIdle || state == srStopping ? cell + half : cell, 0, SRCCOPY);
  BitBlt(dc, r.left + 2 * cell, r.top, cell, h, src, state == srPlaying ? 2 * cell + half : 2 * cell, 0,
         SRCCOPY);
}

// Either button acts; y is not looked at and handled stays as the kit set it.
void TOrvixSoundRecSprite::MouseUp(bool, int x, int, bool&) {
  TOrvixSoundRec* rec = SoundRec();
  if (!rec || !rec->Buttons) return;
  const int cell = rec->Buttons->Width() / kCells;
  if (cell == 0) return;
  switch (x / cell) {
    case 0: rec->StartRecord(); break;
    case 1: rec->StopAll(); break;
    case 2: rec->Play(); break;
    default: break;
  }
}

// ---- the cast thumbnail --------------------------------------------------------------

// The picture fills r counted inclusively (one pixel wider and higher than
// r's exclusive extent), with the name over it. The host's DC gets its text
// colour back.
void TOrvixSoundRec::DrawThumbnail(HDC dc, const RECT& r) {
  auto picture = std::make_unique<TBitmap>();
  picture->SetHandle(LoadBitmap(HInstance(), MAKEINTRESOURCE(101)));
  StretchBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, picture->Canvas()->Handle(), 0,
             0, picture->Width(), picture->Height(), SRCCOPY);
  const COLORREF previous = SetTextColor(dc, RGB(250, 250, 250));
  RECT text = r;
  DrawText(dc, "Orvix", 5, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  SetTextColor(dc, previous);
}

// ---- the property page -----------------------------------------------------------------

TDXSoundRecProperties::TDXSoundRecProperties() : TDXPropertyPage(Record()) {}

const TDXPropertyPageClassRecord* TDXSoundRecProperties::Record() {
  static const TDXPropertyPageClassRecord record{
      {"TDXSoundRecProperties", "propertypage", []() -> TDXClass* { return new TDXSoundRecProperties(); },
       nullptr},
      &TDXSoundRecProperties::GetPageInfo};
  return &record;
}

void TDXSoundRecProperties::GetPageInfo(TDXPropertyPageInfo& info) {
  info.AssetClass = TOrvixSoundRec::Record();
  info.Comment = "SoundRec";
}

// The page offers 1 as the smallest volume although the properties take 0.
void TDXSoundRecProperties::DescribeProperties() {
  TDXPropertyPage::DescribeProperties();
  AddStringChoice("AudioChannel", "channels", "\"mono\",\"stereo\"", false);
  AddStringChoice("AudioFrequency", "Frequency", "\"8000\",\"11025\",\"22050\",\"44100\"", false);
  AddStringChoice("AudioResolution", "resolution", "\"8 bits\",\"16 bits\"", false);
  AddIntegerRange("LeftVolume", "volume of the left channel", 1, 100, 1, false);
  AddIntegerRange("RightVolume", "volume of the right channel", 1, 100, 1, false);
  AddInteger("RecordTimeLimit", "Max duration of the record (in milliseconds)", false);
}
