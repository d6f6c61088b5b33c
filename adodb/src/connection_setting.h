// Reading a connection setting in the OLE DB connection-string syntax:
// ';'-separated keyword=value pairs, keywords without regard to case, values
// optionally in '"' or '\'' with the quote doubled inside, blanks around
// keywords and unquoted values ignored. Only the keywords the client knows are
// accepted; the provider must be the one the extension names. No value may
// hold a NUL byte.
#pragma once

#include <string>
#include <string_view>

#include "checked.h"

namespace adodb::detail {

// The one provider name the client answers to.
inline constexpr std::string_view accepted_provider = "MSDAORA.1";

struct ConnectionSetting {
  std::string data_source;
  std::string user;
  std::string password;
};

// The parsed setting, or the fault (never a value).
Checked<ConnectionSetting> ParseConnectionSetting(std::string_view text);

}  // namespace adodb::detail
