#include "quillmere/plugins/line/system/route_shaping.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/end_geometry.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::BindingSide;
using line_element::SegmentAxisKind;

constexpr float align_tolerance = 0.5f;
constexpr float repeat_squared = 0.25f;
constexpr float stub_limit = 60.0f;
constexpr float facing_stub_share = 0.45f;
constexpr float stub_min_squared = 1e-4f;
constexpr float longest_jog = 32.0f;
constexpr float length_gain = 1.0f;
// A jog removal always shortens the path or removes a bend, so this many passes are never reached by a
// sane path; they bound the work for one built of huge or non-finite numbers.
constexpr int jog_pass_limit = 256;

float squared_distance(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool face_vertically(OptionalSide s, OptionalSide e) {
  return s && e &&
         ((*s == BindingSide::Top && *e == BindingSide::Bottom) || (*s == BindingSide::Bottom && *e == BindingSide::Top));
}

bool face_horizontally(OptionalSide s, OptionalSide e) {
  return s && e &&
         ((*s == BindingSide::Right && *e == BindingSide::Left) || (*s == BindingSide::Left && *e == BindingSide::Right));
}

void drop_repeated_points(RoutePath& path) {
  RoutePath kept;
  kept.reserve(path.size());
  for (const Vec2 p : path) {
    if (kept.empty() || squared_distance(p, kept.back()) > repeat_squared) kept.push_back(p);
  }
  path = std::move(kept);
}

bool axis_aligned(Vec2 a, Vec2 b) {
  return std::abs(a.x - b.x) <= align_tolerance || std::abs(a.y - b.y) <= align_tolerance;
}

// The stub out of `from` along the side's board normal, towards `toward` when the path already heads
// that way; none when it would not move.
std::optional<Vec2> stub_point(Vec2 from, Vec2 toward, BindingSide side, const core::Transform& target, float limit) {
  const Vec2 normal = line_element::side_normal_world(side, target);
  const float along = (toward.x - from.x) * normal.x + (toward.y - from.y) * normal.y;
  const float length = along > 0.001f ? std::min(limit, along) : limit;
  const Vec2 stub = is_vertical_side(side) ? Vec2{from.x, from.y + normal.y * length}
                                           : Vec2{from.x + normal.x * length, from.y};
  if (squared_distance(stub, from) > stub_min_squared) return stub;
  return std::nullopt;
}

float sign_of(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// One straightening of the step at the start or the end of the path; none when the step does not qualify
// or straightening it gains nothing.
std::optional<RoutePath> remove_jog_at(const RoutePath& path, bool at_start, OptionalSide side,
                                       std::span<const core::Rect> obstacles) {
  const std::size_t n = path.size();
  if (n < 4) return std::nullopt;
  const std::size_t first = at_start ? 0 : n - 4;
  const Vec2 p0 = path[first];
  const Vec2 p1 = path[first + 1];
  const Vec2 p2 = path[first + 2];
  const Vec2 p3 = path[first + 3];
  const auto r1 = line_element::classify_segment_axis(p0, p1);
  const auto r2 = line_element::classify_segment_axis(p1, p2);
  const auto r3 = line_element::classify_segment_axis(p2, p3);
  if (r1.axis == SegmentAxisKind::Other || r2.axis == SegmentAxisKind::Other || r3.axis == SegmentAxisKind::Other) {
    return std::nullopt;
  }
  if (r1.axis != r3.axis || r1.sign != r3.sign || r2.axis == r1.axis || r2.length > longest_jog) return std::nullopt;
  const bool r1_vertical = r1.axis == SegmentAxisKind::Vertical;
  Vec2 corner;
  if (at_start) {
    corner = r1_vertical ? Vec2{p0.x, p3.y} : Vec2{p3.x, p0.y};
  } else {
    corner = r1_vertical ? Vec2{p3.x, p0.y} : Vec2{p0.x, p3.y};
  }
  if (side) {
    const auto touching = at_start ? line_element::classify_segment_axis(p0, corner)
                                   : line_element::classify_segment_axis(corner, p3);
    const SegmentAxisKind wanted = is_vertical_side(*side) ? SegmentAxisKind::Vertical : SegmentAxisKind::Horizontal;
    if (touching.axis != wanted) return std::nullopt;
  }
  RoutePath candidate(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(first));
  candidate.push_back(p0);
  if (squared_distance(corner, p0) > 1.0f && squared_distance(corner, p3) > 1.0f) candidate.push_back(corner);
  candidate.push_back(p3);
  candidate.insert(candidate.end(), path.begin() + static_cast<std::ptrdiff_t>(first + 4), path.end());
  drop_collinear_points(candidate);
  const bool no_more_hits = obstacles.empty() || count_rect_hits(candidate, obstacles) <= count_rect_hits(path, obstacles);
  const bool simpler = line_element::count_direction_changes(candidate) < line_element::count_direction_changes(path) ||
                       line_element::polyline_length(path) > line_element::polyline_length(candidate) + length_gain;
  if (no_more_hits && simpler) return candidate;
  return std::nullopt;
}

}  // namespace

RoutePath orthogonalize_route(std::span<const Vec2> path, OptionalSide start_side, OptionalSide end_side) {
  if (path.size() < 2) return RoutePath(path.begin(), path.end());
  const std::size_t runs = path.size() - 1;
  RoutePath result{path[0]};
  for (std::size_t i = 0; i < runs; ++i) {
    const Vec2 a = path[i];
    const Vec2 b = path[i + 1];
    const float dx = std::abs(b.x - a.x);
    const float dy = std::abs(b.y - a.y);
    bool vertical_first = dy > dx;
    if (i + 1 == runs && end_side) {
      // The run reaching the end must meet its side head on: horizontal into top and bottom last.
      vertical_first = !is_vertical_side(*end_side);
    } else if (i == 0 && start_side) {
      vertical_first = is_vertical_side(*start_side);
    }
    if (dx > align_tolerance && dy > align_tolerance) {
      const Vec2 corner = vertical_first ? Vec2{a.x, b.y} : Vec2{b.x, a.y};
      if (squared_distance(corner, a) > repeat_squared) result.push_back(corner);
    }
    result.push_back(b);
  }
  drop_repeated_points(result);
  return result;
}

RoutePath simplify_route(std::span<const Vec2> path, bool keep_first, bool keep_last) {
  RoutePath p(path.begin(), path.end());
  drop_repeated_points(p);

  bool changed = true;
  while (changed && p.size() >= 3) {
    changed = false;
    std::size_t i = 1;
    while (i + 1 < p.size()) {
      if ((keep_first && i == 1) || (keep_last && i + 2 == p.size())) {
        ++i;
        continue;
      }
      const Vec2 a = p[i - 1];
      const Vec2 b = p[i];
      const Vec2 c = p[i + 1];
      const bool redundant = std::abs(a.x - c.x) <= align_tolerance || std::abs(a.y - c.y) <= align_tolerance ||
                             (std::abs(a.x - b.x) <= align_tolerance && std::abs(b.x - c.x) <= align_tolerance) ||
                             (std::abs(a.y - b.y) <= align_tolerance && std::abs(b.y - c.y) <= align_tolerance);
      if (redundant) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        i = std::max<std::size_t>(1, i - 1);
      } else {
        ++i;
      }
    }
  }

  const std::size_t from = keep_first ? 1 : 0;
  changed = true;
  while (changed && p.size() >= 4) {
    changed = false;
    std::size_t i = from;
    // With the end kept, P[i + 3] must stay short of the last point.
    while (i + 3 < p.size() && !(keep_last && i + 3 == p.size() - 1)) {
      if (std::abs(p[i].x - p[i + 3].x) <= align_tolerance || std::abs(p[i].y - p[i + 3].y) <= align_tolerance) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i + 1), p.begin() + static_cast<std::ptrdiff_t>(i + 3));
        changed = true;
        i = std::max(from, i == 0 ? 0 : i - 1);
      } else {
        ++i;
      }
    }
  }
  return p;
}

