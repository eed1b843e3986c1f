// Picking and framing an animation element: the content rectangle as a pure function, and the behaviour
// that reads composition sizes from a table of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <numbers>
#include <thread>

#include <nlohmann/json.hpp>

#include "animation_behavior.hpp"
#include "geometry/animation_content.hpp"
#include "model/animation_size_cache.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/animation/animation_plugin.hpp"

namespace quillmere::plugins::animation {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// The value is π/2 radians, 90 degrees. Turning a box by it swaps the box's horizontal and
// vertical extents, so a turned band is easy to tell from an upright one.
constexpr float animation_half_turn = std::numbers::pi_v<float> / 2.0f;

TEST(AnimationContentRect, TheLargestRectangleOfTheCompositionsAspectInsideTheScaledBox) {
  struct Case {
    const char* name;
    core::Transform transform;
    core::BoundingBox bounds;
    CompositionSize composition;
    core::Rect expected;
  };
  const core::BoundingBox square{{-100, -100}, {100, 100}};
  // Expected rectangles give the minimum corner, then the maximum. The fit takes the smaller of
  // the two box-to-composition ratios: 100 x 400 in a 200 x 200 box gives min(2, 0.5) = 0.5, so 50
  // x 200, or 25 and 100 to either side of the position. In the last case only the box's size
  // counts: its own centre, (100, 50), is ignored.
  const Case cases[] = {
      {"a wide composition in a square", {}, square, {200, 100}, {-100, -50, 100, 50}},
      {"a tall composition in a square", {}, square, {100, 400}, {-25, -100, 25, 100}},
      {"the same aspect fills the box", {}, square, {512, 512}, {-100, -100, 100, 100}},
      {"centred on the position", {{30, -40}, {1, 1}, 0, 0}, square, {200, 100}, {-70, -90, 130, 10}},
      {"the box scaled first", {{0, 0}, {2, 1}, 0, 0}, square, {200, 100}, {-200, -100, 200, 100}},
      {"a box off its origin stays on the position", {}, {{0, 0}, {200, 100}}, {100, 100}, {-50, -50, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto content = animation_content_rect(c.transform, c.bounds, c.composition);
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, c.expected);
  }
}

// Zero, negative, NaN and infinite sides give an empty result, so a caller needs a fallback; the
// behaviour tested below uses the whole box.
TEST(AnimationContentRect, NoRectangleForACompositionWithoutASize) {
  const core::BoundingBox square{{-100, -100}, {100, 100}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  for (const CompositionSize size : {CompositionSize{200, 0}, CompositionSize{0, 100}, CompositionSize{-200, 100},
                                     CompositionSize{nan, 100}, CompositionSize{200, infinity}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    EXPECT_FALSE(animation_content_rect({}, square, size));
  }
}

TEST(AnimationContentRect, TheRotationTurnsTheBandAboutThePosition) {
  const core::Rect band{-100, -50, 100, 50};
  const core::Transform upright{};
  EXPECT_TRUE(animation_content_contains(band, upright, {0, 50})) << "the edge counts";
  EXPECT_FALSE(animation_content_contains(band, upright, {0, 51}));
  EXPECT_TRUE(animation_content_contains(band, upright, {100, 0}));
  // The band is passed unrotated and the transform carries the angle. Under this turn (0, 90) lies
  // 90 along the band's long side, within 100, while (90, 0) lies 90 along its short side, beyond
  // 50.
  const core::Transform turned{{0, 0}, {1, 1}, animation_half_turn, 0};
  EXPECT_TRUE(animation_content_contains(band, turned, {0, 90}));
  EXPECT_FALSE(animation_content_contains(band, turned, {90, 0}));
  EXPECT_TRUE(animation_content_contains(band, turned, {49, 0}));
}

class AnimationPicking : public ::testing::Test {
 protected:
  // The plugin is gone when this constructor returns, so what it registers must work without it.
  // The registered behaviours still look up sizes in this fixture's table, which is declared first
  // and therefore destroyed last.
  AnimationPicking() {
    AnimationPlugin plugin(sizes);
    plugin.register_components(registry);
    plugin.register_behaviors(behaviors);
  }

  Entity element(const char* path, float rotation = 0.0f) {
    const Entity entity = world.spawn();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(registry.create_component(world, entity,
                                          json{{"type", "animation"}, {"filePath", path}, {"rotation", rotation}}));
    return entity;
  }

  bool hit(Entity entity, Vec2 point) const { return core::behavior_hit_test(behaviors, world, entity, point, 0.0f); }

  AnimationSizeCache sizes;
  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  core::ElementBehaviors behaviors;
};

// With nothing recorded for the path, both picking and framing fall back on the default 200 x 200
// box about the origin.
TEST_F(AnimationPicking, BeforeTheDocumentIsParsedTheWholeBoxIsPicked) {
  const Entity entity = element("cat.json");
  EXPECT_TRUE(hit(entity, {0, 99}));
  EXPECT_TRUE(hit(entity, {-99, -99}));
  EXPECT_FALSE(hit(entity, {0, 101}));
  const auto frame = core::behavior_oriented_bounds(behaviors, world, entity);
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, (core::OrientedRect{{-100, -100, 100, 100}, 0}));
}

TEST_F(AnimationPicking, AWideCompositionIsPickedOnlyWithinItsBand) {
  sizes.record("cat.json", {200, 100});
  const Entity entity = element("cat.json");
  EXPECT_TRUE(hit(entity, {0, 50}));
  EXPECT_TRUE(hit(entity, {0, -50}));
  EXPECT_FALSE(hit(entity, {0, 51}));
  EXPECT_FALSE(hit(entity, {0, -51}));
  EXPECT_TRUE(hit(entity, {100, 0}));
  // The second element lies in the same place as the first. The question names its entity, so the
  // two do not interfere, and (0, 51) hits because the size is looked up by file path.
  EXPECT_TRUE(hit(element("dog.json"), {0, 51})) << "another path has no size yet";
  const auto frame = core::behavior_oriented_bounds(behaviors, world, entity);
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, (core::OrientedRect{{-100, -50, 100, 50}, 0}));
}

TEST_F(AnimationPicking, TheBandTurnsWithTheElement) {
  sizes.record("cat.json", {200, 100});
  const Entity entity = element("cat.json", animation_half_turn);
  EXPECT_TRUE(hit(entity, {0, 90}));
  EXPECT_FALSE(hit(entity, {90, 0}));
  EXPECT_TRUE(hit(entity, {49, 0}));
  EXPECT_FALSE(hit(entity, {51, 0}));
  const auto frame = core::behavior_oriented_bounds(behaviors, world, entity);
  ASSERT_TRUE(frame);
  // The frame's rectangle stays in unrotated form, 200 wide and 100 high; the turn is reported
  // only through the angle.
  EXPECT_EQ(frame->rect, (core::Rect{-100, -50, 100, 50}));
  EXPECT_FLOAT_EQ(frame->angle, animation_half_turn);
}

// The point (0, 80) is inside the box but outside the 50-unit half height of a 2:1 band, so the
// answer flips with the recorded size. The element is not touched in between, which shows that the
// size is not fixed at creation.
TEST_F(AnimationPicking, ASizeRecordedLaterIsReadAtTheNextQuestion) {
  const Entity entity = element("cat.json");
  EXPECT_TRUE(hit(entity, {0, 80}));
  sizes.record("cat.json", {200, 100});
  EXPECT_FALSE(hit(entity, {0, 80}));
  sizes.record("cat.json", {100, 100});
  EXPECT_TRUE(hit(entity, {0, 80})) << "a parse overwrites the entry";
}

// An entry exists here, but it yields no content rectangle, so the result is the same as for a
// path with no entry.
TEST_F(AnimationPicking, ACompositionWithoutAHeightKeepsTheWholeBox) {
  sizes.record("flat.json", {200, 0});
  const Entity entity = element("flat.json");
  EXPECT_TRUE(hit(entity, {0, 0}));
  EXPECT_TRUE(hit(entity, {0, 99}));
  const auto frame = core::behavior_oriented_bounds(behaviors, world, entity);
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, (core::OrientedRect{{-100, -100, 100, 100}, 0}));
}

TEST_F(AnimationPicking, OtherQuestionsKeepTheSharedDefaults) {
  sizes.record("cat.json", {200, 100});
  const Entity entity = element("cat.json");
  // The world bounds cover the whole box although the band is only 100 high, and (0, 90) counts as
  // contained although picking would miss it.
  EXPECT_EQ(core::behavior_world_bounds(behaviors, world, entity), (core::Rect{-100, -100, 100, 100}));
  EXPECT_TRUE(core::behavior_contains_point(behaviors, world, entity, {0, 90}));
  EXPECT_TRUE(core::behavior_can_resize(behaviors, world, entity));
  EXPECT_FALSE(core::behavior_keeps_aspect_ratio(behaviors, world, entity));
}

// Each recorded width is twice its height, so a reader that saw the width of one record with the
// height of another would break the ratio. The values are whole numbers up to 4000, which float
// holds exactly, so rounding cannot cause a false count.
TEST(AnimationSizeCacheTable, ThreadsReadWhileOneRecords) {
  AnimationSizeCache sizes;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const auto size = sizes.find("a.json");
      if (size && size->width != 2.0f * size->height) torn.fetch_add(1);
    }
  });
  for (int i = 1; i <= 2000; ++i) sizes.record("a.json", {2.0f * static_cast<float>(i), static_cast<float>(i)});
  // The flag has to be set before the join, since the reader loops until it sees it.
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(sizes.find("a.json"), (CompositionSize{4000, 2000}));
  EXPECT_FALSE(sizes.find("A.json")) << "paths are matched exactly";
}

}  // namespace
}  // namespace quillmere::plugins::animation
