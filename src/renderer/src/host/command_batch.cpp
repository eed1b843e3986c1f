/*
 * Applies world commands one by one and collects, across the whole batch, the entities each
 * plug-in wants to revisit after deletions. The caller runs apply for every command and then
 * finish once, which hands over the collected lists and empties them for the next batch.
 */
#include "command_batch.hpp"

#include <algorithm>
#include <variant>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

spdlog::logger& host_log() { return utils::logger("quillmere_renderer::host"); }

core::CommandResult CommandBatch::apply(const core::WorldCommand& command) {
  if (const auto* despawn = std::get_if<core::WorldCommand::Despawn>(&command.kind)) {
    if (registry_ == nullptr) {
      (void)core::despawn_recursive(world_, despawn->entity);
      return {};
    }
    // The tree is collected and the plug-ins are asked before anything is deleted, while they can
    // still read the doomed entities and their relations.
    const std::vector<core::Entity> tree = core::collect_entity_tree(world_, *registry_, despawn->entity);
    for (const core::ElementPlugin& plugin : plugins_) {
      std::vector<core::Entity> affected = plugin.affected_by_delete(world_, tree);
      if (affected.empty()) continue;
      // One entry per plug-in, matched by address, so several despawns in a batch lead to a single
      // after_delete call for it. Entities named by more than one despawn stay in the list
      // repeatedly.
      const auto found = std::find_if(affected_.begin(), affected_.end(),
                                      [&](const auto& entry) { return entry.first == &plugin; });
      auto& list = found != affected_.end() ? found->second : affected_.emplace_back(&plugin, std::vector<core::Entity>{}).second;
      list.insert(list.end(), affected.begin(), affected.end());
    }
    core::delete_entity_tree(world_, *registry_, despawn->entity);
    return {};
  }
  if (registry_ == nullptr) return {};
  return core::apply_world_command(world_, *registry_, command);
}

void CommandBatch::finish() {
  for (auto& [plugin, entities] : affected_) plugin->after_delete(world_, entities);
  affected_.clear();
}

}  // namespace quillmere::renderer
