/*
 * Checks how a text's width, ascent and descent are found, and how they become a bounding box. A
 * text's size is either estimated from its byte count or measured from atlases stored in a
 * FontLoader, where a usable SDF atlas is taken before a vector one. The tests fill a fresh loader
 * with small hand-made atlases and compare the result with sums that can be done by hand. An empty
 * result means that no atlas could measure the text.
 */
#include "quillmere/plugins/text_element/geometry/text_bounds.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "plugins/text_element/mini_sdf_atlas.hpp"

#include "plugins/text_element/render/null_renderer.hpp"

namespace {

using namespace quillmere;
using core::text::TextContent;
using plugins::text_element::TextMetrics;
namespace text = quillmere::plugins::text;
using text::FontStyle;

using kavelo::testing::mini_measure_atlas;

// 1000 units per em: at size 20 a unit is 0.02.
text::VectorAtlas bounds_vector() {
  text::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics.ascender = 900.0f;
  atlas.meta.line_metrics.descender = -250.0f;
  // Q has an index but lies past the three advances, so it exercises the bounds check; '~' is not
  // in the index at all.
  atlas.glyph_index = {{U'A', 0}, {U'l', 1}, {U' ', 2}, {U'Q', 7}};
  atlas.advances = {600.0f, 250.0f, 300.0f};
  return atlas;
}

TextContent content(std::string characters, float size = 20.0f) { return TextContent(std::move(characters), size); }

TEST(TextBounds, EstimateCountsUtf8BytesAndBoxPutsTheBaselineAtTheOrigin) {
  // "Жук" is six bytes.
  const TextMetrics estimate = plugins::text_element::estimated_text_metrics(10.0f, std::string("Жук").size());
  // 6 bytes x 0.6 x 10 = 36; counting the three characters would give 18.
  EXPECT_FLOAT_EQ(estimate.width, 36.0f);
  EXPECT_FLOAT_EQ(estimate.ascent, 8.0f);
  EXPECT_FLOAT_EQ(estimate.descent, 3.0f);
  const core::BoundingBox box = plugins::text_element::text_bounds_box(estimate);
  // The y axis points down, so the ascent becomes a negative top and the descent a positive
  // bottom.
  EXPECT_EQ(box, (core::BoundingBox{{0.0f, -8.0f}, {36.0f, 3.0f}}));
}

// The two flags choose which atlases are stored; the expected numbers are for size 20.
struct MeasureCase {
  const char* name;
  std::string text;
  bool sdf;
  bool vector;
  float width;
  float ascent;
  float descent;
};

TEST(TextBounds, MeasurementTable) {
  // The aspect narrows the width but not the heights: 15 x 20 / 10 = 30 up and 5 x 20 / 10 = 10
  // down. Kerning gives 12 + 10 - 2 = 20 for "AV".
  const MeasureCase cases[] = {
      // (12 + 6 + 4) x 0.5 x 20 / 10.
      {"sdf letters around a space", "A l", true, false, 22.0f, 30.0f, 10.0f},
      {"sdf no-break space counts as a space", "A\u00A0l", true, false, 22.0f, 30.0f, 10.0f},
      {"sdf kerning of the pair is added", "AV", true, false, 20.0f, 30.0f, 10.0f},
      {"sdf missing glyph adds nothing", "A~l", true, false, 16.0f, 30.0f, 10.0f},
      {"sdf line feed is one more character", "A\nl", true, false, 16.0f, 30.0f, 10.0f},
      {"sdf multibyte character", "ЖA", true, false, 26.0f, 30.0f, 10.0f},
      // SDF glyphs are drawn at the vector glyphs' height: (10 / 20) x ((900 / 1000) / (15 / 20)) = 0.6.
      {"sdf wins over vector, at the size it is drawn", "A l", true, true, 13.2f, 18.0f, 6.0f},
      // (600 + 300 + 250) x 0.02, a glyph index past the advances and a missing glyph adding 0.
      {"vector advances", "A lQ~", false, true, 23.0f, 18.0f, 5.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new loader for each case, or an atlas stored by an earlier case would still measure.
    text::FontLoader fonts;
    if (c.sdf) fonts.store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
    if (c.vector) fonts.store_vector_atlas("roboto", FontStyle::Regular, bounds_vector());
    const auto measured = plugins::text_element::measure_with_atlas(fonts, content(c.text));
    ASSERT_TRUE(measured.has_value());
    EXPECT_FLOAT_EQ(measured->width, c.width);
    EXPECT_FLOAT_EQ(measured->ascent, c.ascent);
    EXPECT_FLOAT_EQ(measured->descent, c.descent);
  }
}

TEST(TextBounds, OnlyTheExactStyleMeasures) {
  text::FontLoader fonts;
  fonts.store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  TextContent bold = content("A l");
  bold.bold = true;
  // Regular is stored and Bold is asked for: the measure does not fall back to another style.
  EXPECT_FALSE(plugins::text_element::measure_with_atlas(fonts, bold).has_value());
}

TEST(TextBounds, AnUnusableDivisorDoesNotMeasure) {
  // The SDF scale divides by the cap height, so zero, negative, infinite and NaN values must be
  // refused before they reach a box.
  for (float cap : {0.0f, -3.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(cap);
    text::SdfAtlas sdf = mini_measure_atlas();
    sdf.cap_height = cap;
    text::FontLoader fonts;
    fonts.store_sdf_atlas("roboto", FontStyle::Regular, sdf);
    EXPECT_FALSE(plugins::text_element::measure_with_atlas(fonts, content("A l")).has_value());
    // The vector atlas then measures, unless it lacks units per em too.
    text::VectorAtlas vector = bounds_vector();
    fonts.store_vector_atlas("roboto", FontStyle::Regular, vector);
    EXPECT_FLOAT_EQ(plugins::text_element::measure_with_atlas(fonts, content("A l"))->width, 23.0f);
    vector.meta.units_per_em = 0;
    // Storing under the same key replaces the vector atlas, so now neither atlas can measure.
    fonts.store_vector_atlas("roboto", FontStyle::Regular, vector);
    EXPECT_FALSE(plugins::text_element::measure_with_atlas(fonts, content("A l")).has_value());
  }
}

TEST(TextBounds, AnUnlistedFontMeasuresAsTheDefaultFont) {
  text::FontConfig config;
  config.default_font = "roboto";
  config.fonts.push_back(kavelo::testing::regular_only_font("roboto"));
  text::FontLoader fonts(config, "/assets/fonts");
  fonts.store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  const auto measured =
      plugins::text_element::measure_with_atlas(fonts, content("A l").with_font_id("comic-sans-ms"));
  ASSERT_TRUE(measured.has_value());
  // 22 is roboto's own measure, so the unlisted id was resolved through the configuration's
  // default font.
  EXPECT_FLOAT_EQ(measured->width, 22.0f);
}

}  // namespace
