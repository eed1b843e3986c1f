/*
 * Checks how an operation on an entity finds its behaviour and what geometry comes out of it.
 * ElementBehaviors is an ordered list of matcher and behaviour pairs; the free behavior_ functions
 * ask the first entry whose matcher accepts the entity, or fall back to fixed defaults. The later
 * tests cover the parts beneath: transformed boxes, points in rotated rectangles, parent chains
 * composed into a world transform, and the resize arithmetic. Most expected values are simple sums
 * on small boxes, so a changed rule shows as a changed number.
 */
#include "quillmere/core/plugins/element_behaviors.hpp"

#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

#include "core/components/transform_builders.hpp"

namespace {

using namespace quillmere::core;

using transform_test::at;

BoundingBox box(float x0, float y0, float x1, float y1) { return BoundingBox{{x0, y0}, {x1, y1}}; }

// A behaviour whose answers name it, so a test can see which entry a dispatch reached.
struct TaggedBehavior : ElementBehavior {
  explicit TaggedBehavior(std::uint8_t tag) : tag(tag) {}
  std::uint8_t tag;
  std::uint8_t handle_mode(const WorldContext&, Entity) const override { return tag; }
  std::optional<bool> can_move(const WorldContext&, Entity) const override { return false; }
  bool has_text(const WorldContext&, Entity) const override { return true; }
  std::optional<std::string> text_component_type() const override { return "text.content"; }
  // The overrides are const, so the record of calls has to be mutable.
  mutable int size_calls = 0;
  mutable Vec2 last_size{};
  void set_size(float w, float h, bool, WorldContext&, Entity) const override {
    ++size_calls;
    last_size = {w, h};
  }
};

// Matches whatever it is given, so that in these tests the order of the entries alone decides
// which behaviour is reached.
EntityMatcher accept_all() {
  return [](const WorldContext&, Entity) { return true; };
}

TEST(ElementBehaviors, EarlierMatcherWinsForEveryOperation) {
  WorldContext world;
  const Entity e = world.spawn();
  ElementBehaviors behaviors;
  auto first = std::make_shared<TaggedBehavior>(1);
  auto second = std::make_shared<TaggedBehavior>(2);
  behaviors.push_back(accept_all(), first);
  behaviors.push_back(accept_all(), second);
  EXPECT_EQ(behaviors.find(world, e), first.get());
  EXPECT_EQ(behaviors.find_shared(world, e), first);
  EXPECT_EQ(behavior_handle_mode(behaviors, world, e), 1);
  // Resizing goes through the same lookup as the queries. The call counts show that the search
  // stops at the first match and does not hand the size on to later entries.
  behavior_set_size(behaviors, world, e, 3, 4, true);
  EXPECT_EQ(first->size_calls, 1);
  EXPECT_EQ(second->size_calls, 0);
}

TEST(ElementBehaviors, FrontInsertionStandsBeforeAppendedEntries) {
  WorldContext world;
  const Entity e = world.spawn();
  ElementBehaviors behaviors;
  behaviors.push_back(accept_all(), std::make_shared<TaggedBehavior>(1));
  // The entry added last is asked first here, which lets a specific behaviour override general
  // ones that are already in the list.
  behaviors.push_front(accept_all(), std::make_shared<TaggedBehavior>(2));
  EXPECT_EQ(behavior_handle_mode(behaviors, world, e), 2);
}

TEST(ElementBehaviors, MatcherThatDeclinesIsPassedOver) {
  WorldContext world;
  const Entity e = world.spawn();
  ElementBehaviors behaviors;
  behaviors.push_back([](const WorldContext&, Entity) { return false; }, std::make_shared<TaggedBehavior>(1));
  behaviors.push_back(accept_all(), std::make_shared<TaggedBehavior>(2));
  EXPECT_EQ(behavior_handle_mode(behaviors, world, e), 2);
}

TEST(ElementBehaviors, UnclaimedEntityGetsTheDefaultsTable) {
  WorldContext world;
  const Entity e = world.spawn();
  // The entity has both a transform and bounds, so the empty geometry below is due to the missing
  // behaviour and not to missing components.
  ASSERT_TRUE(world.insert_component(e, at(5, 5)));
  ASSERT_TRUE(world.insert_component(e, box(0, 0, 10, 10)));
  ElementBehaviors behaviors;
  InteractionState interaction;

  EXPECT_FALSE(behavior_world_bounds(behaviors, world, e));
  EXPECT_FALSE(behavior_center(behaviors, world, e));
  EXPECT_FALSE(behavior_oriented_bounds(behaviors, world, e));
  EXPECT_FALSE(behavior_oriented_bounds_with(behaviors, world, e, at(0, 0)));
  EXPECT_FALSE(behavior_hit_test(behaviors, world, e, {6, 6}, 1));
  EXPECT_FALSE(behavior_handle_at_point(behaviors, world, e, {6, 6}, 1));
  // Without a behaviour the permissions default to yes, while the queries about special traits
  // default to no.
  EXPECT_TRUE(behavior_can_move(behaviors, world, e));
  EXPECT_TRUE(behavior_can_resize(behaviors, world, e));
  EXPECT_TRUE(behavior_joins_selection_bounds(behaviors, world, e));
  EXPECT_FALSE(behavior_is_line_like(behaviors, world, e));
  EXPECT_FALSE(behavior_counter_scales_attached(behaviors, world, e));
  EXPECT_FALSE(behavior_keeps_aspect_ratio(behaviors, world, e));
  EXPECT_EQ(behavior_handle_mode(behaviors, world, e), 0);
  EXPECT_FALSE(behavior_resizes_by_size(behaviors, world, e));
  EXPECT_FALSE(behavior_has_text(behaviors, world, e));
  EXPECT_FALSE(behavior_text_component_type(behaviors, world, e));
  // The default mapping hands the point back unchanged, so a caller can use the result without
  // first asking whether a behaviour exists.
  const Vec2 moved = behavior_map_point(behaviors, world, e, 0, {7, 8}, interaction, 1);
  EXPECT_EQ(moved, (Vec2{7, 8}));
  EXPECT_TRUE(behavior_resized_component_types(behaviors, world, e, true).empty());
  EXPECT_TRUE(behavior_kind_list_b(behaviors, world, e, 0, {0, 0}).empty());
  EXPECT_FALSE(behavior_edit_key(behaviors, world, e, "a", "a", {}));
  EXPECT_FALSE(behavior_edit_with_text(behaviors, world, e, "text"));
  EXPECT_FALSE(behavior_kind_query(behaviors, world, e, 1, 2));
  // These two have no result to check; the test only needs them to return for an entity without a
  // behaviour.
  behavior_begin_editing(behaviors, world, e, Vec2{0, 0});
  behavior_end_editing(behaviors, world, e);
}

TEST(ElementBehaviors, MissingBoundsGivesNoGeometryEvenWithABehaviour) {
  WorldContext world;
  const Entity e = world.spawn();
  ASSERT_TRUE(world.insert_component(e, at(0, 0)));
  ElementBehaviors behaviors;
  // The plain base class is registered, so its default geometry is what runs. That geometry needs
  // a BoundingBox, and a transform alone gives no answer, not even for a hit test right at the
  // entity's position.
  behaviors.push_back(accept_all(), std::make_shared<ElementBehavior>());
  EXPECT_FALSE(behavior_world_bounds(behaviors, world, e));
  EXPECT_FALSE(behavior_center(behaviors, world, e));
  EXPECT_FALSE(behavior_hit_test(behaviors, world, e, {0, 0}, 1));
  EXPECT_FALSE(behavior_oriented_bounds(behaviors, world, e));
  EXPECT_FALSE(behavior_oriented_bounds_with(behaviors, world, e, at(0, 0)));
}

TEST(ElementBehaviors, DefaultGeometryUsesTheComposedWorldTransform) {
  WorldContext world;
  const Entity parent = world.spawn();
  ASSERT_TRUE(world.insert_component(parent, at(100, 0, 2, 2)));
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, at(10, 0)));
  ASSERT_TRUE(world.insert_component(child, box(0, 0, 5, 5)));
  ASSERT_TRUE(world.insert_component(child, Parent{parent}));
  ElementBehaviors behaviors;
  behaviors.push_back(accept_all(), std::make_shared<ElementBehavior>());
  // The parent's scale applies to the child's offset and size: x starts at 100 + 10 * 2 = 120 and
  // the width is 5 * 2 = 10, which gives 120 to 130.
  const auto bounds = behavior_world_bounds(behaviors, world, child);
  ASSERT_TRUE(bounds);
  EXPECT_EQ(*bounds, (Rect{120, 0, 130, 10}));
  EXPECT_TRUE(behavior_hit_test(behaviors, world, child, {125, 5}, 0));
  // The point (15, 5) would touch the box if the child's own position were used without its
  // parent, so this catches a hit test that skips the composition.
  EXPECT_FALSE(behavior_hit_test(behaviors, world, child, {15, 5}, 0));
  const auto center = behavior_center(behaviors, world, child);
  ASSERT_TRUE(center);
  EXPECT_EQ(*center, (Vec2{125, 5}));
}

