// Login and logout. In process scope (the default) the login stores the
// setting built from the login page's three values for the whole process,
// then tests it; in browser scope a login that opens starts a session of its
// own browser instead, named by a cookie, and a failed one changes nothing.
// In browser scope the typed data source is first resolved to its names-file
// entry, and the session holds the setting written with the entry. The
// answer sends the browser to the start page or back to the login page;
// nothing of the setting reaches the page. The test open always checks the
// password against the database; a client address that failed too often, and
// a field longer than any login's, are refused without a test. Each login
// and logout is one line of the error stream (anmeldeprotokoll.h), in either
// scope.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"
#include "operationen/anmeldung/befehle.h"
#include "operationen/anmeldung/fehlversuche.h"
#include "operationen/anmeldung/sitzungen.h"
#include "operationen/anmeldung/verbindungstext.h"
#include "operationen/rahmen/datenbank.h"
#include "site.h"

namespace operationen {
namespace {

// The attributes of the session cookie: only the extension's folder sees it,
// scripts cannot read it, other sites' pages never send it along, and over
// TLS it never travels in the clear.
constexpr std::string_view kCookieAttributes = "; Path=/qornarchiv/; HttpOnly; SameSite=Strict";
constexpr std::string_view kCookieEnded = "; Max-Age=0";  // the browser drops the cookie at once
constexpr std::string_view kCookieSecure = "; Secure";

// The server says "on" when the request came over TLS, also through a
// proxy it trusts.
bool CameOverTls(const Request& request) {
  const std::optional<std::string> https = request.ServerVariable("HTTPS");
  if (!https || https->size() != 2) return false;
  return ((*https)[0] == 'o' || (*https)[0] == 'O') && ((*https)[1] == 'n' || (*https)[1] == 'N');
}

std::string SessionCookie(const Request& request, std::string_view id, bool ended) {
  std::string cookie(kSessionCookieName);
  cookie += '=';
  cookie += id;
  cookie += kCookieAttributes;
  if (ended) cookie += kCookieEnded;
  if (CameOverTls(request)) cookie += kCookieSecure;
  return cookie;
}

// The longest data source, user or password a login takes, in bytes: names
// of the names file and the servers' role names are a few dozen bytes, the
// longest passphrases a few hundred. A longer field is refused untried as a
// wrong login, before the names file is read, so that neither the database
// client nor a session ever holds a text of the body's size.
constexpr std::size_t kLoginFieldLimit = 1024;

bool FieldsFit(std::initializer_list<std::string_view> fields) {
  for (std::string_view field : fields)
    if (field.size() > kLoginFieldLimit) return false;
  return true;
}

// The account a session counts against: one user on one names-file entry,
// each part with its length, so that no two accounts share a text.
std::string AccountOf(std::string_view entry, std::string_view user) {
  std::string account = std::to_string(entry.size());
  account += ':';
  account += entry;
  account += user;
  return account;
}

// Ends every session the browser's cookies name: the login's and logout's
// "this browser" is each of them, a planted one included. Whose they were.
std::vector<LoginOwner> EndBrowserSessions(const Request& request) {
  std::vector<LoginOwner> ended;
  for (const std::string& id : RequestSessionIds(request))
    if (std::optional<LoginOwner> owner = request.site().sessions().End(id))
      ended.push_back(std::move(*owner));
  return ended;
}

// A new identifier for every login, and the browser's earlier sessions end,
// so no identifier known before the login is ever logged in.
void StartBrowserSession(Request& request, std::string setting, std::string account,
                         LoginOwner owner, const LoginSettings& settings) {
  EndBrowserSessions(request);
  request.SetResponseCookie(
      SessionCookie(request,
                    request.site().sessions().Create(std::move(setting), std::move(account),
                                                     settings, std::move(owner)),
                    false));
}

// The test open of a login's setting: always against the database, never an
// idle connection or a remembered failure.
bool Opens(adodb::Client& client, const std::string& setting) {
  Database test;
  const bool opens = test.OpenConnection(client, setting, adodb::LoginCheck::Always);
  test.Close();
  return opens;
}

}  // namespace

Page Anmelden(Request& request) {
  qornisapi::Site& site = request.site();
  const LoginSettings& settings = site.login_settings();
  const bool per_browser = settings.scope == LoginScope::Browser;
  const std::string_view server = request.Parameter(parameter::Servername);
  const std::string_view user = request.Parameter(parameter::Nutzer);
  const std::string_view password = request.Parameter(parameter::Passwort);
  const std::string address = request.ServerVariable("REMOTE_ADDR").value_or(std::string());

  Page page;
  // Refused untried: an address that failed too often, and fields no login
  // has. The process-wide setting is left logged out, as a wrong login
  // leaves it, so no page can try the guess in its place.
  const bool blocked = site.failed_logins().IsBlocked(address, settings);
  if (blocked || !FieldsFit({server, user, password})) {
    if (!per_browser) site.connection_text().Clear();
    login_log::LoginRefused(
        {std::string(user), std::string(server)}, address,
        blocked ? login_log::Refusal::LockedOut : login_log::Refusal::FieldTooLong);
    if (!blocked) site.failed_logins().CountFailure(address, settings);
    RedirectPage(page, false);
    return page;
  }

  // The lines name the names-file entry the typed name stands for, in
  // either scope; the typed name when it stands for none.
  const std::optional<std::string> entry = site.database_client().DataSourceEntry(server);
  LoginOwner owner{std::string(user), entry.value_or(std::string(server))};
  bool opens = false;
  if (!per_browser) {
    std::string setting = BuildConnectionText(server, user, password);
    site.connection_text().Replace(setting, owner);
    opens = Opens(site.database_client(), setting);
  } else if (entry) {
    // The session holds the names-file entry the typed name stands for, and
    // counts against that entry's account, whatever the spelling.
    std::string setting = BuildConnectionText(*entry, user, password);
    opens = Opens(site.database_client(), setting);
    if (opens)
      StartBrowserSession(request, std::move(setting), AccountOf(*entry, user), owner, settings);
  }

  if (opens) {
    login_log::LoginOpened(owner, address);
    site.failed_logins().Forget(address);
  } else {
    login_log::LoginRefused(
        owner, address,
        entry ? login_log::Refusal::WrongLogin : login_log::Refusal::UnknownDataSource);
    site.failed_logins().CountFailure(address, settings);
  }
  RedirectPage(page, opens);
  return page;
}

// Logged as the logout of each login it ends; a logout that ends none is no event.
Page Abmelden(Request& request) {
  const std::string address = request.ServerVariable("REMOTE_ADDR").value_or(std::string());
  if (request.site().login_settings().scope == LoginScope::Browser) {
    for (const LoginOwner& owner : EndBrowserSessions(request))
      login_log::LoggedOut(owner, address);
    request.SetResponseCookie(SessionCookie(request, "", true));
  } else if (const std::optional<LoginOwner> owner = request.site().connection_text().Clear()) {
    login_log::LoggedOut(*owner, address);
  }
  Page page;
  RedirectPage(page, false);
  return page;
}

}  // namespace operationen
