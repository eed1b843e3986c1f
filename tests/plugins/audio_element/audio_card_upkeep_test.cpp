// The card layout's world update: the height fitted once, the four owned entities made and kept, nothing
// written for a steady card, orphans despawned, and whether a card plays.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Entity;
using core::text::TextContent;
using nlohmann::json;

constexpr float upkeep_tolerance = 1e-3f;

class AudioUpkeep : public testing::AudioWorld {
 protected:
  // Runs the world update alone, without a host, a frame or a GPU, so whatever changes between two
  // calls is what the test itself did.
  void update() { renderer.update_world(world, {}); }

  // Returns the first entity with this owner and role, or nothing. A duplicate would go unnoticed
  // here, which is why tests also check owned_count().
  std::optional<Entity> owned(Entity card, std::uint8_t role) const {
    for (auto [entity, mark] : world.query<const AudioOwned>()) {
      if (mark.owner == card && mark.role == role) return entity;
    }
    return std::nullopt;
  }
  // Counts across all cards in the world, so expected values are four for each laid-out card.
  std::size_t owned_count() const {
    std::size_t count = 0;
    for (auto [entity, mark] : world.query<const AudioOwned>()) {
      (void)entity, (void)mark;
      ++count;
    }
    return count;
  }
  // Meant for the two click area roles, since the ClickAction is dereferenced unchecked. A missing
  // area or payload gives JSON null, which then fails the comparison.
  json payload(Entity card, std::uint8_t role) const {
    const auto area = owned(card, role);
    if (!area) return nullptr;
    return world.get<core::ClickAction>(*area)->payload.value_or(nullptr);
  }
  // The two fallback strings keep a missing entity and an entity without text apart in a failure
  // message.
  std::string text(Entity card, std::uint8_t role) const {
    const auto entity = owned(card, role);
    if (!entity) return "(none)";
    const auto content = world.get<TextContent>(*entity);
    return content ? content->text : "(no text)";
  }
  float height(Entity card) const { return world.get<AudioSource>(card)->height; }

  // One renderer serves the whole test, so whatever it remembers of a card carries over from one
  // update to the next.
  AudioElementRenderer renderer;
};

