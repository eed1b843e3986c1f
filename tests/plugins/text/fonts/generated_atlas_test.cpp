// The atlases that the build generates for the program are read back through the loaders, and what they
// hold is checked against the outlines: the vector shader's coverage (computed on the CPU) and the SDF texels.

#include <cmath>
#include <map>
#include <string_view>
#include <vector>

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
using kavelo::testing::Vec2;

struct LoadedFont {
  FontConfig config;
  std::map<FontStyle, SdfAtlas> sdf;
  std::map<FontStyle, VectorAtlas> vector;
};

const LoadedFont& generated() {
  static const LoadedFont font = [] {
    LoadedFont loaded;
    const FetchBytes fetch = kavelo::testing::file_fetcher(KAVELO_ASSET_BASE_DIR);
    auto config = load_font_config(fetch, kFontBasePath);
    EXPECT_TRUE(config.has_value()) << config.error();
    if (!config) return loaded;
    loaded.config = *config;
    const FontInfo* roboto = find_font(config->fonts, config->default_font);
    EXPECT_NE(roboto, nullptr);
    if (!roboto) return loaded;
    for (FontStyle style : declared_styles(*roboto)) {
      auto sdf = load_sdf_atlas(fetch, *sdf_atlas_path(kFontBasePath, *config, roboto->id, style));
      EXPECT_TRUE(sdf.has_value()) << sdf.error();
      if (sdf) loaded.sdf.emplace(style, std::move(*sdf));
      auto vector = load_vector_atlas(fetch, *vector_atlas_path(kFontBasePath, *config, roboto->id, style));
      EXPECT_TRUE(vector.has_value()) << vector.error();
      if (vector) loaded.vector.emplace(style, std::move(*vector));
    }
    return loaded;
  }();
  return font;
}

constexpr FontStyle kAtlasStyles[] = {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldItalic};

TEST(GeneratedAtlas, ConfigurationNamesFourStylesOfRoboto) {
  const LoadedFont& font = generated();
  EXPECT_EQ(font.config.default_font, "roboto");
  const FontInfo* roboto = find_font(font.config.fonts, "roboto");
  ASSERT_NE(roboto, nullptr);
  EXPECT_EQ(declared_styles(*roboto).size(), 4u);
  EXPECT_EQ(font.sdf.size(), 4u);
  EXPECT_EQ(font.vector.size(), 4u);
}

// Every font the font list offers has atlases of its own, for each style it declares: its letters are not
// Roboto's (their advances differ), and both atlases hold ASCII text (what a font lacks, such as Cyrillic, it draws
// from the default font, the first fallback).
TEST(GeneratedAtlas, EveryFontOfTheFontListHasItsOwnAtlases) {
  const LoadedFont& font = generated();
  const FetchBytes fetch = kavelo::testing::file_fetcher(KAVELO_ASSET_BASE_DIR);
  const SdfAtlas& roboto = font.sdf.at(FontStyle::Regular);
  const auto advances = [](const SdfAtlas& atlas) {
    std::vector<float> out;
    for (char32_t c : std::u32string_view(U"HWamoil.")) {
      out.push_back(atlas.chars.contains(c) ? atlas.chars.at(c).advance_x * atlas.aspect : -1.0f);
    }
    return out;
  };
  const struct {
    std::string_view id;
    std::size_t styles;
  } list[] = {{"noto-sans", 4}, {"times", 4}, {"source-code-pro", 4}, {"roboto-condensed", 4}, {"inter", 4},
              {"open-sans", 4}, {"montserrat", 2}, {"oswald", 3}, {"shantell-sans", 1}, {"comic-sans-ms", 4}};
  for (const auto& entry : list) {
    const FontInfo* info = find_font(font.config.fonts, entry.id);
    ASSERT_NE(info, nullptr) << entry.id;
    const auto styles = declared_styles(*info);
    EXPECT_EQ(styles.size(), entry.styles) << entry.id;
    for (FontStyle style : styles) {
      auto sdf = load_sdf_atlas(fetch, *sdf_atlas_path(kFontBasePath, font.config, entry.id, style));
      ASSERT_TRUE(sdf.has_value()) << entry.id << " " << sdf.error();
      auto vector = load_vector_atlas(fetch, *vector_atlas_path(kFontBasePath, font.config, entry.id, style));
      ASSERT_TRUE(vector.has_value()) << entry.id << " " << vector.error();
      for (char32_t c : std::u32string_view(U"Az09.,")) {
        EXPECT_TRUE(sdf->chars.contains(c)) << entry.id << " SDF lacks U+" << std::hex << +c;
        EXPECT_TRUE(vector->glyph_index.contains(c)) << entry.id << " vector lacks U+" << std::hex << +c;
      }
      if (style == FontStyle::Regular) {
        EXPECT_NE(advances(*sdf), advances(roboto)) << entry.id;
      }
    }
  }
}

