#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/plugins/text/fonts/fetch.hpp"

namespace quillmere::plugins::text {

// A requested style is italic * 2 + bold.
enum class FontStyle : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

FontStyle font_style(bool bold, bool italic);
// "Regular", "Bold", "Italic" or "BoldItalic": the style's form in GPU labels and log lines.
std::string_view font_style_name(FontStyle style);

// File names of one font's styles, used only as text inside atlas folder paths.
struct FontVariants {
  std::string regular;
  std::optional<std::string> bold;
  std::optional<std::string> italic;
  std::optional<std::string> bold_italic;

  bool operator==(const FontVariants&) const = default;
};

struct FontInfo {
  std::string id;
  std::string name;
  FontVariants variants;
  bool sdf = false;
  bool vector = false;

  bool operator==(const FontInfo&) const = default;
};

struct FontConfig {
  std::vector<FontInfo> fonts;
  std::string default_font;
  // Listed fonts, in the order they are tried, that draw the characters a text's own font lacks
  // ("fallbackFonts", optional; empty when absent).
  std::vector<std::string> fallback_fonts;

  bool operator==(const FontConfig&) const = default;
};

// The folder of every font asset; relative, so the fetcher resolves it against the asset base.
inline constexpr std::string_view kFontBasePath = "/assets/fonts";

// Parses a "fonts.json" body: "Font config UTF-8 decode error: " or "Font config parse error: " on failure.
std::expected<FontConfig, std::string> parse_font_config(std::span<const std::uint8_t> bytes);

// Fetches base_path + "/fonts.json" and parses it; a fetch failure is handed on unchanged.
std::expected<FontConfig, std::string> load_font_config(const FetchBytes& fetch, std::string_view base_path);

// The first font whose id equals the given one byte for byte.
const FontInfo* find_font(std::span<const FontInfo> fonts, std::string_view id);

// The style's file name, falling back to the regular one (bold italic never falls back to bold or italic).
std::optional<std::string> file_for_style(std::span<const FontInfo> fonts, std::string_view id, FontStyle style);

// base_path + "/" + file + "-sdf" (or "-vector"); none when the font is not listed.
std::optional<std::string> sdf_atlas_path(std::string_view base_path, const FontConfig& config, std::string_view id,
                                          FontStyle style);
std::optional<std::string> vector_atlas_path(std::string_view base_path, const FontConfig& config,
                                             std::string_view id, FontStyle style);

// Regular, then Bold, Italic and BoldItalic for each file name the variants give.
std::vector<FontStyle> declared_styles(const FontInfo& font);

}  // namespace quillmere::plugins::text
