#include "geometry/frame_membership.hpp"

#include <algorithm>

#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/frame/frame_world.hpp"

namespace quillmere::plugins::frame {

namespace {

// An element belongs to a frame only when strictly more than half of it lies inside.
constexpr float member_threshold = 0.5f;

}  // namespace

float frame_overlap(const core::Rect& element, const core::Rect& frame) {
  const float w = std::min(element.max_x, frame.max_x) - std::max(element.min_x, frame.min_x);
  if (!(w > 0.0f)) return 0.0f;
  const float h = std::min(element.max_y, frame.max_y) - std::max(element.min_y, frame.min_y);
  if (!(h > 0.0f)) return 0.0f;
  const float area = std::max(element.max_x - element.min_x, 0.0f) * std::max(element.max_y - element.min_y, 0.0f);
  if (!(area > 0.0f)) return 0.0f;
  return w * h / area;
}

std::optional<core::Entity> find_frame_for_bounds(const core::BoundingBox& bounds, const core::Transform& transform,
                                                  std::span<const FrameBox> frames,
                                                  std::optional<core::Entity> current) {
  const core::Rect box = core::transformed_aabb(bounds, transform);
  if (current) {
    const auto kept = std::find_if(frames.begin(), frames.end(), [&](const FrameBox& f) { return f.frame == *current; });
    if (kept != frames.end() && frame_overlap(box, kept->box) > member_threshold) return current;
  }
  std::optional<core::Entity> candidate;
  float best = member_threshold;
  for (const FrameBox& f : frames) {
    const float overlap = frame_overlap(box, f.box);
    if (overlap > best) {
      best = overlap;
      candidate = f.frame;
    }
  }
  return candidate;
}

std::optional<core::Entity> frame_of_element(const core::WorldContext& world, core::Entity entity,
                                             std::span<const FrameBox> frames) {
  std::optional<core::BoundingBox> bounds;
  std::optional<core::Transform> transform;
  if (const auto stored = world.get<core::BoundingBox>(entity)) bounds = *stored;
  if (const auto stored = world.get<core::Transform>(entity)) transform = *stored;
  if (!bounds || !transform) return std::nullopt;
  std::optional<core::Entity> current;
  if (const auto content = world_get_frame_content(world, entity)) current = content->frame;
  return find_frame_for_bounds(*bounds, *transform, frames, current);
}

}  // namespace quillmere::plugins::frame
