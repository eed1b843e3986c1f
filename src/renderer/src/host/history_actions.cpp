/*
 * Builds the JSON actions that undo and redo work from, each pairing forward commands with the
 * inverse commands that take them back. For a single command, the inverse is read from the world
 * before the command is applied, and the forward list may be filled in afterwards. For an edit
 * already made, the action comes from comparing component values before and after, with operations
 * for both directions. Helpers at the end append one component change to a caller's lists and pick
 * the next z value.
 */
#include "quillmere/renderer/host/history_actions.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using core::WorldCommand;

json action_json(std::vector<WorldCommand> forward, std::vector<WorldCommand> inverse) {
  return json{{"forward", core::world_commands_to_json(std::move(forward))},
              {"inverse", core::world_commands_to_json(std::move(inverse))}};
}

// An action whose forward list is the command itself, still without that list: it is written from the
// command once the command has been applied, so the command's component can be moved instead of copied.
json inverse_only_action(std::vector<WorldCommand> inverse) {
  json::object_t action;
  action.emplace_hint(action.end(), "inverse", core::world_commands_to_json(std::move(inverse)));
  return json(std::move(action));
}

// Anything but an object gives an empty map, so a diff against null treats every component on the
// other side as added or removed.
core::ComponentMap component_map(const json& components) {
  core::ComponentMap map;
  if (!components.is_object()) return map;
  for (const auto& [key, value] : components.items()) map.emplace(key, value);
  return map;
}

// The inverse is a single despawn of the spawned entity. One component whose factory reports
// spawn_outside_history keeps the whole spawn out of history; components without a type name or a
// known factory do not.
std::optional<json> spawn_action(const WorldCommand::Spawn& spawn, const core::ComponentRegistry& registry) {
  for (const json& component : spawn.components) {
    const std::string* type = core::json_type_name(component);
    if (type == nullptr) continue;
    if (const core::ComponentFactory* factory = registry.factory_for_name(*type);
        factory != nullptr && factory->spawn_outside_history()) {
      return std::nullopt;
    }
  }
  std::vector<WorldCommand> inverse;
  inverse.emplace_back(WorldCommand::Despawn{spawn.entity});
  return inverse_only_action(std::move(inverse));
}

// Must run while the tree still exists, since the inverse holds its serialized components. For a
// collected tree of A, B, C, forward despawns A, B, C and inverse spawns C, B, A. An entity that
// serializes to no components gets no spawn.
std::optional<json> despawn_action(core::Entity entity, const core::WorldContext& world,
                                   const core::ComponentRegistry& registry) {
  const std::vector<core::Entity> tree = core::collect_entity_tree(world, registry, entity);
  if (tree.empty()) return std::nullopt;
  std::vector<WorldCommand> forward;
  std::vector<WorldCommand> inverse;
  forward.reserve(tree.size());
  for (const core::Entity member : tree) forward.emplace_back(WorldCommand::Despawn{member});
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    std::vector<json> components = registry.serialize_entity(world, *it);
    if (!components.empty()) inverse.emplace_back(WorldCommand::Spawn{*it, std::move(components)});
  }
  return action_json(std::move(forward), std::move(inverse));
}

}  // namespace

// For callers that keep their command: it is copied here, so the action comes back with both
// lists. The world must still be in its state before the command.
std::optional<json> command_history_action(const WorldCommand& command, const core::WorldContext& world,
                                           const core::ComponentRegistry& registry) {
  std::optional<json> action = history_action_before(command, world, registry);
  if (action) complete_history_action(*action, WorldCommand(command));
  return action;
}

// Second half of history_action_before, which leaves out the forward list except for despawns. An
// existing list is kept and the command is then not consumed. The action must be a JSON object, as
// get_ref throws otherwise.
void complete_history_action(json& action, WorldCommand&& command) {
  auto& members = action.get_ref<json::object_t&>();
  if (members.contains("forward")) return;
  json::array_t forward;
  forward.push_back(core::world_command_to_json(std::move(command)));
  members.emplace("forward", json(std::move(forward)));
}

// Call this before applying the command: the inverse is built from the components the world holds
// now, and afterwards the old values would be gone. An empty result means there is nothing to
// record, as when an added or set component has no type name.
std::optional<json> history_action_before(const WorldCommand& command, const core::WorldContext& world,
                                          const core::ComponentRegistry& registry) {
  return std::visit(
      [&](const auto& kind) -> std::optional<json> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
          return spawn_action(kind, registry);
        } else if constexpr (std::is_same_v<K, WorldCommand::Despawn>) {
          return despawn_action(kind.entity, world, registry);
        } else if constexpr (std::is_same_v<K, WorldCommand::AddComponent>) {
          const std::string* type = core::json_type_name(kind.component);
          if (type == nullptr) return std::nullopt;
          std::vector<WorldCommand> inverse;
          inverse.emplace_back(WorldCommand::RemoveComponent{kind.entity, *type});
          return inverse_only_action(std::move(inverse));
        } else if constexpr (std::is_same_v<K, WorldCommand::RemoveComponent>) {
          std::vector<WorldCommand> inverse;
          // Removing a component the entity does not have leaves the inverse list empty, so
          // undoing it does nothing.
          if (auto current = registry.snapshot_component(world, kind.entity, kind.component_type)) {
            inverse.emplace_back(WorldCommand::AddComponent{kind.entity, std::move(*current)});
          }
          return inverse_only_action(std::move(inverse));
        } else {
          // Setting a component that was absent amounts to adding it, so its inverse is a removal
          // instead of an older value.
          const std::string* type = core::json_type_name(kind.component);
          if (type == nullptr) return std::nullopt;
          std::vector<WorldCommand> inverse;
          if (auto current = registry.snapshot_component(world, kind.entity, *type)) {
            inverse.emplace_back(WorldCommand::SetComponent{kind.entity, std::move(*current)});
          } else {
            inverse.emplace_back(WorldCommand::RemoveComponent{kind.entity, *type});
          }
          return inverse_only_action(std::move(inverse));
        }
      },
      command.kind);
}

