// Shared by the page tests: a logged-in catalogue per backend and login scope,
// and the requests of the site, served by a Site of that scope in the test's
// process; the expected bytes of the frame and the fragments come from
// tests/support/expected_pages.h.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "expected_pages.h"
#include "extension_double.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "site_double.h"

namespace qorn_test::pages {

// --- A backend and the login scope of its pages -----------------------------

// Every page suite runs in both login scopes: in browser scope logged in
// through the session cookie the site's default client keeps.
struct PageParam {
  Backend backend;
  operationen::LoginScope scope;
  operator Backend() const { return backend; }  // for the catalogue and the checks of its backend
};

inline constexpr PageParam kProcessScope[] = {
    {Backend::Sqlite, operationen::LoginScope::Process},
    {Backend::Postgres, operationen::LoginScope::Process},
    {Backend::Odbc, operationen::LoginScope::Process},
    {Backend::OdbcSqlite, operationen::LoginScope::Process},
};
inline constexpr PageParam kBothScopes[] = {
    kProcessScope[0],
    kProcessScope[1],
    kProcessScope[2],
    kProcessScope[3],
    {Backend::Sqlite, operationen::LoginScope::Browser},
    {Backend::Postgres, operationen::LoginScope::Browser},
    {Backend::Odbc, operationen::LoginScope::Browser},
    {Backend::OdbcSqlite, operationen::LoginScope::Browser},
};

using qorn_test::OnSqlite;  // found for a PageParam as for a Backend

// As gtest shows the parameter: "SQLite", "SQLite in browser scope".
inline void PrintTo(const PageParam& param, std::ostream* out) {
  qorn_test::PrintTo(param.backend, out);
  if (param.scope == operationen::LoginScope::Browser) *out << " in browser scope";
}

// `backends` in process scope, then in browser scope.
inline std::vector<PageParam> InBothScopes(std::initializer_list<Backend> backends) {
  std::vector<PageParam> params;
  for (const auto scope : {operationen::LoginScope::Process, operationen::LoginScope::Browser})
    for (const Backend backend : backends) params.push_back({backend, scope});
  return params;
}

// The backend's name, and "_browser_scope" after it in browser scope.
struct PageParamName {
  std::string operator()(const testing::TestParamInfo<PageParam>& info) const {
    std::string name =
        BackendParamName{}(testing::TestParamInfo<Backend>(info.param.backend, info.index));
    if (info.param.scope == operationen::LoginScope::Browser) name += "_browser_scope";
    return name;
  }
};

// --- A logged-in catalogue per backend ------------------------------------

// One catalogue per backend and scope for the whole test process, created
// when a test first asks for it; the fixture logs in again whenever the
// backend or the scope changes (in process scope the login is the site's).
class CataloguePages : public testing::TestWithParam<PageParam> {
 protected:
  void SetUp() override {
    Catalogue& catalogue = Db();
    catalogue.Reset();
    if (logged_in_ != LoginKey{Key(), &Site()}) {
      ASSERT_EQ(Post(LoginBody(catalogue.DataSource(), catalogue.User(), catalogue.Password())),
                kToStartPage);
      logged_in_ = LoginKey{Key(), &Site()};
    }
  }

  // The catalogues go before the process exits: dropping a PostgreSQL
  // database needs the client library, which is torn down at exit.
  static void TearDownTestSuite() {
    catalogues_.clear();
    logged_in_.reset();
  }

  // Whether this suite's catalogue lacks our schema's constraints, as one
  // migrated from another server may (Catalogue::DropConstraints).
  virtual bool WithoutConstraints() const { return false; }

  // The catalogue of this test's backend, reset before the test.
  Catalogue& Db() {
    auto& slot = catalogues_[Key()];
    if (!slot) {
      slot = std::make_unique<Catalogue>(GetParam());
      if (WithoutConstraints()) slot->DropConstraints();
    }
    return *slot;
  }

  // The site of this test's login scope, one per scope for the process; a
  // suite that needs other settings serves its pages with sites of its own.
  virtual const ExtensionDouble& Site() const { return SiteOf(GetParam().scope); }
  static const ExtensionDouble& SiteOf(operationen::LoginScope scope) {
    static const SiteDouble process(ScopeSettings(operationen::LoginScope::Process));
    static const SiteDouble browser(ScopeSettings(operationen::LoginScope::Browser));
    return scope == operationen::LoginScope::Browser ? browser : process;
  }

  // What a page says between head and foot while nobody is logged in:
  // nothing in process scope, the logged-out line in browser scope; a save
  // says NotSavedLine before it.
  std::string LoggedOut() const { return InBrowserScope() ? kLoggedOut : std::string(); }
  std::string LoggedOutSave() const {
    return InBrowserScope() ? kNotSaved + kLoggedOut : std::string();
  }
  bool InBrowserScope() const { return GetParam().scope == operationen::LoginScope::Browser; }

  // In browser scope an edit form carries the version of its record, 16
  // hexadecimal digits, in the hidden StandFeld after its table: PAGE with
  // each such version written as "(Stand)", to compare with what
  // EditFormsVersioned expects. A value of any other shape stays as it is.
  static std::string VersionsMasked(std::string page) {
    for (std::size_t at = page.find(kVersionOpen); at != std::string::npos;
         at = page.find(kVersionOpen, at + 1)) {
      const std::size_t from = at + kVersionOpen.size();
      const std::size_t end = page.find('"', from);
      if (end - from == 16 &&
          page.substr(from, 16).find_first_not_of("0123456789abcdef") == std::string::npos)
        page.replace(from, 16, "(Stand)");
    }
    return page;
  }
  // EXPECTED with the masked version field before the save command of each
  // edit form, in browser scope; as it is in process scope.
  std::string EditFormsVersioned(std::string expected) const {
    if (!InBrowserScope()) return expected;
    for (const std::string_view command : {"PersonAendernSpeichern", "PlanetAendernSpeichern"}) {
      const std::string save = "<INPUT Type=\"hidden\" ID=\"Kommando\" NAME=\"Kommando\" VALUE=\"" +
                               std::string(command) + "\">";
      const std::string field = std::string(kVersionOpen) + "(Stand)\">";
      for (std::size_t at = expected.find(save); at != std::string::npos;
           at = expected.find(save, at + field.size() + save.size()))
        expected.insert(at, field);
    }
    return expected;
  }
  static constexpr std::string_view kVersionOpen =
      "<INPUT Type=\"hidden\" ID=\"StandFeld\" NAME=\"StandFeld\" VALUE=\"";

  std::string Post(const std::string& body) const { return Site().PostPage(body); }
  std::string Get(const std::string& query) const { return Site().GetPage(query); }
  void LogOut() {
    Get("Kommando=Abmelden");
    logged_in_.reset();
  }

 private:
  // The backend, WithoutConstraints() and the login scope.
  using CatalogueKey = std::tuple<Backend, bool, operationen::LoginScope>;
  CatalogueKey Key() const { return {GetParam().backend, WithoutConstraints(), GetParam().scope}; }
  using LoginKey =
      std::pair<CatalogueKey, const ExtensionDouble*>;  // ... and the site logged in to

  static inline std::map<CatalogueKey, std::unique_ptr<Catalogue>> catalogues_;
  static inline std::optional<LoginKey> logged_in_;
};

}  // namespace qorn_test::pages
