/*
 * Checks how wide text comes out and where it wraps, using a synthetic font whose advances are
 * small round numbers at size 10. The tests build upward: one string in one face, then a text with
 * styled runs, then lines cut to a given width. Emoji lookup and list marker length get their own
 * tables because the wrapping cases depend on both. Offsets and lengths are UTF-8 bytes, so a
 * bullet counts as three.
 */
#include <gtest/gtest.h>

#include "fonts/synthetic_font.hpp"
#include "quillmere/plugins/text/layout/line_breaking.hpp"
#include "quillmere/plugins/text/layout/text_measure.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::SyntheticFont;

// At size 10 a regular letter advances 6, a bold one 7 and either kind of space 3, while the pair
// AV is kerned by -2, giving 6 + 6 - 2 = 10.
TEST(MeasureGrapheme, AtlasAdvancesKerningAndMissingGlyphs) {
  SyntheticFont font;
  struct Case {
    const char* name;
    std::string text;
    bool bold;
    float expected;
  } cases[] = {
      {"letter", "a", false, 6.0f},
      {"space and no-break space", " \u00A0", false, 6.0f},
      {"kerning inside the measured text", "AV", false, 10.0f},
      {"missing glyph adds nothing", "a~", false, 6.0f},
      {"bold face", "a", true, 7.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(measure_grapheme(c.text, 10.0f, "roboto", c.bold, false, font, nullptr), c.expected) << c.name;
  }
  // Size and ratio scale linearly: size / cap height * ratio.
  font.ratio = 1.5f;
  // The 6 measured at size 10 becomes 12 at size 20, and the ratio of 1.5 makes it 18.
  EXPECT_FLOAT_EQ(measure_grapheme("a", 20.0f, "roboto", false, false, font, nullptr), 18.0f);
  // The atlas aspect widens advances, the space advance and kerning alike.
  font.ratio = 1.0f;
  font.sdf[FontStyle::Regular].aspect = 2.0f;
  // (6 + 6 - 2 + 3) * 2 = 26; leaving any one part unwidened would give another sum.
  EXPECT_FLOAT_EQ(measure_grapheme("AV ", 10.0f, "roboto", false, false, font, nullptr), 26.0f);
}

// The text is summed grapheme by grapheme, so A and V are not measured together and the result is
// 6 + 6, not the 10 that measure_grapheme gives for the pair.
TEST(MeasureText, KerningBetweenGraphemesIsNotCounted) {
  SyntheticFont font;
  EXPECT_FLOAT_EQ(measure_text("AV", 0, 10.0f, "roboto", {}, font, nullptr), 12.0f);
}

TEST(MeasureText, RunsGiveSizeAndFace) {
  SyntheticFont font;
  quillmere::core::text::SpanStyle big;
  big.font_size = 20.0f;
  big.bold = true;
  const std::vector<StyledRun> runs{{2, 3, big}};
  // "ab" at 10 plus "c" bold at 20 (7 * 2); the runs are over the display text, the text starts at 1.
  EXPECT_FLOAT_EQ(measure_text("abc", 0, 10.0f, "roboto", runs, font, nullptr), 26.0f);
  // Here b is byte 1 of the display text and c is byte 2, inside the run, so 6 + 14 = 20. Without
  // the start offset the run would miss both letters and the sum would be 12.
  EXPECT_FLOAT_EQ(measure_text("bc", 1, 10.0f, "roboto", runs, font, nullptr), 20.0f);
}

TEST(MeasureText, WithoutAtlasHalfAnEmPerCharacter) {
  SyntheticFont font;
  font.sdf.clear();
  // Default metrics: cap height 1, so the scale is the size.
  EXPECT_FLOAT_EQ(measure_text("abc", 0, 10.0f, "roboto", {}, font, nullptr), 15.0f);
}

TEST(EmojiMap, NamesBothFormsAndSkipsBadNames) {
  // Four names are dropped: "zz" is not hexadecimal, "d800" is a surrogate, "110000" lies past the
  // last Unicode code point, and the last is empty.
  const EmojiMap map({"1f600", "2764-fe0f", "zz", "d800", "1f1eb-1f1f7", "110000", ""});
  EXPECT_EQ(map.size(), 5u);  // each good name with and without U+FE0F, "2764-fe0f" only as named
  ASSERT_NE(map.find("\U0001F600"), nullptr);
  EXPECT_EQ(*map.find("\U0001F600\uFE0F"), "1f600");
  EXPECT_EQ(*map.find("\u2764\uFE0F"), "2764-fe0f");
  EXPECT_EQ(map.find("\u2764"), nullptr);
  EXPECT_EQ(*map.find("\U0001F1EB\U0001F1F7"), "1f1eb-1f1f7");
  EXPECT_EQ(map.find("a"), nullptr);
}

TEST(MeasureGrapheme, EmojiIsOneSizeWide) {
  SyntheticFont font;
  const EmojiMap map({"1f600"});
  EXPECT_FLOAT_EQ(measure_grapheme("\U0001F600", 17.0f, "roboto", false, false, font, &map), 17.0f);
  // The letter adds 6 and the emoji 10; the variation selector belongs to the emoji's grapheme and
  // adds no width.
  EXPECT_FLOAT_EQ(measure_text("a\U0001F600\uFE0F", 0, 10.0f, "roboto", {}, font, &map), 16.0f);
}

TEST(ListMarkerLen, FollowsTheDisplayTextNumbering) {
  struct Case {
    const char* line;
    bool has_marker;
    std::uint64_t length;
  } cases[] = {
      {"\u2022 item", true, 4}, {"1. item", true, 3}, {"1000. item", true, 6}, {"1.x", false, 0},
      {"a1. b", false, 0},       {". b", false, 0},   {"12", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_marker_len(c.line), std::make_pair(c.has_marker, c.length)) << c.line;
    // The core prefix parser must agree on which lines carry a marker, or measuring and display
    // numbering would drift apart.
    const auto prefix = quillmere::core::text::line_list_prefix(c.line);
    EXPECT_EQ(prefix.kind != quillmere::core::text::LineKind::Paragraph, c.has_marker) << c.line;
  }
}

struct WrapCase {
  const char* name;
  std::string text;
  float width;
  bool editing;
  // Half-open byte ranges into the text. A line feed belongs to no range, which is why "ab\n"
  // gives {0, 2} and then {3, 3}.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
};

TEST(WrapTextLines, Table) {
  SyntheticFont font;
  const EmojiMap emoji({"1f1eb-1f1f7", "1f468-200d-1f469-200d-1f467"});
  // In the second case "aaaa " takes 27 of 30 and the next letter would reach 33, so the line ends
  // at byte 5, after the space. Each flag is 8 bytes and 10 wide, so two do not fit in 15.
  const WrapCase cases[] = {
      {"empty text gives one empty line", "", 30, false, {{0, 0}}},
      {"wrap after the last space", "aaaa bbbb", 30, false, {{0, 5}, {5, 9}}},
      {"spaces at a wrap stay up", "aaaa   bbbb", 30, false, {{0, 7}, {7, 11}}},
      {"spaces alone never wrap", "aa       ", 15, false, {{0, 9}}},
      {"long word cut between graphemes", "aaaaaaaa", 20, false, {{0, 3}, {3, 6}, {6, 8}}},
      {"combining marks stay with their letter", "e\u0301e\u0301e\u0301", 10, false, {{0, 3}, {3, 6}, {6, 9}}},
      {"flags are never split", "\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7", 15, false, {{0, 8}, {8, 16}}},
      {"ZWJ sequences are never split",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467", 15, false,
       {{0, 18}, {18, 36}}},
      {"trailing line feed gives an empty last line", "ab\n", 30, false, {{0, 2}, {3, 3}}},
      {"line feeds end lines", "a\n\nb", 30, false, {{0, 1}, {2, 2}, {3, 4}}},
      {"marker blanks never break", "1. ab", 20, false, {{0, 4}, {4, 5}}},
      {"bullet marker stays with its word", "\u2022 aa", 10, false, {{0, 4}, {4, 5}, {5, 6}}},
      {"leading spaces of a paragraph stay", "  aa", 100, false, {{0, 4}}},
      {"editing wraps the same", "aaaa bbbb", 30, true, {{0, 5}, {5, 9}}},
  };
  for (const auto& c : cases) {
    const auto lines = wrap_text_lines(c.text, c.width, 10.0f, "roboto", {}, font, &emoji, c.editing);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& line : lines) {
      ranges.emplace_back(line.start, line.end);
      EXPECT_EQ(line.text, c.text.substr(line.start, line.end - line.start)) << c.name;
    }
    EXPECT_EQ(ranges, c.lines) << c.name;
  }
}

}  // namespace
