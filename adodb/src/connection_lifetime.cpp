// Reading the lifetime of pooled server connections from the environment.
#include "connection_lifetime.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace adodb {
namespace {

constexpr const char* lifetime_variable = "QORN_PG_CONNECTION_LIFETIME_SECONDS";
constexpr std::chrono::seconds default_lifetime{5 * 60};
// Longest taken: ten years, as for the extension's own settings, far past any
// sensible one and far from where a time point would overflow.
constexpr long long max_lifetime_seconds = 10LL * 365 * 24 * 60 * 60;

}  // namespace

std::optional<std::chrono::seconds> detail::ConnectionLifetimeFrom(const char* text) {
  if (text == nullptr || *text == '\0') return default_lifetime;
  long long seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, seconds);
  if (ec != std::errc() || stop != end || seconds < 1 || seconds > max_lifetime_seconds)
    return std::nullopt;
  return std::chrono::seconds(seconds);
}

detail::Checked<std::chrono::seconds> detail::ConnectionLifetimeOfEnvironment() {
  const std::optional<std::chrono::seconds> read =
      ConnectionLifetimeFrom(std::getenv(lifetime_variable));
  if (!read)
    return Checked<std::chrono::seconds>::Refused(std::string(lifetime_variable) +
                                                  " must be a whole number of at least 1");
  return *read;
}

std::chrono::seconds ConnectionLifetime() {
  const detail::Checked<std::chrono::seconds> lifetime = detail::ConnectionLifetimeOfEnvironment();
  if (!lifetime) throw Error(lifetime.reason());
  return *lifetime;
}

}  // namespace adodb
