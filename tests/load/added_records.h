// What the adds of a load test left in the demo catalogue: the names of the
// persons and planets whose name starts with a test's prefix, their numbers,
// and the numbers a run of adds must have taken.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue.h"

namespace load_test {

// The largest numbers of the demo catalogue: new records continue from there.
inline constexpr long long largest_demo_person = 102;
inline constexpr long long largest_demo_planet = 12;

// Names (personen.name, planeten.bezeichnung) starting with PREFIX, sorted.
std::vector<std::string> PersonNames(qorn_test::Catalogue& db, const std::string& prefix);
std::vector<std::string> PlanetNames(qorn_test::Catalogue& db, const std::string& prefix);
// Their numbers, ascending.
std::vector<long long> PersonNumbers(qorn_test::Catalogue& db, const std::string& prefix);
std::vector<long long> PlanetNumbers(qorn_test::Catalogue& db, const std::string& prefix);

// The numbers a run of COUNT adds gets after LARGEST: consecutive, without the sentinel 100.
std::vector<long long> ConsecutiveNumbers(long long largest, std::size_t count);

}  // namespace load_test
