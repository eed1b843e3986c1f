/*
 * Checks caret movement over display text, where offsets count bytes and list markers are part of
 * the string. Steps by cluster and by word work on the string alone. Vertical moves go through
 * laid-out lines: the focus gives a line, the line an x, and that x an offset in the neighbouring
 * line. The flag in a TextPosition settles which line an offset belongs to at a soft break.
 */
#include "quillmere/core/text/caret.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillmere::core::text;

const std::string bullet = "\xE2\x80\xA2 ";

// The bullet takes four bytes, so the step from 2 over the line feed reaches 3 and jumps on to 7.
// Four digits are too many for this skip, although line_list_prefix still reads them as a marker.
TEST(NextCaretPosition, StepsOverMarkersAfterALineFeed) {
  // "ab\n• cd\n10. ef\n1234. g"
  const std::string text = "ab\n" + bullet + "cd\n10. ef\n1234. g";
  struct Case {
    const char* name;
    std::size_t offset;
    TextPosition expected;
  };
  const Case cases[] = {
      {"inside a line", 0, {1, false}},
      {"over the line feed skips the bullet", 2, {7, false}},
      {"inside the bullet text", 7, {8, false}},
      {"over the line feed skips a two-digit marker", 9, {14, false}},
      {"a four-digit marker is not skipped", 16, {17, false}},
      {"at the end unchanged", text.size(), {text.size(), true}},
  };
  for (const auto& c : cases) EXPECT_EQ(next_caret_position(c.offset, true, text), c.expected) << c.name;
}

