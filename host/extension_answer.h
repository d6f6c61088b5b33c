// What the host reads in an extension's answer before sending it on: whether
// the answer is complete and framed by its own Content-Length, so that the
// connection can carry another request after it. The extension writes its
// answer as HTTP/1.0, which ends with the connection unless told otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace isapihost {

// The header line the host adds after the status line of an answer it keeps
// the connection for.
inline constexpr std::string_view keep_alive_line = "Connection: keep-alive\r\n";

// Where keep_alive_line goes in ANSWER (just after its status line) when the
// answer can be followed by another on the same connection: a status line,
// headers ended by an empty line, exactly one Content-Length equal to the
// body bytes written, and no Transfer-Encoding or Connection of its own.
// nullopt for every other answer, which then ends its connection.
std::optional<std::size_t> KeepAliveInsertionPoint(std::string_view answer);

}  // namespace isapihost
