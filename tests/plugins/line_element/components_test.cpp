/*
 * Checks the connector components from three sides: the pattern spacing worked out from a line's
 * thickness, the names and key under which the types are known, and the change records a world
 * keeps for them. The first two compare plain values and need no world. The last runs one body per
 * component type, taking a single entity through insert, replace and remove and clearing the
 * records between the steps, so that each step has to leave a record of its own.
 */
#include "quillmere/plugins/line_element/components.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::line_element {
namespace {

TEST(PatternSpacingFor, TwelveThicknessesDashedThreeDottedElseNone) {
  struct Case {
    const char* name;
    LinePattern pattern;
    float thickness;
    float expected;
  };
  const Case cases[] = {
      {"dashed at 2", LinePattern::Dashed, 2, 24},
      {"dotted at 2", LinePattern::Dotted, 2, 6},
      {"solid at 2", LinePattern::Solid, 2, 0},
      {"wavy at 2", LinePattern::Wavy, 2, 0},
      {"dashed at 4", LinePattern::Dashed, 4, 48},
      {"dotted at 4", LinePattern::Dotted, 4, 12},
  };
  for (const Case& c : cases) {
    // The function takes the raw number, not the enum, which is why the pattern is cast here and
    // why 9 can be passed below.
    EXPECT_EQ(pattern_spacing_for(static_cast<std::uint32_t>(c.pattern), c.thickness), c.expected) << c.name;
  }
  EXPECT_EQ(pattern_spacing_for(9, 2), 0.0f) << "an unknown number counts as solid";
}

// The expected path differs from the C++ namespace these types live in, so a name derived from the
// C++ type would fail here.
TEST(ConnectorComponentTypes, NamedUnderThePluginsPath) {
  EXPECT_EQ(core::TypeId::of<LineBinding>().name(), "quillmere_plugin_line_element::components::LineBinding");
  EXPECT_EQ(core::TypeId::of<LineGap>().name(), "quillmere_plugin_line_element::components::LineGap");
  EXPECT_EQ(core::TypeId::of<LineGapList>().name(), "quillmere_plugin_line_element::components::LineGapList");
  EXPECT_EQ(core::TypeId::of<LineDoubleClickMarker>().name(),
            "quillmere_plugin_line_element::components::LineDoubleClickMarker");
  EXPECT_EQ(LineBinding::registry_key, "line.binding");
}

template <typename T>
class ConnectorComponentTracking : public ::testing::Test {};

using SevenComponents = ::testing::Types<LineGeometry, PolylineGeometry, LineBinding, LineElementNoSelection,
                                         LineGap, LineGapList, LineDoubleClickMarker>;
TYPED_TEST_SUITE(ConnectorComponentTracking, SevenComponents);

// A type without any recorded change has no entry in the map, so the lookup is tested before its
// entity set is read.
bool changed_under(const core::WorldContext& world, core::TypeId type, core::Entity entity) {
  const auto found = world.changes.changed_by_type.find(type);
  return found != world.changes.changed_by_type.end() && found->second.contains(entity);
}

TYPED_TEST(ConnectorComponentTracking, InsertReplaceAndRemoveAreRecordedUnderTheType) {
  core::WorldContext world;
  const core::Entity entity = world.spawn();
  const core::Entity bystander = world.spawn();
  const core::TypeId type = core::TypeId::of<TypeParam>();
  // Drops whatever spawning recorded, so the check after the insert sees the insert alone.
  world.changes.clear();

  ASSERT_TRUE(world.insert_component(entity, TypeParam{}));
  EXPECT_TRUE(changed_under(world, type, entity)) << "insert";
  EXPECT_FALSE(changed_under(world, type, bystander));
  world.changes.clear();

  // The value equals the one already stored; a world that skipped equal values would fail here.
  ASSERT_TRUE(world.insert_component(entity, TypeParam{}));
  EXPECT_TRUE(changed_under(world, type, entity)) << "replace";
  world.changes.clear();

  ASSERT_TRUE(world.remove_component<TypeParam>(entity));
  EXPECT_TRUE(changed_under(world, type, entity)) << "remove";
  EXPECT_FALSE(world.get<TypeParam>(entity));
}

}  // namespace
}  // namespace quillmere::plugins::line_element
