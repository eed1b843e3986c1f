/*
 * Checks the functions that edit, point at, hit-test and size a text box when called directly on
 * its entity. Pointer and editing calls mostly leave pending points and dirty flags on the box for
 * a later layout, so the tests read those fields instead of a caret position. Typing and
 * replacement change the text at once. The last test reaches the same editing through a registered
 * behavior.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "plugins/text/editing/editing_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace {

using namespace text_test;
namespace pt = quillmere::plugins::text;
namespace core = quillmere::core;

class TextBoxHooks : public TextBoxWorld {
 protected:
  // The box keeps its content and caret and loses only the editing flag, so a refusal in these
  // tests comes from that flag.
  core::Entity idle_box(Blocks blocks) {
    const auto entity = editing_box(std::move(blocks), 0, 0);
    world.world.get_mut<TextBoxContent>(entity)->is_editing = false;
    return entity;
  }
};

TEST_F(TextBoxHooks, DoubleClickThatStartsEditingOnlyPlacesTheCaret) {
  const auto entity = idle_box({para({plain("one two")})});
  pt::text_box_begin_editing(world, entity, TextPoint{3, 4});
  EXPECT_TRUE(box(entity).is_editing);
  // This flag tells the double click that opened the box from a later one. While it is set, the
  // word selection requested below is ignored.
  EXPECT_TRUE(box(entity).editing_just_started);
  EXPECT_TRUE(box(entity).layout_dirty);
  EXPECT_EQ(box(entity).pending_click, (TextPoint{3, 4}));
  // The caret's time is taken from the world clock in milliseconds, which starts at 1,000,000.
  EXPECT_EQ(box(entity).caret_clock, 1'000'000.0);
  pt::text_box_select_word_at(world, entity, TextPoint{3, 4});
  EXPECT_FALSE(box(entity).pending_word_select);

  // The second double click, on a box already being edited, selects a word.
  world.world.get_mut<TextBoxContent>(entity)->layout_dirty = false;
  // Moving the clock by 40 shows later that the caret's time was renewed: 1,000,040 in place of
  // 1,000,000.
  clock.advance(std::chrono::milliseconds(40));
  // Beginning again on a box already in editing clears the just-started flag and does not ask for
  // a new layout. That lets the next call select a word.
  pt::text_box_begin_editing(world, entity, TextPoint{5, 4});
  EXPECT_FALSE(box(entity).editing_just_started);
  EXPECT_FALSE(box(entity).layout_dirty);
  pt::text_box_select_word_at(world, entity, TextPoint{5, 4});
  EXPECT_EQ(box(entity).pending_word_select, (TextPoint{5, 4}));
  // The word selection takes the place of the waiting click; with both pending, the click could
  // put the caret back inside the word.
  EXPECT_FALSE(box(entity).pending_click);
  EXPECT_TRUE(box(entity).layout_dirty);
  EXPECT_EQ(box(entity).caret_clock, 1'000'040.0);
}

TEST_F(TextBoxHooks, EndingEditingDespawnsCaretAndSelectionOnly) {
  const auto entity = editing_box({para({plain("ab")})}, 0, 2);
  const auto caret = world.spawn();
  const auto selection = world.spawn();
  const auto run = world.spawn();
  {
    // The inner block ends this mutable access before the box is changed and editing ends.
    auto links = world.world.get_mut<TextBoxLinks>(entity);
    links->caret_entity = caret;
    links->selection_entities = {selection};
    links->run_entities = {run};
  }
  world.world.get_mut<TextBoxContent>(entity)->scroll_y = 27.0f;  // scrolled to the caret while typing
  pt::text_box_end_editing(world, entity);
  EXPECT_FALSE(box(entity).is_editing);
  // Shown from its start again, as every other screen shows it.
  EXPECT_FLOAT_EQ(box(entity).scroll_y, 0.0f);
  // Both ends of the selection return to the start, so nothing stays selected when the box is
  // opened again.
  EXPECT_EQ(box(entity).anchor, (TextPosition{0, true}));
  EXPECT_EQ(box(entity).focus, (TextPosition{0, true}));
  EXPECT_TRUE(box(entity).layout_dirty);
  EXPECT_FALSE(world.world.contains(caret));
  EXPECT_FALSE(world.world.contains(selection));
  // Run entities draw the text itself, which has to stay visible after editing; the caret and
  // selection exist for editing alone.
  EXPECT_TRUE(world.world.contains(run));
  const auto links = world.world.get<TextBoxLinks>(entity);
  // The links are emptied along with the despawned entities, so none is left pointing at an entity
  // that is gone.
  EXPECT_FALSE(links->caret_entity);
  EXPECT_TRUE(links->selection_entities.empty());
  EXPECT_EQ(links->run_entities.size(), 1u);
}

TEST_F(TextBoxHooks, ExternalEditorKeepsTheBox) {
  const auto entity = editing_box({para({plain("ab")})}, 0, 2);
  // Marks the box as held by an outside editor. Ending, replacing and word selection then leave it
  // alone, while reading the selection still works.
  world.world.get_mut<TextBoxContent>(entity)->js_editing = true;
  pt::text_box_end_editing(world, entity);
  EXPECT_TRUE(box(entity).is_editing);
  EXPECT_FALSE(pt::text_box_replace_selection(world, entity, "x"));
  pt::text_box_select_word_at(world, entity, TextPoint{1, 1});
  EXPECT_FALSE(box(entity).pending_word_select);
  // What still acts while the editor holds the box.
  EXPECT_EQ(pt::text_box_selected_text(world, entity), "ab");
  // The selection runs from 0 to 2, and a selection does not count as a caret at an edge.
  EXPECT_TRUE(pt::text_box_caret_at_edge(world, entity, "ArrowLeft") == false);
}

TEST_F(TextBoxHooks, EditWithTextReplacesEverythingOrGoesToTheEnd) {
  const auto typed = idle_box({para({bold("old")}), bullets({item({plain("x")})})});
  // A given text replaces the whole content, so the bold paragraph and the list both go and one
  // plain paragraph is left. The caret stands after the single letter, at offset 1.
  EXPECT_TRUE(pt::text_box_edit_with_text(world, typed, "n"));
  EXPECT_TRUE(box(typed).is_editing);
  EXPECT_EQ(box(typed).blocks, (Blocks{para({plain("n")})}));
  EXPECT_EQ(box(typed).focus, (TextPosition{1, true}));
  EXPECT_TRUE(box(typed).layout_dirty);
  EXPECT_TRUE(box(typed).selection_dirty);

  const auto entered = idle_box({para({plain("abc")})});
  // Without a text the content stays and the caret goes to its end, offset 3 in "abc".
  EXPECT_TRUE(pt::text_box_edit_with_text(world, entered, std::nullopt));
  EXPECT_EQ(box(entered).anchor, (TextPosition{3, true}));
  EXPECT_EQ(display(entered), "abc");
  EXPECT_FALSE(pt::text_box_edit_with_text(world, world.spawn(), std::nullopt));
}

TEST_F(TextBoxHooks, SelectedTextAndReplacement) {
  const auto entity = editing_box({para({plain("hello world")})}, 6, 11);
  EXPECT_EQ(pt::text_box_selected_text(world, entity), "world");
  // Five letters replace offsets 6 to 11, so the caret ends at 6 + 5 = 11 with nothing selected.
  EXPECT_TRUE(pt::text_box_replace_selection(world, entity, "there"));
  EXPECT_EQ(display(entity), "hello there");
  EXPECT_EQ(box(entity).focus, (TextPosition{11, true}));
  EXPECT_EQ(pt::text_box_selected_text(world, entity), std::nullopt);
  // An empty text over a collapsed selection is no edit; over a selection it deletes.
  world.changes.clear();
  // The change marks were cleared just before, so this also shows that a call that edits nothing
  // does not mark the box.
  EXPECT_FALSE(pt::text_box_replace_selection(world, entity, ""));
  EXPECT_FALSE(marked(entity));
  // The anchor moves to 5 while the focus stays at 11, which selects " there" with its blank.
  // Replacing that with an empty text leaves "hello".
  world.world.get_mut<TextBoxContent>(entity)->anchor = {5, true};
  EXPECT_TRUE(pt::text_box_replace_selection(world, entity, ""));
  EXPECT_EQ(display(entity), "hello");

  const auto idle = idle_box({para({plain("ab")})});
  // Gives the idle box a selection from 0 to 2, so the refusals below come from its not being
  // edited and not from an empty selection.
  world.world.get_mut<TextBoxContent>(idle)->focus = {2, true};
  EXPECT_EQ(pt::text_box_selected_text(world, idle), std::nullopt);
  EXPECT_FALSE(pt::text_box_replace_selection(world, idle, "x"));
}

TEST_F(TextBoxHooks, DragHooksRecordPointsWhileEditing) {
  const auto entity = editing_box({para({plain("ab")})}, 0, 0);
  pt::text_box_pointer_drag(world, entity, 9, 9);  // no drag began
  EXPECT_FALSE(box(entity).pending_drag);
  // A press records the point twice: as the click that places the caret and as the start of a
  // possible drag.
  pt::text_box_pointer_down(world, entity, 1, 2);
  EXPECT_EQ(box(entity).drag_anchor, (TextPoint{1, 2}));
  EXPECT_EQ(box(entity).pending_click, (TextPoint{1, 2}));
  // The drag keeps the newest point and marks the selection dirty; the anchor from the press stays
  // as the fixed end.
  pt::text_box_pointer_drag(world, entity, 7, 2);
  EXPECT_EQ(box(entity).pending_drag, (TextPoint{7, 2}));
  EXPECT_TRUE(box(entity).selection_dirty);
  // Release drops the pending drag together with the anchor, so later moves do not extend the
  // selection.
  pt::text_box_pointer_up(world, entity);
  EXPECT_FALSE(box(entity).drag_anchor);
  EXPECT_FALSE(box(entity).pending_drag);

  const auto idle = idle_box({para({plain("ab")})});
  // A press on a box that is not being edited starts no drag.
  pt::text_box_pointer_down(world, idle, 1, 2);
  EXPECT_FALSE(box(idle).drag_anchor);
}

TEST_F(TextBoxHooks, CaretAtEdge) {
  const auto entity = editing_box({para({plain("ab")})}, 0, 0);
  // At offset 0 of "ab" there is nothing further left, while two letters remain to the right.
  EXPECT_TRUE(pt::text_box_caret_at_edge(world, entity, "ArrowLeft"));
  EXPECT_FALSE(pt::text_box_caret_at_edge(world, entity, "ArrowRight"));
  EXPECT_FALSE(pt::text_box_caret_at_edge(world, entity, "ArrowUp"));  // no layout yet
  {
    auto edited = world.world.get_mut<TextBoxContent>(entity);
    // Offset 2 is the end of "ab", with both ends of the selection together there.
    edited->anchor = edited->focus = {2, true};
  }
  EXPECT_TRUE(pt::text_box_caret_at_edge(world, entity, "ArrowRight"));
  // The focus is still at the end, but the anchor now differs from it.
  world.world.get_mut<TextBoxContent>(entity)->anchor = {1, true};
  EXPECT_FALSE(pt::text_box_caret_at_edge(world, entity, "ArrowRight"));  // a selection is not an edge
}

TEST(TextBoxPointTest, RotatedRectangleAboutItsCentre) {
  core::Transform transform;
  transform.position = {100, 100};
  transform.scale = {2, 1};
  // The scale doubles the width of 50 to 100 before the position is added, while the height of 10
  // stays.
  const core::BoundingBox bounds{{0, 0}, {50, 10}};  // placed: x 100..200, y 100..110
  EXPECT_TRUE(pt::text_box_contains_point(transform, bounds, 200, 110));  // edges count
  EXPECT_FALSE(pt::text_box_contains_point(transform, bounds, 150, 130));
  transform.rotation = std::numbers::pi_v<float> / 2;
  // Turned a quarter about its centre (150, 105): now 10 wide and 100 tall.
  EXPECT_TRUE(pt::text_box_contains_point(transform, bounds, 150, 150));
  // This point is inside the unturned rectangle. After the turn the box covers x 145 to 155 and y
  // 55 to 155, so 190 is outside.
  EXPECT_FALSE(pt::text_box_contains_point(transform, bounds, 190, 105));
}

TEST_F(TextBoxHooks, SizingRewritesBoundsOfTextBoxesOnly) {
  TextBoxContent centred(10);
  centred.centered = true;
  // A centred box spreads its bounds around the origin: width 40 gives x 30 to 70. The asked
  // height of 0.5 is raised to 1, which gives y 19.5 to 20.5.
  centred.origin = {50, 20};
  const auto text = spawn_box(centred);
  EXPECT_TRUE(pt::text_box_set_size(world, text, 40, 0.5f, false));
  EXPECT_EQ(box(text).width, 40.0f);
  EXPECT_FALSE(box(text).height);  // without force no fixed height appears
  EXPECT_EQ(*world.world.get<core::BoundingBox>(text), (core::BoundingBox{{30, 19.5f}, {70, 20.5f}}));

  const auto shape = spawn_box(TextBoxContent(10));
  // With a geometry the entity is a shape that holds text. Fitting changes the text box, but the
  // bounds belong to the shape and must stay as they were.
  ASSERT_TRUE(world.insert_component(shape, core::Geometry{}));
  ASSERT_TRUE(world.insert_component(shape, core::BoundingBox{{-5, -5}, {5, 5}}));
  EXPECT_TRUE(pt::text_box_fit_to_rect(world, shape, core::Rect{0, 0, 80, 30}, true));
  EXPECT_EQ(box(shape).height, 30.0f);
  EXPECT_EQ(*world.world.get<core::BoundingBox>(shape), (core::BoundingBox{{-5, -5}, {5, 5}}));
  EXPECT_FALSE(pt::text_box_set_size(world, world.spawn(), 1, 1, true));
}

TEST_F(TextBoxHooks, FixedHeightRules) {
  // One row gives the height before, whether the text shrinks to fit, whether the height is
  // forced, the height asked for and the height expected after.
  struct Case {
    std::optional<float> height;
    bool shrink;
    bool force;
    float asked;
    std::optional<float> expected;
  };
  const Case cases[] = {
      {std::nullopt, false, false, 30, std::nullopt},  // follows its text
      {std::nullopt, false, true, 30, 30.0f},          // forced
      {std::nullopt, true, false, 30, 30.0f},          // auto-fit needs a height
      {30.005f, false, false, 30, 30.005f},            // within 0.01: unchanged
      {20.0f, false, false, 30, 30.0f},                // a fixed height follows
  };
  for (const Case& c : cases) {
    TextBoxContent content(10);
    content.height = c.height;
    content.auto_fit = c.shrink ? AutoFit::ShrinkToFit : AutoFit::None;
    const auto entity = spawn_box(content);
    pt::text_box_set_size(world, entity, 100, c.asked, c.force);
    EXPECT_EQ(box(entity).height, c.expected);
    // When no fixed height results, the bounds still take the asked height, so the first row
    // expects none on the box but 30 in the bounds. Bounds are at least 1 high.
    const float bound_height = std::max(c.expected.value_or(c.asked), 1.0f);
    EXPECT_EQ(*world.world.get<core::BoundingBox>(entity), (core::BoundingBox{{0, 0}, {100, bound_height}}));
  }
  // Mode 2 of a fit forces the height.
  const auto entity = spawn_box(TextBoxContent(10));
  // The width of 0.2 is raised to the minimum of 1, while the height of 9 is taken as it is
  // although the box had none before.
  pt::text_box_fit_to_rect_for_mode(world, entity, core::Rect{0, 0, 0.2f, 9}, 2);
  EXPECT_EQ(box(entity).width, 1.0f);
  EXPECT_EQ(box(entity).height, 9.0f);
}

TEST_F(TextBoxHooks, BehaviourIsFoundForTextBoxesAndForwards) {
  core::ElementBehaviors behaviors;
  pt::register_text_box_behavior(behaviors);
  // The caret is at the end of "ab", so the forwarded key should give "abc".
  const auto entity = editing_box({para({plain("ab")})}, 2, 2);
  const auto* behavior = behaviors.find(world, entity);
  ASSERT_NE(behavior, nullptr);
  // An entity without a text box finds no behavior, so the match depends on the component.
  EXPECT_EQ(behaviors.find(world, world.spawn()), nullptr);
  EXPECT_EQ(behavior->text_component_type(), "text.content");
  EXPECT_EQ(behavior->resized_component_types(true), (std::vector<std::string>{"text.content"}));
  // The argument decides whether a resize reports the text content as changed: true names it and
  // false gives an empty list.
  EXPECT_EQ(behavior->resized_component_types(false), (std::vector<std::string>{}));
  EXPECT_TRUE(behavior->resizes_by_size(world, entity));
  EXPECT_TRUE(behavior->edit_key(world, entity, "c", "KeyC", {}));
  EXPECT_EQ(display(entity), "abc");
}

}  // namespace
