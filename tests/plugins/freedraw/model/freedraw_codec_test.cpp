// The "freedraw.stroke" codec: points, colour forms, stacking, placement, and failures that change nothing.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "plugins/freedraw/freedraw_world.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;
using nlohmann::json;
using utils::Color;

// Three points are the fewest the codec accepts, so the cases built on this list can fail or vary
// only through the keys added to it.
constexpr const char* triangle_points = R"([[0, 0], [10, 0], [10, 10]])";

// The extra text is spliced in just before the closing brace, so it must be empty or begin with a
// comma, as in `, "z": 3`. Anything else is malformed JSON, and json::parse throws.
json stroke_with(const std::string& extra) {
  return json::parse(std::string(R"({"type": "freedraw.stroke", "points": )") + triangle_points + extra + "}");
}

class FreedrawCodec : public testing::FreedrawWorld {};

TEST_F(FreedrawCodec, ATriangleWithoutColourIsABlackUnmovedStroke) {
  const core::Entity stroke = create(stroke_with(""));
  EXPECT_EQ(geometry_of(stroke).points, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(geometry_of(stroke).color, (Color{0, 0, 0, 1}));
  // The box spans the bare points, with no allowance for stroke width or placement.
  EXPECT_EQ(*world.get<core::BoundingBox>(stroke), (core::BoundingBox{{0, 0}, {10, 10}}));
  EXPECT_EQ(world.get<core::EntityType>(stroke)->name, "freedraw");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(stroke));
  EXPECT_EQ(*world.get<core::Transform>(stroke), core::Transform{});
  EXPECT_EQ(*world.get<core::ZIndex>(stroke), (core::ZIndex{0, core::ZIndex::normal_layer}));
}

