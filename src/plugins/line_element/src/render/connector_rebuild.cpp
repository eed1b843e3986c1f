/*
 * Turns one connector, a line or a polyline, into stroke segments in a ConnectorGpuStore and
 * reports their ids. A scope gathers the binding, gap and handle-edit preview; the ends are then
 * placed on their bound targets, the preview is laid over that path, and the result is pushed as
 * segments. The label's anchor is taken from the same edited path, so it follows both changes. Gap
 * values must be written to the segments before any of them is cut, because each cut piece copies
 * them from the segment it replaces. The stored geometry is not changed: edits go to working
 * copies.
 */
#include "quillmere/plugins/line_element/render/connector_rebuild.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <numbers>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/curve_sides.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "../geometry/vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;
using HandleList = std::vector<core::PolylineHandle>;

// Compared with a squared distance, so an end counts as moved once it is more than 0.01 from its
// stored point in the connector's own space.
constexpr float moved_end_squared = 1e-4f;
constexpr float control_length_factor = 0.35f;
constexpr float control_length_min = 48.0f;
constexpr float control_length_max = 200.0f;
constexpr float normal_degenerate = 1e-6f;
// Half the width of the parameter range over which a cubic's direction is measured around the
// label.
constexpr float line_tangent_step = 0.001f;
constexpr float polyline_tangent_step = 0.005f;
constexpr float tangent_degenerate = 1e-4f;
constexpr float gap_rotation_threshold = 0.001f;
// A fraction of a segment's length, not a board distance: on a segment 200 long it is 0.02.
constexpr float interval_tolerance = 1e-4f;
constexpr float interval_end = 0.9999f;
constexpr float orthogonal_step = 0.5f;
constexpr int arc_table_steps = 32;
constexpr float gap_change_tolerance = 1e-4f;

// Where the label sits along the connector, and whether that point is in board space (a previewed line)
// or in the connector's own.
struct LabelAnchor {
  std::optional<Vec2> anchor;
  bool anchor_in_world = false;
  // Set only when the gap's stored angle is past the threshold; otherwise that stored angle stays
  // in force.
  std::optional<float> tangent_angle;
  // Set while the label's handle is dragged; it then replaces the position stored in the gap.
  std::optional<float> dragged_t;
};

// Everything a rebuild reads more than once, copied out of the world so that nothing stays borrowed.
struct RebuildScope {
  const core::WorldContext& world;
  // May be null. Ends then stay where they are stored, no preview is read and no label override is
  // written.
  core::InteractionState* interaction;
  const ConnectorRebuildInput& input;
  ConnectorGpuStore& store;
  std::optional<LineBinding> binding;
  std::optional<LineGap> gap;
  std::optional<renderer::HandleEditPreview> preview;
  // When true, bound ends keep their stored points instead of being placed on their targets again.
  bool rigid = false;
  // The selection handles' copy: an elbow re-fitted to moved ends is not finished off.
  bool for_handles = false;

  const std::optional<core::Transform>& transform() const { return input.transform; }
  Vec2 pivot() const { return input.pivot; }
  Vec2 to_world(Vec2 p) const { return apply_optional_transform(input.transform, input.pivot, p); }
  Vec2 to_local(Vec2 p) const { return world_to_connector_local(p.x, p.y, input.transform, input.pivot); }
  // The guard for everything that places ends: place_ends, bound_point and the re-fit functions
  // dereference the binding and the interaction without testing them.
  bool places_ends() const { return interaction && binding && !rigid; }
};

// One correction is enough because atan2 stays within minus pi to pi. An angle of 3/4 pi becomes
// -1/4 pi: the same slope, read from the other direction.
float angle_in_half_turn(float angle) {
  constexpr float pi = std::numbers::pi_v<float>;
  if (angle > pi / 2) angle -= pi;
  if (angle < -pi / 2) angle += pi;
  return angle;
}

// The label's angle along the tangent, kept readable (never upside down); none for a degenerate tangent.
std::optional<float> tangent_angle_of(Vec2 tangent) {
  // Normalizing first makes the test independent of scale: a short but usable tangent has length 1
  // here, and only a vanishing one stays near zero.
  const Vec2 unit = normalized_or_zero(tangent);
  if (length_squared(unit) <= tangent_degenerate) return std::nullopt;
  return angle_in_half_turn(std::atan2(unit.y, unit.x));
}

// The transform that takes the interaction state into account wins; the target's stored transform
// is the fallback, and a target with neither gives none.
std::optional<core::Transform> target_transform(const core::WorldContext& world,
                                                const core::InteractionState& interaction, core::Entity target) {
  if (auto shown = core::world_transform(interaction, world, target)) return shown;
  if (const auto own = world.get<core::Transform>(target)) return *own;
  return std::nullopt;
}

// The rect is the target's axis-aligned box in board space. It is present only together with a
// transform, since it is computed from one.
struct TargetView {
  std::optional<core::Transform> transform;
  std::optional<core::Rect> rect;
};

TargetView target_view(const RebuildScope& scope, const std::optional<BindingEndpoint>& endpoint) {
  TargetView view;
  if (!endpoint || !scope.interaction) return view;
  view.transform = target_transform(scope.world, *scope.interaction, endpoint->target);
  if (view.transform) {
    if (const auto box = scope.world.get<core::BoundingBox>(endpoint->target)) {
      view.rect = core::transformed_aabb(*box, *view.transform);
    }
  }
  return view;
}

// Uses the interaction unchecked, so it may be called only once places_ends has held.
std::optional<Vec2> bound_point(const RebuildScope& scope, const std::optional<BindingEndpoint>& endpoint) {
  if (!endpoint) return std::nullopt;
  return bound_end_world_point(scope.world, *scope.interaction, *endpoint);
}

// An end whose side is no_side was not placed: its coordinates are not used and the stored point
// stays.
struct EndPlacement {
  AutoSidePlacement start;
  AutoSidePlacement end;
  bool any_side() const { return start.side != no_side || end.side != no_side; }
};

// Both ends placed facing each other: each one's hint is where the other end is bound, else the stored
// point the caller gives.
EndPlacement place_ends(const RebuildScope& scope, Vec2 start_hint_fallback, Vec2 end_hint_fallback) {
  // The end points' own resolution goes to the "resolve" timer where it is computed.
  const Vec2 start_hint = bound_point(scope, scope.binding->end).value_or(start_hint_fallback);
  const Vec2 end_hint = bound_point(scope, scope.binding->start).value_or(end_hint_fallback);
  EndPlacement placed;
  // Both hints are settled before either side is chosen, so the choice at one end does not feed
  // into the other.
  placed.start = choose_auto_side(scope.binding->start, scope.world, *scope.interaction, start_hint.x, start_hint.y);
  placed.end = choose_auto_side(scope.binding->end, scope.world, *scope.interaction, end_hint.x, end_hint.y);
  return placed;
}

