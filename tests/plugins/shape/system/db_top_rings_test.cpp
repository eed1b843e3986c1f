/*
 * Checks how the three ring lines on the lid of a database shape are created, updated and removed
 * as its outline changes. Some tests call sync_db_top_rings with geometry, outline and scale as
 * arguments. Others call sync_shape_outline_polyline, which reads these from the components of the
 * shape, rewrites its polyline and then brings the rings along. A ring belongs to a shape through
 * its Parent component and is told from its siblings by DbTopRing::index, so the helpers find
 * rings by querying those two. Each test starts from a fresh world with one shape and no rings.
 */
#include "quillmere/plugins/shape/system/db_top_rings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/shape_outline.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::Entity;
using core::Geometry;
using core::PolylineGeometry;
using core::Vec2;

// Leaves the points empty: ring positions come from the geometry, and only the look of the stroke
// is taken from here. An alpha or a thickness of 0 gives an invisible stroke.
PolylineGeometry stroke(float thickness, std::uint32_t pattern = PolylineGeometry::solid, float alpha = 1) {
  PolylineGeometry polyline;
  polyline.color = {0.2f, 0.3f, 0.4f, alpha};
  polyline.thickness = thickness;
  polyline.pattern = pattern;
  return polyline;
}

// A database shape 120 × 80 at the origin with an outline polyline of its own.
class DbRings : public ::testing::Test {
 protected:
  // EXPECT is used because a failing ASSERT returns from the function, which does not compile in a
  // constructor.
  DbRings() {
    EXPECT_TRUE(world.insert_component(shape, geometry));
    EXPECT_TRUE(world.insert_component(shape, core::Transform{}));
    EXPECT_TRUE(world.insert_component(shape, stroke(4)));
  }

  // The outline is a pointer so that a test can pass null for a shape without one. The geometry
  // comes from the fixture member, not from the component in the world, so changing the member is
  // enough to resize the shape for the next call.
  void sync(const PolylineGeometry* outline, Vec2 scale = {1, 1}) {
    sync_db_top_rings(world, shape, geometry, outline, scale.x, scale.y);
  }

  // The rings of the shape, by index.
  std::vector<Entity> rings() const {
    // Pairs sort by index first and entity second, so entry j is ring j when no index is absent or
    // repeated, and two rings of one index both stay in the result.
    std::vector<std::pair<std::uint8_t, Entity>> found;
    for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
      if (parent.entity == shape) found.emplace_back(ring.index, entity);
    }
    std::sort(found.begin(), found.end());
    std::vector<Entity> entities;
    for (const auto& entry : found) entities.push_back(entry.second);
    return entities;
  }

  PolylineGeometry ring_polyline(Entity ring) const { return *world.get<PolylineGeometry>(ring); }

  core::WorldContext world;
  // Must stay below the world, since members are initialised in declaration order and this one is
  // spawned from it.
  Entity shape = world.spawn();
  Geometry geometry{Geometry::db, {120, 80, 0}};
};

// The seven component types are the five read in the loop plus the Parent that rings() queries and
// the PolylineGeometry.
TEST_F(DbRings, VisibleStrokeGetsThreeRingsWithExactlyTheirComponents) {
  const PolylineGeometry outline = stroke(4);
  // Forgets the inserts of the fixture, so the recorded changes come from the sync alone.
  world.changes.clear();
  sync(&outline);
  const auto found = rings();
  ASSERT_EQ(found.size(), 3u);
  for (std::uint8_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const Entity ring = found[index];
    EXPECT_EQ(world.get<DbTopRing>(ring)->index, index);
    EXPECT_EQ(world.world.component_types(ring).size(), 7u);
    EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(ring));
    EXPECT_TRUE(world.world.has<core::PreviewParentOnly>(ring));
    EXPECT_EQ(*world.get<core::LocalZ>(ring), core::LocalZ{1});
    EXPECT_EQ(*world.get<core::Transform>(ring), core::Transform{});
    EXPECT_TRUE(world.changes.created.contains(ring));
  }
}

