/*
 * Turns edits of the current selection into host calls. Deleting and locking build one world
 * command per selected entity, apply them as a single batch and then flush the host's events.
 * Grouping, stacking order and alignment are passed straight to the host, which works on its own
 * selection.
 */
#include "kavelo/app/board/selection_edits.hpp"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

namespace core = quillmere::core;
using core::Entity;
using core::WorldCommand;
using nlohmann::json;
using quillmere::renderer::Host;

void delete_selected_elements(Host& host) {
  const std::vector<Entity> selection = host.selected_entities();
  // Without a component registry the edit is dropped silently, just as with an empty selection.
  if (selection.empty() || !host.component_registry) return;
  std::vector<WorldCommand> commands;
  commands.reserve(selection.size());
  for (const Entity entity : selection) commands.emplace_back(WorldCommand::Despawn{entity});
  host.apply_commands(std::move(commands));
  host.flush_events();
}

void set_selected_elements_locked(Host& host, bool lock) {
  const std::vector<Entity> selection = host.selected_entities();
  if (selection.empty() || !host.component_registry) return;
  std::vector<WorldCommand> commands;
  commands.reserve(selection.size());
  for (const Entity entity : selection) {
    // Locking adds the component by its type alone, and unlocking removes it by the same key. The
    // present lock state is not checked, so a mixed selection gets the same command for each
    // entity.
    if (lock) {
      commands.emplace_back(WorldCommand::AddComponent{entity, json{{"type", core::Locked::registry_key}}});
    } else {
      commands.emplace_back(WorldCommand::RemoveComponent{entity, std::string(core::Locked::registry_key)});
    }
  }
  host.apply_commands(std::move(commands));
  host.flush_events();
}

void group_selected_elements(Host& host) { host.group_selection(); }

void ungroup_selected_elements(Host& host) { host.ungroup_selection(); }

void step_selected_z_order(Host& host, std::int32_t step) { host.step_selection_z_order(step); }

// Matches the whole text and its case: "center-h" gives center_h, while "center" or "Left" gives
// none.
std::optional<AlignMode> align_mode_from_text(std::string_view text) {
  static constexpr std::pair<std::string_view, AlignMode> modes[] = {
      {"left", AlignMode::left},         {"center-h", AlignMode::center_h},         {"right", AlignMode::right},
      {"top", AlignMode::top},           {"center-v", AlignMode::center_v},         {"bottom", AlignMode::bottom},
      {"distribute-h", AlignMode::distribute_h}, {"distribute-v", AlignMode::distribute_v}};
  for (const auto& [name, mode] : modes) {
    if (name == text) return mode;
  }
  return std::nullopt;
}

void align_selected_elements(Host& host, AlignMode mode) { host.align_selection(mode); }

}  // namespace kavelo::app
