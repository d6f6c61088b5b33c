// The page benchmarks' catalogue: a SQLite catalogue of their own, filled
// with the benchmark's rows, logged in through the extension as a browser
// would, and opened read-only beside it for the raw side.
#pragma once

#include <initializer_list>
#include <string>

#include "catalogue.h"
#include "extension_double.h"
#include "raw_sqlite.h"

namespace qorn_bench {

struct LoggedInCatalogue {
  // Runs each SQL text on a fresh catalogue, then logs the extension in to it.
  explicit LoggedInCatalogue(std::initializer_list<std::string> rows)
      : catalogue(qorn_test::Backend::Sqlite) {
    for (const std::string& sql : rows) catalogue.Run(sql);
    qorn_test::ExtensionDouble::Instance().PostPage(
        qorn_test::LoginBody(catalogue.DataSource(), catalogue.User(), catalogue.Password()));
    db = OpenReadOnly(catalogue.Location());
  }

  qorn_test::Catalogue catalogue;
  SqliteDb db;  // the raw side's own handle on the same file
};

}  // namespace qorn_bench
