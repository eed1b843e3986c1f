/*
 * Setters that compare a component with the stored one and insert only when it is missing or
 * different, so an equal value causes no write. They return true only when a write succeeded;
 * false means either no difference or a failed insert.
 */
#include "quillmere/core/components/write_if_changed.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/color_channels.hpp"

namespace quillmere::core {
namespace {

bool same_fill(const Fill& a, const Fill& b) {
  if (a.gradient_kind != b.gradient_kind) return false;
  if (utils::f32x4_ne(a.start, b.start)) return false;
  // End colour and angle count only for gradients, so a solid fill differing just in those is
  // treated as unchanged.
  if (!a.is_gradient()) return true;
  return !utils::f32x4_ne(a.end, b.end) && a.angle == b.angle;
}

}  // namespace

bool set_bounds_if_changed(WorldContext& world, Entity entity, const BoundingBox& bounds) {
  {
    const auto stored = world.get<BoundingBox>(entity);
    // Comparison is exact, with no tolerance, and a NaN coordinate never matches, so such bounds
    // are written each time.
    if (stored && stored->min.x == bounds.min.x && stored->min.y == bounds.min.y && stored->max.x == bounds.max.x &&
        stored->max.y == bounds.max.y) {
      return false;
    }
  }
  return world.insert_component(entity, bounds).has_value();
}

bool set_fill_if_changed(WorldContext& world, Entity entity, const Fill& fill) {
  {
    const auto stored = world.get<Fill>(entity);
    if (stored && same_fill(*stored, fill)) return false;
  }
  return world.insert_component(entity, fill).has_value();
}

bool set_stroke_if_changed(WorldContext& world, Entity entity, const Stroke& stroke) {
  {
    const auto stored = world.get<Stroke>(entity);
    if (stored && stored->width == stroke.width && !utils::f32x4_ne(stored->color, stroke.color)) return false;
  }
  return world.insert_component(entity, stroke).has_value();
}

}  // namespace quillmere::core
