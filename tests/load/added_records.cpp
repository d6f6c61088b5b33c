// The rows of a load test's adds, read with the fixture's full rights.
#include "added_records.h"

namespace load_test {
namespace {

// ConsecutiveNumbers leaves this number out.
constexpr long long sentinel_number = 100;

// The prefix is bound as $1 with "%" added, so "%" or "_" inside it would act as a wildcard. A
// NULL becomes the text "NULL" and keeps its place in the list.
std::vector<std::string> Texts(qorn_test::Catalogue& db, const std::string& sql,
                               const std::string& prefix) {
  std::vector<std::string> texts;
  for (const auto& row : db.Rows(sql, {prefix + "%"})) texts.push_back(row.at(0).value_or("NULL"));
  return texts;
}

// Unlike Texts this has no substitute for NULL: the first column must hold a number, or the
// conversion throws.
std::vector<long long> Numbers(qorn_test::Catalogue& db, const std::string& sql,
                               const std::string& prefix) {
  std::vector<long long> numbers;
  for (const auto& row : db.Rows(sql, {prefix + "%"}))
    numbers.push_back(std::stoll(row.at(0).value()));
  return numbers;
}

}  // namespace

std::vector<std::string> PersonNames(qorn_test::Catalogue& db, const std::string& prefix) {
  return Texts(db, "SELECT name FROM personen WHERE name LIKE $1 ORDER BY name", prefix);
}

std::vector<std::string> PlanetNames(qorn_test::Catalogue& db, const std::string& prefix) {
  return Texts(db,
               "SELECT bezeichnung FROM planeten WHERE bezeichnung LIKE $1 ORDER BY bezeichnung",
               prefix);
}

std::vector<long long> PersonNumbers(qorn_test::Catalogue& db, const std::string& prefix) {
  return Numbers(db, "SELECT person_no FROM personen WHERE name LIKE $1 ORDER BY person_no",
                 prefix);
}

std::vector<long long> PlanetNumbers(qorn_test::Catalogue& db, const std::string& prefix) {
  return Numbers(db, "SELECT planet_id FROM planeten WHERE bezeichnung LIKE $1 ORDER BY planet_id",
                 prefix);
}

// Counts the numbers kept, not the steps taken, so the skipped one costs no place: after 98, three
// adds give 99, 101 and 102. Planets, continuing from 12, reach the gap after 87 adds (13 to 99);
// persons, from 102, are already past it.
std::vector<long long> ConsecutiveNumbers(long long largest, std::size_t count) {
  std::vector<long long> numbers;
  for (long long next = largest + 1; numbers.size() < count; ++next)
    if (next != sentinel_number) numbers.push_back(next);
  return numbers;
}

}  // namespace load_test
