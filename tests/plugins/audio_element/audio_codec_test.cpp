// The "audio.source" codec: reading with its defaults, the components it adds, saving back, offsets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Entity;
using core::Transform;
using nlohmann::json;

// Puts component JSON through the codec's create and replace on a live world, then reads back the
// components that result, saves them or removes them. The helpers dereference what the world
// returns without a check, so a test may call them only on an entity that has the component. They
// hand back copies, which later changes to the world do not alter. Most expectations compare whole
// components, so a field that a test leaves out must hold its default.
class AudioCodec : public testing::AudioWorld {
 protected:
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }
  AudioSource source_of(Entity entity) const { return *world.get<AudioSource>(entity); }
  core::BoundingBox bounds_of(Entity entity) const { return *world.get<core::BoundingBox>(entity); }
};

// Left at its defaults this is unit scale and no turn, so at(5, 0) also checks that nothing but
// the position changed.
Transform at(float x, float y, core::Vec2 scale = {1, 1}, float rotation = 0) {
  return Transform{{x, y}, scale, rotation, 0};
}

TEST_F(AudioCodec, OnlyAnAddressGivesADefaultCard) {
  const Entity card = create(R"({"url": "u"})");
  EXPECT_EQ(source_of(card), (AudioSource{.url = "u"}));
  EXPECT_EQ(source_of(card).width, 300.0f);
  EXPECT_EQ(source_of(card).height, 102.0f);
  EXPECT_EQ(source_of(card).duration, 0.0f);
  EXPECT_EQ(transform_of(card), at(0, 0));
  // The box is local to the card's centre: half of 300 is 150 and half of 102 is 51.
  EXPECT_EQ(bounds_of(card), (core::BoundingBox{{-150, -51}, {150, 51}}));
  EXPECT_EQ(*world.get<core::ZIndex>(card), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(card)->name, "audio");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(card));
  // Playback is run-time state, so reading a card must not bring it in.
  EXPECT_FALSE(world.world.has<AudioPlayback>(card));
}

