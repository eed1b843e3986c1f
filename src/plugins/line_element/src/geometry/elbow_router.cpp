/*
 * Builds and tidies elbow paths, whose legs run horizontally or vertically, between two connector
 * ends that may be bound to sides of targets. There are three ways in: route_preview weighs a
 * routed path against a default one, route_choice cleans up a chosen path in place, and
 * refit_on_drag fits an existing path to moved ends. They draw on the same steps: set stubs out of
 * the bound sides, add corners where legs slant, then drop needless points. The last two also
 * straighten small steps near the ends, which works on axis-parallel legs and so has to follow the
 * corners.
 */
#include "quillmere/plugins/line_element/geometry/elbow_router.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// These codes are cast to and from BindingSide, so their numbers have to match the order of its
// enumerators.
constexpr std::uint8_t side_top = 0;
constexpr std::uint8_t side_right = 1;
constexpr std::uint8_t side_bottom = 2;
constexpr std::uint8_t side_left = 3;

// A facing end's stub reaches at most this share of the ends' distance.
constexpr float facing_stub_share = 0.45f;
// The longest middle leg of a step that straightening removes, and the length it must save.
constexpr float longest_step = 32.0f;
// route_choice uses the same amount the other way round, as the extra length it accepts for a
// symmetric path.
constexpr float length_gain = 1.0f;
// A corner of a straightened step this close (squared) to either of its ends is left out.
constexpr float step_corner_squared = 1.0f;
// A straightening always shortens the path or removes a bend, so this many passes are never reached by a
// sane path; they bound the work for one built of huge or non-finite numbers.
constexpr int step_pass_limit = 256;
// The choice's stubs: the longest, and the least between facing sides.
constexpr float choice_stub_limit = 60.0f;
// This lower bound wins over the share: facing ends 10 apart would get stubs of 4.5, and get 10
// instead.
constexpr float facing_stub_min = 10.0f;
// Compared with a squared distance, so it stands for a stub of 0.01 units.
constexpr float choice_stub_floor_squared = 1e-4f;
// The preview's stubs out of the bound sides.
constexpr float preview_stub = 48.0f;
// The refit's stubs: a projection this short does not count as heading along the normal.
constexpr float stub_projection_floor = 0.001f;
constexpr float refit_near_squared = 1e-4f;

bool vertical_side(std::uint8_t side) { return side == side_top || side == side_bottom; }
bool horizontal_side(std::uint8_t side) { return side == side_right || side == side_left; }
bool side_bound(std::uint8_t side) { return side != no_side; }

float squared_distance(Vec2 a, Vec2 b) { return length_squared(a - b); }

// Zero counts as positive, so the result is never 0 and a stub of no length still has a defined
// direction.
float sgn(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// In place: the refit runs sixteen times per connector and frame, so the path is not copied for this.
void drop_repeats(ElbowPath& path, float repeat_squared) {
  if (path.empty()) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < path.size(); ++i) {
    // The comparison is with the last kept point, not the previous input point, so a run of tiny
    // moves still leaves points behind. With a squared limit of 1, the x values 0, 0.6, 1.2 keep 0
    // and 1.2. The first point survives; the last one goes if it lies too close to the one kept
    // before it.
    if (squared_distance(path[i], path[kept - 1]) > repeat_squared) path[kept++] = path[i];
  }
  path.resize(kept);
}

// The limit of one unit is fixed here and does not follow the tolerances. Neighbours are compared
// in pairs, so a path that doubles back on the same line also counts as straight.
bool on_straight_run(Vec2 a, Vec2 b, Vec2 c) {
  return (std::abs(a.x - b.x) < 1.0f && std::abs(b.x - c.x) < 1.0f) ||
         (std::abs(a.y - b.y) < 1.0f && std::abs(b.y - c.y) < 1.0f);
}

