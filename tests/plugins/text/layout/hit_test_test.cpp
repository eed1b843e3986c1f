/*
 * Checks how points become caret positions and words, and how positions become caret and selection
 * rectangles, on lines laid out with the synthetic font. At size 10 its letters are 6 wide, a
 * blank is 3 and lines are 12 apart, so expected coordinates can be worked out by hand. Positions
 * are byte offsets with a flag that separates the end of one stretch from the start of the next.
 * One test runs layout through a world and reads the stored component back. The final tests use
 * the real Roboto font for wrapping and fitting.
 */
#include <gtest/gtest.h>

#include "fonts/roboto_font.hpp"
#include "layout_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/layout/hit_test.hpp"
#include "quillmere/plugins/text/layout/line_breaking.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::plain_box;
using kavelo::testing::SyntheticFont;
namespace core_text = quillmere::core::text;

// Returns a copy of the lines, so they outlive the local box. The layout result is not tested
// here; the synthetic font has to be ready, or there would be no layout to read.
std::vector<TextLine> lines_of(const std::string& plain, float width = 100.0f) {
  SyntheticFont font;
  TextBoxContent content = plain_box(plain, width);
  layout_text_content(content, font, nullptr, std::nullopt);
  return content.layout->lines;
}

TEST(CaretIndexAtPoint, Table) {
  // The cases hold pointers to these vectors, so both must live until the loop ends.
  const auto two_lines = lines_of("ab\ncd");
  const auto list = lines_of("\u2022 ab");
  // In the first text x 7 is closer to the boundary at 6 than to the one at 12, which gives byte
  // 1. The first caret band spans -3 to 9, so y 9.5 belongs to the second line, whose first byte
  // is 3 because the line feed takes one. The bullet is three bytes in UTF-8 and its blank one
  // more, hence 4 for points on the marker.
  struct Case {
    const char* name;
    const std::vector<TextLine>* lines;
    float x, y;
    TextPosition expected;
  } cases[] = {
      {"left half of a glyph", &two_lines, 2.0f, 5.0f, {0, true}},
      {"right half goes after it", &two_lines, 7.0f, 5.0f, {1, true}},
      {"line end is upstream", &two_lines, 90.0f, 5.0f, {2, false}},
      {"below the first band is the second line", &two_lines, 1.0f, 9.5f, {3, true}},
      {"below every line is the last", &two_lines, 1.0f, 500.0f, {3, true}},
      {"left of a marker lands after it", &list, 0.0f, 5.0f, {4, true}},
      {"inside the marker lands after it", &list, 5.0f, 5.0f, {4, true}},
      {"past the marker picks glyphs", &list, 15.0f, 5.0f, {5, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(caret_index_at_point(*c.lines, c.x, c.y), c.expected) << c.name;
  EXPECT_EQ(caret_index_at_point({}, 5.0f, 5.0f), (TextPosition{0, true}));
}

TEST(CaretIndexAtPoint, MarkersPastItemNineHundredNinetyNine) {
  const auto lines = lines_of("1000. ab");
  ASSERT_TRUE(lines[0].has_marker);
  // Four digits, the dot and the blank make six bytes, so the marker's length must not be assumed
  // to stop at three digits.
  EXPECT_EQ(lines[0].marker_end, 6u);
  EXPECT_EQ(caret_index_at_point(lines, 7.0f, 5.0f), (TextPosition{6, true}));
}

TEST(SelectWordAtPoint, SelectsBytesBetweenBlanks) {
  const std::string text = "hello big\tworld";
  const auto lines = lines_of(text, 1000.0f);
  // "big" spans x 33 .. 51 (hello 30, blank 3).
  EXPECT_EQ(select_word_at_point(lines, text, 40.0f, 5.0f),
            (Selection{TextPosition{6, true}, TextPosition{9, false}}));
  EXPECT_EQ(select_word_at_point(lines, text, 1.0f, 5.0f),
            (Selection{TextPosition{0, true}, TextPosition{5, false}}));
  // A point beyond the end of the line selects the last word. The tab at byte 9 separates words
  // just as the blank does, so this one runs from 10 to 15.
  EXPECT_EQ(select_word_at_point(lines, text, 900.0f, 5.0f),
            (Selection{TextPosition{10, true}, TextPosition{15, false}}));
}

TEST(CaretRect, FromTheCaretBandOfItsLine) {
  const auto lines = lines_of("ab\ncd");
  // The baseline at 8 less the ascent part of 11 gives the top, -3, and the height is 11 + 1. The
  // second line lies 12 lower. With no lines, the caret stands at the origin with a height of 20
  // and the width asked for.
  EXPECT_EQ(caret_rect({1, true}, lines, 2.0f), (CaretRect{6.0f, -3.0f, 2.0f, 12.0f}));
  EXPECT_EQ(caret_rect({4, true}, lines, 2.0f), (CaretRect{6.0f, 9.0f, 2.0f, 12.0f}));
  EXPECT_EQ(caret_rect({0, true}, {}, 1.3f), (CaretRect{0.0f, 0.0f, 1.3f, 20.0f}));
}

TEST(SelectionRects, OnePerOverlappedLine) {
  const auto lines = lines_of("ab\ncd");
  // The two ends differ just in their flag, not in their byte, so the selection is empty.
  EXPECT_TRUE(selection_rects({1, true}, {1, false}, lines).empty());
  // The ends are given in reverse and must be put in order first. Bytes 1 to 4 cover "b" on the
  // first line, x 6 to 12, and "c" on the second, x 0 to 6.
  const auto rects = selection_rects({4, true}, {1, true}, lines);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (CaretRect{6.0f, -3.0f, 6.0f, 12.0f}));
  EXPECT_EQ(rects[1], (CaretRect{0.0f, 9.0f, 6.0f, 12.0f}));
}

TEST(LayoutTextInWorld, WritesTheBoxBackAndUsesItsBoundsAndTheEmojiResource) {
  SyntheticFont font;
  quillmere::core::WorldContext world;
  const auto entity = world.spawn();
  TextBoxContent content = plain_box("a\U0001F600b");
  content.is_editing = true;
  // The expected caret is byte 5: one byte for the "a" and four for the emoji in UTF-8.
  content.pending_click = core_text::TextPoint{3.0f, 5.0f};
  ASSERT_TRUE(core_text::insert_text_box_content(world, entity, content));
  ASSERT_TRUE(world.insert_component(entity, quillmere::core::BoundingBox{{10.0f, 0.0f}, {110.0f, 20.0f}}));
  world.insert_resource(EmojiAtlasGlyphNames({"1f600"}));
  TextLayoutProducts products;
  ASSERT_TRUE(layout_text(entity, world, font, content, &products));
  EXPECT_EQ(products.emoji.size(), 1u);
  const auto stored = core_text::text_box_content(world, entity);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->layout.has_value());
  EXPECT_FALSE(stored->layout_dirty);
  // The point moves by the bounds' minimum corner: x 13 lies past the middle of the emoji (6 .. 16), where
  // x 3 would have stood before it.
  EXPECT_EQ(stored->focus, (core_text::TextPosition{5, true}));
}

TEST(RobotoLayout, WrapsWhereThePlainSumOfAdvancesSays) {
  const kavelo::testing::RobotoFont roboto(KAVELO_ASSET_BASE_DIR);
  ASSERT_TRUE(roboto.error.empty()) << roboto.error;
  const SdfAtlas& atlas = *roboto.sdf_atlas_for("roboto", FontStyle::Regular);
  const float size = 16.0f;
  const float scale = size / atlas.cap_height * roboto.atlas_metric_ratio("roboto", false, false);
  // Adds up bare advances without kerning. Blanks take the atlas's separate space advance, and
  // at() throws if the atlas lacks a letter.
  const auto advance_sum = [&](std::u32string_view text) {
    float sum = 0.0f;
    for (char32_t c : text) sum += (c == U' ' ? atlas.space_advance : atlas.chars.at(c).advance_x) * atlas.aspect;
    return scale * sum;
  };
  const std::string text = "\u041F\u0440\u0438\u0432\u0435\u0442, World";
  const float upper = advance_sum(U"\u041F\u0440\u0438\u0432\u0435\u0442, ");
  const float with_next = advance_sum(U"\u041F\u0440\u0438\u0432\u0435\u0442, W");
  // Makes sure that the wrap width, one unit below with_next, still leaves more than a unit of
  // room after the blank. Rounding then cannot decide where the line breaks.
  ASSERT_LT(upper + 1.0f, with_next - 1.0f);
  const auto wrapped = wrap_text_lines(text, with_next - 1.0f, size, "roboto", {}, roboto, nullptr, false);
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].text, "\u041F\u0440\u0438\u0432\u0435\u0442, ");
  EXPECT_EQ(wrapped[1].text, "World");
  // A width equal to the full sum must count as fitting, so the comparison in wrapping cannot be
  // strict.
  const auto one_line = wrap_text_lines(text, advance_sum(U"\u041F\u0440\u0438\u0432\u0435\u0442, World"), size,
                                        "roboto", {}, roboto, nullptr, false);
  EXPECT_EQ(one_line.size(), 1u);
}