// The fallback fonts are listed, in order, and between them hold the Cyrillic, symbols and pictographs
// that text fonts lack, in both atlas kinds.
TEST(GeneratedAtlas, FallbackFontsHoldSymbolsAndPictographs) {
  const LoadedFont& font = generated();
  const FetchBytes fetch = kavelo::testing::file_fetcher(KAVELO_ASSET_BASE_DIR);
  ASSERT_THAT(font.config.fallback_fonts,
              ::testing::ElementsAre("roboto", "noto-sans-symbols", "noto-sans-symbols-2", "symbola"));
  for (char32_t c : {U'\u2605', U'\u2764', U'\U0001F600', U'\u2192', U'\u0416'}) {
    bool found = false;
    for (const std::string& id : font.config.fallback_fonts) {
      ASSERT_NE(find_font(font.config.fonts, id), nullptr) << id;
      auto sdf = load_sdf_atlas(fetch, *sdf_atlas_path(kFontBasePath, font.config, id, FontStyle::Regular));
      auto vector = load_vector_atlas(fetch, *vector_atlas_path(kFontBasePath, font.config, id, FontStyle::Regular));
      ASSERT_TRUE(sdf && vector) << id;
      EXPECT_EQ(sdf->chars.contains(c), vector->glyph_index.contains(c)) << id << " U+" << std::hex << +c;
      if (sdf->chars.contains(c)) {
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << "no fallback font has U+" << std::hex << +c;
  }
}

TEST(GeneratedAtlas, EveryStyleCoversTheCharacterSet) {
  const LoadedFont& font = generated();
  std::vector<char32_t> wanted{U'\u00A0', U'\u2022', U'\u0401', U'\u0416', U'\u044F', U'\u00FF', U'\u00E9'};
  for (char32_t c = 0x20; c < 0x7F; ++c) wanted.push_back(c);
  for (FontStyle style : kAtlasStyles) {
    const SdfAtlas& sdf = font.sdf.at(style);
    const VectorAtlas& vector = font.vector.at(style);
    for (char32_t c : wanted) {
      EXPECT_TRUE(sdf.chars.contains(c)) << font_style_name(style) << " SDF lacks U+" << std::hex << +c;
      EXPECT_TRUE(vector.glyph_index.contains(c)) << font_style_name(style) << " vector lacks U+" << std::hex << +c;
    }
    EXPECT_GT(sdf.cap_height, 0.0f);
    EXPECT_GT(sdf.ascent, sdf.cap_height);
    EXPECT_EQ(sdf.width * sdf.height, sdf.texture.size());
    EXPECT_EQ(vector.meta.units_per_em, 2048);
    EXPECT_EQ(vector.advances.size(), vector.glyphs.size());
    EXPECT_EQ(vector.grid.size(), std::size_t{vector.meta.grid_width} * vector.meta.grid_height * 4);
    // Both kinds agree on the ascent, so the SDF and vector halves draw glyphs of the same height.
    EXPECT_NEAR(sdf.ascent, vector.meta.line_metrics.ascender / 2048.0f, 1e-6f);
    // With equal ascents the ratio is the cap height in em: the SDF scale font size / cap height * ratio is
    // then font size per em, as in the vector half.
    EXPECT_NEAR(sdf_to_vector_size_ratio(sdf, vector), sdf.cap_height, 1e-5f);
  }
}

// The glyph's curves in its normalised box (y down), in double precision, for reference answers.
struct Reference {
  std::vector<std::array<double, 6>> curves;

  static Reference of(const VectorAtlas& atlas, std::uint32_t index) {
    Reference reference;
    const Glyph& glyph = atlas.glyphs.at(index);
    for (std::uint32_t c = glyph.start; c < glyph.start + glyph.count; ++c) {
      std::array<double, 6> curve{};
      for (int i = 0; i < 6; ++i) curve[i] = atlas.curves.at(c * 6 + i);
      reference.curves.push_back(curve);
    }
    return reference;
  }

  static double at(double a, double b, double c, double t) {
    return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c;
  }

  // Where the curves cross the horizontal line y, sorted.
  std::vector<double> crossings(double y) const {
    std::vector<double> xs;
    for (const auto& q : curves) {
      const double a = q[1] - 2 * q[3] + q[5], b = 2 * (q[3] - q[1]), c = q[1] - y;
      std::vector<double> ts;
      if (std::abs(a) < 1e-12) {
        if (b != 0) ts.push_back(-c / b);
      } else if (const double disc = b * b - 4 * a * c; disc >= 0) {
        ts.push_back((-b - std::sqrt(disc)) / (2 * a));
        ts.push_back((-b + std::sqrt(disc)) / (2 * a));
      }
      for (double t : ts) {
        if (t >= 0 && t < 1) xs.push_back(at(q[0], q[2], q[4], t));
      }
    }
    std::sort(xs.begin(), xs.end());
    return xs;
  }

  // Inside by the even-odd count of crossings to the right (the outlines do not overlap).
  bool inside(double x, double y) const {
    const auto xs = crossings(y);
    return std::count_if(xs.begin(), xs.end(), [x](double c) { return c > x; }) % 2 == 1;
  }

  // Distance in pixels from a point to the nearest curve, for a glyph box of the given pixel size.
  double distance_px(double x, double y, double width_px, double height_px) const {
    double best = 1e9;
    for (const auto& q : curves) {
      for (int i = 0; i <= 64; ++i) {
        const double t = i / 64.0;
        const double dx = (at(q[0], q[2], q[4], t) - x) * width_px;
        const double dy = (at(q[1], q[3], q[5], t) - y) * height_px;
        best = std::min(best, std::hypot(dx, dy));
      }
    }
    return best;
  }
};

struct Raster {
  float width_px;   // pixels across the glyph's box (n from 0 to 1)
  float height_px;
  Vec2 duv_dx() const { return {1.0f / (1.2f * width_px), 0.0f}; }
  Vec2 duv_dy() const { return {0.0f, 1.0f / (1.2f * height_px)}; }
};

float coverage_at(const VectorAtlas& atlas, std::uint32_t index, double nx, double ny, const Raster& raster) {
  const Vec2 uv{static_cast<float>((nx + 0.1) / 1.2), static_cast<float>((ny + 0.1) / 1.2)};
  return kavelo::testing::vector_coverage(atlas, index, uv, raster.duv_dx(), raster.duv_dy());
}

Raster raster_for(const VectorAtlas& atlas, std::uint32_t index, float font_px) {
  const auto& b = atlas.bounds.at(index);
  // The char map's bounds are the box widened by a tenth on each side.
  const float scale = font_px / atlas.meta.units_per_em;
  return {(b[2] - b[0]) / 1.2f * scale, (b[3] - b[1]) / 1.2f * scale};
}

TEST(GeneratedAtlas, VectorCoverageOfOIsFullInItsRingAndEmptyInItsHoleAndOutside) {
  const LoadedFont& font = generated();
  for (FontStyle style : kAtlasStyles) {
    const VectorAtlas& atlas = font.vector.at(style);
    const std::uint32_t o = atlas.glyph_index.at(U'O');
    const Reference reference = Reference::of(atlas, o);
    for (float font_px : {50.0f, 120.0f, 400.0f}) {
      const Raster raster = raster_for(atlas, o, font_px);
      for (double y : {0.3, 0.5, 0.7}) {
        const auto xs = reference.crossings(y);
        ASSERT_EQ(xs.size(), 4u) << "the ring of O crosses a row four times";
        const auto name = [&](const char* where) {
          return ::testing::Message() << font_style_name(style) << " at " << font_px << " px, row " << y << ", "
                                      << where;
        };
        EXPECT_GE(coverage_at(atlas, o, (xs[0] + xs[1]) / 2, y, raster), 0.99f) << name("left stroke");
        EXPECT_GE(coverage_at(atlas, o, (xs[2] + xs[3]) / 2, y, raster), 0.99f) << name("right stroke");
        EXPECT_LE(coverage_at(atlas, o, (xs[1] + xs[2]) / 2, y, raster), 0.01f) << name("hole");
        EXPECT_LE(coverage_at(atlas, o, -0.05, y, raster), 0.01f) << name("left outside");
        EXPECT_LE(coverage_at(atlas, o, 1.05, y, raster), 0.01f) << name("right outside");
      }
    }
  }
}

TEST(GeneratedAtlas, VectorCoverageMatchesTheOutlineAwayFromEdges) {
  const LoadedFont& font = generated();
  const char32_t glyphs[] = {U'O', U'@', U'\u0416', U'g', U'i', U'%', U'&', U'\u00AE', U'\u2022', U'\u00DF'};
  for (FontStyle style : {FontStyle::Regular, FontStyle::BoldItalic}) {
    const VectorAtlas& atlas = font.vector.at(style);
    for (char32_t c : glyphs) {
      const std::uint32_t index = atlas.glyph_index.at(c);
      const Reference reference = Reference::of(atlas, index);
      const Raster raster = raster_for(atlas, index, 64.0f);
      int wrong = 0, checked = 0;
      const int columns = static_cast<int>(std::ceil(raster.width_px * 1.2f));
      const int rows = static_cast<int>(std::ceil(raster.height_px * 1.2f));
      for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
          const double nx = (column + 0.5) / raster.width_px - 0.1;
          const double ny = (row + 0.5) / raster.height_px - 0.1;
          if (reference.distance_px(nx, ny, raster.width_px, raster.height_px) < 1.5) continue;
          const float coverage = coverage_at(atlas, index, nx, ny, raster);
          const bool inside = reference.inside(nx, ny);
          ++checked;
          if (inside ? coverage < 0.99f : coverage > 0.01f) ++wrong;
        }
      }
      EXPECT_GT(checked, 100);
      EXPECT_EQ(wrong, 0) << font_style_name(style) << " U+" << std::hex << +c << ": " << std::dec << wrong << " of "
                          << checked << " pixels";
    }
  }
}

