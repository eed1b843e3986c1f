#pragma once

// What the handle pick and the handle commit both ask of a connector in the world.

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::plugins::line_element {

// A connector that is not selectable, or marked as never selected, has no handles to grab or commit.
inline bool refuses_handle_editing(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<core::NonSelectable>(entity) || world.world.has<core::LineElementNoSelection>(entity);
}

inline core::Rect rect_of(const core::BoundingBox& box) { return {box.min.x, box.min.y, box.max.x, box.max.y}; }

}  // namespace quillmere::plugins::line_element
