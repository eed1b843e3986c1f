// The three connector factories as the component registry and the paste reach them: pasted geometry moved by
// its points unless a transform travels with it, colour digits truncated, removal and replacement of each
// form, and the outline marker written and read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/line_element_plugin.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line_element {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for each test, so registry and world start empty and SetUp fills
// the registry through the plugin's own registration. No entity or component carries over from one
// test to another.
class ConnectorFactories : public ::testing::Test {
 protected:
  void SetUp() override { LineElementPlugin{}.register_components(registry); }

  // The key has to be one the plugin registered: the lookup's result is dereferenced without a
  // check.
  const core::ComponentFactory& factory(const char* key) const { return *registry.factory_for_name(key); }

  // The component is taken by value because offset_position edits its argument in place. The case
  // tables keep their input that way and can still print it when a comparison fails.
  json moved(const char* key, json component, float dx, float dy) const {
    factory(key).offset_position(component, dx, dy);
    return component;
  }

  core::ComponentRegistry registry;
  core::WorldContext world;
};

// The move by (10, 20) adds 10 to the X keys and 20 to the Y keys that are present: startX 1
// becomes 11 and endY 2 becomes 22. Missing coordinates are not filled in, and a component that is
// no JSON object comes back unchanged.
TEST_F(ConnectorFactories, PastedLinesMoveByTheirNumericCoordinatesOnly) {
  struct Case {
    json component;
    json expected;
  };
  const Case cases[] = {
      {{{"type", "line.element.geometry"}, {"startX", 1}, {"endY", 2}},
       {{"type", "line.element.geometry"}, {"startX", 11.0}, {"endY", 22.0}}},
      {{{"startX", 0}, {"startY", 0}, {"endX", 5}, {"endY", 5}, {"ctrl1X", 1}, {"ctrl1Y", 2}, {"ctrl2X", 3}, {"ctrl2Y", 4}},
       {{"startX", 10.0}, {"startY", 20.0}, {"endX", 15.0}, {"endY", 25.0}, {"ctrl1X", 11.0}, {"ctrl1Y", 22.0},
        {"ctrl2X", 13.0}, {"ctrl2Y", 24.0}}},
      // Not numbers, and keys that are no coordinates, stay.
      {{{"startX", "7"}, {"endX", nullptr}, {"x", 1}, {"thickness", 2}},
       {{"startX", "7"}, {"endX", nullptr}, {"x", 1}, {"thickness", 2}}},
      {json::array({1, 2}), json::array({1, 2})},
      {json("text"), json("text")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moved("line.element.geometry", c.component, 10, 20), c.expected) << c.component.dump();
  }
  // The sum is taken in 32-bit floats.
  EXPECT_EQ(moved("line.element.geometry", json{{"startX", 0.1}}, 0, 0)["startX"].get<double>(),
            static_cast<double>(0.1f));
}

