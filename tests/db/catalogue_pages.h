// Shared by the page tests: a logged-in catalogue per backend and the requests
// of the site; the expected bytes of the frame and the fragments come from
// tests/support/expected_pages.h.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "expected_pages.h"
#include "extension_double.h"

namespace qorn_test::pages {

// --- A logged-in catalogue per backend ------------------------------------

// One catalogue per backend for the whole test process, created when a test
// first asks for it; the login is process-wide, so the fixture logs in again
// whenever the backend changes.
class CataloguePages : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    Catalogue& catalogue = Db();
    catalogue.Reset();
    if (logged_in_ != Key()) {
      ASSERT_EQ(Post(LoginBody(catalogue.DataSource(), catalogue.User(), catalogue.Password())),
                kToStartPage);
      logged_in_ = Key();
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

  static std::string Post(const std::string& body) {
    return ExtensionDouble::Instance().PostPage(body);
  }
  static std::string Get(const std::string& query) {
    return ExtensionDouble::Instance().GetPage(query);
  }
  static void LogOut() {
    Get("Kommando=Abmelden");
    logged_in_.reset();
  }

 private:
  using CatalogueKey = std::pair<Backend, bool>;  // the backend, and WithoutConstraints()
  CatalogueKey Key() const { return {GetParam(), WithoutConstraints()}; }

  static inline std::map<CatalogueKey, std::unique_ptr<Catalogue>> catalogues_;
  static inline std::optional<CatalogueKey> logged_in_;
};

}  // namespace qorn_test::pages
