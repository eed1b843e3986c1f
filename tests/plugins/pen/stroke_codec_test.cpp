// The pen stroke's codec: reading every key with its defaults, the element's other components, saving,
// paste offsets and failures.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pen_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/ecs/world_error.hpp"
#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::plugins::pen {
namespace {

using core::Entity;
using core::StrokeHandle;
using core::Transform;
using core::Vec2;
using nlohmann::json;

// Helpers for driving the codec against a real world. `transform_of` and `z_of` dereference
// without a check, so call them only on entities that still have those components.
class PenCodec : public testing::PenWorld {
 protected:
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }
  core::ZIndex z_of(Entity entity) const { return *world.get<core::ZIndex>(entity); }
  // An update goes through the codec's `replace`, which differs from `create` on entities that
  // already have a placement or a stacking value.
  core::ComponentResult update(Entity entity, const json& component) {
    return codec().replace(world, entity, component);
  }
  // Returns the handle of an entity that has already been despawned, for the paths where the world
  // no longer knows the entity.
  Entity dead_entity() {
    const Entity entity = world.spawn();
    (void)world.despawn(entity);
    return entity;
  }
};

// No key is required. Even an empty object yields the full set of components: geometry, box, kind,
// placement, stacking and marker.
TEST_F(PenCodec, EmptyObjectMakesADefaultPen) {
  const Entity pen = create("{}");
  const pen::PenGeometry geometry = geometry_of(pen);
  EXPECT_TRUE(geometry.points.empty());
  EXPECT_FALSE(geometry.handles.has_value());
  EXPECT_EQ(geometry.color, (utils::Color{0, 0, 0, 1}));
  EXPECT_EQ(geometry.thickness, 2.0f);
  // Without points the box stays at its default and is not widened by half the default thickness,
  // so an empty stroke takes up no area.
  EXPECT_EQ(*world.get<core::BoundingBox>(pen), core::BoundingBox{});
  EXPECT_EQ(world.get<core::EntityType>(pen)->name, "pen");
  EXPECT_EQ(transform_of(pen), Transform{});
  EXPECT_EQ(z_of(pen), (core::ZIndex{100, core::ZIndex::normal_layer}));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(pen));
}

