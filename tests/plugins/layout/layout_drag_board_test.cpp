// Layout drags scripted through the real select tool on a board built from the built-in plug-in table: the
// slot shown while dragging, the one undo step a drop makes, and undo bringing every component back as it
// was before the press.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/layout_operations.hpp"
#include "plugins/frame/frame_board.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// A container element as the demo board stores one: a grid of `columns` (0: wrapping rows), padding 24,
// gaps 16.
std::vector<json> container_element(float x, float y, float w, float h, int columns) {
  return {{{"type", "entity_type"}, {"entity_type", "layout"}},
          {{"type", "disable-shape-text"}},
          {{"type", "layout"}, {"mode", "grid"}, {"gridColumns", columns}, {"gap", 16}, {"paddingAll", 24}},
          {{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
          {{"type", "shape"}, {"shape", "rect"}, {"size", {w, h}}, {"fillColor", "#F8FAFC40"}}};
}

std::vector<json> member_element(std::uint64_t container_index, int order) {
  std::vector<json> element = frame::testing::shape_json(-2000, -2000, 120, 80);
  element.push_back(
      {{"type", "layout-item"}, {"container", frame::testing::board_wire_id(container_index)}, {"order", order}});
  return element;
}

// A sticky note of 160 × 180, which a layout sizes by its own width and height.
std::vector<json> note_element(float x, float y) {
  return {{{"type", "sticker"}, {"x", x}, {"y", y}, {"width", 160}, {"height", 180}, {"color", "#FFF7AE"}}};
}

class LayoutDragBoard : public frame::testing::FrameBoard {
 protected:
  // Element 1: a two-column grid of 440 × 340 at the origin with four shapes (elements 2 to 5); element 6:
  // an empty flow container of 400 × 300 at (800, 0); element 7: a free shape of 240 × 120 at
  // (0, 500) and element 8: a note at (400, 800), both larger than a cell of the grid.
  LayoutDragBoard() {
    const auto loaded = load({container_element(0, 0, 440, 340, 2), member_element(1, 0), member_element(1, 1),
                              member_element(1, 2), member_element(1, 3), container_element(800, 0, 400, 300, 0),
                              frame::testing::shape_json(0, 500, 240, 120), note_element(400, 800)});
    if (loaded.size() != 8) {
      ADD_FAILURE() << "the board did not load";
      return;
    }
    grid = loaded[0];
    members = {loaded[1], loaded[2], loaded[3], loaded[4]};
    empty = loaded[5];
    free = loaded[6];
    note = loaded[7];
    entities = loaded;
    frame();
  }

  Vec2 centre_of(Entity entity) {
    const auto box = core::behavior_world_bounds(host->plugin_registry->behaviors, host->world, entity);
    EXPECT_TRUE(box);
    return box ? core::rect_center(*box) : Vec2{};
  }

  // Every component of the board's elements in its JSON form. The note's font size is its text fit's own: a
  // resize and its undo leave it fitted to the smaller size, as any resize of a note does.
  std::map<std::uint64_t, std::map<std::string, json>> board_state(bool with_note_font = true) {
    std::map<std::uint64_t, std::map<std::string, json>> state;
    for (const Entity entity : entities) {
      auto& components = state[entity.to_bits()];
      for (const auto& factory : host->component_registry->factories()) {
        auto value = factory->serialize(host->world, entity);
        if (!value) continue;
        if (!with_note_font && entity == note && value->is_object()) value->erase("fontSize");
        components[std::string(factory->name())] = std::move(*value);
      }
    }
    return state;
  }

  std::optional<LayoutItem> item(Entity entity) {
    const auto stored = host->world.get<LayoutItem>(entity);
    return stored ? std::optional<LayoutItem>(*stored) : std::nullopt;
  }

  // Runs the drag, checks that it made exactly one undo step and that undoing it restores the board.
  void drag_then_undo(Vec2 from, Vec2 to, bool with_note_font) {
    host->flush_events();
    recorder.clear();
    const auto before = board_state(with_note_font);
    const std::size_t steps = host->history().undo_list().size();
    drag(from, to);
    for (int i = 0; i < 3; ++i) frame();
    host->flush_events();
    EXPECT_EQ(commits().size(), 1u);
    EXPECT_EQ(host->history().undo_list().size(), steps + 1);
    ASSERT_TRUE(host->undo());
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(board_state(with_note_font), before) << "undo brings back every component";
  }

  Entity grid;
  std::vector<Entity> members;
  Entity empty;
  Entity free;
  Entity note;
  std::vector<Entity> entities;
};

TEST_F(LayoutDragBoard, AMemberDraggedOutStaysWhereItWasDroppedAndUndoPutsItBack) {
  const Vec2 from = centre_of(members[1]);
  host->flush_events();
  recorder.clear();
  const auto before = board_state();
  drag(from, {0, 900});
  for (int i = 0; i < 3; ++i) frame();
  host->flush_events();
  ASSERT_EQ(commits().size(), 1u);
  EXPECT_FALSE(item(members[1]));
  const Vec2 dropped = centre_of(members[1]);
  EXPECT_NEAR(dropped.x, 0, 1);
  EXPECT_NEAR(dropped.y, 900, 1);
  EXPECT_EQ(item(members[2])->order, 2) << "the members left keep their orders";
  {
    const auto interaction = host->interaction.borrow();
    EXPECT_EQ(layout_drag_state(*interaction), nullptr);
    EXPECT_TRUE(interaction->raised_entities.empty());
    EXPECT_TRUE(interaction->transform_overrides.empty());
  }
  ASSERT_TRUE(host->undo());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(board_state(), before);
  EXPECT_NEAR(centre_of(members[1]).x, from.x, 0.5f);
}

TEST_F(LayoutDragBoard, AFreeShapeOverAnEmptyContainerShowsItsSlotAndJoinsOnTheDrop) {
  const Vec2 from = centre_of(free);
  press(from);
  for (int i = 1; i <= 4; ++i) {
    move_to({from.x + (800 - from.x) * i / 4, from.y + (0 - from.y) * i / 4});
    frame();
  }
  {
    const auto interaction = host->interaction.borrow();
    const LayoutDragState* drag = layout_drag_state(*interaction);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->target_container, empty);
    EXPECT_EQ(drag->target_index, 0u);
    // The content's top-left corner of the container at (800, 0), padding 24, the shape's size.
    EXPECT_EQ(drag->indicator, (core::Rect{624, -126, 864, -6}));
    const auto& items = interaction->preview_items;
    EXPECT_EQ(
        std::count_if(items.begin(), items.end(),
                      [](const core::PreviewItem& p) { return std::holds_alternative<core::preview::DropZone>(p); }),
        1);
    EXPECT_EQ(std::count_if(
                  items.begin(), items.end(),
                  [](const core::PreviewItem& p) { return std::holds_alternative<core::preview::InsertionLine>(p); }),
              4);
  }
  release({800, 0});
  for (int i = 0; i < 3; ++i) frame();
  host->flush_events();
  ASSERT_EQ(commits().size(), 1u);
  EXPECT_EQ(item(free), (LayoutItem{empty, 0, {}, {}}));
  const Vec2 placed = centre_of(free);
  EXPECT_NEAR(placed.x, 624 + 120, 1) << "the layout puts it at the content's corner";
  EXPECT_NEAR(placed.y, -126 + 60, 1);
  {
    const auto interaction = host->interaction.borrow();
    for (const core::PreviewItem& p : interaction->preview_items) {
      EXPECT_FALSE(std::holds_alternative<core::preview::DropZone>(p));
      EXPECT_FALSE(std::holds_alternative<core::preview::InsertionLine>(p));
    }
  }
}

TEST_F(LayoutDragBoard, EveryDropIsOneUndoStepThatUndoTakesBack) {
  struct Case {
    const char* name;
    int dragged;  // -1: the free shape, -2: the note
    Vec2 to;
  };
  const Case cases[] = {
      {"a member to the grid's last cell", 0, {100, 60}},
      {"a member into the empty container", 2, {800, 0}},
      {"a member out of every container", 3, {-600, 600}},
      {"the free shape into the grid's first cell", -1, {-130, -100}},
      {"the note into the grid's first cell", -2, {-130, -100}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Entity dragged = test.dragged == -1   ? free
                           : test.dragged == -2 ? note
                                                : members[static_cast<std::size_t>(test.dragged)];
    drag_then_undo(centre_of(dragged), test.to, dragged != note);
  }
}

TEST_F(LayoutDragBoard, ReorderingInTheGridRenumbersTheMembers) {
  drag(centre_of(members[0]), {100, 60});
  for (int i = 0; i < 3; ++i) frame();
  host->flush_events();
  ASSERT_EQ(commits().size(), 1u);
  EXPECT_EQ(item(members[1])->order, 0);
  EXPECT_EQ(item(members[2])->order, 1);
  EXPECT_EQ(item(members[3])->order, 2);
  EXPECT_EQ(item(members[0])->order, 3);
  const Vec2 last = centre_of(members[0]);
  EXPECT_GT(last.x, 0) << "the second column";
  EXPECT_GT(last.y, 0) << "the second row";
}

TEST_F(LayoutDragBoard, AFreeShapeMovedOnTheBoardIsTheSelectToolsOwnMove) {
  drag(centre_of(free), {300, 700});
  for (int i = 0; i < 3; ++i) frame();
  host->flush_events();
  const auto commit = commits();
  ASSERT_EQ(commit.size(), 1u);
  EXPECT_EQ(commit[0].dump().find("layout-item"), std::string::npos);
  EXPECT_FALSE(item(free));
  EXPECT_NEAR(centre_of(free).x, 300, 1);
}

}  // namespace
}  // namespace quillmere::plugins::layout