void rebuild_end_stubs(RoutePath& path, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                       OptionalSide end_side, const std::optional<core::Transform>& end_target) {
  const std::size_t n = path.size();
  if (n < 2) return;
  float limit = stub_limit;
  if (face_vertically(start_side, end_side)) {
    limit = std::clamp(facing_stub_share * std::abs(path.back().y - path.front().y), facing_stub_min, stub_limit);
  } else if (face_horizontally(start_side, end_side)) {
    limit = std::clamp(facing_stub_share * std::abs(path.back().x - path.front().x), facing_stub_min, stub_limit);
  }
  // An axis-parallel first or last run is the old stub, which the new one replaces.
  const std::size_t k = start_side && n > 2 && axis_aligned(path[0], path[1]) ? 2 : 1;
  const std::size_t m = end_side && n > 2 && axis_aligned(path[n - 2], path[n - 1]) ? n - 2 : n - 1;

  RoutePath result{path[0]};
  if (start_side && start_target) {
    if (const auto stub = stub_point(path[0], path[k], *start_side, *start_target, limit)) result.push_back(*stub);
  }
  for (std::size_t i = k; i < m; ++i) result.push_back(path[i]);
  if (end_side && end_target) {
    if (const auto stub = stub_point(path[n - 1], path[m - 1], *end_side, *end_target, limit)) {
      result.push_back(*stub);
    }
  }
  result.push_back(path[n - 1]);
  path = std::move(result);
}

