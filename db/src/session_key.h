// qornadmin session-key: makes the key that seals what the sessions in a
// store several hosts share keep secret (isapihost --session-key).
#pragma once

#include "command_arguments.h"

namespace qorn_admin {

// Bytes of a session key: the key of libsodium's secretbox.
inline constexpr std::size_t kSessionKeyBytes = 32;

// session-key FILE: a new random key in a new FILE, readable and writable by
// its owner only. An existing FILE is never overwritten: hosts still holding
// the old key would refuse the store.
int MakeSessionKey(Arguments args);

}  // namespace qorn_admin
