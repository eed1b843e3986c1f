/*
 * Packs glyph outlines into binary tables from which a reader can find the curves near a point of
 * a glyph. Each glyph is scaled to a unit square and covered by a square grid whose cells name
 * nearby curves and tell whether the cell's middle is inside. build_vector_atlas collects curves,
 * glyph records and grids in glyph order, packs the grids into one texture and describes
 * characters and metrics in JSON. The tables refer to each other by position, so that order must
 * hold throughout. write_vector_atlas then stores the five results.
 */
#include "vector_atlas_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kavelo::font_atlas {
namespace {

// Four texels of four bytes each.
constexpr std::size_t kSlotsPerCell = 16;
constexpr std::size_t kMaxCurvesPerGlyph = 254;  // slot bytes 2..255

// Writes the lowest byte first on any machine: 0x01020304 becomes 04 03 02 01. Callers cast or use
// a u suffix because a plain int would be ambiguous between the two overloads.
void put(std::vector<std::uint8_t>& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}
void put(std::vector<std::uint8_t>& out, float number) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof number);
  std::memcpy(&bits, &number, sizeof bits);
  put(out, bits);
}

// Expects at most 16 distinct references, each 2 or more. A third slot smaller than the fourth
// means inside, a larger one means outside. The values 0 and 1 name no curve, so they can fill
// free slots and still set the order.
std::array<std::uint8_t, 16> cell_slots(std::vector<std::uint8_t> refs, bool inside) {
  std::array<std::uint8_t, 16> slots{};
  std::sort(refs.begin(), refs.end());
  const std::uint8_t low = inside ? 0 : 1;
  const std::uint8_t high = inside ? 1 : 0;
  // The first texel's third and fourth slots carry the inside flag by their order.
  if (refs.size() <= 2) {
    for (std::size_t i = 0; i < refs.size(); ++i) slots[i] = refs[i];
    slots[2] = low;
    slots[3] = high;
  } else if (refs.size() == 3) {
    slots[0] = refs[0];
    slots[1] = refs[1];
    // With references 5, 7 and 9, an inside cell becomes 5, 7, 0, 9 and an outside cell 5, 7, 9,
    // 1.
    if (inside) {
      slots[2] = 0;
      slots[3] = refs[2];
    } else {
      slots[2] = refs[2];
      slots[3] = 1;
    }
  } else {
    slots[0] = refs[0];
    slots[1] = refs[1];
    // Sorting made refs[2] the smaller of the two, so swapping them is enough to signal outside
    // without using another slot.
    slots[2] = inside ? refs[2] : refs[3];
    slots[3] = inside ? refs[3] : refs[2];
    for (std::size_t i = 4; i < refs.size(); ++i) slots[i] = refs[i];
  }
  return slots;
}

struct Span {
  std::uint32_t first;
  std::uint32_t last;
};

// Gives the inclusive range of cells along one axis that an interval reaches after widening by
// margin. For 0.3 to 0.45 with a margin of 0.1 and 4 cells it is 0 to 2. Clamping keeps parts
// beyond the unit square in the border cells; z must be at least 1, or z - 1 would wrap.
Span cells_touched(double low, double high, double margin, std::uint32_t z) {
  const auto clamp_cell = [z](double v) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(v * z), 0.0, static_cast<double>(z - 1)));
  };
  return {clamp_cell(low - margin), clamp_cell(high + margin)};
}

// Builds a grid of z by z cells, or returns nothing as soon as one cell would need a seventeenth
// curve. Curves are assigned by their bounding boxes, so a cell may list a curve that does not
// really pass through it, but none within the margin is missed.
std::optional<GlyphGrid> try_grid(const std::vector<Quad>& curves, const std::vector<Box>& boxes, double margin_x,
                                  double margin_y, std::uint32_t z) {
  std::vector<std::vector<std::uint8_t>> lists(static_cast<std::size_t>(z) * z);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const Box& b = boxes[i];
    const Span xs = cells_touched(b.x_min, b.x_max, margin_x, z);
    const Span ys = cells_touched(b.y_min, b.y_max, margin_y, z);
    for (std::uint32_t cy = ys.first; cy <= ys.last; ++cy) {
      for (std::uint32_t cx = xs.first; cx <= xs.last; ++cx) {
        auto& list = lists[static_cast<std::size_t>(cy) * z + cx];
        if (list.size() == kSlotsPerCell) return std::nullopt;
        // Skips 0 and 1, which cell_slots uses as fillers; curve 0 is stored as 2 and curve 253 as
        // 255.
        list.push_back(static_cast<std::uint8_t>(i + 2));
      }
    }
  }
  GlyphGrid grid;
  grid.cells_per_side = z;
  grid.cells.reserve(lists.size());
  for (std::uint32_t cy = 0; cy < z; ++cy) {
    for (std::uint32_t cx = 0; cx < z; ++cx) {
      const Point middle{(cx + 0.5) / z, (cy + 0.5) / z};
      // Normalising flips y and with it the sign of the winding number, which does not matter when
      // testing against zero.
      const bool inside = winding_number(curves, middle) != 0;
      grid.cells.push_back(cell_slots(lists[static_cast<std::size_t>(cy) * z + cx], inside));
    }
  }
  return grid;
}

