#pragma once

// The world commands a finished select tool edit is reported with. A component's JSON form comes from its
// codec (core's transform_to_json for a Transform), and a command list's JSON from world_commands_to_json.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/ui_event.hpp"

namespace quillmere::renderer {

// One component of an element as snapshotted around an edit: (registry key, component JSON); absent when the
// element did not have it.
using ComponentState = std::optional<std::pair<std::string, nlohmann::json>>;

// Appends the commands that turn `before` into `after` on the entity to `forward`, and those that undo them
// to `inverse`: an add and a remove for a component that appeared or went, a set both ways for one whose JSON
// changed, a remove then an add both ways when the key itself changed, nothing when nothing changed.
void push_component_change_commands(std::vector<core::WorldCommand>& forward, std::vector<core::WorldCommand>& inverse,
                                    core::Entity entity, const ComponentState& before, const ComponentState& after);

// The "world_commit" event of one undoable action made of these command lists, as they are given.
core::UiEvent world_commit_event(const std::vector<core::WorldCommand>& forward,
                                 const std::vector<core::WorldCommand>& inverse);

}  // namespace quillmere::renderer
