/*
 * Packs a page's glyph outlines into the arrays and atlas that the glyph shader reads, and its
 * glyph uses into instances. build_vector_geometry checks the sizes, then takes each outline's
 * grid from the cache, appends the curve points and copies the blocks into the outline's own atlas
 * region, so one index names the same outline in the records, grid origins, quad affines and
 * atlas. The atlas buffer circulates through a thread-local slot: a build takes it out and
 * recycle_atlas puts it back with its old texels, so each build must overwrite all of them.
 */
#include "render/vector_geometry.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quillmere/renderer/runtime/data_texture.hpp"
#include "quillmere/utils/log.hpp"
#include "render/vector_grid.hpp"

namespace quillmere::plugins::pdf {

namespace {

constexpr std::string_view log_target = "quillmere_plugin_pdf::renderer::vector";
constexpr Affine2x3 identity_affine{1, 0, 0, 1, 0, 0};

// The quotient is computed in 64 bits and saturates at UINT32_MAX, so a huge count fails a limit
// check instead of wrapping to a small number.
std::uint32_t ceil_div(std::uint64_t count, std::uint64_t per) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>((count + per - 1) / per, UINT32_MAX));
}

std::uint32_t rows_for(std::uint64_t count) {
  return count < 2 ? 1 : ceil_div(count, renderer::DATA_TEX_WIDTH);
}

// Bounds are min x, min y, max x, max y. A box of 30 by 10 qualifies, one of 29 by 10 does not,
// and a box without height never does.
bool line_like(const std::array<float, 4>& bounds) {
  const float width = bounds[2] - bounds[0];
  const float height = bounds[3] - bounds[1];
  return height > 0 && width >= 3 * height;
}

// Repeats the size formulas of build_vector_geometry, so the two must change together. 40 outlines
// need an atlas of 8192 × 64 texels: 32 regions of 256 across, two rows of 32 down.
std::expected<void, VectorGeometryError> check_limits(std::size_t outlines, std::size_t curves,
                                                      std::uint32_t max_texture_dimension) {
  const std::uint32_t atlas_width =
      grid_region_width * static_cast<std::uint32_t>(std::min<std::size_t>(outlines, grid_regions_per_row));
  const std::uint32_t atlas_height = grid_region_height * ceil_div(outlines, grid_regions_per_row);
  const std::uint32_t curve_rows = rows_for(std::uint64_t{curves} * 3);
  const std::uint32_t glyph_rows = rows_for(outlines);
  if (atlas_width > max_texture_dimension || atlas_height > max_texture_dimension || curve_rows > max_texture_dimension ||
      glyph_rows > max_texture_dimension) {
    return std::unexpected(VectorGeometryError{
        fmt::format("page too large: {} glyph outlines with {} curves need a glyph atlas of {} × {} texels and {} "
                    "rows of curve points, above the device limit of {}",
                    outlines, curves, atlas_width, atlas_height, curve_rows, max_texture_dimension)});
  }
  return {};
}

// Writes the whole region of the outline: its stored blocks, zeros for the blocks left out.
void copy_grid_into_atlas(const GlyphGrid& grid, const GridInfo& info, VectorGeometry& geometry) {
  const std::size_t stored = std::min<std::size_t>(grid.blocks.size(), grid_region_width / grid_cells_per_side);
  for (std::uint32_t row = 0; row < grid_cells_per_side; ++row) {
    // The pointer steps in 16-bit channels, hence the factor 4 on texel offsets here and below.
    std::uint16_t* region_row =
        geometry.atlas.data() + (std::size_t{info.origin_y + row} * geometry.atlas_width + info.origin_x) * 4;
    for (std::size_t k = 0; k < stored; ++k) {
      std::memcpy(region_row + k * grid_cells_per_side * 4, grid.blocks[k][row * grid_cells_per_side].data(),
                  sizeof(GridTexel) * grid_cells_per_side);
    }
    // The buffer may be uninitialised or hold an earlier page's texels, so the tail of the region
    // has to be cleared explicitly.
    std::memset(region_row + stored * grid_cells_per_side * 4, 0,
                sizeof(GridTexel) * (grid_region_width - stored * grid_cells_per_side));
  }
}

constexpr std::size_t max_recycled_atlas_bytes = std::size_t{64} << 20;

// One buffer per thread, so no lock is needed.
AtlasTexels& atlas_scratch() {
  thread_local AtlasTexels scratch;
  return scratch;
}

// Regions past the last outline, in the last row of regions.
void zero_unused_regions(std::size_t outlines, VectorGeometry& geometry) {
  const std::size_t used_in_last_row = outlines % grid_regions_per_row;
  // With fewer outlines than one full row the atlas is only as wide as its outlines, and nothing
  // is left over. With 40 outlines, 8 regions of the last row are used and texels 2048 to 8191 of
  // its 32 rows are cleared.
  if (used_in_last_row == 0 || outlines < grid_regions_per_row) return;
  const std::size_t first_row = std::size_t{geometry.atlas_height} - grid_region_height;
  const std::size_t from_texel = used_in_last_row * grid_region_width;
  for (std::size_t row = first_row; row < geometry.atlas_height; ++row) {
    std::memset(geometry.atlas.data() + (row * geometry.atlas_width + from_texel) * 4, 0,
                sizeof(GridTexel) * (geometry.atlas_width - from_texel));
  }
}

}  // namespace