TEST_F(PenCodec, ReadsEachKeyWithItsDefault) {
  struct Case {
    const char* name;
    const char* component;
    // Items that don't start with two numbers are dropped and the rest close up, while extra
    // numbers are ignored: `[4, 5, 6]` is read as (4, 5).
    std::vector<Vec2> points;
    // Here nothing is dropped: an unusable item becomes an empty handle. Handles belong to points
    // by index, so leaving one out would shift all later ones onto the wrong point. An absent list
    // and an empty list are different values.
    std::optional<std::vector<StrokeHandle>> handles;
    // Within an array, a missing or unreadable red, green or blue becomes 0, a missing alpha
    // becomes 1, and items after the fourth are ignored. Anything that is not an array gives the
    // default black.
    utils::Color color{0, 0, 0, 1};
    // 1e39 is a valid JSON number but exceeds the largest float, about 3.4e38. It is treated like
    // text and gives the default instead of infinity.
    float thickness = 2.0f;
    // Fractions are cut toward zero and values outside the 32-bit range stop at its ends. `zIndex`
    // takes precedence as soon as it is present: when it is text, the result is the default 100
    // and `z` is not consulted.
    std::int32_t z = 100;
  };
  // A row may stop early, since the members it leaves out keep the defaults given in `Case`. The
  // lowest stacking value is written as a subtraction because 2147483648 does not fit in an int
  // before the minus is applied.
  const std::vector<Case> cases = {
      {"points keep only pairs of numbers", R"({"points": [[1, 2], [3], "a", [4, 5, 6], [7, "b"]]})",
       {{1, 2}, {4, 5}}, std::nullopt},
      {"points that are no array", R"({"points": {"0": [1, 2]}})", {}, std::nullopt},
      {"every handle item gives a handle", R"({"handles": [5, {"in": [1, 1]}, {"out": [2]}]})", {},
       std::vector<StrokeHandle>{{}, {Vec2{1, 1}, std::nullopt}, {}}},
      {"an empty handle list is a list", R"({"handles": []})", {}, std::vector<StrokeHandle>{}},
      {"null handles are absent", R"({"handles": null})", {}, std::nullopt},
      {"short colour array", R"({"color": [0.5]})", {}, std::nullopt, {0.5f, 0, 0, 1}},
      {"colour items that are no number", R"({"color": ["1", 0.25, null, 0.5, 9]})", {}, std::nullopt,
       {0, 0.25f, 0, 0.5f}},
      {"colour text", R"({"color": "#ff0000"})", {}, std::nullopt, {0, 0, 0, 1}},
      {"colour object is no pen notation", R"({"color": {"r": 1}})", {}, std::nullopt, {0, 0, 0, 1}},
      {"thickness text", R"({"thickness": "5"})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f},
      {"thickness beyond f32", R"({"thickness": 1e39})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f},
      {"fraction stacking truncates", R"({"zIndex": 7.9})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f, 7},
      {"negative fraction truncates toward zero", R"({"zIndex": -7.9})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f, -7},
      {"huge stacking clamps", R"({"zIndex": 1e12})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f, 2147483647},
      {"hugely negative stacking clamps", R"({"zIndex": -1e12})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f,
       -2147483647 - 1},
      {"text zIndex hides z", R"({"zIndex": "7", "z": 3})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f, 100},
      {"z alone", R"({"z": 3})", {}, std::nullopt, {0, 0, 0, 1}, 2.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity pen = create(c.component);
    const pen::PenGeometry geometry = geometry_of(pen);
    EXPECT_EQ(geometry.points, c.points);
    EXPECT_EQ(geometry.handles, c.handles);
    EXPECT_EQ(geometry.color, c.color);
    EXPECT_EQ(geometry.thickness, c.thickness);
    EXPECT_EQ(z_of(pen).value, c.z);
  }
}

TEST_F(PenCodec, BoundsCoverPointsAndControlPointsWidenedByHalfTheThickness) {
  // Control points are relative to their own point: (2, 6) from the first point, and (10, 0) +
  // (-3, -4) = (7, -4) from the second. Together with the points this spans x 0 to 10 and y -4 to
  // 6, and half the thickness adds 2 on every side.
  const Entity pen = create(
      R"({"points": [[0, 0], [10, 0]], "handles": [{"out": [2, 6]}, {"in": [-3, -4]}, {"in": [90, 90]}],
          "thickness": 4})");
  EXPECT_EQ(*world.get<core::BoundingBox>(pen), (core::BoundingBox{{-2, -6}, {12, 8}}))
      << "the third handle has no point";
}

TEST_F(PenCodec, CreateKeepsAnExistingPlacementKindAndStackingWhileUpdateAppliesTheObjects) {
  const Entity pen = world.spawn();
  // The components already on the entity differ from every value in the object, so each check
  // below shows which of the two won.
  const Transform moved{{5, 6}, {2, 2}, 0.5f, 0};
  (void)world.insert_component(pen, moved);
  (void)world.insert_component(pen, core::ZIndex{9, core::ZIndex::normal_layer});
  (void)world.insert_component(pen, core::EntityType{"other"});
  const json object = json::parse(R"({"position": [100, 200], "scale": [3, 4], "rotation": 1.5, "zIndex": 4})");

  // `create` fills in only what is missing, so an entity that was placed beforehand keeps its
  // place.
  ASSERT_TRUE(codec().create(world, pen, object).has_value());
  EXPECT_EQ(transform_of(pen), moved);
  EXPECT_EQ(z_of(pen).value, 9);
  EXPECT_EQ(world.get<core::EntityType>(pen)->name, "other");

  // `replace` takes placement and stacking from the object. The kind still stays "other", because
  // "pen" is set only on an entity that has no kind.
  ASSERT_TRUE(update(pen, object).has_value());
  EXPECT_EQ(transform_of(pen), (Transform{{100, 200}, {3, 4}, 1.5f, 0}));
  EXPECT_EQ(z_of(pen).value, 4);
  EXPECT_EQ(world.get<core::EntityType>(pen)->name, "other");
}

// Saved objects carry no stacking value, so an update from one (a remote edit, an undo) must not reset it.
TEST_F(PenCodec, UpdateKeepsTheStackingValueUnlessTheObjectNamesOne) {
  const Entity pen = create(R"({"zIndex": 7})");
  ASSERT_TRUE(update(pen, saved(pen)).has_value());
  EXPECT_EQ(z_of(pen), (core::ZIndex{7, core::ZIndex::normal_layer}));
  // `z` works as a second name for the stacking value in updates too, as long as `zIndex` is
  // absent.
  ASSERT_TRUE(update(pen, json::parse(R"({"z": 12})")).has_value());
  EXPECT_EQ(z_of(pen).value, 12);
  ASSERT_TRUE(update(pen, json::parse(R"({"zIndex": "high"})")).has_value());
  EXPECT_EQ(z_of(pen).value, 100) << "a named value that is no number takes the default";
}

TEST_F(PenCodec, SavesEveryKeyAndUpdatingFromItGivesTheSameStroke) {
  const Entity pen = create(
      R"({"points": [[0.1, 2], [3, -4.7]], "handles": [{"out": [1, 1]}, {}], "color": [0.2, 0.4, 0.6, 0.8],
          "thickness": 3.3, "position": [10.5, -2], "rotation": 0.3, "scale": [2, 0.5]})");
  const json written = saved(pen);
  std::vector<std::string> keys;
  // The JSON object iterates its keys in sorted order, so the list can be compared as a whole. It
  // also shows that no stacking key is written.
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"color", "handles", "points", "position", "rotation", "scale",
                                            "thickness", "type"}));
  EXPECT_EQ(written["type"], "pen.element.geometry");
  // Narrowing this double gives back the same float, which is why the exact comparisons after the
  // round trip hold.
  EXPECT_EQ(written["points"][0][0].get<double>(), 0.10000000149011612) << "f32 widened exactly";
  // A missing side is written as null instead of being left out, and an empty handle keeps its
  // place in the list, so handles still line up with their points.
  EXPECT_EQ(written["handles"], json::parse(R"([{"in": null, "out": [1.0, 1.0]}, {"in": null, "out": null}])"));

  const pen::PenGeometry before = geometry_of(pen);
  const Transform placed = transform_of(pen);
  // The copy starts without any components, so this also shows that an update can build a complete
  // pen and not just change one.
  const Entity copy = world.spawn();
  ASSERT_TRUE(update(copy, written).has_value());
  EXPECT_EQ(geometry_of(copy), before);
  EXPECT_EQ(transform_of(copy), placed);
  EXPECT_EQ(saved(copy), written);
}

TEST_F(PenCodec, HandleListsAbsentAndEmptyStayApartThroughASave) {
  const Entity without = create(R"({"points": [[1, 1]]})");
  const Entity empty = create(R"({"points": [[1, 1]], "handles": []})");
  // Absent handles are saved as null and an empty list as `[]`. Reading treats null as absent, so
  // the difference survives in both directions.
  EXPECT_EQ(saved(without)["handles"], nullptr);
  EXPECT_EQ(saved(empty)["handles"], json::array());
  EXPECT_FALSE(geometry_of(create(saved(without))).handles.has_value());
  EXPECT_EQ(geometry_of(create(saved(empty))).handles, std::vector<StrokeHandle>{});
}

TEST_F(PenCodec, AnInfiniteCoordinateIsSavedAsNullAndSkippedWhenRead) {
  const Entity pen = create(R"({"points": [[1, 2], [3, 4]]})");
  {
    // The block ends the mutable access before `saved()` reads the same component.
    auto geometry = world.get_mut<pen::PenGeometry>(pen);
    // Set directly on the component, because JSON text has no notation for infinity.
    geometry->points[0].x = std::numeric_limits<float>::infinity();
  }
  const json written = saved(pen);
  EXPECT_EQ(written["points"][0], json::parse("[null, 2.0]"));
  // `[null, 2.0]` is not a pair of numbers, so the whole point is dropped and no coordinate is
  // made up for it.
  EXPECT_EQ(geometry_of(create(written)).points, (std::vector<Vec2>{{3, 4}}));
}

TEST_F(PenCodec, FailsOnAMissingEntityWithTheWorldsText) {
  const Entity gone = dead_entity();
  // The world's part of the message is built from its own error, so only the codec's prefix is
  // fixed here. An update reports the same text as a create.
  const std::string expected =
      "Failed to insert PenGeometry: " + core::to_string(core::WorldError::entity_not_found(gone));
  EXPECT_EQ(error_of(codec().create(world, gone, json::object())), expected);
  EXPECT_EQ(error_of(update(gone, json::object())), expected);
  // The comparisons above build their expected text with `to_string`, so a change in its wording
  // would go unnoticed there. This check fixes the start of it.
  EXPECT_TRUE(expected.starts_with("Failed to insert PenGeometry: EntityNotFound(")) << expected;
}

TEST_F(PenCodec, RemoveLeavesOnlyTheKind) {
  const Entity pen = create(R"({"points": [[1, 2]]})");
  // Removal takes away the geometry and the components that come with it but leaves the kind.
  // Afterwards `serialize` gives no value, which is how a caller can tell that no stroke remains.
  ASSERT_TRUE(codec().remove(world, pen).has_value());
  EXPECT_EQ(codec().serialize(world, pen), std::nullopt);
  EXPECT_EQ(world.get<core::EntityType>(pen)->name, "pen");
  EXPECT_FALSE(world.world.has<core::ElementMarker>(pen));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(pen));
  EXPECT_FALSE(world.world.has<Transform>(pen));
  EXPECT_FALSE(world.world.has<core::ZIndex>(pen));
  EXPECT_TRUE(codec().remove(world, dead_entity()).has_value()) << "nothing to remove is no failure";
}

TEST_F(PenCodec, PasteOffsetMovesThePlacement) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // The offset (10, -5) is added to the JSON itself: 1 + 10 = 11 and 2 - 5 = -3. A position with
  // fewer than two items stays untouched, while separate `x` and `y` are handled one by one, so x
  // moves even when y is text. An object without a placement does not gain one.
  const std::vector<Case> cases = {
      {"position", R"({"position": [1, 2]})", R"({"position": [11.0, -3.0]})"},
      {"short position", R"({"position": [1]})", R"({"position": [1]})"},
      {"x but a text y", R"({"x": 1, "y": "a"})", R"({"x": 11.0, "y": "a"})"},
      {"no placement", R"({"points": [[1, 2]]})", R"({"points": [[1, 2]]})"},
  };
  for (const Case& c : cases) {
    json component = json::parse(c.before);
    codec().offset_position(component, 10.0f, -5.0f);
    EXPECT_EQ(component, json::parse(c.after)) << c.name;
  }
}

TEST_F(PenCodec, NamesItsKindAndIsSyncedWhole) {
  EXPECT_EQ(codec().element_kind(), "pen");
  const auto keys = codec().kind_component_types();
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(std::vector<std::string_view>(keys->begin(), keys->end()),
            std::vector<std::string_view>{"pen.element.geometry"});
  // Checked through the registry, since registering the codec is not enough to show that the key
  // is synced as a whole.
  EXPECT_TRUE(core::WholeSyncedKeys::of(registry).contains("pen.element.geometry"));
}

}  // namespace
}  // namespace quillmere::plugins::pen
