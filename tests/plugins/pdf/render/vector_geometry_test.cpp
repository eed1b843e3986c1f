/*
 * Packs whole page documents with build_vector_geometry and checks where each outline lands: its
 * range of curve points, its slice of the grid atlas and the affine of its quad. The grids come
 * through a GlyphGridCache, which the cases also query, either to compare copied texels with their
 * source or to count how many grids were built. The device's texture limit is passed in as a
 * number, so a refusal can be provoked without a device. The last case takes the quad affines on
 * to compose_glyph_instances, which joins them with the page's and the use's transform.
 */
#include "render/vector_geometry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "glyph_fixtures.hpp"
#include "render/vector_grid.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::pdf {
namespace {

using fixtures::box_outline;
using fixtures::ring_outline;
using fixtures::use_of;

// Reads one texel of the row-major atlas, four 16-bit values each. Row and width are multiplied as
// size_t, so a large atlas cannot wrap the index at 32 bits. There is no bounds check: x and y
// must lie inside the atlas.
std::array<std::uint16_t, 4> atlas_texel(const VectorGeometry& g, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * g.atlas_width + x) * 4;
  return {g.atlas[at], g.atlas[at + 1], g.atlas[at + 2], g.atlas[at + 3]};
}

TEST(VectorGeometry, OutlinesGetRecordsGridOriginsAndQuadAffines) {
  PageDocument document;
  document.glyphs = {ring_outline(), box_outline(2, 10, 14, 12), box_outline(0, 0, 2, 1)};
  GlyphGridCache cache;
  auto built = build_vector_geometry(document, cache, 8192);
  ASSERT_TRUE(built) << built.error().message;
  const VectorGeometry& g = *built;
  ASSERT_EQ(3u, g.glyphs.size());
  struct Case {
    const char* name;
    GlyphRecord record;
    GridInfo info;
  };
  // Records are {start, count, line_like, 0} and follow one another: the ring's 16 curves put the
  // bar at 16, and its 4 put the next box at 20. The 12 × 2 bar counts as line-like, the 2 × 1 box
  // does not. Origins step by 256 texels, which is 8 blocks of 32 cells.
  const Case cases[] = {
      {"ring", {0, 16, 0, 0}, {0, 0, 32, 0}},
      {"wide_bar", {16, 4, 1, 0}, {256, 0, 32, 0}},
      {"twice_as_wide", {20, 4, 0, 0}, {512, 0, 32, 0}},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.record.start, g.glyphs[i].start) << c.name;
    EXPECT_EQ(c.record.count, g.glyphs[i].count) << c.name;
    EXPECT_EQ(c.record.line_like, g.glyphs[i].line_like) << c.name;
    EXPECT_EQ(c.info.origin_x, g.grid_infos[i].origin_x) << c.name;
    EXPECT_EQ(c.info.origin_y, g.grid_infos[i].origin_y) << c.name;
    EXPECT_EQ(32u, g.grid_infos[i].cells) << c.name;
  }
  // 16 + 4 + 4 curves with three points each.
  EXPECT_EQ(24u * 3u, g.curve_points.size());
  EXPECT_EQ(768u, g.atlas_width);
  EXPECT_EQ(32u, g.atlas_height);
  const Affine2x3 bar = g.quad_affines[1];
  // The quad is the bounds grown by a tenth of their size on each side, with y flipped. For the
  // bar, 12 wide and 2 tall, unit corner (0, 0) lands on (0.8, 12.2) and (1, 1) on (15.2, 9.8).
  const Affine2x3 expected{1.2f * 12, 0, 0, -1.2f * 2, 2 - 1.2f, 12 + 0.2f};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(expected[k], bar[k]) << k;
  // The bar's grid is copied at its origin: block 0 of its cell (row 16, column 16) is inside.
  const auto centre = atlas_texel(g, 256 + 16, 16);
  EXPECT_LT(centre[2], centre[3]);
  // The cache hands back the grid the build used, so this compares the copy with its source: row
  // 5, column 7 of block 0 sits at x = 256 + 7 in the atlas.
  const auto grid = cache.get(*document.glyphs[1].curves, document.glyphs[1].bounds);
  EXPECT_EQ(grid->blocks[0][5 * 32 + 7], atlas_texel(g, 256 + 7, 5));
}

TEST(VectorGeometry, PageWithoutOutlinesGetsOneEmptyGridAndOneZeroCurve) {
  GlyphGridCache cache;
  auto built = build_vector_geometry(PageDocument{}, cache, 8192);
  ASSERT_TRUE(built);
  ASSERT_EQ(1u, built->glyphs.size());
  EXPECT_EQ(0, built->glyphs[0].count);
  EXPECT_EQ(3u, built->curve_points.size());
  for (const auto& p : built->curve_points) EXPECT_EQ((std::array<float, 2>{0, 0}), p);
  EXPECT_EQ(256u, built->atlas_width);
  EXPECT_EQ(32u, built->atlas_height);
  // (31, 31) is the last cell of block 0. Its third value is greater than its fourth, which marks
  // a cell as outside.
  EXPECT_EQ((std::array<std::uint16_t, 4>{0, 0, 1, 0}), atlas_texel(*built, 31, 31));
  EXPECT_EQ((std::array<std::uint16_t, 4>{0, 0, 0, 0}), atlas_texel(*built, 32, 0)) << "blocks past the first";
}