struct Placement {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// Shelf packing of the glyph blocks (4 z texels wide, z high) into rows of the grid texture.
std::expected<std::vector<Placement>, std::string> pack_blocks(const std::vector<GlyphGrid>& grids,
                                                               std::uint32_t width, std::uint32_t& height) {
  std::vector<Placement> placements;
  std::uint32_t x = 0, y = 0, shelf = 0;
  for (const auto& grid : grids) {
    const std::uint32_t w = 4 * grid.cells_per_side;
    if (w > width) return std::unexpected(fmt::format("a glyph grid of {} texels is wider than the texture", w));
    // A new shelf starts below the tallest block of the last one. In a texture 64 wide, grids of
    // 8, 8 and 4 cells per side land at (0, 0), (32, 0) and (0, 8), and the height becomes 12.
    if (x + w > width) {
      y += shelf;
      x = 0;
      shelf = 0;
    }
    placements.push_back({x, y});
    x += w;
    shelf = std::max(shelf, grid.cells_per_side);
  }
  // At least one row, so the texture has a height even without glyphs.
  height = std::max<std::uint32_t>(1, y + shelf);
  return placements;
}

}  // namespace

// Takes normalised curves and margins and returns the smallest grid from grid_size up to
// max_grid_size in which no cell overflows. More cells make each one smaller, but the margin stays
// the same, so curves crowded within it can fail at every size.
std::expected<GlyphGrid, std::string> build_glyph_grid(const std::vector<Quad>& curves, double margin_x,
                                                       double margin_y, std::uint32_t grid_size,
                                                       std::uint32_t max_grid_size) {
  if (curves.size() > kMaxCurvesPerGlyph) {
    return std::unexpected(fmt::format("{} curves are more than a glyph can name", curves.size()));
  }
  std::vector<Box> boxes;
  boxes.reserve(curves.size());
  // The boxes do not depend on z, so they are computed once for all attempts.
  for (const auto& q : curves) boxes.push_back(curve_bounds({q}));
  for (std::uint32_t z = std::max<std::uint32_t>(grid_size, 1); z <= max_grid_size; ++z) {
    if (auto grid = try_grid(curves, boxes, margin_x, margin_y, z)) return std::move(*grid);
  }
  return std::unexpected(
      fmt::format("a cell keeps more than {} curves even with {} cells per side", kSlotsPerCell, max_grid_size));
}

namespace {

struct NormalisedGlyph {
  bool drawable = false;
  std::vector<Quad> curves;
};

// Maps the bounding box to the unit square with y pointing down, so the top edge becomes 0. In a
// box from (100, 0) to (600, 700) the point (350, 700) becomes (0.5, 0).
NormalisedGlyph normalise(const GlyphEntry& glyph) {
  NormalisedGlyph out;
  const Box& box = glyph.outline.bounds;
  // A box without width or height cannot be scaled, as that would divide by zero, so such a glyph
  // is treated as blank.
  out.drawable = !glyph.outline.empty() && box.width() > 0.0 && box.height() > 0.0;
  if (!out.drawable) return out;
  // Stored as floats; the grid is built from the stored values so both agree exactly.
  const auto norm = [&](Point p) {
    return Point{static_cast<float>((p.x - box.x_min) / box.width()), static_cast<float>((box.y_max - p.y) / box.height())};
  };
  for (const auto& q : glyph.outline.curves) out.curves.push_back({norm(q.p0), norm(q.p1), norm(q.p2)});
  return out;
}

// The margin comes in font units and is divided per axis because the axes are scaled separately:
// 20 units in a box of 500 by 800 become 0.04 and 0.025. A blank glyph gets a single empty cell
// marked outside, so it still has a grid entry.
std::expected<GlyphGrid, std::string> grid_of(const GlyphEntry& glyph, const NormalisedGlyph& normalised,
                                              double margin, const VectorOptions& options) {
  const Box& box = glyph.outline.bounds;
  return normalised.drawable ? build_glyph_grid(normalised.curves, margin / box.width(), margin / box.height(),
                                                options.grid_size, options.max_grid_size)
                             : build_glyph_grid({}, 0.0, 0.0, 1, 1);
}

}  // namespace

