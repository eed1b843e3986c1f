/*
 * Works out where a connector's label would sit while one of the connector's handles is being
 * dragged, leaving the stored geometry untouched. drag_preview_transforms reads the label and its
 * position from LineGap, brings the pointer into the connector's local frame and passes both to
 * line_anchor or polyline_anchor. Those apply the edit to copied values and return the point at
 * the label's position on the resulting path. An empty optional along the way becomes an empty
 * list, so no label follows the drag.
 */
#include "quillmere/plugins/line_element/geometry/handle_drag_preview.hpp"

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "geometry/connector_path.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;
using Handles = std::optional<std::vector<core::PolylineHandle>>;

Vec2 at(const std::vector<Vec2>& points, const Handles& handles, float t) {
  return ConnectorPath::of_points(points, handles).point_at(t);
}

// Dragging the label itself ignores `m` and slides to the position on the line nearest the
// pointer; the other handles keep `m` and change the shape under it.
std::optional<Vec2> line_anchor(const core::LineGeometry& line, ConnectorHandle handle, Vec2 l, float m) {
  const auto cubic = line_cubic(line);
  switch (handle.kind) {
    case ConnectorHandleKind::Label:
      return line_point_at_position(line, nearest_position_t(line, l));
    case ConnectorHandleKind::Start:
    case ConnectorHandleKind::End: {
      const Vec2 start = handle.kind == ConnectorHandleKind::Start ? l : line.start;
      const Vec2 end = handle.kind == ConnectorHandleKind::End ? l : line.end;
      // The control points stay where they are while one end moves. For a straight line from (0,
      // 0) whose end is dragged to (20, 0), `m` = 0.25 gives (5, 0).
      if (cubic) return cubic_point_at_fraction(start, cubic->c1, cubic->c2, end, m);
      // Unclamped, as the stored line's own positions are.
      return start + (end - start) * m;
    }
    case ConnectorHandleKind::Bend: {
      // A bent line is measured as a three-point path through the pointer, with two straight
      // pieces or, for a curve, the handles of two cubic halves.
      const std::vector<Vec2> bent{line.start, l, line.end};
      if (!cubic) return at(bent, std::nullopt, m);
      return at(bent, bent_cubic_handles(bent_cubic_halves(*cubic, l)), m);
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::size_t> moved_point(ConnectorHandle handle, std::size_t n) {
  // Without this, `n - 1` below would wrap round for an empty list.
  if (n == 0) return std::nullopt;
  switch (handle.kind) {
    case ConnectorHandleKind::Start:
      return 0;
    case ConnectorHandleKind::End:
      return n - 1;
    default:
      if (handle.index >= n) return std::nullopt;
      return handle.index;
  }
}

// The handles an edited point list is drawn with: recomputed for a smoothed polyline, else the stored ones.
Handles edited_handles(const core::PolylineGeometry& polyline, const std::vector<Vec2>& points) {
  if (polyline.auto_smooth) return auto_smooth_handles(points);
  return polyline.handles;
}

std::optional<Vec2> polyline_anchor(const core::PolylineGeometry& polyline, ConnectorHandle handle, Vec2 l, float m) {
  std::vector<Vec2> points = polyline.points;
  const std::size_t n = points.size();
  const bool simplify =
      !polyline.auto_smooth && (!polyline.handles || handles_all_empty(*polyline.handles));
  switch (handle.kind) {
    case ConnectorHandleKind::Label: {
      const ConnectorPath path = ConnectorPath::of_polyline(polyline);
      return path.point_at(path.nearest_position(l));
    }
    case ConnectorHandleKind::Start:
    case ConnectorHandleKind::End:
    case ConnectorHandleKind::Point:
      // An index outside the list leaves the points as stored, so the label is then placed on the
      // unedited path.
      if (const auto index = moved_point(handle, n)) move_path_point(points, *index, l, polyline.orthogonal, simplify);
      return at(points, edited_handles(polyline, points), m);
    case ConnectorHandleKind::SegmentMiddle: {
      const std::size_t i = handle.index;
      // `i + 1 < n` also guarantees at least two points, so `n - 2` below can't wrap round.
      if (polyline.orthogonal && i + 1 < n) {
        const Vec2 v = sideways_offset(points[i], points[i + 1], l);
        if (i != 0 && i != n - 2) {
          // An inner segment moves as a whole: both its ends shift by the same offset, and the
          // neighbouring segments stretch or shrink to meet it.
          points[i] = points[i] + v;
          points[i + 1] = points[i + 1] + v;
          simplify_orthogonal_points(points);
          return at(points, edited_handles(polyline, points), m);
        }
        // The first and last segments touch an end of the connector, and the plain shift above
        // would drag that end along.
        jog_elbow_end_segment(points, i, v);
        simplify_orthogonal_points(points);
        return at(points, std::nullopt, m);
      }
      // The segment is split at the pointer: with points A, B, C and i = 1 the list becomes A, B,
      // l, C.
      if (i < n) points.insert(points.begin() + static_cast<std::ptrdiff_t>(i + 1), l);
      // Stored handles pair with points by index and no longer match after the insertion, so a
      // polyline that isn't smoothed is previewed with straight segments.
      const Handles handles = polyline.auto_smooth ? Handles(auto_smooth_handles(points)) : std::nullopt;
      return at(points, handles, m);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<core::HandleFollower> drag_preview_transforms(const core::WorldContext& world, core::Entity entity,
                                                          std::uint32_t handle_id, Vec2 point) {
  core::Entity label;
  float m = 0.0f;
  {
    const auto gap = world.get<LineGap>(entity);
    if (!gap || gap->label == core::Entity{} || gap->label == entity) return {};
    label = gap->label;
    m = gap->t;
  }
  // The gap can name a label that the world no longer contains.
  if (!world.world.contains(label)) return {};
  const ConnectorHandle handle = decode_handle_id(handle_id);
  core::Transform own;
  if (const auto stored = world.get<core::Transform>(entity)) own = *stored;
  Vec2 pivot;
  if (const auto box = world.get<core::BoundingBox>(entity)) {
    pivot = core::rect_center(core::Rect{box->min.x, box->min.y, box->max.x, box->max.y});
  }
  const Vec2 l = world_to_local_point(point, pivot, own);

  std::optional<Vec2> anchor;
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    anchor = line_anchor(*line, handle, l, m);
  } else if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    anchor = polyline_anchor(*polyline, handle, l, m);
  }
  // Empty when the entity has neither geometry or the handle kind doesn't apply to it. The anchor
  // goes out in the connector's local frame; it isn't mapped back to world coordinates.
  if (!anchor) return {};
  // The preview shows the label level, whatever its stored rotation.
  return {core::HandleFollower{label, core::Transform{*anchor, {1.0f, 1.0f}, 0.0f, 0.0f}}};
}

}  // namespace quillmere::plugins::line_element
