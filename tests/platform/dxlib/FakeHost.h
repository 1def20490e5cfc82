// An in-memory host for unit tests of the kit and of the Xtras: a movie of
// cast libraries (by number and by name) holding members (by number and by
// name) whose "Image" media are packed DIBs, a message window that keeps its
// lines, and a record of every SetMedia call.
//
//   FakeHost host;
//   FakeCast& cast = host.Movie().AddCast("Internal");       // cast 1
//   TBitmap bmp; ...; cast.AddImageMember("pic", bmp);       // member 1
//   FakeHostScope scope(host);                               // DXHost() is &host
//   ... call the Xtra ...
//   host.Movie().Member(1, 1)->SetMediaCalls()               // what came back
//   auto result = host.Movie().Member(1, 1)->ImageBitmap();  // as a TBitmap
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dxlib/DXLib.h"
#include "moa/Moa.h"
#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Graphics.h"

namespace fakehost {

struct SetMediaCall {
  std::string MediaType;
  std::string Form;
  std::vector<uint8_t> Data;
  uint32_t Options = 0;
};

class FakeMember : public moa::ICastMember {
 public:
  FakeMember(int castNumber, int number, std::string name)
      : FCastNumber(castNumber), FNumber(number), FName(std::move(name)) {}

  // moa::ICastMember
  int CastNumber() override { return FCastNumber; }
  int Number() override { return FNumber; }
  std::string Name() override { return FName; }
  void SetName(const std::string& name) override { FName = name; }
  std::string Type() override { return FType; }
  bool GetMedia(const std::string& mediaType, const std::string& form,
                std::vector<uint8_t>& data) override {
    ++FGetMediaCount;
    if (mediaType != "Image" || form != "winDIB" || !FHasImage) return false;
    data = FImage;
    return true;
  }
  std::span<const uint8_t> LendMedia(const std::string& mediaType, const std::string& form) override {
    if (!FLends || mediaType != "Image" || form != "winDIB" || !FHasImage) return {};
    return FImage;
  }
  bool SetMedia(const std::string& mediaType, const std::string& form,
                const std::vector<uint8_t>& data, uint32_t options) override {
    FSetMediaCalls.push_back(SetMediaCall{mediaType, form, data, options});
    if (FRefuseImages || mediaType != "Image" || form != "winDIB") return false;
    FImage = data;
    FHasImage = true;
    return true;
  }

  // Test side.
  void SetType(const std::string& type) { FType = type; }
  // Any bytes, damaged ones too: the member hands them out as they are.
  void SetImageDIB(std::vector<uint8_t> dib) {
    FImage = std::move(dib);
    FHasImage = true;
  }
  void SetImage(TBitmap& bitmap) { SetImageDIB(WriteDIB(bitmap)); }
  void ClearImage() {
    FImage.clear();
    FHasImage = false;
  }
  bool HasImage() const { return FHasImage; }
  const std::vector<uint8_t>& ImageDIB() const { return FImage; }
  // The stored image read back into a bitmap (null when there is none).
  std::unique_ptr<TBitmap> ImageBitmap() const {
    if (!FHasImage) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    ReadDIB(FImage, *bitmap);
    return bitmap;
  }
  // The bit count in the stored DIB's header (0 when there is none).
  int ImageBitCount() const {
    if (!FHasImage || FImage.size() < 16) return 0;
    const size_t at = FImage[0] == 12 ? 10 : 14;  // core header or info header
    return FImage[at] | FImage[at + 1] << 8;
  }
  // SetMedia answers false from now on (and keeps the image as it was).
  void SetRefuseImages(bool refuse) { FRefuseImages = refuse; }
  // LendMedia lends the stored image from now on (by default it lends
  // nothing and callers copy it with GetMedia).
  void SetLends(bool lends) { FLends = lends; }
  const std::vector<SetMediaCall>& SetMediaCalls() const { return FSetMediaCalls; }
  int GetMediaCount() const { return FGetMediaCount; }

 private:
  int FCastNumber;
  int FNumber;
  std::string FName;
  std::string FType = "bitmap";
  std::vector<uint8_t> FImage;
  bool FHasImage = false;
  bool FRefuseImages = false;
  bool FLends = false;
  std::vector<SetMediaCall> FSetMediaCalls;
  int FGetMediaCount = 0;
};

class FakeCast : public moa::ICast {
 public:
  FakeCast(int number, std::string name) : FNumber(number), FName(std::move(name)) {}

  int Number() override { return FNumber; }
  std::string Name() override { return FName; }

