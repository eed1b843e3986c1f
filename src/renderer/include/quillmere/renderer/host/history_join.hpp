#pragma once

// A tool's commit that completes what an earlier commit of the same gesture began is one undo step with it:
// a note pulled off a stack is spawned when the drag passes its threshold and moved when it is dropped,
// frames apart, yet the user made one edit. Each commit still goes to the service as it is made (the other
// users see the note appear, then move); only this client's history joins the two.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct UiEvent;
}

namespace quillmere::renderer {

// Marks a "world_commit" event as joining the undo step in which `spawned` was created; any other event
// is left as it is.
void mark_joins_spawn_step(core::UiEvent& event, core::Entity spawned);

// The element whose creation step a "world_commit" event joins, the mark taken out of its payload; none
// for an unmarked event (or a mark that names no entity).
std::optional<core::Entity> take_joined_spawn(core::UiEvent& event);

// Whether one of the step's actions creates the element of this wire id.
bool step_spawns(const nlohmann::json& actions, std::uint64_t wire_id);

}  // namespace quillmere::renderer
