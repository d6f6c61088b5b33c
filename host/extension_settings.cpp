// Building the settings handed to the extensions from the options.
#include "host/extension_settings.h"

#include <cstdlib>
#include <memory>

namespace isapihost {
namespace {

// The names file as the extension reads it from any folder it may work in.
std::string AbsolutePath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  // When it fails, for instance because the file does not exist, the path is handed on as written.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

HandedSettings::HandedSettings(const Options& options) {
  std::vector<ExtensionSetting> settings = options.extension_settings;
  const auto set = [&settings](std::string name, std::string value) {
    // Removes every entry of that name before adding one: with QORN_LOGIN_SCOPE=a among the
    // extension settings and b as the login scope, only QORN_LOGIN_SCOPE=b remains.
    std::erase_if(settings, [&](const ExtensionSetting& given) { return given.name == name; });
    settings.push_back({std::move(name), std::move(value)});
  };
  if (!options.datasources.empty()) set("QORN_DATASOURCES", AbsolutePath(options.datasources));
  if (!options.login_scope.empty()) set("QORN_LOGIN_SCOPE", options.login_scope);
  if (!options.session_store.empty()) set("QORN_SESSION_STORE", options.session_store);
  if (!options.session_key.empty()) set("QORN_SESSION_KEY_FILE", AbsolutePath(options.session_key));
  if (!options.session_store_login.empty())
    set("QORN_SESSION_STORE_LOGIN_FILE", AbsolutePath(options.session_store_login));
  for (const ExtensionSetting& setting : settings)
    texts_.push_back(setting.name + "=" + setting.value);
  // Taken only once texts_ is complete, since a growing vector moves its strings and would leave
  // earlier pointers dangling.
  for (const std::string& text : texts_) pointers_.push_back(text.c_str());
}

void HandedSettings::HandTo(TakeExtensionSettingsFn take) const {
  if (take != nullptr) take(pointers_.data(), static_cast<DWORD>(pointers_.size()));
}

}  // namespace isapihost
