// The large lists of the schools programs, zero at start and never in the
// executable's file.
#include "schools_numbers.h"

namespace schools {

std::uint8_t SchoolNumbers::digitArena[arenaSize];
SchoolNumbers::DistinctNumber SchoolNumbers::distinctNumbers[listSlots + 1];
SchoolNumbers::Slot SchoolNumbers::slots[listSlots + 1];
std::int16_t SchoolNumbers::numberTable[maxBuckets];

}  // namespace schools