// The stub out of `from` along the side's board normal, towards `toward` when the path already heads that
// way; none when it would not move.
std::optional<Vec2> choice_stub(Vec2 from, Vec2 toward, BindingSide side, const core::Transform& target, float limit) {
  const Vec2 normal = side_normal_world(side, target);
  const float along = (toward.x - from.x) * normal.x + (toward.y - from.y) * normal.y;
  // With a limit of 60, a path that already runs 25 along the normal gets a stub of 25, so the
  // stub does not overshoot the next point. A path heading 10 the other way gets the full 60.
  const float length = along > stub_projection_floor ? std::min(limit, along) : limit;
  // The stub moves along one axis even when the target is rotated: for a top side with a normal of
  // (0.6, 0.8) and a length of 60, y changes by 48 and x stays.
  const Vec2 stub = vertical_side(static_cast<std::uint8_t>(side)) ? Vec2{from.x, from.y + normal.y * length}
                                                                    : Vec2{from.x + normal.x * length, from.y};
  // A target turned by about a quarter leaves the normal almost nothing on the side's own axis.
  // The stub would then sit on the end itself, so there is none.
  if (squared_distance(stub, from) > choice_stub_floor_squared) return stub;
  return std::nullopt;
}

bool axis_aligned(Vec2 a, Vec2 b, float align) { return std::abs(a.x - b.x) <= align || std::abs(a.y - b.y) <= align; }

// The refit's stub: from `from` along the side's normal u (in the connector's space), as far as the path
// already runs along it, at most the stub limit, or the full limit when the path turns back or sideways.
std::optional<Vec2> refit_stub(Vec2 from, Vec2 toward, std::uint8_t side, const core::Transform& target,
                               const std::optional<core::Transform>& connector) {
  // The path's points are in the connector's space while the normal comes in board space, so it is
  // converted before the two are combined.
  const Vec2 u = world_dir_to_local(side_normal_world(static_cast<BindingSide>(side), target), connector);
  const float projection = dot(toward - from, u);
  const float stub = projection > stub_projection_floor ? std::min(projection, elbow_stub_limit) : elbow_stub_limit;
  const Vec2 point = vertical_side(side) ? Vec2{from.x, from.y + u.y * stub} : Vec2{from.x + u.x * stub, from.y};
  if (squared_distance(point, from) <= refit_near_squared) return std::nullopt;
  return point;
}

// The stretch: each leg keeps its axis and takes a share of the move in proportion to its length.
ElbowPath stretch_route(std::span<const Vec2> p, Vec2 start, Vec2 end) {
  if (p.size() <= 1) return ElbowPath(p.begin(), p.end());
  float sum_h = 0.0f, abs_h = 0.0f, sum_v = 0.0f, abs_v = 0.0f;
  int count_h = 0, count_v = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    // A leg belongs to the axis on which it is longer, a tie going to horizontal. The second pass
    // must sort legs by the same test, or the shares would not add up to the change.
    const Vec2 d = p[i + 1] - p[i];
    if (std::abs(d.x) >= std::abs(d.y)) {
      sum_h += d.x, abs_h += std::abs(d.x), ++count_h;
    } else {
      sum_v += d.y, abs_v += std::abs(d.y), ++count_v;
    }
  }
  // The part of the new span that the legs do not cover yet. Shares are taken by absolute length,
  // so legs that run back take part too: horizontal legs of 30 and -10 with a new span of 40 leave
  // a change of 20, and become 45 and -5.
  const float change_x = (end.x - start.x) - sum_h;
  const float change_y = (end.y - start.y) - sum_v;
  ElbowPath route;
  route.reserve(p.size());
  Vec2 at = start;
  route.push_back(at);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 d = p[i + 1] - p[i];
    if (std::abs(d.x) >= std::abs(d.y)) {
      // With horizontal legs of practically no length there is nothing to divide by, so the span
      // is split evenly. The count is at least 1 here, because this leg was counted in the first
      // pass.
      at.x += abs_h > refit_tolerances.align ? d.x + std::abs(d.x) / abs_h * change_x : (end.x - start.x) / count_h;
    } else {
      at.y += abs_v > refit_tolerances.align ? d.y + std::abs(d.y) / abs_v * change_y : (end.y - start.y) / count_v;
    }
    route.push_back(at);
  }
  // If the path has no leg on one axis, the change on that axis was not handed out and the end is
  // missed. The last point is then set directly, which can leave a slanted leg for
  // orthogonalize_elbow to break up.
  if (squared_distance(route.back(), end) > refit_near_squared) route.back() = end;
  return route;
}

// None stands for a loose end, which has no vote on where the shortcut's corner goes.
enum class StubDirection { None, Horizontal, Vertical };

