// A small committed asset base read through the loaders as the program reads its downloads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugins/text/file_fetcher.hpp"
#include "plugins/text/vector_coverage.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text/fonts/font_scale.hpp"
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

namespace {

using namespace quillmere::plugins::text;

const FetchBytes& fixture_fetcher() {
  static const FetchBytes fetch = kavelo::testing::file_fetcher(KAVELO_FIXTURES_DIR "/fonts/mini");
  return fetch;
}

TEST(FixtureAssets, RegularOnlyFontLoadsBothAtlasesForEveryStyle) {
  auto config = load_font_config(fixture_fetcher(), kFontBasePath);
  ASSERT_TRUE(config.has_value()) << config.error();
  const FontInfo* roboto = find_font(config->fonts, "roboto");
  ASSERT_NE(roboto, nullptr);
  EXPECT_EQ(declared_styles(*roboto), std::vector{FontStyle::Regular});
  // Bold falls back to the regular file, so the same folders are named.
  EXPECT_EQ(sdf_atlas_path(kFontBasePath, *config, "roboto", FontStyle::Bold),
            "/assets/fonts/Roboto-Regular-sdf");

  auto sdf = load_sdf_atlas(fixture_fetcher(), *sdf_atlas_path(kFontBasePath, *config, "roboto", FontStyle::Bold));
  ASSERT_TRUE(sdf.has_value()) << sdf.error();
  EXPECT_EQ(sdf->chars.size(), 5u);
  EXPECT_TRUE(sdf->chars.contains(U'\u0416'));
  EXPECT_EQ(sdf->width, 128u);
  EXPECT_GT(sdf_units_to_world(*sdf, 16.0f), 16.0f);  // the cap height is below one em

  auto vector = load_vector_atlas(fixture_fetcher(), *vector_atlas_path(kFontBasePath, *config, "roboto",
                                                                        FontStyle::Regular));
  ASSERT_TRUE(vector.has_value()) << vector.error();
  EXPECT_EQ(vector->glyph_index.size(), 5u);
  EXPECT_EQ(vector->meta.grid_width, 128u);
  // The space has an advance and no box, so it draws no instance.
  const auto space = vector->glyph_index.at(U' ');
  EXPECT_GT(vector->advances.at(space), 0.0f);
  EXPECT_THAT(vector->bounds.at(space), ::testing::ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(vector->glyphs.at(space).count, 0u);

  // The middle of O's left stroke and of its hole, at 100 px per em.
  const auto o = vector->glyph_index.at(U'O');
  const auto& b = vector->bounds.at(o);
  const float width_px = (b[2] - b[0]) / 1.2f * 100.0f / 2048.0f;
  const float height_px = (b[3] - b[1]) / 1.2f * 100.0f / 2048.0f;
  const kavelo::testing::Vec2 dx{1.0f / (1.2f * width_px), 0.0f}, dy{0.0f, 1.0f / (1.2f * height_px)};
  const auto at = [&](float nx, float ny) {
    return kavelo::testing::vector_coverage(*vector, o, {(nx + 0.1f) / 1.2f, (ny + 0.1f) / 1.2f}, dx, dy);
  };
  EXPECT_GE(at(0.06f, 0.5f), 0.99f);
  EXPECT_LE(at(0.5f, 0.5f), 0.01f);
  EXPECT_LE(at(-0.08f, 0.5f), 0.01f);
}

}  // namespace
