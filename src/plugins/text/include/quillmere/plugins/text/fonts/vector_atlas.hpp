#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillmere/plugins/text/fonts/fetch.hpp"

namespace quillmere::plugins::text {

struct CharMapping {
  std::string character;  // JSON "char": only its first character counts
  std::uint32_t index = 0;
  float advance_width = 0.0f;
  std::array<float, 2> bounds_min{};
  std::array<float, 2> bounds_max{};

  bool operator==(const CharMapping&) const = default;
};

struct LineMetrics {
  float units_per_em = 0.0f;
  float ascender = 0.0f;
  float descender = 0.0f;
  float line_gap = 0.0f;
  float underline_position = 0.0f;
  float underline_thickness = 0.0f;
  float strikeout_position = 0.0f;
  float strikeout_thickness = 0.0f;

  bool operator==(const LineMetrics&) const = default;
};

struct AtlasMeta {
  std::uint32_t version = 0;
  std::uint32_t grid_size = 0;
  std::uint16_t units_per_em = 0;
  std::uint32_t glyphs_per_row = 32;
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::uint32_t glyph_count = 0;
  std::uint32_t curve_count = 0;
  std::vector<CharMapping> char_map;
  LineMetrics line_metrics;

  bool operator==(const AtlasMeta&) const = default;
};

// The layout of the vector shader's glyph record: the glyph's curves are curves[start .. start + count).
struct Glyph {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  std::uint32_t _padding0 = 0;
  std::uint32_t _padding1 = 0;

  bool operator==(const Glyph&) const = default;
};

// One style of one font as quadratic outlines with a per-glyph grid of the curves crossing each cell.
struct VectorAtlas {
  AtlasMeta meta;
  std::vector<Glyph> glyphs;
  std::vector<float> curves;                          // six floats per curve: p0, p1 (control), p2
  std::vector<std::array<std::uint32_t, 4>> grid_infos;  // x, y of the glyph's first cell texel, cells per side, 0
  std::vector<std::uint8_t> grid;                     // four curve slots per texel
  std::unordered_map<char32_t, std::uint32_t> glyph_index;
  std::vector<float> advances;                  // per glyph table entry
  std::vector<std::array<float, 4>> bounds;     // per glyph table entry: min x, min y, max x, max y
};

// The five files of an atlas folder, in the order they are fetched.
inline constexpr std::array<std::string_view, 5> kVectorAtlasFiles = {
    "/atlas_meta.json", "/curves.bin", "/glyphs.bin", "/grid_info.bin", "/grid.bin"};

// Decodes the five files; "Vector atlas parse error: " and the fault on failure. Every count read from a
// table is checked against the bytes the file really holds before anything is allocated for it.
std::expected<VectorAtlas, std::string> parse_vector_atlas(std::string_view metadata,
                                                           std::span<const std::uint8_t> curves,
                                                           std::span<const std::uint8_t> glyphs,
                                                           std::span<const std::uint8_t> grid_info,
                                                           std::span<const std::uint8_t> grid);

// Fetches the five files one after the other (the first failure ends the load, unchanged) and decodes them.
std::expected<VectorAtlas, std::string> load_vector_atlas(const FetchBytes& fetch, std::string_view folder);

}  // namespace quillmere::plugins::text