// One corner joining the two ends' stubs, when it crosses neither target.
void take_shortcut(ElbowPath& q, std::uint8_t start_side, std::uint8_t end_side,
                   const std::optional<core::Rect>& start_rect, const std::optional<core::Rect>& end_rect,
                   const std::optional<core::Transform>& connector, Vec2 pivot) {
  const std::size_t k = q.size();
  if (k < 5) return;
  // i0 and ie are the points to be joined: the outer tip of the stub at a bound end, the end point
  // itself at a loose one. Everything strictly between them is replaced by the corner.
  const std::size_t i0 = side_bound(start_side) ? 1 : 0;
  const std::size_t ie = side_bound(end_side) ? k - 2 : k - 1;
  const Vec2 a = q[i0];
  const Vec2 b = q[ie];
  StubDirection start_dir = StubDirection::None;
  if (side_bound(start_side)) {
    start_dir = std::abs(a.y - q[0].y) > std::abs(a.x - q[0].x) ? StubDirection::Vertical : StubDirection::Horizontal;
  }
  StubDirection end_dir = StubDirection::None;
  if (side_bound(end_side)) {
    const Vec2 after = q[ie + 1];
    end_dir = std::abs(after.y - b.y) > std::abs(after.x - b.x) ? StubDirection::Vertical : StubDirection::Horizontal;
  }
  // votes_a backs the corner (a.x, b.y), which leaves a vertically and reaches b horizontally;
  // votes_b backs (b.x, a.y), which does the opposite. A stub votes for the corner that lets the
  // path run on in the stub's own direction.
  const int votes_a = (start_dir == StubDirection::Vertical) + (end_dir == StubDirection::Horizontal);
  const int votes_b = (start_dir == StubDirection::Horizontal) + (end_dir == StubDirection::Vertical);
  Vec2 corner;
  if (votes_b > votes_a) {
    corner = {b.x, a.y};
  } else if (votes_b < votes_a) {
    corner = {a.x, b.y};
  } else {
    // On a tie the shorter leg comes first: with b 10 to the right of a and 50 below, the path
    // goes 10 across and then 50 down.
    corner = std::abs(b.x - a.x) <= std::abs(b.y - a.y) ? Vec2{b.x, a.y} : Vec2{a.x, b.y};
  }
  ElbowPath candidate(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(i0) + 1);
  // A corner that falls on a adds no bend, and pushing it would leave a repeated point.
  if (squared_distance(corner, candidate.back()) > refit_near_squared) candidate.push_back(corner);
  candidate.insert(candidate.end(), q.begin() + static_cast<std::ptrdiff_t>(ie), q.end());
  // With the same number of points the candidate is taken without testing the rectangles. A
  // shorter one has to stay clear of both of them.
  if (candidate.size() == k || (!route_crosses_rect_world(start_rect, candidate, connector, pivot) &&
                                !route_crosses_rect_world(end_rect, candidate, connector, pivot))) {
    q = std::move(candidate);
  }
}

}  // namespace

std::uint8_t elbow_side(std::optional<BindingSide> side) {
  return side ? static_cast<std::uint8_t>(*side) : no_side;
}

// A leg that slants on both axes gets one corner, so n points become at most 2n - 1, which the
// reserved space covers. The given points stay in order; near repeats are dropped at the end.
ElbowPath orthogonalize_elbow(std::span<const Vec2> p, std::uint8_t start_side, std::uint8_t end_side,
                              const ElbowTolerances& tolerances) {
  if (p.size() <= 1) return ElbowPath(p.begin(), p.end());
  ElbowPath route;
  route.reserve(p.size() * 2);
  route.push_back(p[0]);
  const std::size_t last = p.size() - 2;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 d = p[i + 1] - p[i];
    // Unless a bound side decides, the longer direction goes first: a leg of 10 across and 40 down
    // turns at the next point's y.
    bool vertical_first = std::abs(d.x) < std::abs(d.y);
    const bool by_start = i == 0 && side_bound(start_side);
    // The leg reaching the end must meet its side head on: horizontal into top and bottom last.
    if (tolerances.first_leg_by_start_only) {
      if (by_start) {
        vertical_first = vertical_side(start_side);
      } else if (i == last && i != 0 && side_bound(end_side)) {
        // The end side has a say only on a path of two or more legs. A lone leg follows the start
        // side, or its longer direction when the start is loose.
        vertical_first = horizontal_side(end_side);
      }
    } else if (i == last && side_bound(end_side)) {
      // Under this policy the end side is asked before the start side, so on a path of a single
      // leg the end side wins when both are bound.
      vertical_first = horizontal_side(end_side);
    } else if (by_start) {
      vertical_first = vertical_side(start_side);
    }
    // A leg that is off by no more than align on either axis passes as straight and keeps its
    // small slant.
    if (std::abs(d.x) > tolerances.align && std::abs(d.y) > tolerances.align) {
      const Vec2 corner = vertical_first ? Vec2{p[i].x, p[i + 1].y} : Vec2{p[i + 1].x, p[i].y};
      if (squared_distance(corner, p[i]) > tolerances.corner_near_squared) route.push_back(corner);
    }
    route.push_back(p[i + 1]);
  }
  drop_repeats(route, tolerances.repeat_squared);
  return route;
}

