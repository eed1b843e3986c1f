#pragma once

// How local edits become history actions: the action of one command, the action of a direct change of one
// entity, and the commands that change one component. An action is a JSON object {"forward": [commands],
// "inverse": [commands]}, with "ops" and "inverse_ops" (CRDT operations) when they are known.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct Transform;
struct WorldCommand;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// The action of one command, its inverse read from the world as it is now; none for a spawn carrying a
// component whose factory keeps its spawns out of the history, a despawn of an empty tree, and an add or set
// whose component has no string "type".
std::optional<nlohmann::json> command_history_action(const core::WorldCommand& command, const core::WorldContext& world,
                                                     const core::ComponentRegistry& registry);
// The same in two halves, for a list whose inverses must all be read before any of it is applied: what the
// world must give before the command (none when the command has no action), then, once it is applied, the
// command itself moved in as the forward list where that list is the command alone.
std::optional<nlohmann::json> history_action_before(const core::WorldCommand& command, const core::WorldContext& world,
                                                    const core::ComponentRegistry& registry);
void complete_history_action(nlohmann::json& action, core::WorldCommand&& command);

// The action turning one entity's component map `before` (registry key to JSON) into `after`, with its
// field-level operations both ways; none when nothing differs.
std::optional<nlohmann::json> component_diff_action(core::Entity entity, const nlohmann::json& before,
                                                    const nlohmann::json& after, const core::StampSource& next_stamp,
                                                    const core::WholeSyncedKeys& whole);

// Appends the commands that change one component from `old_component` to `new_component` (either may be
// absent) to the forward list and their inverses to the inverse list.
void push_component_change(std::vector<core::WorldCommand>& forward, std::vector<core::WorldCommand>& inverse,
                           core::Entity entity, const nlohmann::json* old_component,
                           const nlohmann::json* new_component);

// {"type": "transform", "position": [x, y], "rotation": r, "scale": [sx, sy]}; non-finite values are null.
nlohmann::json transform_component_json(const core::Transform& transform);

// One more than the largest stacking value of the normal layer; 0 when no element has one.
std::int32_t next_z_index(const core::WorldContext& world);

}  // namespace quillmere::renderer
