/*
 * Ties a world_commit event to the spawn it belongs to while the event waits to be merged. The
 * mark is the entity's bits stored in the payload; taking it hands the entity back and strips the
 * key again. The last function then tells whether a recorded step's forward commands include that
 * spawn.
 */
#include "quillmere/renderer/host/history_join.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/ui_event.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

// Never part of what is sent: the host takes it out when it merges the frame's commits.
constexpr std::string_view joins_spawn_key = "joinsSpawnOf";

bool is_world_commit(const core::UiEvent& event) {
  return event.name == "world_commit" && event.payload && event.payload->is_object();
}

}  // namespace

void mark_joins_spawn_step(core::UiEvent& event, core::Entity spawned) {
  if (!is_world_commit(event)) return;
  (*event.payload)[joins_spawn_key] = spawned.to_bits();
}

std::optional<core::Entity> take_joined_spawn(core::UiEvent& event) {
  if (!is_world_commit(event)) return std::nullopt;
  json& payload = *event.payload;
  const auto found = payload.find(joins_spawn_key);
  if (found == payload.end()) return std::nullopt;
  // Decoded before the erase, which ends the life of the value `found` points to. A mark that
  // yields no entity is erased all the same.
  const std::optional<core::Entity> entity = core::entity_from_bits_opt(core::json_non_negative_integer(*found));
  payload.erase(found);
  return entity;
}

bool step_spawns(const json& actions, std::uint64_t wire_id) {
  if (!actions.is_array()) return false;
  for (const json& action : actions) {
    if (!action.is_object()) continue;
    const auto forward = action.find("forward");
    if (forward == action.end() || !forward->is_array()) continue;
    for (const json& command : *forward) {
      if (!command.is_object()) continue;
      const auto type = command.find("type");
      const auto entity = command.find("entity");
      if (type == command.end() || entity == command.end() || *type != "spawn") continue;
      // Entries of an unexpected shape are skipped rather than ending the search.
      if (core::json_non_negative_integer(*entity) == wire_id) return true;
    }
  }
  return false;
}

}  // namespace quillmere::renderer