bool moved_from(Vec2 placed, Vec2 stored) { return length_squared(placed - stored) > moved_end_squared; }

// ---- Lines ----

struct LineWork {
  // Stays in the connector's own space even during a preview; the previewed path is held apart in
  // the board-space points below.
  core::LineGeometry line;
  // Set by a handle-edit preview: the path in board space.
  bool previewed = false;
  // A straight line whose bend handle is dragged is shown as two straight pieces meeting at the
  // bend.
  bool split_at_bend = false;
  // Filled only when previewed is set; before that they hold no path.
  Vec2 a, b, bend;
  std::optional<Vec2> k1, k2;
};

// The control point a moved end's curve leaves its side with: along the side's normal, 0.35 of the
// connector's length held to 48..200.
void refit_line_controls(const RebuildScope& scope, const EndPlacement& placed, core::LineGeometry& line) {
  const Vec2 s = scope.to_world(line.start);
  const Vec2 e = scope.to_world(line.end);
  // A connector 300 long gives a reach of 105; one 100 long would give 35 and is raised to 48; one
  // 1000 long would give 350 and is held to 200. The length is measured in board space, where the
  // side normals are.
  const float reach = std::clamp(control_length_factor * distance(s, e), control_length_min, control_length_max);
  const auto control = [&](const AutoSidePlacement& end, const std::optional<BindingEndpoint>& endpoint,
                           Vec2 from, std::optional<Vec2>& slot) {
    // An end that was not placed on a side keeps the control point it had.
    if (end.side == no_side || !endpoint) return;
    const auto transform = target_transform(scope.world, *scope.interaction, endpoint->target);
    if (!transform) return;
    const Vec2 n = side_normal_world(static_cast<BindingSide>(end.side), *transform);
    // A target scaled down to nothing can yield a vanishing normal; the old control is then better
    // than one lying on the end point itself.
    if (length_squared(n) <= normal_degenerate) return;
    slot = scope.to_local(from + n * reach);
  };
  // The slot may be empty on entry, so a line stored with one control point can come out with two.
  control(placed.start, scope.binding->start, s, line.ctrl1);
  control(placed.end, scope.binding->end, e, line.ctrl2);
}

void place_line_ends(const RebuildScope& scope, core::LineGeometry& line) {
  if (!scope.places_ends()) return;
  // Copies are needed because the ends are overwritten below, while the hints and the moved test
  // both refer to the stored points.
  const Vec2 stored_start = line.start;
  const Vec2 stored_end = line.end;
  const EndPlacement placed = place_ends(scope, scope.to_world(stored_end), scope.to_world(stored_start));
  if (!placed.any_side()) return;
  bool moved = false;
  if (placed.start.side != no_side) {
    line.start = scope.to_local({placed.start.x, placed.start.y});
    moved = moved || moved_from(line.start, stored_start);
  }
  if (placed.end.side != no_side) {
    line.end = scope.to_local({placed.end.x, placed.end.y});
    moved = moved || moved_from(line.end, stored_end);
  }
  // Straight lines have no controls to refit. For a curve both placed ends are refitted even if
  // only one moved, because the reach depends on the distance between them.
  if (moved && (line.ctrl1 || line.ctrl2)) refit_line_controls(scope, placed, line);
}

// The cubic at parameter 0.5, where its weights are 1/8, 3/8, 3/8 and 1/8.
Vec2 cubic_mid(Vec2 a, Vec2 k1, Vec2 k2, Vec2 b) { return a * 0.125f + k1 * 0.375f + k2 * 0.375f + b * 0.125f; }

void apply_line_preview(const RebuildScope& scope, LineWork& work, LabelAnchor& label) {
  if (!scope.preview) return;
  const Vec2 p = scope.preview->position;
  const core::LineGeometry& line = work.line;
  // Starts from the line after its ends were placed, so a drag at one end still shows the other
  // end on its bound target.
  work.a = scope.to_world(line.start);
  work.b = scope.to_world(line.end);
  if (line.ctrl1) work.k1 = scope.to_world(*line.ctrl1);
  if (line.ctrl2) work.k2 = scope.to_world(*line.ctrl2);
  // Set for every handle kind, a label drag included, so from here on the segments are built from
  // the board-space points and need no further transform.
  work.previewed = true;
  const ConnectorHandle handle = decode_handle_id(scope.preview->handle_id);
  switch (handle.kind) {
    case ConnectorHandleKind::Start: work.a = p; break;
    case ConnectorHandleKind::End: work.b = p; break;
    case ConnectorHandleKind::Bend:
      if (work.k1 && work.k2) {
        // The two controls together weigh 3/4 at the midpoint, so moving both by delta moves the
        // curve's middle by 0.75 delta. With the pointer 30 from the middle, both controls shift
        // by 40 and the middle lands on the pointer.
        const Vec2 delta = (p - cubic_mid(work.a, *work.k1, *work.k2, work.b)) * (1.0f / 0.75f);
        work.k1 = *work.k1 + delta;
        work.k2 = *work.k2 + delta;
      } else {
        work.split_at_bend = true;
        work.bend = p;
      }
      break;
    case ConnectorHandleKind::Label: {
      const Vec2 local = scope.transform() ? world_to_local_point(p, scope.pivot(), *scope.transform()) : p;
      // The position is measured along the line as stored, before its ends were placed, and in the
      // connector's own space.
      label.dragged_t = nearest_position_t(scope.input.line ? *scope.input.line : line, local);
      break;
    }
    case ConnectorHandleKind::Point:
    case ConnectorHandleKind::SegmentMiddle: break;
  }
}

// An explicit spacing wins; zero or less means one derived from the pattern and the thickness.
float line_pattern_period(const core::LineGeometry& line) {
  return line.pattern_spacing > 0.0f ? line.pattern_spacing : core::pattern_spacing_for(line.pattern, line.thickness);
}

std::uint64_t push_and_record(ConnectorGpuStore& store, StrokeSegment segment, std::vector<std::uint64_t>& ids) {
  // The id is read before the segment is moved into the store, after which it could no longer be
  // relied on.
  const std::uint64_t id = segment.id;
  store.push_segment(std::move(segment));
  ids.push_back(id);
  return id;
}

StrokeSegment line_piece(const core::LineGeometry& line, Vec2 from, Vec2 to, std::uint32_t arrow) {
  StrokeSegment segment = straight_segment(from, to, line.color, line.thickness);
  segment.arrow_mode = arrow;
  segment.pattern = line.pattern;
  segment.arrow_style = line.arrow_style;
  return segment;
}

