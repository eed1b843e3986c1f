#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outline.hpp"

namespace kavelo::font_atlas {

// Line metrics of one style in font units (y up; the descender is negative).
struct FontMetrics {
  double units_per_em = 0.0;
  double ascender = 0.0;   // at least the highest glyph of the character set, so no glyph is cut
  double descender = 0.0;  // at most the lowest glyph of the character set
  double line_gap = 0.0;
  double cap_height = 0.0;
  double x_height = 0.0;
  double underline_position = 0.0;
  double underline_thickness = 0.0;
  double strikeout_position = 0.0;
  double strikeout_thickness = 0.0;
  double space_advance = 0.0;
};

struct GlyphEntry {
  FT_UInt glyph_id = 0;
  double advance = 0.0;  // font units
  Outline outline;
};

struct CharEntry {
  char32_t character = 0;
  std::size_t glyph = 0;  // index into StyleFont::glyphs
};

// One font file opened with its own FreeType library (one per thread), with the outlines of the character
// set read once for both atlas kinds.
class StyleFont {
 public:
  static std::expected<std::unique_ptr<StyleFont>, std::string> open(const std::filesystem::path& file,
                                                                     const std::vector<char32_t>& charset,
                                                                     double cubic_tolerance_em);
  ~StyleFont();
  StyleFont(const StyleFont&) = delete;
  StyleFont& operator=(const StyleFont&) = delete;

  const std::filesystem::path& file() const { return file_; }
  FT_Library library() const { return library_; }
  FT_Face face() const { return face_; }
  const FontMetrics& metrics() const { return metrics_; }
  const std::vector<GlyphEntry>& glyphs() const { return glyphs_; }  // distinct glyphs, first use order
  const std::vector<CharEntry>& chars() const { return chars_; }     // characters the font has, in order

  // Leaves out the glyphs that `keep` refuses, with the characters they draw, so that a text draws those
  // characters from a fallback font instead; the metrics are those of the whole set. Returns how many
  // characters were left out.
  template <typename Keep>
  std::size_t keep_glyphs(const Keep& keep) {
    std::vector<std::size_t> renumbered(glyphs_.size(), glyphs_.size());
    std::vector<GlyphEntry> kept;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
      if (!keep(glyphs_[i])) continue;
      renumbered[i] = kept.size();
      kept.push_back(std::move(glyphs_[i]));
    }
    std::vector<CharEntry> chars;
    for (const CharEntry& c : chars_) {
      if (renumbered[c.glyph] < kept.size()) chars.push_back({c.character, renumbered[c.glyph]});
    }
    const std::size_t dropped = chars_.size() - chars.size();
    glyphs_ = std::move(kept);
    chars_ = std::move(chars);
    return dropped;
  }

 private:
  StyleFont() = default;
  std::filesystem::path file_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FontMetrics metrics_;
  std::vector<GlyphEntry> glyphs_;
  std::vector<CharEntry> chars_;
};

struct SdfOptions {
  std::uint32_t pixels_per_em = 40;
  std::uint32_t spread = 5;  // distance range in texels on each side of the edge, equal to the cell padding
  std::uint32_t texture_width = 1024;
  unsigned threads = 1;  // glyph fields rendered side by side, each thread with its own FreeType face
};

struct VectorOptions {
  std::uint32_t grid_size = 8;       // cells per side of a glyph's grid, raised for glyphs that need more
  std::uint32_t max_grid_size = 32;
  std::uint32_t grid_width = 1024;   // texels; a multiple of 64 keeps grid rows a multiple of 256 bytes
  double margin_em = 0.025;          // curves this close to a cell are listed in it (a pixel at 40 px/em)
};

struct StyleFile {
  std::string stem;  // atlas file name, e.g. "Roboto-Regular"
  std::filesystem::path font;
};

struct AssetOptions {
  std::filesystem::path out;
  std::string font_id;
  std::string font_name;
  StyleFile regular;
  std::optional<StyleFile> bold;
  std::optional<StyleFile> italic;
  std::optional<StyleFile> bold_italic;
  std::vector<char32_t> charset;
  // Where this font's entry of the font list goes; empty writes a "fonts.json" listing this font alone.
  std::filesystem::path entry;
  double cubic_tolerance_em = 1.0 / 4096.0;
  SdfOptions sdf;
  VectorOptions vector;
};

// Writes the bytes to the file, replacing it.
std::expected<void, std::string> write_file(const std::filesystem::path& path, const void* data, std::size_t size);

// Writes, per style, "<stem>-sdf/<stem>.js|.png" and "<stem>-vector/..." under options.out, and the font's
// entry of the font list: into options.entry when given, else as a "fonts.json" of this font alone. Styles
// are made in parallel.
std::expected<void, std::string> generate_font_assets(const AssetOptions& options);

struct ConfigOptions {
  std::filesystem::path out;                    // the "fonts.json" to write
  std::vector<std::filesystem::path> entries;   // entry files of generate_font_assets, in list order
  std::string default_font;
  std::vector<std::string> fallback_fonts;      // ids of listed fonts that draw what a text's font lacks
};

// Writes the font list of the entries. Refuses an unreadable entry, an id listed twice, and a default or
// fallback font that is not listed.
std::expected<void, std::string> write_font_config(const ConfigOptions& options);

}  // namespace kavelo::font_atlas
