// The build's extended type: the x87's long double where the processor has
// that unit, the software core elsewhere (extended_type.h of the folder the
// build picks), with the operations on its parts.
#pragma once

#include "extended_parts.h"
#include "extended_type.h"
