// The "animation" codec on a world of its own: what a record makes, what the element writes back, and how
// updates, removals and refusals leave the element.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/animation_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_error.hpp"
#include "quillmere/plugins/animation/animation_plugin.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::animation {
namespace {

using core::Entity;
using nlohmann::json;

// The base class is given the component's registry key. Tests go through the registry for the
// ordinary paths and call the codec directly where they need an entity they have prepared
// themselves.
class AnimationCodec : public kavelo::test::PluginCodecWorld<AnimationPlugin> {
 protected:
  AnimationCodec() : PluginCodecWorld(Animation::registry_key) {}

  std::vector<std::string> saved_keys(Entity entity) const {
    // The JSON is kept in a named variable because items() only refers to it; iterating over a
    // temporary could leave the loop with a dangling reference. The keys come out sorted, as this
    // JSON type stores its objects by key.
    const nlohmann::json written = saved(entity);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    return keys;
  }
};

// The default size of 200 becomes a box of 100 to either side of the origin. Speed, frame rate,
// playing, looping and z are at their defaults and so are absent from the saved record, while
// path, size and position are written even when they are defaults. The links component is present
// from the start, with no link in it.
TEST_F(AnimationCodec, TheSmallestRecordMakesADefaultElement) {
  const Entity entity = create(R"({"type": "animation", "filePath": "a.json"})");
  const Animation animation = *world.get<Animation>(entity);
  EXPECT_EQ(animation, (Animation{"a.json", 0.0f, 1.0f, 60.0f, 0.0f, true, true}));
  EXPECT_EQ(*world.get<core::Transform>(entity), (core::Transform{{0, 0}, {1, 1}, 0, 0}));
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-100, -100}, {100, 100}}));
  EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "animation");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  ASSERT_TRUE(world.world.has<AnimationLinks>(entity));
  EXPECT_FALSE(world.get<AnimationLinks>(entity)->link.has_value());
  EXPECT_EQ(saved(entity), json::parse(R"({"filePath": "a.json", "size": 200.0, "type": "animation", "x": 0.0,
                                           "y": 0.0})"));
}

TEST_F(AnimationCodec, RecordsReadAndWriteBackAsTheirSettingsSay) {
  struct Case {
    const char* name;
    const char* record;
    const char* written;
  };
  // Settings near their default are dropped on writing, so a speed of 1.0005 is saved as no speed
  // at all. A z of 4294967299 is 2^32 + 3, which leaves 3 in the low 32 bits. An x of 0.1 passes
  // through float and comes back as 0.10000000149011612. 1e39 is beyond the largest float, about
  // 3.4e38, and is treated like a missing key instead of becoming infinite.
  const Case cases[] = {
      {"an empty path is a path", R"({"filePath": ""})", R"({"filePath": "", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"only a boolean stops playing (0)", R"({"filePath": "a", "playing": 0})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"only a boolean stops playing (text)", R"({"filePath": "a", "playing": "false", "looping": "false"})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"stopped and not looping", R"({"filePath": "a", "playing": false, "looping": false})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0, "playing": false, "looping": false})"},
      {"a speed within 0.001 of 1", R"({"filePath": "a", "speed": 1.0005})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"a speed of 1.5", R"({"filePath": "a", "speed": 1.5})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0, "speed": 1.5})"},
      {"a frame rate of 30", R"({"filePath": "a", "targetFps": 30})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0, "targetFps": 30.0})"},
      {"a frame rate within 0.001 of 60", R"({"filePath": "a", "targetFps": 60.0005})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"an integer z", R"({"filePath": "a", "zIndex": 3})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0, "zIndex": 3})"},
      {"a fractional z is none", R"({"filePath": "a", "zIndex": 3.5})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"a z in float form is none", R"({"filePath": "a", "zIndex": 2.0})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"a z keeps its low 32 bits", R"({"filePath": "a", "zIndex": 4294967299})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0, "zIndex": 3})"},
      {"placement and size", R"({"filePath": "a", "x": 12.5, "y": -3, "size": 64})",
       R"({"filePath": "a", "size": 64.0, "x": 12.5, "y": -3.0})"},
      {"a position as floats", R"({"filePath": "a", "x": 0.1})",
       R"({"filePath": "a", "size": 200.0, "x": 0.10000000149011612, "y": 0.0})"},
      {"keys of the wrong type", R"({"filePath": "a", "x": "5", "size": null, "speed": [2], "rotation": true})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"a number no float holds", R"({"filePath": "a", "x": 1e39, "speed": -1e39})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
      {"rotation and scale are not written", R"({"filePath": "a", "rotation": 1.5, "scale": [2, 3]})",
       R"({"filePath": "a", "size": 200.0, "x": 0.0, "y": 0.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json record = json::parse(c.record);
    // The type is added to both sides here to keep the table short. The comparison treats 3 and
    // 3.0 as equal, so these cases do not settle whether a number is written as an integer or a
    // float; the text comparison in the key order test does.
    record["type"] = "animation";
    json written = json::parse(c.written);
    written["type"] = "animation";
    EXPECT_EQ(saved(create(record)), written);
  }
}

