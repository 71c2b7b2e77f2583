// The school-number steps of schools run over participant lines as the
// programs run them, for the tests of each schools header: each line's
// number taken as it is read, then the selection and the answers, and what
// the steps keep read back as the plain loops of schools_model.h give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../../schools/rare_numbers.h"
#include "schools_model.h"

namespace schools_run {

using Results = testing_support::SchoolResults;

// Every line read in turn, its number taken at once, then the selection and
// the answers; the results read back through the indices the steps keep. As
// readLine does, each line is put over the bytes of the one before, and the
// room past it holds digits, which must not be taken. A factor given stands
// for the run's own.
Results grouped(const std::vector<std::string>& lines, std::optional<std::uint64_t> factor = {});

// The results the pairwise loops give, by counting in a map, for counts
// where those loops take too long.
Results counted(const std::vector<std::string>& numbers);

// Every part of the results alike.
void expectSame(const Results& got, const Results& want, const std::string& what);

// The arena of the last grouping holds each distinct number once, and
// nothing else.
void expectEachNumberStoredOnce(const std::vector<std::string>& numbers, const std::string& what);

// n numbers drawn from a pool of the given size. Pool entries are texts of a
// few digit values, and near relatives of each other ("", "0", "00", "07",
// "7", ...), so that the groups that must stay apart differ in length or in
// a single byte. Most are short; some have lengths around eight, sixteen and
// 32 digits, where a number stops being its own key and where blocks end, and
// some have 255.
std::vector<std::string> drawNumbers(std::mt19937& random, std::size_t n, std::size_t poolSize);

}  // namespace schools_run
