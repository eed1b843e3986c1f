// An icon atlas file as it comes from the network. What parses must hold together: one name, six record
// words and one path range pair per glyph, a grid of the header's size, and names that find their last
// glyph.
#include <span>

#include "fuzz_input.hpp"
#include "quillmere/plugins/svg/model/icon_atlas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::svg;
  const auto atlas = parse_icon_atlas(std::span<const std::uint8_t>(data, size));
  if (!atlas) {
    if (atlas.error().empty()) kavelo::fuzz::fail("a failure without a text");
    return 0;
  }
  const std::size_t glyphs = atlas->glyph_names.size();
  if (atlas->glyph_records.size() != glyphs * 6) kavelo::fuzz::fail("glyph records do not match the names");
  if (atlas->glyph_path_ranges.size() != glyphs * 2) kavelo::fuzz::fail("path ranges do not match the names");
  if (atlas->curves.size() % 6 != 0) kavelo::fuzz::fail("a curve is cut");
  if (atlas->grid_cells.size() != std::size_t{atlas->grid_width} * atlas->grid_height * 4) {
    kavelo::fuzz::fail("the grid is not of its dimensions");
  }
  for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
    const auto found = atlas->glyph_index(atlas->glyph_names[glyph]);
    if (!found || *found < glyph || atlas->glyph_names[*found] != atlas->glyph_names[glyph]) {
      kavelo::fuzz::fail("a name does not find its last glyph");
    }
    for (const AtlasPath& path : atlas->glyph_paths(glyph)) {
      if (&path < atlas->paths.data() || &path >= atlas->paths.data() + atlas->paths.size()) {
        kavelo::fuzz::fail("a glyph's path lies outside the list");
      }
    }
  }
  return 0;
}
