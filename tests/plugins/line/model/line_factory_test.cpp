/*
 * Tests the "line" codec over its whole cycle: reading JSON into components, writing it back,
 * snapshot, removal and replacement. An object becomes either a LineGeometry or a PolylineGeometry
 * depending on its keys, and the helpers hold the two in one variant, so that a comparison also
 * checks which form was chosen. One table of objects and expected geometries serves both the
 * reading test and the round trip. The remaining tests cover stacking values, refused colours,
 * entities that are gone, and which components survive a removal or a failed replacement.
 */
#include "model/line_factory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/line_object.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/color.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::line {
namespace {

using core::LineGeometry;
using core::PolylineGeometry;
using core::PolylineHandle;
using core::Vec2;
using nlohmann::json;

using StoredGeometry = std::variant<LineGeometry, PolylineGeometry>;

// The thickness of 2 is what the reader gives an object that names none. The fields not set here
// keep the component's own defaults, so a case sets just what its JSON changes.
LineGeometry straight(Vec2 start, Vec2 end) {
  LineGeometry line;
  line.start = start;
  line.end = end;
  line.thickness = 2;
  return line;
}

// Uses the same default thickness as straight(), so that a polyline case can be compared without
// naming it.
PolylineGeometry polyline_through(std::vector<Vec2> points, bool orthogonal = false) {
  PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.thickness = 2;
  polyline.orthogonal = orthogonal;
  return polyline;
}

// Registers the one codec under test beside the core ones. The label and binding codecs are
// absent, so nothing here can depend on them.
class LineCodec : public ::testing::Test {
 protected:
  LineCodec() { registry.register_factory(std::make_unique<LineFactory>()); }

  const core::ComponentFactory& codec() const { return *registry.factory_for_name("line"); }

  // Uses EXPECT because a function that returns a value cannot use ASSERT. The entity is returned
  // even when creation failed, and the message holds the object that was refused.
  core::Entity create(const json& object) {
    const core::Entity entity = world.spawn();
    const auto created = codec().create(world, entity, object);
    EXPECT_TRUE(created) << object.dump() << ": " << (created ? "" : created.error().text);
    return entity;
  }

  // Looks for a line first, so an entity that wrongly held both forms would show as a line. An
  // entity with neither gives an empty optional.
  std::optional<StoredGeometry> stored(core::Entity entity) const {
    if (const auto line = world.get<LineGeometry>(entity)) return *line;
    if (const auto polyline = world.get<PolylineGeometry>(entity)) return *polyline;
    return std::nullopt;
  }