// The rings start at y = 1.2 · 18 − 40 = −18.4, then −14.44 and −10.48, each 0.22 lid radii below
// the one before. The middle point lies another 0.9 · 18 = 16.2 lower. The ends stop 1.5 short of
// the half width, 60 − 1.5 = 58.5.
TEST_F(DbRings, RingsFollowTheLidFromTheTop) {
  const PolylineGeometry outline = stroke(4);
  sync(&outline);
  const auto found = rings();
  ASSERT_EQ(found.size(), 3u);
  // A solid stroke does not inset the rings: half size (60, 40), lid radius 18.
  const float factors[] = {1.2f, 1.42f, 1.64f};
  for (std::size_t j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const PolylineGeometry ring = ring_polyline(found[j]);
    ASSERT_EQ(ring.points.size(), 3u);
    EXPECT_NEAR(ring.points[0].x, -58.5f, 1e-4);
    EXPECT_NEAR(ring.points[0].y, factors[j] * 18 - 40, 1e-4);
    EXPECT_NEAR(ring.points[1].y, factors[j] * 18 - 40 + 0.9f * 18, 1e-4);
    EXPECT_NEAR(ring.points[2].x, 58.5f, 1e-4);
    ASSERT_TRUE(ring.handles);
    // The line is open, so nothing leads into its first point or out of its last.
    EXPECT_FALSE((*ring.handles)[0].in);
    EXPECT_FALSE((*ring.handles)[2].out);
    EXPECT_EQ(ring.color, outline.color);
    EXPECT_EQ(ring.thickness, 4);
    EXPECT_EQ(ring.dash_spacing, 0);
    EXPECT_EQ(ring.joint, core::LineJoint::Rounded);
    EXPECT_FALSE(ring.closed);
    EXPECT_FALSE(ring.fill_color);
    EXPECT_EQ(ring.arrow, 0);
  }
}

// The inset is half the thickness divided by the scale, and it counts twice: in the half width and
// again in the gap of 1.5 plus inset. Dotted at scale 2 has inset 1, so 59 − 2.5 = 56.5. Wavy has
// no inset and no dash spacing, so its rings lie where solid ones do.
TEST_F(DbRings, PatternedStrokeInsetsTheRingsAndSetsTheDash) {
  struct Case {
    const char* name;
    std::uint32_t pattern;
    Vec2 scale;
    float first_x;
    float dash;
  };
  // Dashed 4 at scale 1: inset 2, half width 58, ring half width 58 - 3.5.
  const Case cases[] = {{"dashed", PolylineGeometry::dashed, {1, 1}, -54.5f, 48},
                        {"dotted at scale 2", PolylineGeometry::dotted, {2, 2}, -56.5f, 12},
                        {"wavy", PolylineGeometry::wavy, {1, 1}, -58.5f, 0}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const PolylineGeometry outline = stroke(4, row.pattern);
    // The same shape is used for each row, so from the second row on this rewrites existing rings
    // with a new pattern and dash.
    sync(&outline, row.scale);
    const auto found = rings();
    ASSERT_EQ(found.size(), 3u);
    const PolylineGeometry ring = ring_polyline(found[0]);
    EXPECT_NEAR(ring.points[0].x, row.first_x, 1e-4);
    EXPECT_EQ(ring.dash_spacing, row.dash);
    EXPECT_EQ(ring.pattern, row.pattern);
  }
}

TEST_F(DbRings, InvisibleStrokeOrOtherKindRemovesThem) {
  const PolylineGeometry visible = stroke(4);
  const PolylineGeometry transparent = stroke(4, PolylineGeometry::solid, 0);
  const PolylineGeometry thin = stroke(0);
  // No rings exist yet, so this covers an invisible stroke with nothing to remove.
  sync(&transparent);
  EXPECT_TRUE(rings().empty());

  // The cast gives the three entries one type; with a plain nullptr the type of the braced list
  // could not be deduced.
  for (const PolylineGeometry* hidden : {&transparent, &thin, static_cast<const PolylineGeometry*>(nullptr)}) {
    // Brings the rings back first, or the later rounds would only look at a set that is already
    // empty.
    sync(&visible);
    ASSERT_EQ(rings().size(), 3u);
    sync(hidden);
    EXPECT_TRUE(rings().empty());
  }
  sync(&visible);
  // The stroke is still visible here, so the kind of the geometry alone takes the rings away.
  sync_db_top_rings(world, shape, Geometry{Geometry::rect, {120, 80, 0}}, &visible, 1, 1);
  EXPECT_TRUE(rings().empty());
  sync(&visible);
  // A dashed stroke of 10 is inset by 5 on each side, and 8 − 10 leaves no height for the lid, so
  // even a visible stroke gets no rings.
  const PolylineGeometry too_thick = stroke(10, PolylineGeometry::dashed);
  sync_db_top_rings(world, shape, Geometry{Geometry::db, {120, 8, 0}}, &too_thick, 1, 1);
  EXPECT_TRUE(rings().empty());
}