// Handles hold offsets from their point, so moving the point already carries them along; shifting
// them as well would bend the curve.
TEST_F(ConnectorFactories, PastedPolylinesMoveTheirArrayPointsAndKeepTheirHandles) {
  struct Case {
    json component;
    json expected;
  };
  const json handles = json::array({json{{"out", {5, 5}}}, json::object(), json{{"in", {-5, 0}}}});
  // With a move of (1, 2), an array point changes in its first two numbers: [0, 0, 9] becomes [1,
  // 2, 9], and [10, "a"] becomes [11, "a"]. A point written as an object, an array with one number
  // and a bare number stay as they are, and so do startX and x, which mean nothing to a polyline.
  const Case cases[] = {
      {{{"type", "line.element.polyline"}, {"points", json::array({{0, 0}, {{"x", 5}, {"y", 5}}, {10, "a"}})}},
       {{"type", "line.element.polyline"}, {"points", json::array({{1.0, 2.0}, {{"x", 5}, {"y", 5}}, {11.0, "a"}})}}},
      {{{"points", json::array({{0, 0, 9}, {3}, 4, {1, 1}})}, {"handles", handles}},
       {{"points", json::array({{1.0, 2.0, 9}, {3}, 4, {2.0, 3.0}})}, {"handles", handles}}},
      {{{"points", "none"}, {"startX", 0}}, {{"points", "none"}, {"startX", 0}}},
      {{{"startX", 0}, {"x", 0}}, {{"startX", 0}, {"x", 0}}},
      {json(3), json(3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moved("line.element.polyline", c.component, 1, 2), c.expected) << c.component.dump();
  }
}

// accepts_offset gets the component together with the whole list it is pasted with. A transform in
// that list takes the move instead, as shifting both would displace the connector twice.
TEST_F(ConnectorFactories, ConnectorGeometryIsMovedByItsPointsOnlyWithoutATransform) {
  const json line{{"type", "line.element.geometry"}};
  const json alone[] = {json{{"type", "entity_type"}, {"name", "line"}}, line};
  const json with_transform[] = {line, json{{"type", "transform"}, {"position", {0, 0}}}};
  for (const char* key : {"line.element.geometry", "line.element.polyline"}) {
    EXPECT_TRUE(factory(key).accepts_offset(line, alone)) << key;
    EXPECT_FALSE(factory(key).accepts_offset(line, with_transform)) << key;
  }
  // An empty list holds no transform, so the points are the ones to move.
  EXPECT_TRUE(translates_without_transform({}));
  // The marker has no coordinates: the registry's move leaves it as it is, whatever travels with it.
  const json marker{{"type", "line.element.no-selection"}};
  EXPECT_TRUE(factory("line.element.no-selection").accepts_offset(marker, with_transform));
  EXPECT_EQ(moved("line.element.no-selection", marker, 5, 5), marker);
}

TEST_F(ConnectorFactories, ColoursAreWrittenWithTheirDigitsTruncated) {
  struct Case {
    utils::Color color;
    const char* expected;
  };
  // Each channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 7F, 0.9999
  // gives 254.97 and so FE, 0.25 gives 63.75 and so 3F. Values outside 0 to 1 are clamped, which
  // turns 2 into FF and -1 into 00; not-a-number becomes 00. Alpha leaves no trace in the digits.
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 1}, "#7F7F7F"},
      {{0.9999f, 0.25f, 0.7f, 1}, "#FE3FB2"},
      {{0.9999f, 0.5f, 0.1f, 1}, "#FE7F19"},
      {{1, 0.502f, 0.102f, 1}, "#FF801A"},
      {{2, -1, std::numeric_limits<float>::quiet_NaN(), 0.5f}, "#FF0000"},
  };
  for (const Case& c : cases) {
    const core::Entity line = world.spawn();
    core::LineGeometry geometry;
    geometry.color = c.color;
    ASSERT_TRUE(world.insert_component(line, geometry));
    EXPECT_EQ((*registry.serialize_component(world, line, "line.element.geometry"))["color"], c.expected);

    const core::Entity polyline = world.spawn();
    core::PolylineGeometry path;
    path.points = {{0, 0}, {1, 1}};
    path.color = c.color;
    // The fill goes through the same conversion as the stroke, under its own key "fill".
    path.fill_color = c.color;
    ASSERT_TRUE(world.insert_component(polyline, path));
    const json written = *registry.serialize_component(world, polyline, "line.element.polyline");
    EXPECT_EQ(written["color"], c.expected);
    EXPECT_EQ(written["fill"], c.expected);
  }
  // The element JSON of the kind keeps its rounding.
  EXPECT_EQ(color_to_hex({0.5f, 0.5f, 0.5f, 1}), "#808080");
}

// A colour read from its digits is written with the same digits, however often it is saved again.
TEST_F(ConnectorFactories, EveryByteSurvivesReadingAndWritingAgain) {
  const core::Entity line = world.spawn();
  // The middle channel runs against the other two, from #00FF00 to #FF00FF, so channels swapped on
  // the way would show up. Because writing truncates, a channel read back as a float just under
  // its byte would come out one lower; all 256 values are tried for that reason.
  for (int byte = 0; byte < 256; ++byte) {
    // Room for the hash sign, six digits and the terminating zero.
    char digits[8];
    std::snprintf(digits, sizeof digits, "#%02X%02X%02X", byte, 255 - byte, byte);
    // The same entity is used throughout, so each round also replaces the geometry left by the one
    // before.
    ASSERT_TRUE(factory("line.element.geometry").replace(world, line, json{{"color", digits}}));
    EXPECT_EQ((*registry.serialize_component(world, line, "line.element.geometry"))["color"], digits);
  }
}

TEST_F(ConnectorFactories, TheStackingValueIsWrittenOnlyWhenTheEntityHasOne) {
  const core::Entity line = world.spawn();
  ASSERT_TRUE(world.insert_component(line, core::LineGeometry{}));
  // The key is left out altogether, not written as null or 0, so a reader can tell an unset
  // stacking value from a real 0.
  EXPECT_FALSE(registry.serialize_component(world, line, "line.element.geometry")->contains("zIndex"));
  // Of the two parts of the component only the value, here -3, reaches the JSON checked below.
  ASSERT_TRUE(world.insert_component(line, core::ZIndex{-3, core::ZIndex::normal_layer}));
  EXPECT_EQ((*registry.serialize_component(world, line, "line.element.geometry"))["zIndex"], -3);
}

