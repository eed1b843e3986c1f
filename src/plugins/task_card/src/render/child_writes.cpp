#include "render/child_writes.hpp"

#include <cmath>

#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::task_card {

namespace {

// Plain float == throughout, so that a NaN is never equal.
bool same_color(const utils::Color& a, const utils::Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

bool same_fill(const core::Fill& a, const core::Fill& b) {
  if (a.is_gradient() != b.is_gradient()) return false;
  if (!a.is_gradient()) return same_color(a.start, b.start);
  return a.gradient_kind == b.gradient_kind && a.angle == b.angle && same_color(a.start, b.start) &&
         same_color(a.end, b.end);
}

bool set_fill_if_changed(core::WorldContext& world, core::Entity entity, const core::Fill& fill) {
  {
    const auto stored = world.get<core::Fill>(entity);
    if (stored && same_fill(*stored, fill)) return false;
  }
  return world.insert_component(entity, fill).has_value();
}

bool set_stroke_if_changed(core::WorldContext& world, core::Entity entity, const core::Stroke& stroke) {
  {
    const auto stored = world.get<core::Stroke>(entity);
    if (stored && stored->width == stroke.width && same_color(stored->color, stroke.color)) return false;
  }
  return world.insert_component(entity, stroke).has_value();
}

bool set_transform_if_changed(core::WorldContext& world, core::Entity entity, const core::Transform& transform) {
  {
    const auto stored = world.get<core::Transform>(entity);
    if (stored && *stored == transform) return false;
  }
  return world.insert_component(entity, transform).has_value();
}

bool set_z_index_if_changed(core::WorldContext& world, core::Entity entity, std::int32_t value) {
  {
    const auto stored = world.get<core::ZIndex>(entity);
    if (stored && stored->value == value && stored->layer == core::ZIndex::normal_layer) return false;
  }
  return world.insert_component(entity, core::ZIndex{value, core::ZIndex::normal_layer}).has_value();
}

bool set_local_z_if_changed(core::WorldContext& world, core::Entity entity, std::int32_t value) {
  {
    const auto stored = world.get<core::LocalZ>(entity);
    if (stored && stored->value == value) return false;
  }
  return world.insert_component(entity, core::LocalZ{value}).has_value();
}

core::Vec2 rotate_about(core::Vec2 point, float angle, core::Vec2 position) {
  const float cos = std::cos(angle);
  const float sin = std::sin(angle);
  return {point.x * cos - point.y * sin + position.x, point.x * sin + point.y * cos + position.y};
}

}  // namespace quillmere::plugins::task_card
