#include "host/leak_suppressions.h"