// The scale is taken as a pair or not at all: a valid first item next to a text second gives (1,
// 1), not (2, 1).
TEST_F(AnimationCodec, ScaleCountsOnlyWhenItsFirstTwoItemsAreNumbers) {
  struct Case {
    const char* name;
    json scale;
    core::Vec2 expected;
  };
  const Case cases[] = {
      {"one item", json::array({2}), {1, 1}},
      {"a text second", json::array({2, "x"}), {1, 1}},
      {"a text first", json::array({"2", 3}), {1, 1}},
      {"no array", json(2), {1, 1}},
      {"two numbers", json::array({2, 3}), {2, 3}},
      {"further items ignored", json::array({2, 3, 4}), {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity entity = create(json{{"type", "animation"}, {"filePath", "a"}, {"scale", c.scale}});
    EXPECT_EQ(world.get<core::Transform>(entity)->scale, c.expected);
  }
}

TEST_F(AnimationCodec, EverySettingChangedIsWrittenInKeyOrder) {
  const Entity entity = create(R"({"type": "animation", "filePath": "cat.json", "x": 1, "y": 2, "size": 50,
      "playing": false, "looping": false, "speed": 2, "targetFps": 24, "zIndex": -4})");
  EXPECT_EQ(saved_keys(entity), (std::vector<std::string>{"filePath", "looping", "playing", "size", "speed",
                                                         "targetFps", "type", "x", "y", "zIndex"}));
  // The dumped text also fixes the form of the numbers: size 50 is read as an integer but written
  // as 50.0, while z stays an integer.
  EXPECT_EQ(saved(entity).dump(),
            R"({"filePath":"cat.json","looping":false,"playing":false,"size":50.0,"speed":2.0,"targetFps":24.0,)"
            R"("type":"animation","x":1.0,"y":2.0,"zIndex":-4})");
}

// The path is checked before the first insert, so a refused record leaves a bare entity with no
// components from the codec and no change marks. A record that is not an object gets the same
// message as one with a missing path.
TEST_F(AnimationCodec, ARecordWithoutATextPathIsRefusedAndTouchesNothing) {
  struct Case {
    const char* name;
    json record;
  };
  const Case cases[] = {
      {"a number", json{{"type", "animation"}, {"filePath", 5}}},
      {"absent", json{{"type", "animation"}, {"x", 10}}},
      {"null", json{{"type", "animation"}, {"filePath", nullptr}}},
      {"no object", json::array({"a.json"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity entity = world.spawn();
    // Marks left by the spawn are cleared, so any mark found below would come from the refused
    // create.
    world.changes.clear();
    EXPECT_EQ(error_of(codec().create(world, entity, c.record)), "Missing 'filePath' field");
    EXPECT_FALSE(world.world.has<Animation>(entity));
    EXPECT_FALSE(world.world.has<core::Transform>(entity));
    EXPECT_FALSE(world.world.has<core::EntityType>(entity));
    EXPECT_TRUE(world.changes.changed_by_type.empty());
  }
}

// A transform already on the entity is kept whole: position, scale and rotation all differ from
// the record's, and none is merged in. This holds for creating only; an update rebuilds the
// transform, as a later test shows.
TEST_F(AnimationCodec, AnElementsOwnPlacementWinsOverTheRecords) {
  const Entity entity = world.spawn();
  const core::Transform placed{{40, 50}, {2, 2}, 0.5f, 0};
  ASSERT_TRUE(world.insert_component(entity, placed));
  ASSERT_TRUE(codec().create(world, entity,
                             json{{"type", "animation"}, {"filePath", "a"}, {"x", 1}, {"y", 2}, {"rotation", 3},
                                  {"scale", {4, 5}}}));
  EXPECT_EQ(*world.get<core::Transform>(entity), placed);
}

TEST_F(AnimationCodec, TheSizeWrittenIsTheBoxsWidth) {
  const Entity entity = create(R"({"type": "animation", "filePath": "a"})");
  // The box is 300 wide and 100 high. Only the width is saved, so a box that is not square does
  // not survive a save and reload.
  ASSERT_TRUE(world.insert_component(entity, core::BoundingBox{{-150, -50}, {150, 50}}));
  EXPECT_EQ(saved(entity)["size"], 300.0);
}

// An update starts again from defaults and does not merge with the old element. The new record
// names only the path and y, so x goes from 5 to 0, z from 2 to 0 and speed from 3 to 1, and the
// rotation and box changed directly on the entity are lost too.
TEST_F(AnimationCodec, AnUpdateRebuildsThePlacementFromTheRecord) {
  const Entity entity = create(R"({"type": "animation", "filePath": "a", "x": 5, "zIndex": 2, "speed": 3})");
  world.get_mut<core::Transform>(entity)->rotation = 1.25f;
  ASSERT_TRUE(world.insert_component(entity, core::BoundingBox{{-10, -20}, {10, 20}}));
  ASSERT_TRUE(registry.replace_component(world, entity, json{{"type", "animation"}, {"filePath", "b"}, {"y", 7}}));
  EXPECT_EQ(*world.get<core::Transform>(entity), (core::Transform{{0, 7}, {1, 1}, 0, 0}));
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-100, -100}, {100, 100}}));
  EXPECT_EQ(world.get<core::ZIndex>(entity)->value, 0);
  EXPECT_EQ(*world.get<Animation>(entity), (Animation{"b", 0.0f, 1.0f, 60.0f, 0.0f, true, true}));
}

