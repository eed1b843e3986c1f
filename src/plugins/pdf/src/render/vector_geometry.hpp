#pragma once

// The glyph geometry of one page as the glyph shader reads it: every outline's normalised curves in one
// curve array, one record and one grid origin per outline, the grid atlas, and the affine that stretches
// the unit quad of each outline over its bounds (grown by 10 % on every side, so the anti-aliasing window
// of an edge on the bounds stays inside the quad).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/model.hpp"

namespace quillmere::plugins::pdf {

class GlyphGridCache;

// a, b, c, d, tx, ty: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
using Affine2x3 = std::array<float, 6>;

// The map that applies `second` after `first`.
Affine2x3 compose_affines(const Affine2x3& second, const Affine2x3& first);

// One per glyph outline (16 bytes, the shader's `Glyph`): first curve in the page's curve array, curve count,
// 1 for an outline drawn at least three quarters of a pixel thick (wide and thin, as rules are), padding.
struct GlyphRecord {
  std::int32_t start = 0;
  std::int32_t count = 0;
  std::int32_t line_like = 0;
  std::int32_t padding = 0;
};
static_assert(sizeof(GlyphRecord) == 16 && std::is_standard_layout_v<GlyphRecord>);

// One per glyph outline (16 bytes): the texel of the outline's grid in the atlas, cells per side, 0.
struct GridInfo {
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
  std::uint32_t cells = 32;
  std::uint32_t zero = 0;
};
static_assert(sizeof(GridInfo) == 16 && std::is_standard_layout_v<GridInfo>);

// One drawn glyph (48 bytes, stepped per instance): the unit quad to world units, the outline index and the
// straight-alpha colour.
struct GlyphInstance {
  std::array<float, 2> affine_ab{};  // offset 0, location 0
  std::array<float, 2> affine_cd{};  // offset 8, location 1
  std::array<float, 2> affine_t{};   // offset 16, location 2
  std::uint32_t glyph_index = 0;     // offset 24, location 3
  std::uint32_t padding = 0;         // offset 28
  std::array<float, 4> color{};      // offset 32, location 4
};
static_assert(sizeof(GlyphInstance) == 48 && std::is_standard_layout_v<GlyphInstance>);
static_assert(offsetof(GlyphInstance, glyph_index) == 24 && offsetof(GlyphInstance, color) == 32);

inline constexpr std::uint32_t grid_region_width = 256;  // eight blocks of 32 texels
inline constexpr std::uint32_t grid_region_height = 32;
inline constexpr std::uint32_t grid_regions_per_row = 32;
// Outlines with this many curves or more cannot name all of them in the grid's 16-bit slots.
inline constexpr std::size_t grid_curve_warning_count = 65534;

// Leaves elements a container makes room for uninitialised: the atlas is tens of megabytes on a text-heavy
// page and every texel of it is written once while the grids are copied in, so zeroing it first would be a
// second pass over all of it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

using AtlasTexels = std::vector<std::uint16_t, UninitialisedAllocator<std::uint16_t>>;

struct VectorGeometry {
  std::vector<std::array<float, 2>> curve_points;  // three points a curve; at least one curve
  std::vector<GlyphRecord> glyphs;
  std::vector<GridInfo> grid_infos;
  std::uint32_t atlas_width = 0;
  std::uint32_t atlas_height = 0;
  // Rgba16Uint texels, rows top to bottom, four channels a texel; every texel written (zero where no grid
  // block lies).
  AtlasTexels atlas;
  std::vector<Affine2x3> quad_affines;
};

struct VectorGeometryError {
  std::string message;
};

// The page's glyph geometry; a page without outlines gets one substitute outline without curves. Fails
// without building anything when a texture would exceed `max_texture_dimension` texels on a side (GL
// would otherwise drop the texture without a word).
std::expected<VectorGeometry, VectorGeometryError> build_vector_geometry(const PageDocument& document,
                                                                         GlyphGridCache& cache,
                                                                         std::uint32_t max_texture_dimension);

// Hands an uploaded atlas back for the next build on this thread: its memory is then already mapped, so
// a page build does not fault in tens of megabytes afresh. Atlases above 64 MB are released instead.
void recycle_atlas(AtlasTexels atlas);

// The quad affine of an outline with these bounds.
Affine2x3 glyph_quad_affine(const std::array<float, 4>& bounds);

// One instance per glyph use: page affine ∘ the use's transform ∘ the quad affine of its outline (the
// identity for an index past the outlines).
std::vector<GlyphInstance> compose_glyph_instances(const Affine2x3& page_affine, std::span<const GlyphUse> uses,
                                                   std::span<const Affine2x3> quad_affines);

}  // namespace quillmere::plugins::pdf
