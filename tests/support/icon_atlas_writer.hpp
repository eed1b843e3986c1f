#pragma once

// Writes small icon atlas files for tests and benchmarks: the header from the content's own counts unless
// a test overrides a field, then the sections in file order.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kavelo::test {

struct AtlasPathRecord {
  std::uint32_t curve_start = 0;
  std::uint32_t curve_count = 0;
  std::uint32_t fill_rule = 0;
  std::uint32_t fill_color = 0;
  std::uint32_t stroke_color = 0;
  float stroke_width = 0.0f;
  std::uint32_t fill_gradient = 0;    // written in version 4 only
  std::uint32_t stroke_gradient = 0;  // written in version 4 only
};

struct AtlasGradientRecord {
  std::uint32_t kind = 0;
  std::uint32_t second_word = 0;
  std::array<float, 6> transform{};
  std::array<float, 8> stop_offsets{};
  std::array<std::uint32_t, 8> stop_colors{};
};

struct IconAtlasFile {
  std::uint32_t magic = 0x49434F4E;
  std::uint32_t version = 4;
  std::vector<std::string> names;
  std::vector<float> curves;                 // six per curve
  std::vector<std::uint32_t> glyph_records;  // six per glyph; zeros for every glyph when left empty
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::vector<std::uint16_t> grid_cells;         // four per cell; zeros when left empty
  std::vector<std::uint32_t> glyph_path_ranges;  // two per glyph; zeros for every glyph when left empty
  std::vector<AtlasPathRecord> paths;
  std::vector<AtlasGradientRecord> gradients;  // written in version 4 only
  // Header fields in place of the content's counts, for files that lie about them.
  std::optional<std::uint32_t> curve_count;
  std::optional<std::uint32_t> glyph_count;
  std::optional<std::uint32_t> path_count;
  std::optional<std::uint32_t> word_28;  // gradient count in version 4
};

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put_f32(std::vector<std::uint8_t>& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  put_u32(out, bits);
}

inline std::vector<std::uint8_t> atlas_header(std::uint32_t magic, std::uint32_t version,
                                              std::array<std::uint32_t, 6> words) {
  std::vector<std::uint8_t> out;
  put_u32(out, magic);
  put_u32(out, version);
  for (std::uint32_t word : words) put_u32(out, word);
  return out;
}

inline std::vector<std::uint8_t> write_icon_atlas(const IconAtlasFile& file) {
  const auto glyphs = static_cast<std::uint32_t>(file.names.size());
  const bool v4 = file.version == 4;
  std::vector<std::uint8_t> out = atlas_header(
      file.magic, file.version,
      {file.curve_count.value_or(static_cast<std::uint32_t>(file.curves.size() / 6)), file.glyph_count.value_or(glyphs),
       file.grid_width, file.grid_height, file.path_count.value_or(static_cast<std::uint32_t>(file.paths.size())),
       file.word_28.value_or(static_cast<std::uint32_t>(file.gradients.size()))});
  for (const std::string& name : file.names) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  for (float value : file.curves) put_f32(out, value);
  if (file.glyph_records.empty()) {
    for (std::uint32_t i = 0; i < glyphs * 6; ++i) put_u32(out, 0);
  } else {
    for (std::uint32_t value : file.glyph_records) put_u32(out, value);
  }
  if (file.grid_cells.empty()) {
    for (std::uint64_t i = 0; i < std::uint64_t{file.grid_width} * file.grid_height * 4; ++i) put_u16(out, 0);
  } else {
    for (std::uint16_t value : file.grid_cells) put_u16(out, value);
  }
  if (file.glyph_path_ranges.empty()) {
    for (std::uint32_t i = 0; i < glyphs * 2; ++i) put_u32(out, 0);
  } else {
    for (std::uint32_t value : file.glyph_path_ranges) put_u32(out, value);
  }
  for (const AtlasPathRecord& path : file.paths) {
    put_u32(out, path.curve_start);
    put_u32(out, path.curve_count);
    put_u32(out, path.fill_rule);
    put_u32(out, path.fill_color);
    put_u32(out, path.stroke_color);
    put_f32(out, path.stroke_width);
    if (v4) {
      put_u32(out, path.fill_gradient);
      put_u32(out, path.stroke_gradient);
    }
  }
  if (v4) {
    for (const AtlasGradientRecord& gradient : file.gradients) {
      put_u32(out, gradient.kind);
      put_u32(out, gradient.second_word);
      for (float value : gradient.transform) put_f32(out, value);
      for (float value : gradient.stop_offsets) put_f32(out, value);
      for (std::uint32_t value : gradient.stop_colors) put_u32(out, value);
    }
  }
  return out;
}

}  // namespace kavelo::test