TEST_F(FreedrawCodec, FailuresNameTheirCauseAndChangeNothing) {
  struct Case {
    const char* name;
    const char* object;
    const char* error;
  };
  // In the first case [1] and "x" give no point, so at most [0, 0] and [10, 0, 5] remain, still
  // one short of three. The colour cases carry three good points, which leaves the colour as the
  // sole cause.
  const Case cases[] = {
      {"unreadable items are skipped", R"({"points": [[0, 0], [1], "x", [10, 0, 5]]})",
       "freedraw.stroke requires at least 3 points"},
      {"no points", R"({"color": "#ff0000"})", "freedraw.stroke requires at least 3 points"},
      {"points not a list", R"({"points": {"a": [0, 0]}})", "freedraw.stroke requires at least 3 points"},
      {"a lone #", R"({"points": [[0, 0], [1, 0], [1, 1]], "color": "#"})", "Invalid hex color"},
      {"not hexadecimal", R"({"points": [[0, 0], [1, 0], [1, 1]], "color": "#zz"})", "Invalid hex color"},
      {"nine digits", R"({"points": [[0, 0], [1, 0], [1, 1]], "color": "#123456789"})", "Invalid hex color"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh entity, so a component found afterwards can only come from the failed
    // create of that case.
    const core::Entity entity = world.spawn();
    EXPECT_EQ(error_of(codec().create(world, entity, json::parse(c.object))), c.error) << c.name;
    EXPECT_FALSE(world.world.has<freedraw::FreedrawGeometry>(entity)) << c.name;
    EXPECT_FALSE(world.world.has<core::BoundingBox>(entity)) << c.name;
    EXPECT_FALSE(world.world.has<core::EntityType>(entity)) << c.name;
  }
  // The object itself is valid here, so the error has to come from inserting into a despawned
  // entity.
  const core::Entity gone = world.spawn();
  (void)world.despawn(gone);
  const std::string error = error_of(codec().create(world, gone, stroke_with("")));
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(error.rfind("Failed to insert freedraw geometry: ", 0), 0u) << error;
}

TEST_F(FreedrawCodec, ColourTextsObjectsAndArrays) {
  struct Case {
    const char* name;
    const char* color;
    Color expected;
  };
  // Hex text is read as one number whose low three bytes are red, green and blue. "#abc" is
  // 0x000abc, giving 0, 0x0a = 10 and 0xbc = 188 rather than the doubled digits of CSS. In
  // "#80ff8000" the byte 0x80 is dropped, not used as alpha, leaving ff, 80, 00. In objects and
  // arrays a missing or non-numeric channel becomes 0, a missing alpha becomes 1, and values above
  // 1 are kept.
  const Case cases[] = {
      {"six digits", R"("#ff0000")", {1, 0, 0, 1}},
      {"every leading # is dropped", R"("##ff0000")", {1, 0, 0, 1}},
      {"two digits are blue", R"("ff")", {0, 0, 1, 1}},
      {"three digits are one number", R"("#abc")", {0, 10.0f / 255, 188.0f / 255, 1}},
      {"eight digits lose the top byte", R"("#80ff8000")", {1, 128.0f / 255, 0, 1}},
      {"an object with r alone", R"({"r": 0.5})", {0.5f, 0, 0, 1}},
      {"an object is taken unscaled", R"({"r": 2, "g": "x", "b": 0.25, "a": 0.5})", {2, 0, 0.25f, 0.5f}},
      {"a short array", R"([1, 0.5])", {1, 0.5f, 0, 1}},
      {"an array's non-numbers", R"([0.2, null, "x", false])", {0.2f, 0, 0, 1}},
      {"true", "true", {0, 0, 0, 1}},
      {"null", "null", {0, 0, 0, 1}},
      {"a number", "16711680", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const core::Entity stroke = create(stroke_with(std::string(R"(, "color": )") + c.color));
    EXPECT_EQ(geometry_of(stroke).color, c.expected) << c.name;
  }
}

TEST_F(FreedrawCodec, StackingComesFromZIndexElseZ) {
  struct Case {
    const char* name;
    const char* keys;
    std::int32_t expected;
  };
  // The value is cut toward zero and held within the 32-bit range, since converting an
  // out-of-range double to an integer is undefined in C++. The lowest value is written as
  // -2147483647 - 1 because 2147483648 does not fit an int. The mere presence of zIndex decides: a
  // text there gives 0, and the z of 3 beside it is ignored.
  const Case cases[] = {
      {"7.9 truncates", R"(, "zIndex": 7.9)", 7},
      {"-7.9 truncates toward zero", R"(, "zIndex": -7.9)", -7},
      {"1e12 clamps", R"(, "zIndex": 1e12)", 2147483647},
      {"-1e12 clamps", R"(, "zIndex": -1e12)", -2147483647 - 1},
      {"a text zIndex hides z", R"(, "zIndex": "5", "z": 3)", 0},
      {"z alone", R"(, "z": 3)", 3},
      {"neither", "", 0},
  };
  for (const Case& c : cases) {
    const core::Entity stroke = create(stroke_with(c.keys));
    EXPECT_EQ(*world.get<core::ZIndex>(stroke), (core::ZIndex{c.expected, core::ZIndex::normal_layer})) << c.name;
  }
}

TEST_F(FreedrawCodec, AnUnmovedStrokeSavesColourPointsAndTypeOnly) {
  // The colour goes in as an object and comes out as an array, while the zIndex of 4 is left out
  // of the saved object.
  const core::Entity stroke = create(stroke_with(R"(, "color": {"r": 0.1, "g": 0.5, "b": 1, "a": 0.3}, "zIndex": 4)"));
  const json saved_object = saved(stroke);
  // Channels are stored as 32-bit floats and written as doubles, so 0.1 appears as
  // 0.10000000149011612.
  EXPECT_EQ(saved_object, json::parse(R"({"type": "freedraw.stroke", "points": [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0]],
      "color": [0.10000000149011612, 0.5, 1.0, 0.30000001192092896]})"));
  // Narrowing the long decimals gives the same floats again, so the geometry compares equal
  // although the written digits differ from the first input.
  const core::Entity again = create(saved_object);
  EXPECT_EQ(geometry_of(again), geometry_of(stroke));
}

TEST_F(FreedrawCodec, AMovedStrokeSavesItsPlacementAndReadsItBack) {
  const core::Entity stroke = create(stroke_with(""));
  // The braces hold position, scale and rotation in that order, then a fourth value that stays 0.
  // This replaces the default transform that create gave the stroke.
  ASSERT_TRUE(world.insert_component(stroke, core::Transform{{100, 50}, {2, 2}, 0.5f, 0}));
  const json saved_object = saved(stroke);
  EXPECT_EQ(saved_object["position"], json::parse("[100.0, 50.0]"));
  EXPECT_EQ(saved_object["scale"], json::parse("[2.0, 2.0]"));
  EXPECT_EQ(saved_object["rotation"], json(static_cast<double>(0.5f)));
  const core::Entity copy = create(saved_object);
  EXPECT_EQ(*world.get<core::Transform>(copy), (core::Transform{{100, 50}, {2, 2}, 0.5f, 0}));
}

TEST_F(FreedrawCodec, OffsetOfAnUnmovedObjectChangesNothing) {
  const core::Entity stroke = create(stroke_with(""));
  json object = saved(stroke);
  const json before = object;
  // An unmoved stroke saves no position. The offset must neither add one nor shift the points
  // instead.
  codec().offset_position(object, 10.0f, -5.0f);
  EXPECT_EQ(object, before);
}

TEST_F(FreedrawCodec, UpdateKeepsPlacementAndStackingUnlessTheObjectCarriesThem) {
  const core::Entity stroke = create(stroke_with(R"(, "zIndex": 6)"));
  // The transform is set on the entity directly, so the objects passed to replace below know
  // nothing of the move.
  ASSERT_TRUE(world.insert_component(stroke, core::Transform{{100, 50}, {1, 1}, 0, 0}));
  json recoloured = stroke_with(R"(, "color": "#00ff00")");
  recoloured["points"] = json::parse("[[0, 0], [20, 0], [20, 20]]");
  ASSERT_TRUE(codec().replace(world, stroke, recoloured));
  EXPECT_EQ(geometry_of(stroke).color, (Color{0, 1, 0, 1}));
  // The box follows the new points, from (10, 10) to (20, 20) at its far corner, even though the
  // placement stays.
  EXPECT_EQ(*world.get<core::BoundingBox>(stroke), (core::BoundingBox{{0, 0}, {20, 20}}));
  EXPECT_EQ(world.get<core::Transform>(stroke)->position, (Vec2{100, 50}));
  EXPECT_EQ(world.get<core::ZIndex>(stroke)->value, 6);

  // Now the object does carry placement and stacking, and they win over the stored values. A
  // position without rotation or scale is enough, and z counts because zIndex is absent.
  ASSERT_TRUE(codec().replace(world, stroke, stroke_with(R"(, "position": [3, 4], "z": 2)")));
  EXPECT_EQ(world.get<core::Transform>(stroke)->position, (Vec2{3, 4}));
  EXPECT_EQ(world.get<core::ZIndex>(stroke)->value, 2);
}

TEST_F(FreedrawCodec, AFailingUpdateKeepsTheStrokeAsItWas) {
  const core::Entity stroke = create(stroke_with(R"(, "color": "#ff0000")"));
  // geometry_of returns a copy, so the later comparison is with the old state and not with the
  // live component.
  const freedraw::FreedrawGeometry before = geometry_of(stroke);
  const json two_points = json::parse(R"({"type": "freedraw.stroke", "points": [[0, 0], [5, 5]]})");
  EXPECT_EQ(error_of(codec().replace(world, stroke, two_points)), "freedraw.stroke requires at least 3 points");
  // The points are valid here and the colour is not, so the colour has to be checked before any
  // geometry is written.
  EXPECT_EQ(error_of(codec().replace(world, stroke, stroke_with(R"(, "color": "#zz")"))), "Invalid hex color");
  EXPECT_EQ(geometry_of(stroke), before);
  EXPECT_TRUE(world.world.has<core::BoundingBox>(stroke));
  EXPECT_TRUE(world.world.has<core::Transform>(stroke));
  EXPECT_TRUE(world.world.has<core::ZIndex>(stroke));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(stroke));
}

TEST_F(FreedrawCodec, RemoveLeavesOnlyTheKind) {
  const core::Entity stroke = create(stroke_with(""));
  // Removing the stroke takes the components that create added along with the geometry; the entity
  // type is the one that stays behind.
  ASSERT_TRUE(codec().remove(world, stroke));
  EXPECT_FALSE(codec().serialize(world, stroke).has_value());
  EXPECT_FALSE(world.world.has<core::BoundingBox>(stroke));
  EXPECT_FALSE(world.world.has<core::Transform>(stroke));
  EXPECT_FALSE(world.world.has<core::ZIndex>(stroke));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(stroke));
  EXPECT_EQ(world.get<core::EntityType>(stroke)->name, "freedraw");
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
