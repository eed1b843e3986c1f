/*
 * Checks which element a pointer position picks, which element a click on it selects, and whether
 * another user holds an element. A test fills a fixture world with boxes, sets the pointer and
 * sometimes the zoom, then compares the picked entity, or its absence, with the expected one.
 * Top-level elements and text-bearing children are picked by separate calls, and the selection
 * target builds on both before mapping the hit to a group, table or parent. The last tests run the
 * same picks with and without a bounds tree and require equal answers, even when elements moved
 * after the tree was built.
 */
#include "quillmere/renderer/tools/select_pick.hpp"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using test::ToolFixture;

// Holds editable text.
class PickTextBehavior final : public core::ElementBehavior {
 public:
  bool has_text(const core::WorldContext&, Entity) const override { return true; }
};

// Hit within 10 screen pixels around its box: the zoom it is given decides the reach in world units.
class HaloBehavior final : public core::ElementBehavior {
 public:
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext&, Entity, float zoom) const override {
    const core::Rect box = core::placed_bounds(bounds, transform);
    // The hit area is larger than the element's own box, so a lookup by stored box alone would
    // miss it. At zoom 0.5 the reach is 20 world units. Zoom must not be zero.
    const float reach = 10.0f / zoom;
    return point.x >= box.min_x - reach && point.x <= box.max_x + reach && point.y >= box.min_y - reach &&
           point.y <= box.max_y + reach;
  }
};

// Adds the two behaviours above to the tool fixture, matched by type string, and gives short forms
// for stacking, parenting and picking. The pick helpers ask for a context on each call, after the
// test has set pointer and zoom.
struct PickFixture : ToolFixture {
  PickFixture() {
    behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "text"); },
                         std::make_shared<PickTextBehavior>());
    behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "halo"); },
                         std::make_shared<HaloBehavior>());
  }
  // Takes the layer first, while core::ZIndex is filled with the value first.
  void stack(Entity e, std::uint8_t layer, std::int32_t value) {
    (void)world.insert_component(e, core::ZIndex{value, layer});
  }
  // The position is relative to the parent: a child at (0, 0) follows when its parent moves, which
  // the index test below relies on.
  Entity child_of(Entity parent, std::string type, float x, float y, float w, float h) {
    const Entity e = typed_box(std::move(type), x, y, w, h);
    (void)world.insert_component(e, core::Parent{parent});
    return e;
  }
  void point_at(float x, float y) { input.world_position = core::Vec2{x, y}; }
  std::optional<Entity> top() {
    auto c = context();
    return pick_top_level_at_pointer(c);
  }
  std::optional<Entity> text_child() {
    auto c = context();
    return pick_text_child_at_pointer(c);
  }
};

// The layer is compared before the value, so -5 in layer 2 beats 100 in layer 1. Within one layer
// the greater value wins, and a full tie keeps the element met first.
TEST(PickTopLevel, StackingDecides) {
  struct Case {
    const char* name;
    std::uint8_t lower_layer;
    std::int32_t lower_value;
    std::uint8_t upper_layer;
    std::int32_t upper_value;
    bool upper_wins;
  };
  // The first element spawned is met first; "upper" is spawned second.
  const Case cases[] = {
      {"overlay -5 beats normal 100", 1, 100, 2, -5, true},
      {"back layer loses to the default layer", 1, 0, 0, 50, false},
      {"greater value in one layer", 1, 3, 1, 4, true},
      {"equal keys: the first met", 1, 7, 1, 7, false},
  };
  for (const Case& c : cases) {
    // A new world per case keeps the boxes of earlier cases from being picked.
    PickFixture f;
    const Entity lower = f.box(0, 0, 50, 50);
    const Entity upper = f.box(10, 10, 50, 50);
    f.stack(lower, c.lower_layer, c.lower_value);
    f.stack(upper, c.upper_layer, c.upper_value);
    // Lies in both boxes, which overlap from 10 to 50 on each axis, so stacking alone decides.
    f.point_at(20, 20);
    EXPECT_EQ(f.top(), c.upper_wins ? upper : lower) << c.name;
  }
}

TEST(PickTopLevel, DrawLevelBreaksEqualZIndex) {
  PickFixture f;
  const Entity a = f.box(0, 0, 50, 50);
  const Entity b = f.box(0, 0, 50, 50);
  (void)f.world.insert_component(a, core::ZOrder{9});
  (void)f.world.insert_component(b, core::ZOrder{4});
  f.point_at(5, 5);
  EXPECT_EQ(f.top(), a);
}

