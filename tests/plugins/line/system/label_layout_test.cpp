/*
 * Checks lay_out_line_label, which fits a connector's label text to its lines, places it on the
 * path, sizes the gap in the line around it and returns a rectangle of the gap's size, or nothing.
 * The LabelLayout fixture holds one connector and one text in a test world. A test overwrites
 * components, clears the recorded changes, runs the layout and reads back both the components and
 * the change marks. The clearing has to come last before the run, so that a mark found afterwards
 * is the layout's own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "plugins/line/system/label_world.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/system/label_gaps.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {
namespace {

using core::text::TextBoxContent;
using line_element::LineGap;

constexpr float label_quarter_turn = std::numbers::pi_v<float> / 2;

// The label's height comes from the text's bounding box and its width from TextBoxContent, so a
// test needs both on the text before it can expect a rectangle.
class LabelLayout : public test::LabelWorld {
 protected:
  // A level label at the middle of a straight connector from (0, 0) to (200, 0); its text is 30 high.
  LabelLayout() {
    line = straight(0, 0, 200, 0);
    text = text_entity();
    (void)world.insert_component(text, core::BoundingBox{{-30, -15}, {30, 15}});
    add_label(line, text, 0.5f);
    world.changes.clear();
  }

  // The place along the path is given as a fraction: 0.25 on the connector of length 200 is x =
  // 50. It is separate from the position stored in the gap, which stays at the 0.5 of the set-up.
  std::optional<LabelRect> lay_out(float t = 0.5f) { return lay_out_line_label(world, line, text, t); }
  TextBoxContent content() const { return *component<TextBoxContent>(text); }
  bool text_box_marked() const {
    return world.changes.changed_entities_of<TextBoxContent>().contains(text);
  }

  core::Entity line;
  core::Entity text;
};

TEST_F(LabelLayout, TheTextBoxIsFittedToItsLines) {
  // The fitted widths are the widest line, the padding on both sides and 6 more: 30 + 2 * 8 + 6 =
  // 52, or 2 * 8 + 6 = 22 without lines. A line of 400 would give 422 and is held to 250. In the
  // wrapped cases a line fills the room inside the padding, as 84 does in 100 - 16, so the lines
  // no longer tell how wide the text would like to be.
  const struct {
    std::string name;
    TextBoxContent box;
    bool editing;
    float width;
  } cases[] = {
      {"two lines that filled a narrow box widen it to the maximum", test::laid_out_text(100, {84, 40}), false, 250},
      {"while editing a wrapped text still widens", test::laid_out_text(100, {84, 40}), true, 250},
      {"a wrapped box wider than the maximum comes down to it", test::laid_out_text(300, {284, 100}), false, 250},
      {"two short lines are no wrap: the widest is fitted", test::laid_out_text(100, {30, 20}), false, 52},
      {"one line of 30 with padding 8", test::laid_out_text(100, {30}), false, 52},
      {"while editing the fit leaves the width alone", test::laid_out_text(100, {30}), true, 100},
      {"no lines with padding 8", test::laid_out_text(100, {}), false, 22},
      {"no lines with padding 7 take the least width", test::laid_out_text(100, {}, 7), false, 20},
      {"a line wider than the maximum is held to it", test::laid_out_text(120, {400}), false, 250},
      {"within half a unit of the fit stays", test::laid_out_text(52.4f, {30}), false, 52.4f},
  };
  for (const auto& c : cases) {
    // The editing flag goes on a copy, because the table is const and its width is compared again
    // below.
    TextBoxContent box = c.box;
    box.is_editing = c.editing;
    (void)world.insert_component(text, box);
    world.changes.clear();
    (void)lay_out();
    const TextBoxContent after = content();
    EXPECT_FLOAT_EQ(after.width, c.width) << c.name;
    // A new width outdates the lines, so the dirty flag and the change mark must both come with
    // it. The box of 52.4 is only 0.4 off its fit of 52 and must get neither.
    const bool changed = after.width != c.box.width;
    EXPECT_EQ(after.layout_dirty, changed) << c.name;
    EXPECT_EQ(text_box_marked(), changed) << c.name;
    // The gap takes the width the text box has now.
    EXPECT_FLOAT_EQ(component<LineGap>(line)->half_width, 2 + c.width / 2) << c.name;
  }
}

TEST_F(LabelLayout, ATextWithoutLayoutIsAskedForOneUnlessEdited) {
  TextBoxContent box(80);
  // The flag has to start as false, or finding it true after the run would prove nothing.
  box.layout_dirty = false;
  (void)world.insert_component(text, box);
  world.changes.clear();
  (void)lay_out();
  EXPECT_TRUE(content().layout_dirty);
  EXPECT_TRUE(text_box_marked());

  // The first run set the flag on the world's component, not on this local copy. Inserting the
  // copy again restores the starting state, now with editing on.
  box.is_editing = true;
  (void)world.insert_component(text, box);
  world.changes.clear();
  (void)lay_out();
  EXPECT_FALSE(content().layout_dirty);
  EXPECT_FALSE(text_box_marked());

  // One waiting for its layout is measured by it, whatever its lines say now.
  TextBoxContent waiting = test::laid_out_text(100, {30});
  // Its line of 30 would be fitted to 52, but lines awaiting a new layout may be out of date, so
  // the width must stay 100.
  waiting.layout_dirty = true;
  (void)world.insert_component(text, waiting);
  world.changes.clear();
  (void)lay_out();
  EXPECT_FLOAT_EQ(content().width, 100);
  EXPECT_FALSE(text_box_marked());
}

TEST_F(LabelLayout, TheTextSitsAtTheAnchorAndTheGapAroundIt) {
  (void)world.insert_component(text, test::laid_out_text(52, {30}));
  world.changes.clear();
  const auto rect = lay_out(0.25f);
  const auto transform = *component<core::Transform>(text);
  EXPECT_FLOAT_EQ(transform.position.x, 50);
  EXPECT_FLOAT_EQ(transform.position.y, 0);
  EXPECT_TRUE(world.changes.changed_entities_of<core::Transform>().contains(text));
  // The half sizes are 52 / 2 + 2 = 28 and 30 / 2 + 2 = 17.
  EXPECT_EQ(*component<LineGap>(line), (LineGap{28, 17, text, 0.5f, 0}))
      << "the gap is 2 beyond the text's 52 by 30; its position is the synchroniser's";
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (LabelRect{line, 50, 0, 28, 17, 0}));

  // Laid out again with nothing changed, nothing is written.
  world.changes.clear();
  EXPECT_EQ(lay_out(0.25f), rect);
  EXPECT_TRUE(world.changes.is_clean());
}

// The text takes the path's direction, folded by a half turn where needed to lie between minus and
// plus a quarter turn, both included. For (-100, -100) the direction is -3/4 pi, and adding pi
// gives pi / 4.
TEST_F(LabelLayout, ATurningLabelFollowsThePathButNeverStandsUpsideDown) {
  (void)world.insert_component(text, test::laid_out_text(52, {30}));
  const struct {
    std::string name;
    float x1, y1;
    float angle;
  } cases[] = {
      {"rising", 100, 100, std::numbers::pi_v<float> / 4},
      {"downward on the board keeps its exact quarter turn", 0, 100, label_quarter_turn},
      {"upward keeps the opposite quarter turn", 0, -100, -label_quarter_turn},
      {"right to left reads left to right", -100, 0, 0},
      {"falling backwards folds by a half turn", -100, -100, std::numbers::pi_v<float> / 4},
  };
  for (const auto& c : cases) {
    const core::Entity turning = straight(0, 0, c.x1, c.y1);
    add_label(turning, text, 0.5f, false);
    // Whatever the codec placed is undone, so that the layout's own answer shows.
    world.get_mut<core::Transform>(text)->rotation = 0.7f;
    // 0.7 is none of the expected angles, the nearest being pi / 4 at about 0.785, so an angle
    // left unwritten would be noticed.
    world.get_mut<LineGap>(turning)->angle = 0.7f;
    (void)lay_out_line_label(world, turning, text, 0.5f);
    EXPECT_FLOAT_EQ(component<core::Transform>(text)->rotation, c.angle) << c.name;
    EXPECT_FLOAT_EQ(component<LineGap>(turning)->angle, c.angle) << c.name;
  }
}

TEST_F(LabelLayout, ATextWithoutSizeLeavesTheGapAndMakesNoRectangle) {
  (void)world.insert_component(text, test::laid_out_text(52, {30}));
  (void)world.insert_component(text, core::BoundingBox{{-26, 0}, {26, 0}});
  world.changes.clear();
  EXPECT_FALSE(lay_out());
  EXPECT_EQ(*component<LineGap>(line), (LineGap{10, 10, text, 0.5f, 0}));
  EXPECT_FALSE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));

  // Nor does a text without a text box: its width is 0.
  const core::Entity bare = text_entity();
  (void)world.insert_component(bare, core::BoundingBox{{-26, -10}, {26, 10}});
  EXPECT_FALSE(lay_out_line_label(world, line, bare, 0.5f));
  // The bounding box is 52 wide, yet it does not stand in for the missing text box width.
  EXPECT_EQ(component<LineGap>(line)->half_width, 10);
}

TEST_F(LabelLayout, ARotatedConnectorTurnsTheRectanglesCentreButNotItsAngle) {
  (void)world.insert_component(text, test::laid_out_text(52, {30}));
  // A quarter turn about the box centre (100, 0): the point at 0.25, (50, 0), lands on (100, -50).
  core::Transform turned;
  turned.rotation = label_quarter_turn;
  (void)world.insert_component(line, turned);
  const auto rect = lay_out(0.25f);
  ASSERT_TRUE(rect);
  // The cosine of a quarter turn is not exactly 0 in float, hence the tolerance.
  EXPECT_NEAR(rect->x, 100, 1e-4);
  EXPECT_NEAR(rect->y, -50, 1e-4);
  EXPECT_EQ(rect->angle, 0);
  // The text is placed in the connector's own frame.
  EXPECT_FLOAT_EQ(component<core::Transform>(text)->position.x, 50);
}

TEST_F(LabelLayout, AConnectorWithoutAGapOrATransformStillPlacesItsText) {
  (void)world.insert_component(text, test::laid_out_text(52, {30}));
  (void)world.remove_component<LineGap>(line);
  (void)world.remove_component<core::Transform>(line);
  // Placing the text at 0.75 * 200 = 150 must not depend on there being a rectangle to return.
  EXPECT_FALSE(lay_out(0.75f));
  EXPECT_FALSE(component<LineGap>(line)) << "the layout makes no gap";
  EXPECT_FLOAT_EQ(component<core::Transform>(text)->position.x, 150);
}

}  // namespace
}  // namespace quillmere::plugins::line