// The cut-off lies between the two angles tried. At 0.0009 the box must come back exactly, without
// rounding noise. At 0.0011 the half height grows from 1 to about 1 + 5 * 0.0011, so the box
// passes 0 and 2 by roughly 0.0055, while its centre stays at x = 5.
TEST(TransformedAabb, SmallRotationsAreIgnoredAndLargerOnesRotate) {
  const auto bounds = box(0, 0, 10, 2);
  EXPECT_EQ(transformed_aabb(bounds, at(0, 0, 1, 1, 0.0009f)), (Rect{0, 0, 10, 2}));
  const Rect rotated = transformed_aabb(bounds, at(0, 0, 1, 1, 0.0011f));
  EXPECT_LT(rotated.min_y, 0.0f);
  EXPECT_GT(rotated.max_y, 2.0f);
  EXPECT_NEAR((rotated.min_x + rotated.max_x) / 2, 5.0f, 1e-5);
}

TEST(TransformedAabb, QuarterTurnSwapsTheExtentsAboutTheCentre) {
  // The centre of the box is (5, 1) with half extents 5 and 1. The quarter turn swaps these, so x
  // runs from 5 - 1 to 5 + 1 and y from 1 - 5 to 1 + 5. Turning about the origin would give other
  // numbers.
  const Rect r = transformed_aabb(box(0, 0, 10, 2), at(0, 0, 1, 1, std::numbers::pi_v<float> / 2));
  EXPECT_NEAR(r.min_x, 4, 1e-5);
  EXPECT_NEAR(r.max_x, 6, 1e-5);
  EXPECT_NEAR(r.min_y, -4, 1e-5);
  EXPECT_NEAR(r.max_y, 6, 1e-5);
}

