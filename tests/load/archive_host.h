// The archive as a user runs it: isapihost serving the real site and the real
// extension at /qornarchiv/qornisapi.dll over the names file of this test
// process, the requests the site's forms and links send to it over loopback,
// and what kind of page each answer is.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "host_process.h"

namespace load_test {

// Long enough for the slowest page of a fault test: a person form whose five
// list queries each wait out the SQLite busy timeout.
constexpr auto answer_patience = std::chrono::seconds(60);

class ArchiveHost {
 public:
  // Starts the host on a free loopback port with the site, the extension and
  // the names file that the catalogues of this process are listed in;
  // EXTRA options follow (--workers, limits); ENVIRONMENT is added to this
  // process's for the host.
  explicit ArchiveHost(std::vector<std::string> extra = {},
                       std::map<std::string, std::string> environment = {});
  unsigned short port() const { return host_.port(); }
  pid_t pid() const { return host_.pid(); }
  http_test::HostProcess& process() { return host_; }

 private:
  http_test::HostProcess host_;
};

struct Answer {
  int status = 0;          // 0: no status line came back
  std::string body;        // the bytes after the header
  bool whole = false;      // the header's Content-Length matches the bytes received
  std::string set_cookie;  // the value of the header Set-Cookie; empty without one
};

// Form fields in request order, values as the browser has them (not encoded).
using Fields = std::vector<std::pair<std::string, std::string>>;
// "Kommando=KOMMANDO&name=value&...", every value URL-encoded.
std::string Encoded(std::string_view kommando, const Fields& fields);
// The request a form (POST) or a link (GET) sends for the command.
Answer Call(unsigned short port, std::string_view method, std::string_view kommando,
            const Fields& fields = {});

// A form post to the extension with BODY (already URL-encoded); a browser's
// COOKIE ("name=value") goes along when given.
Answer Post(unsigned short port, std::string_view body, std::string_view cookie = {});
// A link to the extension with QUERY (already URL-encoded), and the cookie.
Answer Get(unsigned short port, std::string_view query, std::string_view cookie = {});
// Raw request bytes, for the requests no form sends; FROM is the loopback
// address the client connects from (a proxy in front, another client).
Answer Send(unsigned short port, const std::string& request, const char* from = nullptr);

// The login page's post for the catalogue's account.
std::string LoginBody(const qorn_test::Catalogue& catalogue);
// The same account's login naming DATA_SOURCE, another name of the names file.
std::string LoginBody(const qorn_test::Catalogue& catalogue, const std::string& data_source);

// The process's names file, as the catalogue fixture wrote it.
std::string NamesFile();

// A catalogue on a cluster of the test's own (pgcluster's folder
// CLUSTER_DIR), listed in the names file like the others: the fixture makes
// its database on the cluster that QORN_PG_ENV names, so the variable points
// there meanwhile. Construct it while no other thread reads the environment.
std::unique_ptr<qorn_test::Catalogue> CatalogueOn(
    const std::string& cluster_dir, qorn_test::Backend backend = qorn_test::Backend::Postgres,
    qorn_test::Content content = qorn_test::Content::Demo);

enum class PageKind {
  Empty,        // no handler ran
  ToStartPage,  // the redirect of a good login
  ToLoginPage,  // the redirect of a refused login and of the logout
  HeadAndFoot,  // the frame with the title and nothing between
  LoggedOut,  // the frame with the title and only the line that nobody is logged in (browser scope)
  WithContent,  // the frame with the title and something between
  Broken,       // anything else: cut short, wrong frame, wrong title
};
const char* NameOf(PageKind kind);

// What BODY is for a page with TITLE (any of the three heads).
PageKind KindOf(std::string_view body, std::string_view title);

// The first database error text BODY carries, or empty.
std::string DatabaseErrorIn(std::string_view body);

// How often NEEDLE stands in TEXT (a log), overlaps counted.
int Count(const std::string& text, const std::string& needle);

// Resident memory in kB and open descriptors of a process, from /proc.
long ResidentKilobytes(pid_t pid);
long OpenDescriptors(pid_t pid);

}  // namespace load_test
