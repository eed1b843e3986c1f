// A character the text's font lacks is measured and drawn in the first fallback font that has it: layout
// splits it into a run of that font, and the run's width is the width layout gave its graphemes.

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "layout_fixture.hpp"
#include "quillmere/plugins/text/layout/text_measure.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::plain_box;
using kavelo::testing::SyntheticFont;
using ::testing::ElementsAre;
using ::testing::FieldsAre;

SdfAtlas symbol_atlas(std::initializer_list<std::pair<char32_t, float>> glyphs) {
  SdfAtlas atlas;
  atlas.cap_height = 10.0f;
  atlas.ascent = 8.0f;
  atlas.descent = 2.0f;
  atlas.aspect = 1.0f;
  atlas.space_advance = 3.0f;
  for (const auto& [c, advance] : glyphs) atlas.chars[c] = SdfGlyph{{}, static_cast<std::uint32_t>(c), 0.0f, advance, 0};
  return atlas;
}

// The synthetic text font under any id, and two fallback fonts: "symbols" with the star (advance 11) and
// "pictures" with the star (advance 5) and the grinning face (advance 13).
class FallbackFonts final : public SyntheticFont {
 public:
  FallbackFonts() {
    symbols_ = symbol_atlas({{U'\u2605', 11.0f}});
    pictures_ = symbol_atlas({{U'\u2605', 5.0f}, {U'\U0001F600', 13.0f}});
  }
  bool font_ready(std::string_view id) const override { return !unready.contains(std::string(id)); }
  std::span<const std::string> fallback_fonts() const override { return fallbacks; }
  const SdfAtlas* sdf_atlas_for(std::string_view id, FontStyle style) const override {
    if (id == "symbols") return &symbols_;
    if (id == "pictures") return &pictures_;
    return SyntheticFont::sdf_atlas_for(id, style);
  }

  std::set<std::string> unready;
  std::vector<std::string> fallbacks{"symbols", "pictures"};

 private:
  SdfAtlas symbols_;
  SdfAtlas pictures_;
};

std::vector<std::tuple<std::string, std::string, float, float>> drawn_runs(const TextLayoutProducts& products) {
  std::vector<std::tuple<std::string, std::string, float, float>> runs;
  for (const TextRun& run : products.runs) runs.emplace_back(run.text, run.font_id, run.x, run.width);
  return runs;
}

TEST(FontFallback, MissingCharactersBecomeRunsOfTheFirstFallbackThatHasThem) {
  FallbackFonts fonts;
  TextBoxContent content = plain_box("a\u2605\U0001F600b c");
  auto products = layout_text_content(content, fonts, nullptr, std::nullopt);
  ASSERT_TRUE(products.has_value());
  EXPECT_THAT(drawn_runs(*products), ElementsAre(FieldsAre("a", "roboto", 0.0f, 6.0f),
                                              FieldsAre("\u2605", "symbols", 6.0f, 11.0f),
                                              FieldsAre("\U0001F600", "pictures", 17.0f, 13.0f),
                                              FieldsAre("b c", "roboto", 30.0f, 15.0f)));
  // Caret and hit testing read the same widths as drawing.
  const auto& glyphs = content.layout->lines.at(0).glyphs;
  ASSERT_EQ(glyphs.size(), 6u);
  EXPECT_FLOAT_EQ(glyphs[1].advance, 11.0f);
  EXPECT_FLOAT_EQ(glyphs[2].advance, 13.0f);
  EXPECT_FLOAT_EQ(glyphs[3].x, 30.0f);
  EXPECT_TRUE(fonts.requests.empty());
}

TEST(FontFallback, ACharacterNoFontHasStaysInItsRunAndTakesNoWidth) {
  FallbackFonts fonts;
  TextBoxContent content = plain_box("a\u2603b");
  auto products = layout_text_content(content, fonts, nullptr, std::nullopt);
  ASSERT_TRUE(products.has_value());
  EXPECT_THAT(drawn_runs(*products), ElementsAre(FieldsAre("a\u2603b", "roboto", 0.0f, 12.0f)));
}

TEST(FontFallback, AFallbackNotReadyIsAskedForAndTheBoxWaitsForIt) {
  FallbackFonts fonts;
  fonts.unready = {"pictures"};
  // The star is in the first fallback: nothing waits for the second.
  TextBoxContent star = plain_box("a\u2605");
  ASSERT_TRUE(layout_text_content(star, fonts, nullptr, std::nullopt).has_value());
  EXPECT_TRUE(fonts.requests.empty());

  TextBoxContent face = plain_box("a\U0001F600");
  EXPECT_FALSE(layout_text_content(face, fonts, nullptr, std::nullopt).has_value());
  EXPECT_THAT(fonts.requests, ElementsAre("pictures"));
  EXPECT_FALSE(face.layout.has_value());

  fonts.unready.clear();
  auto products = layout_text_content(face, fonts, nullptr, std::nullopt);
  ASSERT_TRUE(products.has_value());
  EXPECT_THAT(drawn_runs(*products), ElementsAre(FieldsAre("a", "roboto", 0.0f, 6.0f),
                                              FieldsAre("\U0001F600", "pictures", 6.0f, 13.0f)));
}

TEST(FontFallback, AFallbackWithoutAnAtlasIsPassedOver) {
  FallbackFonts fonts;
  fonts.fallbacks = {"failed", "pictures"};  // listed but its loads failed: it has no atlas of its own
  TextBoxContent content = plain_box("\u2605");
  auto products = layout_text_content(content, fonts, nullptr, std::nullopt);
  ASSERT_TRUE(products.has_value());
  EXPECT_THAT(drawn_runs(*products), ElementsAre(FieldsAre("\u2605", "pictures", 0.0f, 5.0f)));
}

TEST(FontFallback, ACutSingleLineDrawsItsDotsInTheTextsOwnFont) {
  FallbackFonts fonts;
  TextBoxContent content = plain_box("a\u2605\u2605\u2605\u2605", 40.0f);
  content.single_line = true;
  auto products = layout_text_content(content, fonts, nullptr, std::nullopt);
  ASSERT_TRUE(products.has_value());
  // The dots take 3 x 2; of the stars (11 each) two fit within 40 - 6 after the "a".
  EXPECT_THAT(drawn_runs(*products), ElementsAre(FieldsAre("a", "roboto", 0.0f, 6.0f),
                                                 FieldsAre("\u2605\u2605", "symbols", 6.0f, 22.0f),
                                                 FieldsAre("...", "roboto", 28.0f, 6.0f)));
}

TEST(FontFallback, MeasuringAGraphemeUsesTheFallbackToo) {
  FallbackFonts fonts;
  EXPECT_FLOAT_EQ(measure_grapheme("\u2605", 20.0f, "roboto", false, false, fonts, nullptr), 22.0f);
  EXPECT_FLOAT_EQ(measure_grapheme("a", 20.0f, "roboto", false, false, fonts, nullptr), 12.0f);
}

}  // namespace
