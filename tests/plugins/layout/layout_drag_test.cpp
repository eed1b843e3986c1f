// Dragging one element into, within and out of containers through the layout plug-in's drag hooks on a
// world of boxes: which drags are followed, the slot rules of fixed grids and wrapping rows, the previews,
// the clean-up and the commands a drop answers with.

#include "tool/layout_drag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "model/layout_codec.hpp"
#include "model/layout_operations.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;
using core::Rect;
using core::Vec2;
using nlohmann::json;

// Overrides nothing, so it keeps the base class's defaults. It exists to be registered for the
// test's boxes, which then count as elements with a behavior.
class DragWorldBoxBehavior final : public core::ElementBehavior {};

// All zeros means no padding, no gaps and no set column count. With zero columns the drag tests
// expect the wrapping-row rules, and with a positive count the fixed-grid rules.
struct GridSettings {
  std::uint32_t columns = 0;
  float padding = 0.0f;
  float gap = 0.0f;
};

// World, input, behaviors, interaction state and plug-in live as long as one test. Each hook gets
// a context built anew over the same members, so what a drag remembers between hooks is read back
// from the interaction state. A test calls start, then move, then drop or cancel.
class LayoutDragWorld : public ::testing::Test {
 protected:
  LayoutDragWorld() {
    // The predicate matches by bounds, not by element kind. An entity spawned without a bounding
    // box therefore gets no behavior here, which one test below makes use of.
    behaviors.push_back([](const core::WorldContext& w, Entity e) { return w.world.has<core::BoundingBox>(e); },
                        std::make_shared<DragWorldBoxBehavior>());
  }

  // Bounds are local and symmetric about the origin, so the transform's position is also the
  // centre in the world. A size of 60 × 50 at (0, 0) covers -30 to 30 and -25 to 25.
  Entity box(Vec2 centre, Vec2 size) {
    const Entity entity = world.spawn();
    (void)world.insert_component(entity, core::Transform{centre, {1, 1}, 0, 0});
    (void)world.insert_component(entity, core::BoundingBox{{-size.x / 2, -size.y / 2}, {size.x / 2, size.y / 2}});
    return entity;
  }
  // Builds on box(), so a container has a transform and bounds like other elements. The one
  // padding value serves all four sides and the one gap both axes.
  Entity container(Vec2 centre, Vec2 size, GridSettings grid = {}) {
    const Entity entity = box(centre, size);
    LayoutContainer settings;
    settings.mode = LayoutMode::grid;
    settings.grid_columns = grid.columns;
    settings.padding = LayoutPadding{grid.padding, grid.padding, grid.padding, grid.padding};
    settings.gap_x = grid.gap;
    settings.gap_y = grid.gap;
    (void)world.insert_component(entity, settings);
    return entity;
  }
  // The order and the place are independent: no layout runs in this fixture, so a member stays
  // where the test puts it, even outside its container.
  Entity member(Entity of, Vec2 centre, Vec2 size, std::int32_t order) {
    const Entity entity = box(centre, size);
    (void)world.insert_component(entity, LayoutItem{of, order, {}, {}});
    return entity;
  }