void push_line_segments(const RebuildScope& scope, const LineWork& work, std::vector<std::uint64_t>& ids) {
  const core::LineGeometry& line = work.line;
  if (work.previewed) {
    if (work.split_at_bend) {
      // Bit 1 is the arrow at the end and bit 2 the one at the start. An arrow value of 3 gives
      // the first piece 2 and the second piece 1, so no arrowhead appears at the bend.
      push_and_record(scope.store, line_piece(line, work.a, work.bend, line.arrow & ~1u), ids);
      push_and_record(scope.store, line_piece(line, work.bend, work.b, line.arrow & 1u), ids);
      return;
    }
    if (work.k1 && work.k2) {
      StrokeSegment curve;
      curve.id = next_stroke_id();
      curve.kind = SegmentKind::Curved;
      curve.p0 = work.a;
      curve.c1 = *work.k1;
      curve.c2 = *work.k2;
      curve.p3 = work.b;
      curve.color = line.color;
      curve.thickness = line.thickness;
      curve.arrow_mode = line.arrow;
      curve.pattern = line.pattern;
      curve.arrow_style = line.arrow_style;
      curve.end_caps = EndCapMode::BothEnds;
      push_and_record(scope.store, std::move(curve), ids);
      return;
    }
    push_and_record(scope.store, line_piece(line, work.a, work.b, line.arrow), ids);
    return;
  }
  // Only this copy goes to board space. The line in work stays in the connector's own, where
  // line_label_anchor reads it after the segments are pushed.
  core::LineGeometry placed = line;
  if (const auto& t = scope.transform()) {
    placed.start = apply_transform_to_point(line.start, scope.pivot(), *t);
    placed.end = apply_transform_to_point(line.end, scope.pivot(), *t);
    if (line.ctrl1) placed.ctrl1 = apply_transform_to_point(*line.ctrl1, scope.pivot(), *t);
    if (line.ctrl2) placed.ctrl2 = apply_transform_to_point(*line.ctrl2, scope.pivot(), *t);
  }
  StrokeSegment segment = line_geometry_segment(placed);
  const float period = line_pattern_period(line);
  // A curve's pattern runs on continuously along it; a straight line fits its period to its length.
  segment.pattern_spacing = period > 0.0f && (line.ctrl1 || line.ctrl2) ? -period : period;
  push_and_record(scope.store, std::move(segment), ids);
}

// The point at fraction t of a cubic's arc length, from a table of 33 chord sums.
Vec2 cubic_point_by_arc(Vec2 a, Vec2 k1, Vec2 k2, Vec2 b, float t) {
  // Entry i holds the length from the start to parameter i/32, so the entries never decrease and
  // the last is the total.
  std::array<float, arc_table_steps + 1> table{};
  Vec2 previous = a;
  for (int i = 1; i <= arc_table_steps; ++i) {
    const Vec2 point = core::cubic_bezier_point(a, k1, k2, b, static_cast<float>(i) / arc_table_steps);
    table[i] = table[i - 1] + distance(previous, point);
    previous = point;
  }
  const float total = table[arc_table_steps];
  // A curve with practically no length has no usable fractions; its start stands for every
  // position.
  if (total < 1e-4f) return a;
  const float d = std::clamp(t, 0.0f, 1.0f) * total;
  for (int i = 0; i < arc_table_steps; ++i) {
    if (d <= table[i + 1]) {
      const float span = table[i + 1] - table[i];
      // Interpolates within the step that contains d. With d = 50 between entries 40 and 60 at i =
      // 9, f is 0.5 and the curve is evaluated at 9.5/32. A step with almost no length takes f =
      // 0, which avoids dividing by it.
      const float f = std::abs(span) < 1e-4f ? 0.0f : (d - table[i]) / span;
      return core::cubic_bezier_point(a, k1, k2, b, (static_cast<float>(i) + f) / arc_table_steps);
    }
  }
  // Reached only if no entry is at least d, as when the input is not a number.
  return b;
}

void line_label_anchor(const RebuildScope& scope, const LineWork& work, LabelAnchor& label) {
  if (!scope.gap) return;
  const float t = label.dragged_t.value_or(scope.gap->t);
  // Only a gap that is already rotated follows the tangent; an upright label stays upright while
  // the line turns.
  const bool wants_tangent = std::abs(scope.gap->angle) > gap_rotation_threshold;
  std::optional<Vec2> tangent;
  if (work.previewed) {
    label.anchor_in_world = true;
    if (work.split_at_bend) {
      const float l1 = distance(work.bend, work.a);
      const float l2 = distance(work.b, work.bend);
      // The distance along the two legs together. With legs of 30 and 70 and t = 0.5, d is 50, so
      // the anchor lies 20 into the second leg, at 20/70 of it.
      const float d = std::clamp(t, 0.0f, 1.0f) * (l1 + l2);
      if (l1 + l2 >= 1e-4f) {
        label.anchor = l1 >= d ? work.a + (work.bend - work.a) * (d / std::max(l1, 1e-4f))
                               : work.bend + (work.b - work.bend) * ((d - l1) / std::max(l2, 1e-4f));
      } else {
        label.anchor = work.a;
      }
      // Uses the same comparison as the anchor, so the tangent belongs to the leg the anchor is
      // on; exactly at the bend both take the first leg.
      if (wants_tangent) tangent = l1 < d ? work.b - work.bend : work.bend - work.a;
    } else if (work.k1 && work.k2) {
      label.anchor = cubic_point_by_arc(work.a, *work.k1, *work.k2, work.b, t);
      if (wants_tangent) {
        // The difference of two nearby points gives the direction. At either end of the curve one
        // of them is held at 0 or 1, which leaves a one-sided difference instead of leaving the
        // curve.
        tangent = core::cubic_bezier_point(work.a, *work.k1, *work.k2, work.b, std::min(t + line_tangent_step, 1.0f)) -
                  core::cubic_bezier_point(work.a, *work.k1, *work.k2, work.b, std::max(t - line_tangent_step, 0.0f));
      }
    } else {
      label.anchor = work.a + (work.b - work.a) * t;
      if (wants_tangent) tangent = work.b - work.a;
    }
  } else {
    const core::LineGeometry& line = work.line;
    // Without a preview the anchor is in the connector's own space, so anchor_in_world stays false
    // and place_label applies the transform.
    label.anchor = line_point_at_position(line, t);
    if (wants_tangent) {
      if (line.ctrl1 && line.ctrl2) {
        tangent = core::cubic_bezier_point(line.start, *line.ctrl1, *line.ctrl2, line.end,
                                           std::min(t + line_tangent_step, 1.0f)) -
                  core::cubic_bezier_point(line.start, *line.ctrl1, *line.ctrl2, line.end,
                                           std::max(t - line_tangent_step, 0.0f));
      } else {
        tangent = line.end - line.start;
      }
    }
  }
  if (tangent) label.tangent_angle = tangent_angle_of(*tangent);
}

void rebuild_line(const RebuildScope& scope, const core::LineGeometry& stored, LabelAnchor& label,
                  std::vector<std::uint64_t>& ids) {
  LineWork work;
  work.line = stored;
  place_line_ends(scope, work.line);
  apply_line_preview(scope, work, label);
  push_line_segments(scope, work, ids);
  line_label_anchor(scope, work, label);
}

// ---- Polylines ----