TEST_F(AudioUpkeep, ADefaultCardIsFittedOnceAndThenLeftAlone) {
  const Entity card = create(R"({"url": "https://files/a/track01.mp3?sig=x", "duration": 3})");
  // Creating the card leaves marks of its own. Clearing them ensures that the ones checked below
  // come from the update.
  world.changes.clear();
  update();
  EXPECT_NEAR(height(card), 95.178f, upkeep_tolerance);
  // The box has to follow the fitted height and stay centred: 95.178 / 2 up and down, 150 to each
  // side.
  const core::BoundingBox box = *world.get<core::BoundingBox>(card);
  EXPECT_NEAR(box.min.y, -95.178f / 2, upkeep_tolerance);
  EXPECT_NEAR(box.max.x, 150.0f, upkeep_tolerance);
  EXPECT_TRUE(world.changes.changed_entities_of<AudioSource>().contains(card));
  EXPECT_EQ(owned_count(), 4u);
  EXPECT_EQ(text(card, AudioOwned::title_role), "track01.mp3");
  EXPECT_EQ(text(card, AudioOwned::time_role), "00:00 / 00:03");

  world.changes.clear();
  // The counter is compared besides the marks, so a steady card has to leave both untouched. An
  // upkeep that rewrote equal values at every update would make each idle card look edited.
  const auto counter = world.change_counter;
  update();
  EXPECT_TRUE(world.changes.is_clean()) << "a steady card writes and marks nothing";
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_NEAR(height(card), 95.178f, upkeep_tolerance);
}

TEST_F(AudioUpkeep, TheHeightFollowsTheTitlesLines) {
  struct Case {
    const char* name;
    const char* filename;
    float height;
  };
  // 25 characters are exactly a line at the default width, so the one further letter moves to a
  // second line.
  const std::string fill(25, 'w');
  const std::string two = fill + " x";
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += (i ? " " : "") + fill;
  // The cases keep pointers into the strings above, which must outlive the table and stay
  // unmodified after it is built.
  const Case cases[] = {
      {"one line", "a.mp3", 95.178f},
      {"two lines", two.c_str(), 115.458f},
      {"seven lines keep six", seven.c_str(), 196.578f},
      {"no words", " ", 95.178f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The address ends in a slash, so the blank file name falls through to an empty title, which
    // still takes the height of one line. Cards of earlier cases stay in the world, and each
    // height is read from its own entity.
    const Entity card = create(json{{"url", "https://files/"}, {"filename", c.filename}});
    update();
    EXPECT_NEAR(height(card), c.height, upkeep_tolerance);
  }
}

// Both areas are boxes centred on their own Transform, so a box's max is half its size. The bar
// runs from -132 for 264 units, which puts the seek area's centre at x = 0.
TEST_F(AudioUpkeep, ClickAreasLieOverTheButtonAndTheBarWithTheirEvents) {
  const Entity card = create(R"({"url": "u", "object_key": "k", "filename": "a.mp3", "duration": 3})");
  update();
  const Entity play = *owned(card, AudioOwned::play_area_role);
  const Entity seek = *owned(card, AudioOwned::seek_area_role);
  const core::Transform play_at = *world.get<core::Transform>(play);
  EXPECT_NEAR(play_at.position.x, -114.6f, upkeep_tolerance);
  EXPECT_NEAR(play_at.position.y, -11.7f, upkeep_tolerance);
  EXPECT_EQ(play_at.scale, (core::Vec2{1, 1}));
  // The play area is a square of side 41.76, larger than the button's diameter of 34.8, so a click
  // just outside the disc still counts.
  EXPECT_NEAR(world.get<core::BoundingBox>(play)->max.x, 41.76f / 2, upkeep_tolerance);
  EXPECT_NEAR(world.get<core::BoundingBox>(play)->max.y, 41.76f / 2, upkeep_tolerance);
  const core::Transform seek_at = *world.get<core::Transform>(seek);
  EXPECT_NEAR(seek_at.position.x, 0.0f, upkeep_tolerance);
  EXPECT_NEAR(seek_at.position.y, 25.389f, upkeep_tolerance);
  EXPECT_NEAR(world.get<core::BoundingBox>(seek)->max.x, 132.0f, upkeep_tolerance);
  // 15 to each side of the bar's centre line, against the 4.2 of the bar as drawn, which makes the
  // thin bar easier to hit.
  EXPECT_NEAR(world.get<core::BoundingBox>(seek)->max.y, 15.0f, upkeep_tolerance);

  for (const Entity area : {play, seek}) {
    EXPECT_TRUE(world.world.has<core::NonSelectable>(area));
    EXPECT_EQ(world.get<AudioHitTarget>(area)->owner, card);
    // Without a Parent the areas stand in world coordinates, so the update has to work the card's
    // place, scale and turn into them itself. The texts are children and take local positions.
    EXPECT_FALSE(world.world.has<core::Parent>(area));
    EXPECT_EQ(*world.get<core::ZIndex>(area), (core::ZIndex{200, core::ZIndex::overlay_layer}));
  }
  EXPECT_EQ(world.get<core::ClickAction>(play)->action, "audio_play");
  // Compares the whole object, so an extra or missing key fails too. The entity is given by its
  // own bits because this card has no wire id.
  EXPECT_EQ(payload(card, AudioOwned::play_area_role),
            (json{{"entity", card.to_bits()}, {"url", "u"}, {"duration", 3.0}, {"object_key", "k"}}));
  EXPECT_EQ(world.get<core::ClickAction>(seek)->action, "audio_seek");
  const json bar = payload(card, AudioOwned::seek_area_role);
  // The four keys of the play payload and five for the bar: start and direction in x and y, and
  // the length.
  EXPECT_EQ(bar.size(), 9u);
  EXPECT_NEAR(bar["barStartX"].get<double>(), -132.0, upkeep_tolerance);
  EXPECT_NEAR(bar["barStartY"].get<double>(), 25.389, upkeep_tolerance);
  EXPECT_EQ(bar["barDirX"], 1.0);
  EXPECT_EQ(bar["barDirY"], 0.0);
  EXPECT_NEAR(bar["barLen"].get<double>(), 264.0, upkeep_tolerance);
}

TEST_F(AudioUpkeep, TextsAreChildrenOfTheCardAtTheirBaselines) {
  const Entity card = create(R"({"url": "u", "filename": "a.mp3", "zIndex": 5})");
  update();
  struct Case {
    std::uint8_t role;
    core::Vec2 origin;
    float size;
    std::array<float, 4> colour;
  };
  // The expected positions are in the card's local frame, measured from its centre, and stay as
  // they are wherever the card is moved.
  for (const Case c : {Case{AudioOwned::title_role, {-85.2f, -17.421f}, 15.6f, {0.13f, 0.14f, 0.18f, 1.0f}},
                       Case{AudioOwned::time_role, {-85.2f, 0.831f}, 11.4f, {0.45f, 0.46f, 0.52f, 1.0f}}}) {
    SCOPED_TRACE(int(c.role));
    const Entity entity = *owned(card, c.role);
    EXPECT_EQ(world.get<core::Parent>(entity)->entity, card);
    EXPECT_TRUE(world.world.has<core::NonSelectable>(entity));
    EXPECT_EQ(world.get<core::LocalZ>(entity)->value, 1);
    // The card's z-index of 5 plus the text's local step of 1, which keeps the text above its own
    // card.
    EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{6, core::ZIndex::normal_layer}));
    const core::Transform at = *world.get<core::Transform>(entity);
    EXPECT_NEAR(at.position.x, c.origin.x, upkeep_tolerance);
    EXPECT_NEAR(at.position.y, c.origin.y, upkeep_tolerance);
    const TextContent content = *world.get<TextContent>(entity);
    EXPECT_NEAR(content.font_size, c.size, upkeep_tolerance);
    EXPECT_EQ(content.color, c.colour);
    EXPECT_EQ(content.font_id, "roboto");
  }
}

