// World commands through JSON text: writing 100,000 commands, reading them back, and nlohmann's bare parse
// of the same text as the yardstick for the reading cost.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"

namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

// Must stay a multiple of five for the mix to come out even: make_command goes round five kinds by
// i % 5, so 100,000 commands hold 20,000 of each.
constexpr std::size_t command_count = 100'000;

// A commit-like mix: spawns of whole elements, transform edits, marker toggles and despawns.
WorldCommand make_command(std::size_t i) {
  // Each command names its own entity, so the removal at i = 3 is for an element that no earlier
  // command marked as locked. The list is material for encoding and decoding and is not meant to
  // be applied in order.
  const Entity entity = Entity::from_parts(static_cast<std::uint32_t>(i), 1);
  // The product is rounded to float before it is widened, which gives many coordinates a long
  // decimal form: i = 1 is written as 0.10000000149011612, not 0.1. Number formatting and parsing
  // therefore have real digits to work through.
  const double x = static_cast<double>(static_cast<float>(i) * 0.1f);
  switch (i % 5) {
    case 0: {
      std::vector<json> components;
      components.push_back(json{{"type", "entity_type"}, {"entity_type", "shape"}});
      components.push_back(json{{"type", "transform"}, {"position", {x, -x}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}});
      components.push_back(json{{"type", "bounds"}, {"min", {-50.0, -25.0}}, {"max", {50.0, 25.0}}});
      components.push_back(json{{"type", "shape"}, {"kind", "rectangle"}, {"fill", "#ffcc00"}, {"strokeWidth", 2}});
      return WorldCommand::Spawn{entity, std::move(components)};
    }
    case 1:
      return WorldCommand::SetComponent{
          entity, json{{"type", "transform"}, {"position", {x, x}}, {"rotation", 0.5}, {"scale", {2.0, 2.0}}}};
    case 2: return WorldCommand::AddComponent{entity, json{{"type", "locked"}}};
    case 3: return WorldCommand::RemoveComponent{entity, "locked"};
    default: return WorldCommand::Despawn{entity};
  }
}

std::vector<WorldCommand> make_commands() {
  std::vector<WorldCommand> commands;
  commands.reserve(command_count);
  for (std::size_t i = 0; i < command_count; ++i) commands.push_back(make_command(i));
  return commands;
}

// Built on the first call and kept for the whole run. The benchmarks take their reference before
// the timed loop, so the building is not measured.
const std::vector<WorldCommand>& commands() {
  static const auto list = make_commands();
  return list;
}

const std::string& commands_text() {
  // Both reading benchmarks parse this one string, so the difference between their times is the
  // cost of turning the tree into commands.
  static const auto text = quillmere::core::world_commands_to_json(commands()).dump();
  return text;
}

void BM_EncodeCommandsToText(benchmark::State& state) {
  const auto& list = commands();
  for (auto _ : state) {
    // Covers building the JSON tree, printing it and freeing both tree and string, as all of them
    // live within the iteration.
    std::string text = quillmere::core::world_commands_to_json(list).dump();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * command_count));
}
BENCHMARK(BM_EncodeCommandsToText)->Unit(benchmark::kMillisecond);

void BM_BareParseOfCommandText(benchmark::State& state) {
  const auto& text = commands_text();
  for (auto _ : state) {
    json value = json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * command_count));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParseOfCommandText)->Unit(benchmark::kMillisecond);

void BM_DecodeCommandsFromText(benchmark::State& state) {
  const auto& text = commands_text();
  for (auto _ : state) {
    // The parsed tree is a temporary that dies at the end of this statement, so freeing it is
    // timed here just as in the bare parse.
    auto decoded = quillmere::core::world_commands_from_json(json::parse(text));
    if (!decoded || decoded->size() != command_count) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * command_count));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeCommandsFromText)->Unit(benchmark::kMillisecond);

}  // namespace