// The keep flags protect the stubs at bound ends: the second point with keep_start, the last but
// one with keep_end. Obstacles play no part here, so a detour is removed whatever it went around.
ElbowPath prune_elbow(std::span<const Vec2> input, bool keep_start, bool keep_end, const ElbowTolerances& tolerances) {
  const float aligned = tolerances.align;
  ElbowPath p(input.begin(), input.end());
  drop_repeats(p, tolerances.repeat_squared);
  // Points on straight runs and spike tips; every removal shortens the path, so the passes end.
  for (bool removed = true; removed && p.size() >= 3;) {
    removed = false;
    std::size_t i = 1;
    while (p.size() >= 3 && i + 1 < p.size()) {
      const std::size_t n = p.size();
      // n is read again on each round because erasing moves the last but one point. Removing a
      // protected point would let the path meet a bound side at an angle or along its edge.
      if ((keep_start && i == 1) || (keep_end && i == n - 2)) {
        ++i;
        continue;
      }
      const Vec2 a = p[i - 1];
      const Vec2 b = p[i];
      const Vec2 c = p[i + 1];
      // The first two tests compare a with c directly and so catch spikes, where the path runs out
      // to b and comes back in line with a. The pairwise tests allow for drift: with align 1, x
      // values of 0, 0.8 and 1.6 fail the direct test but pass in pairs.
      const bool straight = std::abs(a.x - c.x) <= aligned || std::abs(a.y - c.y) <= aligned ||
                            (std::abs(a.x - b.x) <= aligned && std::abs(b.x - c.x) <= aligned) ||
                            (std::abs(a.y - b.y) <= aligned && std::abs(b.y - c.y) <= aligned);
      if (straight) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        // The point before now has a new neighbour and may have become needless, so the scan steps
        // back by one, but not onto the first point.
        i = std::max<std::size_t>(1, i - 1);
      } else {
        ++i;
      }
    }
  }
  // Two-point detours between aligned points.
  const std::size_t first = keep_start ? 1 : 0;
  for (bool removed = true; removed && p.size() >= 4;) {
    removed = false;
    std::size_t k = first;
    while (k + 3 < p.size()) {
      // Going on would make the end point the far side of the detour and erase the stub's tip at n
      // - 2.
      if (keep_end && k + 3 == p.size() - 1) break;
      // For (0,0), (0,20), (50,20), (50,0) the outer points share y, so the two between them go
      // and one leg from (0,0) to (50,0) is left.
      if (std::abs(p[k].x - p[k + 3].x) <= aligned || std::abs(p[k].y - p[k + 3].y) <= aligned) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(k) + 1, p.begin() + static_cast<std::ptrdiff_t>(k) + 3);
        removed = true;
        k = k > first ? k - 1 : first;
      } else {
        ++k;
      }
    }
  }
  return p;
}

