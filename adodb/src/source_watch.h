// Whether each data source answered when a connection to it was last opened,
// so that the host's error stream says once when a data source stops
// answering and once when it answers again, not once per request. The lines
// name the data source (a name of the names file) and the kind of fault,
// never a user, a password or a location.
#pragma once

#include <string>
#include <string_view>

namespace adodb::detail {

// A connection to DATA_SOURCE opened.
void NoteAnswered(std::string_view data_source);

// Opening a connection to DATA_SOURCE failed with WHY (a message of
// adodb::Error, which carries no secret). A refused login means the source
// answers; a failure that may be either (login_refused_or_unreachable)
// changes nothing; every other fault means it does not.
void NoteFailed(std::string_view data_source, const std::string& why);

// For the last contact alone (no line on the error stream, which speaks of
// new connections only): a statement ran; a statement failed and left its
// connection unusable. Cheap enough for every statement: the shared state is
// written only when it changes.
void NoteAnsweredStatement() noexcept;
void NoteLostContact() noexcept;

}  // namespace adodb::detail
