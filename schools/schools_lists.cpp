// The large lists of the schools programs, zero at start and never in the
// executable's file, and the seed of each run's keys.
#include "schools_numbers.h"

#include "platform.h"

namespace schools {

std::uint8_t DistinctNumbers::digitArena[arenaSize];
DistinctNumbers::DistinctNumber DistinctNumbers::distinctNumbers[listSlots + 1];
SchoolNumbers::Slot SchoolNumbers::slots[listSlots + 1];
std::int16_t NumberTable::buckets[maxBuckets];

std::uint64_t NumberTable::drawKeySeed() { return taskio::platform::runKey(); }

}  // namespace schools
