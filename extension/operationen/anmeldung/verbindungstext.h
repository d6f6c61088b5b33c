// The connection setting a request is served with: ConnectionText, the one of
// the whole process, or in browser scope its browser's session's; and the
// layout in which the login writes it. The login and logout that set and
// clear it are Anmelden and Abmelden (anmeldung.cpp).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "IsapiHlp.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"

namespace operationen {

// ConnectionText, the one setting of the whole process: replaced by
// Anmelden, emptied by Abmelden, empty when the Site is made. Its lock is
// held only to replace, clear or copy the text, never while a database is
// contacted. The Site holds the one of the process.
class ConnectionText {
 public:
  std::string Copy() const;
  // `owner`: whose login the setting is, for the line of its logout.
  void Replace(std::string setting, LoginOwner owner = {});
  // Whose login it was; nullopt when nobody was logged in.
  std::optional<LoginOwner> Clear();

 private:
  mutable std::mutex lock_;  // guards text_ and owner_; never held while a database is contacted
  std::string text_;         // empty while nobody is logged in
  LoginOwner owner_;
};

// The setting `request` opens its connections with: a copy of
// ConnectionText, or in browser scope the setting of the session its cookie
// names (empty without a live one).
std::string RequestConnectionText(const IsapiHlp::Request& request);

// True when `setting`, the RequestConnectionText of `request`, leaves it
// logged out in browser scope (no live session names it): its page says so.
// In process scope never: its pages stay as they are for nobody logged in.
bool IsLoggedOutBrowser(const IsapiHlp::Request& request, std::string_view setting);

// The setting Anmelden builds from the login's three values; a value holding
// ";", a quote, or leading or trailing blanks is written quoted.
std::string BuildConnectionText(std::string_view server, std::string_view user,
                                std::string_view password);

}  // namespace operationen
