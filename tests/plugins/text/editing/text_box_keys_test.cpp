/*
 * Drives the text box key handler through boxes in an entity world and checks what each key leaves
 * behind. A parameterised table covers the shared outcome of a key: whether it was handled, the
 * display text, both ends of the selection, the change mark and the caret clock. Separate tests
 * then look at what the table cannot show, such as the styles of split items, the layout and its
 * dirty flags, vertical moves, and boxes that refuse keys. Every test builds its box first and
 * sends keys afterwards, so the order of setup, clearing of recorded changes and key press
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/text/editing/editing_fixture.hpp"
#include "fonts/synthetic_font.hpp"
#include "plugins/text/layout/layout_fixture.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/plugins/text/layout/text_layout.hpp"

namespace {

using namespace text_test;
namespace pt = quillmere::plugins::text;

// The defaults let a row name just the key, as in {"ArrowLeft"}, while {"KeyA", "a", false, true}
// is the letter with Command held. The code comes first here, whereas the handler takes the typed
// text first.
struct Key {
  Key(const char* key_code, const char* typed = "", bool with_shift = false, bool with_command = false)
      : code(key_code), text(typed), shift(with_shift), command(with_command) {}

  std::string code;
  std::string text;
  bool shift;
  bool command;
};

// An empty block list stands for an empty box. The anchor may lie after the focus: with "abcd",
// anchor 3 and focus 1, typing "x" replaces bytes 1 to 3 and gives "axd" with the caret at 2.
struct KeyCase {
  const char* name;
  Blocks blocks;
  // Offsets count bytes of the display text, including line feeds and list markers. A bullet
  // marker takes 4 bytes (3 for the sign, 1 for the space), and typing a two-byte character at 1
  // puts the caret at 3.
  std::uint64_t anchor;
  std::uint64_t focus;
  Key key;
  bool handled;
  std::string display_after;
  // Positions are compared whole, so the flag beside the offset counts too: End in "abc" must give
  // {3, false}, while Delete at the end must leave {3, true}.
  TextPosition anchor_after;
  TextPosition focus_after;
};

// The numbers are not part of the items but appear in the display text, so a tenth item brings a
// longer marker. Enter at 44 therefore adds a line feed and the 4 bytes of "10. ", which puts the
// caret at 49.
Blocks numbered_items(int count) {
  NumberedList list;
  for (int i = 0; i < count; ++i) list.items.push_back(ListItem{{plain("x")}, 0});
  return {list};
}

// WithParamInterface adds GetParam() to a fixture that already has its own base, which
// TestWithParam could not do without bringing in a second one.
class TextBoxKeys : public TextBoxWorld, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TextBoxKeys, KeyTable) {
  const KeyCase& c = GetParam();
  const auto entity = editing_box(c.blocks, c.anchor, c.focus);
  // Cleared after the box is made, so that changes recorded during setup cannot pass for the work
  // of the key.
  world.changes.clear();
  const bool handled =
      pt::handle_text_box_key(world, entity, c.key.text, c.key.code, c.key.shift, c.key.command, false, false);
  EXPECT_EQ(handled, c.handled);
  EXPECT_EQ(display(entity), c.display_after);
  EXPECT_EQ(box(entity).anchor, c.anchor_after);
  EXPECT_EQ(box(entity).focus, c.focus_after);
  // The mark follows the handled result, not whether the text changed: Backspace at the start
  // removes nothing, yet it is handled and must mark the box.
  EXPECT_EQ(marked(entity), c.handled);
  // Every key that reaches the table shows the caret at once.
  EXPECT_EQ(box(entity).caret_clock, 1'000'000.0);
}

// Display texts: "ab\n• c" is a paragraph then a bullet item whose text starts at 7.
const KeyCase key_cases[] = {
    {"LeftMovesOneCharacter", {para({plain("abc")})}, 2, 2, {"ArrowLeft"}, true, "abc", {1, true}, {1, true}},
    {"LeftWithSelectionMovesFromFocus", {para({plain("abcd")})}, 1, 3, {"ArrowLeft"}, true, "abcd", {2, true},
     {2, true}},
    {"ShiftLeftKeepsAnchor", {para({plain("abc")})}, 2, 2, {"ArrowLeft", "", true}, true, "abc", {2, true},
     {1, true}},
    {"CommandLeftGoesToWordStart", {para({plain("ab  cd")})}, 4, 4, {"ArrowLeft", "", false, true}, true,
     "ab  cd", {0, true}, {0, true}},
    {"CommandRightStopsAtNextWord", {para({plain("ab  cd")})}, 1, 1, {"ArrowRight", "", false, true}, true,
     "ab  cd", {4, true}, {4, true}},
    {"RightOverLineFeedSkipsMarker", {para({plain("ab")}), bullets({item({plain("c")})})}, 2, 2, {"ArrowRight"},
     true, "ab\n\xE2\x80\xA2 c", {7, false}, {7, false}},
    {"LeftAfterMarkerGoesToLineAbove", {para({plain("ab")}), bullets({item({plain("c")})})}, 7, 7, {"ArrowLeft"},
     true, "ab\n\xE2\x80\xA2 c", {2, true}, {2, true}},
    {"ShiftEndExtends", {para({plain("abc")})}, 1, 1, {"End", "", true}, true, "abc", {1, true}, {3, false}},
    {"Home", {para({plain("abc")})}, 2, 2, {"Home"}, true, "abc", {0, true}, {0, true}},
    {"EmptyBoxEnd", {}, 0, 0, {"End"}, true, "", {0, false}, {0, false}},
    {"CommandASelectsAll", {para({plain("abc")})}, 1, 1, {"KeyA", "a", false, true}, true, "abc", {0, true},
     {3, false}},
    {"KeyAWithoutCommandTypes", {para({plain("bc")})}, 0, 0, {"KeyA", "a"}, true, "abc", {1, true}, {1, true}},
    {"TypingReplacesSelection", {para({plain("abcd")})}, 3, 1, {"KeyX", "x"}, true, "axd", {2, true}, {2, true}},
    {"TypingMultiByteCharacter", {para({plain("ab")})}, 1, 1, {"KeyE", "\xC3\xA9"}, true, "a\xC3\xA9" "b",
     {3, true}, {3, true}},
    {"InputMethodTextOfTwoCharactersRefused", {para({plain("ab")})}, 1, 1, {"KeyA", "xy"}, false, "ab", {1, true},
     {1, true}},
    {"ControlCharacterRefused", {para({plain("ab")})}, 1, 1, {"Tab", "\t"}, false, "ab", {1, true}, {1, true}},
    {"CommandWithLetterRefused", {para({plain("ab")})}, 1, 1, {"KeyB", "b", false, true}, false, "ab", {1, true},
     {1, true}},
    {"Escape", {para({plain("ab")})}, 1, 1, {"Escape"}, false, "ab", {1, true}, {1, true}},
    {"BackspaceRemovesCharacter", {para({plain("abc")})}, 2, 2, {"Backspace"}, true, "ac", {1, true}, {1, true}},
    {"BackspaceAtStartRemovesNothing", {para({plain("abc")})}, 0, 0, {"Backspace"}, true, "abc", {0, true},
     {0, true}},
    {"BackspaceEmptyBox", {}, 0, 0, {"Backspace"}, true, "", {0, true}, {0, true}},
    {"BackspaceRemovesSelection", {para({plain("abcd")})}, 3, 1, {"Backspace"}, true, "ad", {1, true}, {1, true}},
    // "• a\n• b": the second item's text starts at 10; its marker and the line feed go.
    {"BackspaceAfterSecondMarkerJoinsItems", {bullets({item({plain("a")}), item({plain("b")})})}, 10, 10,
     {"Backspace"}, true, "\xE2\x80\xA2 ab", {5, true}, {5, true}},
    {"BackspaceAfterFirstMarkerMakesParagraph", {bullets({item({plain("a")})})}, 4, 4, {"Backspace"}, true, "a",
     {0, true}, {0, true}},
    {"DeleteRemovesNextCharacter", {para({plain("abc")})}, 1, 1, {"Delete"}, true, "ac", {1, true}, {1, true}},
    {"DeleteAtEndRemovesNothing", {para({plain("abc")})}, 3, 3, {"Delete"}, true, "abc", {3, true}, {3, true}},
    {"DeleteAtLineEndTakesNextMarker", {para({plain("ab")}), bullets({item({plain("c")})})}, 2, 2, {"Delete"}, true,
     "abc", {2, true}, {2, true}},
    {"DeleteRemovesSelection", {para({plain("abcd")})}, 1, 3, {"Delete"}, true, "ad", {1, true}, {1, true}},
    {"EnterInParagraph", {para({plain("ab")})}, 1, 1, {"Enter"}, true, "a\nb", {2, true}, {2, true}},
    {"EnterInEmptyBox", {}, 0, 0, {"Enter"}, true, "\n", {1, true}, {1, true}},
    {"EnterOverSelectionInItemIsALineFeed", {bullets({item({plain("abcd")})})}, 5, 6, {"Enter"}, true,
     "\xE2\x80\xA2 a\ncd", {6, true}, {6, true}},
    {"EnterSplitsBulletItem", {bullets({item({plain("abcd")})})}, 6, 6, {"Enter"}, true,
     "\xE2\x80\xA2 ab\n\xE2\x80\xA2 cd", {11, true}, {11, true}},
    {"EnterOnEmptyItemGivesTwoItems", {bullets({item({plain("")})})}, 4, 4, {"Enter"}, true,
     "\xE2\x80\xA2 \n\xE2\x80\xA2 ", {9, true}, {9, true}},
    // Nine items "k. x" of 4 bytes joined by line feeds: the ninth ends at 44; "10. " is 4 bytes long.
    {"EnterAfterNinthNumberedItem", numbered_items(9), 44, 44, {"Enter"}, true,
     "1. x\n2. x\n3. x\n4. x\n5. x\n6. x\n7. x\n8. x\n9. x\n10. ", {49, true}, {49, true}},
};

// The row name becomes the end of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, TextBoxKeys, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class TextBoxKeyEffects : public TextBoxWorld {};

TEST_F(TextBoxKeyEffects, SplitItemKeepsLevelAndStylesOfBothHalves) {
  // The text starts at 4 after the marker, which is no longer at level 2, so offset 7 falls
  // between "c" and "d", inside the bold span. The caret then moves past the line feed and the new
  // marker: 7 + 1 + 4 = 12.
  const auto entity = editing_box({bullets({item({plain("ab"), bold("cd")}, 2)})}, 7, 7);
  ASSERT_TRUE(pt::handle_text_box_key(world, entity, "", "Enter", false, false, false, false));
  const auto& list = std::get<BulletList>(box(entity).blocks.at(0));
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0], item({plain("ab"), bold("c")}, 2));
  EXPECT_EQ(list.items[1], item({bold("d")}, 2));
  EXPECT_EQ(box(entity).focus.offset, 12u);
}

TEST_F(TextBoxKeyEffects, EnterInEmptyBoxGivesTwoParagraphsWithoutSpans) {
  const auto entity = editing_box({}, 0, 0);
  ASSERT_TRUE(pt::handle_text_box_key(world, entity, "", "Enter", false, false, false, false));
  // The display text "\n" alone would not tell whether empty spans were left in the paragraphs, so
  // the blocks themselves are compared.
  EXPECT_EQ(box(entity).blocks, (Blocks{Paragraph{}, Paragraph{}}));
}

TEST_F(TextBoxKeyEffects, EditsDropTheLayoutAndMovesKeepIt) {
  TextBoxContent content = kavelo::testing::plain_box("ab\ncd");
  content.is_editing = true;
  kavelo::testing::SyntheticFont font;
  // The layout must exist before the box is spawned, otherwise the checks after the move would
  // have nothing to keep.
  ASSERT_TRUE(pt::layout_text_content(content, font, nullptr, std::nullopt).has_value());
  const auto entity = spawn_box(content);

  ASSERT_TRUE(pt::handle_text_box_key(world, entity, "", "ArrowRight", false, false, false, false));
  EXPECT_TRUE(box(entity).layout.has_value());
  EXPECT_FALSE(box(entity).layout_dirty);
  EXPECT_TRUE(box(entity).selection_dirty);

  // Typing changes the text, so the old lines no longer fit it: the layout goes and the box is
  // flagged for a new one.
  ASSERT_TRUE(pt::handle_text_box_key(world, entity, "x", "KeyX", false, false, false, false));
  EXPECT_FALSE(box(entity).layout.has_value());
  EXPECT_TRUE(box(entity).layout_dirty);
}

TEST_F(TextBoxKeyEffects, VerticalMovesUseTheLinesOrWaitForThem) {
  TextBoxContent content = kavelo::testing::plain_box("ab\ncd");
  content.is_editing = true;
  content.anchor = content.focus = {1, true};
  kavelo::testing::SyntheticFont font;
  ASSERT_TRUE(pt::layout_text_content(content, font, nullptr, std::nullopt).has_value());
  const auto laid_out = spawn_box(content);

  // The lines of "ab\ncd" start at 0 and 3, so the caret after "a" at 1 goes to the same place
  // after "c" at 4.
  ASSERT_TRUE(pt::handle_text_box_key(world, laid_out, "", "ArrowDown", true, true, false, false));
  EXPECT_EQ(box(laid_out).anchor.offset, 1u);  // Shift extends; Command plays no part
  EXPECT_EQ(box(laid_out).focus.offset, 4u);
  ASSERT_TRUE(pt::handle_text_box_key(world, laid_out, "", "ArrowDown", false, false, false, false));
  EXPECT_EQ(box(laid_out).focus, (TextPosition{5, false}));  // the last line goes to the end
  // Two moves are needed: the first goes from the last line to the one above, and only the second
  // finds no line over it.
  ASSERT_TRUE(pt::handle_text_box_key(world, laid_out, "", "ArrowUp", false, false, false, false));
  ASSERT_TRUE(pt::handle_text_box_key(world, laid_out, "", "ArrowUp", false, false, false, false));
  EXPECT_EQ(box(laid_out).focus.offset, 0u);  // the first line goes to the start

  // Without lines the handler cannot tell where the caret lands. It stores the direction and
  // whether Shift was held, leaves the focus at 1, and still reports the key as handled.
  content.layout.reset();
  const auto unlaid = spawn_box(content);
  world.changes.clear();
  ASSERT_TRUE(pt::handle_text_box_key(world, unlaid, "", "ArrowDown", true, false, false, false));
  EXPECT_EQ(box(unlaid).pending_vertical_move, 1);
  EXPECT_TRUE(box(unlaid).vertical_move_extends);
  EXPECT_TRUE(box(unlaid).selection_dirty);
  EXPECT_EQ(box(unlaid).focus.offset, 1u);
  EXPECT_TRUE(marked(unlaid));
}

TEST_F(TextBoxKeyEffects, RefusedWhenNotEditingOrHeldByTheExternalEditor) {
  const auto held = editing_box({para({plain("ab")})}, 1, 1);
  world.world.get_mut<TextBoxContent>(held)->js_editing = true;
  const auto idle = editing_box({para({plain("ab")})}, 1, 1);
  world.world.get_mut<TextBoxContent>(idle)->is_editing = false;
  world.changes.clear();
  for (const auto entity : {held, idle}) {
    EXPECT_FALSE(pt::handle_text_box_key(world, entity, "x", "KeyX", false, false, false, false));
    EXPECT_EQ(display(entity), "ab");
    // The clock stays at 0 because these boxes are turned away before the caret is touched, unlike
    // Escape in the table, which is refused but still resets it.
    EXPECT_EQ(box(entity).caret_clock, 0.0);
    EXPECT_FALSE(marked(entity));
  }
  // An entity spawned without any text box is refused in the same way.
  EXPECT_FALSE(pt::handle_text_box_key(world, world.spawn(), "x", "KeyX", false, false, false, false));
}

TEST_F(TextBoxKeyEffects, SingleLineEnterIsLeftToTheCaller) {
  const auto entity = editing_box({para({plain("ab")})}, 1, 1);
  world.world.get_mut<TextBoxContent>(entity)->single_line = true;
  world.changes.clear();
  // False tells the caller that Enter is still free to use, so the text must stay whole and the
  // box unmarked.
  EXPECT_FALSE(pt::handle_text_box_key(world, entity, "", "Enter", false, false, false, false));
  EXPECT_EQ(display(entity), "ab");
  EXPECT_FALSE(marked(entity));
}

}  // namespace
