// The cast library and member lookup that the image Xtras' script methods
// share: CastName picks the cast library, CastMemberName the member.
#pragma once

#include <memory>

#include "platform/dxlib/DXLib.h"

enum class TLookupResult { Found, NoCast, NoMember };

// An integer CastName is the cast number itself (below 1 counts as 1) and no
// cast library is fetched; any other value is a name (the empty text means
// cast library 1). An integer CastMemberName is a member number in that cast;
// any other value is a member name searched in the whole movie.
TLookupResult FindCastMember(const IDXMovie& movie, const IDXValue& castName,
                             const IDXValue& castMemberName, std::unique_ptr<IDXCastMember>& member);