TEST(VectorGeometry, TheThirtyThirdOutlineStartsTheSecondAtlasRow) {
  PageDocument document;
  // Each box has another width, so no two share a cache key. 32 grids of 256 texels fill a row of
  // 8192, and index 32 wraps to x = 0, y = 32.
  for (int k = 0; k < 33; ++k) document.glyphs.push_back(box_outline(0, 0, float(k + 1), 1));
  GlyphGridCache cache;
  auto built = build_vector_geometry(document, cache, 8192);
  ASSERT_TRUE(built);
  EXPECT_EQ(8192u, built->atlas_width);
  EXPECT_EQ(64u, built->atlas_height);
  EXPECT_EQ(0u, built->grid_infos[32].origin_x);
  EXPECT_EQ(32u, built->grid_infos[32].origin_y);
  EXPECT_EQ(31u * 256u, built->grid_infos[31].origin_x);
}

TEST(VectorGeometry, PageBeyondTheDeviceTextureLimitIsRefused) {
  const GlyphOutline box = box_outline(0, 0, 2, 1);
  const auto page_of = [&](std::size_t outlines) {
    PageDocument document;
    document.glyphs.assign(outlines, box);
    return document;
  };
  // Three points per curve give 524289, one more than 256 rows of 2048 hold. The lone outline's
  // atlas is 256 wide and so just fits the limit of 256, leaving the curve rows to exceed it.
  auto many_curves = std::make_shared<std::vector<QuadCurve>>(174763, QuadCurve{0, 0, 1, 1, 1, 1});
  PageDocument long_outline;
  long_outline.glyphs = {{many_curves, {0, 0, 1, 1}}};
  struct Case {
    const char* name;
    PageDocument document;
    std::uint32_t limit;
    bool fits;
  };
  // 32 outlines make the atlas 8192 texels wide; 8225 make it 8256 tall; 174763 curves need 257 rows of
  // curve points.
  const Case cases[] = {
      {"full_atlas_row", page_of(32), 8192, true},
      {"atlas_too_wide", page_of(32), 8191, false},
      {"atlas_too_tall", page_of(8225), 8192, false},
      {"curve_rows", long_outline, 256, false},
  };
  for (const Case& c : cases) {
    // A new cache for each case, so that builds() counts this page's grids alone.
    GlyphGridCache cache;
    auto built = build_vector_geometry(c.document, cache, c.limit);
    EXPECT_EQ(c.fits, built.has_value()) << c.name;
    if (!built) {
      EXPECT_THAT(built.error().message, ::testing::HasSubstr("page too large")) << c.name;
      EXPECT_EQ(0u, cache.builds()) << c.name << ": nothing is built for a refused page";
    }
  }
}

TEST(VectorGeometry, OutlineWithTooManyCurvesForTheGridIsLogged) {
  kavelo::testing::LogCapture log("warn");
  PageDocument document;
  auto curves = std::make_shared<std::vector<QuadCurve>>();
  // One curve more than the message allows. The x values repeat every 256 curves and stay within
  // the unit bounds.
  for (int k = 0; k < 65534; ++k) {
    const float x = float(k % 256) / 256.0f;
    curves->push_back({x, 0, x, 0.5f, x, 1});
  }
  // The box comes first so that the crowded outline has index 1, the number the message must name.
  document.glyphs = {box_outline(0, 0, 1, 1), {curves, {0, 0, 1, 1}}};
  GlyphGridCache cache;
  // Too many curves is a warning and not a refusal: the page is still built.
  ASSERT_TRUE(build_vector_geometry(document, cache, 8192));
  EXPECT_THAT(log.messages(), ::testing::Contains("[pdf] glyph 1 has 65534 curves; Rgba16Uint grid indices support "
                                                  "at most 65533"));
  EXPECT_THAT(log.lines(), ::testing::Contains(::testing::HasSubstr("quillmere_plugin_pdf::renderer::vector: ")));
}

TEST(VectorGeometry, InstancesComposePageUseAndQuadAffines) {
  // The bounds are 10 × 20, so the quad's affine is {12, 0, 0, −24, −1, 22}. It is the single
  // entry, which makes index 7 of the second use out of range.
  const std::vector<Affine2x3> quads = {glyph_quad_affine({0, 0, 10, 20})};
  const std::vector<GlyphUse> uses = {use_of(0, 2, 2, 100, 50, {1, 0.5f, 0}, 0.25f), use_of(7, 1, 1, 3, 4)};
  const Affine2x3 page{0.5f, 0, 0, 0.5f, 10, 20};
  const auto instances = compose_glyph_instances(page, uses, quads);
  ASSERT_EQ(2u, instances.size());
  // Unit quad corner (0, 0) is the bounds' bottom-left grown by 10 %: outline (−1, 22) → page (98, 94) →
  // world (59, 67); the quad is 12 × 24 outline units, 12 × 24 world units after the two halvings.
  EXPECT_FLOAT_EQ(59, instances[0].affine_t[0]);
  EXPECT_FLOAT_EQ(67, instances[0].affine_t[1]);
  EXPECT_FLOAT_EQ(12, instances[0].affine_ab[0]);
  EXPECT_FLOAT_EQ(0, instances[0].affine_ab[1]);
  EXPECT_FLOAT_EQ(-24, instances[0].affine_cd[1]);
  EXPECT_EQ((std::array<float, 4>{1, 0.5f, 0, 0.25f}), instances[0].color);
  EXPECT_EQ(0u, instances[0].glyph_index);
  // An index past the outlines keeps the identity for its quad.
  EXPECT_EQ((std::array<float, 2>{0.5f, 0}), instances[1].affine_ab);
  // Without a quad the use's own origin (3, 4) goes through the page transform: 0.5 × 3 + 10 =
  // 11.5 and 0.5 × 4 + 20 = 22. The index itself is passed on unchanged.
  EXPECT_EQ((std::array<float, 2>{11.5f, 22}), instances[1].affine_t);
  EXPECT_EQ(7u, instances[1].glyph_index);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
