/*
 * Reads a page's SVG text into a PageDocument. The text is parsed by pugixml and refused if it is
 * malformed or has a document type; then the view box is read and a PageReader does the rest. It
 * gathers definitions by id in one pass over the tree, resolves the masks from the named images,
 * and last walks the tree with the finished maps to fill the document. Glyph outlines go through
 * the cache, so text seen before need not be built again.
 */
#include "document/page_reader.hpp"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "document/attributes.hpp"
#include "document/data_uri.hpp"
#include "document/glyph_outline.hpp"
#include "document/page_maps.hpp"
#include "document/paint.hpp"
#include "document/path.hpp"
#include "document/transform_list.hpp"
#include "document/walk.hpp"
#include "document/xml_order.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Document type declarations are parsed so that they can be refused: a page never needs one, and their
// entities are how XML readers are attacked.
constexpr unsigned int xml_parse_options = pugi::parse_default | pugi::parse_doctype;

// A declaration stands beside the root element, so looking at the document's direct children is
// enough. It relies on parse_doctype being among the options, since pugixml otherwise leaves such
// nodes out of the tree.
bool has_doctype(const pugi::xml_document& xml) {
  for (const pugi::xml_node node : xml.children()) {
    if (node.type() == pugi::node_doctype) return true;
  }
  return false;
}

// A view box counts only with exactly four numbers; with three, say, the box starts at 0, 0 and
// takes its size from "width" and "height", or from the default page size where those give no
// length.
std::array<float, 4> read_view_box(const pugi::xml_node& root) {
  if (const auto view_box = xml_attribute(root, "viewBox")) {
    const std::vector<double> numbers = split_numbers(*view_box);
    if (numbers.size() == 4) {
      return {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2]),
              static_cast<float>(numbers[3])};
    }
  }
  return {0, 0, parse_svg_length(xml_attribute(root, "width")).value_or(default_page_width),
          parse_svg_length(xml_attribute(root, "height")).value_or(default_page_height)};
}

// Fixed notation keeps exponents out of the path text, and to_chars ignores the locale, so the
// decimal separator is a point. On an error nothing is appended.
void append_plain_decimal(std::string& text, float value) {
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  text.append(digits, error == std::errc{} ? end : digits);
}

// A clip rectangle as the path text that goes round it.
std::string rect_path_text(const pugi::xml_node& rect) {
  const float x = parse_svg_length(xml_attribute(rect, "x")).value_or(0);
  const float y = parse_svg_length(xml_attribute(rect, "y")).value_or(0);
  const float width = parse_svg_length(xml_attribute(rect, "width")).value_or(0);
  const float height = parse_svg_length(xml_attribute(rect, "height")).value_or(0);
  // For x 10, y 20, width 30 and height 40 the text is "M10 20H40V60H10Z".
  std::string text = "M";
  append_plain_decimal(text, x);
  text += ' ';
  append_plain_decimal(text, y);
  text += 'H';
  append_plain_decimal(text, x + width);
  text += 'V';
  append_plain_decimal(text, y + height);
  text += 'H';
  append_plain_decimal(text, x);
  text += 'Z';
  return text;
}

// The first direct child (a path with data, or a rect) that makes a four-cornered clip.
std::optional<ClipQuad> clip_path_quad(const pugi::xml_node& clip_path) {
  for (const pugi::xml_node child : clip_path.children()) {
    if (child.type() != pugi::node_element) continue;
    const Affine transform = parse_transform_list(xml_attribute(child, "transform").value_or(""));
    std::optional<ClipQuad> quad;
    if (has_local_name(child, "path")) {
      if (const auto data = xml_attribute(child, "d")) quad = clip_quad_from_path(*data, transform);
    } else if (has_local_name(child, "rect")) {
      quad = clip_quad_from_path(rect_path_text(child), transform);
    }
    // A child without usable data, or one that does not reduce to four corners, leaves this empty
    // and the next child is tried.
    if (quad) return quad;
  }
  return std::nullopt;
}

// Holds references to the cache and the document, so both must outlive it. The maps start empty
// and belong to this reader, which serves one page.
class PageReader {
 public:
  PageReader(GlyphOutlineCache& cache, PageDocument& document) : cache_(cache), document_(document) {}

