// The extended type where the processor has no x87 unit: the software core.
#pragma once

#include "soft_extended.h"

namespace taskio {

using Extended = SoftExtended;

}  // namespace taskio
