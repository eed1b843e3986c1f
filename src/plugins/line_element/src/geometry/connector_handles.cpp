/*
 * Applies the drag of a path point and then drops inner points that no longer shape the path; it
 * also packs a connector handle into one 32-bit id and back. The polyline and plain-path entry
 * points share move_point, followed by simplify_points with either the orthogonal or the free
 * test. The first and last points are never removed. Other points can be, so an index taken before
 * an edit may name a different point after it.
 */
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"

#include <algorithm>
#include <cmath>

#include "vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// The squared limits stand for distances of 5 (orthogonal) and 2 (free), while the run width is
// compared with plain coordinate differences.
constexpr float orthogonal_merge_squared = 25.0f;
constexpr float orthogonal_run_width = 5.0f;
constexpr float free_merge_squared = 4.0f;
constexpr float free_chord_squared = 4.0f;
// cos 8°: a path turning by less than this at a point runs on nearly straight through it.
constexpr float free_straight_cosine = 0.99026805f;

float point_gap_squared(Vec2 a, Vec2 b) { return length_squared(a - b); }

// The corner of an inner point whose two segments both run along the axes, chosen by the target.
Vec2 orthogonal_corner(Vec2 previous, Vec2 next, Vec2 target) {
  // Only these two corners keep both segments on the axes. With previous (0, 0), next (10, 20) and
  // target (9, 1), the squared distances are 2 to (10, 0) and 442 to (0, 20), so (10, 0) is taken;
  // a tie goes to vertical_first.
  const Vec2 vertical_first{previous.x, next.y};
  const Vec2 horizontal_first{next.x, previous.y};
  return point_gap_squared(target, horizontal_first) < point_gap_squared(target, vertical_first) ? horizontal_first
                                                                                                : vertical_first;
}

// An end point follows the target while its segment keeps its direction: the neighbour takes the sideways
// part of the move.
void move_orthogonal_end(std::vector<Vec2>& points, std::size_t index, std::size_t neighbour, Vec2 target) {
  const Vec2 u = normalized_or_zero(points[index] - points[neighbour]);
  // The two points coincide, so there is no direction to keep and neither moves.
  if (u.x == 0.0f && u.y == 0.0f) return;
  const Vec2 delta = target - points[index];
  const float along = dot(delta, u);
  // The signed sideways part of the move. For an end at (10, 0), neighbour (0, 0) and target (13,
  // 4), along is 3 and across is 4: the end reaches (13, 4) and the neighbour (0, 4), so the
  // segment stays horizontal.
  const float across = u.x * delta.y - u.y * delta.x;
  const Vec2 side{-u.y * across, u.x * across};
  points[index] = points[index] + u * along + side;
  points[neighbour] = points[neighbour] + side;
}

// A free path, or a lone point, puts the point right on the target. On an orthogonal path an inner
// point lands on a corner set by its neighbours, so it can end up away from the target.
void move_point(std::vector<Vec2>& points, std::size_t index, Vec2 target, bool orthogonal) {
  const std::size_t n = points.size();
  if (index >= n) return;
  if (!orthogonal || n < 2) {
    points[index] = target;
    return;
  }
  if (index == 0) {
    move_orthogonal_end(points, 0, 1, target);
  } else if (index == n - 1) {
    move_orthogonal_end(points, n - 1, n - 2, target);
  } else {
    points[index] = orthogonal_corner(points[index - 1], points[index + 1], target);
  }
}

// An inner point goes when it almost touches a neighbour or when both its segments run along the
// same axis: (0, 0), (3, 40), (1, 90) differ in x by 3 and 2, so the middle point is dropped.
bool orthogonal_redundant(Vec2 p, Vec2 c, Vec2 n) {
  if (point_gap_squared(c, p) <= orthogonal_merge_squared || point_gap_squared(n, c) <= orthogonal_merge_squared) {
    return true;
  }
  const bool vertical_run = std::abs(p.x - c.x) <= orthogonal_run_width && std::abs(c.x - n.x) <= orthogonal_run_width;
  const bool horizontal_run =
      std::abs(p.y - c.y) <= orthogonal_run_width && std::abs(c.y - n.y) <= orthogonal_run_width;
  return vertical_run || horizontal_run;
}

