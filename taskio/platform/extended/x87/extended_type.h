// The extended type where the processor has an x87 unit: long double itself.
#pragma once

#include "long_double_layout.h"

namespace taskio {

using Extended = long double;

}  // namespace taskio
