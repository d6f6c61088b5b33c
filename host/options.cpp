// Parsing of the host's command line and config file into Options. Every
// option can be given as "--name value" or "--name=value"; a config file holds
// the same options one per line as "name = value", with "#" comments.
#include "host/options.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

namespace isapihost {
namespace {

// A config file is a handful of lines; a longer one is a mistake, not a config.
constexpr std::size_t max_config_lines = 1000;

// Strips blanks at both ends and leaves the inner ones alone. The carriage return is in the set so
// that a config file with CRLF line ends reads like one with LF: std::getline takes off only the
// newline. Text of nothing but blanks comes back empty.
std::string Trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The whole text must be one decimal number: from_chars skips no leading blank and takes no sign
// for an unsigned type. OUT keeps its old value when the text is refused.
bool ParseCount(const std::string& text, std::size_t minimum, std::size_t& out) {
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12k" parses as 12 but stops at the k, so END is short of the text's end and it is refused. An
  // empty text or a number too large for size_t comes back in EC.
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
  // eof() holds only when the number ran to the end of the text, so "5s" fails on the s left over.
  // The test is written as !(seconds > 0) so that a NaN would fail it too. The upper bound is one
  // day.
  if (!in || !in.eof() || !(seconds > 0) || seconds > 86400.0) return false;
  out = Milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
  // Rounding to whole milliseconds can turn a small positive value into zero: "0.0004" gives 0.4,
  // rounded to 0, and is refused here.
  return out.count() > 0;
}

bool ParseListen(const std::string& text, Options& options) {
  // The last colon splits host from port, as an IPv6 address has colons of its own: "[::1]:8080"
  // gives "[::1]" and 8080.
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  // The brackets only keep an IPv6 address apart from its port, so they go: "[::1]" is stored as
  // "::1". The size test leaves "[]" as it stands.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  std::size_t port = 0;
  // The upper limit is tested while the port is still a size_t; after the cast below, 65536 would
  // have become 0, which means any free port. Options is written only once both halves have
  // passed.
  if (!ParseCount(text.substr(colon + 1), 0, port) || port > 65535) return false;
  options.listen_host = host;
  options.listen_port = static_cast<unsigned short>(port);
  return true;
}

bool ParseExtension(const std::string& text, Options& options) {
  auto equals = text.find('=');
  if (equals == std::string::npos) return false;
  // The split is at the first '=', so the file's path may contain others: "/app=/lib/a=b.so" maps
  // /app to /lib/a=b.so.
  ExtensionMapping mapping{text.substr(0, equals), text.substr(equals + 1)};
  // The size test comes first, so front() and back() are not called on an empty string; it also
  // refuses "/" alone. A trailing slash is refused because a mapping for /app covers /app/... as
  // well.
  if (mapping.url.size() < 2 || mapping.url.front() != '/' || mapping.url.back() == '/' ||
      mapping.url.find('?') != std::string::npos || mapping.file.empty())
    return false;
  options.extensions.push_back(std::move(mapping));
  return true;
}

// A Host name as a client sends it: letters, digits, '-' and '.', compared
// without regard to case.
bool AddServerName(const std::string& text, Options& options) {
  if (text.empty() || text.size() > 253) return false;
  std::string name;
  for (char c : text) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.';
    // One character outside the set refuses the whole name, so a name given with its port, such as
    // "a.example:80", does not pass.
    if (!allowed) return false;
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  options.server_names.push_back(std::move(name));
  return true;
}

// NAME=VALUE, NAME of letters, digits and '_' as a setting's name is; a later
// setting of the same name replaces the earlier one.
bool AddExtensionSetting(const std::string& text, Options& options) {
  const std::size_t equals = text.find('=');
  // A missing '=' or an empty name is refused, but an empty value is let through: "NAME=" sets
  // NAME to nothing. Further '=' signs belong to the value.
  if (equals == std::string::npos || equals == 0) return false;
  ExtensionSetting setting{text.substr(0, equals), text.substr(equals + 1)};
  for (char c : setting.name) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return false;
  }
  // Removing the earlier setting before adding the new one keeps each name in the list at most
  // once: A=1, B=2, A=3 leaves B=2, A=3. Names are compared with regard to case.
  std::erase_if(options.extension_settings,
                [&](const ExtensionSetting& given) { return given.name == setting.name; });
  options.extension_settings.push_back(std::move(setting));
  return true;
}

// How one option's value is read into Options, and how its default is shown
// in --help; made by the slot functions below, one per kind of value.
struct Slot {
  // Returns false for a value it refuses. It may have written to Options by then, as the slots
  // made by Text do, so a refusal does not mean that Options is unchanged.
  std::function<bool(const std::string&, Options&)> set;
  std::function<std::string(const Options&)> shown_default;  // null: no default worth showing
};

// One row per option: its name, what its value looks like, what it does, and
// its slot. --help is built from these rows and a default-constructed
// Options, so the two cannot drift apart.
struct OptionRow {
  // Without the leading dashes, which ParseOptions takes off before the lookup; a config file
  // writes the name the same way.
  std::string_view name;
  std::string_view value;        // "N", "SEC", ...; empty: a switch, given without a value
  std::string_view description;  // wrapped by the help text
  Slot slot;
  // What a wrong value is told, where the value itself is not repeated (it
  // may be an extension's setting no log should hold); empty: the value is.
  std::string_view refusal = {};
};

// A switch: on when named alone; "yes"/"no" (also on/off, true/false, 1/0)
// in a config file or after "=".
bool ParseSwitch(const std::string& text, bool& out) {
  // The empty text counts as on because that is what arrives when a switch is named alone, from
  // ParseOptions as from ReadConfig. The words are matched exactly, so "Yes" is refused.
  if (text.empty() || text == "yes" || text == "on" || text == "true" || text == "1") {
    out = true;
    return true;
  }
  if (text == "no" || text == "off" || text == "false" || text == "0") {
    out = false;
    return true;
  }
  return false;
}

// For the help text: 500 ms shows as "0.5" and 30000 ms as "30", without trailing zeros, as a
// stream prints a double by default.
std::string Seconds(Milliseconds value) {
  std::ostringstream text;
  text << static_cast<double>(value.count()) / 1000.0;
  return text.str();
}

// A whole number of at least MINIMUM.
Slot Count(std::size_t Options::*field, std::size_t minimum) {
  // The captures are copies, since the slot outlives this call. FIELD is a pointer to member and
  // names no object, so one slot can write the options being parsed and also read the
  // default-constructed ones for --help.
  return {[=](const std::string& v, Options& o) { return ParseCount(v, minimum, o.*field); },
          [=](const Options& o) { return std::to_string(o.*field); }};
}

// Seconds, fractions allowed.
Slot Time(Milliseconds Options::*field) {
  return {[=](const std::string& v, Options& o) { return ParseSeconds(v, o.*field); },
          [=](const Options& o) { return Seconds(o.*field); }};
}

Slot Switch(bool Options::*field) {
  return {[=](const std::string& v, Options& o) { return ParseSwitch(v, o.*field); },
          [=](const Options& o) { return std::string(o.*field ? "on" : "off"); }};
}

// Any text but the empty one; its default shown in quotes when SHOWN.
enum class Shown { no, quoted };
Slot Text(std::string Options::*field, Shown shown = Shown::no) {
  Slot slot{[=](const std::string& v, Options& o) {
              o.*field = v;
              return !v.empty();
            },
            nullptr};
  // The quotes keep a default visible even when it is a single sign or empty. Without SHOWN the
  // function stays null and HelpText adds no default.
  if (shown == Shown::quoted)
    slot.shown_default = [=](const Options& o) { return "\"" + o.*field + "\""; };
  return slot;
}

// A value of its own shape: PARSE reads it, SHOW (if any) shows the default.
Slot Own(std::function<bool(const std::string&, Options&)> parse,
         std::function<std::string(const Options&)> show = nullptr) {
  return {std::move(parse), std::move(show)};
}

// Built on the first call and kept until the program ends, so the pointers FindOption hands out
// stay valid. Rows appear in --help in this order. config, check-config, help and version have no
// row: Apply and ParseOptions treat them themselves.
const std::vector<OptionRow>& OptionTable() {
  using O = const Options&;
  static const std::vector<OptionRow> rows = {
      {"listen", "HOST:PORT",
       "address to listen on; port 0 picks a free port; the bound address is logged",
       Own(ParseListen, [](O o) { return o.listen_host + ":" + std::to_string(o.listen_port); })},
      {"site", "DIR", "folder of the static site; URL /a/b.html is DIR/a/b.html",
       Text(&Options::site_dir)},
      {"extension", "URL=FILE",
       "load the extension library FILE at start-up and call it for URL and URL/...; may be given several times",
       Own(ParseExtension)},
      {"datasources", "FILE",
       "names file of the database client, passed on to the extensions as QORN_DATASOURCES",
       Text(&Options::datasources)},
      {"login-scope", "SCOPE",
       "whose login the extensions serve a request with, passed on to them as QORN_LOGIN_SCOPE: process (one "
       "login for every browser, their default) or browser (each browser its own, by a session cookie); "
       "without it QORN_LOGIN_SCOPE stays as --extension-setting or the environment has it",
       Own([](const std::string& v, Options& o) {
         // Stored before it is judged, as in Text; a wrong scope is reported through the result.
         o.login_scope = v;
         return v == "process" || v == "browser";
       })},
      {"session-store", "LOCATION",
       "keep the sessions of browser scope in a store every host naming it shares (sqlite:PATH or "
       "postgresql://host:port/dbname, as the names file writes them), handed over as QORN_SESSION_STORE; a "
       "restart then logs nobody out; without it each host keeps its own, which a restart ends",
       Text(&Options::session_store)},
      {"session-key", "FILE",
       "the key that seals what a stored session keeps secret (32 bytes, readable by the service alone; "
       "qornadmin session-key FILE makes one; every host of one store the same), handed over as "
       "QORN_SESSION_KEY_FILE",
       Text(&Options::session_key)},
      {"session-store-login", "FILE",
       "for a store on PostgreSQL: its user on the first line and its password on the second, readable by "
       "the service alone, handed over as QORN_SESSION_STORE_LOGIN_FILE",
       Text(&Options::session_store_login)},
      {"extension-setting", "NAME=VALUE",
       "a setting handed to the extensions at load, before they look in their environment (the archive's "
       "QORN_ settings, QORN_POOL_LIMIT=8 say); --datasources, --login-scope and --session-* win over one of the same "
       "name; may be given several times, the last of a name counting",
       Own(AddExtensionSetting), "not NAME=VALUE with a NAME of letters, digits and _"},
      {"access-log", "FILE",
       "access log in the Combined Log Format (\"-\": stdout); never holds query strings or bodies",
       Text(&Options::access_log, Shown::quoted)},
      {"workers", "N", "threads running extension calls", Count(&Options::workers, 1)},
      {"queue", "N", "extension calls waiting for a worker; beyond that 503 at once",
       Count(&Options::queue_limit, 0)},
      {"io-threads", "N", "threads doing network I/O",
       Own([](const std::string& v, Options& o) { return ParseCount(v, 1, o.io_threads); },
           [](O) { return std::string("one per processor"); })},
      {"max-header-bytes", "N", "request line and headers; more: 431",
       Count(&Options::max_header_bytes, 256)},
      {"max-body-bytes", "N", "request body; more: 413", Count(&Options::max_body_bytes, 0)},
      {"max-connections", "N", "connections at once; more: 503",
       Count(&Options::max_connections, 1)},
      {"max-connections-per-client", "N", "connections from one client address at once; more: 503",
       Count(&Options::max_connections_per_client, 1)},
      {"max-body-bytes-in-flight", "N",
       "request bodies being received, all connections together; past it a request with a body gets 503",
       Count(&Options::max_body_bytes_in_flight, 0)},
      {"max-answer-bytes-in-flight", "N",
       "extension answers waiting for their clients, all connections together; past it the answer is dropped "
       "and the client gets 503",
       Count(&Options::max_answer_bytes_in_flight, 0)},
      {"server-name", "NAME",
       "a Host name the extensions are served under, beside the listen address (and localhost when listening "
       "on loopback); other names get 421; may be given several times",
       Own(AddServerName)},
      {"trusted-proxy", "ADDR[/BITS]",
       "a reverse proxy whose X-Forwarded-For (the client's address), X-Forwarded-Proto (http or https) and "
       "X-Forwarded-Host are believed; from anyone else they are ignored; may be given several times",
       Own([](const std::string& v, Options& o) { return o.trusted_proxies.Add(v); })},
      {"start-page", "URL", "where / redirects to (302); empty: / is not found",
       Own(
           [](const std::string& v, Options& o) {
             // Empty is a valid value here, unlike for a Text slot. Any other must be a path on
             // this host, and a line break or space is refused because the value goes into the
             // redirect's header.
             o.start_page = v;
             return v.empty() ||
                    (v.front() == '/' && v.find_first_of("\r\n ") == std::string::npos);
           },
           [](O o) { return o.start_page; })},
      {"extension-keep-alive", "",
       "keep the connection after an extension answer when the client asked for it and the answer carries a "
       "Content-Length that matches its body; the host then adds \"Connection: keep-alive\" after the status "
       "line; off, the client gets exactly the bytes the extension wrote and the connection ends",
       Switch(&Options::extension_keep_alive)},
      {"request-timeout", "SEC",
       "time to receive one request, counted from the connection's start for its first request; then 408",
       Time(&Options::request_timeout)},
      {"keepalive-timeout", "SEC", "idle time between requests on one connection",
       Time(&Options::keepalive_timeout)},
      {"send-timeout", "SEC",
       "longest time a client may take no byte of an answer; then it is cut off",
       Time(&Options::send_timeout)},
      {"shutdown-timeout", "SEC",
       "wait for requests in flight on SIGTERM/SIGINT; then the connections are cut and extension calls "
       "still running are waited for",
       Time(&Options::shutdown_timeout)},
  };
  return rows;
}

// NAME must match a row exactly, without dashes or "=value"; null when there is none.
// Abbreviations are not recognised.
const OptionRow* FindOption(std::string_view name) {
  // A couple of dozen rows: a scan is enough.
  for (const auto& row : OptionTable())
    if (row.name == name) return &row;
  return nullptr;
}

// "  --name VALUE" padded to the description column, the description wrapped
// to the width of a terminal, the default at its end.
constexpr std::size_t help_column = 28;
constexpr std::size_t help_width = 80;

void AppendHelpLine(std::string& help, const std::string& option, const std::string& description) {
  std::string line = "  " + option;
  // The 1 keeps at least one space before the description. An option line of 27 characters still
  // shares its line; one of 28 or more, such as "  --extension-setting NAME=VALUE" with 32, gets a
  // line of its own.
  if (line.size() + 1 > help_column) {
    help += line + "\n";
    line.clear();
  }
  // Pads a short option, or makes a blank margin after the clear above; either way the description
  // starts at column 28.
  line.resize(help_column, ' ');
  bool line_has_words = false;
  std::istringstream words(description);
  std::string word;
  while (words >> word) {
    // With 75 characters on the line, a word of 4 makes 80 and fits, one of 5 wraps. The first
    // word of a line is placed without the test, so a word wider than the column overflows instead
    // of leaving an empty line before it.
    if (line_has_words && line.size() + 1 + word.size() > help_width) {
      help += line + "\n";
      line.assign(help_column, ' ');
      line_has_words = false;
    }
    if (line_has_words) line += ' ';
    line += word;
    line_has_words = true;
  }
  help += line + "\n";
}

using Problems = std::vector<std::string>;

// Declared ahead because Apply and ReadConfig call each other. DEPTH is 0 for an option from the
// command line and 1 for a line of a config file.
void Apply(const std::string& name, const std::string& value, Options& options, int depth,
           Problems& problems);

// Every line is read, so that one look shows every wrong one.
void ReadConfig(const std::string& path, Options& options, int depth, Problems& problems) {
  // A config line naming a config file arrives here with depth 1. Refusing it also keeps a file
  // that names itself from being read without end.
  if (depth > 0) return problems.push_back("a config file cannot name another config file");
  std::ifstream in(path);
  if (!in) return problems.push_back("cannot read config file " + path);
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    if (++number > max_config_lines)
      return problems.push_back(path + ": more than " + std::to_string(max_config_lines) +
                                " lines");
    // A '#' starts a comment wherever it stands, also inside a value; a value that contains one
    // has to be given on the command line.
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::string text = Trim(line);
    if (text.empty()) continue;
    // The name ends at the first '=' or blank. "workers=8" splits at the '=' and leaves "8";
    // "workers = 8" splits at the space and leaves "= 8", whose '=' is taken off below. In
    // "extension /app=/lib/a.so" the '=' is not in front, so it stays.
    auto split = text.find_first_of("= \t");
    std::string name = Trim(text.substr(0, split));
    std::string value = split == std::string::npos ? "" : Trim(text.substr(split + 1));
    if (!value.empty() && value.front() == '=') value = Trim(value.substr(1));
    // The line's problems are gathered apart so that each can be given its place, as in
    // "host.conf:3: unknown option --worker".
    Problems of_line;
    Apply(name, value, options, depth + 1, of_line);
    for (const std::string& problem : of_line)
      problems.push_back(path + ":" + std::to_string(number) + ": " + problem);
  }
}

