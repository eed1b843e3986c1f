#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::plugins::svg {

// An icon atlas file starts with these four bytes read as one little-endian word ("NOCI" in file order).
inline constexpr std::uint32_t icon_atlas_magic = 0x49434F4E;
inline constexpr std::size_t icon_atlas_header_bytes = 32;
// Cell grids of this many cells or more are refused: no real atlas comes near it, and the product of the
// two dimensions must stay far from what a 32-bit count can hold.
inline constexpr std::uint32_t icon_atlas_max_grid_cells = 1u << 30;

// One path of a glyph: a run of consecutive curves with its fill and stroke. Colours are RGBA, 8 bits a
// channel, red in the low byte, straight alpha. Gradient numbers count from 1; 0 is none (always 0 in a
// version-3 atlas).
struct AtlasPath {
  std::uint32_t curve_start = 0;
  std::uint32_t curve_count = 0;
  std::uint32_t fill_rule = 0;  // 0 non-zero winding, 1 even-odd
  std::uint32_t fill_color = 0;
  std::uint32_t stroke_color = 0;
  float stroke_width = 0.0f;  // in glyph units
  std::uint32_t fill_gradient = 0;
  std::uint32_t stroke_gradient = 0;

  friend bool operator==(const AtlasPath&, const AtlasPath&) = default;
};

// A linear (kind 0) or radial (any other kind) gradient with eight stop slots. The transform (a, b, c, d,
// e, f) maps a glyph point (x, y) to (a·x + c·y + e, b·x + d·y + f). The second word is carried along
// unread.
struct AtlasGradient {
  std::uint32_t kind = 0;
  std::uint32_t second_word = 0;
  float transform[6] = {};
  float stop_offsets[8] = {};
  std::uint32_t stop_colors[8] = {};

  friend bool operator==(const AtlasGradient&, const AtlasGradient&) = default;
};

// The map from glyph name to glyph index: an open-addressed table of glyph indexes over the atlas's own
// name list, so that building it costs one allocation and no copy of any name. A name that occurs again
// maps to its later glyph.
class GlyphNameIndex {
 public:
  GlyphNameIndex() = default;
  explicit GlyphNameIndex(const std::vector<std::string>& names);

  std::optional<std::uint32_t> find(std::string_view name, const std::vector<std::string>& names) const;
  bool empty() const { return slots_.empty(); }

 private:
  std::size_t slot_of(std::string_view name) const;

  std::vector<std::uint32_t> slots_;  // glyph index + 1; 0 is a free slot
  std::size_t mask_ = 0;
};

// A parsed icon atlas; immutable once read. Curve and record data stay flat, as the GPU upload wants them.
struct IconAtlas {
  std::vector<float> curves;                     // six per curve: p0, control point, p2 (x then y), y down
  std::vector<std::uint32_t> glyph_records;      // six per glyph, carried along unread
  std::vector<std::string> glyph_names;          // glyph i is named glyph_names[i]
  std::vector<std::uint16_t> grid_cells;         // grid_width × grid_height cells of four values
  std::vector<std::uint32_t> glyph_path_ranges;  // two per glyph: first path, path count
  std::vector<AtlasPath> paths;
  std::vector<AtlasGradient> gradients;
  GlyphNameIndex name_to_index;
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;

  // The glyph of exactly that name (byte for byte, case-sensitive), or none.
  std::optional<std::uint32_t> glyph_index(std::string_view name) const;

  // The paths of a glyph that exist: its range cut to the path list; empty for an unknown glyph or one
  // without a complete range.
  std::span<const AtlasPath> glyph_paths(std::uint32_t glyph) const;
};

// The little-endian word at `cursor`, which then moves past it; "Unexpected end of data" when fewer than
// four bytes are left (the cursor stays).
std::expected<std::uint32_t, std::string> read_u32_le(std::span<const std::uint8_t> bytes, std::size_t& cursor);
std::expected<float, std::string> read_f32_le(std::span<const std::uint8_t> bytes, std::size_t& cursor);

// Reads an atlas file of version 3 or 4. Every count of the header is checked against the bytes that are
// left before anything is reserved for it, so a hostile header costs no memory; the first failure is the
// result ("Invalid atlas: too small", "Invalid atlas: wrong magic XXXXXXXX", "Unsupported atlas version N",
// "Unexpected end of data while reading glyph names", "Unterminated glyph name", "Invalid glyph name: ...",
// "Grid dimensions overflow", "Unexpected end of data"). Bytes after the last section are ignored.
std::expected<IconAtlas, std::string> parse_icon_atlas(std::span<const std::uint8_t> bytes);

}  // namespace quillmere::plugins::svg
