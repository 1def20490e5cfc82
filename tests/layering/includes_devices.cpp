#include "host/devices/Devices.h"
