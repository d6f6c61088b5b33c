# adodb in the Windows build (included by the top-level CMakeLists.txt): the
# same client over the ODBC backend alone, with the platform's odbc32. SQLite
# and libpq are not built for that platform here; src/platform/odbc_only_windows.cpp
# stands in for their backends.
add_library(adodb STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/catalogue_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/code_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/connection_lifetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/connection_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/failure_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/health_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/names_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/odbc_connection_string.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/odbc_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/odbc_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/odbc_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/placeholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform/odbc_only_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/recordset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/source_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sql_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/statement_dialect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/text_boundary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/transaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows1252.cpp)
target_include_directories(adodb PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(adodb PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src ${PROJECT_SOURCE_DIR}/db/schema)
# The platform's ODBC headers expect <windows.h> before them.
target_compile_options(adodb PRIVATE -include windows.h)
target_link_libraries(adodb PRIVATE qorn_platform odbc32 Threads::Threads)
qorn_warnings(adodb)
