#pragma once

#include <optional>
#include <span>
#include <string>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
class ComponentRegistry;
class ElementPluginMap;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// The selection as clipboard text: the selected elements with what belongs to them (a member's group, and
// what the element plug-ins copy with an element: a container's contents, a connector's label text),
// ordered by stacking value. None when no element has components to write. Changes nothing.
std::optional<std::string> copy_selection(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                          const core::ElementPluginMap& plugins,
                                          std::span<const core::Entity> selection);

}  // namespace quillmere::renderer