TEST_F(AudioUpkeep, TheTimeTextFollowsThePlaybackAndIsReplacedOnlyWhenItsSecondChanges) {
  const Entity card = create(R"({"url": "u", "duration": 3725})");
  update();
  EXPECT_EQ(text(card, AudioOwned::time_role), "00:00 / 62:05");
  ASSERT_TRUE(world.insert_component(card, AudioPlayback{65.9f, 1}));
  update();
  EXPECT_EQ(text(card, AudioOwned::time_role), "01:05 / 62:05");

  // Looked up before the marks are cleared, since the check below asks about this one entity.
  const Entity time = *owned(card, AudioOwned::time_role);
  world.changes.clear();
  // The component does change, from 65.9 to 65.95, but both format as 01:05, so the text must be
  // left alone and not marked.
  ASSERT_TRUE(world.insert_component(card, AudioPlayback{65.95f, 1}));
  update();
  EXPECT_FALSE(world.changes.changed_entities_of<TextContent>().contains(time)) << "still second 65";

  // A negative or NaN position shows as the start. The duration's half of the text is unaffected.
  for (const float position : {-3.0f, std::nanf("")}) {
    ASSERT_TRUE(world.insert_component(card, AudioPlayback{position, 0}));
    update();
    EXPECT_EQ(text(card, AudioOwned::time_role), "00:00 / 62:05");
  }
}

