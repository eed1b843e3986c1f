/*
 * Asks the video plug-in for its answers directly, without a host or a gesture. Entities are made
 * through the codec or from bare components, and the behaviour table then picks a behaviour by the
 * components it finds on them. The tests cover the described properties, the choice of behaviour,
 * the geometry and limits of cards and hit targets, and which entities the renderer claims. The
 * table is filled when the fixture is built, so a test can query it at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "render/video_card_watch.hpp"
#include "video_behaviors.hpp"
#include "video_fixture.hpp"

namespace quillmere::plugins::video_element {
namespace {

using core::Entity;
using nlohmann::json;

class VideoPluginAnswers : public testing::VideoWorld {
 protected:
  // The plug-in comes from the base class and the table is a member, so both exist by the time
  // this body runs.
  VideoPluginAnswers() { plugin.register_behaviors(behaviors); }

  core::ElementBehaviors behaviors;
};

TEST_F(VideoPluginAnswers, PropertiesDescribeTheVideoAlone) {
  const Entity card = create(R"({"url": "https://files/clip.mp4", "poster_url": "p.png", "object_key": "k",
      "filename": "clip.mp4", "duration": 0.1, "width": 640, "height": 360, "x": 5})");
  // The poster, size and position are given to the card but must not appear in the properties. The
  // duration is held as a float, so 0.1 comes back as the double nearest to 0.1f; a plain 0.1 here
  // would not compare equal.
  EXPECT_EQ(plugin.properties(world, card),
            (json{{"url", "https://files/clip.mp4"}, {"object_key", "k"}, {"filename", "clip.mp4"},
                  {"duration", static_cast<double>(0.1f)}}));
  EXPECT_EQ(plugin.kind(), "video-element");
  EXPECT_TRUE(plugin.owns(world, card));
  EXPECT_TRUE(plugin.type_tags(world, card).empty());

  // A transform alone does not make a video: the properties are then absent, not an empty object.
  const Entity other = world.spawn();
  (void)world.insert_component(other, core::Transform{});
  EXPECT_FALSE(plugin.properties(world, other).has_value());
  EXPECT_FALSE(plugin.owns(world, other));
}

TEST_F(VideoPluginAnswers, CardsAndHitTargetsFindTheirOwnBehaviours) {
  const Entity card = create(R"({"url": "v"})");
  const Entity target = world.spawn();
  (void)world.insert_component(target, VideoHitTarget{});
  // Carries both components, so both registered pairs match and the order of registration decides.
  const Entity both = create(R"({"url": "v"})");
  (void)world.insert_component(both, VideoHitTarget{});
  const Entity plain = world.spawn();

  // A dynamic_cast of a null pointer gives null, so this also fails when no behaviour is found.
  EXPECT_NE(dynamic_cast<const VideoElementBehavior*>(behaviors.find(world, card)), nullptr);
  EXPECT_NE(dynamic_cast<const VideoHitTargetBehavior*>(behaviors.find(world, target)), nullptr);
  EXPECT_NE(dynamic_cast<const VideoElementBehavior*>(behaviors.find(world, both)), nullptr)
      << "the card's pair comes first";
  EXPECT_EQ(behaviors.find(world, plain), nullptr);
}

TEST_F(VideoPluginAnswers, CardKeepsItsRatioAndShowsCornerHandles) {
  const Entity card = create(R"({"url": "v"})");
  const core::ElementBehavior& behavior = *behaviors.find(world, card);
  EXPECT_TRUE(behavior.keeps_aspect_ratio(world, card));
  EXPECT_EQ(behavior.handle_mode(world, card), 1);
  // These two go through the table, as a caller with only an entity would, and not through the
  // behaviour fetched above.
  EXPECT_TRUE(core::behavior_can_move(behaviors, world, card));
  EXPECT_TRUE(core::behavior_can_resize(behaviors, world, card));
}

// A turned, scaled target: its box is placed without the rotation, and it stays where it is.
TEST_F(VideoPluginAnswers, HitTargetIsAFixedUnturnedBox) {
  const Entity target = world.spawn();
  (void)world.insert_component(target, VideoHitTarget{});
  const core::Transform transform{{100, 50}, {2, 1}, 0.7f, 0};
  const core::BoundingBox bounds{{-10, -5}, {10, 5}};
  const core::ElementBehavior& behavior = *behaviors.find(world, target);
  const core::Rect placed = core::placed_bounds(bounds, transform);
  // The half size (10, 5) times the scale (2, 1) is (20, 5); around (100, 50) that spans (80, 45)
  // to (120, 55). The rotation of 0.7 has no part in it.
  EXPECT_EQ(placed, (core::Rect{80, 45, 120, 55}));
  EXPECT_EQ(behavior.world_bounds(transform, bounds), placed);
  // The outline and the frame carry an angle of their own, so an unturned box needs both the
  // placed rectangle and an angle of zero.
  const core::OrientedRect outline = behavior.outline_bounds(transform, bounds);
  EXPECT_EQ(outline.rect, placed);
  EXPECT_EQ(outline.angle, 0.0f);
  const core::OrientedRect frame = behavior.oriented_bounds(transform, bounds, world, target);
  EXPECT_EQ(frame.rect, placed);
  EXPECT_EQ(frame.angle, 0.0f);
  EXPECT_EQ(behavior.can_move(world, target), false);
  EXPECT_EQ(behavior.can_resize(world, target), false);
  EXPECT_EQ(behavior.joins_selection_bounds(world, target), false);
  // The answers through the table must agree with those of the behaviour itself.
  EXPECT_FALSE(core::behavior_can_move(behaviors, world, target));
  EXPECT_FALSE(core::behavior_can_resize(behaviors, world, target));

  // The card's own bounds do turn with it.
  const Entity card = create(R"({"url": "v", "width": 20, "height": 10, "x": 100, "y": 50, "rotation": 0.7,
      "scale": [2, 1]})");
  EXPECT_NE(behaviors.find(world, card)->world_bounds(transform, bounds), placed);
}

TEST_F(VideoPluginAnswers, RendererDrawsPlacedCardsAndWatchesTheirComponents) {
  const Entity card = create(R"({"url": "v"})");
  // Has a source but no transform, and the next entity the reverse: the renderer claims a card
  // only when both are there.
  const Entity unplaced = world.spawn();
  (void)world.insert_component(unplaced, VideoSource{.url = "v"});
  const Entity placed = world.spawn();
  (void)world.insert_component(placed, core::Transform{});
  EXPECT_TRUE(owns_video_card(world, card));
  EXPECT_FALSE(owns_video_card(world, unplaced));
  EXPECT_FALSE(owns_video_card(world, placed));

  const auto watched = video_card_watched_components();
  // Vectors compare element by element, so the order of the watched types is part of what is
  // checked.
  EXPECT_EQ(std::vector<core::TypeId>(watched.begin(), watched.end()),
            (std::vector<core::TypeId>{core::TypeId::of<core::Transform>(), core::TypeId::of<VideoSource>(),
                                       core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>(),
                                       core::TypeId::of<core::ZOrder>(), core::TypeId::of<core::Parent>()}));
  // The same address on a second call shows that the list is kept between calls and not rebuilt.
  EXPECT_EQ(video_card_watched_components().data(), watched.data()) << "built once";
}

}  // namespace
}  // namespace quillmere::plugins::video_element
