// The timer of the database probe and the hand-over of each probe to the
// worker pool. A full queue skips a turn: the pages come first.
#include "host/database_probe.h"

namespace isapihost {
namespace {

void ProbeWhereTheLastContactFailed(ServerState& state) {
  for (const auto& extension : state.extensions) {
    if (!extension->CanProbe()) continue;
    const LoadedExtension::DatabaseContact contact = extension->LastDatabaseContact();
    if (contact != LoadedExtension::DatabaseContact::failed &&
        contact != LoadedExtension::DatabaseContact::none)
      continue;
    if (!extension->TakeProbeTurn()) continue;  // the last one is still trying
    LoadedExtension* probing = extension.get();
    const bool queued = state.workers.TryPost([probing] {
      probing->Probe();
      probing->EndProbeTurn();
    });
    if (!queued) extension->EndProbeTurn();
  }
}

}  // namespace

void ProbeDatabasesPeriodically(boost::asio::steady_timer& timer, ServerState& state) {
  timer.expires_after(database_probe_interval);
  timer.async_wait([&timer, &state](boost::system::error_code ec) {
    if (ec || state.stopping) return;
    ProbeWhereTheLastContactFailed(state);
    ProbeDatabasesPeriodically(timer, state);
  });
}

}  // namespace isapihost
