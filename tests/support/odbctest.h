// The ODBC set-up of the tests: the driver manager reads the tests' own
// odbcinst.ini and odbc.ini (through ODBCSYSINI and ODBCINI), never the
// machine's, and the PostgreSQL ODBC driver (its Unicode variant) reaches the
// test cluster through its socket folder. A driver that is not installed
// fails the test that needs it.
#pragma once

#include <string>
#include <string_view>

#include "pgtest.h"

namespace odbctest {

// The driver's name in the tests' odbcinst.ini.
inline constexpr std::string_view driver_name = "PostgreSQL Unicode";
// SQLite's ODBC driver, the second one the tests list.
inline constexpr std::string_view sqlite_driver_name = "SQLite3";

// Writes odbcinst.ini (the driver) and an empty odbc.ini into a temporary
// folder of this process (removed at exit), once, and points the driver
// manager at them. Throws when the driver's library is missing. Returns the
// folder. Call it before the first connection, while no other thread reads
// the environment.
const std::string& UseTestConfiguration();

// The names-file location of a database on the cluster, by driver:
// odbc:Driver={PostgreSQL Unicode};Server=SOCKET-FOLDER;Port=PORT;Database=DB
std::string DriverLocation(const pgtest::Cluster& cluster, std::string_view database);

// The names-file location of a SQLite file through SQLite's ODBC driver:
// odbc:Driver={SQLite3};Database=FILE. Throws when the driver is missing.
std::string SqliteDriverLocation(std::string_view file);

// The keywords of the same connection without "odbc:" or a DSN, for an odbc.ini section.
std::string DsnSection(const pgtest::Cluster& cluster, std::string_view dsn,
                       std::string_view database);

}  // namespace odbctest
