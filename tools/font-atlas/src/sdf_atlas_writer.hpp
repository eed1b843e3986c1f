#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "font_assets.hpp"

namespace kavelo::font_atlas {

struct SdfAtlasFiles {
  std::string metadata;           // the ".js" text
  std::vector<std::uint8_t> png;  // one grey channel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t clipped_glyphs = 0;  // glyphs whose distance field did not fit their cell
};

// Renders every glyph's distance field with FreeType's SDF renderer (inside higher, edge at 0.5, 0 at the
// spread and beyond) and packs the fields into rows of equal height, the baseline of every cell at exactly
// (ascent + padding) below its top. Vertical metrics are written in em; horizontal ones in texture widths,
// which `aspect` (the texture width in em) turns into em.
std::expected<SdfAtlasFiles, std::string> build_sdf_atlas(const StyleFont& font, const SdfOptions& options,
                                                          const std::string& title);

std::expected<void, std::string> write_sdf_atlas(const std::filesystem::path& folder, const std::string& stem,
                                                 const SdfAtlasFiles& files);

}  // namespace kavelo::font_atlas
