/*
 * Pins down how a JSON component becomes a video card and how the card becomes JSON again.
 * Creating a card turns the JSON into a source, transform, bounds, z-index, kind and, for a card
 * without a parent, a marker; saving reads the card back into one object. A string address is the
 * one required field, and other fields fall back to defaults when they are absent or unusable. The
 * world records its changes, which lets the tests tell an untouched card from one rebuilt with
 * equal values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "video_fixture.hpp"

namespace quillmere::plugins::video_element {
namespace {

using core::Entity;
using core::Transform;
using nlohmann::json;

class VideoCodec : public testing::VideoWorld {
 protected:
  // These readers dereference without a check, so they are for entities whose card was created.
  // They return copies, which a later update does not alter.
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }
  VideoSource source_of(Entity entity) const { return *world.get<VideoSource>(entity); }
  std::int32_t z_of(Entity entity) const { return world.get<core::ZIndex>(entity)->value; }
  core::BoundingBox bounds_of(Entity entity) const { return *world.get<core::BoundingBox>(entity); }
};

// Leaves the last field of the transform at 0, so a comparison with it also demands that the codec
// sets nothing there.
Transform at(float x, float y, core::Vec2 scale = {1, 1}, float rotation = 0) {
  return Transform{{x, y}, scale, rotation, 0};
}

TEST_F(VideoCodec, OnlyAnAddressGivesADefaultCard) {
  const Entity card = create(R"({"url": "https://files/clip.mp4"})");
  EXPECT_EQ(source_of(card), (VideoSource{.url = "https://files/clip.mp4"}));
  // The comparison above uses the struct's own defaults and would still pass if those changed;
  // these lines fix the numbers themselves.
  EXPECT_EQ(source_of(card).width, 320.0f);
  EXPECT_EQ(source_of(card).height, 180.0f);
  EXPECT_EQ(source_of(card).duration, 0.0f);
  EXPECT_EQ(transform_of(card), at(0, 0));
  // The box is centred on the card's own origin, so the default 320 × 180 gives 160 and 90 to
  // either side.
  EXPECT_EQ(bounds_of(card), (core::BoundingBox{{-160, -90}, {160, 90}}));
  EXPECT_EQ(*world.get<core::ZIndex>(card), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(card)->name, "video");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(card));
}

TEST_F(VideoCodec, FieldsReadWithTheirDefaults) {
  // The source is compared as a whole, so a field that a case does not name must have kept its
  // default.
  struct Case {
    const char* name;
    const char* component;
    VideoSource source;
    Transform transform;
    std::int32_t z = 0;
  };
  // For the poster keys, presence decides: a snake-case key of the wrong type still hides the
  // camel-case one and leaves the text empty. A position counts only as an array: "here" falls
  // back to x and y, while [10] gives (10, 0) and [] gives (0, 0). The size is taken as a pair or
  // not at all, and 1e39 is beyond a float's range. The z-index 4294967301 is 2^32 + 5, so its low
  // 32 bits give 5, while 2^63 does not fit a signed 64-bit integer and gives 0.
  const std::vector<Case> cases = {
      {"empty address", R"({"url": ""})", {}, at(0, 0)},
      {"every text", R"({"url": "v", "poster_url": "p", "object_key": "k", "poster_object_key": "pk",
         "filename": "clip.mp4", "duration": 12.5})",
       {.url = "v", .poster_url = "p", .object_key = "k", .poster_object_key = "pk", .filename = "clip.mp4",
        .duration = 12.5f},
       at(0, 0)},
      {"camel-case poster alone", R"({"url": "v", "posterUrl": "p", "posterObjectKey": "pk"})",
       {.url = "v", .poster_url = "p", .poster_object_key = "pk"}, at(0, 0)},
      {"snake-case poster first", R"({"url": "v", "poster_url": "a", "posterUrl": "b"})",
       {.url = "v", .poster_url = "a"}, at(0, 0)},
      {"snake-case poster of the wrong type still decides", R"({"url": "v", "poster_url": 5, "posterUrl": "b"})",
       {.url = "v"}, at(0, 0)},
      {"snake-case poster key of the wrong type still decides",
       R"({"url": "v", "poster_object_key": null, "posterObjectKey": "b"})", {.url = "v"}, at(0, 0)},
      {"texts of the wrong type", R"({"url": "v", "object_key": 1, "filename": ["f"]})", {.url = "v"}, at(0, 0)},
      {"negative duration kept", R"({"url": "v", "duration": -3})", {.url = "v", .duration = -3}, at(0, 0)},
      {"duration as text", R"({"url": "v", "duration": "3"})", {.url = "v"}, at(0, 0)},
      {"width alone", R"({"url": "v", "width": 640})", {.url = "v"}, at(0, 0)},
      {"height alone", R"({"url": "v", "height": 360})", {.url = "v"}, at(0, 0)},
      {"size pair", R"({"url": "v", "width": 640, "height": 360})", {.url = "v", .width = 640, .height = 360},
       at(0, 0)},
      {"zero and negative sizes kept", R"({"url": "v", "width": 0, "height": -10})",
       {.url = "v", .width = 0, .height = -10}, at(0, 0)},
      {"height as text drops the pair", R"({"url": "v", "width": 640, "height": "360"})", {.url = "v"}, at(0, 0)},
      {"width beyond a float drops the pair", R"({"url": "v", "width": 1e39, "height": 360})", {.url = "v"},
       at(0, 0)},
      {"x and y", R"({"url": "v", "x": 5, "y": -6.5})", {.url = "v"}, at(5, -6.5f)},
      {"short position array wins over x and y", R"({"url": "v", "position": [10], "x": 5, "y": 6})", {.url = "v"},
       at(10, 0)},
      {"empty position array", R"({"url": "v", "position": [], "x": 5})", {.url = "v"}, at(0, 0)},
      {"position of the wrong type", R"({"url": "v", "position": "here", "x": 5, "y": 6})", {.url = "v"},
       at(5, 6)},
      {"short scale array", R"({"url": "v", "scale": [2]})", {.url = "v"}, at(0, 0, {2, 1})},
      {"scale as a number", R"({"url": "v", "scale": 2})", {.url = "v"}, at(0, 0)},
      {"rotation and scale", R"({"url": "v", "rotation": 0.5, "scale": [2, 3]})", {.url = "v"},
       at(0, 0, {2, 3}, 0.5f)},
      {"z-index", R"({"url": "v", "zIndex": 7})", {.url = "v"}, at(0, 0), 7},
      {"fractional z-index", R"({"url": "v", "zIndex": 7.5})", {.url = "v"}, at(0, 0)},
      {"z-index as text", R"({"url": "v", "zIndex": "7"})", {.url = "v"}, at(0, 0)},
      {"negative z-index", R"({"url": "v", "zIndex": -3})", {.url = "v"}, at(0, 0), -3},
      {"z-index keeps its low 32 bits", R"({"url": "v", "zIndex": 4294967301})", {.url = "v"}, at(0, 0), 5},
      {"z-index beyond 64 signed bits", R"({"url": "v", "zIndex": 9223372036854775808})", {.url = "v"}, at(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity card = create(c.component);
    EXPECT_EQ(source_of(card), c.source);
    EXPECT_EQ(transform_of(card), c.transform);
    EXPECT_EQ(z_of(card), c.z);
    const core::BoundingBox bounds = bounds_of(card);
    // The bounds follow the size as stored and leave the scale out: a card scaled by [2, 3] still
    // has 160 and 90. A height of -10 gives a minimum y of 5 and a maximum of -5, so the box is
    // not put in order.
    EXPECT_EQ(bounds.min, (core::Vec2{-c.source.width / 2, -c.source.height / 2}));
    EXPECT_EQ(bounds.max, (core::Vec2{c.source.width / 2, c.source.height / 2}));
  }
}

TEST_F(VideoCodec, NoStringAddressIsRefusedAndInsertsNothing) {
  // Covers a wrong type, a null, a missing key and two values that are not objects; they must end
  // in the same error and not in a JSON exception.
  for (const char* component : {R"({"url": 5})", R"({"url": null, "width": 10})", R"({"posterUrl": "p"})",
                                R"(["url"])", R"("url")"}) {
    const Entity entity = world.spawn();
    EXPECT_EQ(error_of(codec().create(world, entity, json::parse(component))), "Missing video url") << component;
    // The address has to be checked before the first insert, or a refused component would leave a
    // half-built card on the entity.
    EXPECT_FALSE(world.world.has<VideoSource>(entity));
    EXPECT_FALSE(world.world.has<Transform>(entity));
    EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
    EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
    EXPECT_FALSE(world.world.has<core::EntityType>(entity));
  }
}

// Creating respects a transform that is already there, so the x and y of the component are
// ignored. Replacing writes it anew.
TEST_F(VideoCodec, CreateKeepsAnExistingTransformAndUpdateReplacesIt) {
  const Entity card = world.spawn();
  (void)world.insert_component(card, at(40, 50, {1, 1}, 0.25f));
  ASSERT_TRUE(codec().create(world, card, json::parse(R"({"url": "a", "x": 1, "y": 2})")));
  EXPECT_EQ(transform_of(card), at(40, 50, {1, 1}, 0.25f));

  ASSERT_TRUE(codec().replace(world, card, json::parse(R"({"url": "b", "x": 1, "y": 2, "zIndex": 4})")));
  // The old rotation of 0.25 is gone too, because the update does not name one.
  EXPECT_EQ(transform_of(card), at(1, 2));
  EXPECT_EQ(source_of(card).url, "b");
  EXPECT_EQ(z_of(card), 4);

  // Fields left out of an update return to their defaults and do not keep their old values, so a
  // caller has to send the whole component to keep the rest.
  ASSERT_TRUE(codec().replace(world, card, json::parse(R"({"url": "b"})")));
  EXPECT_EQ(transform_of(card), at(0, 0)) << "an update without a place moves the card to the origin";
  EXPECT_EQ(z_of(card), 0);
}

// An update that cannot build a card must not strip the card it was meant to change.
TEST_F(VideoCodec, RefusedUpdateLeavesTheCardAsItWas) {
  const Entity card = create(R"({"url": "v", "posterUrl": "p", "width": 640, "height": 360, "x": 3, "y": 4,
      "rotation": 0.5, "zIndex": 2})");
  // Taken as saved JSON, so one comparison covers the source, place, rotation and z-index
  // together.
  const json before = saved(card);
  for (const char* component : {R"({"url": 5, "x": 100})", R"({"x": 100})", R"(null)"}) {
    SCOPED_TRACE(component);
    // Drops the records left by creating the card and by the pass before, so that only this update
    // can show up below.
    world.changes.clear();
    EXPECT_EQ(error_of(codec().replace(world, card, json::parse(component))), "Missing video url");
    EXPECT_EQ(saved(card), before);
    EXPECT_TRUE(world.world.has<core::ElementMarker>(card));
    // Equal values are not enough: removing the components and putting the same ones back would
    // save the same JSON but would be recorded here.
    EXPECT_TRUE(world.changes.changed_entities({core::TypeId::of<VideoSource>(), core::TypeId::of<Transform>(),
                                                core::TypeId::of<core::BoundingBox>()})
                    .empty())
        << "nothing was touched";
  }
}

TEST_F(VideoCodec, ChildCardHasNoMarkerAndAKindStays) {
  // The parent link has to be in place before create() runs, since the codec decides about the
  // marker at that moment.
  const Entity parent = world.spawn();
  const Entity child = world.spawn();
  (void)world.insert_component(child, core::Parent{parent});
  ASSERT_TRUE(codec().create(world, child, json::parse(R"({"url": "a"})")));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(child));

  // An entity that already has a kind keeps it; "video" is filled in only where there is none.
  const Entity typed = world.spawn();
  (void)world.insert_component(typed, core::EntityType{"clip"});
  ASSERT_TRUE(codec().create(world, typed, json::parse(R"({"url": "a"})")));
  EXPECT_EQ(world.get<core::EntityType>(typed)->name, "clip");
}

TEST_F(VideoCodec, EveryInsertAndRemovalIsRecordedAndTheKindStays) {
  const Entity card = world.spawn();
  // The kind must stay last in this list, because the removal check below leaves out the last
  // entry.
  const std::vector<core::TypeId> created_types = {
      core::TypeId::of<VideoSource>(), core::TypeId::of<Transform>(),     core::TypeId::of<core::BoundingBox>(),
      core::TypeId::of<core::ZIndex>(), core::TypeId::of<core::ElementMarker>(), core::TypeId::of<core::EntityType>()};
  world.changes.clear();
  ASSERT_TRUE(codec().create(world, card, json::parse(R"({"url": "a"})")));
  // The types are asked for one at a time. A single query for the whole list would pass as soon as
  // one of them had been recorded.
  for (const auto type : created_types) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(card)) << type.name();
  }

  world.changes.clear();
  ASSERT_TRUE(codec().remove(world, card));
  // Stops one short of the end: the kind is not removed, so no change is expected for it.
  for (const auto type : std::vector<core::TypeId>(created_types.begin(), created_types.end() - 1)) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(card)) << type.name();
  }
  EXPECT_FALSE(world.world.has<VideoSource>(card));
  EXPECT_FALSE(world.world.has<Transform>(card));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(card));
  EXPECT_FALSE(world.world.has<core::ZIndex>(card));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(card));
  EXPECT_EQ(world.get<core::EntityType>(card)->name, "video") << "the kind stays";
  // By now the components are gone, so removal has to accept an entity that has nothing left to
  // remove.
  EXPECT_TRUE(codec().remove(world, card)) << "removing again succeeds";
}

TEST_F(VideoCodec, DeadEntityReportsTheWorldsError) {
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  // The text names the step that failed, the transform, and then gives the world's own error.
  // Putting another insert ahead of the transform can therefore change this message.
  EXPECT_EQ(error_of(codec().create(world, gone, json::parse(R"({"url": "a"})"))),
            "Failed to insert transform: " + core::to_string(core::WorldError::entity_not_found(gone)));
}

TEST_F(VideoCodec, PlainCardSavesExactlyElevenKeysAndLoadsBackEqual) {
  // The poster fields go in under their camel-case names and are expected back in snake case, the
  // one spelling that is saved.
  const Entity card = create(R"({"url": "https://files/clip.mp4", "posterUrl": "posters/clip.png",
      "object_key": "uploads/clip.mp4", "posterObjectKey": "uploads/clip.png", "filename": "clip.mp4",
      "duration": 61.5, "width": 640, "height": 360, "x": 10.5, "y": -20})");
  const json out = saved(card);
  // nlohmann::json keeps object keys sorted, so the text is stable whatever order the codec writes
  // them in. The integers 640 and 360 come back as 640.0 and 360.0 because the size is held in
  // floats. Rotation, scale and z-index are missing as they are at their defaults.
  EXPECT_EQ(out.dump(),
            R"({"duration":61.5,"filename":"clip.mp4","height":360.0,"object_key":"uploads/clip.mp4",)"
            R"("poster_object_key":"uploads/clip.png","poster_url":"posters/clip.png","type":"video.source",)"
            R"("url":"https://files/clip.mp4","width":640.0,"x":10.5,"y":-20.0})");
  EXPECT_EQ(codec().snapshot(world, card), out);

  // The saved object carries a "type" key that the input lacked, so create() must accept it.
  const Entity copy = create(out);
  EXPECT_EQ(source_of(copy), source_of(card));
  EXPECT_EQ(transform_of(copy), transform_of(card));
  EXPECT_EQ(bounds_of(copy), bounds_of(card));
  EXPECT_EQ(*world.get<core::ZIndex>(copy), *world.get<core::ZIndex>(card));
}

TEST_F(VideoCodec, TurnedScaledRaisedCardWritesItsExtras) {
  // Only one axis is scaled, yet the scale has to be written as a whole pair.
  const Entity card = create(R"({"url": "v", "rotation": 0.25, "scale": [2, 1], "zIndex": -3})");
  const json out = saved(card);
  EXPECT_EQ(out.at("rotation"), 0.25);
  EXPECT_EQ(out.at("scale"), json::array({2.0, 1.0}));
  EXPECT_EQ(out.at("zIndex"), -3);
  // A JSON -3 equals -3.0, so the line above would accept a float; the type needs its own check.
  EXPECT_TRUE(out.at("zIndex").is_number_integer());
  // A second round from the codec's own output must give the same JSON, so that repeated saving
  // and loading does not drift.
  const Entity copy = create(out);
  EXPECT_EQ(saved(copy), out);
}

TEST_F(VideoCodec, NoTransformOrNoSourceSavesNothing) {
  // Saving needs both a source and a transform. With one of them missing the result is empty, not
  // a partial object.
  const Entity bare = world.spawn();
  (void)world.insert_component(bare, VideoSource{.url = "v"});
  EXPECT_FALSE(codec().serialize(world, bare).has_value());
  const Entity placed = world.spawn();
  (void)world.insert_component(placed, at(1, 2));
  EXPECT_FALSE(codec().serialize(world, placed).has_value());
}

TEST_F(VideoCodec, PasteOffsetMovesPlacesAndLeavesOtherShapesAlone) {
  struct Case {
    const char* name;
    json component;
    json expected;
  };
  const std::vector<Case> cases = {
      {"x, y and a one-element position", json::parse(R"({"x": 1, "y": 2, "position": [3]})"),
       json::parse(R"({"x": 6.0, "y": -3.0, "position": [3]})")},
      {"position pair", json::parse(R"({"position": [1, 2]})"), json::parse(R"({"position": [6.0, -3.0]})")},
      {"an array", json::parse(R"([1, 2])"), json::parse(R"([1, 2])")},
      {"a string", json("x"), json("x")},
  };
  // Taken by value because offset_position() changes the component in place, while the table is
  // const.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // With an offset of (5, -5), x goes from 1 to 6 and y from 2 to -3. A position with a single
    // element is left alone, and so are values that are not objects.
    codec().offset_position(c.component, 5, -5);
    EXPECT_EQ(c.component, c.expected);
  }
}

TEST_F(VideoCodec, KindAndKeysNameTheVideo) {
  EXPECT_EQ(codec().element_kind(), "video");
  const auto keys = codec().kind_component_types();
  // Stops the test before the optional is dereferenced on the next line.
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(std::vector<std::string_view>(keys->begin(), keys->end()), std::vector<std::string_view>{"video.source"});
  // The way back from the kind to the component key, which must agree with the codec's own list
  // above.
  EXPECT_EQ(registry.key_for_kind("video"), "video.source");
}

}  // namespace
}  // namespace quillmere::plugins::video_element
