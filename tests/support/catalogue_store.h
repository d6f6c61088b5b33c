// The backend behind a test Catalogue: where its database lives, how the
// fixture runs SQL on it with full rights, and how it is made and dropped.
// One implementation per backend, in catalogue_sqlite.cpp and
// catalogue_postgres.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"

namespace qorn_test {

// Whether the fixture's own statements check references.
enum class References { Checked, Unchecked };

class CatalogueStore {
 public:
  virtual ~CatalogueStore() = default;

  // The location for the names file.
  virtual std::string Location() const = 0;
  // Statements separated by ';', no values.
  virtual void Run(std::string_view sql, References references) = 0;
  // One statement with values bound to $1, $2, ...
  virtual std::vector<Row> Rows(std::string_view sql, const std::vector<Value>& values) = 0;
  // See Catalogue::DropConstraints.
  virtual void DropConstraints() = 0;
};

// A new catalogue with schema, sentinels (and demo) and one account. `tag`
// makes the names of its file, database and role unique.
std::unique_ptr<CatalogueStore> MakeSqliteStore(const std::string& tag, const std::string& user,
                                                const std::string& password, Content content);
std::unique_ptr<CatalogueStore> MakePostgresStore(const std::string& tag, const std::string& user,
                                                  const std::string& password, Content content);

}  // namespace qorn_test
