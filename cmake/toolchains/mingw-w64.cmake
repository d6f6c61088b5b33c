# Shared by the two Windows toolchain files: cross-compiling with Debian's
# mingw-w64 (the posix thread model, for std::thread and std::mutex) for the
# target QORN_MINGW_TRIPLE the including file names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QORN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QORN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QORN_MINGW_TRIPLE})
# Programs of the build machine, headers and libraries of the target only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