// Builds the grid just as build_vector_atlas does and discards it, so both agree about a glyph
// when given the same metrics and options.
bool vector_glyph_fits(const FontMetrics& metrics, const GlyphEntry& glyph, const VectorOptions& options) {
  return grid_of(glyph, normalise(glyph), options.margin_em * metrics.units_per_em, options).has_value();
}

std::expected<VectorAtlasFiles, std::string> build_vector_atlas(const FontMetrics& metrics,
                                                                const std::vector<GlyphEntry>& glyphs,
                                                                const std::vector<CharEntry>& chars,
                                                                const VectorOptions& options) {
  VectorAtlasFiles files;
  std::vector<GlyphGrid> grids;
  std::vector<std::uint8_t> glyph_table;
  std::vector<std::uint8_t> curve_floats;
  std::uint32_t curve_count = 0;
  const double margin = options.margin_em * metrics.units_per_em;
  // The table starts with the number of glyphs, followed by four words for each: first curve,
  // number of curves and two zeros.
  put(glyph_table, static_cast<std::uint32_t>(glyphs.size()));
  for (const auto& glyph : glyphs) {
    const NormalisedGlyph shape = normalise(glyph);
    const std::vector<Quad>& normalised = shape.curves;
    auto grid = grid_of(glyph, shape, margin, options);
    if (!grid) return std::unexpected(fmt::format("glyph {}: {}", glyph.glyph_id, grid.error()));
    grids.push_back(std::move(*grid));
    // curve_count does not include this glyph yet, so it is the index of the glyph's first curve.
    put(glyph_table, curve_count);
    put(glyph_table, static_cast<std::uint32_t>(normalised.size()));
    put(glyph_table, 0u);
    put(glyph_table, 0u);
    for (const auto& q : normalised) {
      for (const Point& p : {q.p0, q.p1, q.p2}) {
        // The values were already rounded to float by normalise, so the stored curves are exactly
        // those the grid was built from.
        put(curve_floats, static_cast<float>(p.x));
        put(curve_floats, static_cast<float>(p.y));
      }
    }
    curve_count += static_cast<std::uint32_t>(normalised.size());
  }

  std::uint32_t grid_height = 0;
  auto placements = pack_blocks(grids, options.grid_width, grid_height);
  if (!placements) return std::unexpected(placements.error());
  const std::uint32_t grid_width = options.grid_width;
  put(files.grid, grid_width);
  put(files.grid, grid_height);
  // Width and height take the first 8 bytes, and texel offsets count from behind them.
  const std::size_t header = files.grid.size();
  files.grid.resize(header + static_cast<std::size_t>(grid_width) * grid_height * 4, 0);
  put(files.grid_info, static_cast<std::uint32_t>(grids.size()));
  for (std::size_t g = 0; g < grids.size(); ++g) {
    const GlyphGrid& grid = grids[g];
    const Placement at = (*placements)[g];
    const std::uint32_t z = grid.cells_per_side;
    for (std::uint32_t cy = 0; cy < z; ++cy) {
      for (std::uint32_t cx = 0; cx < z; ++cx) {
        const auto& slots = grid.cells[static_cast<std::size_t>(cy) * z + cx];
        for (std::uint32_t k = 0; k < 4; ++k) {
          // Texel k of a cell lies k * z texels to the right of its first one.
          const std::size_t texel = static_cast<std::size_t>(at.y + cy) * grid_width + at.x + cx + k * z;
          // A cell's 16 slots are spread over four planes of z by z texels side by side. With the
          // block at (0, 0), a texture width of 64 and z = 8, texel 1 of cell (3, 2) is 2 * 64 + 3
          // + 8 = 139 and starts at byte 556 after the header.
          std::copy_n(slots.begin() + 4 * k, 4, files.grid.begin() + static_cast<std::ptrdiff_t>(header + texel * 4));
        }
      }
    }
    // One record per glyph, in the order of the glyph table, so the same index serves both.
    put(files.grid_info, at.x);
    put(files.grid_info, at.y);
    put(files.grid_info, z);
    put(files.grid_info, 0u);
  }

  files.curves.clear();
  // The count comes first in the table but is known only after the glyph loop, which is why the
  // floats were gathered separately.
  put(files.curves, curve_count);
  files.curves.insert(files.curves.end(), curve_floats.begin(), curve_floats.end());
  files.glyphs = std::move(glyph_table);

  nlohmann::json char_map = nlohmann::json::array();
  for (const auto& entry : chars) {
    const GlyphEntry& glyph = glyphs[entry.glyph];
    const Box& box = glyph.outline.bounds;
    nlohmann::json mapping;
    std::string character;
    const auto code = static_cast<std::uint32_t>(entry.character);
    // Encodes the code point as UTF-8, which the JSON library requires of its strings: U+00E9
    // becomes C3 A9.
    if (code < 0x80) {
      character += static_cast<char>(code);
    } else if (code < 0x800) {
      character += static_cast<char>(0xC0 | (code >> 6));
      character += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      character += static_cast<char>(0xE0 | (code >> 12));
      character += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      character += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      character += static_cast<char>(0xF0 | (code >> 18));
      character += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      character += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      character += static_cast<char>(0x80 | (code & 0x3F));
    }
    mapping["char"] = character;
    mapping["index"] = entry.glyph;
    mapping["advance_width"] = static_cast<float>(glyph.advance);
    // Must match the test in normalise, so that the glyphs given bounds here are the ones that
    // have curves.
    const bool drawable = !glyph.outline.empty() && box.width() > 0.0 && box.height() > 0.0;
    if (drawable) {
      // The bounds grow by a tenth of the size on each side, so a box 500 wide becomes 600 wide.
      // They stay in font units with y up, unlike the stored curves.
      const double wx = box.width() / 10.0, wy = box.height() / 10.0;
      mapping["bounds_min"] = {static_cast<float>(box.x_min - wx), static_cast<float>(box.y_min - wy)};
      mapping["bounds_max"] = {static_cast<float>(box.x_max + wx), static_cast<float>(box.y_max + wy)};
    } else {
      mapping["bounds_min"] = {0.0f, 0.0f};
      mapping["bounds_max"] = {0.0f, 0.0f};
    }
    char_map.push_back(std::move(mapping));
  }
  nlohmann::json meta;
  meta["version"] = 1;
  meta["grid_size"] = options.grid_size;
  meta["units_per_em"] = static_cast<std::uint32_t>(metrics.units_per_em);
  // Based on the starting grid size; glyphs that needed a finer grid take more room, and their
  // real positions are in grid_info. The lower limit of 1 avoids a division by zero.
  meta["glyphs_per_row"] = grid_width / (4 * std::max<std::uint32_t>(options.grid_size, 1));
  meta["grid_width"] = grid_width;
  meta["grid_height"] = grid_height;
  meta["glyph_count"] = glyphs.size();
  meta["curve_count"] = curve_count;
  meta["char_map"] = std::move(char_map);
  // A list made up of pairs that start with a string becomes a JSON object here, not an array.
  meta["line_metrics"] = {
      {"units_per_em", static_cast<float>(metrics.units_per_em)},
      {"ascender", static_cast<float>(metrics.ascender)},
      {"descender", static_cast<float>(metrics.descender)},
      {"line_gap", static_cast<float>(metrics.line_gap)},
      {"underline_position", static_cast<float>(metrics.underline_position)},
      {"underline_thickness", static_cast<float>(metrics.underline_thickness)},
      {"strikeout_position", static_cast<float>(metrics.strikeout_position)},
      {"strikeout_thickness", static_cast<float>(metrics.strikeout_thickness)},
  };
  files.meta = meta.dump();
  return files;
}


std::expected<void, std::string> write_vector_atlas(const std::filesystem::path& folder,
                                                    const VectorAtlasFiles& files) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create " + folder.string() + ": " + error.message());
  // Pointers avoid copying the tables into the list.
  const std::pair<const char*, const std::vector<std::uint8_t>*> tables[] = {
      {"curves.bin", &files.curves}, {"glyphs.bin", &files.glyphs}, {"grid_info.bin", &files.grid_info},
      {"grid.bin", &files.grid}};
  if (auto w = write_file(folder / "atlas_meta.json", files.meta.data(), files.meta.size()); !w) return w;
  for (const auto& [name, bytes] : tables) {
    // Stops at the first failure; files written before it stay in the folder.
    if (auto w = write_file(folder / name, bytes->data(), bytes->size()); !w) return w;
  }
  return {};
}

}  // namespace kavelo::font_atlas
