# adodb in the Windows build (included by the top-level CMakeLists.txt): the
# same client over the ODBC backend alone, with the platform's odbc32. SQLite
# and libpq are not built for that platform here: the backend table keeps
# their rows, which src/platform/unserved_backends_windows.cpp makes refuse
# every location.
set(adodb_dir ${CMAKE_CURRENT_LIST_DIR})
include(${adodb_dir}/sources.cmake)
list(TRANSFORM adodb_client_sources PREPEND ${adodb_dir}/)
list(TRANSFORM adodb_odbc_sources PREPEND ${adodb_dir}/)
add_library(adodb STATIC ${adodb_client_sources} ${adodb_odbc_sources}
                         ${adodb_dir}/src/platform/unserved_backends_windows.cpp)
target_include_directories(adodb PUBLIC ${adodb_dir}/include)
# client_state.h holds the SQLite backend's memory of verified logins (no SQLite in it).
target_include_directories(adodb PRIVATE ${adodb_dir}/src ${adodb_dir}/src/backends/odbc ${adodb_dir}/src/backends/sqlite
                          ${PROJECT_SOURCE_DIR}/db/schema)
# The platform's ODBC headers expect <windows.h> before them.
target_compile_options(adodb PRIVATE -include windows.h)
target_link_libraries(adodb PRIVATE qorn_platform odbc32 Threads::Threads)
qorn_warnings(adodb)
