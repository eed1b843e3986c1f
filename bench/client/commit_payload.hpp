/*
 * Builds the JSON body of a board commit, so that the benchmarks including it measure the same
 * shape of payload.
 */
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace kavelo::bench {

// A commit as the engine host sends it: a few field operations and the matching world command.
inline nlohmann::json commit_payload(std::uint64_t index) {
  using nlohmann::json;
  json ops = json::array();
  // For one index the four operations share entity and stamp; only the second coordinate moves,
  // through 0, 2.25, 4.5 and 6.75.
  for (int field = 0; field < 4; ++field) {
    ops.push_back({{"op", "set_field"},
                   {"entity", (1ULL << 32) + index},
                   {"component", "transform"},
                   {"field", "position"},
                   {"value", {index * 1.5, field * 2.25}},
                   {"stamp", {{"ms", 1'700'000'000'000 + index}, {"actor", "a5b9c1d2"}}}});
  }
  // It names the same entity as the operations: index 7 gives 4294967303.
  const json command = {{"type", "set_component"},
                        {"entity", (1ULL << 32) + index},
                        {"component", {{"type", "transform"}, {"position", {index * 1.5, 2.25}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  return {{"ops", std::move(ops)}, {"actions", json::array({{{"forward", json::array({command})}, {"inverse", json::array()}}})}};
}

}  // namespace kavelo::bench
