#include "host/Host.h"
