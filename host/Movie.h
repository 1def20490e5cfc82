// The host's movie: cast libraries of numbered, named members, kept in
// memory and stored as a folder (README.md, "Movie folders", gives its
// layout).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Dib.h"
#include "moa/Moa.h"

namespace orvix::host {

class CastMember : public moa::ICastMember {
 public:
  CastMember(int castNumber, int number, std::string type, std::string name)
      : FCastNumber(castNumber), FNumber(number), FType(std::move(type)), FName(std::move(name)) {}

  int CastNumber() override { return FCastNumber; }
  int Number() override { return FNumber; }
  std::string Name() override { return FName; }
  void SetName(const std::string& name) override { FName = name; }
  std::string Type() override { return FType; }
  bool GetMedia(const std::string& mediaType, const std::string& form,
                std::vector<uint8_t>& data) override;
  bool SetMedia(const std::string& mediaType, const std::string& form,
                const std::vector<uint8_t>& data, uint32_t options) override;
  std::span<const uint8_t> LendMedia(const std::string& mediaType, const std::string& form) override;
  bool TakeMedia(const std::string& mediaType, const std::string& form, std::vector<uint8_t>&& data,
                 uint32_t options) override;

  bool IsBitmap() const { return FType == "bitmap"; }
  // The stored bytes: the packed DIB of a bitmap, the raw data of others.
  const std::vector<uint8_t>& Data() const { return FData; }
  const DibInfo& Image() const { return FImage; }
  // Takes a packed DIB as the image without SetMedia's bookkeeping; false
  // (member unchanged) when the DIB is refused.
  bool SetImage(std::vector<uint8_t> dib, std::string& error);
  void SetData(std::vector<uint8_t> data) { FData = std::move(data); }

  // The options of the last SetMedia that was accepted, and how many were.
  uint32_t LastMediaOptions() const { return FLastOptions; }
  int MediaSets() const { return FMediaSets; }

 private:
  int FCastNumber;
  int FNumber;
  std::string FType;
  std::string FName;
  std::vector<uint8_t> FData;
  DibInfo FImage;
  uint32_t FLastOptions = 0;
  int FMediaSets = 0;
};

class Cast : public moa::ICast {
 public:
  Cast(int number, std::string name) : FNumber(number), FName(std::move(name)) {}
  int Number() override { return FNumber; }
  std::string Name() override { return FName; }

  CastMember* Member(int number);
  CastMember* MemberByName(const std::string& name);
  // A new member numbered one past the highest so far.
  CastMember* AddMember(const std::string& type, const std::string& name);
  // A member of a given number; null when the number is taken or not positive.
  CastMember* AddMemberAt(int number, const std::string& type, const std::string& name);
  const std::vector<std::unique_ptr<CastMember>>& Members() const { return FMembers; }

 private:
  int FNumber;
  std::string FName;
  std::vector<std::unique_ptr<CastMember>> FMembers;  // in number order
};

class Movie : public moa::IMovie {
 public:
  // The movie a script starts with: one cast library, "Internal".
  static std::unique_ptr<Movie> NewDefault();

  moa::ICast* GetCast(int number) override { return Cast(number); }
  moa::ICast* GetCastByName(const std::string& name) override { return CastByName(name); }
  moa::ICastMember* GetCastMember(int castNumber, int memberNumber) override;
  moa::ICastMember* GetCastMemberByName(const std::string& name) override;

  orvix::host::Cast* Cast(int number);
  orvix::host::Cast* CastByName(const std::string& name);
  // A new cast library numbered one past the highest so far.
  orvix::host::Cast* AddCast(const std::string& name);
  orvix::host::Cast* AddCastAt(int number, const std::string& name);
  const std::vector<std::unique_ptr<orvix::host::Cast>>& Casts() const { return FCasts; }

  // Reads a movie folder; null with the reason in error when it is not one.
  static std::unique_ptr<Movie> Open(const std::string& dir, std::string& error);
  // Writes the movie into dir (made when missing, with its parents).
  bool Save(const std::string& dir, std::string& error) const;

 private:
  std::vector<std::unique_ptr<orvix::host::Cast>> FCasts;  // in number order
};

}  // namespace orvix::host
