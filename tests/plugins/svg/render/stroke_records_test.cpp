// An atlas's records as the stroke pass reads them: which paths become records, in what order, with what
// colours, and how the ranges stay inside their arrays.
#include "render/stroke/stroke_records.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "stroke_fixtures.hpp"

namespace quillmere::plugins::svg {
namespace {

using fixtures::add_square;
using fixtures::atlas_of;
using fixtures::fill_path;
using fixtures::stroke_path;

// Copies the bytes instead of converting the value: the gradient records keep integers in float
// slots, and a cast of the float that holds the bits of 1 would give 0.
std::uint32_t bits_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// The low byte comes first: 0x003300FF splits into FF, 00, 33, 00, so red is 1, green 0, blue
// 51/255 and alpha 0.
TEST(StrokeRecords, UnpackRgba8TakesRedFromTheLowestByte) {
  EXPECT_EQ((std::array<float, 4>{1.0f, 0.0f, 51.0f / 255.0f, 0.0f}), unpack_rgba8(0x003300FFu));
  EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}), unpack_rgba8(0xFF000000u));
}

TEST(StrokeRecords, CurvePointsComeInThreesAndALeftoverIsDropped) {
  // A curve is three points, six floats. Thirteen floats make two whole curves, six points, and
  // the thirteenth float has no partner. Each value equals its index, so point 5 must hold 10 and
  // 11.
  std::vector<float> curves(13);
  for (std::size_t i = 0; i < curves.size(); ++i) curves[i] = static_cast<float>(i);
  const auto geometry = build_stroke_geometry(atlas_of(curves, {{fill_path(0, 2)}}));
  ASSERT_EQ(6u, geometry.curve_points.size());
  EXPECT_EQ((std::array<float, 2>{0, 1}), geometry.curve_points[0]);
  EXPECT_EQ((std::array<float, 2>{10, 11}), geometry.curve_points[5]);
}

TEST(StrokeRecords, PathsBecomeFillThenStrokeAndInvisibleOnesNothing) {
  std::vector<float> curves;
  add_square(curves, 0.1f, 0.9f);
  AtlasPath both = fill_path(0, 4, 0x80402010u, 1);
  both.stroke_color = 0xFF0000FFu;
  both.stroke_width = 0.05f;
  AtlasPath invisible = fill_path(0, 4, 0x00FFFFFFu);  // alpha 0, no gradient, no stroke width
  AtlasPath clear_stroke = stroke_path(0, 4, 0.1f, 0x00FFFFFFu);
  // The mirror case of clear_stroke: the stroke colour is opaque, but with no width there is
  // nothing to stroke, and the fill's alpha is 0.
  AtlasPath zero_width = fill_path(0, 4, 0);
  zero_width.stroke_color = 0xFFFFFFFFu;
  const auto geometry = build_stroke_geometry(atlas_of(curves, {{invisible, both, clear_stroke, zero_width}, {both}}));

  ASSERT_EQ(2u, geometry.glyphs.size());
  // Both of glyph 0's records come from `both`, one for its fill and one for its stroke; the other
  // three paths give none. Glyph 1 therefore starts at record 2, as ranges count records and not
  // atlas paths.
  EXPECT_EQ(0, geometry.glyphs[0].path_start);
  EXPECT_EQ(2, geometry.glyphs[0].path_count);  // four paths, two invisible
  EXPECT_EQ(2, geometry.glyphs[1].path_start);
  EXPECT_EQ(2, geometry.glyphs[1].path_count);
  ASSERT_EQ(4u, geometry.paths.size());
  const PathGpu& fill = geometry.paths[0];
  EXPECT_EQ(0, fill.curve_start);
  EXPECT_EQ(4, fill.curve_count);
  // Width 0 is what tells a fill record from a stroke record; the path's own 0.05 appears only in
  // the second record.
  EXPECT_EQ(0.0f, fill.stroke_width);
  EXPECT_EQ(1u, fill.fill_rule);
  EXPECT_EQ(LINE_CAP_BUTT, fill.line_cap);
  EXPECT_EQ(unpack_rgba8(0x80402010u), fill.color);
  const PathGpu& stroke = geometry.paths[1];
  EXPECT_EQ(0.05f, stroke.stroke_width);
  EXPECT_EQ(1u, stroke.fill_rule);
  EXPECT_EQ(unpack_rgba8(0xFF0000FFu), stroke.color);
}