  core::ToolCallContext context() { return {world, input, behaviors, interaction}; }
  // The pointer is set before the hook runs, because the grab offset is measured from it at that
  // moment.
  void start(std::vector<Entity> entities, Vec2 pointer) {
    input.world_position = pointer;
    auto call = context();
    plugin.drag_start(call, entities);
  }
  void move(Vec2 pointer) {
    input.world_position = pointer;
    auto call = context();
    plugin.drag_preview(call);
  }
  // Takes no pointer: the drop lands on the target that the last move left in the drag record.
  std::optional<core::UiEvent> drop() {
    auto call = context();
    return plugin.drag_commit(call);
  }
  void cancel() {
    auto call = context();
    plugin.drag_cancel(call);
  }
  // Null when no drag is being followed. It points into the interaction state, so tests fetch it
  // again after a hook and copy it when they need the earlier values.
  const LayoutDragState* drag() const { return layout_drag_state(interaction); }
  // Hands out a copy, so a test can compare it after the world has changed. An entity without the
  // component gives nullopt.
  std::optional<LayoutItem> item(Entity entity) const {
    const auto stored = world.get<LayoutItem>(entity);
    return stored ? std::optional<LayoutItem>(*stored) : std::nullopt;
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  LayoutPlugin plugin;
};

json item_json(Entity container, std::int32_t order, LayoutLength width = {}) {
  return layout_item_to_json(LayoutItem{container, order, width, {}});
}

// The key differs by command: set and add carry a whole component under "component", while remove
// carries just the type's name under "component_type".
json command(const char* type, Entity entity, const char* key, json value) {
  json out = json::object();
  out["type"] = type;
  out["entity"] = entity.to_bits();
  out[key] = std::move(value);
  return out;
}

// Set is expected where the entity is a member already and add_item where it is not, so comparing
// the commands also checks that distinction.
json set_item(Entity entity, Entity container, std::int32_t order, LayoutLength width = {}) {
  return command("set_component", entity, "component", item_json(container, order, width));
}
json add_item(Entity entity, Entity container, std::int32_t order) {
  return command("add_component", entity, "component", item_json(container, order));
}
json remove_item(Entity entity) { return command("remove_component", entity, "component_type", "layout-item"); }
json set_transform(Entity entity, const core::Transform& transform) {
  return command("set_component", entity, "component", core::transform_to_json(transform));
}

// The one action of a "world_commit" event.
json commit_action(const std::optional<core::UiEvent>& event) {
  // A missing event, another name, an empty payload or a number of actions other than one all end
  // in a null json, which matches none of the expected command lists.
  if (!event || event->name != "world_commit" || !event->payload) return json();
  const json& actions = (*event->payload)["actions"];
  if (!actions.is_array() || actions.size() != 1) return json();
  return actions[0];
}

// Goes round from the top left corner: top, right, bottom, left. Preview lists are compared
// element by element, so both this order and the direction of each line matter.
std::vector<core::PreviewItem> edges_of(Rect r) {
  const core::preview::Point a{r.min_x, r.min_y}, b{r.max_x, r.min_y}, c{r.max_x, r.max_y}, d{r.min_x, r.max_y};
  return {core::preview::InsertionLine{a, b}, core::preview::InsertionLine{b, c}, core::preview::InsertionLine{c, d},
          core::preview::InsertionLine{d, a}};
}

TEST_F(LayoutDragWorld, OnlyOneElementThatMayJoinALayoutIsFollowed) {
  const Entity c = container({0, 0}, {400, 400});
  const Entity free_a = box({600, 0}, {40, 40});
  const Entity free_b = box({700, 0}, {40, 40});
  const Entity kept_out = box({800, 0}, {40, 40});
  (void)world.insert_component(kept_out, NonLayoutItem{});
  const struct {
    const char* name;
    std::vector<Entity> entities;
  } cases[] = {{"two elements", {free_a, free_b}}, {"a container", {c}}, {"kept out of layouts", {kept_out}}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    start(test.entities, {600, 0});
    EXPECT_EQ(drag(), nullptr);
    // The pointer goes to the middle of the container, where a followed drag would show a drop
    // zone and a slot. An empty preview list therefore proves that the drag was ignored.
    move({0, 0});
    EXPECT_TRUE(interaction.preview_items.empty());
    EXPECT_FALSE(drop()) << "the select tool commits its own move";
  }
}

TEST_F(LayoutDragWorld, AMemberStartsAtItsPlaceAndIsRaisedWithTheDecorationsAboveIt) {
  const Entity c = container({0, 0}, {400, 400});
  const Entity first = member(c, {-100, 0}, {40, 40}, 0);
  // Its order is 4, but it is the second of three members. The record must hold the position in
  // the list, 1, not the stored order.
  const Entity dragged = member(c, {0, 0}, {60, 50}, 4);
  const Entity last = member(c, {100, 0}, {40, 40}, 9);
  (void)world.insert_component(dragged, core::ZIndex{3, core::ZIndex::normal_layer});
  const auto decoration = [&](Vec2 centre, std::int32_t z) {
    const Entity entity = box(centre, {20, 20});
    (void)world.insert_component(entity, core::NonSelectable{});
    (void)world.insert_component(entity, core::ZIndex{z, core::ZIndex::normal_layer});
    return entity;
  };
  // The dragged box ends at y = 25 and this one starts there (35 - 10), so sharing an edge is
  // enough to count as touching.
  const Entity badge = decoration({0, 35}, 4);         // touches the bottom edge, above
  const Entity below = decoration({0, 0}, 3);          // same stacking value
  const Entity elsewhere = decoration({300, 300}, 9);  // above but apart

  start({dragged}, {10, 5});
  const LayoutDragState* state = drag();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->dragged, dragged);
  EXPECT_EQ(state->source_container, c);
  EXPECT_EQ(state->target_container, c);
  EXPECT_EQ(state->target_index, 1u);
  EXPECT_EQ(state->dragged_size, (Vec2{60, 50}));
  // Centre minus pointer: (0, 0) - (10, 5). Adding it to a later pointer gives back the dragged
  // element's centre.
  EXPECT_EQ(state->grab_offset, (Vec2{-10, -5}));
  EXPECT_FALSE(state->indicator);
  EXPECT_FALSE(state->hover_rect);
  // The source's members are listed at the start already, sorted by order and without the dragged
  // element, so indices count places among the others.
  ASSERT_EQ(state->member_cache.size(), 1u);
  EXPECT_EQ(state->member_cache[0].first, c);
  std::vector<Entity> cached;
  for (const LayoutPluginMember& m : state->member_cache[0].second) cached.push_back(m.entity);
  EXPECT_EQ(cached, (std::vector<Entity>{first, last}));
  EXPECT_TRUE(interaction.raised_entities.contains(dragged));
  EXPECT_TRUE(interaction.raised_entities.contains(badge));
  EXPECT_FALSE(interaction.raised_entities.contains(below));
  EXPECT_FALSE(interaction.raised_entities.contains(elsewhere));
}

