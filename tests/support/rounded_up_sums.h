// The sums from 0 to 32767 whose root's default text has a mantissa one unit
// of its last digit above the correctly rounded one: the rounding allowance
// lifts the remainder past one half. Every other sum's mantissa is the
// correctly rounded one.
#pragma once

#include <set>

namespace testing_support {

inline const std::set<int> roundedUpSums = {93,   113,  1017,  1442,  2762,  3001,  5252,  8258,  8277,
                                            8612, 9169, 12842, 16993, 21008, 25233, 25517, 26563, 28746};

}  // namespace testing_support
