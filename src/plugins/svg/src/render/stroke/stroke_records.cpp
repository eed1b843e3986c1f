/*
 * Flattens an icon atlas into the plain arrays that the stroke shader reads: curve points, path
 * records, glyph ranges, grid words and gradient vectors. Each atlas path yields up to two
 * records, a fill and then a stroke, and each glyph refers to a contiguous run of them. The
 * remaining functions measure the finished geometry in bytes and in data texture rows.
 */
#include "render/stroke/stroke_records.hpp"

#include <algorithm>
#include <cstring>

#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::svg {

namespace {

std::array<float, 4> white_color() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

// A gradient number the shader can follow: one beyond the atlas's list would read past the gradient
// vectors, so it counts as none and the role's flat colour is used.
std::uint32_t usable_gradient(std::uint32_t gradient, std::size_t gradient_count) {
  // Gradient numbers count from 1, with 0 for none, hence <= rather than <: with three gradients,
  // 1 to 3 are kept and 4 becomes 0.
  return gradient <= gradient_count ? gradient : 0;
}

// Serves both roles of a path. A stroke_width of 0 is what marks the record as a fill, and the
// grid builder tells the two apart by it.
PathGpu path_record(const AtlasPath& path, float stroke_width, std::uint32_t gradient, std::uint32_t color) {
  PathGpu record;
  record.curve_start = static_cast<std::int32_t>(path.curve_start);
  record.curve_count = static_cast<std::int32_t>(path.curve_count);
  record.stroke_width = stroke_width;
  record.line_cap = LINE_CAP_BUTT;
  record.fill_rule = path.fill_rule;
  record.gradient_id = gradient;
  record.color = gradient != 0 ? white_color() : unpack_rgba8(color);
  return record;
}

float bits_as_float(std::uint32_t bits) {
  // Copies the bits unchanged so that an integer can travel in a float vector. A numeric
  // conversion would alter them: 1 would become 1.0f, whose bits are 0x3F800000.
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// The order of the vectors is a fixed layout: a header, two matrix rows, eight stop offsets in two
// vectors, then one vector per stop colour. Each gradient must take the same number of vectors for
// a reader to find it by its number.
void append_gradient(const AtlasGradient& gradient, std::vector<std::array<float, 4>>& vectors) {
  const float* m = gradient.transform;  // a, b, c, d, e, f
  vectors.push_back({bits_as_float(gradient.kind), bits_as_float(gradient.second_word), 0.0f, 0.0f});
  // Regroups the six matrix values into rows, so that x comes from (a, c, e) and y from (b, d, f)
  // in the next vector.
  vectors.push_back({m[0], m[2], m[4], 0.0f});
  vectors.push_back({m[1], m[3], m[5], 0.0f});
  vectors.push_back({gradient.stop_offsets[0], gradient.stop_offsets[1], gradient.stop_offsets[2],
                     gradient.stop_offsets[3]});
  vectors.push_back({gradient.stop_offsets[4], gradient.stop_offsets[5], gradient.stop_offsets[6],
                     gradient.stop_offsets[7]});
  for (std::uint32_t stop : gradient.stop_colors) vectors.push_back(unpack_rgba8(stop));
}

}  // namespace

std::array<float, 4> unpack_rgba8(std::uint32_t packed) {
  // Red sits in the lowest byte and alpha in the highest: 0xFF0000FF unpacks to (1, 0, 0, 1).
  return {static_cast<float>(packed & 0xFFu) / 255.0f, static_cast<float>((packed >> 8) & 0xFFu) / 255.0f,
          static_cast<float>((packed >> 16) & 0xFFu) / 255.0f, static_cast<float>(packed >> 24) / 255.0f};
}

StrokeGeometry build_stroke_geometry(const IconAtlas& atlas) {
  StrokeGeometry geometry;
  // A curve is three points of two floats. An incomplete tail is dropped: 13 floats make two
  // curves.
  const std::size_t whole_curves = atlas.curves.size() / 6;
  geometry.curve_points.resize(whole_curves * 3);
  for (std::size_t point = 0; point < geometry.curve_points.size(); ++point) {
    geometry.curve_points[point] = {atlas.curves[point * 2], atlas.curves[point * 2 + 1]};
  }
  if (geometry.curve_points.empty() || atlas.glyph_names.empty()) return geometry;

  const std::size_t glyph_count = atlas.glyph_names.size();
  geometry.glyphs.reserve(glyph_count);
  // Room for a fill and a stroke per path. The cap of 16777216 limits only the memory reserved up
  // front; the vector can still grow beyond it.
  geometry.paths.reserve(std::min(atlas.paths.size() * 2, std::size_t{1} << 24));
  for (std::size_t g = 0; g < glyph_count; ++g) {
    const auto path_start = static_cast<std::int32_t>(geometry.paths.size());
    for (const AtlasPath& path : atlas.glyph_paths(static_cast<std::uint32_t>(g))) {
      // Added in 64 bits so that a large start and count cannot wrap round to a small sum and pass
      // the test.
      if (std::uint64_t{path.curve_start} + path.curve_count > whole_curves) continue;
      const std::uint32_t fill_gradient = usable_gradient(path.fill_gradient, atlas.gradients.size());
      const std::uint32_t stroke_gradient = usable_gradient(path.stroke_gradient, atlas.gradients.size());
      // Without a gradient, a fully transparent colour would draw nothing, so no record is made.
      // The fill is pushed before the stroke because the record order is the paint order.
      if ((path.fill_color >> 24) != 0 || fill_gradient != 0) {
        geometry.paths.push_back(path_record(path, 0.0f, fill_gradient, path.fill_color));
      }
      if (path.stroke_width > 0.0f && ((path.stroke_color >> 24) != 0 || stroke_gradient != 0)) {
        geometry.paths.push_back(path_record(path, path.stroke_width, stroke_gradient, path.stroke_color));
      }
    }
    const auto path_count = static_cast<std::int32_t>(geometry.paths.size()) - path_start;
    // Pushed even when the glyph has no records, so that positions in this list keep matching the
    // atlas's glyph numbers.
    geometry.glyphs.push_back({path_start, path_count, 0, 0});
  }
  if (geometry.paths.empty()) return geometry;

  // One header of zeros: a grid in which every cell has a list of length 0.
  geometry.grid_words.assign(GRID_HEADER_WORDS, 0u);
  geometry.gradient_vectors.reserve(std::max<std::size_t>(1, atlas.gradients.size() * GRADIENT_STRIDE));
  for (const AtlasGradient& gradient : atlas.gradients) append_gradient(gradient, geometry.gradient_vectors);
  // Keeps the list from being empty when the atlas has no gradients.
  if (geometry.gradient_vectors.empty()) geometry.gradient_vectors.push_back({0.0f, 0.0f, 0.0f, 0.0f});
  return geometry;
}

std::uint64_t StrokeByteSizes::largest() const { return std::max({grid, curves, paths, glyphs, gradients}); }

// A grid word is 4 bytes, a curve point two floats or 8 bytes, and a gradient vector four floats
// or 16 bytes. The products are formed in 64 bits.
StrokeByteSizes stroke_byte_sizes(const StrokeGeometry& geometry) {
  return {std::uint64_t{geometry.grid_words.size()} * 4, std::uint64_t{geometry.curve_points.size()} * 8,
          std::uint64_t{geometry.paths.size()} * sizeof(PathGpu), std::uint64_t{geometry.glyphs.size()} * sizeof(GlyphGpu),
          std::uint64_t{geometry.gradient_vectors.size()} * 16};
}

// Rounds up: a full row of DATA_TEX_WIDTH texels needs one row and a single texel more needs two.
// Zero texels still count as one row.
std::uint64_t stroke_texture_rows(std::uint64_t texels) {
  return std::max<std::uint64_t>(1, (texels + renderer::DATA_TEX_WIDTH - 1) / renderer::DATA_TEX_WIDTH);
}

// The tallest of the five lists, not their sum, as each is measured as a texture of its own. A
// path record takes three texels, the others one per entry.
std::uint64_t stroke_texture_rows_needed(const StrokeGeometry& geometry) {
  return std::max({stroke_texture_rows(geometry.curve_points.size()), stroke_texture_rows(geometry.paths.size() * 3),
                   stroke_texture_rows(geometry.glyphs.size()), stroke_texture_rows(geometry.grid_words.size()),
                   stroke_texture_rows(geometry.gradient_vectors.size())});
}

}  // namespace quillmere::plugins::svg