TEST_F(DbRings, UpdatesInPlaceAndSweepsSurplusRings) {
  const PolylineGeometry outline = stroke(4);
  sync(&outline);
  const auto first = rings();
  ASSERT_EQ(first.size(), 3u);

  // A fourth ring and a second ring of index 1, as a remote edit might leave them.
  const Entity fourth = world.spawn();
  ASSERT_TRUE(world.insert_component(fourth, core::Parent{shape}));
  ASSERT_TRUE(world.insert_component(fourth, DbTopRing{3}));
  const Entity repeated = world.spawn();
  ASSERT_TRUE(world.insert_component(repeated, core::Parent{shape}));
  ASSERT_TRUE(world.insert_component(repeated, DbTopRing{1}));
  // A ring of another shape is not touched.
  const Entity other_shape = world.spawn();
  const Entity foreign = world.spawn();
  ASSERT_TRUE(world.insert_component(foreign, core::Parent{other_shape}));
  ASSERT_TRUE(world.insert_component(foreign, DbTopRing{0}));

  geometry.values = {200, 100, 0};
  sync(&outline);
  const auto second = rings();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_FALSE(world.world.contains(fourth));
  // Either holder of index 1 may survive, but exactly one must. Indexes 0 and 2 had no rival, so
  // they must still be the same entities after the resize.
  const std::size_t kept = static_cast<std::size_t>(world.world.contains(first[1])) +
                           static_cast<std::size_t>(world.world.contains(repeated));
  EXPECT_EQ(kept, 1u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[2], first[2]);
  EXPECT_NEAR(ring_polyline(second[0]).points[0].x, -98.5f, 1e-4);
  EXPECT_TRUE(world.world.contains(foreign));
  // The repeated ring began with only a parent and an index, so if it is the one kept, the sync
  // must have given it the other components.
  EXPECT_EQ(world.world.component_types(second[1]).size(), 7u);
}

// Many database shapes each find their own rings, also after rings were despawned, moved to another
// shape or given a new parent elsewhere between two syncs.
TEST_F(DbRings, ManyShapesKeepTheirOwnRingsWhateverHappensElsewhere) {
  const PolylineGeometry outline = stroke(4);
  std::vector<Entity> shapes;
  for (int i = 0; i < 50; ++i) {
    const Entity other = world.spawn();
    // These shapes get no geometry or polyline of their own, as the sync takes both as arguments
    // and uses the entity as the parent.
    sync_db_top_rings(world, other, geometry, &outline, 1, 1);
    shapes.push_back(other);
  }
  sync(&outline);
  const auto count_of = [&](Entity owner) {
    std::size_t count = 0;
    for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
      count += parent.entity == owner ? 1 : 0;
    }
    return count;
  };
  const auto first = rings();
  ASSERT_EQ(first.size(), 3u);

  // One ring of this shape gone, one of another shape gone, a third shape's ring now this shape's.
  ASSERT_TRUE(world.despawn(first[1]));
  std::vector<Entity> second_rings;
  // Collects the rings first and despawns after the loop, so the world does not change while the
  // query is walked.
  for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
    if (parent.entity == shapes[1]) second_rings.push_back(entity);
  }
  ASSERT_EQ(second_rings.size(), 3u);
  ASSERT_TRUE(world.despawn(second_rings[0]));
  const Entity moved = [&] {
    for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
      if (parent.entity == shapes[2] && ring.index == 2) return entity;
    }
    return Entity{};
  }();
  // The shape now holds indexes 0, 2 and 2: the count is right but index 1 is absent. The second
  // and third of the other shapes are down to two rings each.
  ASSERT_TRUE(world.insert_component(moved, core::Parent{shape}));

  sync(&outline);
  EXPECT_EQ(rings().size(), 3u);
  for (const Entity other : shapes) {
    sync_db_top_rings(world, other, geometry, &outline, 1, 1);
    EXPECT_EQ(count_of(other), 3u);
  }
  despawn_db_top_rings(world, shapes[3]);
  EXPECT_EQ(count_of(shapes[3]), 0u);
  // Syncing after a full removal must build new rings, not rely on those that are gone.
  sync_db_top_rings(world, shapes[3], geometry, &outline, 1, 1);
  EXPECT_EQ(count_of(shapes[3]), 3u);
  EXPECT_EQ(count_of(shape), 3u);
}

