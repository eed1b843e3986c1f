#pragma once

// Small SVG pages walked with hand-made maps, and the checks every finished page document must pass.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "document/model.hpp"
#include "document/page_maps.hpp"
#include "document/walk.hpp"

namespace quillmere::plugins::pdf::testing {

// A 3 × 2 PNG: red, green, blue / (10, 20, 30), (40, 50, 60, alpha 128), (70, 80, 90, alpha 0).
inline constexpr const char* png_3x2_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAH0lEQVR4nGP4z8DwHwwZ/v9n4BKR+69hZNPgFhDFAACGYQk8fQAe1QAAAABJRU5ErkJggg==";
// A 4 × 2 PNG, every pixel (9, 9, 9, alpha 200).
inline constexpr const char* png_4x2_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR4nGPg5OQ8gYwZ0AUAb8YHGXnXfmwAAAAASUVORK5CYII=";

// What the page reader would gather, reduced to what a walk needs: every element with an id, glyphs for the
// ids the test names (each a one-curve outline), and whatever clips, images and masks the test adds.
struct WalkedPage {
  pugi::xml_document xml;
  PageMaps maps;
  PageDocument document;

  bool load(const std::string& svg, const std::vector<std::string>& glyph_ids = {}) {
    if (!xml.load_string(svg.c_str())) return false;
    for (const pugi::xpath_node found : xml.select_nodes("//*[@id]")) {
      maps.add_element(found.node().attribute("id").value(), found.node());
    }
    for (const std::string& id : glyph_ids) {
      maps.add_glyph(id, static_cast<std::uint32_t>(document.glyphs.size()));
      document.glyphs.push_back(GlyphOutline{
          std::make_shared<const std::vector<QuadCurve>>(std::vector<QuadCurve>{{0, 0, 1, 1, 1, 1}}), {0, 0, 1, 1}});
    }
    return true;
  }

  void walk(PathMesher mesher = append_svg_path_mesh) {
    walk_svg_element(xml.document_element(), WalkState{}, maps, document, mesher);
  }
};

// The root element around a page's content, with both namespaces declared.
inline std::string svg_page(const std::string& content) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)" + content +
         "</svg>";
}

// Empty when the document keeps its promises; otherwise what it broke.
inline std::string document_invariant_fault(const PageDocument& document) {
  for (const GlyphUse& use : document.glyph_uses) {
    if (use.glyph >= document.glyphs.size()) return "a glyph use names no glyph";
    if (use.alpha < 1.0f / 255.0f) return "a glyph use below the visibility threshold";
  }
  if (document.mesh_vertices.size() % 3 != 0) return "mesh vertices that make no whole triangles";
  std::size_t next_image = 0;
  std::size_t next_vertex = 0;
  bool last_was_mesh = false;
  for (const DrawOp& op : document.draw_order) {
    if (op.kind == DrawOpKind::Image) {
      if (op.first != next_image) return "images out of order, repeated or missing";
      ++next_image;
      last_was_mesh = false;
      continue;
    }
    if (op.first != next_vertex) return "mesh runs with a gap or an overlap";
    if (op.count == 0 || op.count % 3 != 0) return "a mesh run of broken triangles";
    if (last_was_mesh) return "two touching mesh runs side by side";
    next_vertex += op.count;
    last_was_mesh = true;
  }
  if (next_image != document.images.size()) return "images missing from the draw order";
  if (next_vertex != document.mesh_vertices.size()) return "mesh vertices missing from the draw order";
  return {};
}

}  // namespace quillmere::plugins::pdf::testing