struct PolylineWork {
  // Points stay in the connector's own space even during a preview, unlike a previewed line;
  // handles are offsets from their points.
  std::vector<Vec2> points;
  std::optional<HandleList> handles;
  // True as soon as either end was given a side, whether or not that shifted it.
  bool placed = false;
  bool previewed = false;
};

Vec2 unit_direction(Vec2 v) { return normalized_or_zero(v); }
Vec2 left_normal(Vec2 d) { return {-d.y, d.x}; }
// The signed distance of v across the unit direction d, to its left. Multiplied by left_normal(d)
// it gives the part of v perpendicular to d: for d = (1, 0) and v = (3, 5) that is (0, 5).
float cross_with(Vec2 v, Vec2 d) { return v.y * d.x - v.x * d.y; }

// The index may equal the number of points, which appends; a larger one is out of range. Without
// an entry the new point is a plain corner.
void insert_point(PolylineWork& work, std::size_t at, Vec2 point, core::PolylineHandle entry = {}) {
  work.points.insert(work.points.begin() + static_cast<std::ptrdiff_t>(at), point);
  // Entries stay one per point, so that the stroke keeps every point.
  if (work.handles && at <= work.handles->size()) {
    work.handles->insert(work.handles->begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
}

// A path in board space for choose_curve_sides, whose end points are board points; handle offsets are mapped
// as offsets.
std::vector<Vec2> points_to_world(const RebuildScope& scope, std::span<const Vec2> points) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (const Vec2 p : points) out.push_back(scope.to_world(p));
  return out;
}

// Maps each handle's tip as a point and subtracts the mapped base, so a translation cancels while
// rotation and scale remain. If the map doubles and adds 100, base 10 with offset 5 has its tip at
// 130 and its base at 120, giving offset 10. The to_points must be the from_points passed through
// the same map.
std::optional<HandleList> handles_between(std::span<const Vec2> from_points, std::span<const Vec2> to_points,
                                          const std::optional<HandleList>& handles, auto&& map) {
  if (!handles) return std::nullopt;
  HandleList out = *handles;
  // Limits the loop to entries that have a point in both lists; handles beyond that are copied
  // unchanged.
  const std::size_t count = std::min({out.size(), from_points.size(), to_points.size()});
  for (std::size_t i = 0; i < count; ++i) {
    if (out[i].in) out[i].in = map(from_points[i] + *out[i].in) - to_points[i];
    if (out[i].out) out[i].out = map(from_points[i] + *out[i].out) - to_points[i];
  }
  return out;
}

// Re-routes an elbow whose bound end moved: the ends are first pulled onto the edges of their
// targets' boxes, the stored path is refitted between them, and the route is then finished at the
// real ends. An auto-centred start may afterwards replace the whole route.
void refit_elbow(const RebuildScope& scope, const EndPlacement& placed, std::span<const Vec2> unedited,
                 const TargetView& start_target, const TargetView& end_target, PolylineWork& work) {
  const auto snapped = [&](Vec2 local, std::uint8_t side, const std::optional<core::Rect>& rect) {
    // Only the coordinate across the side changes, so an end keeps its place along the edge.
    // Without a box or a side the point stays as it is.
    if (!rect || side == no_side) return local;
    Vec2 board = scope.to_world(local);
    switch (static_cast<BindingSide>(side)) {
      // The board's y axis grows upwards, so the top edge is at max_y.
      case BindingSide::Top: board.y = rect->max_y; break;
      case BindingSide::Right: board.x = rect->max_x; break;
      case BindingSide::Bottom: board.y = rect->min_y; break;
      case BindingSide::Left: board.x = rect->min_x; break;
    }
    return scope.to_local(board);
  };
  // Taken by value before the points are replaced: both later steps need the placed ends, not the
  // ones snapped to the boxes.
  const Vec2 first = work.points.front();
  const Vec2 last = work.points.back();
  const Vec2 route_start = snapped(first, placed.start.side, start_target.rect);
  const Vec2 route_end = snapped(last, placed.end.side, end_target.rect);
  ElbowPath route = refit_on_drag(unedited, route_start, route_end, placed.start.side, placed.end.side,
                                            start_target.transform, end_target.transform, start_target.rect,
                                            end_target.rect, scope.transform(), scope.pivot());
  if (!scope.for_handles) finish_orthogonal_route(route, first, last, placed.start.side, placed.end.side);
  work.points = std::move(route);
  const auto& start = scope.binding->start;
  if (start && start->anchor == BindingAnchor::AutoCenter) {
    // The search starts again from the stored points, not from the route just refitted; if it
    // finds nothing, that refitted route stays.
    if (auto better = choose_elbow_sides(*start, scope.binding->end, scope.world, *scope.interaction, unedited, last,
                                         placed.start.side, placed.end.side, start_target.transform,
                                         end_target.transform, start_target.rect, end_target.rect, scope.transform(),
                                         scope.pivot())) {
      work.points = std::move(better->route);
    }
  }
}

// The side choice works in board space, so points and handles are mapped there and the chosen
// curve is mapped back. If nothing is chosen, the path with its placed ends is left as it is.
void refit_curve(const RebuildScope& scope, const TargetView& start_target, const TargetView& end_target,
                 PolylineWork& work) {
  const std::vector<Vec2> board = points_to_world(scope, work.points);
  const auto board_handles =
      handles_between(work.points, board, work.handles, [&](Vec2 p) { return scope.to_world(p); });
  const auto chosen =
      choose_curve_sides(scope.binding->start, scope.binding->end, scope.world, *scope.interaction, board,
                         board_handles, board.back(), board.front(), start_target.transform, end_target.transform,
                         start_target.rect, end_target.rect);
  if (!chosen) return;
  std::vector<Vec2> local;
  local.reserve(chosen->points.size());
  for (const Vec2 p : chosen->points) local.push_back(scope.to_local(p));
  // Must run before the points are moved out of local on the next line, because each offset is
  // taken relative to its local point.
  work.handles = handles_between(chosen->points, local, chosen->handles, [&](Vec2 p) { return scope.to_local(p); });
  work.points = std::move(local);
}

void place_polyline_ends(const RebuildScope& scope, const core::PolylineGeometry& geometry,
                         std::span<const Vec2> unedited, PolylineWork& work) {
  // The code below reads the second and the second-to-last point, so at least two points are
  // required.
  if (!scope.places_ends() || work.points.size() < 2) return;
  const bool orthogonal = geometry.orthogonal;
  const std::size_t n = work.points.size();
  const Vec2 start_fallback = orthogonal && scope.transform() ? scope.to_world(work.points[1]) : work.points.back();
  const Vec2 end_fallback = orthogonal && scope.transform() ? scope.to_world(work.points[n - 2]) : work.points.front();
  const EndPlacement placed = place_ends(scope, start_fallback, end_fallback);
  bool moved = false;
  const auto place = [&](const AutoSidePlacement& end, bool at_start) {
    if (end.side == no_side) return;
    const Vec2 local = scope.to_local({end.x, end.y});
    if (orthogonal) {
      // An elbow end cannot simply be overwritten: the side it is bound to is passed along so that
      // the path next to it can be adapted too.
      move_elbow_end(work.points, at_start, static_cast<BindingSide>(end.side), local.x, local.y);
    } else if (at_start) {
      work.points.front() = local;
    } else {
      work.points.back() = local;
    }
    const Vec2 now = at_start ? work.points.front() : work.points.back();
    // Compares with the stored end, so a placement that lands on the old point triggers no re-fit.
    moved = moved || moved_from(now, at_start ? unedited.front() : unedited.back());
  };
  // The start goes first and the end is then placed on the already changed path; on a short elbow
  // both can touch the same points.
  place(placed.start, true);
  place(placed.end, false);
  work.placed = placed.any_side();
  // During a preview only the ends are placed. The path is not re-fitted, so the index in the
  // dragged handle is applied to the stored shape and not to a newly routed one.
  if (!moved || scope.preview) return;

  const auto& binding = *scope.binding;
  const bool start_auto = binding.start && binding.start->anchor == BindingAnchor::AutoCenter;
  const bool end_auto = binding.end && binding.end->anchor == BindingAnchor::AutoCenter;
  const TargetView start_target = target_view(scope, binding.start);
  const TargetView end_target = target_view(scope, binding.end);
  if (orthogonal) {
    // An elbow with no auto-centred end keeps its route, with only its ends moved.
    if (start_auto || end_auto) refit_elbow(scope, placed, unedited, start_target, end_target, work);
  } else if (work.handles && !work.handles->empty()) {
    // A polyline without handles has straight legs and needs nothing beyond its new end points.
    refit_curve(scope, start_target, end_target, work);
  }
}

void preview_end(PolylineWork& work, bool orthogonal, bool at_start, Vec2 p) {
  const std::size_t n = work.points.size();
  if (n == 0) return;
  const std::size_t end = at_start ? 0 : n - 1;
  if (orthogonal && n > 1) {
    const std::size_t neighbour = at_start ? 1 : n - 2;
    const Vec2 d = unit_direction(at_start ? work.points[1] - work.points[0] : work.points[n - 1] - work.points[n - 2]);
    // Measured before the end is overwritten, since both the direction and the distance refer to
    // the old leg. With a leg from (0, 0) to (100, 0) and the start dragged to (10, 20), q is 20
    // and the neighbour moves to (100, 20), so the leg stays horizontal.
    const float q = cross_with(p - work.points[end], d);
    work.points[end] = p;
    work.points[neighbour] = work.points[neighbour] + left_normal(d) * q;
    return;
  }
  work.points[end] = p;
}

void preview_segment_middle(PolylineWork& work, bool orthogonal, std::size_t i, Vec2 p) {
  const std::size_t n = work.points.size();
  // A remote edit may have removed points during the drag: an index that no longer fits changes nothing.
  if (i + 1 >= n) return;
  std::vector<Vec2>& pts = work.points;
  if (orthogonal) {
    const Vec2 d = unit_direction(pts[i + 1] - pts[i]);
    // Only the part of the drag across the segment counts, measured from its middle; pulling along
    // the segment changes nothing.
    const Vec2 shift = left_normal(d) * cross_with(p - (pts[i] + pts[i + 1]) * 0.5f, d);
    // An inner segment slides as a whole, and the legs on both sides grow or shrink to meet it.
    if (i > 0 && i + 2 < n) {
      pts[i] = pts[i] + shift;
      pts[i + 1] = pts[i + 1] + shift;
    } else if (i == 0) {
      // A jog next to the start keeps the start where it is bound.
      pts[1] = pts[1] + shift;
      // With points (0, 0), (100, 0), (100, 50) and the first segment pulled up by 20, the path
      // becomes (0, 0), (0, 20), (100, 20), (100, 50).
      insert_point(work, 1, pts[0] + shift);
    } else {
      pts[n - 2] = pts[n - 2] + shift;
      // The same jog at the other end: the last point stays and a shifted copy goes in before it.
      insert_point(work, n - 1, pts[n - 1] + shift);
    }
    return;
  }
  if (work.handles && i + 1 < work.handles->size() && (*work.handles)[i].out && (*work.handles)[i + 1].in) {
    HandleList& h = *work.handles;
    const Vec2 a = pts[i];
    const Vec2 b = pts[i + 1];
    Vec2 k1 = a + *h[i].out;
    Vec2 k2 = b + *h[i + 1].in;
    // The same 0.75 weighting as for a line's bend, so the curve's middle meets the pointer.
    const Vec2 delta = (p - cubic_mid(a, k1, k2, b)) * (1.0f / 0.75f);
    k1 = k1 + delta;
    k2 = k2 + delta;
    // The first four points are the half before the middle and the last four the half after it.
    // Together they trace the same curve, so the new point does not alter its shape.
    const std::array<Vec2, 8> halves = split_cubic_half(a, k1, k2, b);
    const Vec2 middle = halves[3];
    // Both neighbours are updated before the insertion, because afterwards index i + 1 belongs to
    // the new point.
    h[i].out = halves[1] - a;
    h[i + 1].in = halves[6] - b;
    insert_point(work, i + 1, p, core::PolylineHandle{halves[2] - middle, halves[5] - middle});
    return;
  }
  // On a segment without curve handles on both sides, the new point becomes a corner under the
  // pointer.
  insert_point(work, i + 1, p);
}

void apply_polyline_preview(const RebuildScope& scope, const core::PolylineGeometry& geometry, PolylineWork& work,
                            LabelAnchor& label) {
  if (!scope.preview) return;
  // The pointer arrives in board space while the points are in the connector's own, so it is
  // converted once for all cases.
  const Vec2 p = scope.transform() ? world_to_local_point(scope.preview->position, scope.pivot(), *scope.transform())
                                   : scope.preview->position;
  const bool orthogonal = geometry.orthogonal;
  const std::size_t n = work.points.size();
  const ConnectorHandle handle = decode_handle_id(scope.preview->handle_id);
  switch (handle.kind) {
    case ConnectorHandleKind::Start: preview_end(work, orthogonal, true, p); break;
    case ConnectorHandleKind::End: preview_end(work, orthogonal, false, p); break;
    case ConnectorHandleKind::Bend: break;
    case ConnectorHandleKind::Point: {
      const std::size_t i = handle.index;
      if (i >= n) break;
      if (orthogonal && i > 0 && i + 1 < n) {
        // An inner elbow point takes only the part of the drag across its incoming leg: with that
        // leg along x, a pull of (3, 5) moves it by (0, 5).
        const Vec2 d = unit_direction(work.points[i] - work.points[i - 1]);
        work.points[i] = work.points[i] + left_normal(d) * cross_with(p - work.points[i], d);
      } else {
        work.points[i] = p;
      }
      break;
    }
    case ConnectorHandleKind::SegmentMiddle: preview_segment_middle(work, orthogonal, handle.index, p); break;
    case ConnectorHandleKind::Label: {
      const auto stored_handles = polyline_handles(geometry);
      // As for a line, the dragged label is measured along the stored path, not the edited one.
      label.dragged_t = path_nearest_position(
          geometry.points, stored_handles ? std::span<const core::PolylineHandle>(*stored_handles)
                                          : std::span<const core::PolylineHandle>{},
          p);
      break;
    }
  }
  work.previewed = true;
  // Smoothing handles depend on the neighbouring points, so the stored ones no longer match once a
  // point has been edited.
  if (geometry.auto_smooth) work.handles = auto_smooth_handles(work.points);
}

// A bound end moved on an elbow path may leave a slanted step: each becomes two axis-aligned legs.
void orthogonalize_steps(PolylineWork& work) {
  std::size_t i = 0;
  while (i + 1 < work.points.size()) {
    const Vec2 a = work.points[i];
    const Vec2 b = work.points[i + 1];
    // Both differences must exceed half a unit; a step off by less in one direction already counts
    // as axis-aligned.
    if (std::abs(a.x - b.x) > orthogonal_step && std::abs(a.y - b.y) > orthogonal_step) {
      // The corner goes horizontally first: a step from (0, 0) to (40, 30) gets a corner at (40,
      // 0). Advancing by two then lands on the old second point and skips the two new legs.
      insert_point(work, i + 1, Vec2{b.x, a.y});
      i += 2;
    } else {
      i += 1;
    }
  }
}

void polyline_label_anchor(const RebuildScope& scope, const core::PolylineGeometry& shown, LabelAnchor& label) {
  if (!scope.gap) return;
  const float t = label.dragged_t.value_or(scope.gap->t);
  // Reads the path that is actually drawn, and in the connector's own space, so place_label still
  // applies the transform even during a preview.
  label.anchor = polyline_point_at_position(shown, t);
  label.anchor_in_world = false;
  if (std::abs(scope.gap->angle) > gap_rotation_threshold) {
    label.tangent_angle = tangent_angle_of(polyline_point_at_position(shown, std::min(t + polyline_tangent_step, 1.0f)) -
                                           polyline_point_at_position(shown, std::max(t - polyline_tangent_step, 0.0f)));
  }
}

void rebuild_polyline(const RebuildScope& scope, const core::PolylineGeometry& geometry, LabelAnchor& label,
                      std::vector<std::uint64_t>& ids) {
  PolylineWork work;
  work.points = geometry.points;
  work.handles = polyline_handles(geometry);
  const std::vector<Vec2>& unedited = geometry.points;
  place_polyline_ends(scope, geometry, unedited, work);
  apply_polyline_preview(scope, geometry, work, label);

  core::PolylineGeometry shown = geometry;
  // If no end was placed and nothing is previewed, the stored points and handles are drawn as they
  // are.
  if (work.placed || work.previewed) {
    // Must happen before the points are moved into shown, which leaves work without them.
    if (work.placed && geometry.orthogonal) orthogonalize_steps(work);
    shown.points = std::move(work.points);
    shown.handles = std::move(work.handles);
  }
  polyline_label_anchor(scope, shown, label);
  // The builder returns positions in the store. They are turned into ids at once, because cutting
  // gaps later removes segments and finds them by id.
  for (const std::size_t index : build_polyline_segments(scope.store, polyline_to_world(shown, scope.transform(),
                                                                                         scope.pivot()))) {
    if (index < scope.store.segments.size()) ids.push_back(scope.store.segments[index].id);
  }
}

// ---- Label and gaps ----

struct GapPlacement {
  Vec2 center;
  float rotation = 0.0f;
};

bool differs(float a, float b) { return std::abs(a - b) > gap_change_tolerance; }

// The transform's extra field is not compared, so a difference there alone does not count as a
// change.
bool same_transform(const core::Transform& a, const core::Transform& b) {
  return !differs(a.position.x, b.position.x) && !differs(a.position.y, b.position.y) &&
         !differs(a.scale.x, b.scale.x) && !differs(a.scale.y, b.scale.y) && !differs(a.rotation, b.rotation);
}

std::optional<core::Transform> label_world_transform(const RebuildScope& scope, core::Entity label) {
  if (scope.interaction) {
    if (auto shown = core::world_transform(*scope.interaction, scope.world, label)) return shown;
  }
  return core::resolve_world_transform(scope.world, label);
}

// Finds the gap's centre and rotation in board space. With a label and an anchor, the label is
// moved to the anchor and its box gives the centre; without an anchor the label's shown place is
// used, and without a label the anchor itself. If there is neither, the centre stays at the
// origin.
GapPlacement place_label(const RebuildScope& scope, const LabelAnchor& label) {
  const LineGap& gap = *scope.gap;
  const core::Entity entity = scope.input.entity;
  // A gap whose label is the connector itself has no separate label entity; neither has one whose
  // label no longer exists.
  const bool has_label = gap.label != entity && scope.world.world.contains(gap.label);
  const auto composed_with = scope.transform() ? scope.transform() : core::resolve_world_transform(scope.world, entity);
  Vec2 center_of_box;
  if (const auto box = scope.world.get<core::BoundingBox>(entity)) center_of_box = (box->min + box->max) * 0.5f;

  // Dereferences the anchor, so it may be called only after testing that there is one.
  const auto world_anchor = [&]() {
    if (label.anchor_in_world || !scope.transform()) return *label.anchor;
    return apply_transform_to_point(*label.anchor, scope.pivot(), *scope.transform());
  };
  GapPlacement placement{{}, label.tangent_angle.value_or(gap.angle)};
  if (has_label && label.anchor) {
    Vec2 p = *label.anchor;
    // From here on p is in the connector's own space, whichever space the anchor came in; both
    // transforms below are built from it.
    if (label.anchor_in_world && scope.transform()) p = world_to_local_point(p, scope.pivot(), *scope.transform());
    core::Transform own;
    if (const auto stored = scope.world.get<core::Transform>(gap.label)) own = *stored;
    const float rotation = label.tangent_angle.value_or(own.rotation);
    // This is the label in board space, used for the gap. The transform called shown further down
    // is relative to the connector and is what the override stores.
    core::Transform composed{p, own.scale, rotation, 0.0f};
    if (composed_with) {
      composed.position = apply_transform_to_point(p, center_of_box, *composed_with);
      composed.scale = scaled(own.scale, composed_with->scale);
      composed.rotation = rotation + composed_with->rotation;
    }
    const core::Transform shown{p, own.scale, rotation, own.extra};
    // Only a preview moves the label off its stored place: an override set without one would stay in the
    // interaction state and make every later frame treat the board as mid-drag. A label that has an
    // override keeps following, so that it never stays behind at an old preview.
    if (scope.interaction) {
      const bool overridden = scope.interaction->transform_overrides.contains(gap.label);
      const bool previewing = scope.preview || !scope.interaction->transform_overrides.empty();
      if (overridden || (previewing && !same_transform(shown, own))) {
        scope.interaction->set_transform_override(gap.label, shown);
      }
    }
    if (const auto box = scope.world.get<core::BoundingBox>(gap.label)) {
      // The gap is centred on the label's transformed box and not on the anchor, so a box that is
      // not symmetric about its origin still lies within its gap.
      placement.center = core::rect_center(core::transformed_aabb(*box, composed));
      placement.rotation = composed.rotation;
      return placement;
    }
    placement.center = world_anchor();
    return placement;
  }
  if (has_label) {
    // The branch above returns whenever there is an anchor, so here the label's own shown
    // transform decides.
    if (const auto shown = label_world_transform(scope, gap.label)) {
      if (const auto box = scope.world.get<core::BoundingBox>(gap.label)) {
        placement.center = core::rect_center(core::transformed_aabb(*box, *shown));
        placement.rotation = shown->rotation;
        return placement;
      }
      if (!label.anchor) {
        placement.center = shown->position;
        return placement;
      }
    }
  }
  if (label.anchor) placement.center = world_anchor();
  return placement;
}

// Each segment of the connector gets the same gap, since the gap may reach over a corner into the
// next segment. Requires that the scope has a gap.
void update_gaps(const RebuildScope& scope, const LabelAnchor& label, std::span<const std::uint64_t> ids) {
  const GapPlacement placement = place_label(scope, label);
  const std::array<float, 4> gap{placement.center.x, placement.center.y, scope.gap->half_width,
                                 scope.gap->half_height};
  ConnectorGpuStore& store = scope.store;
  for (const std::uint64_t id : ids) {
    const auto index = store.segment_index(id);
    if (!index || *index >= store.segments.size()) continue;
    StrokeSegment& segment = store.segments[*index];
    // Each segment found is marked for upload even if its gap stays the same; the comparison below
    // only decides whether the values are overwritten.
    segment.dirty = true;
    store.structure_changed = true;
    store.pending.push_back(static_cast<std::uint32_t>(*index));
    bool changed = differs(segment.gap_rotation, placement.rotation);
    for (std::size_t k = 0; k < gap.size(); ++k) changed = changed || differs(segment.gap[k], gap[k]);
    if (changed) {
      segment.gap = gap;
      segment.gap_rotation = placement.rotation;
    }
  }
}

// Fractions along a segment: 0 is its first point and 1 its last.
struct Interval {
  float from = 0.0f;
  float to = 0.0f;
};

// Clips the segment against the four edges of the gap box in turn, narrowing the range from enter
// to exit. A segment from (0, 0) to (100, 0) and an unrotated box centred at x = 50 with half
// width 10 give 0.4 to 0.6.
std::optional<Interval> gap_interval(Vec2 a, Vec2 dir, const GapBox& box) {
  const float s = std::abs(std::sin(box.angle));
  const float c = std::abs(std::cos(box.angle));
  // Half the size of the upright box around the rotated one. With half width 40, half height 10
  // and a quarter turn, it is 10 wide and 40 high.
  const float ex = s * box.half_height + c * box.half_width;
  const float ey = c * box.half_height + s * box.half_width;
  float enter = 0.0f;
  float exit = 1.0f;
  if (!clip_param_update(exit, enter, -dir.x, a.x - (box.center_x - ex))) return std::nullopt;
  if (!clip_param_update(exit, enter, dir.x, (box.center_x + ex) - a.x)) return std::nullopt;
  if (!clip_param_update(exit, enter, -dir.y, a.y - (box.center_y - ey))) return std::nullopt;
  if (!clip_param_update(exit, enter, dir.y, (box.center_y + ey) - a.y)) return std::nullopt;
  // Written as a negated comparison so that values that are not numbers also count as no gap.
  if (!(enter <= exit)) return std::nullopt;
  enter = std::clamp(enter, 0.0f, 1.0f);
  exit = std::clamp(exit, 0.0f, 1.0f);
  if (!(exit - enter > interval_tolerance)) return std::nullopt;
  return Interval{enter, exit};
}

// A piece keeps an arrow only if it still touches that end of the segment. With both arrows set, a
// piece from 0 to 0.4 keeps 2, the start, and one from 0.6 to 1 keeps 1, the end.
std::uint32_t piece_arrows(std::uint32_t arrows, const Interval& piece) {
  const bool reaches_end = piece.to >= interval_end;
  const bool reaches_start = piece.from <= interval_tolerance;
  std::uint32_t out = 0;
  if ((arrows & 1u) != 0 && reaches_end) out |= 1u;
  if ((arrows & 2u) != 0 && reaches_start) out |= 2u;
  return out;
}

void cut_gap_list(const RebuildScope& scope, const LineGapList& list, std::vector<std::uint64_t>& ids) {
  ConnectorGpuStore& store = scope.store;
  std::vector<std::uint64_t> kept;
  kept.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    const auto index = store.segment_index(id);
    if (!index || *index >= store.segments.size()) continue;
    const StrokeSegment& segment = store.segments[*index];
    // Curves pass through whole; the list of gaps cuts straight segments only.
    if (segment.kind != SegmentKind::Straight) {
      kept.push_back(id);
      continue;
    }
    auto pieces = cut_gap_pieces(segment, list.gaps);
    if (!pieces) {
      kept.push_back(id);
      continue;
    }
    // The pieces are complete copies by now, and the reference to the old segment must not be used
    // after this. An empty list of pieces means the gaps cover it entirely, so it disappears
    // without a replacement.
    store.remove_segment(id);
    for (StrokeSegment& piece : *pieces) push_and_record(store, std::move(piece), kept);
  }
  ids = std::move(kept);
}

}  // namespace