// Removing a point gives the point before it a new neighbour. The rescan starts again from the
// front and so notices when that one has become straight; the single pass does not look back and
// can leave it in. The first and last points stay in both modes.
void drop_elbow_collinear(ElbowPath& path, const ElbowTolerances& tolerances) {
  if (tolerances.collinear_rescan) {
    for (bool removed = true; removed && path.size() > 2;) {
      removed = false;
      for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        if (on_straight_run(path[i - 1], path[i], path[i + 1])) {
          path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
          removed = true;
          break;
        }
      }
    }
    return;
  }
  std::size_t i = 1;
  while (path.size() >= 3 && i + 1 < path.size()) {
    if (on_straight_run(path[i - 1], path[i], path[i + 1])) {
      // The next point has slid into position i, so the index stays where it is.
      path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Unlike drop_repeats, this keeps a point that lies at exactly the limit. It too measures from the
// last kept point, so the final point can be dropped.
void drop_close_points(ElbowPath& path, float min_distance) {
  if (path.empty()) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (distance(path[i], path[kept - 1]) >= min_distance) path[kept++] = path[i];
  }
  path.resize(kept);
}

// A path end within reach counts as attached and is not moved onto the given point: with a reach
// of 0.5, a gap of 0.4 stays. An empty path is given the start first, and the end is then measured
// against it.
void attach_elbow_ends(ElbowPath& path, std::optional<Vec2> start, std::optional<Vec2> end, float reach) {
  if (start && (path.empty() || distance(path.front(), *start) > reach)) path.insert(path.begin(), *start);
  if (end && (path.empty() || distance(path.back(), *end) > reach)) path.push_back(*end);
  drop_close_points(path, reach);
}

// Two short stubs joined by a cross leg halfway between them. The result has six points, some of
// which may fall on one line, so callers thin it out afterwards.
ElbowPath facing_elbow(Vec2 start, Vec2 start_stub, Vec2 end_stub, Vec2 end, bool vertical_sides) {
  if (vertical_sides) {
    // For start.y 0, its stub at 60, end.y 100 and its stub at 40, both stubs are cut from 60 to
    // 45, giving a = 45, b = 55 and mid = 50. Two shares of 0.45 leave a tenth of the distance, so
    // stubs pointing at one another cannot overlap. The sign is kept, so a stub pointing away
    // still does.
    const float a = start.y + sgn(start_stub.y - start.y) *
                                  std::min(std::abs(start_stub.y - start.y), facing_stub_share * std::abs(end.y - start.y));
    const float b = end.y + sgn(end_stub.y - end.y) *
                                std::min(std::abs(end_stub.y - end.y), facing_stub_share * std::abs(start.y - end.y));
    const float mid = (a + b) / 2.0f;
    return {start, {start_stub.x, a}, {start_stub.x, mid}, {end_stub.x, mid}, {end_stub.x, b}, end};
  }
  const float a = start.x + sgn(start_stub.x - start.x) *
                                std::min(std::abs(start_stub.x - start.x), facing_stub_share * std::abs(end.x - start.x));
  const float b = end.x + sgn(end_stub.x - end.x) *
                              std::min(std::abs(end_stub.x - end.x), facing_stub_share * std::abs(start.x - end.x));
  const float mid = (a + b) / 2.0f;
  return {start, {a, start_stub.y}, {mid, start_stub.y}, {mid, end_stub.y}, {b, end_stub.y}, end};
}

bool sides_face(std::uint8_t start_side, std::uint8_t end_side) {
  return (start_side == side_top && end_side == side_bottom) || (start_side == side_bottom && end_side == side_top) ||
         (start_side == side_right && end_side == side_left) || (start_side == side_left && end_side == side_right);
}

// Looks for a step in the four points nearest one end: two legs in the same direction with a short
// leg across between them. It is replaced by a single corner, and the result is returned only if
// it is simpler and crosses no more obstacles; otherwise nothing is returned and the path stays.
std::optional<ElbowPath> straighten_end_step(std::span<const Vec2> path, std::uint8_t start_side,
                                             std::uint8_t end_side, bool at_start,
                                             std::span<const core::Rect> obstacles, const ElbowTolerances& tolerances) {
  const std::size_t n = path.size();
  if (n < 4) return std::nullopt;
  const std::size_t base = at_start ? 0 : n - 4;
  const Vec2 p0 = path[base], p1 = path[base + 1], p2 = path[base + 2], p3 = path[base + 3];
  const SegmentAxis a1 = classify_segment_axis(p0, p1);
  const SegmentAxis a2 = classify_segment_axis(p1, p2);
  const SegmentAxis a3 = classify_segment_axis(p2, p3);
  if (a1.axis == SegmentAxisKind::Other || a2.axis == SegmentAxisKind::Other || a3.axis == SegmentAxisKind::Other) {
    return std::nullopt;
  }
  // The sign test rules out a path that turns back on itself, since there the cross leg separates
  // opposite directions and is not a step.
  if (a1.axis != a3.axis || a2.axis == a1.axis || a2.length > longest_step || a1.sign != a3.sign) return std::nullopt;
  const bool first_vertical = a1.axis == SegmentAxisKind::Vertical;
  Vec2 corner;
  if (at_start) {
    // At the start the bend moves away from the end: (0,0), (0,40), (20,40), (20,90) gets its
    // corner at (0,90), so the path leaves the start in one long leg.
    corner = first_vertical ? Vec2{p0.x, p3.y} : Vec2{p3.x, p0.y};
  } else {
    // At the end of the path the bend moves the other way: the same four points get the corner
    // (20,0), and the long leg runs into the end.
    corner = first_vertical ? Vec2{p3.x, p0.y} : Vec2{p0.x, p3.y};
  }
  const std::uint8_t side = at_start ? start_side : end_side;
  if (side_bound(side)) {
    // The new leg at a bound end has to meet its side head on, so the step stays when that leg
    // would run along the side.
    const SegmentAxis touching = at_start ? classify_segment_axis(p0, corner) : classify_segment_axis(corner, p3);
    const SegmentAxisKind wanted = vertical_side(side) ? SegmentAxisKind::Vertical : SegmentAxisKind::Horizontal;
    if (touching.axis != wanted) return std::nullopt;
  }
  ElbowPath straightened(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(base));
  straightened.push_back(p0);
  // A corner this close to p0 or p3 would make a tiny leg, so the two are joined directly.
  if (squared_distance(corner, p0) > step_corner_squared && squared_distance(corner, p3) > step_corner_squared) {
    straightened.push_back(corner);
  }
  straightened.push_back(p3);
  straightened.insert(straightened.end(), path.begin() + static_cast<std::ptrdiff_t>(base) + 4, path.end());
  drop_elbow_collinear(straightened, tolerances);
  const bool no_more_hits =
      obstacles.empty() || count_elbow_hits(straightened, obstacles) <= count_elbow_hits(path, obstacles);
  // One corner in place of a step often saves no length: 40 + 20 + 50 and 90 + 20 are both 110.
  // The fewer bends then decide.
  const bool simpler = count_direction_changes(straightened) < count_direction_changes(path) ||
                       polyline_length(path) > polyline_length(straightened) + length_gain;
  if (no_more_hits && simpler) return straightened;
  return std::nullopt;
}

void straighten_end_steps(ElbowPath& path, std::uint8_t start_side, std::uint8_t end_side,
                          std::span<const core::Rect> obstacles, const ElbowTolerances& tolerances) {
  // A free end beside a bound start is tidied last, so the bound start's step goes first.
  const bool start_first = side_bound(start_side) && !side_bound(end_side);
  for (int pass = 0; pass < step_pass_limit; ++pass) {
    bool changed = false;
    // The two flags give the order: start then end for a bound start with a loose end, otherwise
    // end then start. The second attempt works on the result of the first.
    for (const bool at_start : {start_first, !start_first}) {
      if (auto straightened = straighten_end_step(path, start_side, end_side, at_start, obstacles, tolerances)) {
        path = std::move(*straightened);
        changed = true;
      }
    }
    if (!changed) return;
  }
}

// Counts rectangles touched, not crossings: a path that cuts through the same one three times
// counts once. With fewer than two points there is no segment and the result is 0.
std::size_t count_elbow_hits(std::span<const Vec2> path, std::span<const core::Rect> obstacles) {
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
    // A rectangle outside the path's bounding box cannot be crossed, which spares the test of the
    // single segments.
    if (!core::rects_intersect(bounds, rect)) continue;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      if (segment_crosses_rect(path[i].x, path[i].y, path[i + 1].x, path[i + 1].y, rect)) {
        ++hits;
        break;
      }
    }
  }
  return hits;
}

