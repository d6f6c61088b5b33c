// The web-server extension interface, as both sides of it see it: the version
// record an extension fills at load, the request block the server hands it for
// every request, and the status codes. One definition for the extension and
// for the host, so both agree on the layout; what each side does with it lives
// in extension/ and host/.
#pragma once

#include <cstdint>

// The calling convention of every function across the interface: the
// platform's WINAPI (stdcall) in a 32-bit Windows build, where the server
// calls and is called that way; the one convention there is everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define ISAPI_CALL __stdcall
#else
#define ISAPI_CALL
#endif

extern "C" {

// 32-bit unsigned on every platform. On Windows it is the platform's own type
// (unsigned long, 32 bits there), so that this header and the system's
// headers can meet in one file.
#if defined(_WIN32)
using DWORD = unsigned long;
#else
using DWORD = std::uint32_t;
#endif
using BOOL = std::int32_t;  // 32-bit signed; nonzero is true
using HCONN = void*;        // the server's opaque handle of one request

inline constexpr BOOL FALSE_VALUE = 0;
inline constexpr BOOL TRUE_VALUE = 1;

inline constexpr DWORD HSE_VERSION_MAJOR = 1;
inline constexpr DWORD HSE_VERSION_MINOR = 0;
inline constexpr DWORD HSE_VERSION = (HSE_VERSION_MAJOR << 16) | HSE_VERSION_MINOR;

inline constexpr DWORD HSE_STATUS_SUCCESS = 1;
inline constexpr DWORD HSE_STATUS_ERROR = 4;

// WriteClient's last argument: the write completes before the call returns.
inline constexpr DWORD HSE_IO_SYNC = 1;

inline constexpr int HSE_MAX_EXT_DLL_NAME_LEN = 256;  // bytes of the description
inline constexpr int HSE_LOG_BUFFER_LEN = 80;         // bytes of the log field

struct HSE_VERSION_INFO {
  DWORD dwExtensionVersion;
  char lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN];
};

struct EXTENSION_CONTROL_BLOCK {
  DWORD cbSize;            // size of this record
  DWORD dwVersion;         // interface version the server speaks
  HCONN ConnID;            // handed back to every callback
  DWORD dwHttpStatusCode;  // status the extension reports for the log
  char lpszLogData[HSE_LOG_BUFFER_LEN];
  char* lpszMethod;       // "GET", "POST", ...; zero-terminated
  char* lpszQueryString;  // raw, never decoded; zero-terminated
  char* lpszPathInfo;
  char* lpszPathTranslated;
  DWORD cbTotalBytes;  // the whole body, as the client announced it
  DWORD cbAvailable;   // bytes of it at lpbData
  unsigned char* lpbData;
  char* lpszContentType;

  BOOL(ISAPI_CALL* GetServerVariable)(HCONN conn, char* name, void* buffer, DWORD* size);
  BOOL(ISAPI_CALL* WriteClient)(HCONN conn, void* buffer, DWORD* bytes, DWORD flags);
  BOOL(ISAPI_CALL* ReadClient)(HCONN conn, void* buffer, DWORD* size);
  BOOL(ISAPI_CALL* ServerSupportFunction)
  (HCONN conn, DWORD request, void* buffer, DWORD* size, DWORD* type);
};

// The entry points an extension exports, as the server looks them up.
using GetExtensionVersionFn = BOOL(ISAPI_CALL*)(HSE_VERSION_INFO*);
using HttpExtensionProcFn = DWORD(ISAPI_CALL*)(EXTENSION_CONTROL_BLOCK*);
using TerminateExtensionFn = BOOL(ISAPI_CALL*)(DWORD flags);

// The channel between isapihost and its extensions beyond the web-server
// interface, this system's own: the settings check and the health reports,
// and the one definition of every name and code in it. Any other server
// never calls them, and an extension without them loads as before.
//
// Four optional exports of the extension, which isapihost looks up by these
// names:
//
// The extension's settings, handed over by the host: called once, before
// GetExtensionVersion (or, on a library loaded only to be checked, before
// CheckExtensionSettings), with COUNT zero-terminated texts "NAME=VALUE"
// (QORN_DATASOURCES=/srv/qorn/datasources, QORN_LOGIN_SCOPE=browser, ...),
// the name ending at the first '='. The texts live for the call only; the
// extension copies them. A setting handed over is taken before the one of the
// same name in the extension's environment; an empty value counts as none
// handed. Without this call (any other server, or the library loaded on its
// own) the extension reads every setting from its environment, as it does
// each setting the host does not hand over.
using TakeExtensionSettingsFn = void (*)(const char* const* settings, DWORD count);
inline constexpr const char kTakeExtensionSettings[] = "TakeExtensionSettings";
//
// The configuration check (isapihost --check-config), called instead of
// GetExtensionVersion on a library loaded only to be checked: reads the
// settings the extension would read at load, changing nothing, and hands
// each problem to PROBLEM as one zero-terminated line that names the file and
// line or the variable and what is wrong, never a value that may be secret.
// Answers the number of problems; 0: the extension would start and serve.
using ExtensionProblemFn = void (*)(void* context, const char* problem);
using CheckExtensionSettingsFn = DWORD (*)(ExtensionProblemFn problem, void* context);
inline constexpr const char kCheckExtensionSettings[] = "CheckExtensionSettings";

// The health probe, called on a worker thread every few seconds while the
// extension's last database contact failed or none was made: tries again the
// databases that failed, with the logins the extension holds, so that the
// health page learns of a database's return without a request. Returns once
// the tries have answered or timed out.
using ProbeDatabaseContactFn = void (*)();
inline constexpr const char kProbeDatabaseContact[] = "ProbeDatabaseContact";

// Whether one call may wait on a database server, called on the host's
// network thread with the request block of a call before the call is made
// (its callbacks work already). FALSE: the call only reads and writes files
// and memory (an SQLite catalogue) and finishes in microseconds, so the host
// runs it on the network thread and spares the hand-off to a worker and
// back; nonzero: it may wait on a server (PostgreSQL, ODBC) or on a login,
// and runs on a worker as every call of an extension without this export
// does. Must answer at once, without touching a database; when in doubt,
// TRUE.
using ExtensionCallMayWaitFn = BOOL (*)(EXTENSION_CONTROL_BLOCK* block);
inline constexpr const char kExtensionCallMayWait[] = "ExtensionCallMayWait";

// And one function of the host, exported from isapihost's executable: an
// extension looks it up with dlsym(RTLD_DEFAULT, kTakeDatabaseContact) while
// it is being loaded (up to the end of its GetExtensionVersion) and, where
// the host has it, hands it a function that answers how its last database
// contact ended, one of the codes below. The host's health page calls that
// function; any other host has no such symbol.
inline constexpr int kDatabaseContactNone = 0;      // no contact yet
inline constexpr int kDatabaseContactAnswered = 1;  // the database answered
inline constexpr int kDatabaseContactFailed = 2;    // it did not
using DatabaseContactReportFn = int (*)();
using TakeDatabaseContactFn = void (*)(DatabaseContactReportFn report);
inline constexpr const char kTakeDatabaseContact[] = "isapihost_take_database_contact";

}  // extern "C"
