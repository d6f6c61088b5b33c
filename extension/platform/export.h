// How the extension marks its exports. On Linux by visibility (exports.map
// keeps everything else local); on Windows the .def file lists the exports
// under their plain names.
#pragma once

#if defined(_WIN32)
#define QORN_EXPORT extern "C"
#else
#define QORN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
