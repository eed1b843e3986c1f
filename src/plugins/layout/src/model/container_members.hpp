#pragma once

#include <optional>
#include <vector>

#include "model/member_order.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::layout {

// The rectangle an element takes in a layout, in world units: the visible box of a sticky note or a file
// card (its oriented bounds, the angle ignored), the world bounds of every other kind, and the world bounds
// as the fall-back. None without a behaviour, a transform or bounds.
std::optional<core::Rect> layout_element_bounds(const core::WorldContext& world, const core::ElementBehaviors& behaviors,
                                                core::Entity entity);

// The members of the container in layout order (order ascending, then entity): every element whose
// LayoutItem names it, except those carrying NonLayoutItem, the excluded one, and those without a finite
// rectangle (a NaN would break the row sort that drag and drop runs over these records).
std::vector<LayoutPluginMember> collect_container_members(const core::WorldContext& world,
                                                          const core::ElementBehaviors& behaviors,
                                                          core::Entity container,
                                                          std::optional<core::Entity> excluded = std::nullopt);

// The grid-mode container with the smallest world box that contains the point (the first met among equal
// areas); none when no container lies there.
std::optional<core::Entity> smallest_container_at(const core::WorldContext& world, core::Vec2 point);

}  // namespace quillmere::plugins::layout
