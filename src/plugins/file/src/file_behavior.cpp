/*
 * Answers the host's questions about where a file card lies, what a point hits and how it resizes.
 * Picking and selecting both go through world_bounds, which takes the card's extent in local units
 * and then scales and moves it, so the clicked area and the drawn selection agree. A change to
 * that one method reaches the hit tests, the centre and both outlines.
 */
#include "file_behavior.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/card_geometry.hpp"

namespace quillmere::plugins::file {

namespace {

// One axis of the extent scaled about the origin and moved; a negative scale swaps the ends.
void place_axis(float lo, float hi, float scale, float offset, float& out_lo, float& out_hi) {
  // With lo -50, hi 50, scale -2 and offset 10, a is 110 and b is -90, so the result runs from -90
  // to 110.
  const float a = lo * scale + offset;
  const float b = hi * scale + offset;
  out_lo = std::min(a, b);
  out_hi = std::max(a, b);
}

// All four edges count as inside; a coordinate that is not a number fails its comparisons and is
// outside.
bool inside(core::Vec2 point, const core::Rect& rect) {
  return point.x >= rect.min_x && point.x <= rect.max_x && point.y >= rect.min_y && point.y <= rect.max_y;
}

}  // namespace

core::Rect FileElementBehavior::world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const {
  // The extent comes before the scaling, so its margin of 2 grows with the card: at scale 2 it
  // covers 4 world units.
  const core::Rect extent = card_extent({bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y});
  core::Rect placed;
  place_axis(extent.min_x, extent.max_x, transform.scale.x, transform.position.x, placed.min_x, placed.max_x);
  place_axis(extent.min_y, extent.max_y, transform.scale.y, transform.position.y, placed.min_y, placed.max_y);
  return placed;
}

bool FileElementBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                         const core::BoundingBox& bounds) const {
  return inside(point, world_bounds(transform, bounds));
}

bool FileElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                                   const core::WorldContext& world, core::Entity entity, float tolerance) const {
  (void)world, (void)entity, (void)tolerance;
  return inside(point, world_bounds(transform, bounds));
}

core::Vec2 FileElementBehavior::center(const core::Transform& transform, const core::BoundingBox& bounds) const {
  const core::Rect placed = world_bounds(transform, bounds);
  // This is the middle of the whole area, texts included, not the card's position: an unscaled 100
  // by 100 card centred at the origin spans y -52 to 103.5, giving 25.75.
  return {(placed.min_x + placed.max_x) * 0.5f, (placed.min_y + placed.max_y) * 0.5f};
}

core::OrientedRect FileElementBehavior::outline_bounds(const core::Transform& transform,
                                                       const core::BoundingBox& bounds) const {
  return core::OrientedRect{world_bounds(transform, bounds), 0.0f};
}

core::OrientedRect FileElementBehavior::oriented_bounds(const core::Transform& transform,
                                                        const core::BoundingBox& bounds, const core::WorldContext& world,
                                                        core::Entity entity) const {
  (void)world, (void)entity;
  return outline_bounds(transform, bounds);
}

core::Vec2 FileElementBehavior::adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const {
  float factor = scale_y;
  if (corner) {
    // The smaller factor is taken by signed value: 1.5 and 1.2 give 1.2, while -1 and 0.5 give -1.
    factor = std::isnan(scale_x) || std::isnan(scale_y) ? scale_x : std::min(scale_x, scale_y);
  } else if (horizontal) {
    factor = scale_x;
  }
  return {factor, factor};
}

std::uint8_t FileElementBehavior::handle_mode(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return 1;
}

}  // namespace quillmere::plugins::file
