// What the highlighter's codec does differently from the pen's: defaults, colour objects and a placement
// written only once the stroke was moved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_error.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Entity;
using core::Transform;
using nlohmann::json;

// Runs the highlighter's geometry codec against a real world and checks both directions: JSON into
// components, and components back into JSON. The constructor registers the plugin before a test
// body runs, because codec() looks the codec up by key and dereferences the result unchecked. From
// there a test usually spawns a stroke with create(), reads its components from the world, and may
// pass the output of saved() on to replace(). That round trip matters most, since the saved object
// leaves out placement and stacking in some cases and an update must not lose them.
class HighlighterCodec : public ::testing::Test {
 protected:
  HighlighterCodec() { plugin.register_components(registry); }

  const core::ComponentFactory& codec() const { return *registry.factory_for_name("highlighter.element.geometry"); }
  Entity create(const char* component) {
    const Entity entity = world.spawn();
    // A failure is reported with EXPECT, so the helper still returns the entity and the test goes
    // on to its own checks.
    const auto created = codec().create(world, entity, json::parse(component));
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().text);
    return entity;
  }
  // A stroke that does not serialize becomes JSON null here, so a comparison fails with a readable
  // message instead of dereferencing an empty optional.
  json saved(Entity entity) const { return codec().serialize(world, entity).value_or(nullptr); }
  // Copies the component out and dereferences without a check: the entity must still hold its
  // geometry.
  pen::HighlighterGeometry geometry_of(Entity entity) const { return *world.get<pen::HighlighterGeometry>(entity); }
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  HighlighterPlugin plugin;
};

TEST_F(HighlighterCodec, EmptyObjectMakesABroadTranslucentYellowStroke) {
  const Entity stroke = create("{}");
  const pen::HighlighterGeometry geometry = geometry_of(stroke);
  EXPECT_TRUE(geometry.points.empty());
  EXPECT_FALSE(geometry.handles.has_value());
  EXPECT_EQ(geometry.color, (utils::Color{1, 1, 0, 0.4f}));
  EXPECT_EQ(geometry.thickness, 20.0f);
  // With no points the box stays the default one and is not grown by half of the 20 units of
  // thickness.
  EXPECT_EQ(*world.get<core::BoundingBox>(stroke), core::BoundingBox{});
  EXPECT_EQ(world.get<core::EntityType>(stroke)->name, "highlighter");
  EXPECT_EQ(transform_of(stroke), Transform{});
  // An object without "zIndex" lands at 50 on the normal layer.
  EXPECT_EQ(*world.get<core::ZIndex>(stroke), (core::ZIndex{50, core::ZIndex::normal_layer}));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(stroke));
}