  // A member at the given number (0: the next free one); an existing member
  // of that number is replaced.
  FakeMember& AddMember(const std::string& name, int number = 0) {
    if (number <= 0) {
      number = 1;
      for (auto& m : FMembers) number = std::max(number, m->Number() + 1);
    }
    for (auto& m : FMembers) {
      if (m->Number() == number) {
        m = std::make_unique<FakeMember>(FNumber, number, name);
        return *m;
      }
    }
    FMembers.push_back(std::make_unique<FakeMember>(FNumber, number, name));
    return *FMembers.back();
  }
  // A bitmap member whose image is the bitmap packed as a DIB at its depth.
  FakeMember& AddImageMember(const std::string& name, TBitmap& bitmap, int number = 0) {
    FakeMember& m = AddMember(name, number);
    m.SetImage(bitmap);
    return m;
  }
  FakeMember* Member(int number) {
    for (auto& m : FMembers)
      if (m->Number() == number) return m.get();
    return nullptr;
  }
  FakeMember* MemberByName(const std::string& name) {
    for (auto& m : FMembers)
      if (m->Name() == name) return m.get();
    return nullptr;
  }
  const std::vector<std::unique_ptr<FakeMember>>& Members() const { return FMembers; }

 private:
  int FNumber;
  std::string FName;
  std::vector<std::unique_ptr<FakeMember>> FMembers;
};

class FakeMovie : public moa::IMovie {
 public:
  // moa::IMovie
  moa::ICast* GetCast(int number) override { return Cast(number); }
  moa::ICast* GetCastByName(const std::string& name) override {
    for (auto& c : FCasts)
      if (c->Name() == name) return c.get();
    return nullptr;
  }
  moa::ICastMember* GetCastMember(int castNumber, int memberNumber) override {
    return Member(castNumber, memberNumber);
  }
  // The first member of that name, casts in number order.
  moa::ICastMember* GetCastMemberByName(const std::string& name) override {
    for (auto& c : FCasts)
      if (FakeMember* m = c->MemberByName(name)) return m;
    return nullptr;
  }

  // Test side. Casts are numbered 1, 2, ... in the order they are added.
  FakeCast& AddCast(const std::string& name) {
    FCasts.push_back(std::make_unique<FakeCast>(int(FCasts.size()) + 1, name));
    return *FCasts.back();
  }
  FakeCast* Cast(int number) {
    if (number < 1 || number > int(FCasts.size())) return nullptr;
    return FCasts[size_t(number - 1)].get();
  }
  FakeMember* Member(int castNumber, int memberNumber) {
    FakeCast* c = Cast(castNumber);
    return c ? c->Member(memberNumber) : nullptr;
  }

 private:
  std::vector<std::unique_ptr<FakeCast>> FCasts;
};

class FakeHost : public moa::IHost {
 public:
  // moa::IHost
  moa::IMovie* ActiveMovie() override { return FMovieOpen ? &FMovie : nullptr; }
  bool IsAuthoring() override { return FAuthoring; }
  void PrintMessage(const std::string& line) override { FMessages.push_back(line); }
  int AnswerDialog(const std::string& text, int buttons) override {
    FDialogs.push_back(text);
    (void)buttons;
    return FDialogAnswer;
  }

  // Test side.
  FakeMovie& Movie() { return FMovie; }
  void SetMovieOpen(bool open) { FMovieOpen = open; }
  void SetAuthoring(bool authoring) { FAuthoring = authoring; }
  const std::vector<std::string>& Messages() const { return FMessages; }
  void SetDialogAnswer(int answer) { FDialogAnswer = answer; }
  const std::vector<std::string>& Dialogs() const { return FDialogs; }

 private:
  FakeMovie FMovie;
  bool FMovieOpen = true;
  bool FAuthoring = false;
  std::vector<std::string> FMessages;
  int FDialogAnswer = 1;
  std::vector<std::string> FDialogs;
};

// Makes the host the kit's host for the scope's lifetime.
class FakeHostScope {
 public:
  explicit FakeHostScope(moa::IHost& host, const std::string& ownPath = "/tmp/Fake.x32") {
    DXSetHost(&host, ownPath);
  }
  ~FakeHostScope() { DXSetHost(nullptr, ""); }
  FakeHostScope(const FakeHostScope&) = delete;
  FakeHostScope& operator=(const FakeHostScope&) = delete;
};

// Host values for script arguments.
inline moa::Value IntValue(int64_t v) {
  moa::Value value;
  value.kind = moa::kInteger;
  value.integer = v;
  return value;
}
inline moa::Value FloatValue(double v) {
  moa::Value value;
  value.kind = moa::kFloat;
  value.real = v;
  return value;
}
inline moa::Value StringValue(const std::string& s) {
  moa::Value value;
  value.kind = moa::kString;
  value.text = s;
  return value;
}
inline moa::Value SymbolValue(const std::string& s) {
  moa::Value value;
  value.kind = moa::kSymbol;
  value.text = s;
  return value;
}
inline moa::Value ColorValue(uint32_t rgb) {
  moa::Value value;
  value.kind = moa::kColor;
  value.color = rgb;
  return value;
}
inline moa::Value RectValue(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  moa::Value value;
  value.kind = moa::kRect;
  value.rect[0] = left;
  value.rect[1] = top;
  value.rect[2] = right;
  value.rect[3] = bottom;
  return value;
}
inline moa::Value PointValue(int32_t x, int32_t y) {
  moa::Value value;
  value.kind = moa::kPoint;
  value.point[0] = x;
  value.point[1] = y;
  return value;
}

}  // namespace fakehost
