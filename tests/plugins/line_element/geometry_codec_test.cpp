/*
 * Checks how connector JSON becomes components on an entity and how those components become JSON
 * again. The reading tests share a fixture whose world and current entity last for one test: its
 * helpers call a reader, expect success and hand back the stored geometry, while z-index and box
 * are looked up separately. Where a reader must leave the entity alone, the test clears the
 * world's change record after the setup and requires it to be clean at the end. The writing tests
 * compare exact values or text and close with a round trip through both directions.
 */
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::PolylineHandle;
using core::Vec2;
using nlohmann::json;

const utils::Color opaque_black{0, 0, 0, 1};

class GeometryReader : public ::testing::Test {
 protected:
  core::WorldContext world;
  // Members are initialised in the order they are declared, so world has to stay above entity,
  // which is spawned from it.
  core::Entity entity = world.spawn();

  // Each table case reads onto an entity of its own: a "line" entity holding a geometry is not read again.
  void use_fresh_entity() { entity = world.spawn(); }

  LineGeometry read_line(const json& component) {
    const auto result = read_line_geometry(world, entity, component);
    // The message is put together only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(result) << component.dump() << ": " << result.error();
    const auto stored = world.get<LineGeometry>(entity);
    // Falling back to a default geometry lets the test go on and report its own mismatches instead
    // of reading an empty optional.
    return stored ? *stored : LineGeometry{};
  }

  PolylineGeometry read_polyline(const json& component) {
    const auto result = read_polyline_geometry(world, entity, component);
    EXPECT_TRUE(result) << component.dump() << ": " << result.error();
    const auto stored = world.get<PolylineGeometry>(entity);
    return stored ? *stored : PolylineGeometry{};
  }

  core::ZIndex z_index() {
    const auto stored = world.get<core::ZIndex>(entity);
    // The fallback is a value that no test here expects, so an entity without a z-index shows up
    // as a mismatch.
    return stored ? *stored : core::ZIndex{-99, 9};
  }

  // Turns the stored box into a Rect so that it can be compared with what line_bounds and
  // polyline_bounds return. An entity without a box gives a default Rect.
  core::Rect bounds() {
    const auto stored = world.get<core::BoundingBox>(entity);
    return stored ? core::Rect{stored->min.x, stored->min.y, stored->max.x, stored->max.y} : core::Rect{};
  }
};

TEST_F(GeometryReader, EmptyLineObjectTakesEveryDefault) {
  // An empty object is valid input. Besides the geometry, the reader also fills in z-index,
  // transform, entity type and box, and the checks below cover these too.
  const LineGeometry line = read_line(json::object());
  EXPECT_EQ(line.start, (Vec2{0, 0}));
  EXPECT_EQ(line.end, (Vec2{100, 0}));
  EXPECT_FALSE(line.ctrl1);
  EXPECT_FALSE(line.ctrl2);
  EXPECT_EQ(line.color, opaque_black);
  EXPECT_EQ(line.thickness, 2);
  EXPECT_EQ(line.pattern, 0u);
  EXPECT_EQ(line.arrow, 0u);
  EXPECT_EQ(line.arrow_style, 0u);
  EXPECT_EQ(line.pattern_spacing, 0);
  EXPECT_EQ(z_index(), (core::ZIndex{2, core::ZIndex::normal_layer}));
  EXPECT_EQ(*world.get<core::Transform>(entity), core::Transform{});
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "line");
  // The stored box has to agree with the bounds computed from the geometry that was stored, not
  // merely exist.
  EXPECT_EQ(bounds(), line_bounds(line));
}