// A NonSelectable element that carries a ClickAction is picked ahead of elements stacked above it.
// The button is in layer 0 at -5 and the shape in layer 2 at 100, yet the button wins wherever the
// two overlap.
TEST(PickTopLevel, ClickableButtonBelowAShapeStillWins) {
  PickFixture f;
  const Entity button = f.box(0, 0, 40, 40);
  (void)f.world.insert_component(button, core::NonSelectable{});
  (void)f.world.insert_component(button, core::ClickAction{"open", std::nullopt});
  f.stack(button, 0, -5);
  const Entity shape = f.box(0, 0, 100, 100);
  f.stack(shape, 2, 100);
  f.point_at(10, 10);
  EXPECT_EQ(f.top(), button);
  f.point_at(60, 60);  // only the shape
  EXPECT_EQ(f.top(), shape);
}

TEST(PickTopLevel, NonSelectableWithoutActionIsInvisibleToBothPicks) {
  PickFixture f;
  const Entity below = f.box(0, 0, 100, 100);
  const Entity cover = f.typed_box("text", 0, 0, 100, 100);
  (void)f.world.insert_component(cover, core::NonSelectable{});
  // Puts the cover on top, so getting the element below proves that the cover was skipped and not
  // merely outranked.
  f.stack(cover, 2, 0);
  const Entity child = f.child_of(below, "text", 0, 0, 10, 10);
  (void)f.world.insert_component(child, core::NonSelectable{});
  f.point_at(50, 50);
  EXPECT_EQ(f.top(), below);
  EXPECT_EQ(f.text_child(), std::nullopt);
}

// The pointer is over both elements. The first has no behaviour to answer the hit test, and the
// second has a Parent, so the top-level pick returns nothing.
TEST(PickTopLevel, ChildrenAndElementsWithoutBehaviourAreNotPicked) {
  PickFixture f;
  const Entity bare = f.typed_box("bare", 0, 0, 100, 100);
  f.child_of(bare, "box", 0, 0, 100, 100);
  f.point_at(50, 50);
  EXPECT_EQ(f.top(), std::nullopt);
}

TEST(PickTopLevel, TestsTheOverriddenPlaceWithTheZoom) {
  PickFixture f;
  const Entity halo = f.typed_box("halo", 0, 0, 10, 10);
  // The override shows the box at x 200 to 210 while the stored transform stays at 0. The point
  // (5, 5) is therefore inside the stored box but 195 units left of the shown one.
  f.interaction.set_transform_override(halo, core::Transform{{200, 0}, {1, 1}, 0, 0});
  f.point_at(5, 5);
  EXPECT_EQ(f.top(), std::nullopt) << "the stored place is not where it is shown";
  // At zoom 1 the halo reaches to x 220 and takes the point; at zoom 4 it ends at 212.5 and misses
  // it.
  f.point_at(215, 5);  // 5 units right of the shown box
  f.input.zoom = 1.0f;
  EXPECT_EQ(f.top(), halo);
  f.input.zoom = 4.0f;  // 10 pixels are 2.5 units
  EXPECT_EQ(f.top(), std::nullopt);
}

TEST(PickTextChild, TakesOnlyTextBearingChildren) {
  PickFixture f;
  const Entity frame = f.box(0, 0, 100, 100);
  const Entity text = f.child_of(frame, "text", 0, 0, 50, 50);
  const Entity plain = f.child_of(frame, "box", 0, 0, 50, 50);
  // The plain child lies over the text child, so it would win if children without text were
  // considered.
  f.stack(plain, 2, 0);
  f.typed_box("text", 0, 0, 50, 50);  // text-bearing, but top-level
  f.point_at(10, 10);
  EXPECT_EQ(f.text_child(), text);
}

TEST(PickSelectionTarget, GroupMemberSelectsItsGroupAndTextChildFallsBack) {
  PickFixture f;
  const Entity member = f.box(0, 0, 50, 50);
  const Entity group = f.group_of({member});
  f.point_at(10, 10);
  auto c = f.context();
  EXPECT_EQ(pick_selection_target_at_pointer(c), group);

  PickFixture g;
  // A type without behaviour is not hit by the top-level pick, which leaves the text child as the
  // only hit. The selection then goes to that child's parent.
  const Entity container = g.typed_box("bare", 0, 0, 100, 100);
  g.child_of(container, "text", 0, 0, 50, 50);
  g.point_at(10, 10);
  auto d = g.context();
  EXPECT_EQ(pick_selection_target_at_pointer(d), container) << "a child selects its parent";
  g.point_at(500, 500);
  auto e = g.context();
  EXPECT_EQ(pick_selection_target_at_pointer(e), std::nullopt);
}

