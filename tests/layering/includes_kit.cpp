#include "platform/dxlib/DXLib.h"