  // Returns a copy, so a value taken before a replacement can be compared with the one found after
  // it.
  template <typename T>
  std::optional<T> component(core::Entity entity) const {
    if (const auto value = world.get<T>(entity)) return *value;
    return std::nullopt;
  }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
};

// Pairs the JSON text with the geometry it must give. The expected value is the whole component,
// so a field that the reader sets without cause fails the row too.
struct ReaderCase {
  const char* name;
  const char* object;
  StoredGeometry expected;
};

// The rows also feed the round trip test, so a case added here must survive being written and read
// again, not just being read.
std::vector<ReaderCase> reader_cases() {
  std::vector<ReaderCase> cases;
  cases.push_back({"EmptyObjectIsTheStraightDefault", "{}", straight({0, 0}, {100, 0})});
  {
    // The coordinate left out is taken from the line's start, here y = 0, and the second control
    // point stays unset.
    LineGeometry line = straight({0, 0}, {100, 0});
    line.ctrl1 = Vec2{30, 0};
    cases.push_back({"OneControlKeyGivesOneControlPoint", R"({"ctrl1X": 30})", line});
  }
  {
    // Each control point borrows its missing coordinate from its own end of the line. The first
    // has just y = 1 and takes x = 5 from the start; the second has x = 7, and as its y is text it
    // takes 60 from the end.
    LineGeometry line = straight({5, 6}, {50, 60});
    line.ctrl1 = Vec2{5, 1};
    line.ctrl2 = Vec2{7, 60};
    line.color = {1, 0, 0, 1};
    line.thickness = 4;
    line.pattern = LineGeometry::dashed;
    // The JSON has no key for the spacing, which the reader works out: a dashed line of thickness
    // 4 gets 48. In the polyline with all settings below, a dotted one of thickness 3 gets 9.
    line.pattern_spacing = 48;
    line.arrow = 3;
    line.arrow_style = 5;
    cases.push_back({"CurvedLineWithEverySetting",
                     R"({"startX": 5, "startY": 6, "endX": 50, "endY": 60, "ctrl1Y": 1, "ctrl2X": 7, "ctrl2Y": "x",
                         "color": "#ff0000", "thickness": 4, "pattern": "dashed", "arrow": "both",
                         "arrowStyle": "triangleThin"})",
                     line});
  }
  {
    // A bad value for one of these settings is not an error. The text "1" is not read as a number,
    // and the arrow must be a name although it is stored as a number.
    LineGeometry line = straight({0, 0}, {100, 0});
    cases.push_back({"UnknownNamesAndWrongTypesTakeDefaults",
                     R"({"startX": "1", "thickness": null, "pattern": "zigzag", "arrow": 1, "arrowStyle": "Angle"})",
                     line});
  }
  {
    // What a line made a polyline, or a curve made straight, becomes once undone through field operations,
    // which write a removed key as null.
    cases.push_back({"NullFormKeysLeaveALine",
                     R"({"points": null, "style": null, "orthogonal": null, "polyline": null, "handles": null,
                         "endX": 100, "endY": 50})",
                     straight({0, 0}, {100, 50})});
    // If null counted as a present key, these would place control points at the line's ends and
    // turn a straight line into a curve.
    cases.push_back({"NullControlKeysGiveNoControlPoint",
                     R"({"ctrl1X": null, "ctrl1Y": null, "ctrl2X": null, "ctrl2Y": null})", straight({0, 0}, {100, 0})});
    LineGeometry line = straight({0, 0}, {100, 0});
    line.ctrl1 = Vec2{30, 0};
    cases.push_back({"ANullCoordinateBesideANumberTakesItsDefault", R"({"ctrl1X": 30, "ctrl1Y": null})", line});
  }
  // elbowV leaves the start vertically, so its corner is at the start's x and the end's y, (0,
  // 50). elbowH below leaves horizontally and has its corner at (100, 0).
  cases.push_back({"ElbowVTurnsAtStartX", R"({"style": "elbowV", "endX": 100, "endY": 50})",
                   polyline_through({{0, 0}, {0, 50}, {100, 50}}, true)});
  cases.push_back({"ElbowHTurnsAtEndX", R"({"style": "elbowH", "endX": 100, "endY": 50})",
                   polyline_through({{0, 0}, {100, 0}, {100, 50}}, true)});
  // A plain "elbow" bends as elbowH does. The corner is computed from the start and end, with the
  // missing endX taken as 100, and the listed points play no part.
  cases.push_back({"ElbowIgnoresListedPoints", R"({"style": "elbow", "points": [[9, 9], [8, 8]], "endY": 50})",
                   polyline_through({{0, 0}, {100, 0}, {100, 50}}, true)});
  // A style makes a polyline even when its name is unknown. Without points it runs to (100, 100),
  // whereas a line's default end is (100, 0).
  cases.push_back(
      {"OtherStyleWithoutPointsRunsStartToEnd", R"({"style": "zigzag"})", polyline_through({{0, 0}, {100, 100}})});
  // A pair needs two leading numbers. [1] is too short, the object is no list and "a" is no
  // number, while [2, 3, 4] is kept as (2, 3) with its third number dropped.
  cases.push_back({"PointsThatAreNotNumberPairsAreSkipped", R"({"points": [[1], {"x": 1}, [2, 3, 4], ["a", 1]]})",
                   polyline_through({{2, 3}})});
  // An empty list is taken as it stands; the run from start to end is used when "points" is
  // missing, not when it is empty.
  cases.push_back({"EmptyPointsGiveNoPoints", R"({"points": []})", polyline_through({})});
  {
    // Two points keep two handles, so the third entry is dropped. The "out" of [5] is too short
    // for a point and is left unset without spoiling the "in" beside it.
    PolylineGeometry polyline = polyline_through({{0, 0}, {10, 0}});
    polyline.handles = std::vector<PolylineHandle>{{std::nullopt, Vec2{1, 2}}, {Vec2{-1, 2}, std::nullopt}};
    cases.push_back({"HandleListIsCutToThePoints",
                     R"({"points": [[0, 0], [10, 0]],
                         "handles": [{"out": [1, 2]}, {"in": [-1, 2], "out": [5]}, {"in": [3, 3]}]})",
                     polyline});
  }
  {
    // The single entry belongs to the first point, and the other two points get empty handles, so
    // that the list has one entry for each point.
    PolylineGeometry polyline = polyline_through({{0, 0}, {10, 0}, {20, 0}});
    polyline.handles = std::vector<PolylineHandle>{{Vec2{4, 4}, std::nullopt}, {}, {}};
    cases.push_back({"HandleListIsPaddedToThePoints",
                     R"({"points": [[0, 0], [10, 0], [20, 0]], "handles": [{"in": [4, 4]}]})", polyline});
  }
  {
    // The result is a list of two empty handles, not a missing list: a bad entry keeps its place
    // so that later entries stay with their points.
    PolylineGeometry polyline = polyline_through({{0, 0}, {10, 0}});
    polyline.handles = std::vector<PolylineHandle>{{}, {}};
    cases.push_back(
        {"HandleEntriesThatAreNotObjectsAreEmpty", R"({"points": [[0, 0], [10, 0]], "handles": [3, null]})", polyline});
  }
  // The key's presence is enough to make a polyline even though its value is not a boolean and so
  // reads as false.
  cases.push_back({"OrthogonalAsTextIsFalse", R"({"orthogonal": "true"})", polyline_through({{0, 0}, {100, 100}})});
  cases.push_back(
      {"NullFillIsNoFill", R"({"points": [[0, 0], [1, 1]], "fill": null})", polyline_through({{0, 0}, {1, 1}})});
  {
    PolylineGeometry polyline = polyline_through({{0, 0}, {1, 1}});
    polyline.fill_color = utils::Color{0, 0, 1, 1};
    polyline.color = {1, 1, 1, 1};
    polyline.thickness = 3;
    polyline.pattern = PolylineGeometry::dotted;
    polyline.dash_spacing = 9;
    polyline.joint = core::LineJoint::Rounded;
    polyline.arrow = 1;
    polyline.arrow_style = 2;
    polyline.auto_smooth = true;
    polyline.closed = true;
    polyline.round_caps = true;
    polyline.orthogonal = true;
    cases.push_back({"PolylineWithEverySetting",
                     R"({"polyline": 1, "points": [[0, 0], [1, 1]], "fill": "blue", "color": "white", "thickness": 3,
                         "pattern": "dotted", "joint": "rounded", "arrow": "end", "arrowStyle": "stealth",
                         "autoSmooth": true, "closed": true, "roundCaps": true, "orthogonal": true})",
                     polyline});
  }
  {
    // Neither 1 nor "yes" is taken as true; a flag must be a JSON boolean.
    PolylineGeometry polyline = polyline_through({{0, 0}, {1, 1}});
    cases.push_back({"FlagsThatAreNotBooleansAreFalse",
                     R"({"points": [[0, 0], [1, 1]], "autoSmooth": 1, "closed": "yes", "roundCaps": null})", polyline});
  }
  return cases;
}

