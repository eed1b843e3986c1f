/*
 * Checks what a run of the shape system does in one frame: it takes the scale of layout containers
 * into their size, rebuilds outlines that no longer fit geometry and scale, and puts lost database
 * rings back. It works from the changes recorded in the world and from the transform overrides in
 * the interaction state, so the changes are cleared between frames, as settle() does. While an
 * override reshapes an outline, the earlier one waits in outline_cache. When the override ends, it
 * is restored, or dropped if the new transform was committed.
 */
#include "quillmere/plugins/shape/system/shape_system.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/shape_outline.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::Entity;
using core::Geometry;
using core::PolylineGeometry;
using core::Transform;
using core::Vec2;

// Uses the same shape_outline as the expectations, so a shape given this outline at its own scale
// already fits and the system has no reason to rebuild it.
PolylineGeometry outline_of(const Geometry& geometry, float thickness, std::uint32_t pattern, Vec2 scale = {1, 1}) {
  PolylineGeometry polyline;
  polyline.thickness = thickness;
  polyline.pattern = pattern;
  polyline.closed = true;
  polyline.color = {0.1f, 0.2f, 0.3f, 1.0f};
  const ShapeOutline outline = shape_outline(geometry, thickness, pattern, scale.x, scale.y);
  polyline.points = outline.points;
  polyline.handles = outline.handles;
  polyline.joint = outline.joint;
  return polyline;
}

// A rectangle of that size and outline, its outline built for the given scale.
PolylineGeometry rect_outline(float width, float height) {
  // The corners follow the size passed in and not a geometry, so a test can hand a shape an
  // outline that is off by a chosen amount.
  PolylineGeometry polyline;
  polyline.thickness = 4;
  polyline.pattern = PolylineGeometry::dashed;
  polyline.closed = true;
  polyline.points = {
      {-width / 2, -height / 2}, {width / 2, -height / 2}, {width / 2, height / 2}, {-width / 2, height / 2}};
  return polyline;
}

class ShapeSystemTest : public ::testing::Test {
 protected:
  // The inserts count as changes, so the next run looks at the new shape without any further
  // marking.
  Entity shape(const Geometry& geometry, const PolylineGeometry& outline, Vec2 scale = {1, 1}) {
    const Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, geometry));
    EXPECT_TRUE(world.insert_component(entity, Transform{{10, 20}, scale, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(entity, outline));
    return entity;
  }
  PolylineGeometry outline(Entity entity) const { return *world.get<PolylineGeometry>(entity); }
  std::size_t ring_count(Entity entity) const {
    std::size_t count = 0;
    for (auto [ring, marker, parent] : world.query<const DbTopRing, const core::Parent>()) {
      (void)ring, (void)marker;
      if (parent.entity == entity) ++count;
    }
    return count;
  }
  // Plays one whole frame. The run must come first because it reads the changes; clearing them
  // before it would hide what the test just did. Tests that inspect the changes afterwards call
  // run directly.
  void settle() {
    system.run(world, &interaction);
    world.changes.clear();
  }

  core::WorldContext world;
  core::InteractionState interaction;
  // One system serves all frames of a test, since its outline cache has to last from one run to
  // the next.
  ShapeSystem system;
  const Geometry rect{Geometry::rect, {100, 60, 0}};
};