TEST_F(GeometryReader, LineValuesTable) {
  struct Case {
    const char* name;
    json component;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*check)(const LineGeometry&);
  };
  // Names are matched with their exact case and numbers must be JSON numbers; anything else gives
  // the default without an error. The spacing has no key in these objects: it follows from pattern
  // and thickness, 12 for dotted at 4 and 48 for dashed at 4.
  const Case cases[] = {
      {"ctrl1Y alone makes a first control point at the start's x", {{"startX", 7}, {"ctrl1Y", 5}},
       [](const LineGeometry& line) {
         // One key of a control point is enough to create it, and the other coordinate comes from
         // the start: startX 7 and ctrl1Y 5 give (7, 5).
         EXPECT_EQ(line.ctrl1, (Vec2{7, 5}));
         EXPECT_FALSE(line.ctrl2);
       }},
      {"ctrl2X null alone makes a second control point on the end", {{"endY", 30}, {"ctrl2X", nullptr}},
       [](const LineGeometry& line) {
         EXPECT_FALSE(line.ctrl1);
         // A key holding null still counts as present. It supplies no number, so x falls back to
         // the end's default of 100, and y comes from endY.
         EXPECT_EQ(line.ctrl2, (Vec2{100, 30}));
       }},
      {"Dashed with a capital is solid", {{"pattern", "Dashed"}},
       [](const LineGeometry& line) { EXPECT_EQ(line.pattern, 0u); }},
      {"a string thickness is the default", {{"thickness", "5"}},
       [](const LineGeometry& line) { EXPECT_EQ(line.thickness, 2); }},
      {"dotted at 4", {{"pattern", "dotted"}, {"thickness", 4}},
       [](const LineGeometry& line) { EXPECT_EQ(line.pattern_spacing, 12); }},
      {"dashed at 4", {{"pattern", "dashed"}, {"thickness", 4}},
       [](const LineGeometry& line) { EXPECT_EQ(line.pattern_spacing, 48); }},
      {"names of every enumeration", {{"pattern", "wavy"}, {"arrow", "both"}, {"arrowStyle", "triangleThin"}},
       [](const LineGeometry& line) {
         // The fields hold the position of a name in its enumeration, so reordering the names
         // would change the meaning of stored geometry.
         EXPECT_EQ(line.pattern, 3u);
         EXPECT_EQ(line.arrow, 3u);
         EXPECT_EQ(line.arrow_style, 5u);
       }},
      {"numbers narrow to floats", {{"startX", 0.1}, {"endX", 1e39}},
       [](const LineGeometry& line) {
         EXPECT_EQ(line.start.x, 0.1f);
         // The largest float is about 3.4e38, so 1e39 cannot be stored and the default end of 100
         // is taken, not infinity.
         EXPECT_EQ(line.end.x, 100) << "beyond the float range counts as no number";
       }},
      {"a colour text", {{"color", "#FF000080"}},
       [](const LineGeometry& line) { EXPECT_EQ(line.color, (utils::Color{1, 0, 0, 128.0f / 255.0f})); }},
  };
  for (const Case& c : cases) {
    // The check functions do not know which case they run for, so the trace adds its name to their
    // failures.
    SCOPED_TRACE(c.name);
    use_fresh_entity();
    c.check(read_line(c.component));
  }
}

TEST_F(GeometryReader, ZIndexTable) {
  struct Case {
    const char* name;
    json component;
    std::int32_t expected;
  };
  // Fractions are cut toward zero and values beyond 32 bits are clamped to the nearest limit. The
  // presence of zIndex decides which key is used, so an unusable zIndex leads to the default of 2
  // and not to z. The lowest value is written as -2147483647 - 1 because 2147483648 does not fit
  // an int.
  const Case cases[] = {
      {"7.9 truncates", {{"zIndex", 7.9}}, 7},
      {"-7.9 truncates toward zero", {{"zIndex", -7.9}}, -7},
      {"1e10 clamps", {{"zIndex", 1e10}}, 2147483647},
      {"-1e10 clamps", {{"zIndex", -1e10}}, -2147483647 - 1},
      {"a large integer clamps", {{"zIndex", 3000000000u}}, 2147483647},
      {"a string zIndex hides z", {{"zIndex", "4"}, {"z", 4}}, 2},
      {"only z", {{"z", 4}}, 4},
      {"neither", json::object(), 2},
  };
  for (const Case& c : cases) {
    // The function reports an absent or unusable value as empty, and the caller supplies the 2.
    // The same table is then run through the polyline reader, which must arrive at the same
    // numbers.
    EXPECT_EQ(read_z_index(c.component).value_or(2), c.expected) << c.name;
    // A world per case keeps the geometry and z-index of the previous case out of the next one.
    core::WorldContext fresh;
    const core::Entity connector = fresh.spawn();
    ASSERT_TRUE(read_polyline_geometry(fresh, connector, c.component)) << c.name;
    EXPECT_EQ(fresh.get<core::ZIndex>(connector)->value, c.expected) << c.name;
  }
}