// No value means the segment is left as it is; an empty list means nothing of it remains visible.
// Callers must keep the two apart.
std::optional<std::vector<StrokeSegment>> cut_gap_pieces(const StrokeSegment& segment, std::span<const GapBox> gaps) {
  const Vec2 a = segment.p0;
  const Vec2 dir = segment.p3 - segment.p0;
  std::vector<Interval> cuts;
  for (const GapBox& box : gaps) {
    if (const auto cut = gap_interval(a, dir, box)) cuts.push_back(*cut);
  }
  if (cuts.empty()) return std::nullopt;
  std::ranges::sort(cuts, [](const Interval& l, const Interval& r) {
    // A total order even over values that are not numbers, which std::ranges::sort needs to stay
    // well defined.
    return std::strong_order(l.from, r.from) == std::strong_ordering::less;
  });
  std::vector<Interval> merged;
  for (const Interval& cut : cuts) {
    // Overlapping or touching cuts become one: 0.2 to 0.5 and 0.4 to 0.6 give 0.2 to 0.6. The
    // maximum matters when a later cut lies entirely inside an earlier one.
    if (!merged.empty() && cut.from <= merged.back().to + interval_tolerance) {
      merged.back().to = std::max(merged.back().to, cut.to);
    } else {
      merged.push_back(cut);
    }
  }
  std::vector<Interval> visible;
  // The end of the covered part so far. A single cut from 0.4 to 0.6 leaves 0 to 0.4 before it
  // and, after the loop, 0.6 to 1.
  float v = 0.0f;
  for (const Interval& cut : merged) {
    if (cut.from > v + interval_tolerance) visible.push_back({v, std::min(cut.from, 1.0f)});
    v = std::max(v, cut.to);
    if (v >= 1.0f) break;
  }
  if (v < interval_end) visible.push_back({v, 1.0f});
  // One stretch that still spans the segment to within the tolerance counts as uncut, so the
  // segment is not replaced by a copy of itself.
  if (visible.size() == 1 && visible[0].from <= interval_tolerance && visible[0].to >= 1.0f - interval_tolerance) {
    return std::nullopt;
  }
  // Turns a piece's starting fraction into a distance for the pattern: on a segment 200 long, a
  // piece starting at 0.6 has its pattern offset raised by 120.
  const float length_of_dir = length(dir);
  std::vector<StrokeSegment> pieces;
  for (const Interval& piece : visible) {
    if (!(piece.to - piece.from > interval_tolerance)) continue;
    StrokeSegment out = straight_segment(a + dir * piece.from, a + dir * piece.to, segment.color, segment.thickness);
    out.group = segment.group;
    out.pattern = segment.pattern;
    out.pattern_spacing = segment.pattern_spacing;
    out.arrow_style = segment.arrow_style;
    out.gap = segment.gap;
    out.gap_rotation = segment.gap_rotation;
    out.round_caps = segment.round_caps;
    out.end_caps = segment.end_caps;
    // The dashes run on across the gap.
    out.pattern_offset = length_of_dir * piece.from + segment.pattern_offset;
    out.arrow_mode = piece_arrows(segment.arrow_mode, piece);
    pieces.push_back(std::move(out));
  }
  return pieces;
}