TEST(StrokeRecords, GradientPathsAreWhiteAndEveryGradientTakesThirteenVectors) {
  std::vector<float> curves;
  add_square(curves, 0.1f, 0.9f);
  AtlasGradient radial;
  radial.kind = 1;
  radial.second_word = 0xDEADBEEFu;
  const float transform[6] = {1, 2, 3, 4, 5, 6};
  std::copy(std::begin(transform), std::end(transform), radial.transform);
  // Eighths are exact in binary, so the offsets can be compared with ==. The low byte makes each
  // stop's colour different, which would show up a swapped stop.
  for (int i = 0; i < 8; ++i) {
    radial.stop_offsets[i] = static_cast<float>(i) / 8;
    radial.stop_colors[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
  }
  AtlasPath filled = fill_path(0, 4, 0);  // alpha 0, but a gradient makes it visible
  filled.fill_gradient = 2;
  AtlasPath stroked = stroke_path(0, 4, 0.1f, 0x00000000u);
  stroked.stroke_gradient = 1;
  // Gradient numbers count from 1, with 0 for none: 2 picks `radial` and 1 the default gradient
  // before it.
  const auto geometry = build_stroke_geometry(atlas_of(curves, {{filled, stroked}}, {AtlasGradient{}, radial}));

  ASSERT_EQ(2u, geometry.paths.size());
  EXPECT_EQ(2u, geometry.paths[0].gradient_id);
  EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), geometry.paths[0].color);
  EXPECT_EQ(1u, geometry.paths[1].gradient_id);
  EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), geometry.paths[1].color);

  // Thirteen vectors per gradient: one for the kind and second word, two for the transform's rows,
  // two for the eight offsets and eight for the colours, so the last colour is at index 12.
  ASSERT_EQ(2u * GRADIENT_STRIDE, geometry.gradient_vectors.size());
  const auto* second = &geometry.gradient_vectors[GRADIENT_STRIDE];
  EXPECT_EQ(1u, bits_of(second[0][0]));
  EXPECT_EQ(0xDEADBEEFu, bits_of(second[0][1]));
  EXPECT_EQ((std::array<float, 4>{1, 3, 5, 0}), second[1]);  // a, c, e
  EXPECT_EQ((std::array<float, 4>{2, 4, 6, 0}), second[2]);  // b, d, f
  EXPECT_EQ((std::array<float, 4>{0, 0.125f, 0.25f, 0.375f}), second[3]);
  EXPECT_EQ((std::array<float, 4>{0.5f, 0.625f, 0.75f, 0.875f}), second[4]);
  EXPECT_EQ(unpack_rgba8(0xFF000007u), second[12]);

  // With no gradients the array still holds one zero vector, so it is never empty.
  const auto plain = build_stroke_geometry(atlas_of(curves, {{fill_path(0, 4)}}));
  ASSERT_EQ(1u, plain.gradient_vectors.size());
  EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), plain.gradient_vectors[0]);
}

TEST(StrokeRecords, GridWordsStartAsOneEmptyBlock) {
  std::vector<float> curves;
  add_square(curves, 0.1f, 0.9f);
  const auto geometry = build_stroke_geometry(atlas_of(curves, {{fill_path(0, 4)}}));
  ASSERT_EQ(8192u, geometry.grid_words.size());
  for (std::uint32_t word : geometry.grid_words) ASSERT_EQ(0u, word);
}

