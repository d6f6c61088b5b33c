# The 32-bit Windows build: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QORN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
