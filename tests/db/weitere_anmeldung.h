// A further login of a test catalogue besides the fixture's own account,
// read-only or writing, made as an administrator makes one (qornadmin's
// account calls on SQLite; a role with the grants of db/schema on
// PostgreSQL) and removed again when the test ends.
#pragma once

#include <string>
#include <string_view>

#include "accounts.h"
#include "catalogue.h"
#include "sql_texts.h"
#include "sqlite_catalogue.h"

namespace qorn_test {

class FurtherLogin {
 public:
  // `password` empty: one made from the user's name.
  FurtherLogin(Catalogue& db, std::string user, qorn_db::Access access, std::string password = {})
      : db_(db),
        user_(std::move(user)),
        password_(password.empty() ? "pw-" + user_ + "-Xq7" : std::move(password)) {
    if (OnSqlite(db.backend())) {
      auto file = OpenFile();
      qorn_db::AddAccount(*file, user_, password_, qorn_db::HashCost::Minimal, access);
      return;
    }
    std::string rights(access == qorn_db::Access::ReadOnly ? qorn_sql::kPostgresReadOnlyGrants
                                                           : qorn_sql::kPostgresGrants);
    const std::string placeholder = ":\"rolle\"";
    for (auto at = rights.find(placeholder); at != std::string::npos; at = rights.find(placeholder))
      rights.replace(at, placeholder.size(), Role());
    db.Run("CREATE ROLE " + Role() + " LOGIN PASSWORD '" + password_ + "'");
    db.Run(rights);
  }
  ~FurtherLogin() {
    try {
      if (OnSqlite(db_.backend())) {
        auto file = OpenFile();
        if (qorn_db::HasAccount(*file, user_)) qorn_db::RemoveAccount(*file, user_);
      } else {
        db_.Run("DROP OWNED BY " + Role() + "; DROP ROLE IF EXISTS " + Role());
      }
    } catch (...) {
      ADD_FAILURE() << "the further login " << user_ << " could not be removed";
    }
  }
  FurtherLogin(const FurtherLogin&) = delete;
  FurtherLogin& operator=(const FurtherLogin&) = delete;

  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

  // The catalogue file, for the account calls qornadmin makes (SQLite only).
  std::unique_ptr<qorn_db::CatalogueDb> OpenFile() const {
    const std::string location = db_.Location();
    return qorn_db::OpenExisting(location.substr(std::string_view("sqlite:").size()));
  }
  // What `ALTER ROLE` and `DROP ROLE` name (PostgreSQL only).
  std::string Role() const { return "\"" + user_ + "\""; }

 private:
  Catalogue& db_;
  std::string user_;
  std::string password_;
};

}  // namespace qorn_test
