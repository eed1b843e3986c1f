// A snapshot file opened with QUILLMERE_SNAPSHOT, as a board load reads it: the text, the state it holds, the
// spawn commands in load order, and those commands applied to a world with the core components.
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/scene/snapshot_order.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::core;
  static const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  auto source = kavelo::app::read_snapshot_text(kavelo::fuzz::as_text(data, size));
  if (!source) return 0;
  quillmere::scene::SnapshotFacts facts;
  auto commands = quillmere::scene::snapshot_text_to_commands(source->state_text, registry, facts);
  if (!commands) return 0;
  WorldContext world;
  apply_remote_commands(world, registry, std::move(*commands));
  return 0;
}
