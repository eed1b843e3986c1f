#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace kavelo::bench {

// The floor a board's open is measured against: the fastest of three plain JSON parses of its text, in ms.
inline double fastest_bare_parse_ms(const std::string& text) {
  using Clock = std::chrono::steady_clock;
  double fastest = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
    fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return fastest;
}

}  // namespace kavelo::bench