void Apply(const std::string& name, const std::string& value, Options& options, int depth,
           Problems& problems) {
  // Handled before the table because reading a file needs DEPTH and PROBLEMS, which a slot is not
  // given.
  if (name == "config") return ReadConfig(value, options, depth, problems);
  const OptionRow* row = FindOption(name);
  if (row == nullptr) return problems.push_back("unknown option --" + name);
  if (row->slot.set(value, options)) return;
  if (!row->refusal.empty())
    problems.push_back("bad value for --" + name + ": " + std::string(row->refusal));
  else problems.push_back("bad value for --" + name + ": '" + value + "'");
}

}  // namespace

// Arguments take effect from left to right, and a config file at the place where --config stands.
// For an option holding one value the last one given wins, so options after --config override the
// file and those before it are overridden. Repeatable ones such as --extension add up. Wrong
// options are collected in problems, not thrown.
ParseResult ParseOptions(int argc, char** argv) {
  ParseResult result;
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Returns without setting result.options and without reporting problems found so far, so a
    // caller must look at show_help and show_version before it uses the options, as main does.
    if (argument == "--help" || argument == "-h") {
      result.show_help = true;
      return result;
    }
    if (argument == "--version") {
      result.show_version = true;
      return result;
    }
    // Only noted here: the remaining arguments are still read, so that the check sees all of them.
    if (argument == "--check-config") {
      result.check_config = true;
      continue;
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test. Going on
    // after the problem lets one run report every stray argument.
    if (argument.rfind("--", 0) != 0) {
      result.problems.push_back("unexpected argument '" + argument + "'");
      continue;
    }
    std::string name = argument.substr(2);
    std::string value;
    // The first '=' splits, so "--extension=/app=/lib/a.so" gives the name extension and the value
    // "/app=/lib/a.so".
    auto equals = name.find('=');
    // Looked up before any "=value" is cut off, so ROW is null for that form; it is used only when
    // there is no '='. Apply does its own lookup with the bare name.
    const OptionRow* row = FindOption(name);
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    } else if (row != nullptr && row->value.empty()) {
      // a switch takes no value on the command line
    } else if (i + 1 < argc) {
      // The next argument is the value even if it begins with dashes. An unknown option takes it
      // as well, so its value is not reported a second time as an unexpected argument.
      value = argv[++i];
    } else {
      result.problems.push_back("option --" + name + " needs a value");
      break;
    }
    Apply(name, value, options, 0, result.problems);
  }
  // Tested after the loop, because either may come from a config file or from the last argument.
  if (options.site_dir.empty() && options.extensions.empty())
    result.problems.push_back("nothing to serve: give --site DIR or --extension URL=FILE");
  // Set even when there are problems, and a refused value may be among the options, so they are
  // fit to serve with only when problems is empty.
  result.options = std::move(options);
  return result;
}