// The keys of both objects serve as component type names in the removals, so they must match the
// types inside the values. Equal values produce no command, and no difference at all produces no
// action.
std::optional<json> component_diff_action(core::Entity entity, const json& before, const json& after,
                                          const core::StampSource& next_stamp, const core::WholeSyncedKeys& whole) {
  const core::ComponentMap old_map = component_map(before);
  const core::ComponentMap new_map = component_map(after);
  std::vector<WorldCommand> forward;
  std::vector<WorldCommand> inverse;
  for (const auto& [key, old_value] : old_map) {
    const auto now = new_map.find(key);
    if (now == new_map.end()) {
      forward.emplace_back(WorldCommand::RemoveComponent{entity, key});
      inverse.emplace_back(WorldCommand::AddComponent{entity, old_value});
    } else if (old_value != now->second) {
      forward.emplace_back(WorldCommand::SetComponent{entity, now->second});
      inverse.emplace_back(WorldCommand::SetComponent{entity, old_value});
    }
  }
  for (const auto& [key, new_value] : new_map) {
    if (old_map.contains(key)) continue;
    forward.emplace_back(WorldCommand::AddComponent{entity, new_value});
    inverse.emplace_back(WorldCommand::RemoveComponent{entity, key});
  }
  if (forward.empty()) return std::nullopt;
  // Undo has to run backwards through the edit. If a was removed and c added, forward is remove a,
  // add c, and the reversed inverse is remove c, add a.
  std::reverse(inverse.begin(), inverse.end());

  json action = action_json(std::move(forward), std::move(inverse));
  // Both directions are worked out now from the same two maps, with the arguments swapped for the
  // inverse. The forward call comes first, so any stamps it takes precede those of the inverse.
  action["ops"] = core::crdt_ops_to_json(core::diff_component_ops(entity.to_bits(), old_map, new_map, next_stamp, whole));
  action["inverse_ops"] = core::crdt_ops_to_json(core::diff_component_ops(entity.to_bits(), new_map, old_map, next_stamp, whole));
  return action;
}

// A null pointer means the component is absent on that side. Commands are appended to both lists
// in matching order, and the inverse list is not reversed here, unlike in component_diff_action. A
// component without a type name can be neither added nor removed, so that half is left out.
void push_component_change(std::vector<WorldCommand>& forward, std::vector<WorldCommand>& inverse, core::Entity entity,
                           const json* old_component, const json* new_component) {
  const auto type_text = [](const json* component) {
    const std::string* type = component ? core::json_type_name(*component) : nullptr;
    return type ? *type : std::string{};
  };
  const std::string old_type = type_text(old_component);
  const std::string new_type = type_text(new_component);
  if (old_component == nullptr && new_component == nullptr) return;
  if (old_component == nullptr) {
    if (new_type.empty()) return;
    forward.emplace_back(WorldCommand::AddComponent{entity, *new_component});
    inverse.emplace_back(WorldCommand::RemoveComponent{entity, new_type});
    return;
  }
  if (new_component == nullptr) {
    if (old_type.empty()) return;
    forward.emplace_back(WorldCommand::RemoveComponent{entity, old_type});
    inverse.emplace_back(WorldCommand::AddComponent{entity, *old_component});
    return;
  }
  if (old_type == new_type) {
    if (*old_component == *new_component) return;
    forward.emplace_back(WorldCommand::SetComponent{entity, *new_component});
    inverse.emplace_back(WorldCommand::SetComponent{entity, *old_component});
    return;
  }
  // A changed type cannot be a set: the old component is removed and the new one added, with the
  // opposite command for each in the inverse list.
  if (!old_type.empty()) forward.emplace_back(WorldCommand::RemoveComponent{entity, old_type});
  if (!new_type.empty()) forward.emplace_back(WorldCommand::AddComponent{entity, *new_component});
  if (!old_type.empty()) inverse.emplace_back(WorldCommand::AddComponent{entity, *old_component});
  if (!new_type.empty()) inverse.emplace_back(WorldCommand::RemoveComponent{entity, new_type});
}

json transform_component_json(const core::Transform& transform) { return core::transform_to_json(transform); }

// Only the normal layer counts. Values 3 and 7 there give 8, no entity there gives 0, and a
// highest value of -5 gives -4.
std::int32_t next_z_index(const core::WorldContext& world) {
  std::optional<std::int32_t> highest;
  for (auto [entity, z] : world.query<const core::ZIndex>()) {
    (void)entity;
    if (z.layer != core::ZIndex::normal_layer) continue;
    if (!highest || z.value > *highest) highest = z.value;
  }
  if (!highest) return 0;
  // At the largest 32-bit value the result stays there, because adding one would overflow a signed
  // integer; the new element then shares that value.
  return *highest == std::numeric_limits<std::int32_t>::max() ? *highest : *highest + 1;
}

}  // namespace quillmere::renderer
