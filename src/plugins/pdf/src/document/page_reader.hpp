#pragma once

// The text of one page's SVG document read into a complete page document: its view box, its glyph
// outlines (through the shared outline cache), its clip quads, named images and mask images, and the walk
// of its element tree.

#include <optional>
#include <string_view>

#include "document/glyph_outline_cache.hpp"
#include "document/model.hpp"

namespace quillmere::plugins::pdf {

// The view box when a "viewBox" attribute holds none of four numbers: an A4 page in points.
inline constexpr float default_page_width = 595.5f;
inline constexpr float default_page_height = 842.25f;

// Nothing only when the text is not a well-formed XML document, or has a document type declaration; any
// other defect gives a document with fewer (or no) drawing items.
std::optional<PageDocument> parse_svg_page(std::string_view text, GlyphOutlineCache& cache);
// The same with the process's shared outline cache.
std::optional<PageDocument> parse_svg_page(std::string_view text);

}  // namespace quillmere::plugins::pdf