// Follows the selection from a pressed element to the one that gets selected. The result depends
// on the current selection too: a cell stands for its table until the table or one of its cells is
// selected, and from then on for itself.
TEST(SelectionTarget, TablesGroupsAndParents) {
  PickFixture f;
  const Entity table = f.typed_box("table", 0, 0, 100, 100);
  (void)f.world.insert_component(table, core::Group{});
  const Entity cell = f.typed_box("table-cell", 0, 0, 50, 50);
  const Entity other_cell = f.typed_box("table-cell", 50, 0, 50, 50);
  (void)f.world.insert_component(cell, core::GroupMember{table});
  (void)f.world.insert_component(other_cell, core::GroupMember{table});

  EXPECT_EQ(selection_target_of(f.world, f.interaction, cell), table) << "first press";
  f.interaction.selection = {table};
  EXPECT_EQ(selection_target_of(f.world, f.interaction, cell), cell) << "table selected";
  f.interaction.selection = {other_cell};
  EXPECT_EQ(selection_target_of(f.world, f.interaction, cell), cell) << "a cell selected";
  // The cases below must not depend on a table or cell left selected.
  f.interaction.selection.clear();

  const Entity member = f.box(0, 0, 10, 10);
  const Entity group = f.group_of({member});
  EXPECT_EQ(selection_target_of(f.world, f.interaction, member), group);
  const Entity orphan = f.typed_box("table-cell", 0, 0, 10, 10);
  const Entity gone = f.world.spawn();
  (void)f.world.insert_component(orphan, core::GroupMember{gone});
  // The membership now names an entity that no longer exists, so the cell has to resolve to
  // itself.
  ASSERT_TRUE(f.world.despawn(gone));
  EXPECT_EQ(selection_target_of(f.world, f.interaction, orphan), orphan) << "group despawned";

  const Entity closed = f.box(0, 0, 10, 10);
  (void)f.world.insert_component(closed, core::NonSelectable{});
  const Entity outer = f.group_of({closed});
  // Its parent is NonSelectable but belongs to a group. Without a marker the child is selected
  // itself; with PreviewParentOnly the lookup goes through the parent to the parent's group.
  const Entity inner = f.child_of(closed, "box", 0, 0, 5, 5);
  EXPECT_EQ(selection_target_of(f.world, f.interaction, inner), inner) << "parent not selectable";
  (void)f.world.insert_component(inner, core::PreviewParentOnly{});
  EXPECT_EQ(selection_target_of(f.world, f.interaction, inner), outer) << "follows the parent's group";
  const Entity plain_parent = f.box(0, 0, 10, 10);
  const Entity plain_child = f.child_of(plain_parent, "box", 0, 0, 5, 5);
  EXPECT_EQ(selection_target_of(f.world, f.interaction, plain_child), plain_parent);
}

TEST(HeldByOtherUser, RecordMembersAndGroups) {
  PickFixture f;
  const Entity held = f.box(0, 0, 10, 10);
  const Entity free = f.box(0, 0, 10, 10);
  // The held box comes second, so the check has to look past the free first member. The group
  // itself has no entry in the record.
  const Entity group = f.group_of({f.box(0, 0, 1, 1), held});
  const Entity empty_group = f.world.spawn();
  (void)f.world.insert_component(empty_group, core::Group{});
  EXPECT_FALSE(is_held_by_other_user(f.world, held)) << "no record";
  f.world.insert_resource(RemoteLocks{{{held, "user-2"}}});
  EXPECT_TRUE(is_held_by_other_user(f.world, held));
  EXPECT_FALSE(is_held_by_other_user(f.world, free));
  EXPECT_TRUE(is_held_by_other_user(f.world, group));
  EXPECT_FALSE(is_held_by_other_user(f.world, empty_group));
}

