// Reading the login settings from the environment, once, at load.
#include "operationen/anmeldeeinstellungen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"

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

// Every variable is read, so that one look shows every wrong one.
LoginSettings ReadAll(Problems& problems) {
  LoginSettings read;
  ReadScope(problems, read.scope);
  ReadSeconds(problems, "QORN_SESSION_IDLE_SECONDS", read.session_idle);
  ReadSeconds(problems, "QORN_SESSION_LIFETIME_SECONDS", read.session_lifetime);
  ReadSize(problems, "QORN_SESSION_LIMIT", read.session_limit);
  ReadSize(problems, "QORN_LOGIN_FAILURE_LIMIT", read.failure_limit);
  ReadSeconds(problems, "QORN_LOGIN_FAILURE_WINDOW_SECONDS", read.failure_window);
  CheckConnectionLifetime(problems);
  return read;
}

}  // namespace

bool ReadLoginSettings() {
  Problems problems;
  const LoginSettings read = ReadAll(problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "qornisapi: %s\n", problem.c_str());
  if (problems.empty()) settings = read;
  return problems.empty();
}

std::vector<std::string> LoginSettingsProblems() {
  Problems problems;
  ReadAll(problems);
  return problems;
}

const LoginSettings& CurrentLoginSettings() { return settings; }

}  // namespace operationen