TEST_F(DbRings, DespawnRemovesOnlyThisShapesRings) {
  const PolylineGeometry outline = stroke(4);
  sync(&outline);
  despawn_db_top_rings(world, shape);
  EXPECT_TRUE(rings().empty());
  EXPECT_TRUE(world.world.contains(shape));
}

TEST_F(DbRings, OutlineSyncRewritesThePolylineAndItsRings) {
  {
    // The arrow is not part of what an outline generates, so it must survive, while the single
    // point must be replaced. The block ends the mutable access before the sync writes the same
    // component.
    auto polyline = world.get_mut<PolylineGeometry>(shape);
    polyline->arrow = 2;
    polyline->points = {{1, 1}};
  }
  world.changes.clear();
  sync_shape_outline_polyline(world, shape);
  const PolylineGeometry polyline = *world.get<PolylineGeometry>(shape);
  EXPECT_EQ(polyline.points, shape_outline(geometry, 4, PolylineGeometry::solid, 1, 1).points);
  EXPECT_EQ(polyline.handles, shape_outline(geometry, 4, PolylineGeometry::solid, 1, 1).handles);
  EXPECT_EQ(polyline.joint, core::LineJoint::Rounded);
  EXPECT_TRUE(polyline.generated_outline);
  EXPECT_EQ(polyline.arrow, 2);
  EXPECT_TRUE(world.changes.changed_entities_of<PolylineGeometry>().contains(shape));
  EXPECT_EQ(rings().size(), 3u);
}

TEST_F(DbRings, OutlineSyncReadsTheScale) {
  {
    auto polyline = world.get_mut<PolylineGeometry>(shape);
    polyline->pattern = PolylineGeometry::dashed;
  }
  {
    auto transform = world.get_mut<core::Transform>(shape);
    transform->scale = {2, 0.5f};
  }
  sync_shape_outline_polyline(world, shape);
  EXPECT_EQ(world.get<PolylineGeometry>(shape)->points,
            shape_outline(geometry, 4, PolylineGeometry::dashed, 2, 0.5f).points);
  ASSERT_EQ(rings().size(), 3u);
  // The inset along x is 2 / 2 = 1, which leaves a half width of 59 and a gap of 1.5 + 1 = 2.5.
  EXPECT_NEAR(ring_polyline(rings()[0]).points[0].x, -(59 - 2.5f), 1e-4);
}

// A document geometry yields no outline here, so its polyline must keep its points and no change
// may be recorded. A shape without a polyline must not be given one.
TEST_F(DbRings, OutlineSyncWithoutAnOutlineChangesNothing) {
  const Entity document = world.spawn();
  ASSERT_TRUE(world.insert_component(document, Geometry{Geometry::document, {80, 100, 40}}));
  PolylineGeometry kept = stroke(2);
  kept.points = {{3, 4}, {5, 6}};
  ASSERT_TRUE(world.insert_component(document, kept));
  world.changes.clear();
  sync_shape_outline_polyline(world, document);
  EXPECT_EQ(*world.get<PolylineGeometry>(document), kept);
  EXPECT_TRUE(world.changes.is_clean());

  const Entity bare = world.spawn();
  ASSERT_TRUE(world.insert_component(bare, geometry));
  sync_shape_outline_polyline(world, bare);
  EXPECT_FALSE(world.world.has<PolylineGeometry>(bare));
  EXPECT_TRUE(rings().empty());
}

// The outline is rebuilt even without a Transform, but no rings are made for the shape.
TEST_F(DbRings, OutlineSyncWithoutTransformLeavesRingsAlone) {
  ASSERT_TRUE(world.remove_component<core::Transform>(shape));
  sync_shape_outline_polyline(world, shape);
  EXPECT_TRUE(world.get<PolylineGeometry>(shape)->generated_outline);
  EXPECT_TRUE(rings().empty());
}

}  // namespace
}  // namespace quillmere::plugins::shape
