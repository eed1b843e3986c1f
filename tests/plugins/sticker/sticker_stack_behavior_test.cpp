// A stack of sticky notes as the host and the select tool see it: its frame, its resize with the title label,
// and editing its title through the label.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sticker_stack_behavior.hpp"
#include "geometry/sticker_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::BoundingBox;
using core::Entity;
using core::Transform;
using core::Vec2;
using core::text::TextBoxContent;

// Checks a stack from its pure geometry up to the behaviour that a host calls. The frame and title
// rectangles are derived from the card's size, hit tests and bounds then work on the frame, and
// editing maps a press from card coordinates into the title label, a separate child entity that
// holds the text box. Resizing writes the stack first and carries its label along. The world
// fixture clears the change log after set-up, so a test can tell a refused call from one that
// wrote something.
constexpr float tolerance = 1e-4f;

// Centred on the origin, which is why the frame and title offsets below are partly negative.
BoundingBox card_box(float width, float height) { return {{-width / 2, -height / 2}, {width / 2, height / 2}}; }

TEST(StickerStackGeometry, FrameAndTitleOfA160By180Card) {
  // The frame reaches 0.64 of the width to each side, 0.91 of the height upwards and 0.64
  // downwards: 160 × 0.64 = 102.4, 180 × 0.91 = 163.8 and 180 × 0.64 = 115.2.
  const BoundingBox frame = stack_frame_rect(card_box(160, 180));
  EXPECT_NEAR(frame.min.x, -102.4f, tolerance);
  EXPECT_NEAR(frame.min.y, -163.8f, tolerance);
  EXPECT_NEAR(frame.max.x, 102.4f, tolerance);
  EXPECT_NEAR(frame.max.y, 115.2f, tolerance);

  const StackTitleRect title = stack_title_rect(160, 180);
  EXPECT_NEAR(title.width, 160.0f, tolerance);
  EXPECT_NEAR(title.height, 49.68f, tolerance);
  EXPECT_NEAR(title.left, -79.552f, tolerance);
  EXPECT_NEAR(title.top, -139.68f, tolerance);
  EXPECT_NEAR(80.0f + title.left, 0.448f, tolerance) << "the label's corner in card coordinates";
  // Measured from the card's top left corner, the title begins 49.68 above the card and is 49.68
  // high, so it ends exactly on the card's top edge.
  EXPECT_NEAR(90.0f + title.top, -49.68f, tolerance);
}

TEST(StickerStackGeometry, ADegenerateCardStillHasAFrameAndATitle) {
  const BoundingBox frame = stack_frame_rect(BoundingBox{});
  // An empty box is measured as if it were 1 by 1: the frame spans 0.64 + 0.64 wide and 0.91 +
  // 0.64 high.
  EXPECT_NEAR(frame.max.x - frame.min.x, 1.28f, tolerance);
  EXPECT_NEAR(frame.max.y - frame.min.y, 1.55f, tolerance);
  const StackTitleRect title = stack_title_rect(0, 0);
  EXPECT_EQ(title.width, 1.0f);
  // A plain share of the height would give 0.276 here, so the title has a floor of 1 of its own.
  EXPECT_EQ(title.height, 1.0f);
}