  // Identifiers, glyphs, clips and named images need one pass in document order (none of them reads what
  // another gathers); masks come after it, since a mask may name an image defined later.
  void read(const pugi::xml_node& root) {
    std::vector<std::pair<pugi::xml_node, std::string_view>> masks;
    for_each_element_in_order(root, [&](const pugi::xml_node& element) {
      const auto id = xml_attribute(element, "id");
      if (!id) return;
      maps_.add_element(*id, element);
      if (element != root && has_local_name(element, "mask")) masks.emplace_back(element, *id);
      collect_definition(element, *id);
    });
    for (const auto& [mask, id] : masks) collect_mask(mask, id);
    // Comes last because the walk is given the maps, which must hold the glyphs, clips, images and
    // masks by then.
    walk_svg_element(root, WalkState{}, maps_, document_);
  }

 private:
  // The first case that matches the element applies.
  void collect_definition(const pugi::xml_node& element, std::string_view id) {
    const std::string_view name = local_name(element.name());
    // Tested before building, so a repeated id does not add a second glyph that no id leads to. A
    // path that gave no outline leaves its id free for a later one.
    if (name == "path" && !maps_.glyphs_by_id.contains(id)) {
      if (const auto data = xml_attribute(element, "d")) return add_glyph(id, *data);
    }
    if (name == "clipPath") {
      // A clip that cannot be reduced records nothing, so an earlier clip under the same id stays.
      if (const auto quad = clip_path_quad(element)) maps_.add_clip(id, *quad);
      return;
    }
    // Checked first so that an image whose id is already taken is not decoded for nothing.
    if (name == "image" && !maps_.images_by_id.contains(id)) {
      if (auto image = decode_data_uri_image(element)) maps_.add_image(id, std::move(*image));
    }
  }

  void add_glyph(std::string_view id, std::string_view data) {
    GlyphOutlineCache::Entry outline = cache_.find_or_build(data, build_glyph_outline);
    if (!outline) return;
    // The index is taken before the push, so it names the glyph about to be added: with 3 glyphs
    // present, the new one is 3. Swapping the two steps would put every index off by one.
    maps_.add_glyph(id, static_cast<std::uint32_t>(document_.glyphs.size()));
    document_.glyphs.push_back(std::move(*outline));
  }

  // A mask's first image, drawn in it or used from the named images; shapes in a mask count for nothing.
  void collect_mask(const pugi::xml_node& element, std::string_view id) {
    std::optional<DecodedImage> found;
    for_each_element_below(element, [&](const pugi::xml_node& inner) {
      // The callback has no way to end the traversal, so once an image is found the remaining
      // elements are passed over here. An image that fails to decode leaves the search open for
      // the next.
      if (found) return;
      if (has_local_name(inner, "image")) {
        found = decode_data_uri_image(inner);
      } else if (has_local_name(inner, "use")) {
        std::string_view reference = read_href(inner).value_or("");
        while (reference.starts_with('#')) reference.remove_prefix(1);
        if (const auto image = maps_.images_by_id.find(reference); image != maps_.images_by_id.end()) {
          // Copied, not moved, since the named image stays in the map for other masks and uses.
          found = image->second;
        }
      }
    });
    if (found) maps_.add_mask(id, std::move(*found));
  }

  GlyphOutlineCache& cache_;
  PageDocument& document_;
  PageMaps maps_;
};

}  // namespace

std::optional<PageDocument> parse_svg_page(std::string_view text, GlyphOutlineCache& cache) {
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer(text.data(), text.size(), xml_parse_options, pugi::encoding_utf8);
  if (!parsed || has_doctype(xml)) return std::nullopt;
  const pugi::xml_node root = xml.document_element();
  if (!root) return std::nullopt;

  PageDocument document;
  document.view_box = read_view_box(root);
  // The reader is a temporary, so its maps, whose nodes point into the parsed XML, are gone before
  // that XML is destroyed.
  PageReader(cache, document).read(root);
  return document;
}

// Uses the process-wide cache, so pages read through this overload share their glyph outlines.
std::optional<PageDocument> parse_svg_page(std::string_view text) {
  return parse_svg_page(text, shared_glyph_outline_cache());
}

}  // namespace quillmere::plugins::pdf
