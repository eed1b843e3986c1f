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

struct SdfGlyph {
  std::array<float, 4> rect{};  // the glyph's rectangle in the atlas image, in the order written
  std::uint32_t codepoint = 0;
  float bearing_x = 0.0f;
  float advance_x = 0.0f;
  std::uint32_t flags = 0;

  bool operator==(const SdfGlyph&) const = default;
};

// One style of one font as a one-channel distance field with its glyph table and line metrics, in the units
// of the atlas file.
struct SdfAtlas {
  std::unordered_map<char32_t, SdfGlyph> chars;
  std::unordered_map<std::string, float> kerning;  // the file format has none: always empty after loading
  std::vector<std::uint8_t> texture;                // width * height distance bytes, first row first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float ix = 0.0f;
  float iy = 0.0f;
  float row_height = 0.0f;
  float aspect = 1.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  float line_gap = 0.0f;
  float cap_height = 0.0f;
  float x_height = 0.0f;
  float space_advance = 0.0f;
  float underline_position = 0.0f;
  float underline_thickness = 0.0f;
  float strikeout_position = 0.0f;
  float strikeout_thickness = 0.0f;
};

// The metadata and image URLs of an atlas folder: folder + "/" + stem + ".js" and ".png", the stem being the
// folder's last component without its "-sdf" ending (empty when it has none).
struct SdfAtlasUrls {
  std::string metadata;
  std::string image;
};
SdfAtlasUrls sdf_atlas_urls(std::string_view folder);

// Parses the atlas text and decodes the image. Malformed metadata never fails; only the image can
// ("Atlas parse error: " and the decoder's message).
std::expected<SdfAtlas, std::string> parse_sdf_atlas(std::string_view metadata, std::span<const std::uint8_t> image);

// Fetches the metadata text, then the image, then parses them; a fetch failure is handed on unchanged and
// ends the load before the next file is asked for.
std::expected<SdfAtlas, std::string> load_sdf_atlas(const FetchBytes& fetch, std::string_view folder);

// The atlas's kerning adjustment of a pair, 0 when it has none; the key is the two characters written one
// after the other.
float pair_kerning(const SdfAtlas& atlas, char32_t left, char32_t right);

}  // namespace quillmere::plugins::text
