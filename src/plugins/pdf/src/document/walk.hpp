#pragma once

// The walk of a page's SVG element tree in document order: glyph uses, path meshes, placed images and the
// painter's order of meshes and images, with paint, opacity, transform, clip and mask inherited downwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "document/affine.hpp"
#include "document/model.hpp"
#include "document/page_maps.hpp"
#include "document/paint.hpp"
#include "document/tessellate.hpp"

namespace quillmere::plugins::pdf {

// What a parent hands each child; copied on the way down, so siblings never see each other's changes.
struct WalkState {
  Affine transform;
  PaintColor fill{0, 0, 0, 1};
  PaintColor stroke{0, 0, 0, 0};
  float stroke_width = 1;  // user units
  float opacity = 1;
  std::optional<ClipQuad> clip;          // images only; a nearer clip replaces it, clips are never intersected
  const DecodedImage* mask = nullptr;    // an entry of PageMaps::masks_by_id, which outlives the walk
  std::uint32_t depth = 0;
};

// Children of an element at a depth beyond this are not visited.
inline constexpr std::uint32_t max_walk_depth = 256;
// A page whose walk visits more elements stops there: nested uses multiply, a few kilobytes can name 2^n.
inline constexpr std::size_t max_walked_elements = 1'000'000;

// How a path's data becomes mesh triangles; pages use append_svg_path_mesh.
using PathMesher = void (*)(std::string_view data, const Affine& transform, const FillRequest& fill,
                            const StrokeRequest& stroke, std::vector<MeshVertex>& mesh);

// Visits the children of `element` with `state` and appends to the document's glyph uses, mesh vertices,
// images and draw order (glyphs and the view box are the page reader's). No errors: whatever cannot be read
// falls back or draws nothing, and the walk goes on with the next sibling.
void walk_svg_element(const pugi::xml_node& element, const WalkState& state, const PageMaps& maps,
                      PageDocument& document, PathMesher mesher = append_svg_path_mesh);

}  // namespace quillmere::plugins::pdf