TEST_F(AnimationCodec, AnUpdateWithoutATextPathLeavesTheElementAsItWas) {
  const Entity entity = create(R"({"type": "animation", "filePath": "a", "x": 5, "zIndex": 2, "speed": 3})");
  // This rotation is in neither record, so an element that was removed and then rebuilt from its
  // old record would fail the comparison below.
  world.get_mut<core::Transform>(entity)->rotation = 1.25f;
  // The components are copied by value, because the accessor gives a pointer into the world and
  // the comparison needs the state from before the update.
  const Animation animation = *world.get<Animation>(entity);
  const core::Transform transform = *world.get<core::Transform>(entity);
  const core::BoundingBox bounds = *world.get<core::BoundingBox>(entity);
  const core::ZIndex z = *world.get<core::ZIndex>(entity);

  const auto refused = registry.replace_component(world, entity, json{{"type", "animation"}, {"filePath", 7}});
  EXPECT_EQ(error_of(refused), "Missing 'filePath' field");
  ASSERT_TRUE(world.world.has<Animation>(entity));
  EXPECT_EQ(*world.get<Animation>(entity), animation);
  EXPECT_EQ(*world.get<core::Transform>(entity), transform);
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), bounds);
  EXPECT_EQ(*world.get<core::ZIndex>(entity), z);
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  EXPECT_TRUE(world.world.has<AnimationLinks>(entity));
}

