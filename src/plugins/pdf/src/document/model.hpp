#pragma once

// The in-memory form of one PDF page, read from the page's SVG document. Every coordinate is in the user
// space of the SVG root, in SVG user units, y down; the view box is recorded, never applied (fitting the
// page to its element is the renderer's business). Immutable once read: the renderer shares it between every
// element that shows the same address.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace quillmere::plugins::pdf {

struct Point2f {
  float x = 0;
  float y = 0;

  friend bool operator==(const Point2f&, const Point2f&) = default;
};

// One quadratic piece of an outline: p0 start, p1 control, p2 end. A straight piece is (start, end, end).
struct QuadCurve {
  float p0x = 0;
  float p0y = 0;
  float p1x = 0;
  float p1y = 0;
  float p2x = 0;
  float p2y = 0;

  friend bool operator==(const QuadCurve&, const QuadCurve&) = default;
};

// A glyph's closed contours; the curve list is shared by every document that uses the same outline, and is
// never empty.
struct GlyphOutline {
  std::shared_ptr<const std::vector<QuadCurve>> curves;
  std::array<float, 4> bounds{};  // min x, min y, max x, max y over the points the outline was built from
};

// One drawn occurrence of a glyph.
struct GlyphUse {
  std::array<float, 3> color{};
  float alpha = 1;  // never below 1/255: fainter uses are not recorded
  // a, b, c, d, e, f from outline to page coordinates: x' = a·x + c·y + e, y' = b·x + d·y + f
  std::array<float, 6> transform{1, 0, 0, 1, 0, 0};
  std::uint32_t glyph = 0;  // index into PageDocument::glyphs
};

// A vertex of the flat-colour mesh: three make a triangle, there is no index list. The mesh pass draws
// position + offset; offset is the half-width displacement of strokes and hairlines (kept at a minimum
// on-screen width by the pass), (0, 0) for fills.
struct MeshVertex {
  std::array<float, 4> color{};  // straight alpha
  std::array<float, 2> position{};
  std::array<float, 2> offset{};

  friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};
// Uploaded as is: 8 floats, colour at byte 0, position at 16, offset at 24.
static_assert(sizeof(MeshVertex) == 32 && std::is_standard_layout_v<MeshVertex>);

// RGBA8, rows top to bottom, straight alpha; a mask's effect is already in the alpha bytes.
struct DecodedImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const DecodedImage&, const DecodedImage&) = default;
};

// A clip path reduced to four corners, in the order the path visits them, in the coordinates of the clip
// path's content after that content's own transform.
struct ClipQuad {
  std::array<Point2f, 4> corners{};

  friend bool operator==(const ClipQuad&, const ClipQuad&) = default;
};

struct PageImage {
  DecodedImage pixels;
  float width = 0;  // the image rectangle in the image's own units: its "width"/"height", else pixels
  float height = 0;
  // From the image rectangle (origin top-left, y down) to page coordinates, "x" and "y" included.
  std::array<float, 6> transform{1, 0, 0, 1, 0, 0};
  std::optional<ClipQuad> clip;
};

enum class DrawOpKind : std::uint32_t { Image = 0, Mesh = 1 };

// One step of the painter's order: an image (first = index into images) or a range of mesh vertices
// (first vertex, count a multiple of 3).
struct DrawOp {
  DrawOpKind kind = DrawOpKind::Mesh;
  std::uint32_t first = 0;
  std::uint32_t count = 0;

  friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

// Invariants once read: every glyph use names a valid glyph; draw_order names every image once, in
// increasing index, and covers every mesh vertex once with increasing ranges, never two touching ranges as
// neighbours; glyph uses are drawn in their own pass and are not in draw_order.
struct PageDocument {
  std::vector<GlyphOutline> glyphs;
  std::vector<GlyphUse> glyph_uses;
  std::vector<MeshVertex> mesh_vertices;
  std::vector<PageImage> images;
  std::vector<DrawOp> draw_order;
  std::array<float, 4> view_box{};  // min x, min y, width, height
};

}  // namespace quillmere::plugins::pdf