TEST_F(GeometryReader, ExistingZIndexMovesToTheNormalLayerAndTransformStays) {
  core::Transform moved;
  moved.position = {5, 5};
  // These components are in place before the read. The z-index is replaced as a whole, so 9 on the
  // overlay layer becomes 3 on the normal layer, whereas transform and entity type are filled in
  // only where they are absent.
  ASSERT_TRUE(world.insert_component(entity, moved));
  ASSERT_TRUE(world.insert_component(entity, core::ZIndex{9, core::ZIndex::overlay_layer}));
  ASSERT_TRUE(world.insert_component(entity, core::EntityType{"shape"}));
  (void)read_polyline({{"zIndex", 3}});
  EXPECT_EQ(z_index(), (core::ZIndex{3, core::ZIndex::normal_layer}));
  EXPECT_EQ(*world.get<core::Transform>(entity), moved);
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "shape") << "an entity type is never replaced";
}

TEST_F(GeometryReader, EmptyPolylineObjectTakesEveryDefault) {
  const PolylineGeometry polyline = read_polyline(json::object());
  // Without a points list the two default ends become the points.
  EXPECT_EQ(polyline.points, (std::vector<Vec2>{{0, 0}, {100, 0}}));
  EXPECT_FALSE(polyline.handles);
  EXPECT_FALSE(polyline.fill_color);
  EXPECT_EQ(polyline.color, opaque_black);
  EXPECT_EQ(polyline.thickness, 2);
  EXPECT_EQ(polyline.joint, LineJoint::Sharp);
  EXPECT_FALSE(polyline.auto_smooth || polyline.orthogonal || polyline.closed || polyline.round_caps);
  EXPECT_EQ(z_index(), (core::ZIndex{2, core::ZIndex::normal_layer}));
  EXPECT_EQ(bounds(), polyline_bounds(polyline));
}

TEST_F(GeometryReader, PolylinePointsTable) {
  struct Case {
    const char* name;
    json component;
    std::vector<Vec2> points;
    bool orthogonal;
  };
  // An elbow style builds three points from the ends, whose default here is (100, 100) and not the
  // (100, 0) of a plain polyline. In the mixed list, [1, 2] is read as a pair, {"x": 3} gets y =
  // 0, [4] and 7 are skipped, and [5, null, 9] becomes (5, 0), with the null read as 0 and the
  // third number ignored. An empty list is kept as no points, while a value that is no list falls
  // back to the ends.
  const Case cases[] = {
      {"elbowV turns at the start's x", {{"style", "elbowV"}}, {{0, 0}, {0, 100}, {100, 100}}, true},
      {"elbow turns at the end's x, whatever points and orthogonal say",
       {{"style", "elbow"}, {"orthogonal", false}, {"points", {{1, 1}, {2, 2}}}},
       {{0, 0}, {100, 0}, {100, 100}},
       true},
      {"elbowH from given ends", {{"style", "elbowH"}, {"startX", 10}, {"startY", 20}, {"endX", 30}, {"endY", 40}},
       {{10, 20}, {30, 20}, {30, 40}},
       true},
      {"mixed elements", {{"points", json::parse(R"([[1, 2], {"x": 3}, [4], 7, [5, null, 9]])")}},
       {{1, 2}, {3, 0}, {5, 0}},
       false},
      {"an unknown style reads points", {{"style", "Elbow"}, {"points", {{1, 2}}}, {"orthogonal", true}},
       {{1, 2}},
       true},
      {"an empty list has no points", {{"points", json::array()}}, {}, false},
      {"points not a list falls back to the ends", {{"points", "many"}, {"endX", 50}, {"orthogonal", "yes"}},
       {{0, 0}, {50, 0}},
       false},
  };
  for (const Case& c : cases) {
    use_fresh_entity();
    const PolylineGeometry polyline = read_polyline(c.component);
    EXPECT_EQ(polyline.points, c.points) << c.name;
    // An elbow style sets the flag itself, even against an explicit false. With other styles it
    // takes a JSON true; the text "yes" leaves it off.
    EXPECT_EQ(polyline.orthogonal, c.orthogonal) << c.name;
  }
}