// The columns of q go through the linear part of p, and only the translation also picks up p's
// own. Swapping the arguments gives a different map.
Affine2x3 compose_affines(const Affine2x3& p, const Affine2x3& q) {
  return {p[0] * q[0] + p[2] * q[1],        p[1] * q[0] + p[3] * q[1],        p[0] * q[2] + p[2] * q[3],
          p[1] * q[2] + p[3] * q[3],        p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5]};
}

void recycle_atlas(AtlasTexels atlas) {
  // Capacity is compared, not size, since capacity is the memory that would stay held.
  if (atlas.capacity() * sizeof(std::uint16_t) > max_recycled_atlas_bytes) return;
  atlas_scratch() = std::move(atlas);
}

// The negative y scale puts the quad's (0, 0) at the top left of the grown bounds, matching the
// flipped y of the normalised curves. Bounds 0, 0, 10, 20 give {12, 0, 0, -24, -1, 22}, which
// sends (1, 1) to (11, -2).
Affine2x3 glyph_quad_affine(const std::array<float, 4>& bounds) {
  const float width = bounds[2] - bounds[0];
  const float height = bounds[3] - bounds[1];
  return {1.2f * width, 0, 0, -1.2f * height, bounds[0] - 0.1f * width, bounds[3] + 0.1f * height};
}

std::expected<VectorGeometry, VectorGeometryError> build_vector_geometry(const PageDocument& document,
                                                                         GlyphGridCache& cache,
                                                                         std::uint32_t max_texture_dimension) {
  static const GlyphOutline substitute{std::make_shared<const std::vector<QuadCurve>>(), {0, 0, 1, 1}};
  const std::span<const GlyphOutline> outlines =
      document.glyphs.empty() ? std::span<const GlyphOutline>(&substitute, 1) : std::span(document.glyphs);
  const std::size_t n = outlines.size();
  std::size_t total_curves = 0;
  for (const GlyphOutline& outline : outlines) total_curves += outline.curves ? outline.curves->size() : 0;
  // At least one curve is counted because an empty page still stores three placeholder points.
  if (auto checked = check_limits(n, std::max<std::size_t>(total_curves, 1), max_texture_dimension); !checked) {
    return std::unexpected(checked.error());
  }

  VectorGeometry geometry;
  geometry.atlas_width = grid_region_width * static_cast<std::uint32_t>(std::min<std::size_t>(n, grid_regions_per_row));
  geometry.atlas_height = grid_region_height * ceil_div(n, grid_regions_per_row);
  // Must precede the resize, which then reuses the recycled capacity where it suffices and leaves
  // new elements unset.
  geometry.atlas = std::move(atlas_scratch());
  geometry.atlas.resize(std::size_t{geometry.atlas_width} * geometry.atlas_height * 4);
  zero_unused_regions(n, geometry);
  geometry.curve_points.reserve(total_curves * 3);
  geometry.glyphs.reserve(n);
  geometry.grid_infos.reserve(n);
  geometry.quad_affines.reserve(n);
  static const std::vector<QuadCurve> no_curves;
  for (std::size_t i = 0; i < n; ++i) {
    const GlyphOutline& outline = outlines[i];
    const std::vector<QuadCurve>& curves = outline.curves ? *outline.curves : no_curves;
    const auto grid = cache.get(curves, outline.bounds);
    // Counted in curves, not points: three points make one curve.
    const auto start = static_cast<std::int32_t>(geometry.curve_points.size() / 3);
    geometry.curve_points.insert(geometry.curve_points.end(), grid->points.begin(), grid->points.end());
    const auto count = static_cast<std::int32_t>(grid->points.size() / 3);
    geometry.glyphs.push_back({start, count, line_like(outline.bounds) ? 1 : 0, 0});
    // Regions fill row by row: outline 33 gets column 1 of the second row, origin (256, 32).
    const GridInfo info{grid_region_width * static_cast<std::uint32_t>(i % grid_regions_per_row),
                        grid_region_height * static_cast<std::uint32_t>(i / grid_regions_per_row), grid_cells_per_side,
                        0};
    geometry.grid_infos.push_back(info);
    copy_grid_into_atlas(*grid, info, geometry);
    geometry.quad_affines.push_back(glyph_quad_affine(outline.bounds));
    if (curves.size() >= grid_curve_warning_count) {
      utils::logger(log_target)
          .warn("[pdf] glyph {} has {} curves; Rgba16Uint grid indices support at most {}", i, curves.size(),
                max_grid_curve_index);
    }
  }
  // Keeps the array non-empty; the records still have a count of 0, so none of them refers to
  // these points.
  if (geometry.curve_points.empty()) geometry.curve_points.assign(3, {0.0f, 0.0f});
  return geometry;
}

std::vector<GlyphInstance> compose_glyph_instances(const Affine2x3& page_affine, std::span<const GlyphUse> uses,
                                                   std::span<const Affine2x3> quad_affines) {
  std::vector<GlyphInstance> instances;
  instances.reserve(uses.size());
  for (const GlyphUse& use : uses) {
    const Affine2x3& quad = use.glyph < quad_affines.size() ? quad_affines[use.glyph] : identity_affine;
    // Applied from right to left: the quad affine first, then the use's transform, then the page
    // affine.
    const Affine2x3 world = compose_affines(compose_affines(page_affine, use.transform), quad);
    GlyphInstance instance;
    instance.affine_ab = {world[0], world[1]};
    instance.affine_cd = {world[2], world[3]};
    instance.affine_t = {world[4], world[5]};
    instance.glyph_index = use.glyph;
    instance.color = {use.color[0], use.color[1], use.color[2], use.alpha};
    instances.push_back(instance);
  }
  return instances;
}

}  // namespace quillmere::plugins::pdf
