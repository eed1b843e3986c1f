#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "icon_shape.hpp"

namespace kavelo::icon_atlas {

// Another name for a glyph: the alias is a glyph of its own whose path range is its target's.
struct GlyphAlias {
  std::string name;
  std::string target;
};

// A version-4 icon atlas of the glyphs in order, then the aliases: one path record per shape, curves in
// shape order, gradients numbered from 1 in the order their paths use them, glyph records zero, a 0 × 0
// cell grid. Fails when an alias names no glyph.
std::expected<std::vector<std::uint8_t>, std::string> write_icon_atlas(const std::vector<IconGlyph>& glyphs,
                                                                       const std::vector<GlyphAlias>& aliases);

// The glyph as an SVG document of its unit square, drawn from the very curves the atlas holds, so that a
// picker shows what the board draws.
std::string glyph_svg(const IconGlyph& glyph);

// The JSON array of the names, in order.
std::string manifest_json(const std::vector<std::string>& names);

}  // namespace kavelo::icon_atlas