TEST_F(GeometryReader, PolylineHandlesTable) {
  const json three_points = {{0, 0}, {10, 0}, {20, 0}};
  struct Case {
    const char* name;
    json handles;
    // No handles at all and a list of empty handles are different results: the first is nullopt,
    // the second has one empty entry per point.
    std::optional<std::vector<PolylineHandle>> expected;
  };
  // The stored list is fitted to the three points, padded when shorter and cut when longer: of
  // four entries the last, {"in": [1, 1]}, is lost. An offset must be an array, from which the
  // first two numbers are taken, so [3, 4, 5] gives (3, 4).
  const Case cases[] = {
      {"one entry pads to one per point", json::parse(R"([{"in": [1, 2]}])"),
       std::vector<PolylineHandle>{{Vec2{1, 2}, std::nullopt}, {}, {}}},
      {"an object offset is no offset", json::parse(R"([{"in": {"x": 1, "y": 2}}])"),
       std::vector<PolylineHandle>(3)},
      {"an empty list is none", json::array(), std::nullopt},
      {"not a list is none", json::object(), std::nullopt},
      {"non-objects stay empty and extras are cut",
       json::parse(R"([7, {"out": [3, 4, 5]}, null, {"in": [1, 1]}])"),
       std::vector<PolylineHandle>{{}, {std::nullopt, Vec2{3, 4}}, {}}},
  };
  for (const Case& c : cases) {
    use_fresh_entity();
    const PolylineGeometry polyline = read_polyline({{"points", three_points}, {"handles", c.handles}});
    EXPECT_EQ(polyline.handles, c.expected) << c.name;
  }
}

TEST_F(GeometryReader, FillAndFlags) {
  // A null or unreadable fill means no fill, unlike a null or unreadable color, which makes the
  // whole read fail.
  EXPECT_FALSE(read_polyline({{"fill", nullptr}}).fill_color) << "null fill";
  use_fresh_entity();
  EXPECT_FALSE(read_polyline({{"fill", "#GG0000"}}).fill_color) << "an unparsable fill is dropped without error";
  use_fresh_entity();
  EXPECT_EQ(read_polyline({{"fill", "#FF0000"}}).fill_color, (utils::Color{1, 0, 0, 1}));
  use_fresh_entity();
  const PolylineGeometry flagged = read_polyline(
      {{"autoSmooth", true}, {"closed", true}, {"roundCaps", true}, {"joint", "rounded"}, {"arrow", "start"}});
  EXPECT_TRUE(flagged.auto_smooth && flagged.closed && flagged.round_caps);
  EXPECT_EQ(flagged.joint, LineJoint::Rounded);
  EXPECT_EQ(flagged.arrow, 2);
  use_fresh_entity();
  // Flags accept JSON booleans only, so the number 1 and the text "true" leave them off. The joint
  // name is case-sensitive as well.
  const PolylineGeometry unflagged = read_polyline({{"autoSmooth", 1}, {"closed", "true"}, {"joint", "Rounded"}});
  EXPECT_FALSE(unflagged.auto_smooth || unflagged.closed);
  EXPECT_EQ(unflagged.joint, LineJoint::Sharp);
}

