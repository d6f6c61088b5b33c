// The extension's settings as the one reader reads them: the defaults, every
// setting taken, the line each wrong value gives (naming the setting, never
// the value) in the order of reading, and the decimal separator of the
// regional settings. The load that refuses them is tested in
// tests/db/sitzungen_test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "setting_sources.h"
#include "settings.h"

namespace qornisapi {
namespace {

using std::chrono::seconds;

// Feeds ReadSettings from a map in place of the process environment, and checks both halves of
// what comes back: the settings and the list of problem lines. From moves its map into the
// returned lookup, which therefore owns its values and can outlive the call; the transparent
// std::less<> lets it search by string_view without building a string. A name not in the map gives
// nullopt, which is how a setting is absent. The last test leaves ReadSettings aside and checks
// how LibraryLookup ranks its sources, for which it has to change real environment variables.
SettingLookup From(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// An empty lookup must give no problem lines: no setting is mandatory for the reader.
TEST(Settings, WithoutAnyTheDefaultsHold) {
  const SettingsRead read = ReadSettings(From({}));
  EXPECT_TRUE(read.problems.empty());
  const operationen::LoginSettings& login = read.settings.login;
  EXPECT_EQ(login.scope, operationen::LoginScope::Process);
  // 28800 seconds are eight hours, and the lifetime below, 86400, is one day.
  EXPECT_EQ(login.session_idle, seconds(28800));
  EXPECT_EQ(login.session_lifetime, seconds(86400));
  EXPECT_EQ(login.session_limit, 10000u);
  EXPECT_EQ(login.sessions_per_account, 100u);
  EXPECT_EQ(login.failure_limit, 10u);
  EXPECT_EQ(login.failure_window, seconds(60));
  EXPECT_EQ(read.settings.pool_limit, 128u);
  EXPECT_EQ(read.settings.decimal_separator, '.');
  // The names file has no default path; it stays unset until QORN_DATASOURCES is given.
  EXPECT_EQ(read.settings.database.names_file, std::nullopt);
  EXPECT_EQ(read.settings.database.connection_lifetime, seconds(300));
}

// The values given differ from the defaults, so a setting that was not read would show. The empty
// failure window is the exception: it must come out as the default of 60 seconds, without a
// problem line.
TEST(Settings, TakesEverySettingAndAnEmptyOneAsAbsent) {
  const SettingsRead read = ReadSettings(From({{"QORN_LOGIN_SCOPE", "browser"},
                                               {"QORN_SESSION_IDLE_SECONDS", "1"},
                                               {"QORN_SESSION_LIFETIME_SECONDS", "315360000"},
                                               {"QORN_SESSION_LIMIT", "7"},
                                               {"QORN_SESSIONS_PER_ACCOUNT", "2"},
                                               {"QORN_LOGIN_FAILURE_LIMIT", "3"},
                                               {"QORN_LOGIN_FAILURE_WINDOW_SECONDS", ""},
                                               {"QORN_POOL_LIMIT", "0009"},
                                               {"QORN_DATASOURCES", "/srv/qorn/datenquellen"},
                                               {"QORN_PG_CONNECTION_LIFETIME_SECONDS", "60"}}));
  EXPECT_TRUE(read.problems.empty());
  const operationen::LoginSettings& login = read.settings.login;
  EXPECT_EQ(login.scope, operationen::LoginScope::Browser);
  EXPECT_EQ(login.session_idle, seconds(1));
  EXPECT_EQ(login.session_lifetime, seconds(315360000));  // ten years, the largest taken
  EXPECT_EQ(login.session_limit, 7u);
  EXPECT_EQ(login.sessions_per_account, 2u);
  EXPECT_EQ(login.failure_limit, 3u);
  EXPECT_EQ(login.failure_window, seconds(60));
  // "0009" is read as decimal 9; leading zeros are accepted.
  EXPECT_EQ(read.settings.pool_limit, 9u);
  EXPECT_EQ(read.settings.database.names_file,
            std::optional<std::string>("/srv/qorn/datenquellen"));
  EXPECT_EQ(read.settings.database.connection_lifetime, seconds(60));
  // One lookup holds one value per name, so the other scope name needs a read of its own.
  EXPECT_EQ(ReadSettings(From({{"QORN_LOGIN_SCOPE", "process"}})).settings.login.scope,
            operationen::LoginScope::Process);
}

// Each row gives one setting alone, so exactly one line may come back. Signs, blanks, fractions,
// units and hex are all refused, and the scope names are case-sensitive. 315360001 is one above
// the largest value taken, yet gets the same "at least 1" line as a value too small.
TEST(Settings, AWrongValueIsOneLineNamingItsSetting) {
  const struct {
    const char* name;
    const char* value;
    const char* line;
  } cases[] = {
      {"QORN_LOGIN_SCOPE", "jeder", "QORN_LOGIN_SCOPE must be process or browser"},
      {"QORN_LOGIN_SCOPE", "Browser", "QORN_LOGIN_SCOPE must be process or browser"},
      {"QORN_SESSION_IDLE_SECONDS", "0",
       "QORN_SESSION_IDLE_SECONDS must be a whole number of at least 1"},
      {"QORN_SESSION_LIFETIME_SECONDS", "315360001",
       "QORN_SESSION_LIFETIME_SECONDS must be a whole number of at least 1"},
      {"QORN_SESSION_LIMIT", "-1", "QORN_SESSION_LIMIT must be a whole number of at least 1"},
      {"QORN_SESSIONS_PER_ACCOUNT", "viele",
       "QORN_SESSIONS_PER_ACCOUNT must be a whole number of at least 1"},
      {"QORN_LOGIN_FAILURE_LIMIT", "1.5",
       "QORN_LOGIN_FAILURE_LIMIT must be a whole number of at least 1"},
      {"QORN_LOGIN_FAILURE_WINDOW_SECONDS", " 5",
       "QORN_LOGIN_FAILURE_WINDOW_SECONDS must be a whole number of at least 1"},
      {"QORN_POOL_LIMIT", "5 ", "QORN_POOL_LIMIT must be a whole number of at least 1"},
      {"QORN_POOL_LIMIT", "+5", "QORN_POOL_LIMIT must be a whole number of at least 1"},
      {"QORN_POOL_LIMIT", "99999999999999999999999",
       "QORN_POOL_LIMIT must be a whole number of at least 1"},
      {"QORN_PG_CONNECTION_LIFETIME_SECONDS", "0",
       "QORN_PG_CONNECTION_LIFETIME_SECONDS must be a whole number of at least 1"},
      {"QORN_PG_CONNECTION_LIFETIME_SECONDS", "5m",
       "QORN_PG_CONNECTION_LIFETIME_SECONDS must be a whole number of at least 1"},
      {"QORN_PG_CONNECTION_LIFETIME_SECONDS", "0x10",
       "QORN_PG_CONNECTION_LIFETIME_SECONDS must be a whole number of at least 1"},
  };
  for (const auto& c : cases) {
    const SettingsRead read = ReadSettings(From({{c.name, c.value}}));
    // Comparing whole vectors checks the number of lines as well as the text, so a second
    // complaint about the same value would fail.
    EXPECT_EQ(read.problems, std::vector<std::string>{c.line}) << c.name << "=" << c.value;
  }
}

TEST(Settings, EveryWrongOneIsNamedInTheOrderOfReading) {
  const SettingsRead read = ReadSettings(From({{"QORN_POOL_LIMIT", "0"},
                                               {"QORN_SESSION_LIMIT", "x"},
                                               {"QORN_LOGIN_SCOPE", "jeder"},
                                               {"QORN_SESSIONS_PER_ACCOUNT", "2"}}));
  // The expected order is neither that of the braces above nor the map's, which would put
  // QORN_POOL_LIMIT ahead of QORN_SESSION_LIMIT. Only the order in which the reader asks can
  // produce it.
  EXPECT_EQ(read.problems, (std::vector<std::string>{
                               "QORN_LOGIN_SCOPE must be process or browser",
                               "QORN_SESSION_LIMIT must be a whole number of at least 1",
                               "QORN_POOL_LIMIT must be a whole number of at least 1",
                           }));
  EXPECT_EQ(read.settings.login.sessions_per_account, 2u)
      << "a good one is read beside the wrong ones";
}

// As the C library reads the regional settings: LC_ALL, else LC_NUMERIC,
// else LANG; an empty one counts as unset, a locale the machine lacks gives '.'.
TEST(Settings, TheDecimalSeparatorIsTheRegionalSettingsOne) {
  // The rows expecting a comma need de_DE.UTF-8 installed on the machine running the test; without
  // it the separator falls back to a point and they fail.
  const struct {
    std::map<std::string, std::string, std::less<>> values;
    char separator;
  } cases[] = {
      {{{"LC_ALL", "de_DE.UTF-8"}}, ','},
      {{{"LC_ALL", "en_US.UTF-8"}}, '.'},
      {{{"LC_NUMERIC", "de_DE.UTF-8"}}, ','},
      {{{"LANG", "de_DE.UTF-8"}}, ','},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, '.'},
      {{{"LC_NUMERIC", "en_US.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, '.'},
      {{{"LC_ALL", ""}, {"LC_NUMERIC", "de_DE.UTF-8"}}, ','},
      {{{"LC_ALL", "xx_YY.UTF-8"}}, '.'},
      {{{"LC_ALL", "C"}}, '.'},
  };
  for (const auto& c : cases) {
    const SettingsRead read = ReadSettings(From(c.values));
    // Holds for the unknown locale xx_YY.UTF-8 too: it falls back to a point without a problem
    // line.
    EXPECT_TRUE(read.problems.empty());
    // The message shows just the row's first variable by name. Taking begin() relies on every row
    // having at least one entry.
    EXPECT_EQ(read.settings.decimal_separator, c.separator)
        << c.values.begin()->first << "=" << c.values.begin()->second;
  }
}

// The loaded library's lookup: what the host handed over, else the
// environment, else what lies beside the library; an empty value anywhere
// counts as none there. The first of a name counts within one source.
TEST(SettingSources, TheHandedOnesComeFirstThenTheEnvironmentThenBesideTheLibrary) {
  NamedSettings handed;
  ASSERT_TRUE(handed.Add("QORN_T_HANDED=aus dem Host"));
  ASSERT_TRUE(handed.Add("QORN_T_ALL=host=1"));  // the name ends at the first '='
  // The name is already there, so this later value must not win: the table below expects "host=1".
  ASSERT_TRUE(handed.Add("QORN_T_ALL=zweiter"));
  ASSERT_TRUE(handed.Add("QORN_T_EMPTY="));
  // An entry needs an equals sign with a name before it; Add reports false for one that lacks
  // either.
  EXPECT_FALSE(handed.Add("kein Gleichheitszeichen"));
  EXPECT_FALSE(handed.Add("=ohne Namen"));
  NamedSettings beside;
  beside.Add("QORN_T_ALL", "daneben");
  beside.Add("QORN_T_BESIDE", "daneben");
  beside.Add("QORN_T_EMPTY", "daneben");
  beside.Add("QORN_T_ENVIRONMENT", "daneben");
  // The last argument makes setenv replace a value the test process may have inherited.
  ASSERT_EQ(::setenv("QORN_T_ALL", "Umgebung", 1), 0);
  ASSERT_EQ(::setenv("QORN_T_ENVIRONMENT", "Umgebung", 1), 0);
  // Set to empty and not removed, so that the empty value has to be skipped in the environment as
  // well as among the handed ones before "daneben" is found.
  ASSERT_EQ(::setenv("QORN_T_EMPTY", "", 1), 0);
  const SettingLookup lookup = LibraryLookup(handed, beside);
  // QORN_T_ALL is in all three sources and shows the first one winning; QORN_T_ENVIRONMENT is in
  // the last two, and QORN_T_BESIDE only in the last.
  const struct {
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"QORN_T_HANDED", "aus dem Host"},  {"QORN_T_ALL", "host=1"},
      {"QORN_T_ENVIRONMENT", "Umgebung"}, {"QORN_T_BESIDE", "daneben"},
      {"QORN_T_EMPTY", "daneben"},        {"QORN_T_NOWHERE", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup(c.name), c.value) << c.name;
  // The environment belongs to the whole process, so the variables are removed again before other
  // tests run in it.
  for (const char* name : {"QORN_T_ALL", "QORN_T_ENVIRONMENT", "QORN_T_EMPTY"}) ::unsetenv(name);
}

}  // namespace
}  // namespace qornisapi
