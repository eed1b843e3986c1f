#pragma once

#include <vector>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::frame {

// What a copy of the frame takes along, in this order: its plain contents (followers that are neither its
// children nor frames nor connectors, as the world lists them), then the connectors among its followers whose
// two ends are both bound to those contents. A connector with an end elsewhere would be pasted dangling.
std::vector<core::Entity> frame_copied_contents(const core::WorldContext& world,
                                                const core::ComponentRegistry& components, core::Entity frame);

}  // namespace quillmere::plugins::frame