TEST(TransformedAabb, NegativeScaleMirrorsAndStaysOrdered) {
  // With scale -1 the x edges 1 and 4 land on 10 - 1 = 9 and 10 - 4 = 6. They have to be put back
  // in order, or the minimum would exceed the maximum and range tests on the rectangle would fail.
  EXPECT_EQ(transformed_aabb(box(1, 2, 4, 6), at(10, 0, -1, 1)), (Rect{6, 2, 9, 6}));
}

TEST(PointInRotatedRect, EdgesCountAsInsideAndTinyRotationsAreIgnored) {
  const auto bounds = box(0, 0, 10, 10);
  EXPECT_TRUE(point_in_rotated_rect({10, 10}, at(0, 0), bounds));
  EXPECT_TRUE(point_in_rotated_rect({0, 5}, at(0, 0), bounds));
  EXPECT_FALSE(point_in_rotated_rect({10.01f, 5}, at(0, 0), bounds));
  // At 0.0005 rad the corner would move out of the rotated square; unrotated it is on the edge.
  EXPECT_TRUE(point_in_rotated_rect({10, 10}, at(0, 0, 1, 1, 0.0005f), bounds));
  // A square turned by 45 degrees about its centre does not reach its old corner.
  EXPECT_FALSE(point_in_rotated_rect({0.5f, 0.5f}, at(0, 0, 1, 1, std::numbers::pi_v<float> / 4), bounds));
  // Half the diagonal is about 7.07, so the turned square reaches up to y = 5 - 7.07 = -2.07 and
  // now holds a point that lay outside the upright one.
  EXPECT_TRUE(point_in_rotated_rect({5, -1.5f}, at(0, 0, 1, 1, std::numbers::pi_v<float> / 4), bounds));
}