TEST_F(AudioCodec, FieldsReadWithTheirDefaults) {
  struct Case {
    const char* name;
    const char* component;
    AudioSource source;
    Transform transform;
    // Rows that leave z out expect 0.
    std::int32_t z = 0;
  };
  // Width and height count only as a pair: 400 without a height leaves the card at 300 by 102. A
  // position array wins over x and y, and its missing second number reads as 0, so [5] beside x 9
  // gives (5, 0). A value of the wrong type falls back to its default and is no error.
  const std::vector<Case> cases = {
      {"empty address", R"({"url": ""})", {}, at(0, 0)},
      {"every text", R"({"url": "u", "object_key": "k", "filename": "song.mp3", "duration": 12.5})",
       {.url = "u", .object_key = "k", .filename = "song.mp3", .duration = 12.5f}, at(0, 0)},
      {"texts of the wrong type", R"({"url": "u", "object_key": 1, "filename": ["f"]})", {.url = "u"}, at(0, 0)},
      {"duration as text", R"({"url": "u", "duration": "12"})", {.url = "u"}, at(0, 0)},
      {"negative duration kept", R"({"url": "u", "duration": -3})", {.url = "u", .duration = -3}, at(0, 0)},
      {"width alone", R"({"url": "u", "width": 400})", {.url = "u"}, at(0, 0)},
      {"height alone", R"({"url": "u", "height": 90})", {.url = "u"}, at(0, 0)},
      {"size pair", R"({"url": "u", "width": 400, "height": 90})", {.url = "u", .width = 400, .height = 90},
       at(0, 0)},
      {"short position", R"({"url": "u", "position": [5], "x": 9})", {.url = "u"}, at(5, 0)},
      {"position object ignored", R"({"url": "u", "position": {"x": 5, "y": 6}, "x": 1, "y": 2})", {.url = "u"},
       at(1, 2)},
      {"x and y", R"({"url": "u", "x": 10.5, "y": "a"})", {.url = "u"}, at(10.5f, 0)},
      {"rotation", R"({"url": "u", "rotation": 0.25})", {.url = "u"}, at(0, 0, {1, 1}, 0.25f)},
      {"scale number", R"({"url": "u", "scale": 2})", {.url = "u"}, at(0, 0)},
      {"short scale", R"({"url": "u", "scale": [2]})", {.url = "u"}, at(0, 0, {2, 1})},
      {"fractional z-index", R"({"url": "u", "zIndex": 2.5})", {.url = "u"}, at(0, 0), 0},
      {"negative z-index", R"({"url": "u", "zIndex": -3})", {.url = "u"}, at(0, 0), -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity card = create(c.component);
    EXPECT_EQ(source_of(card), c.source);
    EXPECT_EQ(transform_of(card), c.transform);
    EXPECT_EQ(world.get<core::ZIndex>(card)->value, c.z);
    const AudioSource& s = c.source;
    // The size 400 by 90 gives (-200, -45) to (200, 45). Position and scale stay out of the box:
    // the row placed at (5, 0) still expects -150 to 150.
    EXPECT_EQ(bounds_of(card), (core::BoundingBox{{-s.width / 2, -s.height / 2}, {s.width / 2, s.height / 2}}));
  }
}

// The three inputs are an address of the wrong type, an object without one, and JSON that is no
// object. An empty string is not among them: it counts as an address and makes a card.
TEST_F(AudioCodec, AMissingOrNonTextAddressIsRefusedAndTouchesNothing) {
  for (const char* component : {R"({"url": 7})", R"({"filename": "a.mp3"})", R"([1, 2])"}) {
    SCOPED_TRACE(component);
    // A bare entity per input, so a component found afterwards can only come from the refused
    // create.
    const Entity entity = world.spawn();
    EXPECT_EQ(error_of(codec().create(world, entity, json::parse(component))), "Missing audio url");
    EXPECT_FALSE(world.world.has<AudioSource>(entity));
    EXPECT_FALSE(world.world.has<Transform>(entity));
    EXPECT_FALSE(world.world.has<core::EntityType>(entity));
  }
}

TEST_F(AudioCodec, AnExistingTransformStaysAndAnUpdateReplacesIt) {
  const Entity entity = world.spawn();
  // The Transform has to be there before create runs, since create fills in only a missing one.
  ASSERT_TRUE(world.insert_component(entity, at(7, 8, {3, 3}, 1.0f)));
  ASSERT_TRUE(codec().create(world, entity, json::parse(R"({"url": "u", "x": 100, "scale": [2, 2]})")));
  EXPECT_EQ(transform_of(entity), at(7, 8, {3, 3}, 1.0f));

  ASSERT_TRUE(codec().replace(world, entity, json::parse(R"({"url": "v", "x": 100, "scale": [2, 2]})")));
  // Replace does not merge: y and rotation are not in the JSON, so 8 and 1.0 go back to 0.
  EXPECT_EQ(transform_of(entity), at(100, 0, {2, 2}));
  EXPECT_EQ(source_of(entity).url, "v");
}

// Replace has to check the address before it writes. Otherwise the new file name or a default
// position would be left on a card whose update was refused.
TEST_F(AudioCodec, AnUpdateWithoutAddressLeavesTheCardAsItWas) {
  const Entity card = create(R"({"url": "u", "filename": "a.mp3", "x": 5, "zIndex": 4})");
  EXPECT_EQ(error_of(codec().replace(world, card, json::parse(R"({"filename": "b.mp3"})"))), "Missing audio url");
  EXPECT_EQ(source_of(card).filename, "a.mp3");
  EXPECT_EQ(transform_of(card), at(5, 0));
  EXPECT_EQ(world.get<core::ZIndex>(card)->value, 4);
  EXPECT_TRUE(world.world.has<core::ElementMarker>(card));
}

TEST_F(AudioCodec, AChildGetsNoElementMarker) {
  const Entity parent = world.spawn();
  const Entity child = world.spawn();
  // The Parent goes on before create, because its presence then decides whether the element marker
  // is added.
  ASSERT_TRUE(world.insert_component(child, core::Parent{parent}));
  ASSERT_TRUE(codec().create(world, child, json::parse(R"({"url": "u"})")));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(child));
  EXPECT_EQ(world.get<core::EntityType>(child)->name, "audio");
}

