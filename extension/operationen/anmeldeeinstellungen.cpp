// Reading the login settings and the bound of the database client's pool from
// the environment, once, at load.
#include "operationen/anmeldeeinstellungen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"
#include "operationen/datenbank.h"

namespace operationen {
namespace {

LoginSettings settings;  // written once at load, before any request; read-only afterwards

// Largest count or number of seconds taken: ten years, far past any sensible setting.
constexpr unsigned long long max_setting = 10ULL * 365 * 24 * 60 * 60;

// What is wrong with the variables read so far, one line each, naming the
// variable and never its value.
using Problems = std::vector<std::string>;

bool Refuse(Problems& problems, const char* variable, const char* expected) {
  problems.push_back(std::string(variable) + " must be " + expected);
  return false;
}

// A whole number from 1 to max_setting; an absent or empty variable keeps the default.
bool ReadCount(Problems& problems, const char* variable, unsigned long long& out) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return true;
  unsigned long long value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || stop != end || value < 1 || value > max_setting)
    return Refuse(problems, variable, "a whole number of at least 1");
  out = value;
  return true;
}

bool ReadSeconds(Problems& problems, const char* variable, std::chrono::seconds& out) {
  auto value = static_cast<unsigned long long>(out.count());
  if (!ReadCount(problems, variable, value)) return false;
  out = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(value));
  return true;
}

bool ReadSize(Problems& problems, const char* variable, std::size_t& out) {
  unsigned long long value = out;
  if (!ReadCount(problems, variable, value)) return false;
  out = static_cast<std::size_t>(value);
  return true;
}

bool ReadScope(Problems& problems, LoginScope& out) {
  const char* text = std::getenv("QORN_LOGIN_SCOPE");
  if (text == nullptr || *text == '\0') return true;
  const std::string_view scope(text);
  if (scope == "process") out = LoginScope::Process;
  else if (scope == "browser") out = LoginScope::Browser;
  else return Refuse(problems, "QORN_LOGIN_SCOPE", "process or browser");
  return true;
}

// How long a pooled server connection trusts its login is the database
// client's own setting; it is asked here so that a wrong one stops the load
// as the others do, instead of failing every connect later.
bool CheckConnectionLifetime(Problems& problems) {
  try {
    adodb::ConnectionLifetime();
    return true;
  } catch (const adodb::Error& e) {
    problems.push_back(e.what());
    return false;
  }
}

// What the environment sets: the login settings and the bound of the
// database client's pool.
struct ReadSettings {
  LoginSettings login;
  std::size_t pool_limit = adodb::default_pool_limit;
};

// Every variable is read, so that one look shows every wrong one.
ReadSettings ReadAll(Problems& problems) {
  ReadSettings all;
  LoginSettings& read = all.login;
  ReadScope(problems, read.scope);
  ReadSeconds(problems, "QORN_SESSION_IDLE_SECONDS", read.session_idle);
  ReadSeconds(problems, "QORN_SESSION_LIFETIME_SECONDS", read.session_lifetime);
  ReadSize(problems, "QORN_SESSION_LIMIT", read.session_limit);
  ReadSize(problems, "QORN_SESSIONS_PER_ACCOUNT", read.sessions_per_account);
  ReadSize(problems, "QORN_LOGIN_FAILURE_LIMIT", read.failure_limit);
  ReadSeconds(problems, "QORN_LOGIN_FAILURE_WINDOW_SECONDS", read.failure_window);
  ReadSize(problems, "QORN_POOL_LIMIT", all.pool_limit);
  CheckConnectionLifetime(problems);
  return all;
}

}  // namespace

bool ReadLoginSettings() {
  Problems problems;
  const ReadSettings read = ReadAll(problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "qornisapi: %s\n", problem.c_str());
  if (!problems.empty()) return false;
  settings = read.login;
  DatabaseClient().LimitPool(read.pool_limit);
  return true;
}

std::vector<std::string> LoginSettingsProblems() {
  Problems problems;
  ReadAll(problems);
  return problems;
}

const LoginSettings& CurrentLoginSettings() { return settings; }

}  // namespace operationen
