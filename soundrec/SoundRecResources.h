// The sound recorder's bitmap resources (101 the cast thumbnail, 102 the
// button strip), drawn at build time by soundrec/res/make_soundrec_bitmaps.
#pragma once

#include <cstddef>

#include "platform/win/Windows.h"

const RESOURCEENTRY* SoundRecResources(size_t& count);