// The SDF texel under a point of the glyph's cell given in em from the pen and baseline (y up).
std::uint8_t sdf_texel(const SdfAtlas& atlas, char32_t c, double x_em, double y_em) {
  const SdfGlyph& glyph = atlas.chars.at(c);
  // Cell left in em from the pen: (bearing_x - ix) * aspect; cell top: ascent + iy above the baseline.
  const double left = (glyph.bearing_x - atlas.ix) * atlas.aspect;
  const double top = atlas.ascent + atlas.iy;
  const double u = glyph.rect[0] + (x_em - left) / atlas.aspect;
  const double v = glyph.rect[1] + (top - y_em) / atlas.row_height * (glyph.rect[3] - glyph.rect[1]);
  const auto column = static_cast<std::size_t>(u * atlas.width);
  const auto row = static_cast<std::size_t>(v * atlas.height);
  return atlas.texture.at(row * atlas.width + column);
}

TEST(GeneratedAtlas, SdfTexelsAreInsideOnStemsAndZeroFarOutside) {
  const LoadedFont& font = generated();
  for (FontStyle style : {FontStyle::Regular, FontStyle::Bold}) {
    const SdfAtlas& sdf = font.sdf.at(style);
    const VectorAtlas& vector = font.vector.at(style);
    for (char32_t c : {U'I', U'l', U'H', U'\u0428'}) {
      // The stems' middles, found from the vector outline on the row at half the cap height.
      const std::uint32_t index = vector.glyph_index.at(c);
      const Reference reference = Reference::of(vector, index);
      const auto& b = vector.bounds.at(index);
      const double em = vector.meta.units_per_em;
      const double box_left = b[0] + (b[2] - b[0]) / 12, box_width = (b[2] - b[0]) / 1.2;
      const double box_top = b[3] - (b[3] - b[1]) / 12, box_height = (b[3] - b[1]) / 1.2;
      const double y_em = sdf.cap_height / 2;
      const double ny = (box_top - y_em * em) / box_height;
      const auto xs = reference.crossings(ny);
      ASSERT_GE(xs.size(), 2u);
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double x_em = (box_left + (xs[i] + xs[i + 1]) / 2 * box_width) / em;
        EXPECT_GT(sdf_texel(sdf, c, x_em, y_em), 128) << font_style_name(style) << " U+" << std::hex << +c;
      }
      // The cell's corners lie a whole spread away from the outline.
      const SdfGlyph& glyph = sdf.chars.at(c);
      const auto column = static_cast<std::size_t>(glyph.rect[0] * sdf.width);
      const auto row = static_cast<std::size_t>(glyph.rect[1] * sdf.height);
      EXPECT_EQ(sdf.texture.at(row * sdf.width + column), 0);
      EXPECT_EQ(sdf.texture.at((row + 1) * sdf.width + column + 1), 0);
    }
  }
}

