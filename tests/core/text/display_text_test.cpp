/*
 * Checks the mapping between rich text blocks and the flat display text in which list markers are
 * ordinary characters. Blocks flatten to a string plus styled runs with byte offsets into it, and
 * the reverse direction cuts the string into lines, reads the markers back as list structure and
 * lays the runs over what remains. Plain text edits and range restyling address the blocks through
 * the same offsets, so a marker's bytes count in every position used here.
 */
#include "quillmere/core/text/display_text.hpp"

#include <gtest/gtest.h>

#include "rich_text_builders.hpp"

namespace {

using namespace text_test;

SpanStyle red_bold() {
  auto style = bold_style();
  style.color = Color{1, 0, 0, 1};
  return style;
}

TEST(BlocksToPlainText, MixedListsWithMarkers) {
  std::vector<ListItem> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(item({plain(std::string(1, static_cast<char>('a' + i)))}));
  struct Case {
    const char* name;
    Blocks blocks;
    std::string expected;
  };
  // Line feeds separate lines and are left out after an item that already ends in one, even when
  // an empty span follows it. Numbers are counted afresh for each list, and the level 3 of the
  // second bullet leaves no trace in the text.
  const Case cases[] = {
      {"no blocks", {}, ""},
      {"paragraph spans joined", {para({plain("ab"), bold("cd"), plain("")})}, "abcd"},
      {"empty paragraphs keep their line", {para({}), para({}), para({plain("x")})}, "\n\nx"},
      {"bullets then numbers then text",
       {para({plain("Intro")}), bullets({item({plain("a")}), item({bold("b")}, 3)}),
        numbers({item({plain("one")}), item({plain("two")})}), para({plain("end")})},
       "Intro\n\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n1. one\n2. two\nend"},
      {"numbering restarts in every list", {numbers({item({plain("x")})}), bullets({item({plain("y")})}),
                                            numbers({item({plain("z")})})},
       "1. x\n\xE2\x80\xA2 y\n1. z"},
      {"ten items", {NumberedList{ten}}, "1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. j"},
      {"an item ending in a line feed needs no separator",
       {bullets({item({plain("a\n"), plain("")}), item({plain("b")})})}, "\xE2\x80\xA2 a\n\xE2\x80\xA2 b"},
      {"empty items still get their marker", {bullets({item({}), item({})})}, "\xE2\x80\xA2 \n\xE2\x80\xA2 "},
  };
  for (const auto& c : cases) EXPECT_EQ(blocks_to_plain_text(c.blocks), c.expected) << c.name;
}

TEST(FlattenTextRuns, OffsetsFollowTheDisplayText) {
  const Blocks blocks{para({bold("ab"), plain("")}), numbers({item({italic("x")}), item({plain("yz")})}),
                      bullets({item({bold("w")})})};
  // "ab\n1. x\n2. yz\n• w"
  const std::vector<StyledRun> expected{
      {0, 2, bold_style()}, {6, 7, italic_style()}, {11, 13, {}}, {18, 19, bold_style()}};
  EXPECT_EQ(flatten_text_runs(blocks), expected);
}

// Markers are not interpreted here and a carriage return stays in the text; splitting happens at
// line feeds alone. An empty line becomes a paragraph holding one empty span, unlike
// blocks_from_text_runs, which gives a paragraph without spans.
TEST(BlocksFromPlainText, OneParagraphPerLine) {
  EXPECT_EQ(blocks_from_plain_text(""), (Blocks{para({plain("")})}));
  EXPECT_EQ(blocks_from_plain_text("a\n\nb\n"),
            (Blocks{para({plain("a")}), para({plain("")}), para({plain("b")}), para({plain("")})}));
  EXPECT_EQ(blocks_from_plain_text("\xE2\x80\xA2 x\r\n1. y"),
            (Blocks{para({plain("\xE2\x80\xA2 x\r")}), para({plain("1. y")})}));
}

TEST(LineListPrefix, Cases) {
  struct Case {
    std::string_view line;
    LinePrefix expected;
  };
  // The number is the marker's length in bytes, including the space that it requires. Digits must
  // start the line and run straight up to the dot, so 12. gives 4 while 1a. gives 0.
  const Case cases[] = {
      {"\xE2\x80\xA2 item", {LineKind::Bullet, 4}},
      {"\xE2\x80\xA2", {LineKind::Paragraph, 0}},
      {"12. x", {LineKind::Numbered, 4}},
      {"1234. x", {LineKind::Numbered, 6}},
      {"1. ", {LineKind::Numbered, 3}},
      {". x", {LineKind::Paragraph, 0}},
      {"1a. x", {LineKind::Paragraph, 0}},
      {"1.x", {LineKind::Paragraph, 0}},
      {"see 1. x", {LineKind::Paragraph, 0}},
      {"", {LineKind::Paragraph, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(line_list_prefix(c.line), c.expected) << c.line;
}

TEST(SpansForRange, GapsAreUnstyledAndEqualNeighboursMerge) {
  const std::string text = "abcdefgh";
  // The first two runs touch at 3 and share a style, so they come out as one span, bcd. Runs are
  // clipped to the requested range, which is why starting at 2 leaves cd.
  const std::vector<StyledRun> runs{{1, 3, bold_style()}, {3, 4, bold_style()}, {6, 7, italic_style()}};
  EXPECT_EQ(spans_for_range(text, 0, 8, runs),
            (std::vector<TextSpan>{plain("a"), bold("bcd"), plain("ef"), italic("g"), plain("h")}));
  EXPECT_EQ(spans_for_range(text, 2, 6, runs), (std::vector<TextSpan>{bold("cd"), plain("ef")}));
  EXPECT_EQ(spans_for_range(text, 4, 6, runs), (std::vector<TextSpan>{plain("ef")}));
  EXPECT_TRUE(spans_for_range(text, 5, 5, runs).empty());
  // Runs handed over out of order are taken in order of their start.
  const std::vector<StyledRun> unordered{{6, 7, italic_style()}, {1, 3, bold_style()}};
  EXPECT_EQ(spans_for_range(text, 0, 8, unordered),
            (std::vector<TextSpan>{plain("a"), bold("bc"), plain("def"), italic("g"), plain("h")}));
}

TEST(BlocksFromTextRuns, MarkersCarryTheListStructure) {
  const std::string bullet = "\xE2\x80\xA2 ";
  struct Case {
    const char* name;
    std::string text;
    std::vector<StyledRun> runs;
    Blocks expected;
  };
  // A change of marker kind starts a new list, and the marker text is dropped, so the 2024 of the
  // numbered line is lost. Run offsets still count the marker: the bold a behind the bullet is at
  // 4 to 5. A run from 1 to 4 covers the line feed at 2, which ends up in no span, and styles the
  // text on both sides.
  const Case cases[] = {
      {"empty text", "", {}, {Paragraph{}}},
      {"final line feed gives an empty paragraph", "a\n", {}, {para({plain("a")}), Paragraph{}}},
      {"bullet lines form one list", bullet + "a\n" + bullet + "b", {{4, 5, bold_style()}},
       {bullets({item({bold("a")}), item({plain("b")})})}},
      {"numbered then bullet are two lists", "1. a\n" + bullet + "b", {},
       {numbers({item({plain("a")})}), bullets({item({plain("b")})})}},
      {"a paragraph starting with a number becomes an item", "2024. year", {}, {numbers({item({plain("year")})})}},
      {"an empty item has no spans", bullet + "\nx", {}, {bullets({item({})}), para({plain("x")})}},
      {"a run across a line feed styles both lines", "ab\ncd", {{1, 4, bold_style()}},
       {para({plain("a"), bold("b")}), para({bold("c"), plain("d")})}},
  };
  for (const auto& c : cases) EXPECT_EQ(blocks_from_text_runs(c.text, c.runs), c.expected) << c.name;
}

// Replaces [start, start + removed) of the display text by `inserted` and edits the blocks alike.
Blocks edit(const Blocks& blocks, std::size_t start, std::size_t removed, std::string_view inserted) {
  auto text = blocks_to_plain_text(blocks);
  text.replace(start, removed, inserted);
  return apply_plain_text_edit(blocks, start, removed, inserted.size(), text);
}

TEST(ApplyPlainTextEdit, TypedTextInheritsTheRunThatEndsAtOrContainsTheCaret) {
  const Blocks bold_first_line{para({bold("Hello")}), para({plain("world")})};
  struct Case {
    const char* name;
    std::size_t start, removed;
    std::string_view inserted;
    Blocks expected;
  };
  // The display text is Hello, a line feed at 5, then world from 6 to 11. A caret at 5 touches the
  // end of the bold run and inherits it, whereas at 0 the run merely starts there and gives
  // nothing. A replacement takes the style at its first byte, so ZZ at 4 is bold although the
  // removed range reaches into the plain line.
  const Case cases[] = {
      {"at 0 unstyled", 0, 0, "z", {para({plain("z"), bold("Hello")}), para({plain("world")})}},
      {"after bold bold", 5, 0, "z", {para({bold("Helloz")}), para({plain("world")})}},
      {"inside bold bold", 2, 0, "z", {para({bold("Hezllo")}), para({plain("world")})}},
      {"after a line break takes no style from the line before", 6, 0, "z",
       {para({bold("Hello")}), para({plain("zworld")})}},
      {"replacing inside a run keeps it", 1, 3, "EY", {para({bold("HEYo")}), para({plain("world")})}},
      {"deleting the end of a run", 3, 2, "", {para({bold("Hel")}), para({plain("world")})}},
      {"deleting across the line break joins the lines", 4, 3, "", {para({bold("Hell"), plain("orld")})}},
      {"replacing across the line break takes the first style", 4, 3, "ZZ", {para({bold("HellZZ"), plain("orld")})}},
      {"deleting everything leaves one empty paragraph", 0, 11, "", {Paragraph{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(bold_first_line, c.start, c.removed, c.inserted), c.expected) << c.name;
}

TEST(ApplyPlainTextEdit, TypedMarkersMakeListItems) {
  const Blocks blocks{para({plain("a")}), para({plain("b")})};
  EXPECT_EQ(edit(blocks, 2, 0, "\xE2\x80\xA2 "), (Blocks{para({plain("a")}), bullets({item({plain("b")})})}));
  EXPECT_EQ(edit(blocks, 0, 0, "1. "), (Blocks{numbers({item({plain("a")})}), para({plain("b")})}));
  // The typed number is not kept: the edited text has 9 bytes, but the blocks flatten to 6 because
  // numbering starts at 1. Offsets taken before such an edit can therefore be stale afterwards.
  const auto renumbered = edit(blocks, 0, 0, "4096. ");
  EXPECT_EQ(renumbered, (Blocks{numbers({item({plain("a")})}), para({plain("b")})}));
  EXPECT_EQ(blocks_to_plain_text(renumbered), "1. a\nb");
}

TEST(ApplyPlainTextEdit, DeletingAMarkerMakesAParagraphAndLevelsReset) {
  // Both items start with a level above 0, so the expected lists below also show the levels being
  // lost. The second marker occupies bytes 6 to 10, after the line feed at 5.
  const Blocks blocks{bullets({item({plain("a")}, 2), item({plain("b")}, 1)})};
  // "• a\n• b": remove the second marker.
  EXPECT_EQ(edit(blocks, 6, 4, ""), (Blocks{bullets({item({plain("a")})}), para({plain("b")})}));
  // Any edit gives every item level 0.
  EXPECT_EQ(edit(blocks, 5, 0, "x"), (Blocks{bullets({item({plain("ax")}), item({plain("b")})})}));
}

TEST(RangeRestyle, CutsRunsAtTheRangeEnds) {
  Blocks blocks{para({bold("abcd"), plain("ef")})};
  // Only the colour changes, so the cut-out bc stays bold.
  set_range_color(blocks, 1, 3, Color{1, 0, 0, 1});
  EXPECT_EQ(blocks, (Blocks{para({bold("a"), TextSpan::with_style("bc", red_bold()), bold("d"), plain("ef")})}));
  // Clearing the colour makes the three bold pieces equal again, and they must merge back into a
  // single span.
  set_range_color(blocks, 0, 6, std::nullopt);
  EXPECT_EQ(blocks, (Blocks{para({bold("abcd"), plain("ef")})}));

  Blocks highlighted{para({plain("xy")})};
  restyle_text_range(highlighted, 1, 2, Color{0, 0, 1, 1});
  SpanStyle blue_background;
  blue_background.bg_color = Color{0, 0, 1, 1};
  EXPECT_EQ(highlighted, (Blocks{para({plain("x"), TextSpan::with_style("y", blue_background)})}));
}

TEST(RangeRestyle, EmptyRangeChangesNothing) {
  // The nonzero level would reveal a rebuild from plain text, which resets levels, so a range that
  // selects nothing has to leave the blocks as they are.
  Blocks blocks{bullets({item({plain("a")}, 3)})};
  const auto before = blocks;
  set_range_color(blocks, 4, 4, Color{1, 0, 0, 1});
  EXPECT_EQ(blocks, before);
  // A range whose end lies before its start counts as empty.
  restyle_text_range(blocks, 5, 2, Color{1, 0, 0, 1});
  EXPECT_EQ(blocks, before);
}

TEST(SetSpanFlagByName, KnownNamesOnly) {
  SpanStyle style;
  // The last name matches no flag and is there to show that an unknown name is accepted without
  // effect on the others.
  for (const char* name : {"bold", "italic", "underline", "strikethrough", "error", "weight"}) {
    set_span_flag_by_name(style, name, true);
  }
  EXPECT_TRUE(style.bold && style.italic && style.underline && style.strikethrough && style.error);
  set_span_flag_by_name(style, "italic", false);
  EXPECT_FALSE(style.italic);
}

}  // namespace
