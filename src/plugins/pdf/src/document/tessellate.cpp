/*
 * Turns SVG path text into a flat list of coloured triangle vertices, and measures the filled area
 * of a path. The text is parsed into segments, checked against the coordinate limits, regrouped
 * into subpaths and handed to the fill and stroke tessellators in the path's own units; the
 * transform is applied to their results. Each vertex carries a position and a separate offset:
 * zero for ordinary fills, and the displacement from the centre line for strokes and thin
 * rectangles. Vertices are appended to the caller's list, fill before stroke, and a path that
 * fails the checks adds nothing.
 */
#include "document/tessellate.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "document/flatten.hpp"

namespace quillmere::plugins::pdf {

namespace {

// Fainter than one step of an 8-bit channel draws nothing.
constexpr float faintest_alpha = 0.003921569f;
// Applied in path units before the transform, so a transform that enlarges the path enlarges the
// flattening error with it.
constexpr float mesh_tolerance = 0.4f;
constexpr float area_tolerance = 0.1f;

// The path's points, transformed too, all usable by the tessellators.
bool mesh_within_limits(std::span<const PathSegment> segments, const Affine& transform) {
  return std::all_of(segments.begin(), segments.end(), [&](const PathSegment& segment) {
    if (!segment_within_limits(segment)) return false;
    for (std::size_t index = 0; index < path_segment_point_count(segment.kind); ++index) {
      const Point2d mapped = affine_apply(transform, {segment.points[index * 2], segment.points[index * 2 + 1]});
      // Written as a negated "within" test so that a NaN coordinate, for which each comparison is
      // false, counts as out of range.
      if (!(std::abs(mapped.x) <= tessellation_coordinate_limit && std::abs(mapped.y) <= tessellation_coordinate_limit)) {
        return false;
      }
    }
    return true;
  });
}

// A rectangle thinner than 2 units, as its centre line and half thickness (in user units).
struct Hairline {
  Point2d first;
  Point2d second;
  // Points across the line, from the centre to one long edge; the opposite edge is its negative.
  Point2d half_offset;
};

// The move and line points, closes passed over; none when a curve comes first.
template <class Visit>
bool for_each_corner_point(std::span<const PathSegment> segments, Visit visit) {
  for (const PathSegment& segment : segments) {
    // Points before the curve have already been visited by now, so a caller must discard what it
    // gathered when this returns false.
    if (segment.kind == PathSegmentKind::QuadTo || segment.kind == PathSegmentKind::CubicTo) return false;
    if (segment.kind != PathSegmentKind::Close) visit(Point2d{segment.points[0], segment.points[1]});
  }
  return true;
}

// Recognises a thin axis-aligned rectangle from its bounding box. Corners (0,0), (100,0), (100,1),
// (0,1) have thickness 1 and give the line (0,0.5) to (100,0.5) with half offset (0,0.5).
std::optional<Hairline> hairline_rectangle(std::span<const PathSegment> segments) {
  std::size_t count = 0;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  const bool straight = for_each_corner_point(segments, [&](Point2d point) {
    // The first point seeds all four bounds; starting from the zeros would stretch the box to the
    // origin.
    min_x = count == 0 ? point.x : std::min(min_x, point.x);
    max_x = count == 0 ? point.x : std::max(max_x, point.x);
    min_y = count == 0 ? point.y : std::min(min_y, point.y);
    max_y = count == 0 ? point.y : std::max(max_y, point.y);
    ++count;
  });
  if (!straight || count < 4) return std::nullopt;
  const double width = max_x - min_x;
  const double height = max_y - min_y;
  const double thickness = std::min(width, height);
  // A flat box of zero thickness is refused as well as a thick one, and so is NaN.
  if (!(thickness > 0 && thickness < 2)) return std::nullopt;
  // Two percent of the long side, at least 0.05. A length of 100 allows 2 units, so a point
  // halfway along, 50 from both ends, shows that the shape is not a plain rectangle.
  const double tolerance = std::max(0.02 * std::max(width, height), 0.05);
  bool at_corners = true;
  for_each_corner_point(segments, [&](Point2d point) {
    const bool at_side = std::abs(point.x - min_x) < tolerance || std::abs(point.x - max_x) < tolerance;
    const bool at_end = std::abs(point.y - min_y) < tolerance || std::abs(point.y - max_y) < tolerance;
    at_corners = at_corners && at_side && at_end;
  });
  if (!at_corners) return std::nullopt;
  if (width >= height) {
    const double centre_y = (min_y + max_y) / 2;
    return Hairline{{min_x, centre_y}, {max_x, centre_y}, {0, height / 2}};
  }
  const double centre_x = (min_x + max_x) / 2;
  return Hairline{{centre_x, min_y}, {centre_x, max_y}, {width / 2, 0}};
}

// Room for `more` vertices that keeps the list's geometric growth: a page appends path after path to one
// list, and reserving exactly what each path needs would copy the whole page's mesh every time.
void reserve_more(std::vector<MeshVertex>& mesh, std::size_t more) {
  const std::size_t needed = mesh.size() + more;
  // With 90 vertices in a capacity of 100, asking for 20 more reserves 200 rather than 110.
  if (needed > mesh.capacity()) mesh.reserve(std::max(needed, 2 * mesh.capacity()));
}

MeshVertex mesh_vertex(const std::array<float, 4>& color, Point2d position, Point2d offset) {
  return {color,
          {static_cast<float>(position.x), static_cast<float>(position.y)},
          {static_cast<float>(offset.x), static_cast<float>(offset.y)}};
}

// All six vertices lie on the centre line and the thickness is only in their offsets. The half
// offset is a displacement, so it takes the linear part of the transform without the translation.
// The two triangles share the diagonal from the first end's upper edge to the second end's lower
// edge.
void append_hairline(const Hairline& line, const Affine& transform, const std::array<float, 4>& color,
                     std::vector<MeshVertex>& mesh) {
  const Point2d first = affine_apply(transform, line.first);
  const Point2d second = affine_apply(transform, line.second);
  const Point2d up = affine_apply_linear(transform, line.half_offset);
  const Point2d down{-up.x, -up.y};
  mesh.insert(mesh.end(), {mesh_vertex(color, first, up), mesh_vertex(color, second, up),
                           mesh_vertex(color, second, down), mesh_vertex(color, first, up),
                           mesh_vertex(color, second, down), mesh_vertex(color, first, down)});
}

void append_fill(const TessPath& path, const Affine& transform, const std::array<float, 4>& color,
                 std::vector<MeshVertex>& mesh) {
  // Even-odd whatever the element asks for: an area covered twice stays empty.
  const auto geometry = fill_path(path, mesh_tolerance, FillRule::EvenOdd);
  if (!geometry) return;
  reserve_more(mesh, geometry->indices.size());
  // The mesh has no index list, so shared corners are written out again: two triangles over four
  // positions become six vertices.
  for (const std::uint32_t index : geometry->indices) {
    mesh.push_back(mesh_vertex(color, affine_apply(transform, geometry->positions[index]), {0, 0}));
  }
}

void append_stroke(const TessPath& path, const Affine& transform, const std::array<float, 4>& color, float width,
                   std::vector<MeshVertex>& mesh) {
  // 4 is SVG's default miter limit. The width is in path units, like the path itself.
  const auto geometry = stroke_path(path, StrokeStyle{.width = width, .miter_limit = 4, .tolerance = mesh_tolerance});
  if (!geometry) return;
  reserve_more(mesh, geometry->indices.size());
  for (const std::uint32_t index : geometry->indices) {
    const StrokeVertex& vertex = geometry->vertices[index];
    // Centre and displacement are transformed separately so that the vertex keeps them apart. A
    // width of 2 under a scale of 3 has displacements of length 1 that become 3 along a straight
    // piece.
    const Point2d displacement{vertex.outline.x - vertex.centre.x, vertex.outline.y - vertex.centre.y};
    mesh.push_back(
        mesh_vertex(color, affine_apply(transform, vertex.centre), affine_apply_linear(transform, displacement)));
  }
}

}  // namespace

TessPath segments_to_path(std::span<const PathSegment> segments) {
  TessPath path;
  TessSubpath* open = nullptr;
  for (const PathSegment& segment : segments) {
    switch (segment.kind) {
      case PathSegmentKind::MoveTo:
        path.subpaths.push_back(TessSubpath{.start = segment.point(0), .pieces = {}, .closed = false});
        // Adding a subpath may move the vector's elements, so the pointer is taken afresh after
        // each push and is not used across one.
        open = &path.subpaths.back();
        break;
      case PathSegmentKind::LineTo:
      case PathSegmentKind::QuadTo:
      case PathSegmentKind::CubicTo:
        if (open) open->pieces.push_back(segment);
        break;
      case PathSegmentKind::Close:
        // Closing is kept as a flag, not as a line piece. A repeated close finds no open subpath
        // and changes nothing.
        if (open) open->closed = true;
        open = nullptr;
        break;
    }
  }
  return path;
}

// Sums the triangles of the filled path, in path units with no transform; a path that cannot be
// filled has area 0.
float path_area(const TessPath& path, FillRule rule) {
  const auto geometry = fill_path(path, area_tolerance, rule);
  if (!geometry) return 0;
  double area = 0;
  const auto& at = geometry->positions;
  for (std::size_t index = 0; index + 2 < geometry->indices.size(); index += 3) {
    const Point2d a = at[geometry->indices[index]];
    const Point2d b = at[geometry->indices[index + 1]];
    const Point2d c = at[geometry->indices[index + 2]];
    // Half the absolute cross product of two edges: (0,0), (4,0), (0,3) gives |3·4 − 0·0| / 2 = 6.
    // Without the absolute value, triangles of opposite winding would cancel out.
    area += std::abs((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  return static_cast<float>(area);
}

std::vector<MeshVertex> tessellate_svg_path(std::string_view text, const Affine& transform, const FillRequest& fill,
                                            const StrokeRequest& stroke) {
  std::vector<MeshVertex> mesh;
  append_svg_path_mesh(text, transform, fill, stroke, mesh);
  return mesh;
}

void append_svg_path_mesh(std::string_view text, const Affine& transform, const FillRequest& fill,
                          const StrokeRequest& stroke, std::vector<MeshVertex>& mesh) {
  // An alpha of exactly one step still draws. Deciding this before parsing spares invisible paths
  // the work.
  const bool fills = fill.present && fill.alpha >= faintest_alpha;
  const bool strokes = stroke.present && stroke.alpha >= faintest_alpha && stroke.width > 0;
  if (!fills && !strokes) return;
  const std::vector<PathSegment> segments = parse_path_data(text);
  // One point out of range drops the whole path, not just its segment.
  if (segments.empty() || !mesh_within_limits(segments, transform)) return;
  // Sized before the sweep runs: a polygon of n corners fills with n − 2 triangles, and a stroke takes a quad
  // and a join per piece. Made after the sweep, the list would land in the memory the sweep just gave back,
  // which the allocator tends to return to the system first, and every page would fault in again.
  reserve_more(mesh, segments.size() * ((fills ? 3 : 0) + (strokes ? 12 : 0)));
  const TessPath path = segments_to_path(segments);
  if (fills) {
    const std::array<float, 4> color{fill.r, fill.g, fill.b, fill.alpha};
    // The thin-rectangle shortcut concerns the fill alone; a stroke on the same path is still
    // tessellated from its outline.
    if (const auto line = hairline_rectangle(segments)) {
      append_hairline(*line, transform, color, mesh);
    } else {
      append_fill(path, transform, color, mesh);
    }
  }
  // Appended after the fill so that, drawn in list order, the stroke lies on top of it.
  if (strokes) append_stroke(path, transform, {stroke.r, stroke.g, stroke.b, stroke.alpha}, stroke.width, mesh);
}

}  // namespace quillmere::plugins::pdf
