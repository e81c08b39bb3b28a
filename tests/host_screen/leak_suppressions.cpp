#include "host/window/leak_suppressions.h"
