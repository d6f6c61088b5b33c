// Running the archive's host and talking to it like the site does.
#include "archive_host.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "expected_pages.h"
#include "extension_double.h"
#include "raw_client.h"

namespace load_test {
namespace {

// The extension is mounted under this path and Post and Get ask for it, so both sides stay in
// step.
constexpr std::string_view kTarget = "/qornarchiv/qornisapi.dll";

// Texts that only a database's own message would put into a page, in lower case.
constexpr std::array<std::string_view, 9> kDatabaseErrorTexts = {
    "sqlite", "syntax error",      "error:",        "constraint", "duplicate key",
    "libpq",  "could not connect", "server closed", "violates"};

// A unique_ptr does not call its deleter on null, so closedir only gets a folder that was opened.
struct CloseFolder {
  void operator()(DIR* folder) const noexcept { closedir(folder); }
};

}  // namespace

// The argument list is built inside the initializer because host_ needs it complete when it is
// constructed. The extra arguments follow the fixed ones.
ArchiveHost::ArchiveHost(std::vector<std::string> extra,
                         std::map<std::string, std::string> environment)
    : host_(
          [&] {
            std::vector<std::string> arguments{
                "--site",        SITE_DIR,
                "--extension",   std::string(kTarget) + "=" + http_test::RealExtensionPath(),
                "--datasources", NamesFile()};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return arguments;
          }(),
          std::move(environment)) {}

// Makes one connection per request and reads until the host closes it, so the request should carry
// "Connection: close", as those of Post and Get do. When connecting or sending fails, the Answer
// comes back as it was default-made.
Answer Send(unsigned short port, const std::string& request, const char* from) {
  http_test::RawClient client(port, from);
  Answer answer;
  if (!client.connected() || !client.Send(request)) return answer;
  const std::string response = client.ReadUntilClosed(answer_patience);
  answer.status = http_test::StatusOf(response);
  answer.body = http_test::BodyOf(response);
  const std::string length = http_test::HeaderOf(response, "Content-Length");
  // An answer is whole only if it names its length and exactly that many bytes came: 80 bytes
  // under "Content-Length: 120" are not whole, nor is a body without that header.
  answer.whole = !length.empty() && length == std::to_string(answer.body.size());
  answer.set_cookie = http_test::HeaderOf(response, "Set-Cookie");
  return answer;
}

namespace {
// Gives a complete header line with its line end, or nothing, so callers can paste it between
// other headers.
std::string CookieLine(std::string_view cookie) {
  return cookie.empty() ? std::string() : "Cookie: " + std::string(cookie) + "\r\n";
}
}  // namespace

// The body is sent as it is and must already be form-encoded, for instance by Encoded;
// Content-Length counts its bytes after encoding.
Answer Post(unsigned short port, std::string_view body, std::string_view cookie) {
  return Send(
      port,
      "POST " + std::string(kTarget) +
          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
          CookieLine(cookie) + "Content-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + std::string(body));
}

Answer Get(unsigned short port, std::string_view query, std::string_view cookie) {
  return Send(port, "GET " + std::string(kTarget) + "?" + std::string(query) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + CookieLine(cookie) +
                        "Connection: close\r\n\r\n");
}

// Only the values are encoded; field names go in untouched and must need no escaping. A command
// PersonSuchen with Suchparameter "abc" gives "Kommando=PersonSuchen&Suchparameter=abc", fit for a
// query as well as a body.
std::string Encoded(std::string_view kommando, const Fields& fields) {
  std::string text = "Kommando=" + qorn_test::UrlEncode(kommando);
  for (const auto& [name, value] : fields) text += "&" + name + "=" + qorn_test::UrlEncode(value);
  return text;
}

Answer Call(unsigned short port, std::string_view method, std::string_view kommando,
            const Fields& fields) {
  const std::string parameters = Encoded(kommando, fields);
  // The comparison is exact: any method but "GET", even "get", is sent as POST.
  return method == "GET" ? Get(port, parameters) : Post(port, parameters);
}

std::string LoginBody(const qorn_test::Catalogue& catalogue) {
  return LoginBody(catalogue, catalogue.DataSource());
}

std::string LoginBody(const qorn_test::Catalogue& catalogue, const std::string& data_source) {
  return Encoded("Anmelden", {{"Servername", data_source},
                              {"Nutzer", catalogue.User()},
                              {"Passwort", catalogue.Password()}});
}

std::string NamesFile() {
  const char* path = std::getenv("QORN_DATASOURCES");
  // getenv gives null for an unset variable, from which no string may be made.
  return path == nullptr ? std::string() : std::string(path);
}

// The fixture makes its database on the cluster that QORN_PG_ENV names, so
// the variable points there meanwhile.
std::unique_ptr<qorn_test::Catalogue> CatalogueOn(const std::string& cluster_dir,
                                                  qorn_test::Backend backend,
                                                  qorn_test::Content content) {
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string shared = std::getenv("QORN_PG_ENV") ? std::getenv("QORN_PG_ENV") : "";
  setenv("QORN_PG_ENV", (cluster_dir + "/env").c_str(), 1);
  // Has to stand between the two setenv calls. The environment belongs to the whole process, so no
  // other thread should use it meanwhile.
  auto catalogue = std::make_unique<qorn_test::Catalogue>(backend, content);
  setenv("QORN_PG_ENV", shared.c_str(), 1);
  return catalogue;
}

const char* NameOf(PageKind kind) {
  switch (kind) {
    case PageKind::Empty: return "empty";
    case PageKind::ToStartPage: return "redirect to the start page";
    case PageKind::ToLoginPage: return "redirect to the login page";
    case PageKind::HeadAndFoot: return "head and foot";
    case PageKind::LoggedOut: return "logged out";
    case PageKind::WithContent: return "page with content";
    case PageKind::Broken: return "broken page";
  }
  // Reached only by a value outside the enumeration; without a default in the switch, compilers
  // can warn when a new kind has no name.
  return "?";
}

// Goes from the strictest test to the loosest: whole bodies that are known, then the frame of
// style and foot, then the heading with TITLE, and last what stands between heading and foot. A
// page with a good frame but another title is therefore Broken.
PageKind KindOf(std::string_view body, std::string_view title) {
  using namespace qorn_test::pages;
  if (body.empty()) return PageKind::Empty;
  if (body == kToStartPage) return PageKind::ToStartPage;
  if (body == kToLoginPage) return PageKind::ToLoginPage;
  if (!body.starts_with(kStyle) || !body.ends_with(kFoot)) return PageKind::Broken;
  const std::string heading = kBody + std::string(title) + "</H1>";
  const auto at = body.find(heading);
  if (at == std::string_view::npos) return PageKind::Broken;
  // With a body of 1000 characters, a heading that ends at 300 and a foot of 50, this is the 650
  // characters from 300 on.
  const std::string_view between =
      body.substr(at + heading.size(), body.size() - at - heading.size() - kFoot.size());
  if (between.empty()) return PageKind::HeadAndFoot;
  return between == kLoggedOut ? PageKind::LoggedOut : PageKind::WithContent;
}

std::string DatabaseErrorIn(std::string_view body) {
  std::string lower(body);
  // tolower is undefined for negative values, which letters beyond ASCII can be as plain char,
  // hence the cast.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  // The first hit in the order of the table is returned, not the first in the page; an empty
  // result means none was found.
  for (std::string_view text : kDatabaseErrorTexts)
    if (lower.find(text) != std::string::npos) return std::string(text);
  return {};
}

int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The 6 skips "VmRSS:"; atol passes over the blanks and stops at the unit, so "VmRSS:   5120 kB"
  // gives 5120. A process that is gone has no such file and gives -1.
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

long OpenDescriptors(pid_t pid) {
  std::unique_ptr<DIR, CloseFolder> folder(
      opendir(("/proc/" + std::to_string(pid) + "/fd").c_str()));
  if (!folder) return -1;
  long count = 0;
  // The folder has one entry per open descriptor, plus "." and "..", which the test for a dot
  // leaves out. Asked about the calling process itself, the count includes the descriptor opened
  // here.
  while (const dirent* entry = readdir(folder.get()))
    if (entry->d_name[0] != '.') ++count;
  return count;
}

}  // namespace load_test
