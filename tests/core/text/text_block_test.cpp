/*
 * Pins down, mostly with tables of cases, how text offsets map to styled blocks, how blocks turn
 * into lists and back, and what a text box falls back on when its numbers are unusable. Offsets
 * count bytes of the display text, where lines are joined by line feeds and list items carry a
 * marker, so the expected values depend on the marker's UTF-8 length. Levels last only while a
 * text stays a list item.
 */
#include "quillmere/core/text/text_block.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/text/text_box_content.hpp"
#include "rich_text_builders.hpp"

namespace {

using namespace text_test;

TEST(StyleAtPosition, RunBoundariesAndLineEnds) {
  const Blocks one_paragraph{para({bold("ab"), italic("cd")})};
  const Blocks two_paragraphs{para({bold("ab")}), para({italic("cd")})};
  // The display text is "• x\ny". The bullet takes three bytes and the blank one, so x is byte 4,
  // the line feed byte 5 and y byte 6.
  const Blocks list_then_text{bullets({item({italic("x")})}), para({bold("y")})};
  // The text is "\n\nz\nw", with z at 2, w at 4 and the end at 5. The empty plain run must not
  // count as the first run, or offset 0 would give the plain style.
  const Blocks empty_lines_first{para({}), para({plain("")}), para({italic("z")}), para({bold("w")})};
  struct Case {
    const char* name;
    const Blocks& blocks;
    std::size_t offset;
    SpanStyle expected;
  };
  const Case cases[] = {
      {"start of first run", one_paragraph, 0, bold_style()},
      {"inside first run", one_paragraph, 1, bold_style()},
      {"boundary takes the later run", one_paragraph, 2, italic_style()},
      {"end of text takes the last run", one_paragraph, 4, italic_style()},
      {"past the text takes the first run", one_paragraph, 9, bold_style()},
      {"line feed takes the line before it", two_paragraphs, 2, bold_style()},
      {"start of next line", two_paragraphs, 3, italic_style()},
      {"inside a marker takes the first run", list_then_text, 2, italic_style()},
      {"after the item, on the line feed", list_then_text, 5, italic_style()},
      {"before any run, past empty lines, takes the first run", empty_lines_first, 0, italic_style()},
      {"a later line is still reached", empty_lines_first, 5, bold_style()},
  };
  for (const auto& c : cases) EXPECT_EQ(style_at_position(c.blocks, c.offset), c.expected) << c.name;
  EXPECT_EQ(style_at_position(Blocks{}, 0), SpanStyle{});
  EXPECT_EQ(style_at_position(Blocks{para({plain("")})}, 0), SpanStyle{});
}

TEST(BlocksTouchingRange, MeasuresBlocksAsTheDisplayText) {
  // "ab\n• x\n• y\ncd": paragraph [0, 3) with its line feed, list [3, 15), paragraph [15, 17).
  const Blocks blocks{para({plain("ab")}), bullets({item({plain("x")}), item({plain("y")})}), para({plain("cd")})};
  struct Case {
    std::size_t start, end;
    std::pair<std::size_t, std::size_t> expected;
  };
  const Case cases[] = {
      {0, 1, {0, 0}}, {0, 4, {0, 1}}, {2, 3, {0, 0}}, {3, 3, {0, 0}},  {4, 4, {1, 1}},
      {4, 16, {1, 2}}, {14, 15, {1, 1}}, {15, 17, {2, 2}}, {0, 17, {0, 2}}, {20, 30, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks_touching_range(blocks, c.start, c.end), c.expected) << c.start << ".." << c.end;
  }
}

// Both indexes are inclusive. A list already of the wanted kind is unwrapped; otherwise the
// paragraphs and lists in range merge into one list, each paragraph becoming an item.
TEST(ToggleListBlocks, Cases) {
  struct Case {
    const char* name;
    Blocks blocks;
    std::size_t first, last;
    bool bullet;
    Blocks expected;
  };
  const Case cases[] = {
      {"paragraphs and a numbered list become one bullet list, keeping levels",
       {para({plain("a")}), numbers({item({plain("n1")}, 2), item({plain("n2")})}), para({bold("b")})}, 0, 2, true,
       {bullets({item({plain("a")}), item({plain("n1")}, 2), item({plain("n2")}), item({bold("b")})})}},
      {"bullet lists in range unwrap to paragraphs without levels",
       {bullets({item({plain("a")}, 1), item({plain("b")})}), para({plain("c")})}, 0, 0, true,
       {para({plain("a")}), para({plain("b")}), para({plain("c")})}},
      {"blocks outside the range stay",
       {para({plain("a")}), para({plain("b")}), para({plain("c")})}, 1, 1, false,
       {para({plain("a")}), numbers({item({plain("b")})}), para({plain("c")})}},
      {"a list of the other kind is converted, not unwrapped",
       {bullets({item({plain("a")})})}, 0, 0, false, {numbers({item({plain("a")})})}},
      {"last clamped to the end", {para({plain("a")}), para({plain("b")})}, 1, 7, true,
       {para({plain("a")}), bullets({item({plain("b")})})}},
      {"first past the end does nothing", {para({plain("a")})}, 1, 1, true, {para({plain("a")})}},
      {"last before first does nothing", {para({plain("a")}), para({plain("b")})}, 1, 0, true,
       {para({plain("a")}), para({plain("b")})}},
  };
  // Copied, since the toggle edits its blocks in place and the table is const.
  for (auto c : cases) {
    toggle_list_blocks(c.blocks, c.first, c.last, c.bullet);
    EXPECT_EQ(c.blocks, c.expected) << c.name;
  }
}

TEST(ToggleListBlocks, TogglingTwiceGivesParagraphsBack) {
  Blocks blocks{para({plain("a")}), numbers({item({plain("n")}, 3)}), para({plain("b")})};
  toggle_list_blocks(blocks, 0, 2, true);
  // The blocks must have merged into one, or index 0 would not cover them all in the second call.
  // Item n ends up without its number and level 3, so toggling twice does not restore a list.
  ASSERT_EQ(blocks.size(), 1u);
  toggle_list_blocks(blocks, 0, 0, true);
  EXPECT_EQ(blocks, (Blocks{para({plain("a")}), para({plain("n")}), para({plain("b")})}));
}

TEST(BlockNeedsListKind, OnlyAListOfTheRequestedKindDoesNot) {
  const Blocks blocks{para({plain("a")}), bullets({item({plain("b")})}), numbers({item({plain("c")})})};
  EXPECT_TRUE(block_needs_list_kind(blocks, 0, true));
  EXPECT_FALSE(block_needs_list_kind(blocks, 1, true));
  EXPECT_TRUE(block_needs_list_kind(blocks, 1, false));
  EXPECT_TRUE(block_needs_list_kind(blocks, 2, true));
  EXPECT_FALSE(block_needs_list_kind(blocks, 2, false));
}

// These return new blocks and leave their input alone. Flattening to items keeps levels 1 and 2,
// while unwrapping to paragraphs drops them.
TEST(WholeListConversions, ConvertOnlyTheirKind) {
  const Blocks blocks{bullets({item({plain("a")}, 1)}), numbers({item({plain("b")}, 2), item({plain("c")})}),
                      para({plain("d")})};
  EXPECT_EQ(bullet_lists_to_paragraphs(blocks),
            (Blocks{para({plain("a")}), numbers({item({plain("b")}, 2), item({plain("c")})}), para({plain("d")})}));
  EXPECT_EQ(numbered_lists_to_paragraphs(blocks),
            (Blocks{bullets({item({plain("a")}, 1)}), para({plain("b")}), para({plain("c")}), para({plain("d")})}));
  EXPECT_EQ(blocks_to_list_items(blocks), (std::vector<ListItem>{item({plain("a")}, 1), item({plain("b")}, 2),
                                                                  item({plain("c")}), item({plain("d")})}));
}

// Another 16 comes off besides reserved_bottom: 100 - 90 - 16 = -6 is raised to 0, and 100 - 4 -
// 16 leaves 80. Without a height the answer is empty, not 0.
TEST(TextBoxInnerHeight, NeverNegative) {
  TextBoxContent content(100);
  EXPECT_EQ(text_box_inner_height(content), std::nullopt);
  content.height = 100;
  content.reserved_bottom = 90;
  EXPECT_EQ(text_box_inner_height(content), 0.0f);
  content.reserved_bottom = 4;
  EXPECT_EQ(text_box_inner_height(content), 80.0f);
}

TEST(TextBoxContent, DefaultsAndFontBuilder) {
  auto content = TextBoxContent(120).with_font_id("mono");
  EXPECT_EQ(content.width, 120.0f);
  EXPECT_EQ(content.font_id, "mono");
  EXPECT_TRUE(content.layout_dirty);
  EXPECT_EQ(content.font_size, 16.0f);
  EXPECT_EQ(content.line_height, 1.2f);
  EXPECT_EQ(content.color, (Color{0.1f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(content.focus, (TextPosition{0, true}));
  EXPECT_TRUE(content.blocks.empty());
}

// Even phases of 530 ms are shown: 529 elapsed is phase 0, 530 to 1059 phase 1, 1060 phase 2. A
// clock ahead of now counts as shown, and so do 1e300 and NaN, which fit no integer phase number.
TEST(CaretBlink, ShownThenHiddenEvery530Milliseconds) {
  struct Case {
    double now, clock;
    bool visible;
  };
  const Case cases[] = {
      {1000, 1000, true}, {1529, 1000, true}, {1530, 1000, false}, {2059, 1000, false},
      {2060, 1000, true}, {900, 1000, true},  {1e300, 0, true},     {std::nan(""), 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(caret_blink_visible(c.now, c.clock), c.visible) << c.now << " " << c.clock;
}

// A NaN minimum becomes 8, and a negative or infinite maximum becomes 500. Order is then restored
// by lowering the minimum: 60 and 20 give 20 and 20. The 8 is no lower limit, as a minimum of 4 is
// kept.
TEST(TextBoxContent, AutoFitRangeIsAlwaysOrdered) {
  struct Case {
    float min, max;
    FontSizeRange expected;
  };
  const Case cases[] = {
      {8, 500, {8, 500}},
      {12, 40, {12, 40}},
      {60, 20, {20, 20}},
      {std::nanf(""), 30, {8, 30}},
      {4, -1, {4, 500}},
      {600, INFINITY, {500, 500}},
  };
  for (const auto& c : cases) {
    TextBoxContent content(10);
    content.min_font_size = c.min;
    content.max_font_size = c.max;
    const auto range = content.auto_fit_range();
    EXPECT_EQ(range.min, c.expected.min) << c.min << " " << c.max;
    EXPECT_EQ(range.max, c.expected.max) << c.min << " " << c.max;
  }
}

}  // namespace
