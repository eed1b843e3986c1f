// The segment rules of pen and highlighter pieces: placement into the world, controls, boxes, caps, and the
// highlighter's cutting into short straight pieces and small chunks.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/cubic_bezier.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {
namespace {

using core::Vec2;

// Fractions of the chord used for pen controls. On a chord of length 100, a stroke without a
// handle list gets controls at 33 and 66, while a missing offset within a list is placed 33 from
// its own end, so the second control lies at 67.
constexpr float pen_first_control = 0.33f;
constexpr float pen_second_control = 0.66f;
// Limits for the highlighter: the segments one chunk may hold, and the pieces one segment may be
// cut into.
constexpr std::size_t max_chunk_segments = 8;
constexpr int max_cuts = 16;

std::array<float, 2> pair(Vec2 v) { return {v.x, v.y}; }
Vec2 vec(const std::array<float, 2>& a) { return {a[0], a[1]}; }

// A box that takes in points as they come; empty until the first.
struct GrowingBox {
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();
  float max_x = -std::numeric_limits<float>::infinity();
  float max_y = -std::numeric_limits<float>::infinity();
  // Lets rect() return a default box when nothing was added, instead of one running from plus to
  // minus infinity.
  bool empty = true;

  // The stored bound is the first argument on purpose: std::min and std::max return the first when
  // the comparison fails, so a NaN coordinate leaves the bound as it was.
  void add(Vec2 p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
    empty = false;
  }
  void add(const core::Rect& r) {
    add(Vec2{r.min_x, r.min_y});
    add(Vec2{r.max_x, r.max_y});
  }
  core::Rect rect() const { return empty ? core::Rect{} : core::Rect{min_x, min_y, max_x, max_y}; }
};

// Returns null both without a list and past its end, so a list shorter than the points is allowed
// and the remaining points use the fallback.
const core::StrokeHandle* handle_at(const std::optional<std::vector<core::StrokeHandle>>& handles, std::size_t i) {
  if (!handles || i >= handles->size()) return nullptr;
  return &(*handles)[i];
}

// How a missing control is placed, as a fraction of the chord from its own end.
struct ControlFallback {
  float first = pen_first_control;   // p1 = p0 + first · (p3 − p0)
  float second = pen_first_control;  // p2 = p3 + second · (p0 − p3)
};

// The controls of segment i with a handle list: the mapped offsets where present, else the fallback.
void handle_controls(const std::optional<std::vector<core::StrokeHandle>>& handles, std::size_t i,
                     const StrokePlacement& placement, Vec2 p0, Vec2 p3, ControlFallback fallback, Vec2& p1,
                     Vec2& p2) {
  // Segment i runs from point i to point i + 1, so it takes the outgoing offset of the first and
  // the incoming offset of the second.
  const core::StrokeHandle* from = handle_at(handles, i);
  const core::StrokeHandle* to = handle_at(handles, i + 1);
  p1 = from && from->out ? p0 + placement.map_offset(*from->out) : p0 + (p3 - p0) * fallback.first;
  p2 = to && to->in ? p3 + placement.map_offset(*to->in) : p3 + (p0 - p3) * fallback.second;
}

SdfSegment make_segment(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  SdfSegment segment;
  segment.p0 = pair(p0);
  segment.p1 = pair(p1);
  segment.p2 = pair(p2);
  segment.p3 = pair(p3);
  return segment;
}

// Appends the highlighter's cubic from p0 to p3, its controls from the handles (`fallback` where an offset
// is missing) or, without a handle list, at the chord's thirds; the box takes all four points.
void add_highlighter_cubic(const std::optional<std::vector<core::StrokeHandle>>& handles, std::size_t i,
                           const StrokePlacement& placement, Vec2 p0, Vec2 p3, ControlFallback fallback,
                           GrowingBox& box, std::vector<SdfSegment>& segments) {
  Vec2 p1;
  Vec2 p2;
  if (handles) {
    handle_controls(handles, i, placement, p0, p3, fallback, p1, p2);
  } else {
    p1 = p0 + (p3 - p0) * (1.0f / 3.0f);
    p2 = p3 - (p3 - p0) * (1.0f / 3.0f);
  }
  box.add(p0);
  box.add(p1);
  box.add(p2);
  box.add(p3);
  segments.push_back(make_segment(p0, p1, p2, p3));
}

// Expects the segments of one whole stroke. A single segment gets both caps; the joins in between
// keep none.
void set_end_caps(std::vector<SdfSegment>& segments) {
  if (segments.empty()) return;
  segments.front().start_cap = 1.0f;
  segments.back().end_cap = 1.0f;
}

Vec2 cubic_point(const SdfSegment& s, float t) {
  return core::cubic_bezier_point(vec(s.p0), vec(s.p1), vec(s.p2), vec(s.p3), t);
}

core::Rect union_of(const core::Rect& a, const core::Rect& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

}  // namespace

// Leaves the grid members at their defaults; build_stroke_grid reads the box and thickness from
// here and fills them in afterwards.
StrokeInfoUniform stroke_info(const core::Rect& box, const std::array<float, 4>& color, float thickness,
                              std::uint32_t segment_count) {
  StrokeInfoUniform info;
  info.bbox_min = {box.min_x, box.min_y};
  info.bbox_max = {box.max_x, box.max_y};
  info.color = color;
  info.thickness = thickness;
  info.segment_count = segment_count;
  return info;
}

// Converting an out-of-range double to an integer is undefined in C++, so the limits are tested
// first. The negated comparison also sends NaN to 0. Fractions are cut off, 3.9 giving 3, which is
// why callers round with floor or ceil beforehand.
std::uint32_t saturating_u32(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Scales and rotates about the centre, then moves. With centre (10, 0), scale 2, a quarter turn
// and position (5, 0), the point (12, 0) becomes (4, 0) from the centre, turns to (0, 4) and ends
// at (15, 4).
Vec2 StrokePlacement::map_point(Vec2 p) const {
  const Vec2 scaled{(p.x - centre.x) * transform.scale.x, (p.y - centre.y) * transform.scale.y};
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  return {scaled.x * c - scaled.y * s + centre.x + transform.position.x,
          scaled.x * s + scaled.y * c + centre.y + transform.position.y};
}

// An offset is a difference between two points, so centre and position cancel out and only scale
// and rotation apply. They must stay the same as in map_point, or handles would drift from their
// points.
Vec2 StrokePlacement::map_offset(Vec2 h) const {
  const Vec2 scaled{h.x * transform.scale.x, h.y * transform.scale.y};
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  return {scaled.x * c - scaled.y * s, scaled.x * s + scaled.y * c};
}

// A stroke has one width, so uneven scaling uses the larger factor. Mirroring doesn't count: scale
// (-3, 2) turns thickness 4 into 12.
float StrokePlacement::scale_thickness(float thickness) const {
  return thickness * std::fmax(std::fabs(transform.scale.x), std::fabs(transform.scale.y));
}

StrokePlacement identity_placement() { return StrokePlacement{core::Transform{}, Vec2{}}; }

// With an interaction state the transform is taken through it, otherwise from the world alone.
// Returns nothing if the entity has no transform. The centre comes from the stored bounding box if
// there is one, else from bounds computed from the stroke.
std::optional<StrokePlacement> stroke_world_placement(const core::WorldContext& world,
                                                      const core::InteractionState* interaction, core::Entity entity,
                                                      const core::StrokeGeometry& stroke) {
  const std::optional<core::Transform> transform =
      interaction ? core::world_transform(*interaction, world, entity) : core::resolve_world_transform(world, entity);
  if (!transform) return std::nullopt;
  core::BoundingBox box;
  if (const auto stored = world.get<core::BoundingBox>(entity)) {
    box = *stored;
  } else {
    box = core::stroke_local_bounds(stroke);
  }
  return StrokePlacement{*transform, {(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f}};
}

// Turns n points into n - 1 cubics, and fewer than two points into an empty result. Clearing out
// keeps its capacity for the next call. The box covers the centre line only; half the thickness is
// added later, by the vertex shader and the grid.
void pen_stroke_segments(std::span<const Vec2> points, const std::optional<std::vector<core::StrokeHandle>>& handles,
                         const StrokePlacement& placement, StrokeSegments& out) {
  out.segments.clear();
  out.box = {};
  if (points.size() < 2) return;
  out.segments.reserve(points.size() - 1);
  Vec2 p0 = placement.map_point(points[0]);
  GrowingBox box;
  box.add(p0);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 p3 = placement.map_point(points[i + 1]);
    Vec2 p1;
    Vec2 p2;
    if (handles) {
      handle_controls(handles, i, placement, p0, p3, {}, p1, p2);
      // With handles the controls may lie outside the span of the end points, so the box has to
      // include them. The fallback controls below sit on the chord and can't widen it.
      box.add(p1);
      box.add(p2);
    } else {
      p1 = p0 + (p3 - p0) * pen_first_control;
      p2 = p0 + (p3 - p0) * pen_second_control;
    }
    box.add(p0);
    box.add(p3);
    out.segments.push_back(make_segment(p0, p1, p2, p3));
    p0 = p3;
  }
  out.box = box.rect();
}

void highlighter_stroke_segments(std::span<const Vec2> points,
                                 const std::optional<std::vector<core::StrokeHandle>>& handles,
                                 const StrokePlacement& placement, StrokeSegments& out) {
  out.segments.clear();
  out.box = {};
  if (points.size() < 2) return;
  out.segments.reserve(points.size() - 1);
  GrowingBox box;
  Vec2 p0 = placement.map_point(points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 p3 = placement.map_point(points[i + 1]);
    add_highlighter_cubic(handles, i, placement, p0, p3, {}, box, out.segments);
    p0 = p3;
  }
  set_end_caps(out.segments);
  out.box = box.rect();
}

// Takes the points as they are, without a placement. Unlike the other two builders it widens the
// box by half the thickness: 5 on each side for thickness 10.
void highlighter_preview_segments(std::span<const Vec2> points,
                                  const std::optional<std::vector<core::StrokeHandle>>& handles, float thickness,
                                  StrokeSegments& out) {
  out.segments.clear();
  out.box = {};
  if (points.size() < 2) return;
  out.segments.reserve(points.size() - 1);
  const StrokePlacement identity = identity_placement();
  GrowingBox box;
  box.add(points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // A missing offset puts the control on its own end point.
    add_highlighter_cubic(handles, i, identity, points[i], points[i + 1], ControlFallback{0.0f, 0.0f}, box,
                          out.segments);
  }
  set_end_caps(out.segments);
  core::Rect rect = box.rect();
  const float half = thickness * 0.5f;
  rect.min_x -= half;
  rect.min_y -= half;
  rect.max_x += half;
  rect.max_y += half;
  out.box = rect;
}

// A cubic Bezier curve stays inside the convex hull of its four points, so this box contains the
// whole curve, though it may be larger than needed.
core::Rect segment_hull(const SdfSegment& segment) {
  GrowingBox box;
  box.add(vec(segment.p0));
  box.add(vec(segment.p1));
  box.add(vec(segment.p2));
  box.add(vec(segment.p3));
  return box.rect();
}

// Three stroke widths, held between 48 and 72: thickness 10 gives 48, 20 gives 60 and 30 gives 72.
float highlighter_chunk_side(float scaled_thickness) {
  const float side = 3.0f * scaled_thickness;
  if (!(side >= 48.0f)) return 48.0f;  // not a number counts as the smallest side
  return std::min(side, 72.0f);
}

// Cuts each segment by the longer side of its hull: extent 100 with side 48 gives ceil(2.08) = 3
// pieces. A segment that fits keeps its curve and caps; the others become straight pieces between
// points on the curve. The side must be positive, as highlighter_chunk_side returns it.
std::vector<SdfSegment> subdivide_highlighter_segments(std::span<const SdfSegment> segments, float side) {
  std::vector<SdfSegment> out;
  out.reserve(segments.size());
  for (const SdfSegment& segment : segments) {
    const core::Rect hull = segment_hull(segment);
    const double extent = std::max(hull.width(), hull.height());
    const double ratio = std::ceil(extent / side);
    // The ratio is compared as a double before any conversion, so a huge or infinite extent ends
    // at the maximum. A ratio of zero or NaN becomes one piece.
    const int cuts = ratio >= max_cuts ? max_cuts : std::max(1, static_cast<int>(saturating_u32(ratio)));
    if (cuts == 1) {
      out.push_back(segment);
      continue;
    }
    Vec2 q = vec(segment.p0);
    for (int j = 1; j <= cuts; ++j) {
      // The last piece ends on the stored p3 and not on a computed point, so rounding can't open a
      // gap to the next segment.
      const Vec2 r = j == cuts ? vec(segment.p3) : cubic_point(segment, static_cast<float>(j) / cuts);
      SdfSegment piece = make_segment(q, q + (r - q) * (1.0f / 3.0f), r - (r - q) * (1.0f / 3.0f), r);
      // Only the outermost pieces inherit the segment's caps. Inner joins get 0, which makes the
      // shader draw them with a hard edge.
      piece.start_cap = j == 1 && segment.start_cap > 0.5f ? 1.0f : 0.0f;
      piece.end_cap = j == cuts && segment.end_cap > 0.5f ? 1.0f : 0.0f;
      out.push_back(piece);
      q = r;
    }
  }
  return out;
}

// Fills chunks greedily in stroke order and closes one before the segment that would take it past
// the side or the segment limit. With side 48, two neighbouring hulls 30 wide join to 60 and are
// split. A segment larger than the side still gets a chunk of its own.
std::vector<HighlighterChunk> chunk_highlighter_segments(std::span<const SdfSegment> segments, float side,
                                                         const std::array<float, 4>& color, float thickness) {
  std::vector<HighlighterChunk> chunks;
  HighlighterChunk open;
  core::Rect open_box;
  const auto close = [&] {
    open.info = stroke_info(open_box, color, thickness, static_cast<std::uint32_t>(open.segments.size()));
    chunks.push_back(std::move(open));
    // The moved-from chunk is replaced by a fresh one, so the next segment finds an empty list and
    // restarts the box from its own hull.
    open = HighlighterChunk{};
  };
  for (const SdfSegment& segment : segments) {
    const core::Rect hull = segment_hull(segment);
    if (!open.segments.empty()) {
      const core::Rect joined = union_of(open_box, hull);
      const bool too_big = joined.width() > side || joined.height() > side ||
                           joined.width() * joined.height() > side * side;
      if (open.segments.size() >= max_chunk_segments || too_big) close();
    }
    open_box = open.segments.empty() ? hull : union_of(open_box, hull);
    open.segments.push_back(segment);
  }
  // The last chunk has no following segment to close it. Empty input never opens one and gives no
  // chunks.
  if (!open.segments.empty()) close();
  return chunks;
}

}  // namespace quillmere::plugins::pen_element