TEST(GeneratedAtlas, SdfEdgeLiesAtHalfWhereTheOutlineIs) {
  // Along the middle row of H, texels change from below to above 0.5 within a texel of each crossing.
  const LoadedFont& font = generated();
  const SdfAtlas& sdf = font.sdf.at(FontStyle::Regular);
  const VectorAtlas& vector = font.vector.at(FontStyle::Regular);
  const std::uint32_t index = vector.glyph_index.at(U'H');
  const Reference reference = Reference::of(vector, index);
  const auto& b = vector.bounds.at(index);
  const double em = vector.meta.units_per_em;
  const double box_left = b[0] + (b[2] - b[0]) / 12, box_width = (b[2] - b[0]) / 1.2;
  const double box_top = b[3] - (b[3] - b[1]) / 12, box_height = (b[3] - b[1]) / 1.2;
  const double y_em = sdf.cap_height * 0.25;
  const auto xs = reference.crossings((box_top - y_em * em) / box_height);
  ASSERT_EQ(xs.size(), 4u);
  const double texel_em = sdf.aspect / sdf.width;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double x_em = (box_left + xs[i] * box_width) / em;
    const bool entering = i % 2 == 0;
    const double before = x_em - 1.5 * texel_em, after = x_em + 1.5 * texel_em;
    EXPECT_LT(sdf_texel(sdf, U'H', entering ? before : after, y_em), 128) << i;
    EXPECT_GT(sdf_texel(sdf, U'H', entering ? after : before, y_em), 128) << i;
  }
}

}  // namespace