// default_path must not be empty, since its first and last points are read. It supplies the
// fallback and also the points the result is attached to.
ElbowPath route_preview(std::span<const Vec2> default_path, ElbowPath routed, Vec2 start, Vec2 end,
                        std::uint8_t start_side, std::uint8_t end_side, std::span<const core::Rect> obstacles) {
  const ElbowTolerances& t = preview_tolerances;
  ElbowPath k = orthogonalize_elbow(routed, start_side, end_side, t);
  if (k.size() > 1) {
    ElbowPath rebuilt{start};
    if (side_bound(start_side)) {
      // The direction comes from the side alone, without a target transform, so a target's
      // rotation does not turn this stub.
      const Vec2 stub = start + side_direction(static_cast<BindingSide>(start_side)) * preview_stub;
      if (distance(stub, start) > 1.0f) rebuilt.push_back(stub);
    }
    // The routed path's own first and last points are left out; start and end take their places.
    for (std::size_t i = 1; i + 1 < k.size(); ++i) rebuilt.push_back(k[i]);
    if (side_bound(end_side)) {
      const Vec2 stub = end + side_direction(static_cast<BindingSide>(end_side)) * preview_stub;
      if (distance(stub, end) > 1.0f) rebuilt.push_back(stub);
    }
    rebuilt.push_back(end);
    drop_close_points(rebuilt, 1.0f);
    drop_elbow_collinear(rebuilt, t);
    k = std::move(rebuilt);
  }
  // The second and the last but one points serve as stubs. If k has two points, these are the
  // opposite ends, and the share in facing_elbow still stops both stubs short of the middle.
  if (k.size() >= 2 && sides_face(start_side, end_side)) {
    ElbowPath facing = facing_elbow(start, k[1], k[k.size() - 2], end, vertical_side(start_side));
    drop_close_points(facing, 1.0f);
    drop_elbow_collinear(facing, t);
    // The facing shape also wins a tie, so it gives way only when it crosses more obstacles.
    if (count_elbow_hits(facing, obstacles) <= count_elbow_hits(k, obstacles)) k = std::move(facing);
  }
  // The new stubs may not line up with the points next to them, so slanted legs get their corners
  // again.
  k = orthogonalize_elbow(k, start_side, end_side, t);
  drop_elbow_collinear(k, t);
  attach_elbow_ends(k, default_path.front(), default_path.back(), 0.5f);
  drop_elbow_collinear(k, t);
  const std::size_t crossed = count_elbow_hits(k, obstacles);
  // A path that crosses nothing is kept. Otherwise it has to beat the default: one hit against two
  // keeps it, one against one gives the default path back.
  if (crossed > 0 && crossed >= count_elbow_hits(default_path, obstacles)) {
    return ElbowPath(default_path.begin(), default_path.end());
  }
  return k;
}

