// The health page's own look at the databases: while an extension's last
// database contact failed (or none was made), the host asks it every few
// seconds, on a worker thread, to try the databases that failed again
// (isapi.h, ProbeDatabaseContact), so that /healthz turns 200 once they are
// back without a user's page. While the last contact answered it asks
// nothing, and the health page itself only reads how the last contact ended.
#pragma once

#include <boost/asio/steady_timer.hpp>

#include <chrono>

#include "host/server_state.h"

namespace isapihost {

// How often a failed database is tried again: often enough that a load
// balancer that polls /healthz sees the host back within seconds of its
// database, rarely enough that a database that stays down gets one connection
// attempt per data source every few seconds; and longer than the three
// seconds the database client remembers a failed login setting without
// trying it, so that every probe tries. Each try is bounded by the database
// client's connect timeout (five seconds); a try still running when the next
// is due is not joined by a second one.
inline constexpr std::chrono::seconds database_probe_interval{5};

// Looks at every extension each interval until TIMER is cancelled (at shutdown).
void ProbeDatabasesPeriodically(boost::asio::steady_timer& timer, ServerState& state);

}  // namespace isapihost