// A stack's title in the real font: auto-fit picks the largest size whose line fits the title's width (the
// fit allows half a pixel of rounding), and the line at that size is drawn whole, not cut with "...".
TEST(RobotoLayout, AFittedSingleLineIsDrawnWhole) {
  kavelo::testing::RobotoFont roboto(KAVELO_ASSET_BASE_DIR);
  ASSERT_TRUE(roboto.error.empty()) << roboto.error;
  core_text::TextBoxContent content(176.0f);
  content.blocks = core_text::blocks_from_plain_text("Sticky stack");
  content.font_size = content.effective_font_size = 29.92f;
  content.font_id = "roboto";
  content.padding = 0.0f;
  content.auto_fit = core_text::AutoFit::ShrinkToFit;
  content.height = 48.576f;
  content.min_font_size = 12.0f;
  content.max_font_size = 72.0f;
  content.overflow_clip = true;
  content.single_line = content.single_line_fit = true;
  const auto products = layout_text_content(content, roboto, nullptr, std::nullopt);
  ASSERT_TRUE(products.has_value());
  // The title may be split into several runs, so their texts are joined; dots in a run would make
  // the comparison fail.
  std::string shown;
  for (const auto& run : products->runs) shown += run.text;
  EXPECT_EQ(shown, "Sticky stack") << "at " << content.effective_font_size;
  EXPECT_GE(content.effective_font_size, 12.0f);
}

}  // namespace
