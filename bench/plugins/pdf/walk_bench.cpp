// The element walk against its floor, in the same run: a synthetic page of 5,000 glyph uses and 200 paths
// (meshes reduced to one triangle each, so that tessellation stays out of the figure) walked into a
// document, beside a bare pugixml traversal of the same tree that reads every attribute. Goal: at most 3
// times the floor.

#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "document/page_maps.hpp"
#include "document/walk.hpp"

namespace {

using namespace quillmere::plugins::pdf;

constexpr int glyph_kinds = 80;

// The shape the service writes: glyph symbols in defs, lines of uses in filled groups, stroked paths.
std::string synthetic_page() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)";
  svg += "<defs>";
  for (int glyph = 0; glyph < glyph_kinds; ++glyph) {
    svg += "<path id=\"glyph-0-" + std::to_string(glyph) + "\" d=\"M0 0 L5 0 L5 7 Z\"/>";
  }
  svg += "</defs>";
  for (int line = 0; line < 100; ++line) {
    svg += R"~(<g fill="rgb(0,0,0)" fill-opacity="1">)~";
    for (int column = 0; column < 50; ++column) {
      svg += "<use xlink:href=\"#glyph-0-" + std::to_string((line * 50 + column) % glyph_kinds) + "\" x=\"" +
             std::to_string(72 + column * 6) + "\" y=\"" + std::to_string(100 + line * 7) +
             "\" transform=\"matrix(1,0,0,1," + std::to_string(72 + column * 6) + ".5," +
             std::to_string(100 + line * 7) + ".25)\"/>";
    }
    svg += "</g>";
    for (int path = 0; path < 2; ++path) {
      svg += R"~(<path fill="none" stroke-width="0.5" stroke="rgb(20,40,60)" d="M 72 )~" +
               std::to_string(104 + line * 7) + " L 540 " + std::to_string(104 + line * 7 + path) +
             R"~(" transform="matrix(1,0,0,1,0,0.5)"/>)~";
    }
  }
  return svg + "</svg>";
}

struct Page {
  pugi::xml_document xml;
  PageMaps maps;
  std::size_t glyphs = 0;

  Page() {
    const std::string text = synthetic_page();
    xml.load_string(text.c_str());
    for (const pugi::xml_node path : xml.document_element().child("defs").children("path")) {
      maps.add_element(path.attribute("id").value(), path);
      maps.add_glyph(path.attribute("id").value(), static_cast<std::uint32_t>(glyphs++));
    }
  }
};

const Page& page() {
  static const Page instance;
  return instance;
}

void one_triangle(std::string_view, const Affine&, const FillRequest&, const StrokeRequest&,
                  std::vector<MeshVertex>& mesh) {
  mesh.resize(mesh.size() + 3);
}

void BM_WalkPage(benchmark::State& state) {
  const Page& source = page();
  for (auto _ : state) {
    PageDocument document;
    walk_svg_element(source.xml.document_element(), WalkState{}, source.maps, document, one_triangle);
    if (document.glyph_uses.size() != 5000 || document.draw_order.size() != 1) state.SkipWithError("wrong page");
    benchmark::DoNotOptimize(document.glyph_uses.data());
  }
}
BENCHMARK(BM_WalkPage)->Unit(benchmark::kMicrosecond);

std::size_t touch_tree(const pugi::xml_node& element) {
  std::size_t bytes = 0;
  for (const pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    bytes += std::char_traits<char>::length(child.name());
    for (const pugi::xml_attribute attribute : child.attributes()) {
      bytes += std::char_traits<char>::length(attribute.name()) + std::char_traits<char>::length(attribute.value());
    }
    bytes += touch_tree(child);
  }
  return bytes;
}

void BM_BareTraversal(benchmark::State& state) {
  const Page& source = page();
  for (auto _ : state) benchmark::DoNotOptimize(touch_tree(source.xml.document_element()));
}
BENCHMARK(BM_BareTraversal)->Unit(benchmark::kMicrosecond);

}  // namespace
