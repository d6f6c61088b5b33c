// Compiled in the Windows build only: checks, when it compiles, that our
// definitions of the interface (isapi/isapi.h) lay out the version record and
// the request block exactly as the platform's own header does on this target,
// with the same callback types (calling convention included) and constants.
// Nothing here is linked into anything.
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Ours first and in a namespace of its own: the platform header names the
// same types at global scope and its constants as macros.
namespace ours {
#include "isapi/isapi.h"
}  // namespace ours

namespace {
// Taken before the platform header turns these names into macros.
constexpr auto kOurLogBytes = ours::HSE_LOG_BUFFER_LEN;
constexpr auto kOurDescriptionBytes = ours::HSE_MAX_EXT_DLL_NAME_LEN;
constexpr auto kOurSuccess = ours::HSE_STATUS_SUCCESS;
constexpr auto kOurError = ours::HSE_STATUS_ERROR;
constexpr auto kOurSync = ours::HSE_IO_SYNC;
}  // namespace

// windows.h first: httpext.h takes its types from it.
#include <windows.h>

#include <httpext.h>

namespace {

using OurBlock = ours::EXTENSION_CONTROL_BLOCK;
using TheirBlock = ::EXTENSION_CONTROL_BLOCK;
using OurVersion = ours::HSE_VERSION_INFO;
using TheirVersion = ::HSE_VERSION_INFO;

static_assert(std::is_same_v<ours::DWORD, ::DWORD>);
static_assert(sizeof(ours::BOOL) == sizeof(::BOOL) &&
              std::is_signed_v<ours::BOOL> == std::is_signed_v<::BOOL>);
static_assert(std::is_same_v<ours::HCONN, ::HCONN>);

static_assert(kOurLogBytes == HSE_LOG_BUFFER_LEN);
static_assert(kOurDescriptionBytes == HSE_MAX_EXT_DLL_NAME_LEN);
static_assert(kOurSuccess == HSE_STATUS_SUCCESS);
static_assert(kOurError == HSE_STATUS_ERROR);
static_assert(kOurSync == HSE_IO_SYNC);

static_assert(sizeof(OurVersion) == sizeof(TheirVersion) &&
              alignof(OurVersion) == alignof(TheirVersion));
static_assert(offsetof(OurVersion, dwExtensionVersion) ==
              offsetof(TheirVersion, dwExtensionVersion));
static_assert(offsetof(OurVersion, lpszExtensionDesc) == offsetof(TheirVersion, lpszExtensionDesc));
static_assert(sizeof(OurVersion::lpszExtensionDesc) == sizeof(TheirVersion::lpszExtensionDesc));

static_assert(sizeof(OurBlock) == sizeof(TheirBlock) && alignof(OurBlock) == alignof(TheirBlock));

// Every field at the same offset with the same size.
#define QORN_SAME_FIELD(field)                                             \
  static_assert(offsetof(OurBlock, field) == offsetof(TheirBlock, field)); \
  static_assert(sizeof(OurBlock::field) == sizeof(TheirBlock::field))
QORN_SAME_FIELD(cbSize);
QORN_SAME_FIELD(dwVersion);
QORN_SAME_FIELD(ConnID);
QORN_SAME_FIELD(dwHttpStatusCode);
QORN_SAME_FIELD(lpszLogData);
QORN_SAME_FIELD(lpszMethod);
QORN_SAME_FIELD(lpszQueryString);
QORN_SAME_FIELD(lpszPathInfo);
QORN_SAME_FIELD(lpszPathTranslated);
QORN_SAME_FIELD(cbTotalBytes);
QORN_SAME_FIELD(cbAvailable);
QORN_SAME_FIELD(lpbData);
QORN_SAME_FIELD(lpszContentType);
QORN_SAME_FIELD(GetServerVariable);
QORN_SAME_FIELD(WriteClient);
QORN_SAME_FIELD(ReadClient);
QORN_SAME_FIELD(ServerSupportFunction);
#undef QORN_SAME_FIELD

// The callbacks and the entry points have the platform's types exactly: the
// same arguments and, on 32-bit x86, the same calling convention.
static_assert(
    std::is_same_v<decltype(OurBlock::GetServerVariable), decltype(TheirBlock::GetServerVariable)>);
static_assert(std::is_same_v<decltype(OurBlock::WriteClient), decltype(TheirBlock::WriteClient)>);
static_assert(std::is_same_v<decltype(OurBlock::ReadClient), decltype(TheirBlock::ReadClient)>);
static_assert(std::is_same_v<decltype(OurBlock::ServerSupportFunction),
                             decltype(TheirBlock::ServerSupportFunction)>);
// The entry points take our records, so their types are spelt here with the
// platform's convention (WINAPI) and result types around them.
static_assert(
    std::is_same_v<ours::GetExtensionVersionFn, WINBOOL(WINAPI*)(ours::HSE_VERSION_INFO*)>);
static_assert(
    std::is_same_v<ours::HttpExtensionProcFn, DWORD(WINAPI*)(ours::EXTENSION_CONTROL_BLOCK*)>);
static_assert(std::is_same_v<ours::TerminateExtensionFn, PFN_TERMINATEEXTENSION>);

}  // namespace