// Raising is expected for members alone. A free element gets a record, but with no source, no
// target and nothing cached until it is moved over a container.
TEST_F(LayoutDragWorld, AFreeElementStartsWithoutSourceOrRaising) {
  const Entity free = box({600, 0}, {40, 40});
  const Entity no_bounds = world.spawn();
  start({free}, {590, 0});
  ASSERT_NE(drag(), nullptr);
  EXPECT_FALSE(drag()->source_container);
  EXPECT_FALSE(drag()->target_container);
  EXPECT_EQ(drag()->target_index, 0u);
  EXPECT_TRUE(drag()->member_cache.empty());
  EXPECT_TRUE(interaction.raised_entities.empty());

  // Started while the first drag is still open, without a drop or a cancel in between.
  start({no_bounds}, {5, 5});
  ASSERT_NE(drag(), nullptr);
  EXPECT_EQ(drag()->dragged, no_bounds) << "a new drag replaces the record";
  // With no bounds to measure, the size falls back to 80 × 80, and with no transform the grab
  // offset is zero although the pointer is at (5, 5).
  EXPECT_EQ(drag()->dragged_size, (Vec2{80, 80}));
  EXPECT_EQ(drag()->grab_offset, (Vec2{0, 0}));
}

// A 300 × 200 container centred at (100, 0), padding 10, gaps 20: content from (-40, -90), 280 × 180.
LayoutContainer three_columns(float gap = 20.0f) {
  LayoutContainer settings;
  settings.mode = LayoutMode::grid;
  settings.grid_columns = 3;
  settings.padding = LayoutPadding{10, 10, 10, 10};
  settings.gap_x = gap;
  settings.gap_y = gap;
  return settings;
}

