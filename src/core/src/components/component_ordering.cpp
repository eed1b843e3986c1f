/*
 * Orders components by the rank their factory gives for received data, entities by z-index, and
 * distribution items by the middle of their rectangle along one axis.
 */
#include "quillmere/core/components/component_ordering.hpp"

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

namespace {

std::int32_t stacking_value(const WorldContext& world, Entity entity) {
  const auto z_index = world.get<ZIndex>(entity);
  // An entity without a ZIndex sorts as 0, above negative values and below positive ones.
  return z_index ? z_index->value : 0;
}

float axis_center(bool horizontal, const Rect& rect) {
  return horizontal ? (rect.min_x + rect.max_x) * 0.5f : (rect.min_y + rect.max_y) * 0.5f;
}

}  // namespace

int component_apply_priority(const ComponentRegistry& registry, std::string_view name) {
  const ComponentFactory* factory = registry.factory_for_name(name);
  // An unknown name gets the plain rank, so it can still be sorted and any failure is left to the
  // step that applies it.
  return factory == nullptr ? LoadRank::plain : factory->load_rank().received;
}

// EntityType (0) comes before Transform (1), and that before DisableShapeText (2). Names of equal
// rank compare false both ways, so only a stable sort keeps their given order.
bool component_apply_priority_less(const ComponentRegistry& registry, std::string_view a, std::string_view b) {
  return component_apply_priority(registry, a) < component_apply_priority(registry, b);
}

bool compare_z_index(const WorldContext& world, Entity a, Entity b) {
  const std::int32_t value_a = stacking_value(world, a);
  const std::int32_t value_b = stacking_value(world, b);
  if (value_a != value_b) return value_a < value_b;
  // The id bits break a tie, so two different entities always have a definite order that does not
  // depend on the input's.
  return a.to_bits() < b.to_bits();
}

bool compare_by_axis_center(bool horizontal, const DistributionItem& a, const DistributionItem& b) {
  return axis_center(horizontal, a.rect) < axis_center(horizontal, b.rect);
}

}  // namespace quillmere::core
