# adodb in the Windows build (included by the top-level CMakeLists.txt): the
# same client over the ODBC backend alone, with the platform's odbc32. SQLite
# and libpq are not built for that platform here: the backend table keeps
# their rows, which src/platform/unserved_backends_windows.cpp makes refuse
# every location.
set(adodb_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(adodb STATIC
  ${adodb_dir}/src/admin.cpp
  ${adodb_dir}/src/backends.cpp
  ${adodb_dir}/src/backends/odbc/odbc_backend.cpp
  ${adodb_dir}/src/backends/odbc/odbc_connection_string.cpp
  ${adodb_dir}/src/backends/odbc/odbc_session.cpp
  ${adodb_dir}/src/backends/odbc/odbc_statement.cpp
  ${adodb_dir}/src/backends/odbc/odbc_text.cpp
  ${adodb_dir}/src/catalogue_version.cpp
  ${adodb_dir}/src/code_page.cpp
  ${adodb_dir}/src/connection.cpp
  ${adodb_dir}/src/connection_lifetime.cpp
  ${adodb_dir}/src/connection_setting.cpp
  ${adodb_dir}/src/failure_memory.cpp
  ${adodb_dir}/src/health_probe.cpp
  ${adodb_dir}/src/names_file.cpp
  ${adodb_dir}/src/placeholders.cpp
  ${adodb_dir}/src/platform/unserved_backends_windows.cpp
  ${adodb_dir}/src/pool.cpp
  ${adodb_dir}/src/query_batch.cpp
  ${adodb_dir}/src/recordset.cpp
  ${adodb_dir}/src/source_watch.cpp
  ${adodb_dir}/src/sql_tokens.cpp
  ${adodb_dir}/src/statement_dialect.cpp
  ${adodb_dir}/src/text_boundary.cpp
  ${adodb_dir}/src/transaction.cpp
  ${adodb_dir}/src/windows1252.cpp)
target_include_directories(adodb PUBLIC ${adodb_dir}/include)
# client_state.h holds the SQLite backend's memory of verified logins (no SQLite in it).
target_include_directories(adodb PRIVATE ${adodb_dir}/src ${adodb_dir}/src/backends/odbc ${adodb_dir}/src/backends/sqlite
                          ${PROJECT_SOURCE_DIR}/db/schema)
# The platform's ODBC headers expect <windows.h> before them.
target_compile_options(adodb PRIVATE -include windows.h)
target_link_libraries(adodb PRIVATE qorn_platform odbc32 Threads::Threads)
qorn_warnings(adodb)
