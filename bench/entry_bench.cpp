// The cost of one request through the entry point: decoding a 200-byte body,
// dispatch, a title-only page and the response, as a server calls it.
#include <benchmark/benchmark.h>

#include <string>

#include "extension_double.h"

namespace {

std::string TwoHundredByteBody() {
  std::string body = "Kommando=RasseAendern&Suchparameter=";
  while (body.size() < 200) body += "M%FCller+";
  body.resize(200);
  return body;
}

void TitleOnlyPage(benchmark::State& state) {
  const auto& extension = qorn_test::ExtensionDouble::Instance();
  const std::string body = TwoHundredByteBody();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto exchange = extension.Post(body);
    bytes = exchange.writes.front().size();
    benchmark::DoNotOptimize(exchange);
  }
  state.counters["response_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TitleOnlyPage);

}  // namespace

BENCHMARK_MAIN();
