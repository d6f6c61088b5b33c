// The health probe: while the last contact failed, the data sources that
// failed are tried again with settings the caller already holds, so that the
// host's health page learns that a database is back without waiting for a
// page. It opens connections the way every page does (Connection::Open), so
// the pool, the failure memory and the error stream's lines see a probe as
// they see any other contact.
#include <optional>
#include <string>
#include <unordered_set>

#include "adodb/adodb.h"
#include "backends.h"
#include "client_state.h"
#include "connection_setting.h"
#include "names_file.h"
#include "windows1252.h"

namespace adodb {
namespace {

// The cheapest statement every backend runs: it reads no table.
constexpr std::string_view probe_statement = "select 1";

// The names-file entry a setting reaches (the watch knows sources by it), or
// none when the setting or the names file names no database.
std::optional<std::string> EntryOf(detail::ClientState& state, const std::string& setting) {
  const detail::Checked<detail::ConnectionSetting> parsed = detail::ParseConnectionSetting(setting);
  if (!parsed) return std::nullopt;
  detail::Checked<detail::Location> location = detail::LookUpDataSource(
      detail::Utf8FromWindows1252(parsed->data_source), state.names_file, &state.watch);
  if (!location) return std::nullopt;
  return std::move(location->name);
}

// One connection and one statement; true when the data source answered. A
// refused login is an answer too: the source is there.
bool Answers(Client& client, const std::string& setting) {
  try {
    Connection connection;
    connection.Open(client, setting);
    Recordset probe;
    probe.Open(probe_statement, {}, connection);
    return true;
  } catch (const Error& e) {
    return std::string_view(e.what()) == detail::login_refused;
  }
}

}  // namespace

void Client::ProbeFailedDataSources(std::span<const std::string> held) noexcept {
  detail::SourceWatch& watch = state_->watch;
  try {
    if (LastDatabaseContact() == DatabaseContact::Answered) return;
    // The data sources the held settings name, each once: those known to have
    // failed; when none is known to have failed, every one (a statement lost
    // its connection, which names no data source). A failed one that no held
    // setting names cannot be tried: it waits for a page.
    std::unordered_set<std::string> named;
    std::vector<const std::string*> failing, all;
    for (const std::string& setting : held) {
      // A name the names file does not hold (or a file it refuses) is no
      // database's failure: nothing to try.
      const std::optional<std::string> entry = EntryOf(*state_, setting);
      if (!entry || !named.insert(*entry).second) continue;
      all.push_back(&setting);
      if (watch.IsFailing(*entry)) failing.push_back(&setting);
    }
    if (failing.empty() && watch.AnyFailing()) return;
    bool every_one_answered = true;
    for (const std::string* setting : failing.empty() ? all : failing)
      every_one_answered = Answers(*this, *setting) && every_one_answered;
    // One that did not answer is the last contact, whichever came last.
    if (!every_one_answered) watch.NoteLostContact();
  } catch (...) {
    // Out of memory: no probe this time; the next one tries again.
  }
}

}  // namespace adodb
