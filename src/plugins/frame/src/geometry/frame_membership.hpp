#pragma once

// Which frame an element belongs to: the frame that covers more than half of its world box. Pure geometry
// over boxes, plus the one world read that judges an element by its own components.

#include <optional>
#include <span>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::plugins::frame {

// A frame and its world box (its local bounds after scale, rotation and position).
struct FrameBox {
  core::Entity frame;
  core::Rect box;
};

// The fraction of the element's box that lies inside the frame's box: 0 when they do not overlap on an axis
// or the element's box has no area, 1 when the element lies wholly inside.
float frame_overlap(const core::Rect& element, const core::Rect& frame);

// The frame the element belongs to: its current frame while that still covers more than half of it, else
// the frame covering the most of it beyond half (the earlier frame on a tie), else none.
std::optional<core::Entity> find_frame_for_bounds(const core::BoundingBox& bounds, const core::Transform& transform,
                                                  std::span<const FrameBox> frames,
                                                  std::optional<core::Entity> current);

// find_frame_for_bounds for the entity's own BoundingBox and Transform, its FrameContent frame as the
// current one; none when it lacks bounds or transform.
std::optional<core::Entity> frame_of_element(const core::WorldContext& world, core::Entity entity,
                                             std::span<const FrameBox> frames);

}  // namespace quillmere::plugins::frame
