/*
 * Instantiates the algorithm template with Extended, so callers of numberTextOfBits need only
 * number_text.h.
 */
#include "number_text.h"

#include "extended.h"
#include "number_text_algorithm.h"

namespace taskio {

NumberText numberTextOfBits(std::uint64_t bits, std::int32_t width, std::int32_t decimals) {
    return numberTextIn<Extended>(bits, width, decimals);
}

}  // namespace taskio
