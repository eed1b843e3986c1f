/*
 * Turns line and polyline geometry into stroke segments, and those into the instance records for
 * strokes and arrow heads. A polyline first becomes a PolylineStroke; build_polyline_segments then
 * picks a curved, straight or rounded branch and stores the result. The branches carry the
 * distance travelled from piece to piece, so a pattern can run on across joints. Segments and
 * groups draw their ids from one counter per thread. To share arrow directions,
 * append_arrow_instances must run before segment_to_line_instance, which reads the heads it made.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/vector_math.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"

namespace quillmere::plugins::line_element {
namespace {

constexpr std::uint32_t pattern_dashed = 1;
constexpr std::uint32_t pattern_dotted = 2;

// The arrow mode works as two bits: 1 is a head at the end, 2 a head at the start, 3 both. Other
// values draw no head.
bool has_start_arrow(std::uint32_t mode) { return mode == 2 || mode == 3; }
bool has_end_arrow(std::uint32_t mode) { return mode == 1 || mode == 3; }

std::array<float, 2> pair(Vec2 v) { return {v.x, v.y}; }
std::array<float, 4> rgba(const utils::Color& c) { return {c.r, c.g, c.b, c.a}; }
bool is_zero(Vec2 v) { return v.x == 0.0f && v.y == 0.0f; }

// Length of one pattern repeat when none is given: a dashed stroke of thickness 2 repeats every 24
// units, a dotted one every 6. Other patterns get 0, meaning no repeat.
float default_period(std::uint32_t pattern, float thickness) {
  if (pattern == pattern_dashed) return 12.0f * thickness;
  if (pattern == pattern_dotted) return 3.0f * thickness;
  return 0.0f;
}

// Which arrows and faded ends piece j of m carries.
struct PieceEnds {
  std::uint32_t arrow_mode = 0;
  EndCapMode end_caps = EndCapMode::NoEnds;
};

// Splits the stroke's ends over its m pieces. With m = 3 and arrow mode 3, piece 0 gets mode 2,
// piece 1 gets 0 and piece 2 gets 1. A closed stroke loses its faded ends but keeps its arrows.
PieceEnds piece_ends(std::size_t j, std::size_t m, std::uint32_t arrow_mode, bool closed) {
  PieceEnds ends;
  if (m == 1) {
    ends.arrow_mode = arrow_mode;
  } else {
    if (j == 0 && has_start_arrow(arrow_mode)) ends.arrow_mode |= 2;
    if (j == m - 1 && has_end_arrow(arrow_mode)) ends.arrow_mode |= 1;
  }
  if (closed) {
    ends.end_caps = EndCapMode::NoEnds;
  } else if (m == 1) {
    ends.end_caps = EndCapMode::BothEnds;
  } else if (j == 0) {
    ends.end_caps = EndCapMode::StartOnly;
  } else if (j == m - 1) {
    // Inner pieces fall through and keep the NoEnds default, so no fade shows at a joint.
    ends.end_caps = EndCapMode::EndOnly;
  }
  return ends;
}

// A corner or arc record between two pieces: no arrows, no faded ends, no round caps.
StrokeSegment joint_record(const PolylineStroke& stroke, SegmentKind kind) {
  StrokeSegment segment;
  segment.id = next_stroke_id();
  segment.kind = kind;
  segment.color = stroke.color;
  segment.thickness = stroke.thickness;
  segment.pattern = stroke.pattern;
  segment.arrow_style = stroke.arrow_style;
  segment.end_caps = EndCapMode::NoEnds;
  return segment;
}

// The unit of (b − a) when the difference is longer than the 1e-6 test allows, else none.
std::optional<Vec2> unit_when_long(Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  // The test is on the squared length, so the limit is a distance of 0.001.
  if (length_squared(d) > 1e-6f) return normalized_or_zero(d);
  return std::nullopt;
}

// Needs at least two points, since m would wrap around otherwise. All cubics are built before any
// record because a corner needs the tangent of the following piece, which for a closed stroke is
// piece 0.
std::vector<StrokeSegment> curved_branch(const PolylineStroke& stroke, bool closed) {
  const auto& points = stroke.points;
  const std::size_t m = points.size() - 1;
  std::vector<Cubic> pieces(m);
  std::vector<float> lengths(m);
  for (std::size_t j = 0; j < m; ++j) {
    const Vec2 p = points[j].point;
    const Vec2 q = points[j + 1].point;
    // Handles are offsets from their point. A missing one is replaced by a control point about a
    // third along the chord, so the curve leaves or arrives in the chord's direction.
    const Vec2 c1 = points[j].out ? p + *points[j].out : p + (q - p) * 0.33f;
    const Vec2 c2 = points[j + 1].in ? q + *points[j + 1].in : q - (q - p) * 0.33f;
    pieces[j] = {p, c1, c2, q};
    lengths[j] = cubic_length(p, c1, c2, q);
  }
  std::vector<StrokeSegment> segments;
  float travelled = 0.0f;
  for (std::size_t j = 0; j < m; ++j) {
    const Cubic& piece = pieces[j];
    const PieceEnds ends = piece_ends(j, m, stroke.arrow_mode, closed);
    StrokeSegment segment;
    segment.id = next_stroke_id();
    segment.kind = SegmentKind::Curved;
    segment.p0 = piece.p0;
    segment.c1 = piece.c1;
    segment.c2 = piece.c2;
    segment.p3 = piece.p3;
    segment.color = stroke.color;
    segment.thickness = stroke.thickness;
    segment.pattern = stroke.pattern;
    segment.arrow_style = stroke.arrow_style;
    // The pattern starts where the previous piece stopped, so dashes don't restart at each point.
    segment.pattern_offset = travelled;
    segment.pattern_spacing = stroke.pattern_spacing;
    segment.arrow_mode = ends.arrow_mode;
    segment.end_caps = ends.end_caps;
    // Only pieces that own an end of the stroke may have round caps; on inner pieces they would
    // bulge into the joints.
    segment.round_caps = stroke.round_caps && ends.end_caps != EndCapMode::NoEnds;
    segments.push_back(segment);
    travelled += lengths[j];

    const bool last = j + 1 == m;
    // An open stroke has no joint after its last piece, while a closed one joins it to the first.
    if (last && !closed) continue;
    const Cubic& next = pieces[last ? 0 : j + 1];
    // The tangent runs along the control arm. When the control point lies on the end point the arm
    // has no direction, so the chord is used.
    const Vec2 out = unit_when_long(piece.c2, piece.p3).value_or(normalized_or_zero(piece.p3 - piece.p0));
    const Vec2 in = unit_when_long(next.p0, next.c1).value_or(normalized_or_zero(next.p3 - next.p0));
    // Turns below about 8 degrees (cosine 0.99) leave no visible gap and get no corner record.
    if (dot(out, in) >= 0.99f) continue;
    StrokeSegment corner = joint_record(stroke, SegmentKind::MiterCorner);
    // In a corner record c1 and c2 hold the incoming and outgoing unit directions, not control
    // points.
    corner.p0 = piece.p3;
    corner.c1 = out;
    corner.c2 = in;
    corner.pattern_offset = travelled;
    segments.push_back(corner);
  }
  return segments;
}

// Length taken off a piece at a corner. The share of 0.4 means that two cuts on one piece use at
// most 0.8 of it, so they can't meet. With radius 8 a piece of 10 loses 4 and a piece of 100 loses
// 8.
float corner_cut(float radius, float piece_length) {
  const float cut = std::min(radius, 0.4f * piece_length);
  return std::isnan(cut) ? radius : cut;
}

// Emits each piece shortened at its inner corners, followed by an arc to the next piece. The first
// and last points are never cut, even when they coincide. Needs at least two points.
std::vector<StrokeSegment> rounded_branch(const PolylineStroke& stroke, bool closed) {
  const auto& points = stroke.points;
  const std::size_t m = points.size() - 1;
  const float radius = stroke.corner_radius;
  std::vector<StrokeSegment> segments;
  float travelled = 0.0f;
  for (std::size_t j = 0; j < m; ++j) {
    const Vec2 p = points[j].point;
    const Vec2 q = points[j + 1].point;
    const Vec2 u = normalized_or_zero(q - p);
    const float cut = corner_cut(radius, distance(p, q));
    const bool last = j + 1 == m;
    const Vec2 start = j == 0 ? p : p + u * cut;
    const Vec2 end = last ? q : q - u * cut;
    const PieceEnds ends = piece_ends(j, m, stroke.arrow_mode, closed);
    StrokeSegment segment = straight_segment(start, end, stroke.color, stroke.thickness);
    segment.arrow_mode = ends.arrow_mode;
    segment.end_caps = ends.end_caps;
    segment.pattern = stroke.pattern;
    segment.arrow_style = stroke.arrow_style;
    segment.pattern_offset = travelled;
    segment.round_caps = stroke.round_caps && ends.end_caps != EndCapMode::NoEnds;
    segments.push_back(segment);
    travelled += distance(start, end);
    if (last) continue;

    // The quadratic through the corner point, raised to a cubic.
    const Vec2 after = points[j + 2].point;
    const Vec2 next_u = normalized_or_zero(after - q);
    const Vec2 a = q - u * cut;
    // Must use the same cut as the next round of the loop uses for its start, or the arc and the
    // next piece won't meet.
    const Vec2 b = q + next_u * corner_cut(radius, distance(q, after));
    StrokeSegment arc = joint_record(stroke, SegmentKind::Curved);
    arc.p0 = a;
    arc.c1 = a + (q - a) * (2.0f / 3.0f);
    arc.c2 = b + (q - b) * (2.0f / 3.0f);
    arc.p3 = b;
    arc.pattern_offset = travelled;
    segments.push_back(arc);
    // The arc's length is estimated from its chord. A right angle with cuts of 8 has a chord of
    // about 11.3 and counts as about 12.4.
    travelled += 1.1f * distance(a, b);
  }
  return segments;
}

// Pattern placement for one piece. Dots carry a negative spacing, dashes a positive one.
struct FittedPattern {
  float offset = 0.0f;
  float spacing = 0.0f;
};

// Fits a whole number of periods into a piece, so a dash (or a dot) sits on every corner. A base period
// that is not positive and finite (a zero thickness) cannot be fitted: none.
std::optional<FittedPattern> fitted_pattern(std::uint32_t pattern, float base_period, float piece_length) {
  // Written as a negated comparison so that NaN is turned away too.
  if (!(base_period > 0.0f) || !std::isfinite(base_period)) return std::nullopt;
  // At least one period is kept, so a very short piece never divides by zero. A dashed piece of
  // 100 with base 24 rounds 4.17 to 4 periods of 25 and an offset of 6.25. A dotted one with base
  // 6 gets 17 periods of about 5.88, an offset of half that and a spacing of -5.88.
  const float count = std::max(std::round(piece_length / base_period), 1.0f);
  const float fitted = piece_length / count;
  if (pattern == pattern_dashed) return FittedPattern{fitted * 0.25f, fitted};
  return FittedPattern{fitted * 0.5f, -fitted};
}

// Works out the cut at every joint first, then emits one record per piece. Needs at least two
// points.
std::vector<StrokeSegment> straight_branch(const PolylineStroke& stroke, bool closed) {
  const auto& points = stroke.points;
  const std::size_t n = points.size();
  const std::size_t m = n - 1;
  std::vector<Vec2> start_clips(m);
  std::vector<Vec2> end_clips(m);
  const auto direction = [&](std::size_t from) {
    return normalized_or_zero(points[from + 1].point - points[from].point);
  };
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const Vec2 normal = junction_clip_normal(direction(k - 1), direction(k));
    // Both pieces at a joint are cut on the same line with opposite normals, each pointing back
    // into its own piece, so they meet without overlap or gap.
    end_clips[k - 1] = normal;
    start_clips[k] = normal * -1.0f;
  }
  // The closing joint lies between the last piece and the first, which the loop above doesn't
  // reach.
  if (closed) {
    const Vec2 normal = junction_clip_normal(direction(m - 1), direction(0));
    end_clips[m - 1] = normal;
    start_clips[0] = normal * -1.0f;
  }
  const bool patterned = stroke.pattern == pattern_dashed || stroke.pattern == pattern_dotted;
  // Fitting aligns the pattern with corners. A two-point stroke has none and keeps its given
  // spacing.
  const bool fits = patterned && n > 2;
  const float base_period =
      stroke.pattern_spacing > 0.0f ? stroke.pattern_spacing : default_period(stroke.pattern, stroke.thickness);
  std::vector<StrokeSegment> segments;
  float travelled = 0.0f;
  for (std::size_t j = 0; j < m; ++j) {
    const Vec2 p = points[j].point;
    const Vec2 q = points[j + 1].point;
    const float piece_length = distance(p, q);
    const PieceEnds ends = piece_ends(j, m, stroke.arrow_mode, closed);
    StrokeSegment segment = straight_segment(p, q, stroke.color, stroke.thickness);
    segment.pattern = stroke.pattern;
    segment.arrow_style = stroke.arrow_style;
    segment.arrow_mode = ends.arrow_mode;
    segment.end_caps = ends.end_caps;
    segment.round_caps = stroke.round_caps;
    segment.pattern_offset = travelled;
    segment.pattern_spacing = stroke.pattern_spacing;
    if (fits) {
      if (const auto fitted = fitted_pattern(stroke.pattern, base_period, piece_length)) {
        // A fitted piece starts its own pattern, so the travelled distance set above is replaced.
        // When fitting fails, that running offset stays.
        segment.pattern_offset = fitted->offset;
        segment.pattern_spacing = fitted->spacing;
      }
    }
    // Dots sit on the corners themselves, so dotted pieces are never cut on a bisector.
    if (stroke.pattern != pattern_dotted) {
      segment.start_clip = start_clips[j];
      segment.end_clip = end_clips[j];
    }
    segments.push_back(segment);
    travelled += piece_length;
  }
  return segments;
}

}  // namespace

// Ids start at 1 and are unique within one thread only; two threads hand out the same numbers.
std::uint64_t next_stroke_id() {
  thread_local std::uint64_t last_id = 0;
  return ++last_id;
}

// Curve subdivisions grow with the square root of the zoom, within 60 to 300: zoom 1 gives 50 and
// is raised to 60, zoom 4 gives 100, zoom 36 reaches 300. The limits are checked before the cast
// because converting an out-of-range float is undefined, and the negated test sends NaN to 60.
std::uint32_t curve_segment_count(float zoom) {
  const float scaled_count = std::floor(std::max(std::sqrt(zoom), 0.5f) * 50.0f);
  if (!(scaled_count >= 60.0f)) return 60;
  if (scaled_count >= 300.0f) return 300;
  return static_cast<std::uint32_t>(scaled_count);
}

// Control points are placed along the line so that code expecting a cubic, such as
// arrow_direction_at_end, can take a straight segment as well. Both ends are marked as free; the
// polyline branches override that per piece.
StrokeSegment straight_segment(Vec2 p0, Vec2 p3, utils::Color color, float thickness) {
  StrokeSegment segment;
  segment.id = next_stroke_id();
  segment.kind = SegmentKind::Straight;
  segment.p0 = p0;
  segment.c1 = p0 + (p3 - p0) * 0.33f;
  segment.c2 = p0 + (p3 - p0) * 0.66f;
  segment.p3 = p3;
  segment.color = color;
  segment.thickness = thickness;
  segment.dirty = true;
  segment.end_caps = EndCapMode::BothEnds;
  return segment;
}

StrokeSegment line_geometry_segment(const core::LineGeometry& line) {
  StrokeSegment segment;
  // A curve needs both control points; with only one the line is drawn straight.
  if (line.ctrl1 && line.ctrl2) {
    segment.id = next_stroke_id();
    segment.kind = SegmentKind::Curved;
    segment.p0 = line.start;
    segment.c1 = *line.ctrl1;
    segment.c2 = *line.ctrl2;
    segment.p3 = line.end;
    segment.color = line.color;
    segment.thickness = line.thickness;
    segment.end_caps = EndCapMode::BothEnds;
  } else {
    segment = straight_segment(line.start, line.end, line.color, line.thickness);
  }
  segment.pattern = line.pattern;
  segment.arrow_mode = line.arrow;
  segment.arrow_style = line.arrow_style;
  return segment;
}

// Copies the geometry into the form the branches read. With handles, points and handles are paired
// up to the shorter of the two lists.
PolylineStroke polyline_stroke_from_geometry(const core::PolylineGeometry& polyline) {
  PolylineStroke stroke;
  if (const auto handles = polyline_handles(polyline)) {
    const std::size_t count = std::min(polyline.points.size(), handles->size());
    stroke.points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      stroke.points.push_back({(*handles)[i].in, (*handles)[i].out, polyline.points[i]});
    }
    stroke.has_handles = true;
  } else {
    stroke.points.reserve(polyline.points.size());
    for (const Vec2 point : polyline.points) stroke.points.push_back({std::nullopt, std::nullopt, point});
  }
  stroke.color = polyline.color;
  stroke.fill = polyline.fill_color;
  stroke.pattern = polyline.pattern;
  stroke.arrow_mode = polyline.arrow;
  stroke.arrow_style = polyline.arrow_style;
  stroke.thickness = polyline.thickness;
  stroke.rounded_joint = polyline.joint == core::LineJoint::Rounded;
  stroke.round_caps = polyline.round_caps;
  stroke.closed = polyline.closed;
  // An explicit spacing wins over the one derived from the thickness. A solid stroke ends up with
  // 0.
  stroke.pattern_spacing =
      polyline.dash_spacing > 0.0f ? polyline.dash_spacing : default_period(polyline.pattern, polyline.thickness);
  stroke.corner_radius = 8.0f;
  return stroke;
}

// Returns the store indices of the new segments in path order, or nothing for fewer than two
// points.
std::vector<std::size_t> build_polyline_segments(ConnectorGpuStore& store, PolylineStroke stroke) {
  const std::size_t n = stroke.points.size();
  if (n < 2) return {};
  // Closure is judged by position: first and last point closer than 0.001. Two points can't close,
  // since they make a single piece.
  const bool closed = n > 2 && distance(stroke.points.front().point, stroke.points.back().point) < 0.001f;
  std::vector<StrokeSegment> segments;
  if (stroke.has_handles) {
    segments = curved_branch(stroke, closed);
  } else if (n == 2 || !stroke.rounded_joint) {
    segments = straight_branch(stroke, closed);
  } else {
    segments = rounded_branch(stroke, closed);
  }
  // Pieces of one polyline share a group id, which comes from the same counter and so differs from
  // every segment id made on this thread. A lone segment keeps its default group.
  if (segments.size() >= 2) {
    const std::uint64_t group = next_stroke_id();
    for (StrokeSegment& segment : segments) segment.group = group;
  }
  std::vector<std::size_t> indices;
  indices.reserve(segments.size());
  for (StrokeSegment& segment : segments) indices.push_back(store.push_segment(std::move(segment)));
  return indices;
}

// Normal of the line that halves the corner between two unit directions, signed to point back
// against d1. For d1 = (1,0) and d2 = (0,1) the turn is (-1,1) and the result about (-0.71,-0.71).
// Nearly equal directions, with a difference under 0.01, give zero, which segment_to_line_instance
// takes as no cut.
Vec2 junction_clip_normal(Vec2 d1, Vec2 d2) {
  const Vec2 turn = d2 - d1;
  if (length_squared(turn) < 0.0001f) return {};
  const Vec2 e = normalized_or_zero(turn);
  if (d1.x * e.y < d1.y * e.x) return {e.y, -e.x};
  return {-e.y, e.x};
}

// Direction of a head at p3: from the point roughly one head length back on the curve to the tip,
// so the head follows the bend it covers. A head of 8 on a curve of 100 samples t = 0.92. The
// fraction is held within 0.01 and 0.45 so the sample neither reaches the tip nor passes the
// middle.
Vec2 arrow_direction_at_end(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float arrow_length) {
  const float curve_length = cubic_length(p0, c1, c2, p3);
  if (curve_length < 0.001f) return normalized_or_zero(p3 - p0);
  const float f = std::clamp(arrow_length / curve_length, 0.01f, 0.45f);
  const Vec2 q = core::cubic_bezier_point(p0, c1, c2, p3, 1.0f - f);
  const Vec2 d = normalized_or_zero(p3 - q);
  // A unit vector has squared length 1, so this catches only a sample that fell on the tip. The
  // last control arm then gives the direction.
  if (length_squared(d) < 0.001f) return normalized_or_zero(p3 - c2);
  return d;
}

LineInstance segment_to_line_instance(const StrokeSegment& segment, std::uint32_t segment_count,
                                      std::span<const ArrowInstance> heads) {
  LineInstance instance;
  instance.p0 = pair(segment.p0);
  instance.p1 = pair(segment.c1);
  instance.p2 = pair(segment.c2);
  instance.p3 = pair(segment.p3);
  instance.color = rgba(segment.color);
  instance.thickness = segment.thickness;
  instance.segment_count = static_cast<float>(segment_count);
  // A corner record is marked by -1, a value no real arrow mode has.
  instance.arrow_mode = segment.kind == SegmentKind::MiterCorner ? -1.0f : static_cast<float>(segment.arrow_mode);
  instance.arrow_style = static_cast<float>(segment.arrow_style);
  instance.line_pattern = static_cast<float>(segment.pattern);
  instance.pattern_offset = segment.pattern_offset;
  instance.pattern_spacing = segment.pattern_spacing;
  if (segment.kind == SegmentKind::Curved && segment.pattern_spacing == 0.0f) instance.pattern_spacing = -1.0f;
  // Must equal the head length in append_arrow_instances, or recomputed directions would differ
  // from those of the drawn heads.
  const float head_length = 4.0f * segment.thickness;
  // The open "angle" head clips nothing, so the stroke runs to its tip.
  const bool open_head = segment.arrow_style == 1;
  // Heads made by append_arrow_instances: the end head first when there are both.
  const bool heads_given = heads.size() == (segment.arrow_mode == 3 ? 2u : 1u);
  // With two heads the span holds end then start, so back() is the start head and front() the end
  // head; with one, both name it. If the count doesn't fit the mode, the direction is computed
  // again, for the start by walking the curve backwards.
  if (has_start_arrow(segment.arrow_mode)) {
    if (!open_head) {
      instance.arrow_dir_start =
          heads_given ? heads.back().direction
                      : pair(arrow_direction_at_end(segment.p3, segment.c2, segment.c1, segment.p0, head_length));
    }
  } else if (!is_zero(segment.start_clip)) {
    // Without an arrow the same field carries the cut normal of the joint.
    instance.arrow_dir_start = pair(segment.start_clip);
  }
  if (has_end_arrow(segment.arrow_mode)) {
    if (!open_head) {
      instance.arrow_dir_end =
          heads_given ? heads.front().direction
                      : pair(arrow_direction_at_end(segment.p0, segment.c1, segment.c2, segment.p3, head_length));
    }
  } else if (!is_zero(segment.end_clip)) {
    instance.arrow_dir_end = pair(segment.end_clip);
  }
  // Faded ends combine as 2 for the start and 4 for the end, so both make 6. Round caps send 1 in
  // their place.
  float caps = 0.0f;
  if (segment.round_caps) {
    caps = 1.0f;
  } else {
    switch (segment.end_caps) {
      case EndCapMode::BothEnds: caps = 6.0f; break;
      case EndCapMode::StartOnly: caps = 2.0f; break;
      case EndCapMode::NoEnds: caps = 0.0f; break;
      case EndCapMode::EndOnly: caps = 4.0f; break;
    }
  }
  instance.caps_stroke = {caps, segment.gap_rotation};
  instance.gap_data = segment.gap;
  return instance;
}

// Adds the heads the arrow mode asks for and returns how many. The end head goes first, an order
// segment_to_line_instance depends on.
std::uint32_t append_arrow_instances(const StrokeSegment& segment, std::vector<ArrowInstance>& out) {
  const float head_length = 4.0f * segment.thickness;
  const auto head = [&](Vec2 tip, Vec2 direction) {
    out.push_back({pair(tip), pair(direction), rgba(segment.color), segment.thickness,
                   static_cast<float>(segment.arrow_style)});
  };
  const auto end_head = [&] {
    head(segment.p3, arrow_direction_at_end(segment.p0, segment.c1, segment.c2, segment.p3, head_length));
  };
  const auto start_head = [&] {
    head(segment.p0, arrow_direction_at_end(segment.p3, segment.c2, segment.c1, segment.p0, head_length));
  };
  switch (segment.arrow_mode) {
    case 1: end_head(); return 1;
    case 2: start_head(); return 1;
    case 3:
      end_head();
      start_head();
      return 2;
    default: return 0;
  }
}

}  // namespace quillmere::plugins::line_element
