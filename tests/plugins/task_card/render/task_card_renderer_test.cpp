/*
 * Tests card drawing at three levels: the pure size formulas, one pass over a card, and the
 * renderer's choice of whether a pass is needed at all. The pass tests call the update directly,
 * so it runs whether or not a change was recorded. The renderer tests go through whole frames that
 * clear the change log at the end, so a frame sees just what changed since the one before, and
 * they count passes to show which changes cause work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/task_card/task_card_fixture.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "render/card_children.hpp"
#include "render/card_frame.hpp"
#include "render/card_part.hpp"
#include "render/task_card_renderer.hpp"

namespace quillmere::plugins::task_card {
namespace {

using core::text::TextBoxContent;
using testing::laid_out_box;

// The rows follow from m, the smaller side. The radius is 0.08 * m and the inset 0.012 * m, held
// between 1 and 4. For 340 by 168 that is 13.44 and 2.016. The panel leaves 0.2 of the font size
// free on the left and the inset on the right: 340 - 3.4 - 2.016 = 334.584. Its centre therefore
// shifts by (3.4 - 2.016) / 2 = 0.692.
TEST(CardPaint, RadiusInsetPanelAndShadowFollowTheCard) {
  struct Case {
    const char* name;
    float width, height, font_size;
    float radius, inset, panel_x, panel_width, panel_height, panel_radius, shadow_y, blur;
  } cases[] = {
      {"the worked card", 340.0f, 168.0f, 17.0f, 13.44f, 2.016f, 0.692f, 334.584f, 163.968f, 11.424f, 0.85f, 4.76f},
      {"a narrow card raises the inset to 1", 20.0f, 168.0f, 1.0f, 1.6f, 1.0f, -0.4f, 18.8f, 166.0f, 2.0f, 0.05f, 0.28f},
      {"a large card lowers the inset to 4", 1000.0f, 800.0f, 50.0f, 64.0f, 4.0f, 3.0f, 986.0f, 792.0f, 60.0f, 2.5f, 14.0f},
  };
  for (const Case& c : cases) {
    // The panel radius is the card radius less the inset, 13.44 - 2.016 = 11.424. In the narrow
    // row that would be 0.6, and the expected value is 2. The shadow follows the font size alone:
    // 0.05 and 0.28 of 17 give 0.85 and 4.76.
    const CardPaint paint = card_paint(c.width, c.height, c.font_size);
    EXPECT_NEAR(paint.corner_radius, c.radius, 1e-3) << c.name;
    EXPECT_NEAR(paint.inset, c.inset, 1e-3) << c.name;
    EXPECT_NEAR(paint.panel_x, c.panel_x, 1e-3) << c.name;
    EXPECT_NEAR(paint.panel_width, c.panel_width, 1e-3) << c.name;
    EXPECT_NEAR(paint.panel_height, c.panel_height, 1e-3) << c.name;
    EXPECT_NEAR(paint.panel_radius, c.panel_radius, 1e-3) << c.name;
    EXPECT_NEAR(paint.shadow_offset_y, c.shadow_y, 1e-4) << c.name;
    EXPECT_NEAR(paint.shadow_blur, c.blur, 1e-4) << c.name;
  }
}

// At 10 the product is 3.6 and is raised to 6, at 40 it is 14.4 and is lowered to 9, and at 20 it
// is 7.2 and stays.
TEST(ScrollButtonRadius, ThirtySixHundredthsOfTheFontBetweenSixAndNine) {
  EXPECT_FLOAT_EQ(scroll_button_radius(10.0f), 6.0f);
  EXPECT_FLOAT_EQ(scroll_button_radius(40.0f), 9.0f);
  EXPECT_NEAR(scroll_button_radius(20.0f), 7.2f, 1e-5);
}

class CardPass : public testing::CardWorld {
 protected:
  // The tests name their entity `card`, which hides the inherited method of that name; this gives
  // it a name that stays reachable.
  TaskCard card_of(core::Entity entity) const { return card(entity); }

  // Reads through the action and its payload without checking, so the caller must pass a button
  // that has both.
  double delta_of(core::Entity button) const {
    const auto action = world.get<core::ClickAction>(button);
    return (*action->payload)["delta"].get<double>();
  }

  void pass(core::Entity card) {
    // The child lookup is rebuilt from the world on each call, so a pass finds the parts an
    // earlier one made.
    TaskCardChildren children = TaskCardChildren::from_world(world);
    update_task_card(world, children, card, nullptr);
  }

  // Searches by owner and part code rather than by parent, since the scroll parts have no parent.
  std::optional<core::Entity> part(core::Entity card, CardPart which) const {
    for (auto [entity, owned] : world.query<const TaskCardOwned>()) {
      if (owned.card == card && owned.part == part_code(which)) return entity;
    }
    return std::nullopt;
  }

  std::vector<core::Entity> parts_of(core::Entity card) const {
    std::vector<core::Entity> found;
    for (auto [entity, owned] : world.query<const TaskCardOwned>()) {
      if (owned.card == card) found.push_back(entity);
    }
    return found;
  }

  // A card pinned short, whose title is laid out far taller than the pin.
  core::Entity pinned_long_card(core::Transform transform = {}) {
    TaskCard data = testing::example_card();
    // The pin and the current height are set together, so the card starts out in its pinned state.
    data.collapsed_height = 120.0f;
    data.height = 120.0f;
    data.title_font_size = 17.0f;
    const core::Entity card = place(data, transform);
    // The card's other rows and padding take 72.42, so a title of 227.58 asks for a height of 300
    // against the pin of 120.
    give_box(card, laid_out_box(1.36f, 227.58f));
    return card;
  }
};

TEST_F(CardPass, PaintsTheCardAndItsInnerPanel) {
  TaskCard data = testing::example_card();
  data.title_font_size = 17.0f;
  const core::Entity card = place(data);
  // A value other than zero shows that the panel takes its z index from the card.
  ASSERT_TRUE(world.insert_component(card, core::ZIndex{5, core::ZIndex::normal_layer}));
  give_box(card, laid_out_box(1.36f, 20.4f));

  pass(card);

  // Read after the pass, because fitting the title can change the height and with it the smaller
  // side the radius comes from.
  const float height = card_of(card).height;
  const float m = std::min(340.0f, height);
  const auto shape = geometry(card);
  ASSERT_TRUE(shape);
  EXPECT_NEAR(shape->values[2], 0.08f * m, 1e-3);
  EXPECT_EQ(world.get<core::Fill>(card)->start, (utils::Color{0x4c / 255.0f, 0x6f / 255.0f, 1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(world.get<core::Stroke>(card)->width, 0.0f);
  EXPECT_NEAR(world.get<core::Shadow>(card)->offset_y, 0.85f, 1e-4);
  EXPECT_NEAR(world.get<core::Shadow>(card)->blur_radius, 4.76f, 1e-4);
  const auto panel = part(card, CardPart::inner_panel);
  ASSERT_TRUE(panel);
  EXPECT_EQ(world.get<core::Fill>(*panel)->start, (utils::Color{1.0f, 1.0f, 1.0f, 1.0f}));
  // The panel shares the card's z index of 5, and its local z of 1 orders it within the card.
  EXPECT_EQ(world.get<core::LocalZ>(*panel)->value, 1);
  EXPECT_EQ(world.get<core::ZIndex>(*panel)->value, 5);
  EXPECT_EQ(world.get<core::Parent>(*panel)->entity, card);
  EXPECT_TRUE(part(card, static_cast<CardPart>(tag_chip_background(0)))) << "the rows are made in the same pass";
}

// Without a layout the title's height is unknown, so the pass must not replace the stored 300 with
// a guess. It still makes the box, which gives the text system something to lay out.
TEST_F(CardPass, TitleWithoutLayoutKeepsTheStoredHeight) {
  TaskCard data = testing::example_card();
  data.height = 300.0f;
  const core::Entity card = place(data);

  pass(card);

  EXPECT_FLOAT_EQ(card_of(card).height, 300.0f);
  EXPECT_TRUE(world.get<TextBoxContent>(card)) << "the title box is made";
}

TEST_F(CardPass, PinnedCardTallerThanItsPinIsClippedWithScrollButtons) {
  const core::Entity card = pinned_long_card();

  pass(card);

  EXPECT_TRUE(world.get<TextBoxContent>(card)->overflow_clip);
  for (const CardPart which : {CardPart::scroll_up_icon, CardPart::scroll_down_icon, CardPart::scroll_up_button,
                               CardPart::scroll_down_button}) {
    const auto found = part(card, which);
    ASSERT_TRUE(found) << int(part_code(which));
    EXPECT_FALSE(world.get<core::Parent>(*found)) << "placed in world coordinates";
    EXPECT_TRUE(world.world.has<core::NonSelectable>(*found));
  }
  {
    const auto down = world.get<core::ClickAction>(*part(card, CardPart::scroll_down_button));
    EXPECT_EQ(down->action, "textScroll");
    // The payload carries the card's entity bits, so the scroll action can be led back to the card
    // although the button is not its child.
    EXPECT_EQ((*down->payload)["entity"].get<std::uint64_t>(), card.to_bits());
    EXPECT_NEAR((*down->payload)["delta"].get<double>(), 1.2 * 17.0, 1e-4);
  }
  // The up button moves by the same line as the down button, with the sign reversed: -20.4.
  EXPECT_NEAR(delta_of(*part(card, CardPart::scroll_up_button)), -1.2 * 17.0, 1e-4);

  // Editing shows the whole title: no clipping, no buttons.
  world.get_mut<TextBoxContent>(card)->is_editing = true;
  // The same world is used again, so the pass has to remove the clip and the four parts that it
  // made earlier.
  pass(card);

  EXPECT_FALSE(world.get<TextBoxContent>(card)->overflow_clip);
  for (const CardPart which : {CardPart::scroll_up_icon, CardPart::scroll_down_icon, CardPart::scroll_up_button,
                               CardPart::scroll_down_button}) {
    EXPECT_FALSE(part(card, which)) << int(part_code(which));
  }
}

TEST_F(CardPass, ScrollDeltaFollowsTheFontSize) {
  const core::Entity card = pinned_long_card();
  pass(card);
  const core::Entity down = *part(card, CardPart::scroll_down_button);

  // No change is recorded here. The pass is called directly and compares the button's stored
  // action with the new font size.
  world.get_mut<TaskCard>(card)->title_font_size = 20.0f;
  pass(card);

  // The button has to be updated in place. A new entity would also carry the right delta, but
  // `down` would no longer be valid.
  EXPECT_EQ(part(card, CardPart::scroll_down_button), down) << "the same button";
  EXPECT_NEAR(delta_of(down), 1.2 * 20.0, 1e-4);
}

TEST_F(CardPass, RotatedCardTurnsItsButtonsAboutItsPosition) {
  const float turn = 0.5f;
  const core::Entity card =
      pinned_long_card(core::Transform{.position = {100.0f, 50.0f}, .scale = {1.0f, 1.0f}, .rotation = turn});

  pass(card);

  const float fs = 17.0f;
  const float r = scroll_button_radius(fs);
  const float height = card_of(card).height;
  // The button centre in the card's own axes, 0.3 of the font size plus the radius in from the top
  // right corner. With a font of 17 that is 5.1 + 6.12 = 11.22, so x is 170 - 11.22 = 158.78, and
  // at a height of 120 y is -60 + 11.22 = -48.78.
  const core::Vec2 up{170.0f - 0.3f * fs - r, -height / 2.0f + 0.3f * fs + r};
  // The button has no parent to turn it, so its world position is the local point rotated by the
  // card's angle and then moved by the card's position.
  const core::Vec2 expected{up.x * std::cos(turn) - up.y * std::sin(turn) + 100.0f,
                            up.x * std::sin(turn) + up.y * std::cos(turn) + 50.0f};
  const auto up_button = world.get<core::Transform>(*part(card, CardPart::scroll_up_button));
  EXPECT_NEAR(up_button->position.x, expected.x, 1e-3);
  EXPECT_NEAR(up_button->position.y, expected.y, 1e-3);
  EXPECT_FLOAT_EQ(up_button->rotation, turn);
  // The down icon has half a turn more than the up icon, which makes it point the opposite way.
  EXPECT_FLOAT_EQ(world.get<core::Transform>(*part(card, CardPart::scroll_down_icon))->rotation,
                  turn + std::numbers::pi_v<float>);
  EXPECT_FLOAT_EQ(world.get<core::Transform>(*part(card, CardPart::scroll_up_icon))->rotation, turn);
}

// Two passes come first, one to make the parts and one to settle on them. Clearing the log after
// those leaves the third pass alone under test, and a single unconditional write in it would show.
TEST_F(CardPass, SecondPassOnASettledCardWritesNothing) {
  const core::Entity card = pinned_long_card();
  ASSERT_TRUE(world.insert_component(card, core::ZIndex{2, core::ZIndex::normal_layer}));
  pass(card);
  pass(card);
  world.changes.clear();

  pass(card);

  EXPECT_TRUE(world.changes.is_clean());
}

// ---- The renderer's gating ----

class CardRenderer : public CardPass {
 protected:
  // The log is cleared after the update, not before it, so that changes made by the test between
  // two frames reach the renderer.
  void frame() {
    renderer.update_world(world, {});
    world.changes.clear();
  }
  // At zoom 1 the view covers 640 to either side of x and 360 to either side of y.
  void view_at(float x, float y) {
    world.insert_resource(
        renderer::ViewResource{.x = x, .y = y, .half_width = 640.0f, .half_height = 360.0f, .zoom = 1.0f});
  }

  // Kept across the frames of a test, because its dirty state and pass count carry over from one
  // frame to the next.
  TaskCardElementRenderer renderer;
};

TEST_F(CardRenderer, DeletedCardTakesItsScrollButtonsOnTheNextPass) {
  const core::Entity card = pinned_long_card();
  frame();
  // Collected before the deletion, since the ownership components that lead to the parts may be
  // gone afterwards. The check that follows keeps the final loop from passing on an empty list.
  std::vector<core::Entity> parts = parts_of(card);
  ASSERT_FALSE(parts.empty());

  // Recursive deletion follows parents, and the scroll parts have none. The renderer has to find
  // them through their owner and remove them in the next frame.
  ASSERT_TRUE(core::despawn_recursive(world, card));
  frame();

  EXPECT_TRUE(world.query<const TaskCardOwned>().begin() == world.query<const TaskCardOwned>().end());
  for (const core::Entity entity : parts) EXPECT_FALSE(world.world.contains(entity));
}

TEST_F(CardRenderer, BoardWithoutCardsDespawnsNothing) {
  const core::Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(other, core::Transform{}));
  frame();
  // Gives the second frame a recorded change that does not concern a card, so the frame is not
  // simply idle.
  ASSERT_TRUE(world.insert_component(other, core::Transform{.position = {5.0f, 0.0f}}));

  frame();

  EXPECT_TRUE(world.world.contains(other));
  // The other entity must be the sole one left, which also rules out parts made for a card that
  // does not exist.
  EXPECT_EQ(world.world.size(), 1u);
}

TEST_F(CardRenderer, SettledBoardRunsNoPassForAnIdleFrameOrAnotherElement) {
  view_at(0.0f, 0.0f);
  place(testing::example_card());
  const core::Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(other, core::Transform{}));
  // The title has no layout without fonts: give every title box one, as the text system would.
  frame();
  for (auto [entity, box] : world.query<TextBoxContent>()) {
    if (!world.world.has<TaskCard>(entity)) continue;
    box.layout = core::text::CachedTextLayout{};
    box.layout->content_height = 20.4f + 2.0f * box.padding;
    box.layout_dirty = false;
  }
  // The first of these frames takes up the new layouts, the second lets the result settle before
  // the pass count is read.
  frame();
  frame();
  ASSERT_TRUE(renderer.layout_complete());
  ASSERT_FALSE(renderer.keep_animating());
  const std::uint64_t settled = renderer.passes();

  frame();
  EXPECT_EQ(renderer.passes(), settled) << "an idle frame";

  ASSERT_TRUE(world.insert_component(other, core::Transform{.position = {5.0f, 0.0f}}));
  frame();
  EXPECT_EQ(renderer.passes(), settled) << "another element moved";

  // The card at the origin is still in view after this small pan, and its title already has a
  // layout, so the pass count must hold.
  view_at(40.0f, 0.0f);
  frame();
  EXPECT_EQ(renderer.passes(), settled) << "a pan with every title laid out re-scans only";
  EXPECT_TRUE(renderer.layout_complete());
}

TEST_F(CardRenderer, PanRunsThePassForACardThatCameIntoViewWaiting) {
  view_at(0.0f, 0.0f);
  // The view spans -640 to 640 in x, so a card at 5000 is well outside it.
  const core::Entity far = place(testing::example_card(), core::Transform{.position = {5000.0f, 0.0f}});
  frame();
  frame();
  // The layout counts as complete although this card still waits, because a card out of view does
  // not hold it back. The dirty state remembers the wait instead.
  ASSERT_TRUE(renderer.layout_complete());
  EXPECT_TRUE(renderer.dirty()) << "a titled card out of view waits for its layout";
  const std::uint64_t before = renderer.passes();

  // The view now spans 4360 to 5640 and takes in the card. No card component changed, so the pan
  // itself has to trigger the pass.
  view_at(5000.0f, 0.0f);
  frame();

  EXPECT_EQ(renderer.passes(), before + 1);
  EXPECT_TRUE(world.get<TextBoxContent>(far));
}

TEST_F(CardRenderer, ChangedCardRunsThePass) {
  view_at(0.0f, 0.0f);
  const core::Entity card = place(testing::example_card());
  frame();
  const std::uint64_t before = renderer.passes();
  world.get_mut<TaskCard>(card)->status_label = "Done";
  // Records the edit in the change log, where the renderer looks for cards that need a pass.
  world.changes.mark_changed<TaskCard>(card);

  frame();

  // Asks for more passes rather than exactly one, since the title has no layout yet and its wait
  // can add to the count.
  EXPECT_GT(renderer.passes(), before);
  EXPECT_TRUE(part(card, CardPart::status_text));
}

}  // namespace
}  // namespace quillmere::plugins::task_card