TEST(StickerStackHitArea, TheWholeFrameHitsInWorldUnits) {
  const StickerStackElementBehavior behavior;
  const core::WorldContext world;
  const Transform moved{.position = {1000, 0}};
  struct Case {
    const char* name;
    Vec2 point;
    bool hit;
  };
  // The frame ends at x = 1000 - 102.4 and y = -163.8 and 115.2; the outside points miss it by
  // less than one unit. The NaN point must be a miss, not a hit by a failed comparison.
  const Case cases[] = {
      {"0.1 w left of the card", {1000 - 80 - 16, 0}, true},
      {"left of the frame", {1000 - 103, 0}, false},
      {"in the title band", {1000, -150}, true},
      {"above the frame", {1000, -164}, false},
      {"in the bottom margin", {1000, 115}, true},
      {"a NaN point", {std::numeric_limits<float>::quiet_NaN(), 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(behavior.hit_test(c.point, moved, card_box(160, 180), world, Entity{}, 0.25f), c.hit);
    EXPECT_EQ(behavior.contains_point(c.point, moved, card_box(160, 180)), c.hit);
  }
}

TEST(StickerStackHitArea, BoundsCentreAndFrameFollowTheFrameRectangle) {
  const StickerStackElementBehavior behavior;
  const core::WorldContext world;
  const Transform placed{.position = {10, 20}, .scale = {2, 1}};
  const core::Rect bounds = behavior.world_bounds(placed, card_box(160, 180));
  // The scale acts on the frame, not only on the card: 2 × 102.4 = 204.8, while y keeps its scale
  // of 1.
  EXPECT_NEAR(bounds.min_x, 10 - 204.8f, tolerance);
  EXPECT_NEAR(bounds.max_y, 20 + 115.2f, tolerance);
  const Vec2 centre = behavior.center(placed, card_box(160, 180));
  EXPECT_NEAR(centre.x, 10.0f, tolerance);
  // The frame reaches further up than down, so its centre is above the card's: (-163.8 + 115.2) /
  // 2 = -24.3.
  EXPECT_NEAR(centre.y, 20.0f - 24.3f, tolerance);
  const Transform turned{.position = {}, .scale = {1, 1}, .rotation = 0.3f};
  const core::OrientedRect framed = behavior.oriented_bounds(turned, card_box(160, 180), world, Entity{});
  // The rotation is handed over as an angle beside the rectangle.
  EXPECT_EQ(framed.rect, behavior.world_bounds(turned, card_box(160, 180)));
  EXPECT_FLOAT_EQ(framed.angle, 0.3f);
}

// A 160 × 180 stack with its title label child, as the stack codec makes them.
class StickerStackWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    stack = world.spawn();
    label = world.spawn();
    (void)world.insert_component(stack, StickerStackMarker{});
    (void)world.insert_component(stack, StickerStack{"#FFF7AE", 160, 180});
    (void)world.insert_component(stack, card_box(160, 180));
    (void)world.insert_component(stack, Transform{});
    (void)world.insert_component(stack, StickerStackVisualLink{std::nullopt, label, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    (void)world.insert_component(label, StickerStackTitleLabel{});
    (void)world.insert_component(label, core::Parent{stack});
    (void)world.insert_component(label, Transform{.position = {-79.552f, -139.68f}});
    (void)world.insert_component(label, BoundingBox{{0, 0}, {160, 49.68f}});
    TextBoxContent box(160);
    box.height = 49.68f;
    // This and the wrap width are set so that the resize test can see them being switched off.
    box.sticky_fit = true;
    box.auto_fit_wrap_width = 120.0f;
    (void)world.insert_component(label, box);
    // The inserts above are changes too; without this the tests for a clean log could not pass.
    world.changes.clear();
  }

  TextBoxContent title_box() const { return *world.get<TextBoxContent>(label); }

  core::WorldContext world;
  Entity stack;
  Entity label;
  StickerStackElementBehavior behavior;
};

TEST_F(StickerStackWorld, APressInTheTitleBandEditsTheTitleAtTheMappedPoint) {
  // The press is in card coordinates, origin at the top left corner. Subtracting the label's
  // corner (0.448, -49.68) gives 10 - 0.448 = 9.552 and -20 + 49.68 = 29.68.
  const auto mapped = map_point_to_stack_title(world, stack, Vec2{10, -20});
  ASSERT_TRUE(mapped);
  EXPECT_NEAR(mapped->x, 9.552f, tolerance);
  EXPECT_NEAR(mapped->y, 29.68f, tolerance);
  behavior.begin_editing(world, stack, core::Vec2{10, -20});
  EXPECT_TRUE(title_box().is_editing);
  ASSERT_TRUE(title_box().pending_click);
  EXPECT_NEAR(title_box().pending_click->x, 9.552f, tolerance);
  EXPECT_FALSE(world.world.has<TextBoxContent>(stack)) << "the stack itself has no text box";
}

TEST_F(StickerStackWorld, APressOutsideTheTitleOrWithoutAPointDoesNothing) {
  // y = 5 is on the card itself, below the title, which ends at y = 0.
  EXPECT_FALSE(map_point_to_stack_title(world, stack, Vec2{10, 5}));
  EXPECT_FALSE(map_point_to_stack_title(world, stack, std::nullopt));
  behavior.begin_editing(world, stack, core::Vec2{10, 5});
  behavior.begin_editing(world, stack, core::Vec2{std::numeric_limits<float>::quiet_NaN(), -20});
  behavior.pointer_down(world, stack, {10, 5});
  EXPECT_FALSE(title_box().is_editing);
  // A refused press must leave no trace in the change log either, not even an unchanged text box
  // marked as written.
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(StickerStackWorld, PointerAndKeysReachTheTitleLabel) {
  // Editing is opened first; the pointer and key calls that follow act on this session.
  behavior.begin_editing(world, stack, core::Vec2{10, -20});
  behavior.pointer_down(world, stack, {20, -30});
  ASSERT_TRUE(title_box().drag_anchor);
  EXPECT_NEAR(title_box().drag_anchor->x, 19.552f, tolerance);
  // The drag that began inside stays open, and the next point within the label is taken up again.
  behavior.pointer_drag(world, stack, {30, 5});  // outside the label: ignored
  EXPECT_FALSE(title_box().pending_drag);
  behavior.pointer_drag(world, stack, {30, -30});
  EXPECT_TRUE(title_box().pending_drag);
  behavior.pointer_up(world, stack, {});
  EXPECT_FALSE(title_box().drag_anchor);
  // The text is a letter of more than one byte, and the key code names a different Latin letter,
  // as on a Cyrillic layout.
  EXPECT_TRUE(behavior.edit_key(world, stack, "Я", "KeyZ", {}));
  behavior.end_editing(world, stack);
  EXPECT_FALSE(title_box().is_editing);
}

TEST_F(StickerStackWorld, AStackWhoseLabelIsGoneKeepsWorking) {
  (void)world.despawn(label);
  // The stack's link still names the despawned label, so the lookup must check that the entity
  // lives and not just that the slot is filled.
  EXPECT_FALSE(stack_title_entity(world, stack));
  behavior.begin_editing(world, stack, core::Vec2{10, -20});
  EXPECT_FALSE(behavior.edit_key(world, stack, "x", "KeyX", {}));
  // The label is optional for a resize: the card's record and box are still updated.
  EXPECT_TRUE(behavior.set_size_from_rect(core::Rect{0, 0, 320, 360}, true, world, stack));
  EXPECT_EQ(world.get<StickerStack>(stack)->width, 320.0f);
  EXPECT_EQ(*world.get<BoundingBox>(stack), card_box(320, 360));
}

TEST_F(StickerStackWorld, ResizingBelowTheMinimumGivesA32Card) {
  EXPECT_TRUE(behavior.set_size_from_rect(core::Rect{0, 0, 20, 20}, true, world, stack));
  // Both sides are raised from 20 to the minimum of 32, and the colour in the record is kept.
  EXPECT_EQ(*world.get<StickerStack>(stack), (StickerStack{"#FFF7AE", 32, 32}));
  EXPECT_EQ(*world.get<BoundingBox>(stack), card_box(32, 32));
  const auto placed = world.get<Transform>(label);
  // The label is placed anew from the clamped size, not from the requested one: -0.4972 × 32 =
  // -15.9104, and the height is 0.276 × 32 = 8.832.
  EXPECT_NEAR(placed->position.x, -15.9104f, tolerance);
  EXPECT_NEAR(placed->position.y, -24.832f, tolerance);
  const auto bounds = world.get<BoundingBox>(label);
  EXPECT_EQ(bounds->min, (Vec2{0, 0}));
  EXPECT_NEAR(bounds->max.x, 32.0f, tolerance);
  EXPECT_NEAR(bounds->max.y, 8.832f, tolerance);
  EXPECT_NEAR(title_box().width, 32.0f, tolerance);
  EXPECT_NEAR(title_box().height.value_or(0), 8.832f, tolerance);
}

TEST_F(StickerStackWorld, DoublingTheCardDoublesTheTitleFontAndKeepsItOnOneClippedLine) {
  // Both sides double, from 160 to 320 and from 180 to 360, so the font has one clear factor to
  // follow.
  behavior.set_size(320, 360, true, world, stack);
  const TextBoxContent box = title_box();
  EXPECT_FLOAT_EQ(box.font_size, 32.0f);
  EXPECT_FLOAT_EQ(box.effective_font_size, 32.0f);
  // The fitting mode and wrap width from the set-up give way to one line clipped at the label's
  // edge.
  EXPECT_FALSE(box.sticky_fit);
  EXPECT_TRUE(box.overflow_clip);
  EXPECT_TRUE(box.single_line);
  EXPECT_TRUE(box.single_line_fit);
  EXPECT_FALSE(box.auto_fit_wrap_width);
  EXPECT_TRUE(box.layout_dirty);
  // Whoever follows the change log must learn of the label's new place, box and text, not only of
  // the stack's new size.
  for (const core::TypeId type : {core::TypeId::of<Transform>(), core::TypeId::of<BoundingBox>(),
                                  core::TypeId::of<TextBoxContent>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(label));
  }
  EXPECT_TRUE(world.changes.changed_entities_of<StickerStack>().contains(stack));
}

TEST_F(StickerStackWorld, AStackWithoutItsCardRecordOrWithANonFiniteSizeIsLeftAlone) {
  // An infinite width is turned down before anything is written, which the clean log below
  // confirms.
  EXPECT_FALSE(behavior.set_size_from_rect(core::Rect{0, 0, std::numeric_limits<float>::infinity(), 10}, true,
                                           world, stack));
  EXPECT_TRUE(world.changes.is_clean());
  (void)world.remove_component<StickerStack>(stack);
  // Removing the record is logged as a change itself, so the log is cleared again before the
  // refused resize.
  world.changes.clear();
  EXPECT_FALSE(behavior.resize_to_rect(core::Rect{0, 0, 320, 360}, 1, world, stack));
  EXPECT_EQ(*world.get<BoundingBox>(stack), card_box(160, 180));
  EXPECT_TRUE(world.changes.is_clean());
  // The bounds are still there, so this shows that the title's geometry is taken from the card
  // record.
  EXPECT_FALSE(map_point_to_stack_title(world, stack, Vec2{10, -20})) << "no card, no title to map into";
}

TEST(StickerStackCapabilities, AnswersForASelectedStack) {
  // The world is empty and the entity a default one, so these answers cannot depend on a stack's
  // data.
  const StickerStackElementBehavior behavior;
  const core::WorldContext world;
  EXPECT_TRUE(behavior.has_text(world, Entity{}));
  EXPECT_TRUE(behavior.keeps_aspect_ratio(world, Entity{}));
  EXPECT_TRUE(behavior.resizes_by_size(world, Entity{}));
  EXPECT_TRUE(behavior.uses_own_size_resize(2));
  EXPECT_EQ(behavior.handle_mode(world, Entity{}), 1);
  EXPECT_EQ(behavior.resized_component_types(true), (std::vector<std::string>{"sticker-stack"}));
  EXPECT_EQ(behavior.resized_component_types(false), std::vector<std::string>{});
  EXPECT_EQ(behavior.text_component_type(), "sticker-stack");
}

}  // namespace
}  // namespace quillmere::plugins::sticker