TEST_F(ConnectorFactories, RemovingALineTakesItsBoundsAndTransformAndAPolylineItsBounds) {
  const core::Entity line = world.spawn();
  ASSERT_TRUE(registry.create_component(world, line, json{{"type", "line.element.geometry"}}));
  // Creating from bare JSON supplied both the transform and the bounds. Without this check the
  // absences asserted after the removal would prove nothing.
  ASSERT_TRUE(world.world.has<core::Transform>(line) && world.world.has<core::BoundingBox>(line));
  ASSERT_TRUE(factory("line.element.geometry").remove(world, line));
  EXPECT_FALSE(world.world.has<core::LineGeometry>(line));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(line));
  EXPECT_FALSE(world.world.has<core::Transform>(line));
  EXPECT_TRUE(factory("line.element.geometry").remove(world, line)) << "removing again is no error";

  const core::Entity polyline = world.spawn();
  ASSERT_TRUE(registry.create_component(world, polyline, json{{"type", "line.element.polyline"}}));
  ASSERT_TRUE(factory("line.element.polyline").remove(world, polyline));
  EXPECT_FALSE(world.world.has<core::PolylineGeometry>(polyline));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(polyline));
  // Here the two forms differ: removing a polyline leaves the transform behind, while removing a
  // line takes it away.
  EXPECT_TRUE(world.world.has<core::Transform>(polyline));

  // An element without connector geometry keeps its own bounds and transform.
  const core::Entity box = world.spawn();
  ASSERT_TRUE(world.insert_component(box, core::Transform{{4, 4}}));
  ASSERT_TRUE(world.insert_component(box, core::BoundingBox{{0, 0}, {10, 10}}));
  // Both removals report success but act only where their own geometry is present. Without that
  // condition, a removal aimed at any other element would strip the bounds and transform it still
  // needs.
  ASSERT_TRUE(factory("line.element.geometry").remove(world, box));
  ASSERT_TRUE(factory("line.element.polyline").remove(world, box));
  EXPECT_TRUE(world.world.has<core::Transform>(box) && world.world.has<core::BoundingBox>(box));

  // A gone entity is no error either.
  const core::Entity gone = world.spawn();
  // Despawning leaves an id that names nothing, and removing from it still has to succeed for all
  // three factories.
  ASSERT_TRUE(world.despawn(gone));
  for (const char* key : {"line.element.geometry", "line.element.polyline", "line.element.no-selection"}) {
    EXPECT_TRUE(factory(key).remove(world, gone)) << key;
  }
}

TEST_F(ConnectorFactories, ReplacingALineResetsItsTransformWhileAPolylineKeepsIts) {
  const core::Entity line = world.spawn();
  ASSERT_TRUE(world.insert_component(line, core::Transform{{5, 5}}));
  // The registry picks the factory by the "type" in the JSON. The replace calls below go straight
  // to a factory and can leave it out.
  ASSERT_TRUE(registry.create_component(world, line, json{{"type", "line.element.geometry"}, {"endX", 40}}));
  // Creation keeps a transform that is already there. The reset to (0, 0) seen next is therefore
  // the work of replace and not of create.
  ASSERT_EQ(world.get<core::Transform>(line)->position, (core::Vec2{5, 5}));
  ASSERT_TRUE(factory("line.element.geometry").replace(world, line, json{{"endX", 60}}));
  EXPECT_EQ(world.get<core::Transform>(line)->position, (core::Vec2{0, 0}));
  // endY was not given, so it falls back to 0 and the end lies at (60, 0).
  EXPECT_EQ(world.get<core::LineGeometry>(line)->end, (core::Vec2{60, 0}));
  // The old line ended at x 40, so a maximum above 59 cannot come from bounds that were left over.
  EXPECT_GT(world.get<core::BoundingBox>(line)->max.x, 59) << "the bounds follow the new geometry";

  const core::Entity polyline = world.spawn();
  ASSERT_TRUE(world.insert_component(polyline, core::Transform{{5, 5}}));
  ASSERT_TRUE(registry.create_component(world, polyline, json{{"type", "line.element.polyline"}}));
  ASSERT_TRUE(
      factory("line.element.polyline").replace(world, polyline, json{{"points", json::array({{0, 0}, {0, 30}})}}));
  EXPECT_EQ(world.get<core::Transform>(polyline)->position, (core::Vec2{5, 5}));
  EXPECT_EQ(world.get<core::PolylineGeometry>(polyline)->points.back(), (core::Vec2{0, 30}));

  // One kind replaced by the other: the reader would leave a connector holding either alone.
  ASSERT_TRUE(factory("line.element.geometry").replace(world, polyline, json{{"endX", 70}}));
  EXPECT_FALSE(world.world.has<core::PolylineGeometry>(polyline));
  EXPECT_EQ(world.get<core::LineGeometry>(polyline)->end, (core::Vec2{70, 0}));
}