// A notice takes the time's place while the card has it; the time comes back when it is removed.
TEST_F(AudioUpkeep, ANoticeStandsInPlaceOfTheTime) {
  const Entity card = create(R"({"url": "u", "duration": 3})");
  update();
  ASSERT_TRUE(world.insert_component(card, AudioNotice{"Нет звукового устройства"}));
  update();
  EXPECT_EQ(text(card, AudioOwned::time_role), "Нет звукового устройства");
  // Removing the component is the only change made before this update, so the removal by itself
  // has to bring the time text back.
  ASSERT_TRUE(world.remove_component<AudioNotice>(card));
  update();
  EXPECT_EQ(text(card, AudioOwned::time_role), "00:00 / 00:03");
}

TEST_F(AudioUpkeep, ScaleAndRotationReachTheClickAreas) {
  const Entity scaled = create(R"({"url": "u", "scale": [2, 2]})");
  const float theta = 0.5f;
  const Entity turned = create(json{{"url", "u"}, {"x", 1000}, {"rotation", theta}});
  update();
  // The payload gives the bar in world units: 264 * 2 = 528. An unscaled length would make a
  // listener work out twice the real fraction.
  EXPECT_NEAR(payload(scaled, AudioOwned::seek_area_role)["barLen"].get<double>(), 528.0, upkeep_tolerance);
  const Entity big_play = *owned(scaled, AudioOwned::play_area_role);
  // The scale ends up in the box, whose half size doubles from 20.88 to 41.76, and in the offset
  // from the card's centre, -114.6 * 2 = -229.2.
  EXPECT_NEAR(world.get<core::BoundingBox>(big_play)->max.x, 41.76f, upkeep_tolerance);
  EXPECT_NEAR(world.get<core::Transform>(big_play)->position.x, -229.2f, upkeep_tolerance);
  const Entity big_seek = *owned(scaled, AudioOwned::seek_area_role);
  EXPECT_NEAR(world.get<core::BoundingBox>(big_seek)->max.x, 264.0f, upkeep_tolerance);
  EXPECT_NEAR(world.get<core::BoundingBox>(big_seek)->max.y, 30.0f, upkeep_tolerance);

  const json bar = payload(turned, AudioOwned::seek_area_role);
  // The direction is a unit vector, (cos θ, sin θ). Projecting a click's offset from the bar's
  // start on it and dividing by barLen gives the fraction for a turned card as well.
  EXPECT_NEAR(bar["barDirX"].get<double>(), std::cos(theta), 1e-6);
  EXPECT_NEAR(bar["barDirY"].get<double>(), std::sin(theta), 1e-6);
  // The bar's start, (-132, 25.389) turned by θ about the card's centre at (1000, 0).
  EXPECT_NEAR(bar["barStartX"].get<double>(), 1000 - 132 * std::cos(theta) - 25.389 * std::sin(theta), upkeep_tolerance);
  EXPECT_NEAR(bar["barStartY"].get<double>(), -132 * std::sin(theta) + 25.389 * std::cos(theta), upkeep_tolerance);
  for (const std::uint8_t role : {AudioOwned::play_area_role, AudioOwned::seek_area_role}) {
    // The areas are turned with the card. Rotating their centres alone would leave upright boxes
    // over a slanted bar.
    EXPECT_EQ(world.get<core::Transform>(*owned(turned, role))->rotation, theta);
  }
  const core::Vec2 play = world.get<core::Transform>(*owned(turned, AudioOwned::play_area_role))->position;
  // The button's centre (-114.6, -11.7) turned by θ and moved by 1000. The sine term is positive
  // because y is negative.
  EXPECT_NEAR(play.x, 1000 - 114.6 * std::cos(theta) + 11.7 * std::sin(theta), upkeep_tolerance);
  EXPECT_NEAR(play.y, -114.6 * std::sin(theta) - 11.7 * std::cos(theta), upkeep_tolerance);
}