TEST(RotatedRectLocalPoint, InvertsScaleRotationAndTranslation) {
  const Transform t = at(3, -2, 2, 0.5f, 0.7f);
  const Vec2 local{1.5f, -4};
  const float c = std::cos(t.rotation);
  const float s = std::sin(t.rotation);
  // The forward mapping is written out by hand: scale, then rotate, then translate. The inverse
  // has to undo these in the opposite order, and the unequal scales 2 and 0.5 make a swapped order
  // visible. No bounds are involved, so this rotation is about the transform's own origin.
  const Vec2 world_point{c * local.x * t.scale.x - s * local.y * t.scale.y + t.position.x,
                         s * local.x * t.scale.x + c * local.y * t.scale.y + t.position.y};
  const Vec2 back = rotated_rect_local_point(t, world_point);
  EXPECT_NEAR(back.x, local.x, 1e-4);
  EXPECT_NEAR(back.y, local.y, 1e-4);
}

// A parent turns about the centre of its bounds, here (5, 5) in its own space. A child placed
// exactly there is not moved by the angle, so only scale and translation count: 50 + 5 * 2 = 60
// and 20 + 5 * 3 = 35. The angles of parent and child still add up.
TEST(ResolveWorldTransform, ChildAtParentBoundsCentreStaysThereUnderAnyRotation) {
  for (const float angle : {0.0f, 0.3f, 1.0f, 2.5f, -1.2f}) {
    WorldContext world;
    const Entity parent = world.spawn();
    ASSERT_TRUE(world.insert_component(parent, at(50, 20, 2, 3, angle)));
    ASSERT_TRUE(world.insert_component(parent, box(0, 0, 10, 10)));
    const Entity child = world.spawn();
    ASSERT_TRUE(world.insert_component(child, at(5, 5, 1, 1, 0.1f)));
    ASSERT_TRUE(world.insert_component(child, Parent{parent}));
    const auto composed = resolve_world_transform(world, child);
    ASSERT_TRUE(composed);
    EXPECT_NEAR(composed->position.x, 50 + 5 * 2, 1e-4) << angle;
    EXPECT_NEAR(composed->position.y, 20 + 5 * 3, 1e-4) << angle;
    EXPECT_EQ(composed->scale, (Vec2{2, 3}));
    EXPECT_NEAR(composed->rotation, angle + 0.1f, 1e-6);
  }
}

TEST(ResolveWorldTransform, MissingTransformsAndParents) {
  WorldContext world;
  const Entity bare = world.spawn();
  EXPECT_FALSE(resolve_world_transform(world, bare));

  // A parent without a transform leaves the child's own transform, extra value included.
  const Entity child = world.spawn();
  Transform own = at(1, 2, 3, 4, 0.5f);
  own.extra = 9;
  ASSERT_TRUE(world.insert_component(child, own));
  ASSERT_TRUE(world.insert_component(child, Parent{bare}));
  // The whole transform is compared, so a composition that rebuilt it from position, scale and
  // rotation and dropped the extra value would fail here.
  EXPECT_EQ(resolve_world_transform(world, child), own);
}