namespace {

RebuildScope make_scope(const core::WorldContext& world, core::InteractionState* interaction,
                        const ConnectorRebuildInput& input, ConnectorGpuStore& store) {
  RebuildScope scope{world, interaction, input, store, std::nullopt, std::nullopt, std::nullopt, false};
  if (const auto binding = world.get<LineBinding>(input.entity)) scope.binding = *binding;
  if (const auto gap = world.get<LineGap>(input.entity)) scope.gap = *gap;
  if (interaction) {
    // The interaction holds a preview for whichever connector is being edited; the others must be
    // drawn without it.
    if (const auto* preview = renderer::handle_edit_preview(*interaction); preview && preview->entity == input.entity) {
      scope.preview = *preview;
    }
    if (scope.binding) {
      const double started = steady_ms(utils::system_clock());
      // The checks run in order and stop at the first that applies. They need a binding, so an
      // unbound connector is not rigid.
      scope.rigid = connector_move_with_targets_delta(world, *interaction, input.entity, *scope.binding) ||
                    shared_leader_delta(world, *interaction, input.entity, *scope.binding) ||
                    coincident_endpoint(world, *interaction, *scope.binding);
      prepare_timers().resolve_ms += steady_ms(utils::system_clock()) - started;
    }
  }
  return scope;
}

}  // namespace

