// Running the host: serving with its options until SIGTERM or SIGINT, or
// checking them for --check-config. Loads the named extensions before
// accepting anything, lets requests in flight finish at a signal, unloads the
// extensions, and answers the exit code. SIGHUP reopens the access log.
#include "host/run.h"

#include <sys/resource.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "host/config_check.h"
#include "host/database_probe.h"
#include "host/listener.h"
#include "host/server_state.h"
#include "host/service_notify.h"

namespace isapihost {
namespace {

// How often the access log is written out, and how often shutdown looks
// whether the last connection has closed.
constexpr std::chrono::milliseconds log_flush_interval{500};
constexpr std::chrono::milliseconds shutdown_poll_interval{20};
// After the shutdown timeout the connections left are cut; this long is given
// for their sockets to close before the event loops stop.
constexpr std::chrono::milliseconds cut_grace{1000};

// Each connection needs a descriptor; ask for as many as the system allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// SIGHUP: the log rotator has renamed the access log; write on in a new file.
void ReopenLogOnHangup(boost::asio::signal_set& hangup, AccessLog& log) {
  hangup.async_wait([&hangup, &log](boost::system::error_code ec, int) {
    if (ec) return;
    const std::string error = log.Reopen();
    if (error.empty())
      std::cerr << "isapihost: signal hangup, reopened the access log" << std::endl;
    else std::cerr << "isapihost: " << error << "; writing on to the old file" << std::endl;
    ReopenLogOnHangup(hangup, log);
  });
}

void FlushLogPeriodically(boost::asio::steady_timer& timer, AccessLog& log) {
  timer.expires_after(log_flush_interval);
  timer.async_wait([&timer, &log](boost::system::error_code ec) {
    if (ec) return;
    log.Flush();
    FlushLogPeriodically(timer, log);
  });
}

using EventLoops = std::vector<std::unique_ptr<boost::asio::io_context>>;

// Waits for the connections to finish their answers; at the deadline cuts the
// ones left (a client that does not read, a call that does not return), and
// stops the loops once they are gone or the grace for closing has passed.
void WaitForConnectionsToClose(boost::asio::steady_timer& timer, ServerState& state,
                               std::chrono::steady_clock::time_point deadline, EventLoops& loops,
                               bool cut) {
  auto now = std::chrono::steady_clock::now();
  if (state.connections.Count() == 0 || now >= deadline + cut_grace) {
    for (auto& loop : loops) loop->stop();
    return;
  }
  if (now >= deadline && !cut) {
    state.workers.DropQueued();
    state.connections.CutAll();
    cut = true;
  }
  timer.expires_after(shutdown_poll_interval);
  timer.async_wait([&timer, &state, deadline, &loops, cut](boost::system::error_code) {
    WaitForConnectionsToClose(timer, state, deadline, loops, cut);
  });
}

}  // namespace

// --check-config: every problem on stderr, then the verdict; 0 or 1.
int CheckConfiguration(const ParseResult& parsed) {
  const std::vector<std::string> problems = CheckConfig(parsed);
  for (const std::string& problem : problems) std::cerr << "isapihost: " << problem << "\n";
  if (problems.empty()) {
    std::cerr << "isapihost: the configuration is sound" << std::endl;
    return EXIT_SUCCESS;
  }
  std::cerr << "isapihost: the configuration has " << problems.size()
            << (problems.size() == 1 ? " problem" : " problems") << std::endl;
  return EXIT_FAILURE;
}

int Serve(const Options& options) {
  RaiseDescriptorLimit();
  const HandedSettings extension_settings(options);

  AccessLog access_log(options.access_log);
  WorkerPool workers(options.workers, options.queue_limit);
  ServerState state{.options = options, .workers = workers, .access_log = access_log};
  if (!options.site_dir.empty()) state.site = std::make_unique<StaticSite>(options.site_dir);
  state.error_page = ErrorPage::FromSite(options.site_dir);
  for (const auto& mapping : options.extensions) {
    state.extensions.push_back(
        std::make_unique<LoadedExtension>(mapping.url, mapping.file, extension_settings));
    const auto& loaded = *state.extensions.back();
    std::cerr << "isapihost: loaded " << loaded.file() << " for " << loaded.url() << ": \""
              << loaded.description() << "\" version " << (loaded.version() >> 16) << "."
              << (loaded.version() & 0xFFFF) << "\n";
  }

  // One event loop per network thread, each with its own listener on the
  // shared port: connections never move between threads, and no lock is
  // taken on the way from the socket to the answer. Each loop is run by
  // exactly one thread, which is what keeps a connection's steps apart.
  std::size_t io_threads = options.io_threads != 0
                               ? options.io_threads
                               : std::max<std::size_t>(1, std::thread::hardware_concurrency());
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  for (std::size_t i = 0; i < io_threads; ++i)
    loops.push_back(std::make_unique<boost::asio::io_context>(1));
  // A loop whose connections all wait for workers has nothing pending, yet
  // must stay up for the answers they post back; it runs until shutdown stops it.
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
      keep_running;
  for (auto& loop : loops) keep_running.push_back(boost::asio::make_work_guard(*loop));
  auto address = boost::asio::ip::make_address(options.listen_host);
  RefuseAddressInUse(boost::asio::ip::tcp::endpoint(address, options.listen_port));
  std::vector<std::shared_ptr<Listener>> listeners;
  listeners.push_back(std::make_shared<Listener>(
      *loops[0], boost::asio::ip::tcp::endpoint(address, options.listen_port), state));
  auto bound = listeners[0]->local_endpoint();  // port 0 becomes a real one here
  for (std::size_t i = 1; i < io_threads; ++i)
    listeners.push_back(std::make_shared<Listener>(*loops[i], bound, state));
  state.port = bound.port();
  boost::asio::io_context& main_loop = *loops[0];
  // Taken over before the address is announced: a SIGTERM sent the moment a
  // client learns the port must already mean "finish and exit 0". The signals
  // wait in the set until the handler below is attached.
  boost::asio::signal_set signals(main_loop, SIGINT, SIGTERM);
  boost::asio::signal_set hangup(main_loop, SIGHUP);
  std::cerr << "isapihost: listening on " << bound << std::endl;
  for (auto& listener : listeners) listener->Start();
  ReopenLogOnHangup(hangup, access_log);
  std::ostringstream ready;
  ready << "READY=1\nSTATUS=listening on " << bound;
  NotifyServiceManager(ready.str());

  boost::asio::steady_timer flush_timer(main_loop);
  FlushLogPeriodically(flush_timer, access_log);
  boost::asio::steady_timer probe_timer(main_loop);
  ProbeDatabasesPeriodically(probe_timer, state);

  boost::asio::steady_timer shutdown_timer(main_loop);
  std::chrono::steady_clock::time_point deadline{};
  signals.async_wait([&](boost::system::error_code ec, int signal) {
    if (ec) return;
    std::cerr << "isapihost: signal " << signal << ", finishing requests in flight" << std::endl;
    state.stopping = true;
    NotifyServiceManager("STOPPING=1");
    hangup.cancel();
    deadline = std::chrono::steady_clock::now() + options.shutdown_timeout;
    for (auto& listener : listeners) listener->Stop();
    flush_timer.cancel();
    probe_timer.cancel();
    state.connections.StopAll();
    WaitForConnectionsToClose(shutdown_timer, state, deadline, loops, false);
  });

  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < io_threads; ++i)
    threads.emplace_back([&loop = *loops[i]] { loop.run(); });
  main_loop.run();
  for (auto& thread : threads) thread.join();
  access_log.Flush();

  workers.DropQueued();
  if (!workers.WaitIdle(deadline)) {
    // A call that does not return (a database that does not answer) cannot be
    // stopped from outside, and unloading under it would crash: it is waited
    // for. A second signal now ends the host at once, by the signal's default.
    signals.clear();
    std::cerr
        << "isapihost: waiting for extension calls still running; a second signal ends at once"
        << std::endl;
    while (!workers.WaitIdle(std::chrono::steady_clock::now() + std::chrono::hours(1))) {
    }
  }
  workers.Stop();
  for (auto& extension : state.extensions) extension->Terminate();
  std::cerr << "isapihost: stopped" << std::endl;
  return EXIT_SUCCESS;
}

}  // namespace isapihost