// Parent links can form a loop, and the walk upwards must end all the same. From either entity the
// two offsets are each counted once, 1 + 10 = 11.
TEST(ResolveWorldTransform, ParentCycleGivesAFiniteAnswer) {
  WorldContext world;
  const Entity a = world.spawn();
  const Entity b = world.spawn();
  ASSERT_TRUE(world.insert_component(a, at(1, 0)));
  ASSERT_TRUE(world.insert_component(b, at(10, 0)));
  ASSERT_TRUE(world.insert_component(a, Parent{b}));
  ASSERT_TRUE(world.insert_component(b, Parent{a}));
  // b counts as the root when walking up from a, and the other way round.
  EXPECT_EQ(resolve_world_transform(world, a)->position, (Vec2{11, 0}));
  EXPECT_EQ(resolve_world_transform(world, b)->position, (Vec2{11, 0}));

  const Entity self = world.spawn();
  ASSERT_TRUE(world.insert_component(self, at(3, 4)));
  ASSERT_TRUE(world.insert_component(self, Parent{self}));
  // An entity that is its own parent counts once: its position stays (3, 4) and is not doubled.
  EXPECT_EQ(resolve_world_transform(world, self)->position, (Vec2{3, 4}));
}

TEST(SharedResize, KeepsAspectWithTheSmallerFactor) {
  // The factors are new size over old: 30 / 10 = 3 and 40 / 20 = 2. Keeping the aspect applies the
  // smaller one to both axes. A new width of 0 is held at 0.0001, which keeps the scale from
  // collapsing to zero.
  EXPECT_EQ(resize_scale_factors(10, 20, 30, 40, false), (Vec2{3, 2}));
  EXPECT_EQ(resize_scale_factors(10, 20, 30, 40, true), (Vec2{2, 2}));
  EXPECT_EQ(resize_scale_factors(10, 20, 0, 40, true), (Vec2{0.0001f, 0.0001f}));
  // Degenerate old extents keep the per-axis factors.
  const Vec2 flat = resize_scale_factors(10, 0.00001f, 20, 1, true);
  EXPECT_EQ(flat.x, 2);
}

TEST(SharedResize, ResizeByOwnSizeRaisesSidesAndSetsScaleSign) {
  WorldContext world;
  const Entity e = world.spawn();
  ASSERT_TRUE(world.insert_component(e, at(0, 0, 2, 3)));
  ElementBehaviors behaviors;
  auto behavior = std::make_shared<TaggedBehavior>(1);
  behaviors.push_back(accept_all(), behavior);
  // The width 0.5 is raised to 1 before it reaches the behaviour, while 40 passes as it is. The
  // old scale (2, 3) gives way to the two signs, since the size now carries the extent and the
  // scale is left with the mirroring.
  resize_by_own_size(behaviors, world, e, 0.5f, 40, -1, 1);
  EXPECT_EQ(behavior->last_size, (Vec2{1, 40}));
  EXPECT_EQ(world.get<Transform>(e)->scale, (Vec2{-1, 1}));
}

}  // namespace

namespace {

TEST(ResolveWorldTransform, DeepChainsComposeEveryLevel) {
  using namespace quillmere::core;
  WorldContext world;
  Entity above = world.spawn();
  ASSERT_TRUE(world.insert_component(above, at(1, 0)));
  // Each round hangs a new entity under the previous one, so afterwards "above" names the deepest.
  // Its position adds one for the root and one for each of the 20 levels, 21 in all; a walk with a
  // smaller depth limit would fall short.
  for (int level = 0; level < 20; ++level) {
    const Entity below = world.spawn();
    ASSERT_TRUE(world.insert_component(below, at(1, 0)));
    ASSERT_TRUE(world.insert_component(below, Parent{above}));
    above = below;
  }
  EXPECT_EQ(resolve_world_transform(world, above)->position, (Vec2{21, 0}));
  const InteractionState state;
  // With an untouched interaction state the state-aware lookup must agree with the plain one.
  EXPECT_EQ(world_transform(state, world, above)->position, (Vec2{21, 0}));
}

}  // namespace