// The entity itself and its type name outlive the removal. Without the other components the
// element can no longer be saved, so its saved form is null.
TEST_F(AnimationCodec, RemoveLeavesOnlyTheKind) {
  const Entity entity = create(R"({"type": "animation", "filePath": "a"})");
  // Creating marks the same types, so without this the check on marks below could pass on those
  // left by the create.
  world.changes.clear();
  ASSERT_TRUE(registry.remove_component(world, entity, "animation"));
  EXPECT_FALSE(world.world.has<Animation>(entity));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
  EXPECT_FALSE(world.world.has<core::Transform>(entity));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
  EXPECT_FALSE(world.world.has<AnimationLinks>(entity));
  EXPECT_FALSE(world.world.has<core::ZIndex>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "animation");
  EXPECT_EQ(saved(entity), nullptr) << "an incomplete element is left out of a snapshot";
  const auto changed = world.changes.changed_entities_of<Animation, core::Transform, core::BoundingBox, core::ZIndex>();
  EXPECT_TRUE(changed.contains(entity)) << "the renderer's watched types are marked";
  EXPECT_TRUE(registry.remove_component(world, entity, "animation")) << "removing again never fails";
}

TEST_F(AnimationCodec, CreatingMarksTheTypesTheRendererWatches) {
  const Entity entity = world.spawn();
  world.changes.clear();
  ASSERT_TRUE(codec().create(world, entity, json{{"type", "animation"}, {"filePath", "a"}}));
  // Each type is asked about on its own, so one missing mark cannot hide behind the others.
  for (const core::TypeId type : {core::TypeId::of<Animation>(), core::TypeId::of<core::Transform>(),
                                  core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(entity));
  }
}

// The record is valid, so the failure comes from the world and not from the path check. The
// message puts the codec's prefix before the world's own error text, and the failed insert does
// not bring the entity back.
TEST_F(AnimationCodec, ADespawnedEntityFailsAtTheFirstInsert) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  const auto failed = codec().create(world, entity, json{{"type", "animation"}, {"filePath", "a"}});
  EXPECT_EQ(error_of(failed), "Failed to insert animation: " + core::to_string(core::WorldError::entity_not_found(entity)));
  // Only the start is compared as literal text, up to the bracket, since what follows depends on
  // the entity.
  EXPECT_TRUE(error_of(failed).starts_with("Failed to insert animation: EntityNotFound(")) << error_of(failed);
  EXPECT_FALSE(world.world.contains(entity));
}

// The kind and its component key are the same word here, and the registry has to lead from the
// kind back to that key. The empty list of reference fields means the record declares no fields
// that point to other entities.
TEST_F(AnimationCodec, TheFactoryDeclaresItsKind) {
  EXPECT_EQ(codec().element_kind(), "animation");
  const auto keys = codec().kind_component_types();
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<std::string_view>(keys->begin(), keys->end()), std::vector<std::string_view>{"animation"});
  EXPECT_TRUE(codec().entity_ref_fields().empty());
  EXPECT_EQ(registry.key_for_kind("animation"), "animation");
}

// The offset edits the JSON record alone, with no entity involved: 10 + 5.5 = 15.5 and 20 - 2 =
// 18. These values are exact in binary, so plain equality is enough.
TEST_F(AnimationCodec, APasteOffsetMovesXAndY) {
  json record{{"type", "animation"}, {"filePath", "a"}, {"x", 10.0}, {"y", 20.0}};
  codec().offset_position(record, 5.5f, -2.0f);
  EXPECT_EQ(record["x"], 15.5);
  EXPECT_EQ(record["y"], 18.0);
}

}  // namespace
}  // namespace quillmere::plugins::animation