void finish_elbow_route(RoutePath& path, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                        OptionalSide end_side, const std::optional<core::Transform>& end_target,
                        std::span<const core::Rect> obstacles) {
  rebuild_end_stubs(path, start_side, start_target, end_side, end_target);
  const bool horizontal = face_horizontally(start_side, end_side);
  if (path.size() > 3 && (horizontal || face_vertically(start_side, end_side))) {
    const Vec2 u = path.front();
    const Vec2 w = path.back();
    const Vec2 p1 = path[1];
    const Vec2 q = path[path.size() - 2];
    RoutePath symmetric;
    if (horizontal) {
      const float a = u.x + sign_of(p1.x - u.x) * std::min(std::abs(p1.x - u.x), facing_stub_share * std::abs(w.x - u.x));
      const float b = w.x + sign_of(q.x - w.x) * std::min(std::abs(q.x - w.x), facing_stub_share * std::abs(u.x - w.x));
      const float mid = (a + b) / 2.0f;
      symmetric = {u, {a, p1.y}, {mid, p1.y}, {mid, q.y}, {b, q.y}, w};
    } else {
      const float a = u.y + sign_of(p1.y - u.y) * std::min(std::abs(p1.y - u.y), facing_stub_share * std::abs(w.y - u.y));
      const float b = w.y + sign_of(q.y - w.y) * std::min(std::abs(q.y - w.y), facing_stub_share * std::abs(u.y - w.y));
      const float mid = (a + b) / 2.0f;
      symmetric = {u, {p1.x, a}, {p1.x, mid}, {q.x, mid}, {q.x, b}, w};
    }
    drop_collinear_points(symmetric);
    if (count_rect_hits(path, obstacles) >= count_rect_hits(symmetric, obstacles) &&
        line_element::count_direction_changes(path) >= line_element::count_direction_changes(symmetric) &&
        line_element::polyline_length(symmetric) <= line_element::polyline_length(path) + length_gain &&
        symmetric.size() > 3) {
      path = std::move(symmetric);
      return;
    }
  }
  path = orthogonalize_route(path, start_side, end_side);
  path = simplify_route(path, start_side.has_value(), end_side.has_value());
  drop_collinear_points(path);
  remove_end_jogs(path, start_side, end_side, obstacles);
}

void insert_route_corners(RoutePath& path) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Vec2 a = path[i];
    const Vec2 b = path[i + 1];
    if (std::abs(a.x - b.x) > align_tolerance && std::abs(a.y - b.y) > align_tolerance) {
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(i + 1), Vec2{b.x, a.y});
      ++i;
    }
  }
}

void attach_route_ends(RoutePath& path, std::optional<Vec2> start, std::optional<Vec2> end, OptionalSide start_side,
                       OptionalSide end_side) {
  if (start && (path.empty() || squared_distance(path.front(), *start) > repeat_squared)) {
    path.insert(path.begin(), *start);
  }
  if (end && (path.empty() || squared_distance(path.back(), *end) > repeat_squared)) path.push_back(*end);
  RoutePath kept;
  kept.reserve(path.size());
  for (const Vec2 p : path) {
    if (kept.empty() || squared_distance(p, kept.back()) >= repeat_squared) kept.push_back(p);
  }
  path = std::move(kept);
  drop_collinear_points(path);
  remove_end_jogs(path, start_side, end_side, {});
}

void drop_collinear_points(RoutePath& path) {
  bool removed = true;
  while (removed && path.size() > 2) {
    removed = false;
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
      const Vec2 a = path[i - 1];
      const Vec2 b = path[i];
      const Vec2 c = path[i + 1];
      if ((std::abs(a.x - b.x) < 1.0f && std::abs(b.x - c.x) < 1.0f) ||
          (std::abs(a.y - b.y) < 1.0f && std::abs(b.y - c.y) < 1.0f)) {
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        break;
      }
    }
  }
}

void remove_end_jogs(RoutePath& path, OptionalSide start_side, OptionalSide end_side,
                     std::span<const core::Rect> obstacles) {
  const bool start_first = start_side && !end_side;
  for (int pass = 0; pass < jog_pass_limit; ++pass) {
    bool changed = false;
    for (const bool at_start : {start_first, !start_first}) {
      if (auto straightened = remove_jog_at(path, at_start, at_start ? start_side : end_side, obstacles)) {
        path = std::move(*straightened);
        changed = true;
      }
    }
    if (!changed) return;
  }
}

std::size_t count_rect_hits(std::span<const Vec2> path, std::span<const core::Rect> obstacles) {
  if (path.empty()) return 0;
  core::Rect bounds{path[0].x, path[0].y, path[0].x, path[0].y};
  for (const Vec2 p : path) {
    bounds.min_x = std::min(bounds.min_x, p.x);
    bounds.min_y = std::min(bounds.min_y, p.y);
    bounds.max_x = std::max(bounds.max_x, p.x);
    bounds.max_y = std::max(bounds.max_y, p.y);
  }
  std::size_t hits = 0;
  for (const core::Rect& rect : obstacles) {
    if (!line::rects_overlap(bounds, rect)) continue;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      if (line_element::segment_crosses_rect(path[i].x, path[i].y, path[i + 1].x, path[i + 1].y, rect)) {
        ++hits;
        break;
      }
    }
  }
  return hits;
}

bool rects_overlap(const core::Rect& a, const core::Rect& b) { return core::rects_intersect(a, b); }

}  // namespace quillmere::plugins::line