// After the first check, rings are looked at again only after changes that can take them away or call for
// them; each such change, made frames later, is still repaired in the frame that brings it.
TEST_F(ShapeSystemTest, DbRingsLostOrNeededInALaterFrameAreRepairedThen) {
  const Geometry db{Geometry::db, {120, 80, 0}};
  const Entity kept = shape(db, outline_of(db, 2, PolylineGeometry::solid));
  const Entity plain = shape(rect, outline_of(rect, 2, PolylineGeometry::solid));
  settle();
  ASSERT_EQ(ring_count(kept), 3u);
  settle();  // a frame that changes nothing
  ASSERT_EQ(ring_count(kept), 3u);

  Entity ring;
  // The last match wins, as any of the three rings will do.
  for (auto [entity, marker, parent] : world.query<const DbTopRing, const core::Parent>()) {
    if (parent.entity == kept) ring = entity;
  }
  ASSERT_TRUE(world.despawn(ring));
  settle();
  EXPECT_EQ(ring_count(kept), 3u) << "a despawned ring";

  // Geometry and outline are replaced together, so the outline fits the new kind and only the
  // rings are lacking.
  ASSERT_TRUE(world.insert_component(plain, db));
  ASSERT_TRUE(world.insert_component(plain, outline_of(db, 2, PolylineGeometry::solid)));
  settle();
  EXPECT_EQ(ring_count(plain), 3u) << "a shape that became a database";
}

// The size is multiplied by the absolute scale and the sign stays behind: width 100 at −2 becomes
// 200 with scale −1. A scale of 0 would leave no size, so both sides end at 1 and the scale
// returns to 1. A mirror alone has nothing to take in, and 1.005 is close enough to 1 to be left
// as it is.
TEST_F(ShapeSystemTest, LayoutContainersTakeTheirScaleIntoTheirSize) {
  struct Case {
    const char* name;
    Vec2 scale;
    Vec2 size;
    Vec2 scale_after;
  };
  const std::vector<Case> cases = {
      {"stretched", {2, 0.5f}, {200, 40}, {1, 1}},
      {"mirrored and stretched", {-2, 1}, {200, 80}, {-1, 1}},
      {"collapsed", {0, 0}, {1, 1}, {1, 1}},
      {"mirrored only", {-1, 1}, {100, 80}, {-1, 1}},
      {"within the tolerance", {1.005f, 1}, {100, 80}, {1.005f, 1}},
  };
  for (const Case& c : cases) {
    const Entity container = world.spawn();
    ASSERT_TRUE(world.insert_component(container, core::EntityType{"layout"}));
    ASSERT_TRUE(world.insert_component(container, Geometry{Geometry::rect, {100, 80, 0}}));
    ASSERT_TRUE(world.insert_component(container, Transform{{0, 0}, c.scale, 0.0f, 0.0f}));
    ASSERT_TRUE(world.insert_component(container, core::BoundingBox{{-50, -40}, {50, 40}}));
    // A null interaction state is allowed, and baking works from the components alone.
    system.run(world, nullptr);
    const auto geometry = world.get<Geometry>(container);
    EXPECT_EQ(geometry->values[0], c.size.x) << c.name;
    EXPECT_EQ(geometry->values[1], c.size.y) << c.name;
    EXPECT_EQ(world.get<Transform>(container)->scale, c.scale_after) << c.name;
  }
}

// Has the same components as a container, bounds included, so the entity type alone decides that
// size and scale stay.
TEST_F(ShapeSystemTest, OnlyLayoutContainersAreBaked) {
  const Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(other, core::EntityType{"shape"}));
  ASSERT_TRUE(world.insert_component(other, Geometry{Geometry::rect, {100, 80, 0}}));
  ASSERT_TRUE(world.insert_component(other, Transform{{0, 0}, {2, 2}, 0.0f, 0.0f}));
  ASSERT_TRUE(world.insert_component(other, core::BoundingBox{{-50, -40}, {50, 40}}));
  system.run(world, nullptr);
  EXPECT_EQ(world.get<Geometry>(other)->values[0], 100.0f);
  EXPECT_EQ(world.get<Transform>(other)->scale, (Vec2{2, 2}));
}

