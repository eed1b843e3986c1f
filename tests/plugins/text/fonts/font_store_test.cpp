// The font store's answers to text layout, from tables of stored atlases and load states.

#include "quillmere/plugins/text/fonts/font_loader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/text/fonts/font_scale.hpp"

namespace {

using namespace quillmere::plugins::text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr FontStyle Regular = FontStyle::Regular;
constexpr FontStyle Bold = FontStyle::Bold;
constexpr FontStyle Italic = FontStyle::Italic;
constexpr FontStyle BoldItalic = FontStyle::BoldItalic;

FontInfo font(std::string id, FontVariants variants) {
  return FontInfo{id, id, std::move(variants), true, true};
}

// "roboto" declares all four styles, "plain" only regular, "slanted" regular and italic.
FontLoader configured() {
  FontConfig config;
  config.default_font = "roboto";
  // Variants are given in the order regular, bold, italic, bold italic, and an empty entry means
  // the style is not declared.
  config.fonts = {font("roboto", {"R", "B", "I", "BI"}), font("plain", {"P", {}, {}, {}}),
                  font("slanted", {"S", {}, "SI", {}})};
  return FontLoader(std::move(config), "/assets/fonts");
}

// The fields get values that differ from one another and from the store's defaults, so a metric
// that is swapped or left at its default shows up in a comparison.
SdfAtlas sdf_with_metrics(float cap_height) {
  SdfAtlas atlas;
  atlas.cap_height = cap_height;
  atlas.ascent = 0.9f;
  atlas.descent = 0.25f;
  atlas.underline_position = -0.1f;
  atlas.underline_thickness = 0.05f;
  atlas.strikeout_position = 0.3f;
  atlas.strikeout_thickness = 0.06f;
  atlas.space_advance = 0.27f;
  return atlas;
}

// The vector atlas gets a usable ascender and units per em, 1900 over 2048, so that a metric ratio
// can be worked out for fonts stored this way.
void store_both(FontLoader& store, std::string_view id, FontStyle style, float cap_height = 0.7f) {
  store.store_sdf_atlas(id, style, sdf_with_metrics(cap_height));
  VectorAtlas vector;
  vector.meta.units_per_em = 2048;
  vector.meta.line_metrics.ascender = 1900.0f;
  store.store_vector_atlas(id, style, std::move(vector));
}

TEST(FontStore, InitialStoreListsNothing) {
  FontLoader store;
  EXPECT_EQ(store.config().default_font, "roboto");
  EXPECT_THAT(store.config().fonts, IsEmpty());
  EXPECT_EQ(store.base_path(), "/assets/fonts");
  EXPECT_FALSE(store.has_config());
  EXPECT_FALSE(store.font_ready("roboto"));
  EXPECT_FALSE(store.fonts_loading());
  // Before the configuration nothing maps anywhere: the request is kept as asked, for the drain to drop.
  store.request_font("comic-sans-ms");
  EXPECT_THAT(store.pending_requests(), ElementsAre("comic-sans-ms"));
}

// Pending requests keep the order of first asking and drop repeats. Taking them empties the list,
// and a font that is ready by then is not added again.
TEST(FontStore, RequestsAreKeptOnceAndNotForReadyFonts) {
  FontLoader store = configured();
  store.request_font("roboto");
  store.request_font("roboto");
  store.request_font("plain");
  EXPECT_THAT(store.pending_requests(), ElementsAre("roboto", "plain"));
  EXPECT_THAT(store.take_pending_requests(), ElementsAre("roboto", "plain"));
  EXPECT_THAT(store.pending_requests(), IsEmpty());

  for (FontStyle style : {Regular, Bold, Italic, BoldItalic}) store_both(store, "roboto", style);
  EXPECT_TRUE(store.font_ready("roboto"));
  store.request_font("roboto");
  EXPECT_THAT(store.pending_requests(), IsEmpty());
}

TEST(FontStore, ReadinessNeedsBothAtlasesOfEveryDeclaredStyle) {
  FontLoader store = configured();
  store_both(store, "roboto", Regular);
  store_both(store, "roboto", Bold);
  store_both(store, "roboto", Italic);
  // An empty atlas is enough here: readiness depends on an atlas being stored for the key, not on
  // its contents.
  store.store_sdf_atlas("roboto", BoldItalic, SdfAtlas{});
  EXPECT_FALSE(store.font_ready("roboto"));
  EXPECT_TRUE(store.style_ready("roboto", Bold));
  EXPECT_FALSE(store.style_ready("roboto", BoldItalic));
  store.store_vector_atlas("roboto", BoldItalic, VectorAtlas{});
  EXPECT_TRUE(store.font_ready("roboto"));
}

TEST(FontStore, RegularOnlyFontAnswersEveryStyleWithRegular) {
  FontLoader store = configured();
  // Bold is not declared for this font, so its readiness follows Regular, which is not stored yet.
  EXPECT_FALSE(store.style_ready("plain", Bold));
  store_both(store, "plain", Regular);
  EXPECT_TRUE(store.font_ready("plain"));
  EXPECT_TRUE(store.style_ready("plain", Bold));
  EXPECT_EQ(store.resolve_font_style("plain", true, false), Regular);
  EXPECT_EQ(store.resolve_font_style("plain", true, true), Regular);
}

// A style is used when it is declared and its SDF atlas is stored. Bold italic can fall back to
// Bold or Italic before Regular, as the rows with one of the two loaded show.
TEST(FontStore, StyleResolutionTable) {
  struct Case {
    const char* name;
    std::string font;
    std::vector<FontStyle> sdf_loaded;
    bool bold;
    bool italic;
    FontStyle expected;
  };
  const Case cases[] = {
      {"asked style loaded", "roboto", {Regular, Italic}, false, true, Italic},
      {"bold still loading", "roboto", {Regular}, true, false, Regular},
      {"bold italic with only bold loaded", "roboto", {Regular, Bold}, true, true, Bold},
      {"bold italic with italic loaded", "roboto", {Regular, Italic}, true, true, Italic},
      {"bold italic, italic declared but unloaded", "slanted", {Regular}, true, true, Regular},
      {"bold italic, italic declared and loaded", "slanted", {Regular, Italic}, true, true, Italic},
      {"undeclared style with an atlas under its key", "plain", {Regular, Bold}, true, false, Regular},
      {"unlisted font", "comic-sans-ms", {}, true, true, Regular},
  };
  for (const auto& c : cases) {
    FontLoader store = configured();
    // Only SDF atlases are stored, which shows that choosing a style does not wait for vector
    // atlases.
    for (FontStyle style : c.sdf_loaded) store.store_sdf_atlas(c.font, style, SdfAtlas{});
    EXPECT_EQ(store.resolve_font_style(c.font, c.bold, c.italic), c.expected) << c.name;
  }
}

TEST(FontStore, MetricsComeFromTheResolvedStyleOrAreAllDefaults) {
  FontLoader store = configured();
  // The order is cap height, ascent, descent, underline position and thickness, strikeout position
  // and thickness, space advance.
  const FontMetrics defaults{1.0f, 1.0f, 0.3f, -0.15f, 0.08f, 0.35f, 0.08f, 0.25f};
  EXPECT_EQ(store.font_metrics_for("roboto", false, false), defaults);
  store.store_sdf_atlas("roboto", Regular, sdf_with_metrics(0.7f));
  // Bold is asked for but only Regular is stored, so the values of Regular are expected.
  EXPECT_EQ(store.font_metrics_for("roboto", true, false),
            (FontMetrics{0.7f, 0.9f, 0.25f, -0.1f, 0.05f, 0.3f, 0.06f, 0.27f}));
  // Layout divides by the cap height: an atlas without a usable one gives the defaults, all together.
  for (float unusable : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // Storing under the same key replaces the atlas before it. NaN is among the values because it
    // compares false with everything, so a plain test for zero or less would let it through.
    store.store_sdf_atlas("roboto", Regular, sdf_with_metrics(unusable));
    EXPECT_EQ(store.font_metrics_for("roboto", false, false), defaults) << unusable;
  }
}

TEST(FontStore, MetricRatioNeedsBothAtlases) {
  FontLoader store = configured();
  store.store_sdf_atlas("roboto", Regular, sdf_with_metrics(0.7f));
  EXPECT_EQ(store.atlas_metric_ratio("roboto", false, false), 1.0f);
  VectorAtlas vector;
  vector.meta.line_metrics.ascender = 1900.0f;
  vector.meta.line_metrics.units_per_em = 0.0f;
  vector.meta.units_per_em = 2048;  // the header's units per em stands in
  store.store_vector_atlas("roboto", Regular, vector);
  const float total = 0.9f + 0.25f;
  // The expected value repeats the division by the total on purpose, since an exact float
  // comparison can fail if the formula is shortened. With a total of 1.15 it is about 0.609 *
  // (0.928 / 0.783), or 0.72.
  EXPECT_EQ(store.atlas_metric_ratio("roboto", false, false), (0.7f / total) * ((1900.0f / 2048.0f) / (0.9f / total)));
  // Nothing to divide by: 1, never infinity.
  vector.meta.units_per_em = 0;
  store.store_vector_atlas("roboto", Regular, vector);
  EXPECT_EQ(store.atlas_metric_ratio("roboto", false, false), 1.0f);
}

// The two kinds have separate states under the same font and style. Storing an atlas removes its
// state, so null follows a success, while a failure stays and keeps its message; fonts_loading
// turns false when neither kind is still out.
TEST(FontStore, LoadStatesEndStoredOrFailed) {
  FontLoader store = configured();
  store.mark_sdf_loading("roboto", Bold);
  store.mark_vector_loading("roboto", Bold);
  EXPECT_TRUE(store.fonts_loading());
  EXPECT_TRUE(store.sdf_loading("roboto", Bold));
  store.record_failure(AtlasKind::Sdf, "roboto", Bold, "HTTP error: 404 Not Found");
  EXPECT_TRUE(store.sdf_failed("roboto", Bold));
  EXPECT_FALSE(store.sdf_loading("roboto", Bold));
  EXPECT_TRUE(store.fonts_loading());  // the vector load is still out
  store.store_vector_atlas("roboto", Bold, VectorAtlas{});
  EXPECT_EQ(store.load_state(AtlasKind::Vector, "roboto", Bold), nullptr);
  EXPECT_FALSE(store.fonts_loading());
  const AtlasLoadState* failed = store.load_state(AtlasKind::Sdf, "roboto", Bold);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(std::get<AtlasFailed>(*failed).message, "HTTP error: 404 Not Found");
  // Keys compare byte for byte.
  EXPECT_FALSE(store.sdf_failed("Roboto", Bold));
}

// Fallback has two levels: a failed style is replaced by Regular of the same font, and a font that
// is unlisted or whose Regular failed is replaced by the default font with the asked style kept.
TEST(FontStore, WhatCannotLoadFallsBackToWhatCan) {
  FontLoader store = configured();
  for (FontStyle style : {Regular, Italic, BoldItalic}) store_both(store, "roboto", style);
  store.record_failure(AtlasKind::Sdf, "roboto", Bold, "HTTP error: 404 Not Found");
  // A failed style stands in as Regular, so the font is ready and bold text is drawn regular.
  EXPECT_EQ(store.resolve_font_key("roboto", Bold).style, Regular);
  EXPECT_TRUE(store.style_ready("roboto", Bold));
  EXPECT_TRUE(store.font_ready("roboto"));

  // An unlisted font is drawn with the default font; its requests ask for that one.
  EXPECT_EQ(store.resolve_font_key("comic-sans-ms", Italic).font_id, "roboto");
  EXPECT_EQ(store.resolve_font_key("comic-sans-ms", Italic).style, Italic);
  EXPECT_TRUE(store.font_ready("comic-sans-ms"));
  EXPECT_EQ(store.font_metrics_for("comic-sans-ms", false, true).cap_height, 0.7f);
  // A ratio other than 1 shows that both atlases of the default font were found under the unlisted
  // name.
  EXPECT_NE(store.atlas_metric_ratio("comic-sans-ms", false, false), 1.0f);

  // A listed font whose Regular failed is drawn with the default font as well.
  store.record_failure(AtlasKind::Vector, "slanted", Regular, "Vector atlas parse error: x");
  EXPECT_EQ(store.resolve_font_key("slanted", Italic).font_id, "roboto");
  EXPECT_TRUE(store.font_ready("slanted"));

  store.record_failure(AtlasKind::Sdf, "plain", Regular, "HTTP error: 500 Internal Server Error");
  // A second store without atlases is needed because the default font is already ready in the
  // first, where a redirected request would be dropped. Here both requests turn into the default
  // font and are kept as one.
  FontLoader unready = configured();
  unready.record_failure(AtlasKind::Sdf, "plain", Regular, "HTTP error: 500 Internal Server Error");
  unready.request_font("plain");
  unready.request_font("comic-sans-ms");
  EXPECT_THAT(unready.pending_requests(), ElementsAre("roboto"));
}

TEST(FontStore, AFontDrawnWithAFailedDefaultIsNotRequested) {
  FontLoader store = configured();
  store.record_failure(AtlasKind::Vector, "roboto", Regular, "HTTP error: 404 Not Found");
  // The failed key is never loaded again, so a request would only keep frames coming.
  store.request_font("roboto");
  store.request_font("comic-sans-ms");
  store.record_failure(AtlasKind::Sdf, "plain", Regular, "HTTP error: 404 Not Found");
  // Its own Regular has failed, so the request moves to the default font, which has failed as
  // well, and nothing is left to ask for.
  store.request_font("plain");
  EXPECT_THAT(store.pending_requests(), IsEmpty());
  // This font has no failure of its own, so it does not depend on the default font and its request
  // is kept.
  store.request_font("slanted");
  EXPECT_THAT(store.pending_requests(), ElementsAre("slanted"));
}

TEST(FontStore, PairKerningIsZeroWithoutEntries) {
  SdfAtlas atlas;
  EXPECT_EQ(FontLoader::pair_keyed_cache_get(atlas, U'A', U'V'), 0.0f);
  // The key is the left character followed by the right one, both in UTF-8. The literal is split
  // because a hex escape takes in every hex digit after it, and the letter a would be read as part
  // of \x96.
  atlas.kerning["\xD0\x96" "a"] = -0.05f;  // Ж followed by a
  EXPECT_EQ(FontLoader::pair_keyed_cache_get(atlas, U'\u0416', U'a'), -0.05f);
  // The order of the pair matters: an entry for one order says nothing about the reverse.
  EXPECT_EQ(FontLoader::pair_keyed_cache_get(atlas, U'a', U'\u0416'), 0.0f);
}

TEST(FontStore, SharedStoreIsOneValueAndAWorldResource) {
  SharedFontLoader store;
  quillmere::core::WorldContext world;
  // The world is given a copy of the handle, yet both handles lead to one store: a request made
  // through the published one is seen through the local one.
  world.insert_resource(store);
  const SharedFontLoader* published = world.resource<SharedFontLoader>();
  ASSERT_NE(published, nullptr);
  EXPECT_TRUE(*published == store);
  // The mutable borrow is a temporary that ends with this statement; otherwise the borrow on the
  // next line would conflict with it.
  published->borrow_mut()->request_font("roboto");
  EXPECT_THAT(store.borrow()->pending_requests(), ElementsAre("roboto"));
  EXPECT_FALSE(store.is_borrowed());
}

}  // namespace
