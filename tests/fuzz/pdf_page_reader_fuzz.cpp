// The SVG page reader: any text read into a page document that must keep its promises (every glyph use
// names a glyph with curves, the draw order covers the images and meshes once, in order).
#include <string>

#include "document/glyph_outline_cache.hpp"
#include "document/page_reader.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace quillmere::plugins::pdf;

void check_document(const PageDocument& document) {
  for (const GlyphOutline& glyph : document.glyphs) {
    if (!glyph.curves || glyph.curves->empty()) kavelo::fuzz::fail("a glyph outline without curves");
  }
  for (const GlyphUse& use : document.glyph_uses) {
    if (use.glyph >= document.glyphs.size()) kavelo::fuzz::fail("a glyph use names no glyph");
  }
  std::size_t next_image = 0;
  std::size_t next_vertex = 0;
  for (const DrawOp& op : document.draw_order) {
    if (op.kind == DrawOpKind::Image) {
      if (op.first != next_image++) kavelo::fuzz::fail("images out of order");
      continue;
    }
    if (op.first != next_vertex || op.count % 3 != 0) kavelo::fuzz::fail("a broken mesh run");
    next_vertex += op.count;
  }
  if (next_image != document.images.size()) kavelo::fuzz::fail("an image outside the draw order");
  if (next_vertex != document.mesh_vertices.size()) kavelo::fuzz::fail("mesh vertices outside the draw order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A cache of its own per input, so that one input's outlines never decide another's.
  GlyphOutlineCache cache(64);
  if (const auto document = parse_svg_page(kavelo::fuzz::as_text(data, size), cache)) check_document(*document);
  return 0;
}