// Gives the selection handles the path as edited, through the same placement and preview steps as
// rebuild_polyline but without pushing any segment. An input without a polyline gives an empty
// result.
EditedPolyline edited_polyline_for_handles(const core::WorldContext& world, core::InteractionState* interaction,
                                           const ConnectorRebuildInput& input, ConnectorGpuStore& store) {
  EditedPolyline out;
  if (!input.polyline) return out;
  const core::PolylineGeometry& geometry = *input.polyline;
  RebuildScope scope = make_scope(world, interaction, input, store);
  // Must be set before the ends are placed, since refit_elbow reads it there.
  scope.for_handles = true;
  PolylineWork work;
  work.points = geometry.points;
  work.handles = polyline_handles(geometry);
  place_polyline_ends(scope, geometry, geometry.points, work);
  if (scope.preview) {
    const ConnectorHandle handle = decode_handle_id(scope.preview->handle_id);
    out.preview = handle;
    // Comparing the counts afterwards shows whether the preview really inserted a point; a stale
    // index inserts none.
    const std::size_t before = work.points.size();
    LabelAnchor unused;
    if (handle.kind != ConnectorHandleKind::Label && handle.kind != ConnectorHandleKind::Bend) {
      apply_polyline_preview(scope, geometry, work, unused);
    }
    if (handle.kind == ConnectorHandleKind::SegmentMiddle && !geometry.orthogonal && work.points.size() > before) {
      // A new point goes right after the start of its segment: dragging the middle of segment 2
      // makes it point 3.
      out.inserted = std::size_t{handle.index} + 1;
    }
  }
  // Repeated outside the preview because placing the ends can also move points that the smoothing
  // depends on.
  if (geometry.auto_smooth) work.handles = auto_smooth_handles(work.points);
  out.points = std::move(work.points);
  out.handles = std::move(work.handles);
  return out;
}