TEST_F(AudioCodec, RemoveTakesTheCardOffButKeepsItsKind) {
  const Entity card = create(R"({"url": "u"})");
  ASSERT_TRUE(codec().remove(world, card));
  EXPECT_FALSE(world.world.has<AudioSource>(card));
  EXPECT_FALSE(world.world.has<Transform>(card));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(card));
  EXPECT_FALSE(world.world.has<core::ZIndex>(card));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(card));
  EXPECT_EQ(world.get<core::EntityType>(card)->name, "audio");
  // Callers need not check for a card first: with the components already gone, remove still
  // reports success.
  EXPECT_TRUE(codec().remove(world, card)) << "removing again is no failure";
}

TEST_F(AudioCodec, SaveOmitsDefaultsAndNeverWritesThePlayback) {
  const Entity plain = create(R"({"url": "u"})");
  ASSERT_TRUE(world.insert_component(plain, AudioPlayback{12.0f, 1}));
  // The whole object is compared, so a stray playback, scale, rotation or zIndex key would fail
  // here. Empty texts and a zero duration are still written. JSON numbers compare by value, so 0
  // and 0.0 are equal.
  EXPECT_EQ(saved(plain), json::parse(R"({"type": "audio.source", "url": "u", "object_key": "", "filename": "",
      "duration": 0.0, "width": 300.0, "height": 102.0, "x": 0.0, "y": 0.0})"));

  const Entity scaled = create(R"({"url": "u", "scale": [1.5, 1.5], "rotation": 0.5, "zIndex": 3})");
  const json out = saved(scaled);
  EXPECT_EQ(out["scale"], json::parse("[1.5, 1.5]"));
  EXPECT_EQ(out["rotation"], 0.5);
  EXPECT_EQ(out["zIndex"], 3);

  // Built by hand and not through create, which would have added the Transform that serialize
  // needs.
  const Entity bare = world.spawn();
  ASSERT_TRUE(world.insert_component(bare, AudioSource{.url = "u"}));
  EXPECT_FALSE(codec().serialize(world, bare)) << "nothing without a Transform";
}

// The fractions used, such as 3.25 and -0.75, are exact in binary, so passing through float loses
// nothing and strict equality holds.
TEST_F(AudioCodec, WhatIsSavedReadsBackAsTheSameCard) {
  const Entity card = create(R"({"url": "https://files/a.mp3?sig=1", "object_key": "boards/b/a.mp3",
      "filename": "Колокольчик.wav", "duration": 3.25, "width": 320, "height": 110, "x": -40.5, "y": 12,
      "rotation": -0.75, "scale": [2, 0.5], "zIndex": -2})");
  const json first = saved(card);
  const Entity again = create(first);
  EXPECT_EQ(source_of(again), source_of(card));
  EXPECT_EQ(transform_of(again), transform_of(card));
  EXPECT_EQ(*world.get<core::ZIndex>(again), *world.get<core::ZIndex>(card));
  // Saving a second time also catches a key that the component comparisons above would miss.
  EXPECT_EQ(saved(again), first);
}

// The offset works on raw JSON with no entity. Each numeric key moves on its own: x goes from 1 to
// 11 while the text in y stays. In position only the first two numbers move, and an array shorter
// than two is left alone, although reading accepts one.
TEST_F(AudioCodec, OffsetMovesTheNumericPositionKeys) {
  json moved = json::parse(R"({"x": 1, "y": "a", "position": [1, 2, 3]})");
  codec().offset_position(moved, 10, 20);
  EXPECT_EQ(moved, json::parse(R"({"x": 11.0, "y": "a", "position": [11.0, 22.0, 3]})"));
  json short_position = json::parse(R"({"position": [1]})");
  codec().offset_position(short_position, 10, 20);
  EXPECT_EQ(short_position, json::parse(R"({"position": [1]})"));
}

TEST_F(AudioCodec, TheKindMapsToTheCodecAndThePluginDescribesACard) {
  EXPECT_EQ(registry.key_for_kind("audio"), "audio.source");
  const Entity card = create(R"({"url": "u", "object_key": "k", "filename": "f.mp3", "duration": 2.5, "x": 3})");
  EXPECT_TRUE(plugin.owns(world, card));
  // An exact match: the x given above must not show up among the properties, nor may the card's
  // size.
  EXPECT_EQ(*plugin.properties(world, card),
            (json{{"url", "u"}, {"object_key", "k"}, {"filename", "f.mp3"}, {"duration", 2.5}}));
  const Entity other = world.spawn();
  EXPECT_FALSE(plugin.owns(world, other));
  EXPECT_FALSE(plugin.properties(world, other));
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