// Without a BoundingBox the container keeps its size and its scale together, so neither is changed
// without the other.
TEST_F(ShapeSystemTest, AScaledLayoutWithoutBoundsIsNotBaked) {
  const Entity container = world.spawn();
  ASSERT_TRUE(world.insert_component(container, core::EntityType{"layout"}));
  ASSERT_TRUE(world.insert_component(container, Geometry{Geometry::rect, {100, 80, 0}}));
  ASSERT_TRUE(world.insert_component(container, Transform{{0, 0}, {2, 2}, 0.0f, 0.0f}));
  system.run(world, nullptr);
  EXPECT_EQ(world.get<Geometry>(container)->values[0], 100.0f);
  EXPECT_EQ(world.get<Transform>(container)->scale, (Vec2{2, 2}));
}

TEST_F(ShapeSystemTest, DbRingsAreRepairedOnlyWhenMissingAndOnlyForVisibleOutlines) {
  const Geometry db{Geometry::db, {120, 80, 0}};
  const Entity two = shape(db, outline_of(db, 2, PolylineGeometry::solid));
  const Entity three = shape(db, outline_of(db, 2, PolylineGeometry::solid));
  // Gives both shapes complete rings before the first run, so that the system meets one damaged
  // set and one intact set.
  for (const Entity entity : {two, three}) {
    const PolylineGeometry stroke = outline(entity);
    sync_db_top_rings(world, entity, db, &stroke, 1, 1);
  }
  // Take one ring of the first shape away and mark a ring of the second, so a re-sync would show.
  Entity taken;
  Entity marked;
  for (auto [ring, marker, parent] : world.query<const DbTopRing, const core::Parent>()) {
    if (parent.entity == two && marker.index == 1) taken = ring;
    if (parent.entity == three && marker.index == 0) marked = ring;
  }
  ASSERT_TRUE(world.despawn(taken));
  world.get_mut<PolylineGeometry>(marked)->points = {{0, 0}, {1, 1}};

  // Neither an alpha of 0 nor a thickness of 0 shows a stroke, so having no rings is right for
  // these two and must not be taken for a loss.
  PolylineGeometry hidden = outline_of(db, 2, PolylineGeometry::solid);
  hidden.color.a = 0;
  const Entity transparent = shape(db, hidden);
  const Entity unstroked = shape(db, outline_of(db, 0, PolylineGeometry::solid));

  settle();
  EXPECT_EQ(ring_count(two), 3u);
  EXPECT_EQ(ring_count(three), 3u);
  EXPECT_EQ(world.get<PolylineGeometry>(marked)->points, (std::vector<Vec2>{{0, 0}, {1, 1}})) << "left alone";
  EXPECT_EQ(ring_count(transparent), 0u);
  EXPECT_EQ(ring_count(unstroked), 0u);
  // A further run must not add rings to a set that is complete again.
  settle();
  EXPECT_EQ(ring_count(two), 3u);
}

// The dashed outline is 96 × 56 at scale 1 and becomes 98 × 56 under the override, since the inset
// along x halves. Only the override carries the new scale; the Transform in the world stays at 1,
// which is why the old outline is right again after the cancel.
TEST_F(ShapeSystemTest, CancelledLiveResizeRestoresTheOutlinePointForPoint) {
  const Entity entity = shape(rect, outline_of(rect, 4, PolylineGeometry::dashed));
  settle();
  const PolylineGeometry before = outline(entity);

  Transform resized = *world.get<Transform>(entity);
  resized.scale = {2, 1};
  interaction.set_transform_override(entity, resized);
  settle();
  const ShapeOutline previewed = shape_outline(rect, 4, PolylineGeometry::dashed, 2, 1);
  EXPECT_EQ(outline(entity).points, previewed.points);
  EXPECT_TRUE(outline(entity).generated_outline);
  ASSERT_EQ(system.outline_cache.size(), 1u);
  // A second frame under the same override must not save again, or the cache would hold the
  // previewed outline and the cancel would restore the wrong one.
  settle();
  EXPECT_EQ(system.outline_cache.at(entity).outline, before) << "the first saved outline stays";

  interaction.clear_transform_overrides();
  settle();
  // Compares the whole polyline, so flags such as generated_outline must return to their old
  // values along with the points.
  EXPECT_EQ(outline(entity), before);
  EXPECT_TRUE(system.outline_cache.empty());
}

