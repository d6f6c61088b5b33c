// The host's settings: what to listen on, what to serve, and every limit, each
// with the default a small site needs. Parsed from the command line and an
// optional config file; reading the settings is all this file does.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/forwarded.h"

namespace isapihost {

using Milliseconds = std::chrono::milliseconds;

// Request line and headers together: the site's forms send a few hundred bytes
// of headers; more than this is answered with 431 and the connection closed.
inline constexpr std::size_t default_max_header_bytes = 16 * 1024;
// Largest request body: the forms post a few kilobytes at most; a larger body
// is answered with 413 unread and never reaches an extension.
inline constexpr std::size_t default_max_body_bytes = 1024 * 1024;
// Time to receive the headers and body of one request; a client slower than
// this gets 408 and the connection is closed, so it cannot hold a slot forever.
inline constexpr Milliseconds default_request_timeout{30'000};
// Time an idle keep-alive connection is kept open waiting for its next request.
inline constexpr Milliseconds default_keepalive_timeout{15'000};
// Connections served at once; one more gets 503 and is closed. Well below the
// descriptor limit so log files and the database keep descriptors of their own.
inline constexpr std::size_t default_max_connections = 1024;
// Connections from one client address at once; one more gets 503 and is
// closed, so one client cannot take every slot. A browser opens six at most;
// an office behind one address has room for a score of them.
inline constexpr std::size_t default_max_connections_per_client = 128;
// Request bodies being received, all connections together. Each body is at
// most max_body_bytes; past this sum a request with a body gets 503 unread,
// so a thousand half-sent bodies cannot pin a gigabyte.
inline constexpr std::size_t default_max_body_bytes_in_flight = 64 * 1024 * 1024;
// Extension answers held for clients that have not taken them yet, all
// connections together. The worker is free once the extension returns; an
// answer that would pass this sum is dropped and the client gets 503.
inline constexpr std::size_t default_max_answer_bytes_in_flight = 256 * 1024 * 1024;
// Longest time a client may take no byte of an answer; a client that stops
// reading is cut off after it, one that keeps reading never, however slowly.
inline constexpr Milliseconds default_send_timeout{30'000};
// Threads that run extension calls; each call blocks its thread for the
// length of one database page.
inline constexpr std::size_t default_workers = 16;
// Extension calls waiting for a free worker; one more gets 503 at once instead
// of a wait longer than a user would sit through.
inline constexpr std::size_t default_queue_limit = 256;
// How long SIGTERM or SIGINT waits for requests in flight before giving up.
inline constexpr Milliseconds default_shutdown_timeout{10'000};

// Where "/" redirects (302): the archive's login page, which is what a user
// who opens the site's address alone wants; --start-page names another, or
// none.
inline constexpr std::string_view default_start_page = "/qornarchiv/login.html";

struct ExtensionMapping {
  std::string url;   // "/qornarchiv/qornisapi.dll"
  std::string file;  // path of the shared library
};

// One setting handed to the extensions at load (extension_settings.h).
struct ExtensionSetting {
  std::string name;  // letters, digits and '_'
  std::string value;
};

struct Options {
  std::string listen_host = "127.0.0.1";
  unsigned short listen_port = 8080;
  std::string site_dir;  // empty: no static files
  std::vector<ExtensionMapping> extensions;
  std::string datasources;    // empty: QORN_DATASOURCES not handed over
  std::string login_scope;    // "process" or "browser"; empty: QORN_LOGIN_SCOPE not handed over
  std::string session_store;  // a store the hosts share; empty: QORN_SESSION_STORE not handed over
  std::string session_key;    // its key file; empty: QORN_SESSION_KEY_FILE not handed over
  std::string session_store_login;  // its own login's file; empty: QORN_SESSION_STORE_LOGIN_FILE
                                    // not handed over
  // --extension-setting, in the order given, each name once (the last one given counts).
  std::vector<ExtensionSetting> extension_settings;
  std::string access_log = "-";  // "-": stdout
  std::size_t workers = default_workers;
  std::size_t queue_limit = default_queue_limit;
  std::size_t io_threads = 0;  // 0: one per processor
  std::size_t max_header_bytes = default_max_header_bytes;
  std::size_t max_body_bytes = default_max_body_bytes;
  std::size_t max_connections = default_max_connections;
  std::size_t max_connections_per_client = default_max_connections_per_client;
  std::size_t max_body_bytes_in_flight = default_max_body_bytes_in_flight;
  std::size_t max_answer_bytes_in_flight = default_max_answer_bytes_in_flight;
  std::vector<std::string>
      server_names;                // Host names extension requests may carry, beside the address
  TrustedProxies trusted_proxies;  // peers whose X-Forwarded-* headers are believed
  std::string start_page{default_start_page};  // where / redirects; empty: no redirect
  // Keep the connection after an extension answer framed by its own
  // Content-Length; off: the client gets exactly the bytes the extension wrote.
  bool extension_keep_alive = false;
  Milliseconds request_timeout = default_request_timeout;
  Milliseconds keepalive_timeout = default_keepalive_timeout;
  Milliseconds send_timeout = default_send_timeout;
  Milliseconds shutdown_timeout = default_shutdown_timeout;
};

// What parsing the command line asks for.
struct ParseResult {
  // What was read; the host runs with it when there are no problems, and
  // --check-config checks what it names even when there are.
  std::optional<Options> options;
  bool show_help = false;
  bool show_version = false;
  bool check_config = false;          // --check-config: check, then exit
  std::vector<std::string> problems;  // every wrong argument and config line, with file and line
};

ParseResult ParseOptions(int argc, char** argv);

// The text printed for --help.
std::string HelpText();

}  // namespace isapihost