// The objects carry no "type" key, yet each entity must end up with the marker and the type
// "line", so the codec supplies both itself.
TEST_F(LineCodec, ReaderTable) {
  for (const ReaderCase& row : reader_cases()) {
    SCOPED_TRACE(row.name);
    const core::Entity entity = create(json::parse(row.object));
    EXPECT_EQ(stored(entity), std::optional<StoredGeometry>(row.expected));
    EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
    EXPECT_EQ(component<core::EntityType>(entity), (core::EntityType{"line"}));
  }
}

// Checks the value twice: as read, where a missing one stays empty, and as the ZIndex component,
// where it is filled in. A "zIndex" of the wrong type still takes precedence over "z", so that row
// reads as empty and ends at 2, not 4.
TEST_F(LineCodec, ZValueTable) {
  struct ZCase {
    const char* name;
    const char* object;
    std::optional<std::int32_t> read;
  };
  const ZCase cases[] = {
      {"NoKey", "{}", std::nullopt},
      {"TruncatedTowardZero", R"({"zIndex": -3.9})", -3},
      {"SaturatedToI32", R"({"zIndex": 1e12})", 2147483647},
      {"ZWhenNoZIndex", R"({"z": 4})", 4},
      {"NonNumberZIndexHidesZ", R"({"zIndex": "x", "z": 4})", std::nullopt},
      {"PolylineToo", R"({"points": [], "zIndex": -7})", -7},
  };
  for (const ZCase& row : cases) {
    SCOPED_TRACE(row.name);
    const auto read = read_line_object(json::parse(row.object));
    ASSERT_TRUE(read);
    // Both geometry forms carry a z_index, so one generic lambda serves whichever the reader
    // returned.
    const auto z = std::visit([](const auto& connector) { return connector.z_index; }, *read);
    EXPECT_EQ(z, row.read);
    // Without a value of its own the connector takes the element's default stacking.
    const core::Entity entity = create(json::parse(row.object));
    EXPECT_EQ(component<core::ZIndex>(entity), (core::ZIndex{row.read.value_or(2), core::ZIndex::normal_layer}));
  }
}

