// Reading a text page beside a bare XML parse of the same text, in the same run: a page of 5,000 glyph
// uses of 400 distinct glyph paths and 200 filled paths, in the vocabulary the service writes. Cold: every
// glyph outline built (an empty outline cache per page); warm: every outline found in the cache. Goal: warm
// at most 4 times the bare parse.

#include <string>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "document/glyph_outline_cache.hpp"
#include "document/page_reader.hpp"

namespace {

using namespace quillmere::plugins::pdf;

constexpr int glyph_kinds = 400;
constexpr int glyph_uses = 5000;
constexpr int filled_paths = 200;

// A glyph of the kind a font gives: an outer contour of cubic curves and a counter inside it, distinct
// per index.
std::string glyph_data(int index) {
  const std::string w = std::to_string(6 + (index % 7)) + "." + std::to_string(index % 10);
  const std::string h = std::to_string(-10 - (index % 5)) + "." + std::to_string(index / 10 % 10);
  return "M 1.171875 0 C 1.171875 -4.5 2 " + h + " 4.5 " + h + " C 7 " + h + " " + w + " -4.5 " + w +
         " 0 L " + w + " 0.25 C " + w + " 2 5 3 4 3 C 2.5 3 1.171875 2 1.171875 0 Z M 3 -2 L 3 -6 C 3 -7 5 -7 5 -6 "
         "L 5 -2 C 5 -1 3 -1 3 -2 Z";
}

std::string text_page() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                    R"(width="612pt" height="792pt" viewBox="0 0 612 792" version="1.1"><defs><g>)";
  for (int glyph = 0; glyph < glyph_kinds; ++glyph) {
    svg += "<path id=\"glyph0-" + std::to_string(glyph) + "\" stroke=\"none\" d=\"" + glyph_data(glyph) + "\"/>";
  }
  svg += "</g></defs><g id=\"surface1\">";
  const int lines = glyph_uses / 50;
  for (int line = 0; line < lines; ++line) {
    svg += R"(<g fill="#1933b2" fill-opacity="1">)";
    for (int column = 0; column < 50; ++column) {
      svg += "<use xlink:href=\"#glyph0-" + std::to_string((line * 50 + column) * 7 % glyph_kinds) +
             "\" transform=\"translate(" + std::to_string(72 + column * 9) + ".5, " + std::to_string(100 + line * 7) +
             ")\"/>";
    }
    svg += "</g>";
    for (int path = 0; path < filled_paths / lines; ++path) {
      const std::string y = std::to_string(104 + line * 7);
      svg += R"(<path stroke="none" fill-rule="nonzero" fill="#ff0000" fill-opacity="0.5" d="M )" +
             std::to_string(72 + path * 240) + " " + y + " L " + std::to_string(300 + path * 240) + " " + y + " L " +
             std::to_string(300 + path * 240) + " " + y + ".5 C 250 " + y + ".9 150 " + y + ".9 " +
             std::to_string(72 + path * 240) + " " + y + ".5 Z\"/>";
    }
  }
  return svg + "</g></svg>";
}

const std::string& page_text() {
  static const std::string text = text_page();
  return text;
}

void check(benchmark::State& state, const std::optional<PageDocument>& document) {
  if (!document || document->glyphs.size() != glyph_kinds || document->glyph_uses.size() != glyph_uses ||
      document->mesh_vertices.empty()) {
    state.SkipWithError("the page did not read as expected");
  }
}

void BM_BareXmlParse(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    pugi::xml_document xml;
    const auto parsed = xml.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype,
                                        pugi::encoding_utf8);
    if (!parsed) state.SkipWithError("the page is not XML");
    benchmark::DoNotOptimize(xml.document_element().internal_object());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareXmlParse)->Unit(benchmark::kMicrosecond);

void BM_ParseSvgPageWarm(benchmark::State& state) {
  const std::string& text = page_text();
  GlyphOutlineCache cache;
  check(state, parse_svg_page(text, cache));
  for (auto _ : state) {
    auto document = parse_svg_page(text, cache);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSvgPageWarm)->Unit(benchmark::kMicrosecond);

void BM_ParseSvgPageCold(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    GlyphOutlineCache cache;
    auto document = parse_svg_page(text, cache);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSvgPageCold)->Unit(benchmark::kMicrosecond);

}  // namespace
