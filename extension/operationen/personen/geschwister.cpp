// The sibling list of the person saves. Every whole number in the list is
// recognised the same way, whatever its size: a sibling chosen in the form is
// never dropped silently while the page reports the entry as saved.
#include "operationen/personen/geschwister.h"

#include <charconv>
#include <set>

#include "operationen/rahmen/wortschatz.h"

namespace operationen::personen {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::int64_t> SiblingNumbers(std::string_view list) {
  std::set<std::int64_t> numbers;  // ascending, once each
  std::size_t i = 0;
  while (i < list.size()) {
    if (!IsDigit(list[i])) {
      ++i;
      continue;
    }
    // A run of digits; it counts only between a blank and a blank (or the end).
    const std::size_t start = i;
    while (i < list.size() && IsDigit(list[i])) ++i;
    const bool blank_before = start > 0 && list[start - 1] == ' ';
    const bool blank_after = i == list.size() || list[i] == ' ';
    if (!blank_before || !blank_after || list[start] == '0') continue;
    std::int64_t number = 0;
    const auto parsed = std::from_chars(list.data() + start, list.data() + i, number);
    if (parsed.ec != std::errc() || parsed.ptr != list.data() + i) continue;  // beyond 64 bits
    if (number != kSentinelNumber) numbers.insert(number);  // chosen, the sentinel means none
  }
  return {numbers.begin(), numbers.end()};
}

}  // namespace operationen::personen