// A refused colour must leave the entity as bare as it was spawned. That holds only if the colours
// are parsed before the first component is inserted, fill included.
TEST_F(LineCodec, RefusedColourFailsAndInsertsNothing) {
  const struct {
    const char* name;
    const char* object;
  } cases[] = {
      {"LineColour", R"({"color": true})"},
      {"PolylineColour", R"({"points": [[0, 0], [1, 1]], "color": [1, 2]})"},
      {"PolylineFill", R"({"points": [[0, 0], [1, 1]], "fill": true})"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const core::Entity entity = world.spawn();
    const auto created = codec().create(world, entity, json::parse(row.object));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, "Invalid color format");
    EXPECT_FALSE(stored(entity));
    EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
    EXPECT_FALSE(world.world.has<core::Transform>(entity));
    EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
    EXPECT_FALSE(world.world.has<core::EntityType>(entity));
  }
  // For text that is no colour, the codec passes on the colour parser's own message, so the
  // expected text is taken from the parser and not spelled out.
  const auto hex = codec().create(world, world.spawn(), json::parse(R"({"points": [], "fill": "#12"})"));
  ASSERT_FALSE(hex);
  EXPECT_EQ(hex.error().text, utils::parse_color(json("#12")).error());
}

// The prefix depends on which form the object would have become, so both are tried: an empty
// object for a line, and an empty point list for a polyline. Just the start is compared because
// the rest of the message comes from elsewhere.
TEST_F(LineCodec, GoneEntityFailsWithTheElementReadersText) {
  const core::Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  const auto line = codec().create(world, entity, json::object());
  ASSERT_FALSE(line);
  EXPECT_TRUE(line.error().text.starts_with("Failed to insert line geometry: ")) << line.error().text;
  const auto polyline = codec().create(world, entity, json::parse(R"({"points": []})"));
  ASSERT_FALSE(polyline);
  EXPECT_TRUE(polyline.error().text.starts_with("Failed to insert polyline geometry: ")) << polyline.error().text;
}

// Creates a connector, saves it, creates a second from the saved object and compares the two. Box,
// transform and stacking are compared as well as geometry, since they must come out the same from
// the saved form.
TEST_F(LineCodec, RoundTripGivesEqualComponents) {
  for (const ReaderCase& row : reader_cases()) {
    SCOPED_TRACE(row.name);
    const core::Entity first = create(json::parse(row.object));
    const auto saved = codec().serialize(world, first);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["type"], "line");
    std::string previous;
    for (const auto& [key, value] : saved->items()) {
      // Requires strictly rising keys, which also rules out a repeated one.
      EXPECT_LT(previous, key);
      previous = key;
    }
    const core::Entity second = create(*saved);
    EXPECT_EQ(stored(second), stored(first));
    EXPECT_EQ(component<core::ZIndex>(second), component<core::ZIndex>(first));
    EXPECT_EQ(component<core::BoundingBox>(second), component<core::BoundingBox>(first));
    EXPECT_EQ(component<core::Transform>(second), component<core::Transform>(first));
    // Saving the second connector must give the same object again. Whatever the first read tidied
    // up, such as a handle list cut to its points, must not change any further.
    EXPECT_EQ(codec().serialize(world, second), saved);
  }
}

// The object is compared whole, so settings left at their defaults, such as pattern and arrow,
// must be absent, while colour and thickness are written even at theirs. The stacking value is the
// truncated -3, not the -3.9 that was read.
TEST_F(LineCodec, SerializeWritesTheStackingValue) {
  const core::Entity entity = create(json::parse(R"({"zIndex": -3.9, "endX": 40})"));
  const auto saved = codec().serialize(world, entity);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, json::parse(R"({"type": "line", "startX": 0.0, "startY": 0.0, "endX": 40.0, "endY": 0.0,
                                     "color": "#000000", "thickness": 2.0, "zIndex": -3})"));
}

// The entity type alone does not make a connector: without a geometry component there is nothing
// to save or to snapshot.
TEST_F(LineCodec, NoGeometrySerialisesToNone) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::EntityType{"line"});
  EXPECT_FALSE(codec().serialize(world, entity));
  EXPECT_FALSE(codec().snapshot(world, entity));
}

