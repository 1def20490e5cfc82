#include "common/CastLookup.h"

TLookupResult FindCastMember(const IDXMovie& movie, const IDXValue& castName,
                             const IDXValue& castMemberName, std::unique_ptr<IDXCastMember>& member) {
  int castNumber = 1;
  if (castName.ValueType() == moa::kInteger) {
    castNumber = castName.AsInteger() < 1 ? 1 : castName.AsInteger();
  } else {
    const std::string name = castName.AsString();
    std::unique_ptr<IDXCast> cast = name.empty() ? movie.GetCast(1) : movie.GetCastByName(name);
    if (!cast) return TLookupResult::NoCast;
    castNumber = cast->Number();
  }
  if (castMemberName.ValueType() == moa::kInteger)
    member = movie.GetCastMember(castNumber, castMemberName.AsInteger());
  else
    member = movie.GetCastMemberByName(castMemberName.AsString());
  return member ? TLookupResult::Found : TLookupResult::NoMember;
}
