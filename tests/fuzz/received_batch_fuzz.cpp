// A received batch: commands and operations applied to a world with the core components, twice (the second
// time onto what the first left).
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::core;
  static const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  auto value = json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  WorldContext world;
  if (auto commands = world_commands_from_json(*value)) {
    apply_remote_commands(world, registry, *commands);
    apply_remote_commands(world, registry, std::move(*commands));
  } else if (auto ops = crdt_ops_from_json(std::move(*value))) {
    for (int round = 0; round < 2; ++round) apply_remote_commands(world, registry, crdt_ops_to_commands(world, registry, *ops));
  }
  return 0;
}