TEST_F(ShapeSystemTest, CommittedLiveResizeKeepsTheOutlineOfTheNewScale) {
  const Entity entity = shape(rect, outline_of(rect, 4, PolylineGeometry::dashed));
  settle();
  Transform resized = *world.get<Transform>(entity);
  resized.scale = {2, 1};
  interaction.set_transform_override(entity, resized);
  settle();

  // The override ends and the new scale arrives in the same frame, as in a finished resize. The
  // saved outline belongs to the old scale, so it must be dropped and not put back.
  interaction.clear_transform_overrides();
  world.get_mut<Transform>(entity)->scale = {2, 1};
  world.changes.mark_changed<Transform>(entity);
  settle();
  EXPECT_TRUE(system.outline_cache.empty());
  EXPECT_EQ(outline(entity).points, shape_outline(rect, 4, PolylineGeometry::dashed, 2, 1).points);
}

// With no override there is no earlier outline to return to, so the rebuild must leave the cache
// empty.
TEST_F(ShapeSystemTest, CommittedScaleChangeWithoutOverrideRebuildsTheOutline) {
  const Entity entity = shape(rect, outline_of(rect, 4, PolylineGeometry::dotted));
  settle();
  world.get_mut<Transform>(entity)->scale = {1, 4};
  world.changes.mark_changed<Transform>(entity);
  settle();
  EXPECT_EQ(outline(entity).points, shape_outline(rect, 4, PolylineGeometry::dotted, 1, 4).points);
  EXPECT_TRUE(system.outline_cache.empty());
}

TEST_F(ShapeSystemTest, DashedOutlineAtScaleTwoByOneIsExpectedTwoAndFourUnitsSmaller) {
  // Expected: 100 − 2 · (2 / 2) = 98 wide, 60 − 2 · (2 / 1) = 56 high.
  struct Case {
    Vec2 size;
    bool rebuilt;
  };
  // The first size is off by 0.2 on both sides and is kept. The second is what scale 1 would give,
  // 2 too narrow. The third is off by only 0.3 in height, which shows that one side is enough and
  // that the limit lies between 0.2 and 0.3.
  for (const Case c : {Case{{98.2f, 55.8f}, false}, Case{{96, 56}, true}, Case{{98, 56.3f}, true}}) {
    const Entity entity = shape(rect, rect_outline(c.size.x, c.size.y), {2, 1});
    // Taken before the run, so the kept case can be compared field by field and not just by size.
    const PolylineGeometry before = outline(entity);
    settle();
    if (!c.rebuilt) {
      EXPECT_EQ(outline(entity), before) << c.size.x << " x " << c.size.y;
      continue;
    }
    const auto bounds = core::polyline_path_extent(outline(entity));
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->width(), 98, 1e-3f);
    EXPECT_NEAR(bounds->height(), 56, 1e-3f);
    EXPECT_EQ(outline(entity).thickness, 4.0f) << "the other fields stay";
    EXPECT_EQ(outline(entity).pattern, PolylineGeometry::dashed);
    EXPECT_TRUE(outline(entity).closed);
  }
}

TEST_F(ShapeSystemTest, OnlyChangedOrOverriddenShapesAreChecked) {
  const Entity entity = shape(rect, rect_outline(10, 10));
  // Drops the changes made by the inserts, so the run has no cause to look at the shape although
  // its outline is far from 100 × 60.
  world.changes.clear();
  system.run(world, &interaction);
  EXPECT_EQ(outline(entity), rect_outline(10, 10)) << "unchanged, so not looked at";

  // The override equals the stored transform, so being overridden is enough for a check, even
  // without a new scale.
  interaction.set_transform_override(entity, *world.get<Transform>(entity));
  system.run(world, &interaction);
  EXPECT_NE(outline(entity), rect_outline(10, 10));
}

