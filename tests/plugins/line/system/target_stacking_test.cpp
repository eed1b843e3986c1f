/*
 * Tests how connectors are stacked relative to the entities they are bound to. The fixture spawns
 * targets with or without a ZIndex and connectors whose LineBinding names them;
 * stack_above_targets then runs over the whole world and the connector's ZIndex is read back.
 * ZIndex lists the value first and the layer second. The layer is compared first, and the value
 * decides only within one layer. The last test drives the accumulator directly, without a world.
 */
#include "quillmere/plugins/line/system/target_stacking.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {
namespace {

using core::ZIndex;
using line_element::BindingEndpoint;
using line_element::LineBinding;

// One above this would overflow std::int32_t, so the table expects the result to stay here instead
// of wrapping.
constexpr std::int32_t top_value = std::numeric_limits<std::int32_t>::max();

BindingEndpoint bound_to(core::Entity target) {
  BindingEndpoint end;
  end.target = target;
  return end;
}

class TargetStacking : public ::testing::Test {
 protected:
  core::Entity target(std::optional<ZIndex> z) {
    const core::Entity entity = world.spawn();
    if (z) (void)world.insert_component(entity, *z);
    return entity;
  }

  // An end passed as nullopt keeps LineBinding's default, and without `own` the connector starts
  // with no ZIndex at all.
  core::Entity connector(std::optional<core::Entity> start, std::optional<core::Entity> end,
                         std::optional<ZIndex> own = std::nullopt) {
    const core::Entity entity = world.spawn();
    LineBinding binding;
    if (start) binding.start = bound_to(*start);
    if (end) binding.end = bound_to(*end);
    (void)world.insert_component(entity, binding);
    if (own) (void)world.insert_component(entity, *own);
    return entity;
  }

  // Gives nullopt for an entity without a ZIndex, so a table row can also expect that none was
  // added.
  std::optional<ZIndex> z_of(core::Entity entity) const {
    if (const auto z = world.get<ZIndex>(entity)) return *z;
    return std::nullopt;
  }

  core::WorldContext world;
};

// The rows share one world, so connectors of earlier rows are stacked again on each pass; their
// own targets do not change, so neither does their result. In the first row layer 2 beats layer 1,
// and the connector gets 3 + 1 = 4 in layer 2 although 7 is the larger value.
TEST_F(TargetStacking, ABoundConnectorGoesOneAboveItsHighestTarget) {
  struct Case {
    const char* name;
    std::optional<ZIndex> start;
    std::optional<ZIndex> end;
    std::optional<ZIndex> own;
    std::optional<ZIndex> expected;
  };
  const Case cases[] = {
      {"the higher layer wins over a larger value", ZIndex{7, 1}, ZIndex{3, 2}, std::nullopt, ZIndex{4, 2}},
      {"the higher layer wins in either order", ZIndex{3, 2}, ZIndex{7, 1}, std::nullopt, ZIndex{4, 2}},
      {"the larger value within one layer", ZIndex{7, 1}, ZIndex{9, 1}, std::nullopt, ZIndex{10, 1}},
      {"an existing stacking is replaced", ZIndex{7, 1}, ZIndex{9, 1}, ZIndex{50, 0}, ZIndex{10, 1}},
      {"negative values", ZIndex{-5, 1}, ZIndex{-9, 1}, std::nullopt, ZIndex{-4, 1}},
      {"a target without ZIndex counts for nothing", std::nullopt, ZIndex{2, 0}, std::nullopt, ZIndex{3, 0}},
      {"targets without ZIndex leave the stacking", std::nullopt, std::nullopt, ZIndex{5, 1}, ZIndex{5, 1}},
      {"targets without ZIndex give none", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"the top of the range saturates", ZIndex{top_value, 1}, ZIndex{0, 1}, std::nullopt, ZIndex{top_value, 1}},
  };
  for (const Case& c : cases) {
    const core::Entity line = connector(target(c.start), target(c.end), c.own);
    stack_above_targets(world);
    EXPECT_EQ(z_of(line), c.expected) << c.name;
  }
}

TEST_F(TargetStacking, OneBoundEndIsEnough) {
  const core::Entity only_start = connector(target(ZIndex{4, 1}), std::nullopt);
  const core::Entity only_end = connector(std::nullopt, target(ZIndex{8, 2}));
  stack_above_targets(world);
  EXPECT_EQ(z_of(only_start), (ZIndex{5, 1}));
  EXPECT_EQ(z_of(only_end), (ZIndex{9, 2}));
}

TEST_F(TargetStacking, AConnectorAlreadyInPlaceRecordsNoChange) {
  const core::Entity line = connector(target(ZIndex{7, 1}), target(ZIndex{9, 1}), ZIndex{10, 1});
  // Clears what the setup recorded, so is_clean() below speaks only of the stacking pass.
  world.changes.clear();
  stack_above_targets(world);
  EXPECT_EQ(z_of(line), (ZIndex{10, 1}));
  EXPECT_TRUE(world.changes.is_clean());

  // The same value in another layer is not in place.
  (void)world.insert_component(line, ZIndex{10, 0});
  world.changes.clear();
  stack_above_targets(world);
  EXPECT_EQ(z_of(line), (ZIndex{10, 1}));
  EXPECT_TRUE(world.changes.changed_entities_of<ZIndex>().contains(line));
}

// The binding still names the despawned entity. Counting its old {40, 1} would lift the connector
// to {41, 1}; with no target left to read it stays at {2, 1}.
TEST_F(TargetStacking, AConnectorBoundToADespawnedTargetKeepsItsStacking) {
  const core::Entity gone = target(ZIndex{40, 1});
  const core::Entity line = connector(gone, std::nullopt, ZIndex{2, 1});
  (void)world.despawn(gone);
  stack_above_targets(world);
  EXPECT_EQ(z_of(line), (ZIndex{2, 1}));
}

TEST(AccumulateTargetZ, ALowerLayerChangesNothing) {
  ZAccumulator accumulator;
  accumulate_target_z(accumulator, ZIndex{1, 2});
  accumulate_target_z(accumulator, ZIndex{100, 1});
  // ZAccumulator lists the layer before the value, the reverse of ZIndex: this is value 1 in layer
  // 2, and stacking_above turns it into value 2 in layer 2.
  EXPECT_EQ(accumulator, (ZAccumulator{2, 1}));
  EXPECT_EQ(stacking_above(accumulator), (ZIndex{2, 2}));
  EXPECT_EQ(stacking_above(ZAccumulator{}), std::nullopt);
}

}  // namespace
}  // namespace quillmere::plugins::line
