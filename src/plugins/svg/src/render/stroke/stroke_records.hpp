#pragma once

// The records of the icon pass as its shaders read them, and the pure step that turns a parsed atlas into
// them. The pass reads five arrays: curve points (three per quadratic curve), paths, glyphs, the glyph
// grids' words and gradient vectors; each record's layout is fixed by the static_asserts below, since the
// shaders index the bytes directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quillmere/plugins/svg/model/icon_atlas.hpp"

namespace quillmere::plugins::svg {

// Messages of the pass go here; the last word on a skipped atlas goes to the plug-in's target.
inline constexpr std::string_view stroke_log_target = "quillmere_plugin_svg::renderers::stroke";

inline constexpr std::uint32_t GRID_SIZE = 64;
inline constexpr std::uint32_t GRID_CELLS = GRID_SIZE * GRID_SIZE;
// Two header words per cell (list start from the block's start, list length) before the lists.
inline constexpr std::uint32_t GRID_HEADER_WORDS = 2 * GRID_CELLS;
inline constexpr std::uint32_t GRID_SOLID_FILL_FLAG = 0x80000000u;
inline constexpr std::uint32_t GRADIENT_STRIDE = 13;
// Icons smaller than this on screen, in pixels, test every path; larger ones only their pixel's cell.
inline constexpr float SMALL_ICON_THRESHOLD = 96.0f;
inline constexpr std::uint32_t LINE_CAP_BUTT = 0;
inline constexpr std::uint32_t LINE_CAP_ROUND = 1;   // named by the shader, never produced
inline constexpr std::uint32_t LINE_CAP_SQUARE = 2;  // named by the shader, never produced
inline constexpr std::uint32_t stroke_initial_instance_capacity = 256;

enum class StrokeGeometryMode : std::uint8_t { not_initialised, storage_buffers, data_textures };

// The uniform buffer of the pass: written once, never changed.
struct StrokeUniforms {
  float aa_width = 1.0f;
  float pad[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(StrokeUniforms) == 16);

// The shader's Path; as a data texture three rgba32uint texels (bytes 0–15, 16–31, 32–47).
struct PathGpu {
  std::int32_t curve_start = 0;  // curve k is points 3k, 3k + 1, 3k + 2
  std::int32_t curve_count = 0;
  float stroke_width = 0.0f;  // glyph units; 0 marks a fill
  std::uint32_t line_cap = LINE_CAP_BUTT;
  std::uint32_t fill_rule = 0;    // 0 non-zero, 1 even-odd
  std::uint32_t gradient_id = 0;  // 1-based; 0 for a solid colour
  std::uint32_t pad0 = 0;
  std::uint32_t pad1 = 0;
  std::array<float, 4> color{};  // straight alpha
};
static_assert(sizeof(PathGpu) == 48);
static_assert(offsetof(PathGpu, curve_start) == 0);
static_assert(offsetof(PathGpu, curve_count) == 4);
static_assert(offsetof(PathGpu, stroke_width) == 8);
static_assert(offsetof(PathGpu, line_cap) == 12);
static_assert(offsetof(PathGpu, fill_rule) == 16);
static_assert(offsetof(PathGpu, gradient_id) == 20);
static_assert(offsetof(PathGpu, color) == 32);

// The shader's Glyph; one rgba32sint texel.
struct GlyphGpu {
  std::int32_t path_start = 0;
  std::int32_t path_count = 0;
  std::int32_t grid_offset = 0;  // word index of the glyph's grid block
  std::int32_t pad = 0;
};
static_assert(sizeof(GlyphGpu) == 16);
static_assert(offsetof(GlyphGpu, path_start) == 0);
static_assert(offsetof(GlyphGpu, path_count) == 4);
static_assert(offsetof(GlyphGpu, grid_offset) == 8);

// One drawn icon: the vertex buffer of the pass, stepped per instance.
struct StrokeIconInstance {
  std::array<float, 2> offset{};  // location 1: corner of the unrotated box with the smallest x and y
  std::array<float, 2> size{};    // location 2: world units
  std::uint32_t glyph_index = 0;  // location 3
  float rotation = 0.0f;          // location 4: radians about the box centre
  std::array<float, 4> color{};   // location 5: tint or recolour; alpha multiplies coverage
};
static_assert(sizeof(StrokeIconInstance) == 40);
static_assert(offsetof(StrokeIconInstance, offset) == 0);
static_assert(offsetof(StrokeIconInstance, size) == 8);
static_assert(offsetof(StrokeIconInstance, glyph_index) == 16);
static_assert(offsetof(StrokeIconInstance, rotation) == 20);
static_assert(offsetof(StrokeIconInstance, color) == 24);

// Red in the lowest byte, then green, blue, alpha; each byte / 255.
std::array<float, 4> unpack_rgba8(std::uint32_t packed);

// The CPU copies of an atlas's five arrays.
struct StrokeGeometry {
  std::vector<std::array<float, 2>> curve_points;
  std::vector<PathGpu> paths;
  std::vector<GlyphGpu> glyphs;
  std::vector<std::uint32_t> grid_words;
  std::vector<std::array<float, 4>> gradient_vectors;
};

// The geometry of an atlas; empty curve points, glyphs or paths when the atlas has nothing to draw.
// Every record points inside its array: a path whose curves run past the curve points is dropped, and
// glyph path ranges are cut to the path list, because the shaders read without range checks.
StrokeGeometry build_stroke_geometry(const IconAtlas& atlas);

// Byte sizes of the five arrays as storage bindings.
struct StrokeByteSizes {
  std::uint64_t grid = 0, curves = 0, paths = 0, glyphs = 0, gradients = 0;
  std::uint64_t largest() const;
};
StrokeByteSizes stroke_byte_sizes(const StrokeGeometry& geometry);

// Rows of a 2048-wide data texture of n texels: at least one.
std::uint64_t stroke_texture_rows(std::uint64_t texels);
// The most rows any of the five data textures needs (paths take three texels each).
std::uint64_t stroke_texture_rows_needed(const StrokeGeometry& geometry);

}  // namespace quillmere::plugins::svg
