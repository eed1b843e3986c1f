/*
 * Checks how an element whose text box sits on another entity passes its editing hooks on to that
 * box. A small behavior supplies the box, the point conversion and whether selection typing is
 * taken; each hook first needs a box, and pointer hooks also need a converted point. The tests
 * call the hooks on the element and read the results from the box's entity.
 */
#include <gtest/gtest.h>

#include <optional>

#include "plugins/text/editing/editing_fixture.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace {

using namespace text_test;
namespace pt = quillmere::plugins::text;
namespace core = quillmere::core;

// A kind whose text box sits on another entity (as a stack's title label does): points are moved by
// (-10, -20) into the box's frame, and points left of the box's origin are not the box's.
class OwnedBoxBehavior final : public pt::EmbeddedTextBoxBehavior {
 public:
  // Left empty, it stands for an element that has no text box; a test sets it to the label it
  // made.
  std::optional<core::Entity> box;
  bool typing = false;

 protected:
  std::optional<core::Entity> text_box_entity(const core::WorldContext&, core::Entity) const override { return box; }
  std::optional<core::Vec2> caret_point(const core::WorldContext&, core::Entity, core::Vec2 point) const override {
    return moved(point);
  }
  std::optional<core::Vec2> drag_point(const core::WorldContext&, core::Entity, core::Vec2 point) const override {
    return moved(point);
  }
  bool takes_selection_typing() const override { return typing; }

 private:
  // The point (13, 24) becomes (3, 4). An x below 10 gives no point, which the hooks take as a
  // click that is not for the box; y is not limited.
  static std::optional<core::Vec2> moved(core::Vec2 point) {
    if (point.x < 10.0f) return std::nullopt;
    return core::Vec2{point.x - 10.0f, point.y - 20.0f};
  }
};

class EmbeddedTextBox : public TextBoxWorld {
 protected:
  // Built as a box being edited and then switched off, so it differs from an edited one in that
  // flag alone.
  core::Entity idle_box(Blocks blocks) {
    const auto entity = editing_box(std::move(blocks), 0, 0);
    world.world.get_mut<TextBoxContent>(entity)->is_editing = false;
    return entity;
  }

  OwnedBoxBehavior behavior;
  // Has no text box component itself, so an edit that reached it in place of the label would show.
  core::Entity element = world.spawn();
};

TEST_F(EmbeddedTextBox, HooksReachTheOwnedBoxWithPointsInItsFrame) {
  const auto label = idle_box({para({plain("one two")})});
  behavior.box = label;
  EXPECT_TRUE(behavior.has_text(world, element));

  behavior.begin_editing(world, element, core::Vec2{13, 24});
  EXPECT_TRUE(box(label).is_editing);
  // The click waits in the box's own coordinates: (13, 24) less (10, 20).
  EXPECT_EQ(box(label).pending_click, (TextPoint{3, 4}));

  behavior.pointer_down(world, element, core::Vec2{11, 22});
  EXPECT_EQ(box(label).drag_anchor, (TextPoint{1, 2}));
  behavior.pointer_drag(world, element, core::Vec2{17, 22});
  EXPECT_EQ(box(label).pending_drag, (TextPoint{7, 2}));
  behavior.pointer_up(world, element, core::Vec2{17, 22});
  EXPECT_FALSE(box(label).drag_anchor);

  // The caret is still at offset 0, because the clicks above were only recorded and no layout has
  // turned them into an offset. The letter therefore goes in front.
  EXPECT_TRUE(behavior.edit_key(world, element, "x", "KeyX", {}));
  EXPECT_EQ(display(label), "xone two");
  behavior.end_editing(world, element);
  EXPECT_FALSE(box(label).is_editing);
  // The hooks must not create a box on the element they were called with.
  EXPECT_FALSE(world.world.has<TextBoxContent>(element));
}

TEST_F(EmbeddedTextBox, AClickTheBoxDoesNotTakeBeginsNothingAndNoPointKeepsTheCaret) {
  const auto label = idle_box({para({plain("ab")})});
  behavior.box = label;
  // x 5 is left of the box, so there is no point to begin at and editing does not start.
  behavior.begin_editing(world, element, core::Vec2{5, 24});
  EXPECT_FALSE(box(label).is_editing);

  // No point at all is a different case from a refused one: editing begins, and no click waits to
  // move the caret.
  behavior.begin_editing(world, element, std::nullopt);
  EXPECT_TRUE(box(label).is_editing);
  EXPECT_FALSE(box(label).pending_click);

  // The box is being edited by now, so the refused point is what stops the drag.
  behavior.pointer_down(world, element, core::Vec2{5, 22});
  EXPECT_FALSE(box(label).drag_anchor);
}

TEST_F(EmbeddedTextBox, WithoutABoxEveryHookDoesNothing) {
  // A box being edited exists in the world but is not linked to the element, so a hook that
  // searched for some edited box would change it.
  const auto other = editing_box({para({plain("ab")})}, 0, 0);
  // Switched on so that the refusals below come from the missing box and not from the kind
  // declining selection typing.
  behavior.typing = true;
  EXPECT_FALSE(behavior.has_text(world, element));
  behavior.begin_editing(world, element, core::Vec2{13, 24});
  EXPECT_FALSE(behavior.edit_key(world, element, "x", "KeyX", {}));
  EXPECT_FALSE(behavior.edit_with_text(world, element, std::string("y")));
  EXPECT_FALSE(behavior.replace_selection(world, element, "z"));
  EXPECT_FALSE(behavior.selected_text(world, element));
  EXPECT_FALSE(behavior.caret_at_edge(world, element, "ArrowLeft"));
  EXPECT_EQ(display(other), "ab");
}

TEST_F(EmbeddedTextBox, SelectionTypingOnlyWhereTheKindTakesIt) {
  // The selection covers the whole text, so there is something to return and replace once the kind
  // takes typing.
  const auto label = editing_box({para({plain("ab")})}, 0, 2);
  behavior.box = label;
  EXPECT_FALSE(behavior.selected_text(world, element));
  EXPECT_FALSE(behavior.caret_at_edge(world, element, "ArrowLeft"));
  EXPECT_FALSE(behavior.replace_selection(world, element, "z"));
  EXPECT_EQ(display(label), "ab");

  // Nothing else changes between the two halves, so the different answers come from this switch.
  behavior.typing = true;
  EXPECT_EQ(behavior.selected_text(world, element), "ab");
  EXPECT_TRUE(behavior.replace_selection(world, element, "z"));
  EXPECT_EQ(display(label), "z");
}

}  // namespace
