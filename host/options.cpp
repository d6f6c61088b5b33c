// Parsing of the host's command line and config file into Options. Every
// option can be given as "--name value" or "--name=value"; a config file holds
// the same options one per line as "name = value", with "#" comments.
#include "host/options.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace isapihost {
namespace {

// A config file is a handful of lines; a longer one is a mistake, not a config.
constexpr std::size_t max_config_lines = 1000;

std::string Trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

bool ParseCount(const std::string& text, std::size_t minimum, std::size_t& out) {
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < minimum) return false;
  out = value;
  return true;
}

// Seconds, fractions allowed ("0.5"), so tests can use short timeouts.
bool ParseSeconds(const std::string& text, Milliseconds& out) {
  if (text.empty()) return false;
  std::istringstream in(text);
  double seconds = -1;
  in >> seconds;
  if (!in || !in.eof() || !(seconds > 0) || seconds > 86400.0) return false;
  out = Milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
  return out.count() > 0;
}

bool ParseListen(const std::string& text, Options& options) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::size_t port = 0;
  if (!ParseCount(text.substr(colon + 1), 0, port) || port > 65535) return false;
  options.listen_host = host;
  options.listen_port = static_cast<unsigned short>(port);
  return true;
}

bool ParseExtension(const std::string& text, Options& options) {
  auto equals = text.find('=');
  if (equals == std::string::npos) return false;
  ExtensionMapping mapping{text.substr(0, equals), text.substr(equals + 1)};
  if (mapping.url.size() < 2 || mapping.url.front() != '/' || mapping.url.back() == '/' ||
      mapping.url.find('?') != std::string::npos || mapping.file.empty())
    return false;
  options.extensions.push_back(std::move(mapping));
  return true;
}

using Setter = std::function<bool(const std::string&, Options&)>;

const std::map<std::string, Setter, std::less<>>& Setters() {
  static const std::map<std::string, Setter, std::less<>> setters = {
      {"listen", ParseListen},
      {"site", [](const std::string& v, Options& o) { o.site_dir = v; return !v.empty(); }},
      {"extension", ParseExtension},
      {"datasources", [](const std::string& v, Options& o) { o.datasources = v; return !v.empty(); }},
      {"access-log", [](const std::string& v, Options& o) { o.access_log = v; return !v.empty(); }},
      {"workers", [](const std::string& v, Options& o) { return ParseCount(v, 1, o.workers); }},
      {"queue", [](const std::string& v, Options& o) { return ParseCount(v, 0, o.queue_limit); }},
      {"io-threads", [](const std::string& v, Options& o) { return ParseCount(v, 1, o.io_threads); }},
      {"max-header-bytes", [](const std::string& v, Options& o) { return ParseCount(v, 256, o.max_header_bytes); }},
      {"max-body-bytes", [](const std::string& v, Options& o) { return ParseCount(v, 0, o.max_body_bytes); }},
      {"max-connections", [](const std::string& v, Options& o) { return ParseCount(v, 1, o.max_connections); }},
      {"request-timeout", [](const std::string& v, Options& o) { return ParseSeconds(v, o.request_timeout); }},
      {"keepalive-timeout", [](const std::string& v, Options& o) { return ParseSeconds(v, o.keepalive_timeout); }},
      {"shutdown-timeout", [](const std::string& v, Options& o) { return ParseSeconds(v, o.shutdown_timeout); }},
  };
  return setters;
}

std::string Apply(const std::string& name, const std::string& value, Options& options, int depth);

std::string ReadConfig(const std::string& path, Options& options, int depth) {
  if (depth > 0) return "a config file cannot name another config file";
  std::ifstream in(path);
  if (!in) return "cannot read config file " + path;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    if (++number > max_config_lines) return path + ": more than " + std::to_string(max_config_lines) + " lines";
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::string text = Trim(line);
    if (text.empty()) continue;
    auto split = text.find_first_of("= \t");
    std::string name = Trim(text.substr(0, split));
    std::string value = split == std::string::npos ? "" : Trim(text.substr(split + 1));
    if (!value.empty() && value.front() == '=') value = Trim(value.substr(1));
    std::string error = Apply(name, value, options, depth + 1);
    if (!error.empty()) return path + ":" + std::to_string(number) + ": " + error;
  }
  return {};
}

std::string Apply(const std::string& name, const std::string& value, Options& options, int depth) {
  if (name == "config") return ReadConfig(value, options, depth);
  auto setter = Setters().find(name);
  if (setter == Setters().end()) return "unknown option --" + name;
  if (!setter->second(value, options)) return "bad value for --" + name + ": '" + value + "'";
  return {};
}

}  // namespace

ParseResult ParseOptions(int argc, char** argv) {
  ParseResult result;
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      result.show_help = true;
      return result;
    }
    if (argument == "--version") {
      result.show_version = true;
      return result;
    }
    if (argument.rfind("--", 0) != 0) {
      result.error = "unexpected argument '" + argument + "'";
      return result;
    }
    std::string name = argument.substr(2);
    std::string value;
    auto equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      result.error = "option --" + name + " needs a value";
      return result;
    }
    result.error = Apply(name, value, options, 0);
    if (!result.error.empty()) return result;
  }
  if (options.site_dir.empty() && options.extensions.empty()) {
    result.error = "nothing to serve: give --site DIR or --extension URL=FILE";
    return result;
  }
  result.options = std::move(options);
  return result;
}

std::string HelpText() {
  return R"(Usage: isapihost [OPTION]...
Serves a static site and web-server extensions over HTTP.

  --listen HOST:PORT        address to listen on (default 127.0.0.1:8080; port 0
                            picks a free port; the bound address is logged)
  --site DIR                folder of the static site; URL /a/b.html is DIR/a/b.html
  --extension URL=FILE      load the extension library FILE at start-up and call it
                            for URL and URL/...; may be given several times
  --datasources FILE        names file of the database client, passed on to the
                            extensions as QORN_DATASOURCES
  --access-log FILE         access log in the Combined Log Format (default "-",
                            stdout); never holds query strings or bodies
  --workers N               threads running extension calls (default 16)
  --queue N                 extension calls waiting for a worker; beyond that
                            503 at once (default 256)
  --io-threads N            threads doing network I/O (default: one per processor)
  --max-header-bytes N      request line and headers (default 16384; more: 431)
  --max-body-bytes N        request body (default 1048576; more: 413)
  --max-connections N       connections at once (default 1024; more: 503)
  --request-timeout SEC     time to receive one request (default 30; then 408)
  --keepalive-timeout SEC   idle time between requests on one connection (default 15)
  --shutdown-timeout SEC    wait for requests in flight on SIGTERM/SIGINT (default 10)
  --config FILE             read options from FILE, one "name = value" per line
  --help                    show this text
  --version                 show the version

Errors go to stderr. SIGTERM or SIGINT stops accepting, lets requests in
flight finish and exits with status 0. SIGHUP reopens the access log.
GET /healthz answers 200, or 503 while stopping or when an extension's last
database contact failed; its text says which.
)";
}

}  // namespace isapihost