float squared_distance_to_segment(Vec2 c, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = length_squared(ab);
  // Clamping measures to the nearer end when the foot falls outside the segment; a segment of zero
  // length is measured from `a`.
  const float s = len2 > 0.0f ? std::clamp(dot(c - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return point_gap_squared(c, a + ab * s);
}

bool free_redundant(Vec2 p, Vec2 c, Vec2 n) {
  if (point_gap_squared(n, p) <= free_merge_squared || point_gap_squared(c, p) <= free_merge_squared ||
      point_gap_squared(n, c) <= free_merge_squared) {
    return true;
  }
  // Closeness alone is not enough, since a small sharp kink is also close to its chord. Between
  // (0, 0) and (100, 0), the point (50, 1) turns the path by about 2.3° and goes; between (0, 0)
  // and (10, 0), the point (5, 1.5) turns it by about 33° and stays.
  return squared_distance_to_segment(c, p, n) <= free_chord_squared &&
         dot(normalized_or_zero(c - p), normalized_or_zero(n - c)) >= free_straight_cosine;
}

// Passes over the inner points until one removes nothing; after a removal the point before the gap is
// looked at again, since its neighbour changed.
template <typename Redundant>
void simplify_points(std::vector<Vec2>& points, Redundant&& redundant) {
  bool removed = true;
  // Each further pass needs a removal in the one before, so the loop ends.
  while (removed && points.size() >= 3) {
    removed = false;
    std::size_t c = 1;
    while (c + 1 < points.size()) {
      if (redundant(points[c - 1], points[c], points[c + 1])) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(c));
        // c is at least 1 here, so the subtraction cannot wrap, and the lower bound keeps the
        // first point from being tested.
        c = std::max<std::size_t>(c - 1, 1);
        removed = true;
      } else {
        ++c;
      }
    }
  }
}

}  // namespace

// The round trip through decode_handle_id needs a segment index without the segment bit, and a
// point index that does not reach that bit once the base is added.
std::uint32_t encode_handle_id(ConnectorHandle handle) {
  switch (handle.kind) {
    case ConnectorHandleKind::Start: return handle_id_start;
    case ConnectorHandleKind::End: return handle_id_end;
    case ConnectorHandleKind::Bend: return handle_id_bend;
    case ConnectorHandleKind::Label: return handle_id_label;
    case ConnectorHandleKind::Point: return handle.index + handle_id_point_base;
    case ConnectorHandleKind::SegmentMiddle: return handle.index | handle_id_segment_bit;
  }
  return handle_id_start;
}

ConnectorHandle decode_handle_id(std::uint32_t id) {
  // The reserved ids must be matched first, since the tests below would read them as a segment or
  // a point.
  switch (id) {
    case handle_id_start: return ConnectorHandle::start();
    case handle_id_end: return ConnectorHandle::end();
    case handle_id_bend: return ConnectorHandle::bend();
    case handle_id_label: return ConnectorHandle::label();
    default: break;
  }
  if ((id & handle_id_segment_bit) != 0) return ConnectorHandle::segment_middle(id & ~handle_id_segment_bit);
  return ConnectorHandle::point(id - handle_id_point_base);
}

void move_polyline_point(core::PolylineGeometry& polyline, std::size_t index, Vec2 target) {
  if (index >= polyline.points.size()) return;
  move_point(polyline.points, index, target, polyline.orthogonal);
  tidy_polyline_after_edit(polyline);
}

// `simplify` matters only to free paths; an orthogonal one is simplified after every move.
void move_path_point(std::vector<Vec2>& points, std::size_t index, Vec2 target, bool orthogonal, bool simplify) {
  if (index >= points.size()) return;
  move_point(points, index, target, orthogonal);
  if (orthogonal) {
    simplify_orthogonal_points(points);
  } else if (simplify) {
    simplify_free_points(points);
  }
}

void tidy_polyline_after_edit(core::PolylineGeometry& polyline) {
  if (polyline.points.size() < 3) return;
  // Worked out before points are removed, because it decides both whether a free path may lose
  // points and whether the handle list may be cut.
  const bool plain_handles = !polyline.handles || handles_all_empty(*polyline.handles);
  if (polyline.orthogonal) {
    // On a free path, auto_smooth or a single set handle keeps every point.
    simplify_orthogonal_points(polyline.points);
  } else if (plain_handles && !polyline.auto_smooth) {
    simplify_free_points(polyline.points);
  }
  // One handle per point is restored; as all entries are empty, it does not matter which are cut
  // off.
  if (polyline.handles && plain_handles) polyline.handles->resize(polyline.points.size());
}

void simplify_orthogonal_points(std::vector<Vec2>& points) { simplify_points(points, orthogonal_redundant); }

void simplify_free_points(std::vector<Vec2>& points) { simplify_points(points, free_redundant); }

// True for an empty list as well.
bool handles_all_empty(std::span<const core::PolylineHandle> handles) {
  return std::ranges::none_of(handles, [](const core::PolylineHandle& h) { return h.in || h.out; });
}

}  // namespace quillmere::plugins::line_element
