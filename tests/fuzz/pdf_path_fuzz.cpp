// Path data of a PDF page's SVG: read into segments, then filled and stroked into triangles, plain and
// under a turning, stretching transform.
#include <cmath>

#include "document/path.hpp"
#include "document/tessellate.hpp"
#include "fuzz_input.hpp"

namespace {

bool finite_vertex(const quillmere::plugins::pdf::MeshVertex& vertex) {
  return std::isfinite(vertex.position[0]) && std::isfinite(vertex.position[1]) && std::isfinite(vertex.offset[0]) &&
         std::isfinite(vertex.offset[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::pdf;
  const std::string_view text = kavelo::fuzz::as_text(data, size);
  const auto segments = parse_path_data(text);
  // Every segment takes at least one byte of text ("Z"), so the list is never longer than the text.
  if (segments.size() > size) kavelo::fuzz::fail("more segments than bytes");
  const FillRequest fill{.present = true, .r = 0.2f, .g = 0.4f, .b = 0.6f, .alpha = 1};
  const StrokeRequest stroke{.present = true, .r = 0, .g = 0, .b = 0, .alpha = 0.5f, .width = 1.5f};
  for (const Affine& transform : {Affine{}, Affine{0.5, 1.5, -2, 0.25, 30, -40}}) {
    const auto mesh = tessellate_svg_path(text, transform, fill, stroke);
    if (mesh.size() % 3 != 0) kavelo::fuzz::fail("a mesh of broken triangles");
    for (const MeshVertex& vertex : mesh) {
      if (!finite_vertex(vertex)) kavelo::fuzz::fail("a mesh vertex is not finite");
    }
  }
  const float area = path_area(segments_to_path(segments), FillRule::NonZero);
  if (!(area >= 0) || !std::isfinite(area)) kavelo::fuzz::fail("an area that is no size");
  if (const auto outline = path_outline(text); outline && outline->curves.size() > segments.size() * 32 + 1) {
    kavelo::fuzz::fail("an outline longer than its segments allow");
  }
  return 0;
}