void rebuild_choice_stubs(ElbowPath& path, std::uint8_t start_side, const std::optional<core::Transform>& start_target,
                          std::uint8_t end_side, const std::optional<core::Transform>& end_target) {
  const std::size_t n = path.size();
  if (n < 2) return;
  float limit = choice_stub_limit;
  if (sides_face(start_side, end_side)) {
    // The span is measured along the axis the sides face on. A span of 100 gives stubs of 45; 200
    // would give 90 and is capped at 60.
    const float span = vertical_side(start_side) ? path.back().y - path.front().y : path.back().x - path.front().x;
    limit = std::clamp(facing_stub_share * std::abs(span), facing_stub_min, choice_stub_limit);
  }
  const float align = choice_tolerances.align;
  // An axis-parallel first or last leg is the old stub, which the new one replaces.
  const std::size_t k = side_bound(start_side) && n > 2 && axis_aligned(path[0], path[1], align) ? 2 : 1;
  // The points from k up to, but not including, m survive between the new stubs. Five points with
  // an old stub at both ends give k = 2 and m = 3, keeping the middle one. With three points m can
  // be less than k, and then none is kept.
  const std::size_t m = side_bound(end_side) && n > 2 && axis_aligned(path[n - 2], path[n - 1], align) ? n - 2 : n - 1;

  ElbowPath result{path[0]};
  if (side_bound(start_side) && start_target) {
    // path[k] is the first point after the old stub, or the far end if nothing lies between, so
    // the new stub is measured against where the path really goes.
    if (const auto stub = choice_stub(path[0], path[k], static_cast<BindingSide>(start_side), *start_target, limit)) {
      result.push_back(*stub);
    }
  }
  for (std::size_t i = k; i < m; ++i) result.push_back(path[i]);
  if (side_bound(end_side) && end_target) {
    if (const auto stub = choice_stub(path[n - 1], path[m - 1], static_cast<BindingSide>(end_side), *end_target, limit)) {
      result.push_back(*stub);
    }
  }
  result.push_back(path[n - 1]);
  path = std::move(result);
}

