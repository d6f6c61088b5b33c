# The client's source files, for the Linux build (CMakeLists.txt) and the
# Windows build (windows.cmake): the client itself, and each backend's folder.
# A backend that a build leaves out keeps its row in the table (backends.cpp).
set(adodb_client_sources
  src/admin.cpp
  src/backends.cpp
  src/catalogue_version.cpp
  src/code_page.cpp
  src/connection.cpp
  src/connection_setting.cpp
  src/failure_memory.cpp
  src/health_probe.cpp
  src/names_file.cpp
  src/placeholders.cpp
  src/pool.cpp
  src/query_batch.cpp
  src/recordset.cpp
  src/source_watch.cpp
  src/sql_tokens.cpp
  src/statement_dialect.cpp
  src/text_boundary.cpp
  src/transaction.cpp
  src/windows1252.cpp)
set(adodb_odbc_sources
  src/backends/odbc/odbc_backend.cpp
  src/backends/odbc/odbc_connection_string.cpp
  src/backends/odbc/odbc_session.cpp
  src/backends/odbc/odbc_statement.cpp
  src/backends/odbc/odbc_text.cpp)
set(adodb_postgres_sources
  src/backends/postgres/postgres_backend.cpp
  src/backends/postgres/postgres_location.cpp
  src/backends/postgres/postgres_session.cpp)
set(adodb_sqlite_sources
  src/backends/sqlite/sqlite_backend.cpp
  src/backends/sqlite/sqlite_file_session.cpp
  src/backends/sqlite/sqlite_session.cpp)