TEST_F(LineCodec, SnapshotLogsWhatItCaptured) {
  const core::Entity entity = create(json::parse(R"({"points": [[0, 0], [5, 5], [9, 0]]})"));
  // The capture starts after the connector is created, so it holds just what follows. The one line
  // expected must come from snapshot(), which means that serialize(), called inside the capture as
  // well, logs nothing.
  kavelo::testing::LogCapture log("info");
  const auto snapshot = codec().snapshot(world, entity);
  EXPECT_EQ(snapshot, codec().serialize(world, entity));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "info quillmere_plugin_line::factory: line.to_sync_value entity=" + std::to_string(entity.to_bits()) +
                " has_polyline=true has_line_geom=false points=3 style=None type=Some(\"line\")");

  const core::Entity line = create(json::object());
  (void)codec().snapshot(world, line);
  // Still one message for each snapshot, so creating the second connector added none at this
  // level.
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_TRUE(
      log.messages()[1].ends_with(" has_polyline=false has_line_geom=true points=0 style=None type=Some(\"line\")"))
      << log.messages()[1];
}

// The log level affects the message alone; the snapshot itself is still returned.
TEST_F(LineCodec, SnapshotLogsNothingBelowInfo) {
  const core::Entity entity = create(json::object());
  kavelo::testing::LogCapture log("warn");
  EXPECT_TRUE(codec().snapshot(world, entity));
  EXPECT_TRUE(log.lines().empty());
}

// The entity type outlives the removal, and the entity itself is not despawned.
TEST_F(LineCodec, RemoveTakesGeometryBoundsAndMarker) {
  const core::Entity line = create(json::object());
  ASSERT_TRUE(codec().remove(world, line));
  EXPECT_FALSE(stored(line));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(line));
  EXPECT_FALSE(world.world.has<core::Transform>(line));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(line));
  EXPECT_TRUE(world.world.has<core::EntityType>(line));

  // A polyline keeps its transform.
  const core::Entity polyline = create(json::parse(R"({"points": [[0, 0], [1, 1]]})"));
  ASSERT_TRUE(codec().remove(world, polyline));
  EXPECT_FALSE(stored(polyline));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(polyline));
  EXPECT_TRUE(world.world.has<core::Transform>(polyline));

  // Removing from an entity that was never a connector succeeds and is not an error.
  EXPECT_TRUE(codec().remove(world, world.spawn()));
}

// The new object must be read in full before the old components are taken away. Removing first and
// then failing on the colour would leave the entity without its connector.
TEST_F(LineCodec, ReplaceWithRefusedColourKeepsTheConnector) {
  const core::Entity entity = create(json::parse(R"({"endX": 40, "endY": 30, "color": "#336699"})"));
  const auto geometry = stored(entity);
  const auto box = component<core::BoundingBox>(entity);
  const auto transform = component<core::Transform>(entity);
  // Without this check, two empty optionals would compare equal below and the test would pass on
  // an entity that had lost its components.
  ASSERT_TRUE(geometry && box && transform);

  const auto replaced = codec().replace(world, entity, json::parse(R"({"color": true})"));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().text, "Invalid color format");
  EXPECT_EQ(stored(entity), geometry);
  EXPECT_EQ(component<core::BoundingBox>(entity), box);
  EXPECT_EQ(component<core::Transform>(entity), transform);
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
}

// Replacing a connector with the object it was made from must change nothing, its stacking value
// of 5 included.
TEST_F(LineCodec, ReplaceRebuildsTheConnector) {
  const json object = json::parse(R"({"endX": 40, "endY": 30, "zIndex": 5})");
  const core::Entity entity = create(object);
  const auto before = stored(entity);
  ASSERT_TRUE(codec().replace(world, entity, object));
  EXPECT_EQ(stored(entity), before);
  EXPECT_EQ(component<core::ZIndex>(entity), (core::ZIndex{5, core::ZIndex::normal_layer}));

  // A line made a polyline loses its line geometry.
  ASSERT_TRUE(codec().replace(world, entity, json::parse(R"({"points": [[0, 0], [7, 7]]})")));
  EXPECT_EQ(stored(entity), std::optional<StoredGeometry>(polyline_through({{0, 0}, {7, 7}})));
  EXPECT_FALSE(world.world.has<LineGeometry>(entity));
}

// Lists the component keys that make up a connector, in a fixed order. The "line" object itself
// names no other entity, so it has no reference fields; the label's text is referred to from
// "line.label" instead.
TEST_F(LineCodec, DeclaresTheConnectorKind) {
  EXPECT_EQ(codec().element_kind(), "line");
  const auto keys = codec().kind_component_types();
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<std::string_view>(keys->begin(), keys->end()),
            (std::vector<std::string_view>{"line", "transform", "line.binding", "line.label"}));
  EXPECT_TRUE(codec().entity_ref_fields().empty());
  EXPECT_TRUE(codec().dependent_entities(world, world.spawn()).empty());
}

}  // namespace
}  // namespace quillmere::plugins::line