void route_choice(ElbowPath& path, std::uint8_t start_side, const std::optional<core::Transform>& start_target,
                  std::uint8_t end_side, const std::optional<core::Transform>& end_target,
                  std::span<const core::Rect> obstacles) {
  const ElbowTolerances& t = choice_tolerances;
  rebuild_choice_stubs(path, start_side, start_target, end_side, end_target);
  if (path.size() > 3 && sides_face(start_side, end_side)) {
    ElbowPath symmetric = facing_elbow(path.front(), path[1], path[path.size() - 2], path.back(), vertical_side(start_side));
    drop_elbow_collinear(symmetric, t);
    // The symmetric shape may be no worse in hits or bends and at most one unit longer. It also
    // needs more than three points after thinning, so that a real cross leg is left.
    if (count_elbow_hits(path, obstacles) >= count_elbow_hits(symmetric, obstacles) &&
        count_direction_changes(path) >= count_direction_changes(symmetric) &&
        polyline_length(symmetric) <= polyline_length(path) + length_gain && symmetric.size() > 3) {
      path = std::move(symmetric);
      return;
    }
  }
  // Corners go in before pruning, because they can create the aligned points it removes. The flags
  // keep the stubs built above.
  path = orthogonalize_elbow(path, start_side, end_side, t);
  path = prune_elbow(path, side_bound(start_side), side_bound(end_side), t);
  drop_elbow_collinear(path, t);
  straighten_end_steps(path, start_side, end_side, obstacles, t);
}

ElbowPath refit_on_drag(std::span<const Vec2> points, Vec2 start, Vec2 end, std::uint8_t start_side,
                        std::uint8_t end_side, const std::optional<core::Transform>& start_target,
                        const std::optional<core::Transform>& end_target, const std::optional<core::Rect>& start_rect,
                        const std::optional<core::Rect>& end_rect, const std::optional<core::Transform>& connector,
                        Vec2 pivot, const utils::Clock& clock) {
  const ElbowTolerances& t = refit_tolerances;
  const double started = steady_ms(clock);
  const ElbowPath stretched = stretch_route(points, start, end);
  // Both flags are off on purpose at this point: the old stubs may be pruned away, since new ones
  // are measured from the cleaned path just below.
  ElbowPath q = prune_elbow(orthogonalize_elbow(stretched, start_side, end_side, t), false, false, t);
  ElbowPath r;
  if (q.size() >= 2) {
    const std::size_t m = q.size();
    // At most two points are added, one stub per end.
    r.reserve(m + 2);
    r.push_back(q.front());
    if (side_bound(start_side) && start_target) {
      if (const auto stub = refit_stub(q[0], q[1], start_side, *start_target, connector)) r.push_back(*stub);
    }
    r.insert(r.end(), q.begin() + 1, q.end() - 1);
    if (side_bound(end_side) && end_target) {
      if (const auto stub = refit_stub(q[m - 1], q[m - 2], end_side, *end_target, connector)) r.push_back(*stub);
    }
    r.push_back(q.back());
  } else {
    r = q;
  }
  if (r.size() >= 4 && side_bound(start_side) && side_bound(end_side) && sides_face(start_side, end_side)) {
    // Here both flags are on, so pruning cannot remove the first and last inner points of the
    // facing shape.
    q = prune_elbow(facing_elbow(r.front(), r[1], r[r.size() - 2], r.back(), vertical_side(start_side)), true, true, t);
  } else {
    q = prune_elbow(orthogonalize_elbow(r, start_side, end_side, t), side_bound(start_side), side_bound(end_side), t);
    take_shortcut(q, start_side, end_side, start_rect, end_rect, connector, pivot);
  }
  // The empty list switches the obstacle test off, so steps are judged by shape alone.
  straighten_end_steps(q, start_side, end_side, {}, t);
  // The time is added to a shared total, so it sums up over calls.
  prepare_timers().route_ms += steady_ms(clock) - started;
  return q;
}

}  // namespace quillmere::plugins::line_element