TEST_F(AudioUpkeep, TheEntityKeyIsTheWireIdOnceTheCardHasOne) {
  const Entity card = create(R"({"url": "u"})");
  update();
  EXPECT_EQ(payload(card, AudioOwned::play_area_role)["entity"], card.to_bits());
  // The id is kept in two maps, one for each direction, and both have to be set for them to agree.
  // Its value is above 2^32, so a narrowed id would show.
  world.entity_by_wire_id[4294967999ull] = card;
  world.wire_id_by_entity.insert_or_assign(card, 4294967999ull);
  // Writing to the id maps touches no component, so this insertion gives the card a component
  // change before the update that must rebuild both payloads.
  ASSERT_TRUE(world.insert_component(card, core::ZIndex{0, core::ZIndex::normal_layer}));
  update();
  EXPECT_EQ(payload(card, AudioOwned::play_area_role)["entity"], 4294967999ull);
  EXPECT_EQ(payload(card, AudioOwned::seek_area_role)["entity"], 4294967999ull);
}

TEST_F(AudioUpkeep, OwnedEntitiesGoWithTheirCardAndStayWhileItOnlyLacksATransform) {
  const Entity kept = create(R"({"url": "u"})");
  const Entity gone = create(R"({"url": "v"})");
  update();
  EXPECT_EQ(owned_count(), 8u);
  const Entity kept_play = *owned(kept, AudioOwned::play_area_role);
  const core::Transform before = *world.get<core::Transform>(kept_play);

  // Two ways of leaving the layout: one card still exists but cannot be placed, the other is gone.
  // The single update below has to treat them differently.
  ASSERT_TRUE(world.remove_component<core::Transform>(kept));
  ASSERT_TRUE(world.despawn(gone));
  update();
  EXPECT_EQ(owned_count(), 4u);
  EXPECT_FALSE(owned(gone, AudioOwned::play_area_role));
  // The very same entity, not one despawned and made again, and the next line requires its last
  // Transform to be unchanged.
  EXPECT_EQ(owned(kept, AudioOwned::play_area_role), kept_play);
  EXPECT_EQ(*world.get<core::Transform>(kept_play), before);
}

TEST_F(AudioUpkeep, AFreshCardWithoutTransformGetsNothing) {
  const Entity bare = world.spawn();
  ASSERT_TRUE(world.insert_component(bare, AudioSource{.url = "u"}));
  update();
  EXPECT_EQ(owned_count(), 0u);
  // Still the component's default: without a Transform the height isn't fitted either.
  EXPECT_EQ(height(bare), 102.0f);
}

TEST_F(AudioUpkeep, KeepAnimatingFollowsWhetherACardPlays) {
  const Entity card = create(R"({"url": "u"})");
  const Entity bare = world.spawn();
  // Has an AudioSource but no Transform, so it gets no owned entities, yet its playback must still
  // be seen.
  ASSERT_TRUE(world.insert_component(bare, AudioSource{.url = "v"}));
  update();
  EXPECT_FALSE(renderer.keep_animating());
  // No delay is given while nothing plays. During playback it is 80 ms, enough to keep a clock of
  // whole seconds and the bar moving without drawing at full rate.
  EXPECT_FALSE(renderer.redraw_delay_ms());

  ASSERT_TRUE(world.insert_component(bare, AudioPlayback{1.0f, 1}));
  update();
  EXPECT_TRUE(renderer.keep_animating()) << "a card without a Transform counts too";
  EXPECT_EQ(renderer.redraw_delay_ms(), 80.0);

  // Both cards now have a playback with a position past zero, so the flag has to decide, not the
  // component's presence or its position.
  ASSERT_TRUE(world.insert_component(bare, AudioPlayback{1.0f, 0}));
  ASSERT_TRUE(world.insert_component(card, AudioPlayback{2.0f, 0}));
  update();
  EXPECT_FALSE(renderer.keep_animating());
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