// The changed Transform makes the system check the shape, but position and rotation do not affect
// the fit. It must then write nothing, so that no polyline change is recorded for a mere move.
TEST_F(ShapeSystemTest, MovingAShapeWhoseOutlineFitsLeavesItAlone) {
  const Entity entity = shape(rect, outline_of(rect, 2, PolylineGeometry::solid));
  settle();
  const PolylineGeometry before = outline(entity);
  world.get_mut<Transform>(entity)->position = {300, -40};
  world.get_mut<Transform>(entity)->rotation = 0.7f;
  world.changes.mark_changed<Transform>(entity);
  // Calls run and not settle, because settle would clear the changes that the last check reads.
  system.run(world, &interaction);
  EXPECT_EQ(outline(entity), before);
  EXPECT_FALSE(world.changes.changed_entities_of<PolylineGeometry>().contains(entity));
}

// The outline is far off the size of the rectangle and newly inserted, so only its thickness of 0
// keeps it from being rebuilt.
TEST_F(ShapeSystemTest, OutlinesWithoutThicknessAreNeverRebuilt) {
  PolylineGeometry none = rect_outline(10, 10);
  none.thickness = 0;
  const Entity entity = shape(rect, none);
  system.run(world, &interaction);
  EXPECT_EQ(outline(entity), none);
}

TEST_F(ShapeSystemTest, RunWithoutInteractionStateCachesNothingAndSettlesTheCache) {
  const Entity resized = shape(rect, outline_of(rect, 4, PolylineGeometry::dashed));
  const Entity moved_on = shape(rect, outline_of(rect, 4, PolylineGeometry::dashed));
  settle();
  const PolylineGeometry before = outline(resized);
  // Both shapes get the same preview, so what happens to them later differs only by the commit.
  for (const Entity entity : {resized, moved_on}) {
    Transform shown = *world.get<Transform>(entity);
    shown.scale = {2, 1};
    interaction.set_transform_override(entity, shown);
  }
  settle();
  ASSERT_EQ(system.outline_cache.size(), 2u);
  // One was committed meanwhile: its cached outline is dropped, the other's comes back.
  world.get_mut<Transform>(moved_on)->scale = {2, 1};
  world.changes.mark_changed<Transform>(moved_on);

  // The interaction object still holds both overrides, but a null state counts as having none, so
  // every cached outline is settled in this run.
  system.run(world, nullptr);
  EXPECT_TRUE(system.outline_cache.empty());
  EXPECT_EQ(outline(resized), before);
  EXPECT_EQ(outline(moved_on).points, shape_outline(rect, 4, PolylineGeometry::dashed, 2, 1).points);

  // A shape off its size is rebuilt without an interaction state, and nothing is cached.
  const Entity off = shape(rect, rect_outline(10, 10));
  system.run(world, nullptr);
  EXPECT_NE(outline(off), rect_outline(10, 10));
  EXPECT_TRUE(system.outline_cache.empty());
}

TEST_F(ShapeSystemTest, CacheEntriesOfDespawnedShapesAreDropped) {
  const Entity entity = shape(rect, outline_of(rect, 4, PolylineGeometry::dashed));
  settle();
  Transform shown = *world.get<Transform>(entity);
  shown.scale = {3, 1};
  interaction.set_transform_override(entity, shown);
  settle();
  ASSERT_EQ(system.outline_cache.size(), 1u);
  // The override ends in the same frame as the shape goes, so the cache entry has no entity to be
  // restored to and must simply be erased.
  interaction.clear_transform_overrides();
  ASSERT_TRUE(world.despawn(entity));
  settle();
  EXPECT_TRUE(system.outline_cache.empty());
}

}  // namespace
}  // namespace quillmere::plugins::shape