void append_connector_segments(const core::WorldContext& world, core::InteractionState* interaction,
                               const ConnectorRebuildInput& input, ConnectorGpuStore& store,
                               std::vector<std::uint64_t>& ids) {
  RebuildScope scope = make_scope(world, interaction, input, store);

  // Marks where this connector's ids begin, so that ids already in the list are neither given its
  // gap nor cut.
  const std::size_t first = ids.size();
  LabelAnchor label;
  if (input.line) rebuild_line(scope, *input.line, label, ids);
  if (input.polyline) rebuild_polyline(scope, *input.polyline, label, ids);

  std::vector<std::uint64_t> own(ids.begin() + static_cast<std::ptrdiff_t>(first), ids.end());
  // With no segments of its own the connector needs no gap, and its label is not moved either.
  if (own.empty()) return;
  if (scope.gap) update_gaps(scope, label, own);
  std::optional<LineGapList> gaps;
  if (const auto list = world.get<LineGapList>(input.entity)) gaps = *list;
  if (gaps && !gaps->gaps.empty()) {
    cut_gap_list(scope, *gaps, own);
    // Drops only this connector's ids and appends the ones left after cutting; the cut segments
    // are no longer in the store.
    ids.resize(first);
    ids.insert(ids.end(), own.begin(), own.end());
  }
}

std::vector<std::uint64_t> rebuild_connector_segments(const core::WorldContext& world,
                                                      core::InteractionState* interaction,
                                                      const ConnectorRebuildInput& input, ConnectorGpuStore& store) {
  std::vector<std::uint64_t> ids;
  append_connector_segments(world, interaction, input, store, ids);
  return ids;
}

}  // namespace quillmere::plugins::line_element
