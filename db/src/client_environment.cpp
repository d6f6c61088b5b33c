// Reading the database client's settings from qornadmin's environment.
#include "client_environment.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace qorn_db {
namespace {

constexpr const char* kLifetimeVariable = "QORN_PG_CONNECTION_LIFETIME_SECONDS";
// Longest taken: ten years, as the extension takes its settings, far past any
// sensible one and far from where a time point would overflow.
constexpr long long kMaxLifetimeSeconds = 10LL * 365 * 24 * 60 * 60;

}  // namespace

adodb::ClientSettings ServerClientSettings() {
  adodb::ClientSettings settings;
  const char* text = std::getenv(kLifetimeVariable);
  if (text == nullptr || *text == '\0') return settings;
  long long seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, seconds);
  if (ec != std::errc() || stop != end || seconds < 1 || seconds > kMaxLifetimeSeconds)
    throw adodb::Error(std::string(kLifetimeVariable) + " must be a whole number of at least 1");
  settings.connection_lifetime = std::chrono::seconds(seconds);
  return settings;
}

}  // namespace qorn_db
