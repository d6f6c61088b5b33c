// Settings on Windows: qornisapi.conf and qornisapi.datasources beside the
// DLL, read into a list of settings that the extension asks after its
// environment.
#include "platform/library_settings.h"

#include <windows.h>

#include <fstream>
#include <string_view>

namespace qornisapi::platform {
namespace {

// A settings file is a few lines; anything larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;
// The longest path of the DLL taken (the platform's long-path limit).
constexpr DWORD kMaxPathUnits = 32768;

constexpr std::string_view kSettingsFile = "qornisapi.conf";
constexpr std::string_view kNamesFile = "qornisapi.datasources";
constexpr std::string_view kNamesFileSetting = "QORN_DATASOURCES";
constexpr std::string_view kSettingPrefix = "QORN_";

// The folder of this DLL, with its trailing backslash, in the ANSI code page
// the C runtime's file functions take; empty when it cannot be found.
std::string LibraryFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&SettingsBesideTheLibrary), &self))
    return {};
  std::string path(kMaxPathUnits, '\0');
  const DWORD length = GetModuleFileNameA(self, path.data(), kMaxPathUnits);
  if (length == 0 || length >= kMaxPathUnits) return {};
  path.resize(length);
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// FOLDER and NAME, appended rather than concatenated (GCC 12 misreads the
// latter as an overlapping copy).
std::string Beside(const std::string& folder, std::string_view name) {
  std::string path = folder;
  path.append(name);
  return path;
}

// The lines of the settings file; a missing file is no problem (the
// environment may hold everything).
void ReadSettingsFile(const std::string& path, SettingsBeside& beside) {
  std::vector<std::string>& problems = beside.problems;
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  std::string text(kMaxSettingsFileBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxSettingsFileBytes) {
    problems.push_back(std::string(kSettingsFile) + ": larger than 64 KiB");
    return;
  }
  std::string_view rest = text;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, newline));
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string_view name =
        equals == std::string_view::npos ? line : Trim(line.substr(0, equals));
    if (equals == std::string_view::npos ||
        name.substr(0, kSettingPrefix.size()) != kSettingPrefix ||
        name.find_first_of(" \t") != std::string_view::npos) {
      problems.push_back(std::string(kSettingsFile) + ":" + std::to_string(number) +
                         ": not a line QORN_NAME=value");
      continue;
    }
    beside.settings.Add(std::string(name), std::string(Trim(line.substr(equals + 1))));
  }
}

}  // namespace

SettingsBeside SettingsBesideTheLibrary() {
  SettingsBeside beside;
  const std::string folder = LibraryFolder();
  if (folder.empty()) return beside;
  ReadSettingsFile(Beside(folder, kSettingsFile), beside);
  // Last, so that a line of the file naming another names file counts first.
  beside.settings.Add(std::string(kNamesFileSetting), Beside(folder, kNamesFile));
  return beside;
}

}  // namespace qornisapi::platform