// The index comes from the dragged element's centre: distance from the content's corner divided by
// cell plus gap, rounded down. Columns are (280 - 2 × 20) / 3 = 80 wide, so they start 100 apart;
// x = 120 gives 160 / 100 = 1.6 and thus column 1. Columns are held within 0 to 2. The number of
// rows counts the dragged element too: 2 others make 3 items in one row, 4 others make 5 in two.
TEST(LayoutFixedGridSlot, IndexSlotAndHoverRect) {
  const core::BoundingBox bounds{{-150, -100}, {150, 100}};
  const core::Transform at{{100, 0}, {1, 1}, 0, 0};
  struct Case {
    const char* name;
    std::size_t members;
    Vec2 centre;
    DropSlot expected;
  };
  // The indicator has the dragged size at the cell's corner, while the hover rectangle is the cell
  // plus the gap after it. In the third-row case, row 2 and column 0 give index 6, which is cut to
  // 4, the number of others; the rectangles stay in the third row.
  const Case cases[] = {
      // One row of cells 80 × 180: the second cell.
      {"second cell", 2, {120, 30}, {1, Rect{60, -90, 110, -40}, Rect{60, -90, 160, 110}}},
      {"left of the content", 2, {-500, 30}, {0, Rect{-40, -90, 10, -40}, Rect{-40, -90, 60, 110}}},
      {"right of the last column", 2, {900, 30}, {2, Rect{160, -90, 210, -40}, Rect{160, -90, 260, 110}}},
      // 4 others: two rows of 80 × 80; a centre in a third row is past the end.
      {"third row", 4, {-30, 150}, {4, Rect{-40, 110, 10, 160}, Rect{-40, 110, 60, 210}}},
      {"second row, middle", 4, {70, 20}, {4, Rect{60, 10, 110, 60}, Rect{60, 10, 160, 110}}},
      {"first row, last", 4, {180, -50}, {2, Rect{160, -90, 210, -40}, Rect{160, -90, 260, 10}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(fixed_grid_slot(three_columns(), bounds, at, test.members, test.centre, {50, 50}), test.expected);
  }
}

// Both sides are limited separately: 500 × 500 shrinks to the cell's 80 × 180, measured from the
// content's corner at (-40, -90).
TEST(LayoutFixedGridSlot, ASlotIsNoLargerThanItsCell) {
  const core::BoundingBox bounds{{-150, -100}, {150, 100}};
  const DropSlot slot = fixed_grid_slot(three_columns(), bounds, {{100, 0}, {1, 1}, 0, 0}, 2, {0, 0}, {500, 500});
  EXPECT_EQ(slot.indicator, (Rect{-40, -90, 40, 90}));
}

// The set row count does not cut the height in two. With two rows of 50 a centre at y = 50 would
// fall in the second and the slot would start there; the expected top is 0.
TEST(LayoutFixedGridSlot, DerivedColumnsWhenOnlyRowsAreSet) {
  // 400 × 100 of content, 3 others: round(sqrt(4 × 4)) = 4 columns of 100, one row.
  LayoutContainer settings;
  settings.mode = LayoutMode::grid;
  settings.grid_rows = 2;
  settings.padding = LayoutPadding{0, 0, 0, 0};
  settings.gap_x = 0;
  settings.gap_y = 0;
  const core::BoundingBox bounds{{-200, -50}, {200, 50}};
  // The negative x scale mirrors the box about its own centre. The content still runs from (0, 0)
  // to (400, 100), so x = 350 lies in the fourth column.
  const DropSlot slot = fixed_grid_slot(settings, bounds, {{200, 50}, {-1, 1}, 0, 0}, 3, {350, 50}, {10, 10});
  EXPECT_EQ(slot.index, 3u);
  EXPECT_EQ(slot.indicator, (Rect{300, 0, 310, 10})) << "the scale's sign plays no part";
}

// A gap of minus the cell size makes every step between cells zero: the quotients are infinite or NaN.
TEST(LayoutFixedGridSlot, ADegenerateGapGivesAClampedIndex) {
  // Content 280 × 180 with 3 columns and 2 rows: cells stay 280 × 180 wide when the gaps are -280 and -180.
  LayoutContainer settings = three_columns();
  // Cell width is (280 + 2 × 280) / 3 = 280 and height (180 + 180) / 2 = 180, so cell plus gap is
  // 0 on both axes and the index is found by dividing by zero.
  settings.gap_x = -280;
  settings.gap_y = -180;
  const core::BoundingBox bounds{{-150, -100}, {150, 100}};
  const core::Transform at{{100, 0}, {1, 1}, 0, 0};
  struct Case {
    const char* name;
    Vec2 centre;
    std::size_t index;
  };
  // Converting an infinite or NaN float to an integer is undefined in C++, so the quotient has to
  // be brought into range before the conversion. Plus infinity then ends at the 4 others, NaN and
  // minus infinity at 0.
  const Case cases[] = {
      {"below and right of the origin: infinite", {200, 50}, 4},
      {"on the content's corner: NaN", {-40, -90}, 0},
      {"above and left: minus infinity", {-100, -200}, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const DropSlot slot = fixed_grid_slot(settings, bounds, at, 4, test.centre, {50, 50});
    EXPECT_EQ(slot.index, test.index);
    ASSERT_TRUE(slot.indicator);
    // Checked apart from the index, because an unbounded row multiplied by a step of zero would be
    // NaN and would spoil the rectangle.
    EXPECT_TRUE(slot.indicator->is_finite());
  }
}

// Three 50 × 50 boxes with 10 between them, so their centres are at x = 25, 85 and 145. The
// entities are made up: flow_slot works on the listed rectangles and needs no world.
std::vector<LayoutPluginMember> row_of_three(float top = 0) {
  return {{Entity{1, 1}, {0, top, 50, top + 50}, 0},
          {Entity{2, 1}, {60, top, 110, top + 50}, 1},
          {Entity{3, 1}, {120, top, 170, top + 50}, 2}};
}

// Here the pointer itself decides, not the dragged element's centre. The index is the number of
// member centres to its left: 70 is past 25 but before 85, which gives 1.
TEST(LayoutFlowSlot, OneRow) {
  LayoutContainer settings;
  settings.gap_x = 10;
  settings.gap_y = 10;
  const auto members = row_of_three();
  struct Case {
    const char* name;
    Vec2 pointer;
    DropSlot expected;
  };
  // The slot takes the corner of the member it goes before; at the end it starts one gap after the
  // last, 170 + 10 = 180. The hover rectangle runs from one centre to the next. At the row's outer
  // sides it reaches 16 further, and at the end also by the dragged width: 170 + 30 + 16 = 216.
  const Case cases[] = {
      {"left of every centre", {-5, 25}, {0, Rect{0, 0, 30, 40}, Rect{-16, -16, 25, 66}}},
      {"between the first two centres", {70, 25}, {1, Rect{60, 0, 90, 40}, Rect{25, -16, 85, 66}}},
      {"right of every centre", {160, 25}, {3, Rect{180, 0, 210, 40}, Rect{145, -16, 216, 66}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(flow_slot(members, settings, test.pointer, {30, 40}), test.expected);
  }
}

// The pointer's height picks the row with the nearest centre, and all members of the rows above
// count towards the index. In the second row, one centre to the left gives 3 + 1 = 4.
TEST(LayoutFlowSlot, TheNearestRowAndTheMembersAboveIt) {
  LayoutContainer settings;
  settings.gap_x = 20;
  settings.gap_y = 20;
  // Stored out of order: the rows come from the rectangles, not from the list.
  std::vector<LayoutPluginMember> members = row_of_three(100);
  // Inserting at the front puts the upper row in backwards. Its entities and orders also repeat
  // those of the lower row, so neither can serve to tell the members apart or to sort them.
  for (const LayoutPluginMember& m : row_of_three(0)) members.insert(members.begin(), m);
  members.push_back({Entity{9, 1}, {0, 200, 50, 240}, 6});
  struct Case {
    const char* name;
    Vec2 pointer;
    DropSlot expected;
  };
  // The borders between rows lie halfway between their centres: (25 + 125) / 2 = 75 and (125 +
  // 220) / 2 = 172.5. With a gap of 20 the outer margin is 20, so the first row's hover area
  // starts at y = -20.
  const Case cases[] = {
      // Row centres 25, 125 and 220; the middle row spans from 75 to 172.5.
      {"second row, before its second", {70, 110}, {4, Rect{60, 100, 80, 120}, Rect{25, 75, 85, 172.5f}}},
      {"second row, after its last", {200, 140}, {6, Rect{190, 100, 210, 120}, Rect{145, 75, 210, 172.5f}}},
      {"midway between two rows: the upper", {200, 75}, {3, Rect{190, 0, 210, 20}, Rect{145, -20, 210, 75}}},
      {"last row, at its end", {100, 230}, {7, Rect{70, 200, 90, 220}, Rect{25, 172.5f, 90, 260}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(flow_slot(members, settings, test.pointer, {20, 20}), test.expected);
  }
}

TEST_F(LayoutDragWorld, AFreeElementOverAnEmptyContainerShowsTheSlotAtTheContentsCorner) {
  const Entity c = container({0, 0}, {400, 300}, {0, 12, 8});
  const Entity free = box({600, 0}, {60, 40});
  // A preview that belongs to something else. The plug-in has to add its own after it and take
  // back no more than those.
  interaction.push_preview_item(core::preview::Marquee{1, 2, 3, 4});
  start({free}, {600, 0});
  move({20, 20});
  ASSERT_NE(drag(), nullptr);
  EXPECT_EQ(drag()->target_container, c);
  EXPECT_EQ(drag()->target_index, 0u);
  // The container's corner (-200, -150) plus the padding of 12, with the dragged 60 × 40. The gap
  // of 8 has no effect while there is no neighbour.
  const Rect slot{-188, -138, -128, -98};
  EXPECT_EQ(drag()->indicator, slot);
  EXPECT_EQ(drag()->hover_rect, slot);
  std::vector<core::PreviewItem> expected = {core::preview::Marquee{1, 2, 3, 4},
                                             core::preview::DropZone{{-200, -150}, {200, 150}}};
  for (const core::PreviewItem& edge : edges_of(slot)) expected.push_back(edge);
  EXPECT_EQ(interaction.preview_items, expected);
  EXPECT_TRUE(interaction.needs_redraw);

  const auto event = drop();
  const json action = commit_action(event);
  // Undo takes the element back to where it stood before the layout placed it.
  const core::Transform stood{{600, 0}, {1, 1}, 0, 0};
  // Joining comes first and the transform second; the inverse undoes them in the opposite order.
  // The transform command repeats the present value, so that the undo has a place to return to.
  EXPECT_EQ(action["forward"], json::array({add_item(free, c, 0), set_transform(free, stood)}));
  EXPECT_EQ(action["inverse"], json::array({set_transform(free, stood), remove_item(free)}));
  EXPECT_EQ(item(free), (LayoutItem{c, 0, {}, {}}));
  EXPECT_EQ(drag(), nullptr);
  EXPECT_EQ(interaction.preview_items, (std::vector<core::PreviewItem>{core::preview::Marquee{1, 2, 3, 4}}));
}

TEST_F(LayoutDragWorld, AFixedGridSlotFollowsTheGrabbedElementsCentre) {
  // 300 × 200 at (100, 0), padding 10, gaps 20, three columns; two members; the box grabbed 20 right of and
  // 10 below its centre.
  const Entity c = container({100, 0}, {300, 200}, {3, 10, 20});
  // Both members stand outside the container on purpose. A fixed grid needs their number alone, so
  // their places must not affect the slot.
  member(c, {-500, 0}, {50, 50}, 0);
  member(c, {-500, 100}, {50, 50}, 1);
  const Entity free = box({600, 0}, {50, 50});
  start({free}, {620, 10});
  move({140, 40});  // the centre at (120, 30): the second cell
  ASSERT_NE(drag(), nullptr);
  EXPECT_EQ(drag()->target_index, 1u);
  EXPECT_EQ(drag()->indicator, (Rect{60, -90, 110, -40}));
  // The cell with its gaps is (60, -90) to (160, 110) for the centre. The pointer runs 20 right of
  // and 10 below the centre, so the rectangle is shifted by that much before pointers are tested
  // against it.
  EXPECT_EQ(drag()->hover_rect, (Rect{80, -80, 180, 120})) << "the cell and its gaps, where the pointer keeps it";
  // The pointer over the cell but the centre at (50, 30), left of it: the first cell.
  move({70, 40});
  EXPECT_EQ(drag()->target_index, 0u);
}

// The hover rectangle is the area in which the slot stays the same. Moves within it may leave
// record, previews and redraw flag alone, which spares work on each pointer event.
TEST_F(LayoutDragWorld, AMoveInsideTheHoverRectChangesNothing) {
  const Entity c = container({0, 0}, {400, 100});
  member(c, {-150, 0}, {50, 50}, 0);
  member(c, {-90, 0}, {50, 50}, 1);
  const Entity free = box({600, 0}, {30, 30});
  start({free}, {600, 0});
  move({-190, 0});
  ASSERT_NE(drag(), nullptr);
  ASSERT_TRUE(drag()->hover_rect);
  // A copy, since the record behind drag() changes with later moves.
  const LayoutDragState before = *drag();
  const std::vector<core::PreviewItem> previews = interaction.preview_items;
  // Cleared by hand, because the first move has set it and the next check must see whether the
  // second one sets it again.
  interaction.needs_redraw = false;

  move({-180, 10});
  EXPECT_FALSE(interaction.needs_redraw);
  EXPECT_EQ(interaction.preview_items, previews);
  EXPECT_EQ(drag()->indicator, before.indicator);
  EXPECT_EQ(drag()->hover_rect, before.hover_rect);
  EXPECT_EQ(drag()->target_index, 0u);

  // Past the first member's centre, the slot moves to the second.
  move({-140, 0});
  EXPECT_EQ(drag()->target_index, 1u);
  EXPECT_TRUE(interaction.needs_redraw);
  EXPECT_NE(interaction.preview_items, previews);
  EXPECT_EQ(drag()->member_cache.size(), 1u) << "the container's members are listed once per drag";
}

// The nesting is purely one of area: the inner container is no member of the outer. At (100, 100)
// both contain the pointer and the smaller wins.
TEST_F(LayoutDragWorld, NestedContainersTheSmallerIsTheTarget) {
  const Entity outer = container({0, 0}, {800, 800});
  const Entity inner = container({100, 100}, {200, 200});
  const Entity free = box({1000, 0}, {30, 30});
  start({free}, {1000, 0});
  move({100, 100});
  EXPECT_EQ(drag()->target_container, inner);
  move({-300, -300});
  EXPECT_EQ(drag()->target_container, outer);
  // One entry for each container visited. The free element had no source, so none was there from
  // the start.
  ASSERT_EQ(drag()->member_cache.size(), 2u);
}

TEST_F(LayoutDragWorld, LeavingEveryContainerDropsTheSlotButKeepsTheIndex) {
  const Entity c = container({0, 0}, {400, 100});
  member(c, {-150, 0}, {50, 50}, 0);
  const Entity dragged = member(c, {-90, 0}, {50, 50}, 1);
  start({dragged}, {-90, 0});
  move({150, 0});
  EXPECT_EQ(drag()->target_index, 1u);
  interaction.push_preview_item(core::preview::Marquee{1, 2, 3, 4});
  move({900, 900});
  EXPECT_FALSE(drag()->target_container);
  EXPECT_FALSE(drag()->indicator);
  EXPECT_FALSE(drag()->hover_rect);
  // The index is left over from the container that was left and means nothing without a target, so
  // the target has to be looked at first.
  EXPECT_EQ(drag()->target_index, 1u);
  EXPECT_EQ(interaction.preview_items, (std::vector<core::PreviewItem>{core::preview::Marquee{1, 2, 3, 4}}));
}

// Previews are cleaned up by kind, not by position or by who added them: the dashed box pushed by
// the test goes too, while the guide line before and the marquee after the plug-in's own items
// stay in order.
TEST_F(LayoutDragWorld, CancelLeavesNoRecordNoRaisedEntitiesAndOnlyOtherPreviews) {
  const Entity c = container({0, 0}, {400, 100});
  const Entity dragged = member(c, {-150, 0}, {50, 50}, 0);
  start({dragged}, {-150, 0});
  move({150, 0});
  const core::PreviewItem guide = core::preview::GuideLine{{0, 0}, {1, 1}, {}};
  const core::PreviewItem marquee = core::preview::Marquee{1, 2, 3, 4};
  interaction.preview_items.insert(interaction.preview_items.begin(), guide);
  interaction.push_preview_item(core::preview::DashedBox{1, 1, 2, 2});
  interaction.push_preview_item(marquee);
  cancel();
  EXPECT_EQ(drag(), nullptr);
  EXPECT_TRUE(interaction.raised_entities.empty());
  EXPECT_EQ(interaction.preview_items, (std::vector<core::PreviewItem>{guide, marquee}));
  EXPECT_EQ(item(dragged), (LayoutItem{c, 0, {}, {}})) << "a cancel changes no membership";
}

// Raised entities are cleared as part of ending a followed drag. With no record there is nothing
// of this plug-in's to clear.
TEST_F(LayoutDragWorld, ACancelWithoutDragLeavesOthersRaisedEntitiesAlone) {
  interaction.raise_entity(Entity{5, 1});
  cancel();
  EXPECT_TRUE(interaction.raised_entities.contains(Entity{5, 1}));
}

TEST_F(LayoutDragWorld, ReorderingRenumbersOnlyTheMembersWhoseOrderChanges) {
  const Entity c = container({0, 0}, {800, 100}, {4, 0, 0});
  const Entity a = member(c, {-300, 0}, {50, 50}, 0);
  const Entity b = member(c, {-100, 0}, {50, 50}, 1);
  const Entity d = member(c, {100, 0}, {50, 50}, 2);
  const Entity e = member(c, {300, 0}, {50, 50}, 3);
  start({d}, {100, 0});
  // (350 + 400) / 200 = 3.75 gives column 3, which is the end of the list of others [a, b, e].
  move({350, 0});  // the fourth column of 200 each
  ASSERT_EQ(drag()->target_index, 3u);
  const json action = commit_action(drop());
  // [a, b, e, d]: e and d change places; a and b keep theirs.
  EXPECT_EQ(action["forward"], json::array({set_item(e, c, 2), set_item(d, c, 3)}));
  // The inverse holds the old values, in the reverse of the forward order.
  EXPECT_EQ(action["inverse"], json::array({set_item(d, c, 2), set_item(e, c, 3)}));
  EXPECT_EQ(item(a)->order, 0);
  EXPECT_EQ(item(b)->order, 1);
  EXPECT_EQ(item(e)->order, 2);
  EXPECT_EQ(item(d)->order, 3);
}

// The target index equals the starting one and the orders are already 0, 1, 2, so there is nothing
// to write. The clean-up still happens, but the override and the dragging flag must survive for
// the move commit.
TEST_F(LayoutDragWorld, DroppedBackAtItsOwnSlotThereIsNoEvent) {
  const Entity c = container({0, 0}, {800, 100}, {4, 0, 0});
  member(c, {-300, 0}, {50, 50}, 0);
  const Entity dragged = member(c, {-100, 0}, {50, 50}, 1);
  member(c, {100, 0}, {50, 50}, 2);
  interaction.dragging = true;
  interaction.set_transform_override(dragged, core::Transform{{-90, 5}, {1, 1}, 0, 0});
  start({dragged}, {-100, 0});
  move({-110, 0});
  EXPECT_FALSE(drop());
  EXPECT_EQ(drag(), nullptr);
  EXPECT_TRUE(interaction.preview_items.empty());
  EXPECT_TRUE(interaction.dragging) << "the select tool's move commit still needs its state";
  EXPECT_TRUE(interaction.transform_override(dragged));
}

// Whether an event is sent depends on the stored orders, not on the index having changed: the
// element stays first, but 5 and 8 become 0 and 1.
TEST_F(LayoutDragWorld, ScatteredOrdersAreRenumberedEvenWhenDroppedBack) {
  const Entity c = container({0, 0}, {800, 100}, {4, 0, 0});
  const Entity a = member(c, {-300, 0}, {50, 50}, 5);
  const Entity b = member(c, {-100, 0}, {50, 50}, 8);
  start({a}, {-300, 0});
  move({-310, 0});
  const json action = commit_action(drop());
  EXPECT_EQ(action["forward"], json::array({set_item(a, c, 0), set_item(b, c, 1)}));
}

TEST_F(LayoutDragWorld, FromOneContainerIntoAnother) {
  const Entity from = container({0, 0}, {800, 100}, {4, 0, 0});
  const Entity to = container({0, 500}, {800, 100}, {4, 0, 0});
  const Entity a0 = member(from, {-300, 0}, {50, 50}, 0);
  const Entity dragged = member(from, {-100, 0}, {50, 50}, 1);
  const Entity a2 = member(from, {100, 0}, {50, 50}, 2);
  const Entity b0 = member(to, {-300, 500}, {50, 50}, 0);
  const Entity b1 = member(to, {-100, 500}, {50, 50}, 1);
  // Replaces the plain item with one that has a width of its own, to show that a change of
  // container alters container and order but keeps the sizes.
  LayoutItem sized{from, 1, LayoutLength::pixels(70), LayoutLength::automatic()};
  (void)world.insert_component(dragged, sized);
  interaction.dragging = true;
  interaction.set_transform_override(dragged, core::Transform{{-120, 490}, {1, 1}, 0, 0});
  start({dragged}, {-100, 0});
  move({-150, 500});  // the second column
  ASSERT_EQ(drag()->target_container, to);
  ASSERT_EQ(drag()->target_index, 1u);
  const auto event = drop();
  const json action = commit_action(event);
  const json moved_in = set_item(dragged, to, 1, LayoutLength::pixels(70));
  const json moved_back = set_item(dragged, from, 1, LayoutLength::pixels(70));
  // a0 keeps 0; a2 closes up to 1; b0 keeps 0, the dragged takes 1 and b1 moves on to 2.
  EXPECT_EQ(action["forward"], json::array({set_item(a2, from, 1), moved_in, set_item(b1, to, 2)}));
  EXPECT_EQ(action["inverse"], json::array({set_item(b1, to, 1), moved_back, set_item(a2, from, 2)}));
  EXPECT_EQ(item(a0), (LayoutItem{from, 0, {}, {}}));
  EXPECT_EQ(item(b0), (LayoutItem{to, 0, {}, {}}));
  EXPECT_EQ(item(dragged), (LayoutItem{to, 1, LayoutLength::pixels(70), {}}));
  EXPECT_FALSE(interaction.dragging);
  EXPECT_TRUE(interaction.transform_overrides.empty());
  // The override at (-120, 490) is discarded, not written to the component, unlike on a drop
  // outside.
  EXPECT_EQ(world.get<core::Transform>(dragged)->position, (Vec2{-100, 0})) << "the layout places it";
  EXPECT_TRUE(interaction.raised_entities.empty());
}

// Without a target container no layout will place the element, so the override is written to the
// transform in the same action that removes the item. One undo then brings back both.
TEST_F(LayoutDragWorld, DroppedOutsideTheMembershipGoesAndTheMoveStays) {
  const Entity c = container({0, 0}, {400, 100});
  const Entity dragged = member(c, {-150, 0}, {50, 50}, 0);
  const Entity other = member(c, {-90, 0}, {50, 50}, 1);
  const core::Transform moved{{700, 300}, {2, 1}, 0.5f, 0};
  interaction.dragging = true;
  interaction.set_transform_override(dragged, moved);
  start({dragged}, {-150, 0});
  move({700, 300});
  const json action = commit_action(drop());
  const core::Transform start_transform{{-150, 0}, {1, 1}, 0, 0};
  EXPECT_EQ(action["forward"], json::array({remove_item(dragged), set_transform(dragged, moved)}));
  EXPECT_EQ(action["inverse"], json::array({add_item(dragged, c, 0), set_transform(dragged, start_transform)}));
  EXPECT_FALSE(item(dragged));
  EXPECT_EQ(*world.get<core::Transform>(dragged), moved);
  // Leaving for open space keeps the gap at order 0. A drop into another container closes up the
  // source instead.
  EXPECT_EQ(item(other), (LayoutItem{c, 1, {}, {}})) << "the others keep their orders";
  EXPECT_TRUE(interaction.transform_overrides.empty());
  EXPECT_FALSE(interaction.dragging);
}

TEST_F(LayoutDragWorld, DroppedOutsideWithoutMovingOnlyTheMembershipGoes) {
  const Entity c = container({0, 0}, {400, 100});
  const Entity dragged = member(c, {-150, 0}, {50, 50}, 0);
  // No override is set here. The transform command depends on the override and not on how far the
  // pointer went, so the removal stands alone in each direction.
  start({dragged}, {-150, 0});
  move({700, 300});
  const json action = commit_action(drop());
  EXPECT_EQ(action["forward"].size(), 1u);
  EXPECT_EQ(action["inverse"].size(), 1u);

  const Entity free = box({900, 0}, {30, 30});
  start({free}, {900, 0});
  move({950, 0});
  EXPECT_FALSE(drop()) << "a free element dropped outside is the select tool's move";
  EXPECT_EQ(drag(), nullptr);
}

TEST_F(LayoutDragWorld, AStoredValueOfAnotherTypeCountsAsNoDrag) {
  // An int under the plug-in's own state name: the lookup must check the type as well as the name,
  // and move and drop then act as if no drag had begun.
  interaction.set_tool_state(layout_drag_state_name, 7);
  move({0, 0});
  EXPECT_FALSE(drop());
}

}  // namespace
}  // namespace quillmere::plugins::layout