TEST_F(GeometryReader, RefusedColourLeavesTheEntityAsItWas) {
  ASSERT_TRUE(read_polyline_geometry(world, entity, {{"points", {{0, 0}, {10, 10}}}, {"zIndex", 6}}));
  // Of another kind, so that both readers go past the check that leaves a connector's geometry alone.
  ASSERT_TRUE(world.insert_component(entity, core::EntityType{"frame"}));
  // A moved transform and a binding are added so that a refused read which reset or removed them
  // would be noticed below.
  core::Transform moved;
  moved.position = {5, 5};
  ASSERT_TRUE(world.insert_component(entity, moved));
  ASSERT_TRUE(world.insert_component(entity, LineBinding{}));
  const PolylineGeometry polyline = *world.get<PolylineGeometry>(entity);
  const core::Rect box = bounds();
  // The setup has recorded changes of its own. Without clearing them, the last check could not
  // tell what the readers did.
  world.changes.clear();

  // A color that is left out means black, but one that is present with the wrong type is an error,
  // and null counts as present.
  for (const json& color : {json(nullptr), json(true), json::array({1, 2})}) {
    const auto as_line = read_line_geometry(world, entity, {{"color", color}});
    ASSERT_FALSE(as_line);
    EXPECT_EQ(as_line.error(), "Invalid color format");
  }
  const auto as_polyline = read_polyline_geometry(world, entity, {{"color", "#12"}});
  ASSERT_FALSE(as_polyline);
  // For a string the parser's message is passed on unchanged, so the expected text is taken from
  // the parser itself.
  EXPECT_EQ(as_polyline.error(), utils::parse_color(json("#12")).error()) << "the parser's own text";

  // The color has to be checked before the first component is written. If it were checked later, a
  // refused read would leave the entity half changed, with a new box or z-index but its old
  // geometry.
  EXPECT_EQ(*world.get<PolylineGeometry>(entity), polyline);
  EXPECT_FALSE(world.get<LineGeometry>(entity));
  EXPECT_EQ(bounds(), box);
  EXPECT_EQ(*world.get<core::Transform>(entity), moved);
  EXPECT_EQ(z_index().value, 6);
  EXPECT_TRUE(world.get<LineBinding>(entity));
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(GeometryReader, EachKindReplacesTheOtherOnAnEntityOfAnotherKind) {
  // With the type "line" the second read would be skipped, because the entity would already hold a
  // geometry.
  ASSERT_TRUE(world.insert_component(entity, core::EntityType{"frame"}));
  (void)read_line({{"endX", 50}});
  const PolylineGeometry polyline = read_polyline({{"points", {{0, 0}, {5, 5}, {9, 0}}}});
  // An entity holds one kind of geometry at a time: storing the polyline removes the line, and the
  // box is computed anew. The read after this one checks the opposite direction.
  EXPECT_FALSE(world.get<LineGeometry>(entity));
  EXPECT_EQ(bounds(), polyline_bounds(polyline));
  const LineGeometry line = read_line({{"endX", 50}});
  EXPECT_FALSE(world.get<PolylineGeometry>(entity));
  EXPECT_EQ(bounds(), line_bounds(line));
}

TEST_F(GeometryReader, LineKindWithAGeometryIsLeftAlone) {
  const PolylineGeometry polyline = read_polyline({{"points", {{0, 0}, {5, 5}}}});
  ASSERT_EQ(world.get<core::EntityType>(entity)->name, "line");
  world.changes.clear();
  // A null color would be refused if it were looked at. Success here shows that the check for an
  // existing geometry comes first and ends the read without an error.
  EXPECT_TRUE(read_line_geometry(world, entity, {{"color", nullptr}}));
  // The new points are valid, yet they must not be stored, even though the call reports success.
  EXPECT_TRUE(read_polyline_geometry(world, entity, {{"points", {{9, 9}, {1, 1}}}}));
  EXPECT_EQ(*world.get<PolylineGeometry>(entity), polyline);
  EXPECT_FALSE(world.get<LineGeometry>(entity));
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(GeometryReader, NoSelectionPolylineStoresNothingAndLosesItsLine) {
  ASSERT_TRUE(world.insert_component(entity, LineGeometry{}));
  // This marker ends a polyline read early. The null color below is not reported, so the marker is
  // handled before the color, and the sole effect is that the line geometry is removed.
  ASSERT_TRUE(world.insert_component(entity, LineElementNoSelection{}));
  EXPECT_TRUE(read_polyline_geometry(world, entity, {{"points", {{0, 0}, {5, 5}}}, {"color", nullptr}}));
  EXPECT_FALSE(world.get<LineGeometry>(entity));
  EXPECT_FALSE(world.get<PolylineGeometry>(entity));
  EXPECT_FALSE(world.get<core::BoundingBox>(entity));
  // Z-index and entity type are among the parts a normal read fills in, so their absence shows
  // that the read stopped before them.
  EXPECT_FALSE(world.get<core::ZIndex>(entity));
  EXPECT_FALSE(world.get<core::EntityType>(entity));
}

TEST_F(GeometryReader, GoneEntityReportsTheStoreError) {
  (void)world.despawn(entity);
  // The handle outlives its entity, so the failure comes from the store when the geometry is
  // inserted. The reader puts its own words in front of the store's text, and these name the kind
  // of geometry.
  const std::string store_error = to_string(core::WorldError::entity_not_found(entity));
  const auto line = read_line_geometry(world, entity, json::object());
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error(), "Failed to insert line geometry: " + store_error);
  const auto polyline = read_polyline_geometry(world, entity, json::object());
  ASSERT_FALSE(polyline);
  EXPECT_EQ(polyline.error(), "Failed to insert polyline geometry: " + store_error);
}

TEST(ColorToHex, RoundsHalfAwayClampsAndDropsAlpha) {
  struct Case {
    utils::Color color;
    const char* expected;
  };
  // Channels are clamped to 0 to 1, multiplied by 255 and rounded: 0.5 gives 127.5, rounded up to
  // 128 or 80 in hex, and 0.25 gives 63.75, rounded to 64 or 40. NaN is written as 00. A channel
  // of 10 needs its leading zero, 0A, to keep the text at six digits.
  const Case cases[] = {
      {{1, 0.5f, 0, 1}, "#FF8000"},
      {{0.5f, 0.5f, 0.5f, 0.2f}, "#808080"},
      {{2, -1, 0.25f, 1}, "#FF0040"},
      {{std::numeric_limits<float>::quiet_NaN(), 1, 1, 1}, "#00FFFF"},
      {{10.0f / 255, 171.0f / 255, 1, 1}, "#0AABFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_to_hex(c.color), c.expected);
}

TEST(WriteGeometry, NormalisesWhatWasRead) {
  core::WorldContext world;
  const core::Entity entity = world.spawn();
  // This input mixes elbow ends, values equal to their defaults, the short key z, a handle list
  // that is too short, colors with alpha and an unknown key, so that the output shows what becomes
  // of them.
  const json read = {{"type", "line.element.polyline"},
                     {"style", "elbow"},
                     {"startX", 0},
                     {"startY", 0},
                     {"endX", 10},
                     {"endY", 20},
                     {"color", "#ff8000cc"},
                     {"fill", "#00FF0080"},
                     {"pattern", "solid"},
                     {"arrow", "none"},
                     {"arrowStyle", "triangle"},
                     {"joint", "sharp"},
                     {"autoSmooth", false},
                     {"handles", json::parse(R"([{}, {"out": [1.5, 2]}])")},
                     {"thickness", 0.1},
                     {"z", 4},
                     {"unknown", 1}};
  ASSERT_TRUE(read_polyline_geometry(world, entity, read));
  const ConnectorPolyline stored{*world.get<PolylineGeometry>(entity), world.get<core::ZIndex>(entity)->value};
  // The elbow comes back as its three points with orthogonal set, the handles are padded to three,
  // z becomes zIndex, and defaults, alpha and the unknown key are gone. Comparing text also fixes
  // the key order, which nlohmann::json keeps sorted by name. The long thickness is the float
  // nearest 0.1 printed as a double.
  EXPECT_EQ(write_polyline_geometry(stored, "line.element.polyline").dump(),
            R"({"color":"#FF8000","fill":"#00FF00","handles":[{},{"out":[1.5,2.0]},{}],"orthogonal":true,)"
            R"("points":[[0.0,0.0],[10.0,0.0],[10.0,20.0]],"thickness":0.10000000149011612,)"
            R"("type":"line.element.polyline","zIndex":4})");

  core::WorldContext objects_world;
  const core::Entity objects = objects_world.spawn();
  ASSERT_TRUE(read_polyline_geometry(objects_world, objects,
                                     json::parse(R"({"points": [{"x": 1, "y": 2}, {"y": 3}], "closed": true})")));
  // Points given as objects are written as pairs, with 0 for the absent x. An empty z-index leaves
  // its key out instead of writing the default of 2.
  const json written = write_polyline_geometry({*objects_world.get<PolylineGeometry>(objects), std::nullopt}, "t");
  EXPECT_EQ(written["points"], json::parse("[[1.0, 2.0], [0.0, 3.0]]"));
  EXPECT_EQ(written["closed"], true);
  EXPECT_FALSE(written.contains("zIndex"));
}

TEST(WriteGeometry, LineKeysAndNonFiniteNumbers) {
  LineGeometry line;
  line.start = {1, 2};
  // JSON has no infinity, so the writer has to put null for this number.
  line.end = {std::numeric_limits<float>::infinity(), 4};
  line.ctrl2 = Vec2{5, 6};
  line.color = {0, 0, 1, 0.5f};
  line.thickness = 3;
  line.pattern = 1;
  line.arrow = 2;
  // There is no ctrl1, so its two keys are absent. The alpha of 0.5 is dropped from the color.
  EXPECT_EQ(write_line_geometry({line, -3}, "line.element.geometry"),
            json({{"type", "line.element.geometry"},
                  {"startX", 1.0},
                  {"startY", 2.0},
                  {"endX", nullptr},
                  {"endY", 4.0},
                  {"ctrl2X", 5.0},
                  {"ctrl2Y", 6.0},
                  {"color", "#0000FF"},
                  {"thickness", 3.0},
                  {"pattern", "dashed"},
                  {"arrow", "start"},
                  {"zIndex", -3}}));
  // Without a type argument both kinds are written as "line", so the type text alone does not tell
  // a line from a polyline.
  EXPECT_EQ(write_connector_geometry(ConnectorLine{line, std::nullopt})["type"], "line");
  EXPECT_EQ(write_connector_geometry(ConnectorPolyline{})["type"], "line");
}

TEST(WriteGeometry, WrittenConnectorsReadBackExactly) {
  LineGeometry line;
  line.start = {0.1f, -7.25f};
  line.end = {1e7f, 3.3333333f};
  line.ctrl1 = Vec2{-2.5f, 1e-8f};
  // The hex text holds 8 bits per channel and no alpha, so the colors in this test use multiples
  // of 1/255 and an alpha of 1. Other values would come back rounded.
  line.color = {51.0f / 255, 1, 0, 1};
  line.thickness = 1.7f;
  line.pattern = 2;
  line.arrow = 3;
  line.arrow_style = 4;
  // The reader works out the spacing from pattern and thickness, so the expected geometry needs
  // the same calculation for the comparison to hold.
  line.pattern_spacing = core::pattern_spacing_for(line.pattern, line.thickness);

  PolylineGeometry polyline;
  polyline.points = {{0.3f, 0.7f}, {-100.125f, 5}, {42, 1e-3f}};
  // One handle per point, because the reader pads or cuts the list to that number and a different
  // count would not come back equal.
  polyline.handles = std::vector<PolylineHandle>{{Vec2{1, 2}, std::nullopt}, {}, {Vec2{0.1f, 0.2f}, Vec2{3, 4}}};
  polyline.color = {0, 128.0f / 255, 1, 1};
  polyline.fill_color = utils::Color{1, 1, 0, 1};
  polyline.pattern = 1;
  polyline.arrow = 1;
  polyline.arrow_style = 5;
  polyline.thickness = 4.5f;
  polyline.auto_smooth = true;
  polyline.joint = LineJoint::Rounded;
  polyline.orthogonal = true;
  polyline.closed = true;
  polyline.round_caps = true;
  polyline.dash_spacing = core::pattern_spacing_for(polyline.pattern, polyline.thickness);

  core::WorldContext world;
  const core::Entity line_entity = world.spawn();
  const core::Entity polyline_entity = world.spawn();
  const json line_text = write_connector_geometry(ConnectorLine{line, 11});
  const json polyline_text = write_connector_geometry(ConnectorPolyline{polyline, std::nullopt});
  // Going through dump and parse tests the text itself: floats are widened to doubles, printed,
  // parsed and narrowed, and must end up as exactly the same floats, from 1e-8 to 1e7.
  ASSERT_TRUE(read_line_geometry(world, line_entity, json::parse(line_text.dump())));
  ASSERT_TRUE(read_polyline_geometry(world, polyline_entity, json::parse(polyline_text.dump())));
  EXPECT_EQ(*world.get<LineGeometry>(line_entity), line);
  EXPECT_EQ(world.get<core::ZIndex>(line_entity)->value, 11);
  EXPECT_EQ(*world.get<PolylineGeometry>(polyline_entity), polyline);
  EXPECT_EQ(world.get<core::ZIndex>(polyline_entity)->value, 2) << "a missing z-index comes back as 2";
}

}  // namespace
}  // namespace quillmere::plugins::line_element