// The shaders read without range checks, so no record may point past its array.
TEST(StrokeRecords, RangesThatLeaveTheirArraysAreCut) {
  std::vector<float> curves;
  add_square(curves, 0.1f, 0.9f);  // four curves
  // Four curves exist. The second path would end at curve 5; the third's start plus count wraps to
  // 1 in 32 bits, so a check on the plain 32-bit sum would let it through.
  auto atlas = atlas_of(curves, {{fill_path(0, 4), fill_path(2, 3), fill_path(0xFFFFFFFFu, 2)}, {fill_path(0, 4)}});
  atlas.glyph_names.push_back("pair-beyond");
  atlas.glyph_path_ranges.insert(atlas.glyph_path_ranges.end(), {40, 2});
  atlas.glyph_names.push_back("half-beyond");
  // Here too 3 + 0xFFFFFFFF wraps, to 2, so the count has to be cut against what is left of the
  // five paths.
  atlas.glyph_path_ranges.insert(atlas.glyph_path_ranges.end(), {3, 0xFFFFFFFFu});
  // A fifth name with only four start and count pairs: the glyph must still get a record, an empty
  // one.
  atlas.glyph_names.push_back("no-pair");
  AtlasPath unknown_gradient = fill_path(0, 4, 0xFF112233u);
  unknown_gradient.fill_gradient = 7;
  atlas.paths.push_back(unknown_gradient);
  atlas.glyph_path_ranges[2] = 3;  // glyph 1: paths 3 and 4
  atlas.glyph_path_ranges[3] = 2;

  const auto geometry = build_stroke_geometry(atlas);
  ASSERT_EQ(5u, geometry.glyphs.size());
  EXPECT_EQ(1, geometry.glyphs[0].path_count) << "curves 2..4 and the wrapped start pass the four curves";
  EXPECT_EQ(2, geometry.glyphs[1].path_count);
  EXPECT_EQ(0, geometry.glyphs[2].path_count);
  EXPECT_EQ(2, geometry.glyphs[3].path_count) << "cut to the path list: paths 3 and 4";
  EXPECT_EQ(0, geometry.glyphs[4].path_count);
  // Records before it: 1 + 2 + 0 + 2 = 5. Paths 3 and 4 are recorded twice, once for each glyph
  // that lists them.
  EXPECT_EQ(5, geometry.glyphs[4].path_start);
  for (const PathGpu& path : geometry.paths) {
    ASSERT_LE(static_cast<std::size_t>(path.curve_start + path.curve_count) * 3, geometry.curve_points.size());
    ASSERT_EQ(0u, path.gradient_id) << "a gradient number past the list falls back to the flat colour";
  }
  // Record 0 is path 0, and records 1 and 2 are glyph 1's paths 3 and 4, so this is the path with
  // gradient 7. It keeps its own colour, not the white of a gradient path.
  EXPECT_EQ(unpack_rgba8(0xFF112233u), geometry.paths[2].color);
}

TEST(StrokeRecords, AnAtlasWithNothingToDrawHasNoPaths) {
  std::vector<float> curves;
  add_square(curves, 0.1f, 0.9f);
  EXPECT_TRUE(build_stroke_geometry(atlas_of(curves, {{fill_path(0, 4, 0)}})).paths.empty());
  EXPECT_TRUE(build_stroke_geometry(atlas_of({}, {{fill_path(0, 4)}})).curve_points.empty());
  EXPECT_TRUE(build_stroke_geometry(atlas_of(curves, {})).glyphs.empty());
}

TEST(StrokeRecords, SizesAndRowsOfTheFiveArrays) {
  StrokeGeometry geometry;
  geometry.curve_points.resize(6);
  // One path is 48 bytes, three texels of 16. 683 is the smallest count that passes a row of 2048
  // texels, and its 32784 bytes also just exceed the grid's 32768.
  geometry.paths.resize(683);  // 2049 texels
  geometry.glyphs.resize(2);
  geometry.grid_words.resize(8192);
  geometry.gradient_vectors.resize(1);
  const auto sizes = stroke_byte_sizes(geometry);
  EXPECT_EQ(32768u, sizes.grid);
  EXPECT_EQ(48u, sizes.curves);
  EXPECT_EQ(683u * 48u, sizes.paths);
  EXPECT_EQ(32u, sizes.glyphs);
  EXPECT_EQ(16u, sizes.gradients);
  EXPECT_EQ(32784u, sizes.largest());
  // The grid decides here: 8192 words at one per texel fill four rows of 2048, against two for the
  // paths.
  EXPECT_EQ(4u, stroke_texture_rows_needed(geometry));
  geometry.grid_words.resize(10);
  EXPECT_EQ(2u, stroke_texture_rows_needed(geometry)) << "the paths' 2049 texels";
  // Even an empty array gets one row.
  EXPECT_EQ(1u, stroke_texture_rows(0));
}

}  // namespace
}  // namespace quillmere::plugins::svg