TEST_F(HighlighterCodec, ReadsColourArraysAndObjectsWithItsOwnDefaults) {
  struct Case {
    const char* name;
    const char* component;
    utils::Color expected;
  };
  // Defaults apply channel by channel from yellow (1, 1, 0, 0.4). With r 0.2 and b 0.5 given, g
  // stays 1 and alpha 0.4; the text "1" for alpha counts as absent, while the g beside it is still
  // taken.
  const std::vector<Case> cases = {
      {"object with two channels", R"({"color": {"r": 0.2, "b": 0.5}})", {0.2f, 1, 0.5f, 0.4f}},
      {"object channel that is no number", R"({"color": {"a": "1", "g": 0}})", {1, 0, 0, 0.4f}},
      {"short array", R"({"color": [0.2]})", {0.2f, 1, 0, 0.4f}},
      {"empty array", R"({"color": []})", {1, 1, 0, 0.4f}},
      {"text", R"({"color": "#ff0000"})", {1, 1, 0, 0.4f}},
  };
  for (const Case& c : cases) EXPECT_EQ(geometry_of(create(c.component)).color, c.expected) << c.name;
}

TEST_F(HighlighterCodec, AnObjectColourIsSavedAsAnArray) {
  // 0.5 and 0.25 are exact in binary, but 0.4f widened to double is 0.4000000059604645, so a plain
  // 0.4 would not compare equal.
  EXPECT_EQ(saved(create(R"({"color": {"r": 0.5, "g": 0.25}})"))["color"], json::parse("[0.5, 0.25, 0.0, 0.4000000059604645]"));
}

TEST_F(HighlighterCodec, AnUnmovedStrokeIsSavedWithoutPlacementOrStacking) {
  const Entity stroke = create(R"({"points": [[1, 2], [3, 4]], "zIndex": 8})");
  const json written = saved(stroke);
  // Comparing the whole object also catches extra keys: a "position" or the "zIndex" 8 given above
  // would fail here.
  EXPECT_EQ(written, json::parse(R"({"type": "highlighter.element.geometry", "points": [[1.0, 2.0], [3.0, 4.0]],
                                     "handles": null, "color": [1.0, 1.0, 0.0, 0.4000000059604645],
                                     "thickness": 20.0})"));
  json pasted = written;
  // The offset goes to a saved position, not to the points, so an object without one comes back
  // unchanged.
  codec().offset_position(pasted, 10.0f, -5.0f);
  EXPECT_EQ(pasted, written) << "nothing to move";
}

// A moved stroke used to jump back: its move lives in the Transform, which the saved object did not carry.
TEST_F(HighlighterCodec, AMovedStrokeKeepsItsPlacementThroughSaveAndUpdate) {
  const Entity stroke = create(R"({"points": [[1, 2]]})");
  // These numbers are exact as floats, so they survive the trip through JSON and can be compared
  // with ==.
  const Transform moved{{100, 0}, {2, 2}, 0.25f, 0};
  (void)world.insert_component(stroke, moved);
  const json written = saved(stroke);
  EXPECT_EQ(written["position"], json::parse("[100.0, 0.0]"));
  EXPECT_EQ(written["scale"], json::parse("[2.0, 2.0]"));
  EXPECT_EQ(written["rotation"], 0.25);

  const Entity copy = world.spawn();
  // The copy starts with no components at all, so its Transform can only come from the saved keys.
  ASSERT_TRUE(codec().replace(world, copy, written).has_value());
  EXPECT_EQ(transform_of(copy), moved);
  // The original already has the same Transform; updating it must not put it back to the identity.
  ASSERT_TRUE(codec().replace(world, stroke, written).has_value());
  EXPECT_EQ(transform_of(stroke), moved);
}

TEST_F(HighlighterCodec, CreateKeepsATransformAppliedBefore) {
  const Entity stroke = world.spawn();
  const Transform moved{{40, 50}, {1, 1}, 0, 0};
  (void)world.insert_component(stroke, moved);
  // The Transform already on the entity wins over the object's position: (40, 50) stays and (1, 1)
  // is ignored.
  ASSERT_TRUE(codec().create(world, stroke, json::parse(R"({"position": [1, 1]})")).has_value());
  EXPECT_EQ(transform_of(stroke), moved);
}

TEST_F(HighlighterCodec, UpdateKeepsTheStackingValueOfASavedObject) {
  const Entity stroke = create(R"({"zIndex": 3})");
  // The saved object carries no "zIndex", so the update has to leave the 3 in place and not fall
  // back to 50.
  ASSERT_TRUE(codec().replace(world, stroke, saved(stroke)).has_value());
  EXPECT_EQ(world.get<core::ZIndex>(stroke)->value, 3);
}

TEST_F(HighlighterCodec, FailsOnAMissingEntityWithTheWorldsText) {
  // Spawning and then despawning gives a handle that once was valid, not an invented one.
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  const auto created = codec().create(world, gone, json::object());
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().text,
            "Failed to insert HighlighterGeometry: " + core::to_string(core::WorldError::entity_not_found(gone)));
  // The check above builds its expectation with to_string as well, so it would follow a change in
  // that text; this one fixes the wording.
  EXPECT_TRUE(created.error().text.starts_with("Failed to insert HighlighterGeometry: EntityNotFound("));
}

TEST_F(HighlighterCodec, RemoveLeavesOnlyTheKind) {
  const Entity stroke = create(R"({"points": [[1, 2]]})");
  ASSERT_TRUE(codec().remove(world, stroke).has_value());
  // Without geometry there is nothing to save, and the codec answers with an empty optional, not
  // an error.
  EXPECT_EQ(codec().serialize(world, stroke), std::nullopt);
  EXPECT_EQ(world.get<core::EntityType>(stroke)->name, "highlighter");
  EXPECT_FALSE(world.world.has<Transform>(stroke));
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
