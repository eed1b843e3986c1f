#include "quillmere/core/components/component_ordering.hpp"

#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

namespace {

std::int32_t stacking_value(const WorldContext& world, Entity entity) {
  const auto z_index = world.get<ZIndex>(entity);
  return z_index ? z_index->value : 0;
}

float axis_center(bool horizontal, const Rect& rect) {
  return horizontal ? (rect.min_x + rect.max_x) * 0.5f : (rect.min_y + rect.max_y) * 0.5f;
}

}  // namespace

std::uint8_t component_apply_priority(std::string_view name) {
  if (name == "entity_type") return 0;
  if (name == "transform") return 1;
  if (name == "disable-shape-text") return 2;
  if (name == "layout") return 3;
  if (name == "shape") return 4;
  return 10;
}

bool component_apply_priority_less(std::string_view a, std::string_view b) {
  return component_apply_priority(a) < component_apply_priority(b);
}

bool compare_z_index(const WorldContext& world, Entity a, Entity b) {
  const std::int32_t value_a = stacking_value(world, a);
  const std::int32_t value_b = stacking_value(world, b);
  if (value_a != value_b) return value_a < value_b;
  return a.to_bits() < b.to_bits();
}

bool compare_by_axis_center(bool horizontal, const DistributionItem& a, const DistributionItem& b) {
  return axis_center(horizontal, a.rect) < axis_center(horizontal, b.rect);
}

}  // namespace quillmere::core
