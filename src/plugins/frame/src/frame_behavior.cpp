/*
 * Answers geometry questions about a frame and carries out its resizes. Bounds and hit queries go
 * to the shared helpers in geometry/frame_hit.hpp, so the variants differ just in the zoom they
 * pass and in how the rectangle is wrapped. Rectangle resizes run from resize_to_rect through
 * set_size_from_rect, which cleans the sides, to set_size, which writes the components. The
 * objects hold no state, so results depend on the arguments and the world alone.
 */
#include "frame_behavior.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/frame_hit.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {
namespace {

// A side of a resize rectangle: at least 1, and 1 for a NaN difference (which max would pass through).
float frame_rect_side(float min, float max) {
  // From 10 to 250 gives 240; a flipped pair, 50 to 20, gives -30 and ends as 1. Two infinities of
  // the same sign subtract to NaN.
  const float side = max - min;
  if (std::isnan(side)) return 1.0f;
  return std::max(side, 1.0f);
}

}  // namespace

core::Rect FrameBehavior::world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const {
  return frame_world_bounds(transform, bounds);
}

bool FrameBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                   const core::BoundingBox& bounds) const {
  return frame_contains_point(point, transform, bounds, 1.0f);
}

bool FrameBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                             const core::WorldContext& world, core::Entity entity, float zoom) const {
  (void)world, (void)entity;
  return frame_contains_point(point, transform, bounds, zoom);
}

core::OrientedRect FrameBehavior::outline_bounds(const core::Transform& transform,
                                                 const core::BoundingBox& bounds) const {
  // The angle is a constant zero, matching the unrotated rectangle from the helper;
  // oriented_bounds returns the same for a frame.
  return core::OrientedRect{frame_world_bounds(transform, bounds), 0.0f};
}

core::OrientedRect FrameBehavior::oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                                  const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return core::OrientedRect{frame_world_bounds(transform, bounds), 0.0f};
}

bool FrameBehavior::ratio_lock(const core::WorldContext& world, core::Entity entity) const {
  const auto frame = world.get<Frame>(entity);
  // The guard is tested first, so an entity without a Frame reads as unlocked instead of being
  // dereferenced.
  return frame && frame->size_preset != FrameSizePreset::Custom;
}

bool FrameBehavior::resizes_by_size(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return true;
}

bool FrameBehavior::uses_own_size_resize(std::uint8_t mode) const {
  (void)mode;
  return true;
}

// Writes the sizes as given, without a minimum, so a direct caller must pass usable sides; the
// rectangle path clamps them beforehand.
void FrameBehavior::set_size(float width, float height, bool flag, core::WorldContext& world,
                             core::Entity entity) const {
  (void)flag;
  // Values 0 and 1 are taken as width and height only for the rectangle kind; a geometry of
  // another kind keeps its values, though it is still marked changed below. The guard lives only
  // as long as this if statement.
  if (auto geometry = world.get_mut<core::Geometry>(entity); geometry && geometry->kind == core::Geometry::rect) {
    geometry->values[0] = width;
    geometry->values[1] = height;
  }
  if (auto bounds = world.get_mut<core::BoundingBox>(entity)) {
    *bounds = core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  }
  // Recorded once the borrows are released, whether or not the entity had them.
  world.changes.mark_changed<core::Geometry>(entity);
  world.changes.mark_changed<core::BoundingBox>(entity);
}

bool FrameBehavior::set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                                       core::Entity entity) const {
  // Only the side lengths survive: a rectangle from (10, 20) to (210, 120) becomes 200 by 100,
  // with local bounds from (-100, -50) to (100, 50). Its position is dropped, so moving the
  // Transform is up to the caller.
  set_size(frame_rect_side(rect.min_x, rect.max_x), frame_rect_side(rect.min_y, rect.max_y), flag, world, entity);
  return true;
}

bool FrameBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                                   core::Entity entity) const {
  (void)mode;
  return set_size_from_rect(rect, false, world, entity);
}

std::optional<std::vector<std::string>> FrameBehavior::resized_component_types(bool flag) const {
  (void)flag;
  // Names the "frame" key even though set_size never touches the Frame component itself.
  return std::vector<std::string>{std::string(Frame::registry_key)};
}

}  // namespace quillmere::plugins::frame
