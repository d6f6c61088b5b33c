// What every qornadmin command shares: its arguments after the command's
// name, the exit status of success, and the error that means the command
// line was wrong (qornadmin prints the command's usage and exits 2).
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qorn_admin {

using Arguments = std::span<const std::string_view>;

inline constexpr int kDone = 0;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Exactly COUNT arguments, none of them an option.
inline void RequireCount(Arguments args, std::size_t count) {
  for (std::string_view arg : args)
    if (arg.starts_with("-")) throw UsageError("unknown option " + std::string(arg));
  if (args.size() != count)
    throw UsageError("expected " + std::to_string(count) + " argument(s), got " +
                     std::to_string(args.size()));
}

}  // namespace qorn_admin
