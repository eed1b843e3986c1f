#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "font_assets.hpp"

namespace kavelo::font_atlas {

// The curve slots of one glyph's square grid: z * z cells, row by row, 16 slots per cell. A slot below 2 is a
// marker; v >= 2 names the glyph's curve v - 2. The third slot below the fourth means that the cell's middle
// is inside the glyph.
struct GlyphGrid {
  std::uint32_t cells_per_side = 1;
  std::vector<std::array<std::uint8_t, 16>> cells;
};

// Lists in each cell every curve (in normalised glyph box coordinates) that passes within the margins of the
// cell, raising the cells per side from `grid_size` while a cell would need more than 16 slots.
std::expected<GlyphGrid, std::string> build_glyph_grid(const std::vector<Quad>& curves, double margin_x,
                                                       double margin_y, std::uint32_t grid_size,
                                                       std::uint32_t max_grid_size);

struct VectorAtlasFiles {
  std::string meta;  // atlas_meta.json
  std::vector<std::uint8_t> curves;
  std::vector<std::uint8_t> glyphs;
  std::vector<std::uint8_t> grid_info;
  std::vector<std::uint8_t> grid;
};

// Curves are written in each glyph's normalised box: x from the left of its bounds, y down from their top, both
// as fractions of the bounds; the char map's bounds are the glyph bounds widened by a tenth on each side, the
// margin the vector shader's quad adds.
std::expected<VectorAtlasFiles, std::string> build_vector_atlas(const FontMetrics& metrics,
                                                                const std::vector<GlyphEntry>& glyphs,
                                                                const std::vector<CharEntry>& chars,
                                                                const VectorOptions& options);

// Whether the glyph's curves fit the grid limits of the vector atlas (no more curves than a slot can name, at
// most 16 per cell at the largest grid).
bool vector_glyph_fits(const FontMetrics& metrics, const GlyphEntry& glyph, const VectorOptions& options);

std::expected<void, std::string> write_vector_atlas(const std::filesystem::path& folder,
                                                    const VectorAtlasFiles& files);

}  // namespace kavelo::font_atlas
