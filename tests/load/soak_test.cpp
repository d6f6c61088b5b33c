// A few hundred thousand requests against one running host over a SQLite
// catalogue: after a warm-up its resident memory and its open descriptors
// stay flat. Long: run by `scripts/test --long` (CTest label "long").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "archive_host.h"
#include "catalogue.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;

constexpr int browsers = 8;
// Enough to fill the pool, the statement caches and the allocator's arenas.
constexpr long warm_up_requests = 20000;
constexpr long soak_requests = 300000;
// Growth still taken as flat: allocator arenas of the worker threads settle
// in steps of a few megabytes.
constexpr long rss_tolerance_kb = 8 * 1024;
// Connections still closing when the figures are read.
constexpr long fd_tolerance = 4;
// How long the host may take to close the last connections before the count.
constexpr auto settle_time = std::chrono::milliseconds(500);

struct Visit {
  const char* method;
  const char* kommando;
  const char* title;
  Fields fields;
};

// Reads of every page kind and an edit that changes no row count.
const std::vector<Visit>& Visits() {
  static const std::vector<Visit> visits = {
      {"POST", "PersonSuchen", "Person suchen", {{"Suchparameter", "Haldmark"}}},
      {"GET", "PersonSuchenAuswaehlen", "Person suchen", {{"Nummer", "8"}}},
      {"GET", "PersonAendernAuswaehlen", "Person &auml;ndern", {{"Nummer", "3"}}},
      {"POST", "PersonHinzufuegen", "Person hinzuf&uuml;gen", {}},
      {"POST", "PlanetSuchen", "Planet suchen", {{"Suchparameter", "e"}}},
      {"GET", "PlanetAendernAuswaehlen", "Planet &auml;ndern", {{"Nummer", "4"}}},
      {"GET", "RasseSuchenAuswaehlen", "Rasse suchen", {{"Nummer", "3"}}},
      {"GET", "SchiffSuchenAuswaehlen", "Raumschiff suchen", {{"Nummer", "3"}}},
      {"POST",
       "PlanetAendernSpeichern",
       "Planet &auml;ndern",
       {{"NummerFeld", "12"}, {"BezeichnungFeld", "Zhal-Benu"}, {"KlimaFeld", "Treibhaus"}}},
  };
  return visits;
}

// COUNT requests from all browsers; returns how many were not a whole page with content.
long Drive(unsigned short port, long count) {
  std::atomic<long> next{0}, bad{0};
  std::vector<std::thread> threads;
  for (int b = 0; b < browsers; ++b)
    threads.emplace_back([&] {
      for (long n; (n = next++) < count;) {
        const Visit& visit = Visits()[static_cast<std::size_t>(n) % Visits().size()];
        const Answer answer = Call(port, visit.method, visit.kommando, visit.fields);
        if (answer.status != 200 || !answer.whole ||
            KindOf(answer.body, visit.title) != PageKind::WithContent)
          ++bad;
      }
    });
  for (auto& thread : threads) thread.join();
  return bad;
}

TEST(Soak, ResidentMemoryAndOpenDescriptorsStayFlat) {
  Catalogue db(Backend::Sqlite, qorn_test::Content::Demo);
  ArchiveHost host({"--workers", "16"});
  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(db)).body, ""), PageKind::ToStartPage);

  EXPECT_EQ(Drive(host.port(), warm_up_requests), 0);
  std::this_thread::sleep_for(settle_time);
  const long rss_start = ResidentKilobytes(host.pid()), fds_start = OpenDescriptors(host.pid());
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(Drive(host.port(), soak_requests), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::this_thread::sleep_for(settle_time);
  const long rss_end = ResidentKilobytes(host.pid()), fds_end = OpenDescriptors(host.pid());

  std::cout << "[ soak    ] " << soak_requests << " requests in " << seconds << " s after "
            << warm_up_requests << " to warm up; resident " << rss_start << " kB -> " << rss_end
            << " kB, open descriptors " << fds_start << " -> " << fds_end << "\n";
  EXPECT_LE(rss_end, rss_start + rss_tolerance_kb);
  EXPECT_LE(fds_end, fds_start + fd_tolerance);
}

}  // namespace
}  // namespace load_test
