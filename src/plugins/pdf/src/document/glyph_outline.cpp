/*
 * Builds a glyph's outline from its path text so that counting windings fills it correctly. The
 * path's area is measured under both fill rules; when the two nearly match, the path's own curves
 * are kept. Otherwise the path is flattened into rings, rounded to an integer grid, merged by
 * Clipper under the non-zero rule and turned back into straight quadratic pieces with fresh
 * bounds. A failure at some step comes back as an empty optional.
 */
#include "document/glyph_outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <clipper.hpp>

#include "document/tessellate.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Clipper works on integers: 16 bits of fraction keep glyph coordinates (tens of units) far below a pixel.
constexpr double clipper_scale = 65536.0;
// Beyond this a scaled coordinate would leave the range Clipper checks for (2^62).
constexpr double clipper_coordinate_limit = 1e12;

// Relative difference above which the two fill rules are taken to disagree.
constexpr double fill_rule_area_tolerance = 0.001;
// Floor for the relative comparison: a path with almost no area would otherwise have a threshold
// near zero, and rounding noise alone would count as a disagreement.
constexpr double smallest_area = 0.0001;

Point2d quad_at(Point2d p0, Point2d p1, Point2d p2, double t) {
  const double u = 1 - t;
  return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

Point2d cubic_at(Point2d p0, Point2d p1, Point2d p2, Point2d p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u;
  const double b = 3 * u * u * t;
  const double c = 3 * u * t * t;
  const double d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Point2d wide(Point2f point) { return {point.x, point.y}; }

// The range is checked before scaling, so the rounding cannot overflow: 1e12 · 65536 is about
// 6.6e16, well inside 64 bits. A coordinate of 1.5 becomes 98304.
std::optional<ClipperLib::IntPoint> to_grid(Point2d point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  if (std::abs(point.x) > clipper_coordinate_limit || std::abs(point.y) > clipper_coordinate_limit) return std::nullopt;
  return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(point.x * clipper_scale)),
                              static_cast<ClipperLib::cInt>(std::llround(point.y * clipper_scale)));
}

Point2f from_grid(const ClipperLib::IntPoint& point) {
  return {static_cast<float>(static_cast<double>(point.X) / clipper_scale),
          static_cast<float>(static_cast<double>(point.Y) / clipper_scale)};
}

// Compares areas, not shapes. With a non-zero area of 100 the threshold is 0.1, so an even-odd
// area of 99.95 agrees and one of 98 does not.
bool fill_rules_disagree(const std::vector<PathSegment>& segments) {
  const TessPath path = segments_to_path(segments);
  const double non_zero = path_area(path, FillRule::NonZero);
  const double even_odd = path_area(path, FillRule::EvenOdd);
  return std::abs(non_zero - even_odd) > std::max(non_zero, smallest_area) * fill_rule_area_tolerance;
}

}  // namespace

// The ring gathers the contour being read; it is flushed at each move and once more after the
// loop, without which the last contour would be lost.
std::vector<PolygonRing> flatten_for_simplify(const std::vector<PathSegment>& segments) {
  std::vector<PolygonRing> rings;
  PolygonRing ring;
  Point2d current;
  Point2d contour_start;
  for (const PathSegment& segment : segments) {
    switch (segment.kind) {
      case PathSegmentKind::MoveTo:
        flush_ring(ring, rings);
        current = contour_start = wide(segment.point(0));
        ring.push_back(current);
        break;
      case PathSegmentKind::LineTo:
        current = wide(segment.point(0));
        ring.push_back(current);
        break;
      case PathSegmentKind::QuadTo: {
        const Point2d control = wide(segment.point(0));
        const Point2d end = wide(segment.point(1));
        // Starts at step 1 because step 0 is the current point, normally pushed by the piece
        // before. At step 4 the weights are 0, 0 and 1, which gives the end itself.
        for (int step = 1; step <= 4; ++step) ring.push_back(quad_at(current, control, end, step / 4.0));
        current = end;
        break;
      }
      case PathSegmentKind::CubicTo: {
        const Point2d first = wide(segment.point(0));
        const Point2d second = wide(segment.point(1));
        const Point2d end = wide(segment.point(2));
        for (int step = 1; step <= 8; ++step) ring.push_back(cubic_at(current, first, second, end, step / 8.0));
        current = end;
        break;
      }
      case PathSegmentKind::Close:
        // No point is pushed: Clipper treats each ring as closed and joins its last point to its
        // first.
        current = contour_start;
        break;
    }
  }
  flush_ring(ring, rings);
  return rings;
}

// One coordinate that does not fit the grid rejects the whole glyph, so a partly converted outline
// is never returned.
std::optional<GlyphOutline> simplify_to_outline(const std::vector<PolygonRing>& rings) {
  ClipperLib::Paths subject;
  subject.reserve(rings.size());
  for (const PolygonRing& ring : rings) {
    ClipperLib::Path& contour = subject.emplace_back();
    contour.reserve(ring.size());
    for (const Point2d point : ring) {
      const auto scaled = to_grid(point);
      if (!scaled) return std::nullopt;
      contour.push_back(*scaled);
    }
  }
  ClipperLib::Paths simplified;
  try {
    // The union under the non-zero rule removes overlaps and self-crossings, after which both fill
    // rules select the same region.
    ClipperLib::SimplifyPolygons(subject, simplified, ClipperLib::pftNonZero);
  } catch (...) {
    // Clipper reports coordinates it cannot hold by throwing; the range is checked above, this is the rest.
    return std::nullopt;
  }

  auto curves = std::make_shared<std::vector<QuadCurve>>();
  // Inverted limits, so the first point replaces all four. They cannot leak out, because an
  // outline without curves is not returned.
  std::array<float, 4> bounds{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (const ClipperLib::Path& contour : simplified) {
    // Fewer than three points enclose no area.
    if (contour.size() < 3) continue;
    for (std::size_t index = 0; index < contour.size(); ++index) {
      const Point2f start = from_grid(contour[index]);
      // The modulo closes the contour: of 4 points, index 3 pairs with index 0, so 4 points give 4
      // pieces.
      const Point2f end = from_grid(contour[(index + 1) % contour.size()]);
      line_as_quad(start, end, *curves);
      // Taking only the start is enough, as each piece's end is the start of another piece in the
      // same contour.
      bounds = {std::min(bounds[0], start.x), std::min(bounds[1], start.y), std::max(bounds[2], start.x),
                std::max(bounds[3], start.y)};
    }
  }
  // Keeps the rule that an outline's curve list is never empty.
  if (curves->empty()) return std::nullopt;
  return GlyphOutline{std::move(curves), bounds};
}

std::optional<GlyphOutline> build_glyph_outline(std::string_view data) {
  const std::vector<PathSegment> segments = parse_path_data(data);
  if (segments.empty()) return std::nullopt;
  if (fill_rules_disagree(segments)) return simplify_to_outline(flatten_for_simplify(segments));
  auto outline = path_outline(data);
  if (!outline || outline->curves.empty()) return std::nullopt;
  return GlyphOutline{std::make_shared<const std::vector<QuadCurve>>(std::move(outline->curves)), outline->bounds};
}

}  // namespace quillmere::plugins::pdf
