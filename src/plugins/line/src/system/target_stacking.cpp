#include "quillmere/plugins/line/system/target_stacking.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {

namespace {

// The stacking the connector is to have, from its bound targets' ZIndex; none when no bound target has one.
std::optional<core::ZIndex> stacking_for(const core::WorldContext& world, const line_element::LineBinding& binding) {
  ZAccumulator accumulator;
  for (const auto* end : {&binding.start, &binding.end}) {
    if (!end->has_value()) continue;
    if (const auto z = world.get<core::ZIndex>((*end)->target)) accumulate_target_z(accumulator, *z);
  }
  return stacking_above(accumulator);
}

}  // namespace

void accumulate_target_z(ZAccumulator& accumulator, const core::ZIndex& target) {
  if (!accumulator.layer || *accumulator.layer < target.layer) {
    accumulator.layer = target.layer;
    accumulator.value = target.value;
  } else if (*accumulator.layer == target.layer) {
    accumulator.value = accumulator.value ? std::max(*accumulator.value, target.value) : target.value;
  }
}

std::optional<core::ZIndex> stacking_above(const ZAccumulator& accumulator) {
  if (!accumulator.layer || !accumulator.value) return std::nullopt;
  const std::int32_t value = *accumulator.value;
  const std::int32_t above = value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
  return core::ZIndex{above, *accumulator.layer};
}

void stack_above_targets(core::WorldContext& world) {
  // Every decision is taken before any connector is written, so a connector bound to another connector
  // sees that one's stacking as the phase found it.
  std::vector<std::pair<core::Entity, core::ZIndex>> updates;
  for (auto [connector, binding] : world.query<const line_element::LineBinding>()) {
    const auto wanted = stacking_for(world, binding);
    if (!wanted) continue;
    if (const auto current = world.get<core::ZIndex>(connector); current && *current == *wanted) continue;
    updates.emplace_back(connector, *wanted);
  }
  for (const auto& [connector, z] : updates) (void)world.insert_component(connector, z);
}

}  // namespace quillmere::plugins::line
