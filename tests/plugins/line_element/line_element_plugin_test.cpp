// The connector plug-in's codecs as the registry reaches them: a connector read from its component JSON
// and written back, a refused replacement keeping the geometry, outlines left to their shapes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/line_element_plugin.hpp"

namespace {

using namespace quillmere;
using nlohmann::json;

class LineElementCodecs : public ::testing::Test {
 protected:
  void SetUp() override { plugins::line_element::LineElementPlugin{}.register_components(registry_); }

  core::ComponentRegistry registry_;
  core::WorldContext world_;
};

// "line.binding" belongs to the connector kind's own plug-in, which registers it once.
TEST_F(LineElementCodecs, RegistersItsThreeKeysAndLeavesTheBindingToTheConnectorKind) {
  for (const char* key : {"line.element.geometry", "line.element.polyline", "line.element.no-selection"}) {
    EXPECT_NE(registry_.factory_for_name(key), nullptr) << key;
  }
  EXPECT_EQ(registry_.factory_for_name("line.binding"), nullptr);
}

TEST_F(LineElementCodecs, AConnectorReadsAndWritesBack) {
  const json line = {{"type", "line.element.geometry"}, {"startX", 10.0}, {"startY", 20.0}, {"endX", 110.0},
                     {"endY", 20.0},  {"color", "#1565C0"}, {"thickness", 2.5}, {"pattern", "dashed"},
                     {"arrow", "end"}, {"arrowStyle", "stealth"}, {"zIndex", 3}};
  const core::Entity entity = world_.spawn();
  ASSERT_TRUE(registry_.create_component(world_, entity, line));
  {
    const auto stored = world_.get<core::LineGeometry>(entity);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->end, (core::Vec2{110, 20}));
  }
  EXPECT_EQ(registry_.serialize_component(world_, entity, "line.element.geometry"), line);

  // A colour the parser refuses leaves the geometry as it was.
  json refused = line;
  refused["color"] = "no colour";
  refused["endX"] = 500.0;
  EXPECT_FALSE(registry_.factory_for_name("line.element.geometry")->replace(world_, entity, refused));
  EXPECT_EQ(world_.get<core::LineGeometry>(entity)->end, (core::Vec2{110, 20}));
  // A good one takes its place.
  json moved = line;
  moved["endX"] = 210.0;
  ASSERT_TRUE(registry_.factory_for_name("line.element.geometry")->replace(world_, entity, moved));
  EXPECT_EQ(world_.get<core::LineGeometry>(entity)->end, (core::Vec2{210, 20}));
}

TEST_F(LineElementCodecs, AnOutlinesPolylineIsNeitherWrittenNorRemovedHere) {
  const core::Entity shape = world_.spawn();
  core::PolylineGeometry outline;
  outline.points = {{0, 0}, {10, 0}, {10, 10}};
  ASSERT_TRUE(world_.insert_component(shape, outline));
  ASSERT_TRUE(world_.insert_component(shape, core::LineElementNoSelection{}));
  EXPECT_FALSE(registry_.serialize_component(world_, shape, "line.element.polyline"));
  EXPECT_EQ(registry_.serialize_component(world_, shape, "line.element.no-selection"),
            (json{{"type", "line.element.no-selection"}}));
  ASSERT_TRUE(registry_.factory_for_name("line.element.polyline")->remove(world_, shape));
  EXPECT_TRUE(world_.world.has<core::PolylineGeometry>(shape));
}

TEST_F(LineElementCodecs, AConnectorIsPickedOnItsStrokeOnly) {
  core::ElementBehaviors behaviors;
  plugins::line_element::LineElementPlugin{}.register_behaviors(behaviors);
  const core::Entity connector = world_.spawn();
  ASSERT_TRUE(registry_.create_component(
      world_, connector,
      json{{"type", "line.element.geometry"}, {"startX", 0.0}, {"startY", 0.0}, {"endX", 100.0}, {"endY", 100.0},
           {"thickness", 4.0}}));
  ASSERT_TRUE(world_.insert_component(connector, core::EntityType{"line"}));
  const core::ElementBehavior* behavior = behaviors.find(world_, connector);
  ASSERT_NE(behavior, nullptr);
  const auto box = *world_.get<core::BoundingBox>(connector);
  const core::Transform moved{{50, 0}};
  struct Case {
    core::Vec2 point;
    bool hit;
  };
  // The diagonal moved 50 to the right; at zoom 2 the stroke reaches 2 + 8 / 2 from its line; the box's far
  // corner lies well off it.
  for (const Case c : {Case{{100, 50}, true}, Case{{106, 50}, true}, Case{{112, 50}, false}, Case{{140, 10}, false}}) {
    EXPECT_EQ(behavior->hit_test(c.point, moved, box, world_, connector, 2.0f), c.hit) << c.point.x << ", " << c.point.y;
  }

  // Outlines and text carets are no connectors of their own.
  const core::Entity caret = world_.spawn();
  ASSERT_TRUE(world_.insert_component(caret, core::LineGeometry{}));
  EXPECT_EQ(behaviors.find(world_, caret), nullptr);
}

}  // namespace
