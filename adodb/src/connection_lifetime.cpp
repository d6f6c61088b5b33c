// Reading the lifetime of pooled server connections from the environment.
#include "connection_lifetime.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace adodb::detail {
namespace {

constexpr std::chrono::seconds default_connection_lifetime{300};

}  // namespace

std::chrono::steady_clock::duration ConnectionLifetime() {
  static const std::chrono::steady_clock::duration lifetime = []() -> std::chrono::steady_clock::duration {
    const char* text = std::getenv("QORN_PG_CONNECTION_LIFETIME_SECONDS");
    if (text == nullptr || *text == '\0') return default_connection_lifetime;
    long seconds = 0;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), seconds);
    if (ec != std::errc() || *end != '\0' || seconds < 1) return default_connection_lifetime;
    return std::chrono::seconds(seconds);
  }();
  return lifetime;
}

}  // namespace adodb::detail
