#pragma once

// Carrying out a batch of local commands the way every host edit does: despawns delete whole trees and let
// the element plug-ins revisit what the deletion touched once the batch is done.

#include <span>
#include <utility>
#include <vector>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
class ComponentRegistry;
class ElementPlugin;
class ElementPluginMap;
struct WorldContext;
}  // namespace quillmere::core

namespace spdlog {
class logger;
}

namespace quillmere::renderer {

spdlog::logger& host_log();

class CommandBatch {
 public:
  CommandBatch(core::WorldContext& world, const core::ComponentRegistry* registry, const core::ElementPluginMap& plugins)
      : world_(world), registry_(registry), plugins_(plugins) {}

  // A despawn deletes the entity's tree (with the registry, else the entity and what hangs beneath it) after
  // asking every plug-in what it must revisit; any other command goes through apply_world_command, which
  // needs the registry (without one it is not applied and counts as done).
  core::CommandResult apply(const core::WorldCommand& command);
  // Hands every plug-in the entities it asked to revisit.
  void finish();

 private:
  core::WorldContext& world_;
  const core::ComponentRegistry* registry_;
  const core::ElementPluginMap& plugins_;
  std::vector<std::pair<const core::ElementPlugin*, std::vector<core::Entity>>> affected_;
};

}  // namespace quillmere::renderer