// The index as the render runtime keeps it: every element's world box as of the last frame.
core::BoundsTree index_of(const core::WorldContext& world) {
  core::BoundsTree tree;
  for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
    // Elements for which no world box can be computed stay out of the index.
    if (const auto rect = entity_world_bounds(world, entity)) tree.insert(entity, *rect);
  }
  return tree;
}

TEST(PickWithIndex, AnswersAsTheFullWalkAfterChangesSinceTheFrame) {
  PickFixture f;
  // The fixed seed repeats the same layout on each run with a given standard library.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(0.0f, 400.0f);
  std::uniform_int_distribution<int> layer(0, 2);
  std::vector<Entity> elements;
  for (int i = 0; i < 300; ++i) {
    const float x = std::round(place(random) / 20.0f) * 20.0f;  // coarse, so equal keys overlap
    const float y = std::round(place(random) / 20.0f) * 20.0f;
    const Entity e = f.typed_box(i % 7 == 0 ? "halo" : "box", x, y, 40, 30, i % 20 == 0 ? 0.5f : 0.0f);
    if (i % 3 == 0) f.stack(e, static_cast<std::uint8_t>(layer(random)), i % 4);
    if (i % 11 == 0) f.child_of(e, "text", 0, 0, 20, 20);
    elements.push_back(e);
  }
  const core::BoundsTree tree = index_of(f.world);
  // Cleared once the index is current, so that the change record afterwards holds just the stored
  // moves below. Clearing after those moves would lose them.
  f.world.changes.clear();
  // Changes the index has not seen: a stored move, an override and a moved parent of a text child.
  (void)f.world.insert_component(elements[5], core::Transform{{900, 900}, {1, 1}, 0, 0});
  f.interaction.set_transform_override(elements[6], core::Transform{{950, 900}, {1, 1}, 0.3f, 0});
  (void)f.world.insert_component(elements[11], core::Transform{{900, 1000}, {1, 1}, 0, 0});

  std::vector<core::Vec2> points;
  for (int i = 0; i < 400; ++i) points.push_back(core::Vec2{place(random), place(random)});
  // The random points stay within 0 to 400, so these three are aimed at the moved elements: (910,
  // 910) lies in element 5, now at (900, 900) and 40 by 30 in size.
  points.push_back({910, 910});
  points.push_back({960, 910});
  points.push_back({905, 1005});
  // Zoom 0.5 widens the halos to 20 units beyond their indexed boxes, and zoom 3 narrows them to
  // about 3.3.
  for (const float zoom : {0.5f, 1.0f, 3.0f}) {
    f.input.zoom = zoom;
    for (const core::Vec2 point : points) {
      f.input.world_position = point;
      auto c = f.context();
      ASSERT_EQ(pick_top_level_at_pointer(c, &tree), pick_top_level_at_pointer(c))
          << point.x << ", " << point.y << " at zoom " << zoom;
      ASSERT_EQ(pick_text_child_at_pointer(c, &tree), pick_text_child_at_pointer(c))
          << point.x << ", " << point.y << " at zoom " << zoom;
    }
  }
  // The comparison above would also hold if both picks found nothing, so this asks for an actual
  // hit.
  f.input.world_position = {905, 1005};
  auto c = f.context();
  EXPECT_TRUE(pick_text_child_at_pointer(c, &tree)) << "the moved parent's child is found";
}

TEST(PickWithIndex, TieGoesToTheWalkOrderWhenTheStoragesDisagree) {
  // Transforms stored in the order b, a and fewer of them than boxes: the walk meets b first.
  PickFixture f;
  const Entity a = f.world.spawn();
  const Entity b = f.world.spawn();
  (void)f.world.insert_component(b, core::Transform{});
  (void)f.world.insert_component(a, core::Transform{});
  (void)f.world.insert_component(a, core::BoundingBox{{0, 0}, {10, 10}});
  (void)f.world.insert_component(b, core::BoundingBox{{0, 0}, {10, 10}});
  (void)f.world.insert_component(f.world.spawn(), core::BoundingBox{{50, 50}, {60, 60}});
  // The tree is filled in bounding box order, a before b, the reverse of the transform order. A
  // tie settled by insertion order would give a.
  const core::BoundsTree tree = index_of(f.world);
  f.world.changes.clear();
  f.point_at(5, 5);
  auto c = f.context();
  EXPECT_EQ(pick_top_level_at_pointer(c), b);
  EXPECT_EQ(pick_top_level_at_pointer(c, &tree), b);
}

}  // namespace
}  // namespace quillmere::renderer
