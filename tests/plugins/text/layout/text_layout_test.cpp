/*
 * Lays out small boxes and checks both results of a layout: the state written back into the box,
 * such as lines, font size, height, scroll offset and caret, and the products returned for
 * drawing, such as runs, emoji, highlights and decorations. The synthetic font has simple metrics
 * at size 10: letters 6 wide, bold ones 7, blanks 3, ascent 8, descent 2 and a line advance of 12.
 * Expected values are sums of these. Several tests lay out the same box repeatedly, because scroll
 * position, previous font size and caret style carry over from one layout to the next.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "layout_fixture.hpp"
#include "quillmere/plugins/text/layout/auto_fit.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::box;
using kavelo::testing::plain_box;
using kavelo::testing::SyntheticFont;
namespace core_text = quillmere::core::text;

// Uses EXPECT because ASSERT cannot return from a function with a result. A failed layout is
// recorded and the caller goes on with empty products.
TextLayoutProducts lay_out(TextBoxContent& content, FontSource& font, const EmojiMap* emoji = nullptr) {
  auto products = layout_text_content(content, font, emoji, std::nullopt);
  EXPECT_TRUE(products.has_value());
  return products.value_or(TextLayoutProducts{});
}

TEST(LayoutText, UnreadyFontRequestsItOnceAndChangesNothing) {
  SyntheticFont font;
  font.ready = false;
  TextBoxContent content = plain_box("abc");
  const TextBoxContent before = content;
  EXPECT_FALSE(layout_text_content(content, font, nullptr, std::nullopt).has_value());
  EXPECT_EQ(font.requests, std::vector<std::string>{"roboto"});
  EXPECT_FALSE(content.layout.has_value());
  // The box stays dirty, so a later layout still has work to do once the font has arrived.
  EXPECT_TRUE(content.layout_dirty);
  EXPECT_EQ(content.effective_font_size, before.effective_font_size);
}

TEST(LayoutText, EmptyBoxHasOneEmptyLine) {
  SyntheticFont font;
  TextBoxContent content = plain_box("");
  content.padding = 4.0f;
  content.alignment = core_text::TextAlign::Center;
  lay_out(content, font);
  ASSERT_EQ(content.layout->lines.size(), 1u);
  const auto& line = content.layout->lines[0];
  EXPECT_FLOAT_EQ(line.baseline, 4.0f + 8.0f);
  // The padding leaves 100 - 8 = 92, and an empty line is centred at half of that, 46, from the
  // left padding.
  EXPECT_FLOAT_EQ(line.x, 4.0f + 46.0f);
  // Even without text the line counts its ascent and descent, 8 + 2, plus the padding above and
  // below.
  EXPECT_FLOAT_EQ(content.layout->content_height, 18.0f);
  EXPECT_FALSE(content.layout_dirty);
}

TEST(LayoutText, LinesHaveBaselinesCaretBandsAndAlignment) {
  SyntheticFont font;
  // Inside the padding 31 units remain. "aaaa " takes 27 and the next word would reach 51, so it
  // moves to a second line; the line feed starts the third.
  TextBoxContent content = plain_box("aaaa bbbb\ncc", 35.0f);
  content.padding = 2.0f;
  content.alignment = core_text::TextAlign::Right;
  lay_out(content, font);
  const auto& lines = content.layout->lines;
  ASSERT_EQ(lines.size(), 3u);
  // Size 10, line height 1.2: advance 12, ascent part (10 + 12) / 2, baseline ascent 8 below the top.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(lines[i].baseline, 2.0f + 8.0f + 12.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(lines[i].ascent_part, 11.0f);
    EXPECT_FLOAT_EQ(lines[i].descent_part, 1.0f);
  }
  EXPECT_FLOAT_EQ(lines[0].full_width, 27.0f);
  EXPECT_FLOAT_EQ(lines[0].trimmed_width, 24.0f);
  EXPECT_FLOAT_EQ(lines[0].x, 2.0f + (31.0f - 24.0f));  // the trailing blank hangs past the edge
  EXPECT_FLOAT_EQ(lines[2].x, 2.0f + (31.0f - 12.0f));
  EXPECT_EQ(lines[1].start, 5u);
  // The end excludes the line feed at byte 9.
  EXPECT_EQ(lines[1].end, 9u);
  // Content height: the advances of all lines but the last, then ascent + descent of the last.
  EXPECT_FLOAT_EQ(content.layout->content_height, 4.0f + 24.0f + 10.0f);
  EXPECT_FLOAT_EQ(content.layout->layout_width, 31.0f);
}

TEST(LayoutText, RunsSplitAtStyleChangesAndBeforeEmoji) {
  SyntheticFont font;
  const EmojiMap emoji({"1f600"});
  core_text::SpanStyle marked;
  marked.bg_color = core_text::Color{1.0f, 1.0f, 0.0f, 1.0f};
  // The pieces lie end to end: "ab" from 0 to 12, the bold "cd" to 26, the emoji to 36 and "e"
  // after it. The emoji goes to its own list, so there are three runs and not four.
  TextBoxContent content = box({core_text::TextSpan::plain("ab"), core_text::TextSpan::with_style("cd", kavelo::testing::bold()),
                                core_text::TextSpan::with_style("\U0001F600e", marked)});
  const auto products = lay_out(content, font, &emoji);
  ASSERT_EQ(products.runs.size(), 3u);
  EXPECT_EQ(products.runs[0].text, "ab");
  EXPECT_FLOAT_EQ(products.runs[0].width, 12.0f);
  EXPECT_EQ(products.runs[1].text, "cd");
  EXPECT_FLOAT_EQ(products.runs[1].x, 12.0f);
  EXPECT_FLOAT_EQ(products.runs[1].width, 14.0f);
  EXPECT_EQ(products.runs[2].text, "e");
  EXPECT_FLOAT_EQ(products.runs[2].x, 36.0f);
  // A background colour does not affect the colour of the text, which is still the box's own.
  EXPECT_EQ(products.runs[2].color, content.color);
  ASSERT_EQ(products.emoji.size(), 1u);
  EXPECT_EQ(products.emoji[0].glyph_name, "1f600");
  EXPECT_FLOAT_EQ(products.emoji[0].center_x, 31.0f);
  EXPECT_FLOAT_EQ(products.emoji[0].center_y, 8.0f - 3.5f);
  // One highlight behind the emoji, one behind the run after it; top clamped at 0, one line advance tall.
  ASSERT_EQ(products.highlights.size(), 2u);
  EXPECT_FLOAT_EQ(products.highlights[0].x, 26.0f);
  EXPECT_FLOAT_EQ(products.highlights[0].width, 10.0f);
  EXPECT_FLOAT_EQ(products.highlights[0].y, 0.0f);
  EXPECT_FLOAT_EQ(products.highlights[0].height, 12.0f);
  EXPECT_EQ(content.highlights.size(), 2u);
  // The emoji counts as one glyph of the line although it belongs to no run, so caret movement can
  // stop on either side of it.
  ASSERT_EQ(content.layout->lines[0].glyphs.size(), 6u);
  EXPECT_FLOAT_EQ(content.layout->lines[0].glyphs[5].x, 36.0f);
}

TEST(LayoutText, RunWidthCountsKerningBetweenItsGraphemes) {
  SyntheticFont font;
  TextBoxContent content = plain_box("AV");
  const auto products = lay_out(content, font);
  ASSERT_EQ(products.runs.size(), 1u);
  // The pair is kerned by -2 in the drawn run, while the line's full width remains the plain sum
  // of advances, 6 + 6.
  EXPECT_FLOAT_EQ(products.runs[0].width, 10.0f);
  EXPECT_FLOAT_EQ(content.layout->lines[0].full_width, 12.0f);
}

TEST(LayoutText, DecorationsAtThreeSizes) {
  // The sizes fall on both sides of the clamp in the thickness factor: 10 gives 1.35, 30 gives
  // about 1.88 and 60 gives the upper end, 2.48.
  for (float size : {10.0f, 30.0f, 60.0f}) {
    SyntheticFont font;
    core_text::SpanStyle style;
    style.underline = style.strikethrough = style.error = true;
    style.font_size = size;
    TextBoxContent content = box({core_text::TextSpan::with_style("ab", style)}, 1000.0f);
    const auto products = lay_out(content, font);
    ASSERT_EQ(products.decorations.size(), 3u) << size;
    const float scale = size / 10.0f;
    const float baseline = 8.0f * scale;
    const float factor = 1.35f + 1.13f * std::clamp((size - 14.0f) / 34.0f, 0.0f, 1.0f);
    // At size 10 the underline would be 0.5 x 1.35 = 0.675 thick, so the minimum of 0.75 applies.
    const float minimum = size < 20.0f ? 0.75f : 1.0f;
    const auto& underline = products.decorations[0];
    // At size 10 both lower limits apply, and the line lies at 8 + 1 + 0.5 = 9.5.
    EXPECT_FLOAT_EQ(underline.y, baseline + std::max(2.0f * scale * 0.2f, 1.0f) + std::max(size * 0.015f, 0.5f));
    EXPECT_FLOAT_EQ(underline.thickness, std::max(scale * 0.5f * factor, minimum)) << size;
    EXPECT_FLOAT_EQ(underline.x1 - underline.x0, 12.0f * scale);
    const auto& strike = products.decorations[1];
    EXPECT_FLOAT_EQ(strike.y, baseline + 2.0f * scale * 0.58f - 8.0f * scale * 0.44f - std::max(size * 0.016f, 0.6f));
    EXPECT_FLOAT_EQ(strike.thickness, std::max(size * 0.055f * factor, minimum)) << size;
    const auto& error = products.decorations[2];
    EXPECT_EQ(error.pattern, DecorationPattern::Wavy);
    EXPECT_FLOAT_EQ(error.y, baseline + 2.0f);
    // At size 10 the product is 0.55 and is raised to 1; at size 30 it is 1.65 and is used as it
    // is.
    EXPECT_FLOAT_EQ(error.thickness, std::max(size * 0.055f, 1.0f));
    EXPECT_EQ(error.color, (core_text::Color{1.0f, 0.0f, 0.0f, 1.0f}));
  }
}

TEST(FindFittingSize, ShortcutsAndBisection) {
  // If the predicate accepts every size, the first argument comes back as the result. If it
  // rejects every size, found is false and the size is still 50, so a caller has to look at found
  // before using it.
  EXPECT_EQ(find_fitting_size(50.0f, [](float, float) { return true; }, 8.0f, 100.0f), (FitResult{true, 50.0f}));
  EXPECT_EQ(find_fitting_size(50.0f, [](float, float) { return false; }, 8.0f, 100.0f), (FitResult{false, 50.0f}));
  int probes = 0;
  const auto result = find_fitting_size(
      500.0f,
      [&](float size, float) {
        ++probes;
        // The predicate changes its answer once, at 37.3, as bisection requires. Halving the range
        // from 8 to 100 eight times leaves about 0.36, under the half unit allowed below, so the
        // probe limit has room to spare.
        return size <= 37.3f;
      },
      8.0f, 100.0f);
  EXPECT_TRUE(result.found);
  EXPECT_LE(result.size, 37.3f);
  EXPECT_GT(result.size, 37.3f - 0.5f);
  EXPECT_LE(probes, 2 + 20);
}

TEST(AutoFit, FitsHeightAndWidth) {
  SyntheticFont font;
  // The limits come from the metrics. One line is as tall as its size, so a height of 50 gives
  // about 50. "aaaa" is 2.4 times the size wide, so 60 gives 25, and the word is not broken to
  // allow more. In a single line the feed counts as a blank: "ab cd" is 2.7 times the size, so 100
  // gives about 37. When nothing fits, the minimum is used, but a minimum above the maximum gives
  // way to it.
  struct Case {
    const char* name;
    std::string text;
    float width, height, min, max;
    bool single_line;
    float low, high;
  } cases[] = {
      {"height bound", "a", 1000, 50, 8, 500, false, 49.5f, 50.0f},
      {"word width bound", "aaaa", 60, 1000, 8, 500, false, 24.6f, 25.1f},
      {"above max uses max", "a", 1000, 1000, 8, 20, false, 20.0f, 20.0f},
      {"below min uses min", "aaaaaaaaaaaaaaaaaaaa", 10, 10, 8, 500, false, 8.0f, 8.0f},
      {"min above max gives max", "aaaaaaaaaaaaaaaaaaaa", 10, 10, 40, 20, false, 20.0f, 20.0f},
      {"single line fit", "ab\ncd", 100, 1000, 8, 500, true, 36.7f, 37.2f},
      {"empty text fits the height", "", 100, 40, 8, 500, false, 40.0f, 40.0f},
  };
  for (const auto& c : cases) {
    TextBoxContent content = plain_box(c.text, c.width);
    content.auto_fit = core_text::AutoFit::ShrinkToFit;
    content.height = c.height;
    content.min_font_size = c.min;
    content.max_font_size = c.max;
    content.single_line = content.single_line_fit = c.single_line;
    lay_out(content, font);
    EXPECT_GE(content.effective_font_size, c.low) << c.name;
    EXPECT_LE(content.effective_font_size, c.high) << c.name;
    EXPECT_FALSE(content.auto_fit_wrap_width.has_value()) << c.name;
  }
}

TEST(AutoFit, StickyNoteKeepsItsSizeWhileTheTextFitsAtTheRetryWidth) {
  SyntheticFont font;
  const auto fitted = [&](float previous) {
    TextBoxContent content = plain_box("a a a", 1000.0f);
    content.auto_fit = core_text::AutoFit::ShrinkToFit;
    content.sticky_fit = true;
    content.height = 50.0f;
    // Stands for the size that an earlier layout left in the box; 0 means there is none to keep.
    content.effective_font_size = previous;
    lay_out(content, font);
    return content.effective_font_size;
  };
  const float bisected = fitted(0.0f);
  // The search ends slightly below the exact limit of 50. This gap is what lets the next checks
  // tell a kept size from a newly searched one.
  EXPECT_LT(bisected, 50.0f);
  EXPECT_FLOAT_EQ(fitted(50.0f), 50.0f);      // still fits: kept exactly
  EXPECT_FLOAT_EQ(fitted(50.5f), bisected);   // no longer fits: the new fit
}

TEST(SingleLine, EllipsisCutDropsLaterRunsAndClipsHighlights) {
  SyntheticFont font;
  core_text::SpanStyle marked;
  marked.bg_color = core_text::Color{1.0f, 1.0f, 0.0f, 1.0f};
  core_text::SpanStyle marked_bold = marked;
  marked_bold.bold = true;
  // The first run is 60 wide and already passes the box, so the bold run and its highlight lie
  // wholly beyond the cut and vanish.
  TextBoxContent content = box({core_text::TextSpan::with_style("aaaaaaaaaa", marked),
                                core_text::TextSpan::with_style("bb", marked_bold)},
                               50.0f);
  content.single_line = true;
  const auto products = lay_out(content, font);
  // Ellipsis 3 x 2; the first run keeps 7 letters (42) within 50 - 6.
  ASSERT_EQ(products.runs.size(), 1u);
  EXPECT_EQ(products.runs[0].text, "aaaaaaa...");
  EXPECT_FLOAT_EQ(products.runs[0].width, 48.0f);
  ASSERT_EQ(products.highlights.size(), 1u);
  // The highlight covers the seven letters and the dots, 42 + 6, not the original 60.
  EXPECT_FLOAT_EQ(products.highlights[0].width, 48.0f);
}

TEST(SingleLine, LineFeedsBecomeBlanksAndNothingIsCutWhileEditing) {
  SyntheticFont font;
  // With the feed turned into a blank the line is 24 + 3 + 36 = 63 wide, well over 50, so it would
  // be cut if the box were not being edited.
  TextBoxContent content = plain_box("aaaa\naaaaaa", 50.0f);
  content.single_line = true;
  content.is_editing = true;
  const auto products = lay_out(content, font);
  ASSERT_EQ(content.layout->lines.size(), 1u);
  std::string drawn;
  for (const auto& run : products.runs) drawn += run.text;
  EXPECT_EQ(drawn, "aaaa aaaaaa");
}

TEST(BoxHeight, GrowsWithItsTextUnlessClipped) {
  SyntheticFont font;
  TextBoxContent grows = plain_box("a\nb\nc");
  grows.height = 10.0f;
  lay_out(grows, font);
  // Two line advances and the last line's ascent and descent: 24 + 10. The new height is written
  // back into the box.
  EXPECT_FLOAT_EQ(*grows.height, 34.0f);
  TextBoxContent clipped = plain_box("a\nb\nc");
  clipped.height = 10.0f;
  clipped.overflow_clip = true;
  const auto products = lay_out(clipped, font);
  EXPECT_FLOAT_EQ(*clipped.height, 10.0f);
  EXPECT_FLOAT_EQ(products.box_height, 10.0f);
}

TEST(VerticalAlign, OffsetsByTheFreeHeight) {
  SyntheticFont font;
  for (auto [align, dy] : {std::pair{core_text::VerticalAlign::Top, 0.0f},
                           std::pair{core_text::VerticalAlign::Center, 20.0f},
                           std::pair{core_text::VerticalAlign::Bottom, 40.0f}}) {
    // A single line is 10 tall, which leaves 40 free: half of it above for Center, the whole of it
    // for Bottom.
    TextBoxContent content = plain_box("a");
    content.height = 50.0f;
    content.vertical_align = align;
    EXPECT_FLOAT_EQ(lay_out(content, font).dy, dy);
  }
}

TEST(OverflowClip, KeepsTheCaretVisibleWhileEditing) {
  SyntheticFont font;
  TextBoxContent content = plain_box("a\nb\nc\nd\ne");
  content.height = 30.0f;
  content.overflow_clip = true;
  content.is_editing = true;
  // Byte 9 is the end of the text, after "e" on the fifth line.
  content.anchor = content.focus = core_text::TextPosition{9, true};
  const auto products = lay_out(content, font);
  // Last caret band: baseline 8 + 48, from 45 to 57; the view is 30 tall.
  EXPECT_FLOAT_EQ(content.scroll_y, 27.0f);
  EXPECT_FLOAT_EQ(products.dy, -27.0f);
  // The box keeps its scroll of 27, so this layout has to move back up. The first caret band
  // starts at -3, but the offset stops at 0.
  content.focus = content.anchor = core_text::TextPosition{0, true};
  lay_out(content, font);
  EXPECT_FLOAT_EQ(content.scroll_y, 0.0f);
}

TEST(OverflowClip, ScrollsByWholeLinesOtherwise) {
  SyntheticFont font;
  // The whole lines apply to the upper limit: 28 / 12 rounds up to 3, giving 36. An offset within
  // the limits, such as 5, is kept and not snapped to a line.
  for (auto [asked, kept] : {std::pair{5.0f, 5.0f}, std::pair{100.0f, 36.0f}, std::pair{-3.0f, 0.0f}}) {
    TextBoxContent content = plain_box("a\nb\nc\nd\ne");
    content.height = 30.0f;
    content.overflow_clip = true;
    content.scroll_y = asked;
    lay_out(content, font);
    // Overflow 58 - 30 = 28 becomes three whole lines of 12.
    EXPECT_FLOAT_EQ(content.scroll_y, kept) << asked;
  }
}

TEST(LayoutText, PendingClickBecomesTheCaretAndCaretStyleIsReported) {
  SyntheticFont font;
  TextBoxContent content = box({core_text::TextSpan::plain("ab "), core_text::TextSpan::with_style("cd", kavelo::testing::bold())});
  content.is_editing = true;
  // "ab " ends at 15 and the bold "c" reaches 22, so x 16 is in its left half and the caret goes
  // to byte 3. The flag ties it to the text that follows, which is why the reported style is bold.
  content.pending_click = core_text::TextPoint{16.0f, 5.0f};
  auto products = layout_text_content(content, font, nullptr, quillmere::core::Vec2{0.0f, 0.0f});
  ASSERT_TRUE(products);
  EXPECT_EQ(content.focus, (core_text::TextPosition{3, true}));
  // The click is used up, so the next layout does not place the caret again.
  EXPECT_FALSE(content.pending_click.has_value());
  EXPECT_TRUE(products->caret_style_changed);
  EXPECT_TRUE(content.last_caret_style->bold);
  // The word "ab" is selected and the focus is tied to its end, so the caret style returns to
  // plain and is reported as changed. The layout after that has no new input and reports no
  // change.
  content.pending_word_select = core_text::TextPoint{2.0f, 5.0f};
  products = layout_text_content(content, font, nullptr, std::nullopt);
  EXPECT_EQ(content.anchor, (core_text::TextPosition{0, true}));
  EXPECT_EQ(content.focus, (core_text::TextPosition{2, false}));
  EXPECT_TRUE(products->caret_style_changed);
  products = layout_text_content(content, font, nullptr, std::nullopt);
  EXPECT_FALSE(products->caret_style_changed);
}

}  // namespace

namespace {

using namespace quillmere::plugins::text;
namespace core_text = quillmere::core::text;

TEST(RotatedFrame, LaysOutAlongTheHeightWithoutGrowing) {
  kavelo::testing::SyntheticFont font;
  // The quarter turn makes the box height of 40 the line width. "aaaa aaaa" needs 51 and takes two
  // lines, which makes five with the other three. The 58 units they need run along the width of
  // 100, so the height does not have to grow.
  TextBoxContent content = kavelo::testing::plain_box("aaaa aaaa\nb\nc\nd", 100.0f);
  content.height = 40.0f;
  content.text_rotation = 1.5707964f;
  const auto products = layout_text_content(content, font, nullptr, std::nullopt);
  ASSERT_TRUE(products && products->rotated);
  EXPECT_EQ(content.layout->lines.size(), 5u);  // wrapped at the 40 of the box height
  EXPECT_FLOAT_EQ(*content.height, 40.0f);
  EXPECT_FLOAT_EQ(products->box_height, 40.0f);
  // The frame's top-left corner lands on the box's top-right corner.
  const auto corner = to_box_space({0.0f, 0.0f}, content, *products->rotated, products->box_height);
  EXPECT_NEAR(corner.x, 100.0f, 1e-4f);
  EXPECT_NEAR(corner.y, 0.0f, 1e-4f);
  // While editing the box is laid out unrotated.
  content.is_editing = true;
  EXPECT_FALSE(layout_text_content(content, font, nullptr, std::nullopt)->rotated.has_value());
}

}  // namespace

namespace {

// A single line that passes its box by no more than the fit's tolerance is whole; past it, it is cut.
TEST(SingleLine, ALineWithinTheFitToleranceIsNotCut) {
  SyntheticFont font;
  // At 23.6 the line is 0.4 too wide and within the half unit allowed; at 23.4 it is 0.6 too wide
  // and gets the dots.
  for (const auto& [width, cut] : {std::pair{23.6f, false}, std::pair{23.4f, true}}) {
    // "aaaa" is 24 wide at size 10.
    TextBoxContent content = plain_box("aaaa", width);
    content.single_line = true;
    const auto products = lay_out(content, font);
    ASSERT_FALSE(products.runs.empty());
    EXPECT_EQ(products.runs.back().text.ends_with("..."), cut) << width;
  }
}

}  // namespace
