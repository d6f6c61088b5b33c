// Login and logout. In process scope (the default) the login stores the
// setting built from the login page's three values for the whole process,
// then tests it; in browser scope a login that opens starts a session of its
// own browser instead, named by a cookie, and a failed one changes nothing.
// The answer sends the browser to the start page or back to the login page;
// nothing of the setting reaches the page. The test open always checks the
// password against the database, and a client address that failed too often
// is refused without a test.
#include "operationen/anmeldeeinstellungen.h"
#include "operationen/datenbank.h"
#include "operationen/fehlversuche.h"
#include "operationen/handler.h"
#include "operationen/sitzungen.h"
#include "operationen/verbindungstext.h"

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

// Ends every session the browser's cookies name: the login's and logout's
// "this browser" is each of them, a planted one included.
void EndBrowserSessions(const Request& request) {
  for (const std::string& id : RequestSessionIds(request)) Sessions().End(id);
}

// A new identifier for every login, and the browser's earlier sessions end,
// so no identifier known before the login is ever logged in.
void StartBrowserSession(Request& request, std::string setting, const LoginSettings& settings) {
  EndBrowserSessions(request);
  request.SetResponseCookie(
      SessionCookie(request, Sessions().Create(std::move(setting), settings), false));
}

}  // namespace

Page Anmelden(Request& request) {
  const LoginSettings& settings = CurrentLoginSettings();
  const bool per_browser = settings.scope == LoginScope::Browser;
  std::string setting = BuildConnectionText(request.Parameter("Servername"),
                                            request.Parameter("Nutzer"),
                                            request.Parameter("Passwort"));
  const std::string address = request.ServerVariable("REMOTE_ADDR").value_or(std::string());

  Page page;
  if (LoginFailures().IsBlocked(address, settings)) {
    // Refused untried. The process-wide setting is left logged out, as a
    // wrong login leaves it, so no page can try the guess in its place.
    if (!per_browser) ClearConnectionText();
    RedirectPage(page, false);
    return page;
  }

  if (!per_browser) ReplaceConnectionText(setting);
  Database test;
  const bool opens = test.OpenConnection(setting, adodb::LoginCheck::Always);
  test.Close();

  if (opens) {
    LoginFailures().Forget(address);
    if (per_browser) StartBrowserSession(request, std::move(setting), settings);
  } else {
    LoginFailures().CountFailure(address, settings);
  }
  RedirectPage(page, opens);
  return page;
}

Page Abmelden(Request& request) {
  if (CurrentLoginSettings().scope == LoginScope::Browser) {
    EndBrowserSessions(request);
    request.SetResponseCookie(SessionCookie(request, "", true));
  } else {
    ClearConnectionText();
  }
  Page page;
  RedirectPage(page, false);
  return page;
}

}  // namespace operationen
