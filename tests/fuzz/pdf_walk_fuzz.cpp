// The element walk of a PDF page's SVG: any XML, with the ids of its paths, clip paths, masks and images
// gathered as the page reader would, walked into a document that must keep its promises.
#include <string>

#include <pugixml.hpp>

#include "document/attributes.hpp"
#include "document/data_uri.hpp"
#include "document/page_maps.hpp"
#include "document/walk.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace quillmere::plugins::pdf;

// Must run before the walk, which gets these maps to look ids up in. The ids and nodes point into
// the parsed XML, which has to outlive their use.
void gather_ids(const pugi::xml_node& root, PageMaps& maps, PageDocument& document) {
  for (const pugi::xpath_node found : root.select_nodes("//*[@id]")) {
    const pugi::xml_node element = found.node();
    const std::string_view id = element.attribute("id").value();
    maps.add_element(id, element);
    if (has_local_name(element, "path")) {
      // The index is taken before the push, so it is the place the new outline gets: 0 for the
      // first path.
      maps.add_glyph(id, static_cast<std::uint32_t>(document.glyphs.size()));
      // Every path gets the same single curve and unit box; its own data is not read here.
      document.glyphs.push_back(GlyphOutline{
          std::make_shared<const std::vector<QuadCurve>>(std::vector<QuadCurve>{{0, 0, 1, 0, 1, 0}}), {0, 0, 1, 1}});
    } else if (has_local_name(element, "clipPath")) {
      maps.add_clip(id, ClipQuad{{Point2f{0, 0}, Point2f{1, 0}, Point2f{1, 1}, Point2f{0, 1}}});
    } else if (has_local_name(element, "mask")) {
      // Three by two pixels of four bytes each, 24 bytes in all.
      maps.add_mask(id, DecodedImage{std::vector<std::uint8_t>(3 * 2 * 4, 128), 3, 2});
    } else if (has_local_name(element, "image")) {
      // An image that does not decode stays known as an element but has no pixels in the maps.
      if (auto image = decode_data_uri_image(element)) maps.add_image(id, std::move(*image));
    }
  }
}

void check_document(const PageDocument& document) {
  for (const GlyphUse& use : document.glyph_uses) {
    if (use.glyph >= document.glyphs.size()) kavelo::fuzz::fail("a glyph use names no glyph");
    // Written as a negated comparison so that a NaN alpha fails too.
    if (!(use.alpha >= visibility_threshold)) kavelo::fuzz::fail("a glyph use too faint to draw");
  }
  std::size_t next_image = 0;
  std::size_t next_vertex = 0;
  bool last_was_mesh = false;
  for (const DrawOp& op : document.draw_order) {
    if (op.kind == DrawOpKind::Image) {
      if (op.first != next_image++) kavelo::fuzz::fail("images out of order");
      last_was_mesh = false;
      continue;
    }
    if (op.first != next_vertex || op.count == 0 || op.count % 3 != 0) kavelo::fuzz::fail("a broken mesh run");
    // Neighbouring triangles belong in one run: 6 and then 3 vertices with nothing between must be
    // a single run of 9. An image between them allows two, starting at 0 and 6.
    if (last_was_mesh) kavelo::fuzz::fail("two touching mesh runs side by side");
    next_vertex += op.count;
    last_was_mesh = true;
  }
  // The loop only proves that the runs join up from 0; these totals catch entries left over at the
  // end.
  if (next_image != document.images.size()) kavelo::fuzz::fail("an image outside the draw order");
  if (next_vertex != document.mesh_vertices.size()) kavelo::fuzz::fail("mesh vertices outside the draw order");
  for (const PageImage& image : document.images) {
    if (!image_is_complete(image.pixels)) kavelo::fuzz::fail("an image placed without its pixels");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pugi::xml_document xml;
  if (!xml.load_buffer(data, size)) return 0;
  PageMaps maps;
  PageDocument document;
  gather_ids(xml, maps, document);
  walk_svg_element(xml.document_element(), WalkState{}, maps, document);
  check_document(document);
  return 0;
}
