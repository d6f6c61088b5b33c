// backup, restore and upgrade as qornadmin runs them.
#include "catalogue_commands.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"
#include "catalogue_backup.h"
#include "catalogue_failure.h"
#include "catalogue_upgrade.h"
#include "catalogue_versions.h"
#include "sqlite_catalogue.h"

namespace qorn_admin {

// Runs backup, restore and upgrade: each function checks the number of its arguments, leaves the
// work to qorn_db and reports once that has returned. Exceptions pass through to the caller.
// Restore also reads the restored catalogue to say what remains to be done.
int Backup(Arguments args) {
  RequireCount(args, 2);
  qorn_db::BackUpCatalogue(std::string(args[0]), std::string(args[1]));
  std::cout << "backed up " << args[0] << " to " << args[1] << " (readable by its owner only)\n";
  return kDone;
}

int Restore(Arguments args) {
  std::vector<std::string_view> files;
  bool force = false;
  // A misspelt option counts as a file and, beside the two real ones, fails the count.
  for (std::string_view arg : args) {
    if (arg == "--force") force = true;
    else files.push_back(arg);
  }
  RequireCount(files, 2);
  qorn_db::RestoreCatalogue(
      std::string(files[0]), std::string(files[1]),
      force ? qorn_db::WithoutAccounts::Restore : qorn_db::WithoutAccounts::Refuse);
  std::cout << "restored " << files[1] << " from " << files[0] << "\n";
  const auto db = qorn_db::OpenCatalogue(std::string(files[1]));
  // A backup without accounts gets this far only with --force.
  if (qorn_db::ListAccounts(*db).empty())
    std::cout << "it has no login yet: qornadmin account add " << files[1] << " USER\n";
  // The version comes along with the backup's content. RestoreCatalogue has refused newer ones, so
  // only an older one, say 2 where 3 is current, needs a hint.
  if (qorn_db::SqliteCatalogueVersion(*db) < qorn_schema::kCatalogueVersion)
    std::cout << "it has an older schema version; bring it forward with: qornadmin upgrade "
              << files[1] << "\n";
  return kDone;
}

int Upgrade(Arguments args) {
  // Prints nothing but the script, since the output is meant to be piped into psql.
  if (args.size() == 1 && args[0] == "--postgresql") {
    std::cout << qorn_db::PostgresUpgradeScript();
    return kDone;
  }
  RequireCount(args, 1);
  const auto db = qorn_db::OpenCatalogue(std::string(args[0]));
  const qorn_db::Upgrade upgrade = qorn_db::UpgradeSqliteCatalogue(*db);
  if (upgrade.from == upgrade.to)
    std::cout << args[0] << " has the current schema version " << upgrade.to << " already\n";
  else
    std::cout << "upgraded " << args[0] << " from schema version " << upgrade.from << " to "
              << upgrade.to << "\n";
  return kDone;
}

}  // namespace qorn_admin