// A step back from the end of a marker passes both the marker and the line feed, 7 to 2 here, and
// so undoes the forward step.
TEST(PreviousCaretPosition, StepsFromAfterAMarkerToThePreviousLineEnd) {
  const std::string text = "ab\n" + bullet + "cd\n10. ef";
  struct Case {
    const char* name;
    std::size_t offset;
    TextPosition expected;
  };
  const Case cases[] = {
      {"at 0 unchanged", 0, {0, false}},
      {"inside a line", 2, {1, true}},
      {"after the bullet goes before the line feed", 7, {2, true}},
      {"after a numbered marker", 14, {9, true}},
      {"inside item text", 8, {7, true}},
      {"from inside a marker steps a character", 13, {12, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(previous_caret_position(c.offset, false, text), c.expected) << c.name;
  // A marker on the first line has no line feed before it, so the step ends at 0.
  EXPECT_EQ(previous_caret_position(4, false, bullet + "x"), (TextPosition{0, true}));
}

TEST(CaretSteps, WholeGraphemeClusters) {
  const std::string thumbs_medium = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // U+1F44D U+1F3FD
  const std::string e_acute = "e\xCC\x81";                                 // e and a combining acute accent
  // A flag is a pair of four-byte regional indicators, so the four in a row must split at 22 and
  // not run together.
  const std::string flags = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // FR DE
  const std::string text = "a" + thumbs_medium + e_acute + "\r\n" + flags;
  // a=0, thumbs 1..9, e-acute 9..12, CR LF 12..14, flags 14..22.
  const std::size_t boundaries[] = {0, 1, 9, 12, 14, 22, 30};
  for (std::size_t i = 0; i + 1 < std::size(boundaries); ++i) {
    EXPECT_EQ(next_caret_position(boundaries[i], false, text).offset, boundaries[i + 1]) << boundaries[i];
    EXPECT_EQ(previous_caret_position(boundaries[i + 1], false, text).offset, boundaries[i]) << boundaries[i + 1];
  }
}

TEST(CaretSteps, MalformedBytesStillMove) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  const std::string text = "a\xFF\xFE" "b";
  EXPECT_EQ(next_grapheme_boundary(text, 1), 2u);
  EXPECT_EQ(previous_grapheme_boundary(text, 3), 2u);
}

TEST(WordMoves, OverDoubleBlanks) {
  const std::string text = "foo  bar\t\tbaz";
  struct Case {
    std::size_t focus;
    std::size_t left, right;
  };
  // Going left skips blanks and then the word before them, so 4 gives 0; going right skips the
  // word and then the blanks, so 0 gives 5.
  const Case cases[] = {
      {0, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}, {5, 0, 10}, {8, 5, 10}, {10, 5, 13}, {13, 10, 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_left_position(c.focus, text), (TextPosition{c.left, true})) << c.focus;
    EXPECT_EQ(word_right_position(c.focus, text).offset, c.right) << c.focus;
  }
  // Non-ASCII bytes are word characters.
  EXPECT_EQ(word_right_position(0, "\xC3\xA9t\xC3\xA9  x").offset, 7u);
}

// Glyphs are 10 wide and the line starts at x 8, so edges and centres can be worked out by hand.
TextLine line(std::uint64_t start, std::uint64_t end, std::initializer_list<std::pair<std::uint64_t, float>> glyphs,
              std::optional<std::uint64_t> marker_end = std::nullopt) {
  TextLine result;
  result.start = start;
  result.end = end;
  result.x = 8;
  result.has_marker = marker_end.has_value();
  result.marker_end = marker_end.value_or(0);
  for (const auto& [index, x] : glyphs) result.glyphs.push_back(TextGlyph{std::nullopt, index, x, 0, 10});
  return result;
}

TEST(LineOfPosition, DownstreamPicksTheLowerLineAtASoftBreak) {
  // "abcdef" wrapped after "abc", then "gh" after a line feed.
  const std::vector<TextLine> lines{line(0, 3, {}), line(3, 6, {}), line(7, 9, {})};
  EXPECT_EQ(line_of_position({1, true}, lines), 0u);
  EXPECT_EQ(line_of_position({3, true}, lines), 1u);
  EXPECT_EQ(line_of_position({3, false}, lines), 0u);
  EXPECT_EQ(line_of_position({6, true}, lines), 1u);
  EXPECT_EQ(line_of_position({9, true}, lines), 2u);
  EXPECT_EQ(line_of_position({40, true}, lines), 2u);
}

TEST(CaretXInLine, GlyphEdgesAndMarkers) {
  const auto plain_line = line(0, 3, {{0, 8}, {1, 18}, {2, 28}});
  EXPECT_EQ(caret_x_in_line(1, plain_line), 18.0f);
  EXPECT_EQ(caret_x_in_line(3, plain_line), 38.0f);
  EXPECT_EQ(caret_x_in_line(0, line(5, 5, {})), 8.0f);
  // "1. x": marker glyphs at 0..2, text glyph at 3.
  const auto marked = line(0, 4, {{0, 8}, {1, 18}, {2, 28}, {3, 38}}, 3);
  // An offset inside the marker is drawn where the item text starts.
  EXPECT_EQ(caret_x_in_line(1, marked), 38.0f);
}

TEST(CaretOffsetAtX, CentresDecideAndMarkersCatchTheLeft) {
  // Glyph centres lie at 13, 23 and 33, so 12 picks offset 0 and 14 picks 1. Past the last centre
  // comes the line end with the flag false, which holds the caret on this line at a soft break.
  const auto plain_line = line(0, 3, {{0, 8}, {1, 18}, {2, 28}});
  EXPECT_EQ(caret_offset_at_x(plain_line, 12), (TextPosition{0, true}));
  EXPECT_EQ(caret_offset_at_x(plain_line, 14), (TextPosition{1, true}));
  EXPECT_EQ(caret_offset_at_x(plain_line, 100), (TextPosition{3, false}));
  EXPECT_EQ(caret_offset_at_x(line(4, 4, {}), 50), (TextPosition{4, true}));
  const auto marked = line(0, 4, {{0, 8}, {1, 18}, {2, 28}, {3, 38}}, 3);
  EXPECT_EQ(caret_offset_at_x(marked, 0), (TextPosition{3, true}));
  EXPECT_EQ(caret_offset_at_x(marked, 42), (TextPosition{3, true}));
  EXPECT_EQ(caret_offset_at_x(marked, 44), (TextPosition{4, false}));
  EXPECT_EQ(caret_offset_at_x(line(0, 3, {{0, 8}, {1, 18}, {2, 28}}, 3), 20), (TextPosition{3, true}));
}

TEST(MoveCaretLine, UpAndDownKeepTheColumnOfTheFocus) {
  const std::vector<TextLine> lines{line(0, 3, {{0, 8}, {1, 18}, {2, 28}}), line(4, 6, {{4, 8}, {5, 18}})};
  // The focus at 1 stands at x 18, between the centres 13 and 23 of the lower line, which gives 5.
  // With the last argument true the anchor stays behind.
  const Selection at_second_glyph{{1, true}, {1, true}};
  EXPECT_EQ(move_caret_line_down(at_second_glyph, lines, 6, false), (Selection{{5, true}, {5, true}}));
  EXPECT_EQ(move_caret_line_down(at_second_glyph, lines, 6, true), (Selection{{1, true}, {5, true}}));
  // With no line below, the move goes to the end of the text at 6 instead of keeping the column.
  const Selection on_last_line{{0, true}, {5, true}};
  EXPECT_EQ(move_caret_line_down(on_last_line, lines, 6, false), (Selection{{6, false}, {6, false}}));
  EXPECT_EQ(move_caret_line_up(on_last_line, lines, true), (Selection{{0, true}, {1, true}}));
  EXPECT_EQ(move_caret_line_up(at_second_glyph, lines, false), (Selection{{0, true}, {0, true}}));
  EXPECT_EQ(move_caret_line_up(at_second_glyph, {}, false), (Selection{{0, true}, {0, true}}));
}

}  // namespace