// A replacement whose create would fail is refused before anything goes: the connector keeps its geometry,
// bounds and transform.
TEST_F(ConnectorFactories, AReplacementTheReaderRefusesLeavesTheConnectorAsItWas) {
  for (const char* key : {"line.element.geometry", "line.element.polyline"}) {
    const core::Entity connector = world.spawn();
    ASSERT_TRUE(world.insert_component(connector, core::Transform{{5, 5}}));
    // The colour is set explicitly so that the saved state differs from a default one, and a
    // connector quietly rebuilt with defaults would not match it.
    ASSERT_TRUE(registry.create_component(world, connector, json{{"type", key}, {"color", "#102030"}}));
    const json before = *registry.serialize_component(world, connector, key);
    // Null is present but unreadable as a colour, so the reader fails on it instead of falling
    // back to a default.
    const auto refused = factory(key).replace(world, connector, json{{"color", nullptr}});
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error().text, "Invalid color format") << key;
    // The serialized result is optional, and an empty one compares unequal to a value, so this
    // also shows that the geometry is still there.
    EXPECT_EQ(registry.serialize_component(world, connector, key), before) << key;
    EXPECT_TRUE(world.world.has<core::BoundingBox>(connector)) << key;
    // For a line this is the telling check: a replace that goes through resets the position to (0,
    // 0), so (5, 5) shows that nothing was taken away before the refusal.
    EXPECT_EQ(world.get<core::Transform>(connector)->position, (core::Vec2{5, 5})) << key;
  }
}

TEST_F(ConnectorFactories, TheOutlineMarkerIsWrittenAndReadWhileItsPolylineIsLeftToTheShape) {
  const core::Entity outline = world.spawn();
  core::PolylineGeometry path;
  path.points = {{0, 0}, {10, 0}, {10, 10}};
  ASSERT_TRUE(world.insert_component(outline, path));
  // The marker carries no data, and unknown keys in its JSON neither fail nor survive: what is
  // written below holds the type alone.
  ASSERT_TRUE(factory("line.element.no-selection").create(world, outline, json{{"ignored", true}}));
  // With the marker on the entity the polyline counts as a shape's outline, so the connector
  // factory writes nothing for it, although the component is present.
  EXPECT_FALSE(registry.serialize_component(world, outline, "line.element.polyline"));
  const auto marker = registry.serialize_component(world, outline, "line.element.no-selection");
  ASSERT_TRUE(marker);
  EXPECT_EQ(*marker, (json{{"type", "line.element.no-selection"}}));
  // The snapshot has to agree with the saved form.
  EXPECT_EQ(registry.snapshot_component(world, outline, "line.element.no-selection"), marker);
  // Neither removed nor replaced by the connector factory: the shape keeps it.
  ASSERT_TRUE(factory("line.element.polyline").remove(world, outline));
  EXPECT_TRUE(world.world.has<core::PolylineGeometry>(outline));

  // Written and read back onto another entity.
  const core::Entity copy = world.spawn();
  // The written JSON goes back in unchanged, which makes this a full round trip: its type alone is
  // enough for the registry to find the factory.
  ASSERT_TRUE(registry.create_component(world, copy, *marker));
  EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(copy));
  // Replacing has to end with the marker still present, not merely removed.
  ASSERT_TRUE(factory("line.element.no-selection").replace(world, copy, *marker));
  EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(copy));
  ASSERT_TRUE(factory("line.element.no-selection").remove(world, copy));
  EXPECT_FALSE(world.world.has<core::LineElementNoSelection>(copy));
  EXPECT_FALSE(registry.serialize_component(world, copy, "line.element.no-selection"));

  const core::Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));
  // Creating on a despawned entity is an error, unlike removing from one, which succeeds without
  // doing anything.
  const auto refused = factory("line.element.no-selection").create(world, gone, json::object());
  ASSERT_FALSE(refused);
  // rfind with position 0 tests whether the text starts with this prefix; what follows it is left
  // open.
  EXPECT_EQ(refused.error().text.rfind("Failed to insert line-element no-selection marker: EntityNotFound", 0), 0u)
      << refused.error().text;
}

}  // namespace
}  // namespace quillmere::plugins::line_element