std::string HelpText() {
  std::string help =
      "Usage: isapihost [OPTION]...\nServes a static site and web-server extensions over HTTP.\n\n";
  const Options defaults;
  for (const auto& row : OptionTable()) {
    std::string description(row.description);
    // Switches show their default as on or off, counts and times as numbers; rows with a null
    // function, such as --site, end with their description alone.
    if (row.slot.shown_default)
      description += " (default " + row.slot.shown_default(defaults) + ")";
    std::string option = "--" + std::string(row.name);
    if (!row.value.empty()) {
      option += ' ';
      option += row.value;
    }
    AppendHelpLine(help, option, description);
  }
  // The options without a row in the table are written by hand here; a change to how Apply or
  // ParseOptions treats them has to be made here too.
  AppendHelpLine(help, "--config FILE", "read options from FILE, one \"name = value\" per line");
  AppendHelpLine(
      help, "--check-config",
      "check the options, the config file, the files they name, each extension's settings and the "
      "names file, print every problem with its file and line, exit 0 when there is none and 1 "
      "otherwise; serves nothing");
  AppendHelpLine(help, "--help", "show this text");
  AppendHelpLine(help, "--version", "show the version");
  // Added as it stands, without wrapping, so its lines must be kept to the terminal's width by
  // hand. The newline right after the opening parenthesis makes the blank line below the options.
  // The exit status for wrong options repeats what main returns.
  help += R"(
Errors go to stderr. SIGTERM or SIGINT stops accepting, lets requests in
flight finish for the shutdown timeout, then cuts the connections left, waits
for extension calls still running, unloads the extensions and exits with
status 0. A second SIGTERM or SIGINT during that last wait ends the host at
once, by the signal. Start-up failures exit with status 1, wrong options 2.
SIGHUP reopens the access log. GET /healthz answers 200, or 503 while
stopping or when an extension's last database contact failed; its text says
which. While it failed, the host asks the extension every few seconds to
try the databases that failed again with the logins it holds, so the page
turns 200 once they are back, without a request.
)";
  return help;
}

}  // namespace isapihost
