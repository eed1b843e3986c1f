/*
 * Shapes connector paths into right-angled routes, mostly by converting the sides with elbow_side
 * and handing the work to line_element; only corner insertion is worked out here. The route choice
 * squares the current points, prunes them and, unless the shape is kept, finishes them against
 * obstacles. A router's path gets its corners before finishing, and the winner's ends are attached
 * last. No state is kept between calls.
 */
#include "quillmere/plugins/line/system/route_shaping.hpp"

#include <cmath>

#include "quillmere/plugins/line_element/geometry/elbow_router.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::choice_tolerances;
using line_element::elbow_side;

// A run may lean by up to this much and still count as straight; leaning_run_slack in
// measures_floor allows for it, so the two belong together.
constexpr float align_tolerance = 0.5f;

}  // namespace

RoutePath orthogonalize_route(std::span<const Vec2> path, OptionalSide start_side, OptionalSide end_side) {
  return line_element::orthogonalize_elbow(path, elbow_side(start_side), elbow_side(end_side), choice_tolerances);
}

RoutePath simplify_route(std::span<const Vec2> path, bool keep_first, bool keep_last) {
  return line_element::prune_elbow(path, keep_first, keep_last, choice_tolerances);
}

void rebuild_end_stubs(RoutePath& path, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                       OptionalSide end_side, const std::optional<core::Transform>& end_target) {
  line_element::rebuild_choice_stubs(path, elbow_side(start_side), start_target, elbow_side(end_side), end_target);
}

void finish_elbow_route(RoutePath& path, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                        OptionalSide end_side, const std::optional<core::Transform>& end_target,
                        std::span<const core::Rect> obstacles) {
  line_element::route_choice(path, elbow_side(start_side), start_target, elbow_side(end_side), end_target, obstacles);
}

void insert_route_corners(RoutePath& path) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    // Copies, because the insert below may reallocate the path.
    const Vec2 a = path[i];
    const Vec2 b = path[i + 1];
    if (std::abs(a.x - b.x) > align_tolerance && std::abs(a.y - b.y) > align_tolerance) {
      // The corner goes along x first: (0,0) to (10,20) gains (10,0) between them.
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(i + 1), Vec2{b.x, a.y});
      // Steps over the new corner, whose run to b is exactly vertical.
      ++i;
    }
  }
}

void attach_route_ends(RoutePath& path, std::optional<Vec2> start, std::optional<Vec2> end, OptionalSide start_side,
                       OptionalSide end_side) {
  line_element::attach_elbow_ends(path, start, end, align_tolerance);
  drop_collinear_points(path);
  // With no obstacles passed, end steps are straightened without regard to what the moved run may
  // cross.
  remove_end_jogs(path, start_side, end_side, {});
}

void drop_collinear_points(RoutePath& path) { line_element::drop_elbow_collinear(path, choice_tolerances); }

void remove_end_jogs(RoutePath& path, OptionalSide start_side, OptionalSide end_side,
                     std::span<const core::Rect> obstacles) {
  line_element::straighten_end_steps(path, elbow_side(start_side), elbow_side(end_side), obstacles, choice_tolerances);
}

std::size_t count_rect_hits(std::span<const Vec2> path, std::span<const core::Rect> obstacles) {
  return line_element::count_elbow_hits(path, obstacles);
}

bool rects_overlap(const core::Rect& a, const core::Rect& b) { return core::rects_intersect(a, b); }

}  // namespace quillmere::plugins::line
