// The tests' own ODBC configuration files.
#include "odbctest.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace odbctest {

namespace {

// The configuration folder, removed with the process.
struct Folder {
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// Whether the test program itself is linked with libodbc: then its symbols
// are in the global scope (an extension's libraries, loaded with dlopen, are not).
bool DriverManagerLinked() { return dlsym(RTLD_DEFAULT, "SQLAllocHandle") != nullptr; }

}  // namespace

const std::string& UseTestConfiguration() {
  static std::mutex once_lock;  // the files are written by the first caller only
  static Folder in_use;
  std::lock_guard lock(once_lock);
  if (!in_use.path.empty()) return in_use.path;
  if (!std::filesystem::exists(QORN_PSQLODBC_DRIVER)) {
    throw std::runtime_error(std::string("the PostgreSQL ODBC driver is not installed: ") +
                             QORN_PSQLODBC_DRIVER + " (scripts/deps installs odbc-postgresql)");
  }
  std::string folder = (std::filesystem::temp_directory_path() / "qorn-odbc-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr)
    throw std::runtime_error("cannot make a folder for the ODBC configuration");
  in_use.path = folder;
  std::ofstream drivers(folder + "/odbcinst.ini", std::ios::trunc);
  drivers << "[" << driver_name << "]\n"
          << "Description = PostgreSQL ODBC driver, Unicode variant, for the tests\n"
          << "Driver = " << QORN_PSQLODBC_DRIVER << "\n"
          << "Threading = 0\n";
  if (std::filesystem::exists(QORN_SQLITEODBC_DRIVER)) {
    drivers << "[" << sqlite_driver_name << "]\n"
            << "Description = SQLite's ODBC driver, for the tests\n"
            << "Driver = " << QORN_SQLITEODBC_DRIVER << "\n";
  }
  drivers.close();
  std::ofstream sources(folder + "/odbc.ini", std::ios::trunc);
  sources << "# data sources the tests add\n";
  sources.close();
  if (!drivers || !sources)
    throw std::runtime_error("cannot write the tests' ODBC configuration in " + folder);
  // The driver manager stays loaded for the whole test process, also when
  // the extension that brought it in is unloaded: its caches would otherwise
  // look leaked to the sanitizers' leak check, their only pointers gone with
  // the library.
  // A test program linked with it has it for good already (and asking the
  // loader for it again would leave the loader's own bookkeeping looking
  // leaked); elsewhere it is loaded here, or kept if an extension brought it.
  if (!DriverManagerLinked() && dlopen("libodbc.so.2", RTLD_NOW | RTLD_NODELETE) == nullptr) {
    throw std::runtime_error(
        "the ODBC driver manager is not installed (scripts/deps installs unixodbc)");
  }
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
  return in_use.path;
}

std::string DriverLocation(const pgtest::Cluster& cluster, std::string_view database) {
  std::string out = "odbc:Driver={";
  out.append(driver_name).append("};Server=").append(cluster.socket_dir());
  out.append(";Port=").append(cluster.port()).append(";Database=").append(database);
  return out;
}

std::string SqliteDriverLocation(std::string_view file) {
  if (!std::filesystem::exists(QORN_SQLITEODBC_DRIVER)) {
    throw std::runtime_error(std::string("SQLite's ODBC driver is not installed: ") +
                             QORN_SQLITEODBC_DRIVER +
                             " (scripts/deps --tests installs libsqliteodbc)");
  }
  std::string out = "odbc:Driver={";
  out.append(sqlite_driver_name).append("};Database=").append(file);
  return out;
}

std::string DsnSection(const pgtest::Cluster& cluster, std::string_view dsn,
                       std::string_view database) {
  std::string out = "[";
  out.append(dsn).append("]\nDriver = ").append(driver_name);
  out.append("\nServername = ").append(cluster.socket_dir());
  out.append("\nPort = ").append(cluster.port());
  out.append("\nDatabase = ").append(database).append("\n");
  return out;
}

}  // namespace odbctest
