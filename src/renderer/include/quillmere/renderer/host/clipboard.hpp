#pragma once

#include <optional>
#include <span>
#include <string>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// The selection as clipboard text: the selected elements with what belongs to them (a member's group, a
// frame's plain contents and the connectors bound at both ends inside it, connector label texts), ordered by
// stacking value. None when no element has components to write. Changes nothing.
std::optional<std::string> copy_selection(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                          std::span<const core::Entity> selection);

}  // namespace quillmere::renderer
