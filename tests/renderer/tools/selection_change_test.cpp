/*
 * Checks the two ways of replacing the selection. set_selection stores the list, rebuilds the
 * previews, marks the transforms of framed elements as changed, requests a redraw, and returns
 * whether the list differs from the previous one. select_only also resets the stored press state
 * and the cursor, and adds a "selection" event to the response if there was a change. Tests call
 * forget_changes() just before the call they measure, so that marks left by building the elements
 * do not count.
 */
#include "quillmere/renderer/tools/selection_change.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using test::ToolFixture;

std::vector<std::uint8_t> change_kinds(const core::InteractionState& state) {
  std::vector<std::uint8_t> list;
  for (const auto& item : state.preview_items) list.push_back(core::preview_tag(item));
  return list;
}

struct SelectionChange : ::testing::Test {
  SelectionChange() {
    a = f.box(0, 0, 10, 10);
    b = f.box(20, 0, 10, 10, 0.3f);
    connector = f.typed_box("line", 50, 50, 10, 10);
  }
  // Passes on set_selection's answer, which is about the list alone: false does not mean that
  // nothing was rebuilt.
  bool select(std::vector<Entity> list) {
    auto context = f.context();
    return set_selection(context, list);
  }
  void forget_changes() {
    f.world.changes.clear();
    f.interaction.needs_redraw = false;
  }
  // Looks at the change record, not at the transform's value; a mark is how an element is told to
  // refresh.
  bool transform_marked(Entity e) const {
    return f.world.changes.changed_entities_of<core::Transform>().contains(e);
  }
  ToolFixture f;
  Entity a, b, connector;
};

TEST_F(SelectionChange, TwoElementsGetAFrameAndAnOutlineEach) {
  f.interaction.push_preview_item(core::preview::Marquee{1, 2, 3, 4});
  forget_changes();
  EXPECT_TRUE(select({a, b}));
  EXPECT_EQ(f.interaction.selection, (std::vector<Entity>{a, b}));
  // One frame (6), then an outline (11) per element in selection order, so index 2 below is the
  // second element.
  EXPECT_EQ(change_kinds(f.interaction), (std::vector<std::uint8_t>{6, 11, 11})) << "the marquee is gone";
  const auto& outline = std::get<core::preview::RotatedOutline>(f.interaction.preview_items[2]);
  // The rectangle is the unrotated one, x 20 to 30, with the rotation carried beside it.
  EXPECT_EQ(outline, (core::preview::RotatedOutline{0.3f, 20, 0, 30, 10}));
  EXPECT_TRUE(transform_marked(a) && transform_marked(b));
  EXPECT_TRUE(f.interaction.needs_redraw);

  forget_changes();
  // Order is part of the selection: the same two elements swapped count as a change, and repeating
  // the swapped list does not.
  EXPECT_TRUE(select({b, a})) << "reordered";
  EXPECT_FALSE(select({b, a}));
}

TEST_F(SelectionChange, SameSingleElementIsUnchangedButRebuiltAndMarked) {
  f.world.insert_component(a, core::NoRotation{}).value();
  select({a});
  f.interaction.push_preview_item(core::preview::GuideLine{});
  forget_changes();
  // Not a change, yet the previews are rebuilt: the guide line goes, the frame is new, and the
  // element is marked again. A lone element gets no outline.
  EXPECT_FALSE(select({a}));
  ASSERT_EQ(change_kinds(f.interaction), (std::vector<std::uint8_t>{6}));
  const auto& frame = std::get<core::preview::SelectionFrame>(f.interaction.preview_items[0]);
  EXPECT_FALSE(frame.rotate_handle) << "NoRotation";
  EXPECT_TRUE(frame.has_pivot);
  EXPECT_EQ(frame.pivot, (core::preview::Point{5, 5}));
  EXPECT_EQ((std::array{frame.x0, frame.y0, frame.x1, frame.y1}), (std::array{0.0f, 0.0f, 10.0f, 10.0f}));
  EXPECT_TRUE(transform_marked(a));
}

TEST_F(SelectionChange, NothingAfterNothingMarksNothing) {
  forget_changes();
  // No change and no marks, but a redraw is still requested.
  EXPECT_FALSE(select({}));
  EXPECT_TRUE(f.world.changes.is_clean());
  EXPECT_TRUE(f.interaction.needs_redraw);

  select({a, b});
  forget_changes();
  // The marks fall on the elements that leave the selection, as the new list has none to mark.
  EXPECT_TRUE(select({}));
  EXPECT_TRUE(f.interaction.preview_items.empty());
  EXPECT_TRUE(transform_marked(a) && transform_marked(b)) << "the old elements refresh";
}

TEST_F(SelectionChange, LoneConnectorOrUnframableGroupLeavesNoPreviews) {
  f.interaction.push_preview_item(core::preview::Marquee{});
  forget_changes();
  EXPECT_TRUE(select({connector}));
  EXPECT_TRUE(f.interaction.preview_items.empty());
  EXPECT_FALSE(transform_marked(connector)) << "no frame: nothing marked";
  EXPECT_TRUE(f.interaction.needs_redraw);

  // A group without a member list, so there is nothing to frame it by.
  const Entity group = f.world.spawn();
  f.world.insert_component(group, core::Group{}).value();
  // Filled beforehand, so that an empty cache afterwards is the work of this call.
  set_frame_cache(f.interaction, FrameCache{{1, 2}, {0, 0, 1, 1}, 0.5f});
  EXPECT_TRUE(select({group}));
  EXPECT_TRUE(f.interaction.preview_items.empty());
  EXPECT_EQ(frame_cache(f.interaction), nullptr) << "a lone group drops the frame cache";
  EXPECT_EQ(f.interaction.selection, (std::vector<Entity>{group}));
}

TEST_F(SelectionChange, SelectOnlyResetsThePressAndReportsOnlyAChange) {
  // The press fields and the cursor start away from their resting values, so the checks below show
  // a real reset.
  SelectState state;
  state.press_entity = a;
  state.moved_past_threshold = true;
  state.marquee = MarqueeKind::box;
  f.interaction.set_cursor(core::CursorKind::Named::Move);
  core::ToolResponse response;
  auto context = f.context();
  const std::vector<Entity> list{a, b};
  select_only(response, context, state, list);
  EXPECT_TRUE(response.is_handled);
  // Selecting sends an event but issues no command.
  EXPECT_TRUE(response.commands.empty());
  ASSERT_EQ(response.events.size(), 1u);
  EXPECT_EQ(response.events[0].name, "selection");
  EXPECT_EQ((*response.events[0].payload)["reason"], "toolbar_show");
  EXPECT_EQ((*response.events[0].payload)["selection"].size(), 2u);
  const SelectState* stored = select_state(f.interaction);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->press_entity, (Entity{0, 1}));
  EXPECT_FALSE(stored->moved_past_threshold);
  // Unlike the other press fields checked here, this one is set and not cleared.
  EXPECT_TRUE(stored->click_armed);
  EXPECT_EQ(stored->marquee, MarqueeKind::none);
  EXPECT_EQ(f.interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));

  core::ToolResponse again;
  // The same list again is still handled but sends no event.
  select_only(again, context, state, list);
  EXPECT_TRUE(again.is_handled);
  EXPECT_TRUE(again.events.empty());
}

}  // namespace
}  // namespace quillmere::renderer
