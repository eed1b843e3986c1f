#include "quillmere/plugins/line/system/polyline_ends.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "geometry/end_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/system/end_operations.hpp"
#include "quillmere/plugins/line/system/route_board.hpp"
#include "quillmere/plugins/line/system/route_choice.hpp"
#include "quillmere/plugins/line/tool/end_binding.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/curve_sides.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;

// An end moves (or a drag route is computed again) only beyond one unit.
constexpr float end_move_squared = 1.0f;
// Directions and offsets this short (squared) have no direction.
constexpr float no_direction_squared = 1e-6f;
// cos 45°: a handle within 45° of its side's axis, either way, is square enough.
constexpr float square_enough = 0.70710677f;
constexpr float shortest_handle = 48.0f;
constexpr std::array<float, 4> handle_lengths{48.0f, 96.0f, 144.0f, 192.0f};
constexpr float detour_margin = 48.0f;
// Steps of a curved segment when a path is flattened for its tests, as flatten_polyline_path does.
constexpr int flatten_steps = 12;
constexpr float leg_share_floor = 0.0001f;
constexpr float corner_repeat_squared = 0.0001f;
// The router looks only at obstacles within 200 of its ends' box; the shaping of a route reaches at most 60
// beyond the route's box.
constexpr float drag_router_reach = 201.0f;
constexpr float drag_finish_reach = 64.0f;

float length_squared(Vec2 v) { return v.x * v.x + v.y * v.y; }
float vector_length(Vec2 v) { return std::sqrt(length_squared(v)); }

Vec2 normalised(Vec2 v) {
  const float length = vector_length(v);
  return length > 0.0f ? Vec2{v.x / length, v.y / length} : Vec2{};
}

// Whether the direction (normalised) is more than 45° away from the normal's axis, or has none.
bool slanted_against(Vec2 direction, Vec2 normal) {
  const Vec2 u = normalised(direction);
  return length_squared(u) <= no_direction_squared || std::abs(u.x * normal.x + u.y * normal.y) < square_enough;
}

std::optional<core::Transform> own_connector_transform(const core::WorldContext& world, core::Entity entity) {
  if (const auto transform = world.get<core::Transform>(entity)) return *transform;
  return std::nullopt;
}

Vec2 to_board(Vec2 p, const std::optional<core::Transform>& connector) {
  return connector ? to_world(p, *connector) : p;
}

Vec2 to_connector(Vec2 p, const std::optional<core::Transform>& connector) {
  return connector ? world_to_local(p, *connector) : p;
}

// The target's board transform (its drag preview when the state holds one) and board box.
EndTarget read_end_target(const core::WorldContext& world, const core::InteractionState* state,
                          const std::optional<BindingEndpoint>& end) {
  EndTarget target;
  if (!end) return target;
  if (state != nullptr) target.transform = core::world_transform(*state, world, end->target);
  if (!target.transform) {
    if (const auto own = world.get<core::Transform>(end->target)) target.transform = *own;
  }
  const auto bounds = world.get<core::BoundingBox>(end->target);
  if (bounds && target.transform) target.box = core::transformed_aabb(*bounds, *target.transform);
  return target;
}

// The sides the curved search tries for one end: a placeholder for an absent end, the own side of a
// fixed end, every side of an automatic one.
std::vector<OptionalSide> curve_side_choices(const std::optional<BindingEndpoint>& end) {
  if (!end) return {std::nullopt};
  if (end->anchor != BindingAnchor::AutoCenter) return {end->side};
  return {BindingSide::Top, BindingSide::Right, BindingSide::Bottom, BindingSide::Left};
}

struct CurveEnds {
  Vec2 a;
  Vec2 b;
  OptionalSide s;
  OptionalSide e;
  std::optional<Vec2> normal_s;
  std::optional<Vec2> normal_e;
};

// How a candidate of the curved search scores.
struct CurveScore {
  int crossings = 0;
  float misalignment = 0.0f;
  float length = 0.0f;
};

bool curve_score_beats(const CurveScore& candidate, const CurveScore& best) {
  if (candidate.crossings != best.crossings) return candidate.crossings < best.crossings;
  if (candidate.misalignment != best.misalignment) return candidate.misalignment < best.misalignment;
  return candidate.length < best.length;
}

// Scores the search's candidates into buffers kept across them, and keeps a copy of the best only: the
// search tries up to 224 paths per connector.
class CurveSearch {
 public:
  CurveSearch(const EndTarget& start_target, const EndTarget& end_target)
      : start_target_(start_target), end_target_(end_target) {}

  void offer(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles, bool has_handles,
             OptionalSide s, OptionalSide e) {
    const CurveScore score = score_path(points, handles, s, e);
    if (best_ && !curve_score_beats(score, best_score_)) return;
    best_score_ = score;
    CurveCandidate candidate;
    candidate.points.assign(points.begin(), points.end());
    if (has_handles) candidate.handles = HandleList(handles.begin(), handles.end());
    candidate.crossings = score.crossings;
    candidate.misalignment = score.misalignment;
    candidate.length = score.length;
    candidate.start_side = s;
    candidate.end_side = e;
    best_ = std::move(candidate);
  }

  std::optional<CurveCandidate>& best() { return best_; }

 private:
  // flatten_polyline_path into the kept buffer.
  void flatten(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles) {
    flat_.clear();
    if (points.empty()) return;
    flat_.push_back(points[0]);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const Vec2 p = points[i];
      const Vec2 q = points[i + 1];
      const bool curved = i + 1 < handles.size() && handles[i].out && handles[i + 1].in;
      if (!curved) {
        flat_.push_back(q);
        continue;
      }
      const Vec2 c1 = p + *handles[i].out;
      const Vec2 c2 = q + *handles[i + 1].in;
      for (int k = 1; k <= flatten_steps; ++k) {
        flat_.push_back(core::cubic_bezier_point(p, c1, c2, q, static_cast<float>(k) / flatten_steps));
      }
    }
  }

  bool flat_crosses(const std::optional<core::Rect>& box) const {
    if (!box || !core::rects_intersect(flat_box_, *box)) return false;
    const core::Rect& r = *box;
    for (std::size_t i = 0; i + 1 < flat_.size(); ++i) {
      const Vec2 a = flat_[i];
      const Vec2 b = flat_[i + 1];
      // A segment whose own box stays off the rectangle cannot pass through it.
      if (std::max(a.x, b.x) < r.min_x || std::min(a.x, b.x) > r.max_x || std::max(a.y, b.y) < r.min_y ||
          std::min(a.y, b.y) > r.max_y) {
        continue;
      }
      if (line_element::segment_crosses_rect(a.x, a.y, b.x, b.y, r)) return true;
    }
    return false;
  }

  CurveScore score_path(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles, OptionalSide s,
                        OptionalSide e) {
    flatten(points, handles);
    CurveScore score;
    flat_box_ = core::Rect{flat_.front().x, flat_.front().y, flat_.front().x, flat_.front().y};
    for (const Vec2 p : flat_) {
      flat_box_.min_x = std::min(flat_box_.min_x, p.x);
      flat_box_.min_y = std::min(flat_box_.min_y, p.y);
      flat_box_.max_x = std::max(flat_box_.max_x, p.x);
      flat_box_.max_y = std::max(flat_box_.max_y, p.y);
    }
    score.crossings = static_cast<int>(flat_crosses(start_target_.box)) + static_cast<int>(flat_crosses(end_target_.box));
    const std::optional<std::span<const core::PolylineHandle>> view = handles;
    score.misalignment =
        line_element::side_misalignment(line_element::polyline_end_direction(points, view, true),
                                        line_element::route_side(s), start_target_.transform) +
        line_element::side_misalignment(line_element::polyline_end_direction(points, view, false),
                                        line_element::route_side(e), end_target_.transform);
    score.length = line_element::polyline_length(flat_);
    return score;
  }

  const EndTarget& start_target_;
  const EndTarget& end_target_;
  RoutePath flat_;
  // The flattened path's box: a rectangle apart from it is crossed by no segment.
  core::Rect flat_box_;
  std::optional<CurveCandidate> best_;
  CurveScore best_score_;
};

void try_curve_pair(CurveSearch& search, std::span<const Vec2> points, const HandleList& handles,
                    const CurveEnds& ends, const EndTarget& start_target, const EndTarget& end_target,
                    RoutePath& moved, HandleList& variant) {
  moved.assign(points.begin(), points.end());
  moved.front() = ends.a;
  moved.back() = ends.b;

  variant = adjust_end_handles(handles, ends.normal_s, ends.normal_e);
  search.offer(moved, variant, true, ends.s, ends.e);
  variant = handles;
  for (const float length : handle_lengths) {
    if (ends.normal_s) variant.front().out = *ends.normal_s * length;
    // An in offset lies in front of the end's side, as in adjust_end_handles.
    if (ends.normal_e) variant.back().in = *ends.normal_e * length;
    search.offer(moved, variant, true, ends.s, ends.e);
  }
  search.offer(moved, {}, false, ends.s, ends.e);

  const Vec2 m{(ends.a.x + ends.b.x) / 2.0f, (ends.a.y + ends.b.y) / 2.0f};
  for (const std::optional<core::Rect>* box : {&start_target.box, &end_target.box}) {
    if (!*box) continue;
    const core::Rect& r = **box;
    const std::array<Vec2, 4> vias{Vec2{r.min_x - detour_margin, m.y}, Vec2{r.max_x + detour_margin, m.y},
                                   Vec2{m.x, r.min_y - detour_margin}, Vec2{m.x, r.max_y + detour_margin}};
    for (const Vec2 via : vias) {
      const std::array<Vec2, 3> detour{ends.a, via, ends.b};
      search.offer(detour, {}, false, ends.s, ends.e);
    }
  }
}

// The axis and signed length of an old elbow leg: horizontal when it moves at least as far in x as in y.
struct Leg {
  bool horizontal = true;
  float signed_length = 0.0f;
};

Leg classify_leg(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::abs(dx) >= std::abs(dy) ? Leg{true, dx} : Leg{false, dy};
}

// The orientation of an end stub: none without a side; else vertical or horizontal.
enum class StubAxis { None, Horizontal, Vertical };

StubAxis stub_axis(Vec2 a, Vec2 b) {
  return std::abs(b.y - a.y) > std::abs(b.x - a.x) ? StubAxis::Vertical : StubAxis::Horizontal;
}

float distance_squared_between(Vec2 a, Vec2 b) { return length_squared(Vec2{a.x - b.x, a.y - b.y}); }

// A path's board point snapped onto its target's box side, so that the route starts on the box.
Vec2 snap_to_box_side(Vec2 point, OptionalSide side, const std::optional<core::Rect>& box) {
  if (!side || !box) return point;
  switch (*side) {
    case BindingSide::Top: return {point.x, box->max_y};
    case BindingSide::Right: return {box->max_x, point.y};
    case BindingSide::Bottom: return {point.x, box->min_y};
    case BindingSide::Left:
    default: return {box->min_x, point.y};
  }
}

// The resolved end: its point in the connector's frame and whether it moved.
struct EndState {
  std::optional<Vec2> local;
  bool moved = false;
  OptionalSide side;
};

EndState resolve_polyline_end(const core::WorldContext& world, const core::InteractionState* state,
                              BindingEndpoint& end, Vec2 hint, Vec2 current,
                              const std::optional<core::Transform>& connector, bool keep_side_unmoved,
                              bool& changed) {
  EndState resolved;
  const ResolvedEnd result = resolve_bound_end(world, state, end, hint, keep_side_unmoved);
  if (result.status == EndResolution::Changed) changed = true;
  if (result.status == EndResolution::Unresolved) return resolved;
  resolved.local = to_connector(result.point, connector);
  resolved.moved = distance_squared_between(*resolved.local, current) > end_move_squared;
  resolved.side = end.side;
  return resolved;
}

// During a drag an automatic end picks its side afresh as seen from the other end; its point and side
// follow when the side changes.
void rechoose_dragged_side(const core::WorldContext& world, const std::optional<BindingEndpoint>& end,
                           const EndTarget& target, Vec2 other, Vec2& point, OptionalSide& side,
                           const std::optional<core::Transform>& connector) {
  if (!end || end->anchor != BindingAnchor::AutoCenter || !target.transform) return;
  const auto bounds = world.get<core::BoundingBox>(end->target);
  if (!bounds) return;
  std::optional<core::Geometry> shape;
  if (const auto geometry = world.get<core::Geometry>(end->target)) shape = *geometry;
  const core::BoundingBox box = *bounds;
  const core::Geometry* shape_ptr = shape ? &*shape : nullptr;
  const BindingSide current = side.value_or(BindingSide::Right);
  const BindingSide chosen = choose_auto_side(box, *target.transform, to_board(other, connector), current, shape_ptr);
  if (side && chosen == *side) return;
  const core::Rect local_box{box.min.x, box.min.y, box.max.x, box.max.y};
  point = to_connector(to_world(line_element::side_anchor_point(local_box, chosen, shape_ptr), *target.transform),
                       connector);
  side = chosen;
}

void widen_to(core::Rect& bounds, const std::optional<core::Rect>& box) {
  if (!box) return;
  bounds.min_x = std::min(bounds.min_x, box->min_x);
  bounds.min_y = std::min(bounds.min_y, box->min_y);
  bounds.max_x = std::max(bounds.max_x, box->max_x);
  bounds.max_y = std::max(bounds.max_y, box->max_y);
}

// Writes the geometry and its bounds when they differ from what the connector has, recording the change.
void write_polyline(core::WorldContext& world, core::Entity connector, core::PolylineGeometry geometry,
                    const core::BoundingBox& bounds) {
  bool bounds_differ = true;
  if (const auto current = world.get<core::BoundingBox>(connector)) bounds_differ = !(*current == bounds);
  if (bounds_differ) (void)world.insert_component(connector, bounds);
  bool geometry_differs = true;
  if (const auto current = world.get<core::PolylineGeometry>(connector)) geometry_differs = !(*current == geometry);
  if (geometry_differs) (void)world.insert_component(connector, std::move(geometry));
}

}  // namespace

HandleList adjust_end_handles(const HandleList& handles, std::optional<Vec2> start_normal,
                              std::optional<Vec2> end_normal) {
  HandleList adjusted = handles;
  if (adjusted.empty()) return adjusted;
  // A missing offset counts as the shortest one along the normal, which is square: it stays missing.
  if (start_normal) {
    const Vec2 n = *start_normal;
    const Vec2 out = adjusted.front().out.value_or(n * shortest_handle);
    if (slanted_against(out, n)) adjusted.front().out = n * std::max(vector_length(out), shortest_handle);
  }
  // An in offset points back along the path, so out of the end's target: its control point lies in front
  // of the side, and the curve arrives travelling into it.
  if (end_normal) {
    const Vec2 n = *end_normal;
    const Vec2 in = adjusted.back().in.value_or(n * shortest_handle);
    if (slanted_against(Vec2{-in.x, -in.y}, n)) adjusted.back().in = n * std::max(vector_length(in), shortest_handle);
  }
  return adjusted;
}

bool path_hits_rect(std::span<const Vec2> points, const std::optional<HandleList>& handles, const core::Rect& rect) {
  const RoutePath flat = flatten_polyline_path(points, handles);
  for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
    if (line_element::segment_crosses_rect(flat[i].x, flat[i].y, flat[i + 1].x, flat[i + 1].y, rect)) return true;
  }
  return false;
}

float path_length(std::span<const Vec2> points, const std::optional<HandleList>& handles) {
  return line_element::polyline_length(flatten_polyline_path(points, handles));
}

bool curve_candidate_beats(const CurveCandidate& candidate, const CurveCandidate& best) {
  return curve_score_beats({candidate.crossings, candidate.misalignment, candidate.length},
                           {best.crossings, best.misalignment, best.length});
}

std::optional<CurveCandidate> search_curve_sides(const core::WorldContext& world,
                                                 const line_element::LineBinding& binding,
                                                 std::span<const Vec2> points, const HandleList& handles,
                                                 const EndTarget& start_target, const EndTarget& end_target) {
  if (points.size() < 2 || handles.empty()) return std::nullopt;
  const auto fixed = [](const std::optional<BindingEndpoint>& end) {
    return end && end->anchor != BindingAnchor::AutoCenter;
  };
  if (!binding.start && !binding.end) return std::nullopt;
  if ((!binding.start || fixed(binding.start)) && (!binding.end || fixed(binding.end))) return std::nullopt;

  // Each end's point per side, looked up once: a bound end without one ends the search.
  const auto points_for = [&](const std::optional<BindingEndpoint>& end, const std::vector<OptionalSide>& sides,
                              Vec2 free_point) -> std::optional<std::vector<Vec2>> {
    std::vector<Vec2> found;
    for (const OptionalSide side : sides) {
      if (!end) {
        found.push_back(free_point);
        continue;
      }
      const auto point = end_point_on_side(world, *end, *side);
      if (!point) return std::nullopt;
      found.push_back(*point);
    }
    return found;
  };
  const std::vector<OptionalSide> start_sides = curve_side_choices(binding.start);
  const std::vector<OptionalSide> end_sides = curve_side_choices(binding.end);
  const auto start_points = points_for(binding.start, start_sides, points.front());
  const auto end_points = points_for(binding.end, end_sides, points.back());
  if (!start_points || !end_points) return std::nullopt;

  CurveSearch search(start_target, end_target);
  RoutePath moved;
  HandleList variant;
  for (std::size_t i = 0; i < start_sides.size(); ++i) {
    for (std::size_t j = 0; j < end_sides.size(); ++j) {
      CurveEnds ends{(*start_points)[i], (*end_points)[j], start_sides[i], end_sides[j], std::nullopt, std::nullopt};
      if (binding.start && start_target.transform) {
        ends.normal_s = line_element::side_normal_world(*ends.s, *start_target.transform);
      }
      if (binding.end && end_target.transform) {
        ends.normal_e = line_element::side_normal_world(*ends.e, *end_target.transform);
      }
      try_curve_pair(search, points, handles, ends, start_target, end_target, moved, variant);
    }
  }
  return std::move(search.best());
}

RoutePath stretch_elbow_legs(std::span<const Vec2> old_points, Vec2 first, Vec2 last) {
  if (old_points.size() < 2) return {first, last};
  std::vector<Leg> legs;
  legs.reserve(old_points.size() - 1);
  float horizontal_total = 0.0f, horizontal_sum = 0.0f, vertical_total = 0.0f, vertical_sum = 0.0f;
  std::size_t horizontal_count = 0, vertical_count = 0;
  for (std::size_t k = 0; k + 1 < old_points.size(); ++k) {
    const Leg leg = classify_leg(old_points[k], old_points[k + 1]);
    legs.push_back(leg);
    if (leg.horizontal) {
      horizontal_total += std::abs(leg.signed_length);
      horizontal_sum += leg.signed_length;
      ++horizontal_count;
    } else {
      vertical_total += std::abs(leg.signed_length);
      vertical_sum += leg.signed_length;
      ++vertical_count;
    }
  }
  const float needed_x = last.x - first.x;
  const float needed_y = last.y - first.y;
  RoutePath path{first};
  path.reserve(old_points.size());
  Vec2 at = first;
  for (const Leg& leg : legs) {
    const float l = leg.signed_length;
    if (leg.horizontal) {
      at.x += horizontal_total > leg_share_floor
                  ? l + (needed_x - horizontal_sum) * std::abs(l) / horizontal_total
                  : needed_x / static_cast<float>(horizontal_count);
    } else {
      at.y += vertical_total > leg_share_floor ? l + (needed_y - vertical_sum) * std::abs(l) / vertical_total
                                               : needed_y / static_cast<float>(vertical_count);
    }
    path.push_back(at);
  }
  // The shares add up to the needed change but for rounding; the end is where the target is.
  path.back() = last;
  return path;
}

RoutePath shortcut_elbow_path(std::span<const Vec2> path, bool start_side_known, bool end_side_known) {
  const std::size_t c = path.size();
  if (c < 5) return RoutePath(path.begin(), path.end());
  const Vec2 s1 = start_side_known ? path[1] : path[0];
  const std::size_t i = end_side_known ? c - 2 : c - 1;
  const Vec2 e1 = path[i];
  const Vec2 corner_a{e1.x, s1.y};
  const Vec2 corner_b{s1.x, e1.y};
  const StubAxis start_stub = start_side_known ? stub_axis(path[0], path[1]) : StubAxis::None;
  const StubAxis end_stub = end_side_known && i + 1 < c ? stub_axis(path[i], path[i + 1]) : StubAxis::None;
  const int turns_a = static_cast<int>(start_stub == StubAxis::Vertical) + static_cast<int>(end_stub == StubAxis::Horizontal);
  const int turns_b = static_cast<int>(start_stub == StubAxis::Horizontal) + static_cast<int>(end_stub == StubAxis::Vertical);
  Vec2 corner;
  if (turns_a != turns_b) {
    corner = turns_a < turns_b ? corner_a : corner_b;
  } else {
    corner = distance_squared_between(corner_a, s1) <= distance_squared_between(corner_b, s1) ? corner_a : corner_b;
  }
  RoutePath shortcut{path[0]};
  if (start_side_known) shortcut.push_back(path[1]);
  if (distance_squared_between(corner, shortcut.back()) > corner_repeat_squared) shortcut.push_back(corner);
  for (std::size_t k = i; k < c; ++k) shortcut.push_back(path[k]);
  return shortcut;
}

RoutePath stretch_and_tidy(std::span<const Vec2> old_points, Vec2 first, Vec2 last, OptionalSide start_side,
                           OptionalSide end_side, const EndTarget& start_target, const EndTarget& end_target,
                           const std::optional<core::Transform>& connector) {
  RoutePath path = stretch_elbow_legs(old_points, first, last);
  path = orthogonalize_route(path, start_side, end_side);
  path = simplify_route(path, false, false);
  rebuild_end_stubs(path, start_side, start_target.transform, end_side, end_target.transform);
  path = orthogonalize_route(path, start_side, end_side);
  path = simplify_route(path, start_side.has_value(), end_side.has_value());
  if (path.size() >= 5) {
    RoutePath shortcut = shortcut_elbow_path(path, start_side.has_value(), end_side.has_value());
    const bool crosses_target = route_hits_rect(start_target.box, shortcut, connector) ||
                                route_hits_rect(end_target.box, shortcut, connector);
    if (shortcut.size() == path.size() || !crosses_target) path = std::move(shortcut);
  }
  finish_elbow_route(path, start_side, start_target.transform, end_side, end_target.transform, {});
  return path;
}

namespace {

// The route between the anchors, with the obstacles it and its shaping can meet, kept in the entry.
void route_drag_entry(core::WorldContext& world, core::Entity connector, const core::InteractionState* state,
                      DragRouteEntry& entry, Vec2 start_anchor, Vec2 end_anchor, const DragRouteEnds& ends,
                      RouteBoardIndex* index, std::uint64_t run) {
  const std::array<core::Entity, 1> excluded{connector};
  // The router looks only at the obstacles within 200 of its ends' box, and the shaping below only at those
  // within 64 of the route's: with the run's index only those are kept.
  const core::Rect region = grown_rect(*points_box(std::array<Vec2, 2>{start_anchor, end_anchor}), drag_router_reach);
  entry.obstacles.clear();
  if (index != nullptr) {
    entry.board_obstacles = index->obstacle_count(excluded, true);
    index->obstacles_meeting(region, excluded, true, entry.obstacles);
  } else {
    entry.obstacles = collect_obstacle_rects(world, excluded, state);
    entry.board_obstacles = entry.obstacles.size();
  }
  entry.start_anchor = start_anchor;
  entry.end_anchor = end_anchor;
  entry.start_side = ends.start_side;
  entry.end_side = ends.end_side;
  entry.route.reset();
  entry.pending = false;
  entry.routed_run = run;
  if (entry.board_obstacles > 0) {
    std::vector<line_element::RouteObstacle> obstacles;
    obstacles.reserve(entry.obstacles.size());
    for (const core::Rect& rect : entry.obstacles) obstacles.push_back({std::nullopt, rect});
    ++entry.router_runs;
    if (auto routed = line_element::route_orthogonal_default(start_anchor, end_anchor,
                                                             line_element::route_side(ends.start_side),
                                                             line_element::route_side(ends.end_side), obstacles)) {
      entry.route = std::move(*routed);
    }
  }
  if (index != nullptr && entry.route) {
    const core::Rect reach = grown_rect(*points_box(*entry.route), drag_finish_reach);
    const core::Rect kept = region;
    if (!(kept.min_x <= reach.min_x && kept.min_y <= reach.min_y && reach.max_x <= kept.max_x &&
          reach.max_y <= kept.max_y)) {
      entry.obstacles.clear();
      index->obstacles_meeting({std::min(kept.min_x, reach.min_x), std::min(kept.min_y, reach.min_y),
                                std::max(kept.max_x, reach.max_x), std::max(kept.max_y, reach.max_y)},
                               excluded, true, entry.obstacles);
    }
  }
}

// The connector's preview from the entry's route: shaped against the kept obstacles, mapped into the
// connector's frame and joined to its present end points, written in place. A pending entry's route is
// first shifted onto the anchors it waits for; one without a route for its sides leaves the path alone.
void show_drag_entry(core::WorldContext& world, core::Entity connector, const DragRouteEntry& entry,
                     const DragRouteEnds& ends, const std::optional<core::Transform>& frame, Vec2 present_front,
                     Vec2 present_back) {
  if (!entry.route) {
    // Routed late and found nothing: the connector shows the plain path it had when the route was put off,
    // as it would have had the router run then.
    if (entry.pending_plain) {
      if (auto geometry = world.get_mut<core::PolylineGeometry>(connector)) geometry->points = *entry.pending_plain;
    }
    return;
  }
  RoutePath cornered;
  if (entry.pending) {
    if (ends.start_side != entry.start_side || ends.end_side != entry.end_side) return;
    cornered = stretch_elbow_legs(*entry.route, entry.pending_start_anchor, entry.pending_end_anchor);
  } else {
    cornered = *entry.route;
  }
  insert_route_corners(cornered);
  RoutePath finished = cornered;
  finish_elbow_route(finished, ends.start_side, ends.start_target.transform, ends.end_side,
                     ends.end_target.transform, entry.obstacles);
  RoutePath result = count_rect_hits(finished, entry.obstacles) < count_rect_hits(cornered, entry.obstacles)
                         ? std::move(finished)
                         : std::move(cornered);
  for (Vec2& p : result) p = to_connector(p, frame);
  attach_route_ends(result, present_front, present_back, ends.start_side, ends.end_side);

  // The drag's preview: written in place, not recorded as a change of the connector.
  if (auto geometry = world.get_mut<core::PolylineGeometry>(connector)) {
    geometry->points = std::move(result);
    geometry->handles.reset();
  }
}

// The present path's end points, in the connector's frame; none for fewer than two points.
std::optional<std::pair<Vec2, Vec2>> present_ends(const core::WorldContext& world, core::Entity connector) {
  const auto geometry = world.get<core::PolylineGeometry>(connector);
  if (!geometry || geometry->points.size() < 2) return std::nullopt;
  return std::pair{geometry->points.front(), geometry->points.back()};
}

}  // namespace

void apply_drag_route(core::WorldContext& world, core::Entity connector, const core::InteractionState* state,
                      const DragRouteEnds& ends, DragCache& cache, RouteBoardIndex* index, bool defer) {
  const std::optional<core::Transform> frame = own_connector_transform(world, connector);
  const auto present = present_ends(world, connector);
  if (!present) return;
  const Vec2 start_anchor = snap_to_box_side(to_board(present->first, frame), ends.start_side, ends.start_target.box);
  const Vec2 end_anchor = snap_to_box_side(to_board(present->second, frame), ends.end_side, ends.end_target.box);

  auto [found, created] = cache.try_emplace(connector);
  DragRouteEntry& entry = found->second;
  if (created) {
    entry.start_anchor = start_anchor;
    entry.end_anchor = end_anchor;
    entry.start_side = ends.start_side;
    entry.end_side = ends.end_side;
  }
  const bool stale = distance_squared_between(start_anchor, entry.start_anchor) > end_move_squared ||
                     distance_squared_between(end_anchor, entry.end_anchor) > end_move_squared ||
                     ends.start_side != entry.start_side || ends.end_side != entry.end_side || !entry.route ||
                     entry.board_obstacles == 0;
  // Back within a unit of where it was routed, a put-off route is current again.
  entry.pending = false;
  entry.pending_plain.reset();
  if (stale && defer) {
    entry.pending = true;
    if (const auto geometry = world.get<core::PolylineGeometry>(connector)) entry.pending_plain = geometry->points;
    entry.pending_ends = ends;
    entry.pending_start_anchor = start_anchor;
    entry.pending_end_anchor = end_anchor;
  } else if (stale) {
    route_drag_entry(world, connector, state, entry, start_anchor, end_anchor, ends, index, 0);
  }
  show_drag_entry(world, connector, entry, ends, frame, present->first, present->second);
}

std::size_t route_pending_drag_routes(core::WorldContext& world, const core::InteractionState* state,
                                      DragCache& cache, RouteBoardIndex* index, const DragRouteBudget* budget,
                                      const utils::Clock& clock) {
  struct Waiting {
    core::Entity connector;
    DragRouteEntry* entry;
    bool unrouted_sides;
  };
  std::vector<Waiting> waiting;
  for (auto& [connector, entry] : cache) {
    if (!entry.pending) continue;
    const bool unrouted = !entry.route || entry.pending_ends.start_side != entry.start_side ||
                          entry.pending_ends.end_side != entry.end_side;
    waiting.push_back({connector, &entry, unrouted});
  }
  // Those showing no route of their own first, then those routed longest ago; the entity breaks ties, so
  // that the order does not hang on the cache's.
  std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
    if (a.unrouted_sides != b.unrouted_sides) return a.unrouted_sides;
    if (a.entry->routed_run != b.entry->routed_run) return a.entry->routed_run < b.entry->routed_run;
    return a.connector < b.connector;
  });
  const auto now_ms = [&] {
    return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
  };
  const double start = now_ms();
  std::size_t routed = 0;
  for (const Waiting& next : waiting) {
    // A route is started only when one as long as this run's routes so far still fits in the budget.
    if (budget != nullptr && routed > 0) {
      const double spent = now_ms() - start;
      if (routed >= budget->most_routes || spent + spent / static_cast<double>(routed) > budget->milliseconds) break;
    }
    DragRouteEntry& entry = *next.entry;
    const auto present = present_ends(world, next.connector);
    if (!present) {
      entry.pending = false;
      continue;
    }
    const DragRouteEnds ends = entry.pending_ends;
    route_drag_entry(world, next.connector, state, entry, entry.pending_start_anchor, entry.pending_end_anchor, ends,
                     index, budget != nullptr ? budget->run : 0);
    ++routed;
    show_drag_entry(world, next.connector, entry, ends, own_connector_transform(world, next.connector),
                    present->first, present->second);
  }
  return routed;
}

PolylineEndsUpdate update_polyline_ends(core::WorldContext& world, core::Entity connector,
                                        const core::PolylineGeometry& polyline, line_element::LineBinding* binding,
                                        const core::InteractionState* state, bool drag, DragCache& cache,
                                        RouteBoardIndex* index, bool defer_drag_route) {
  PolylineEndsUpdate update;
  const std::vector<Vec2>& points = polyline.points;
  const std::size_t n = points.size();
  if (n < 2) return update;
  update.ran = true;

  const std::optional<core::Transform> frame = own_connector_transform(world, connector);
  const bool orthogonal = polyline.orthogonal;
  std::optional<BindingEndpoint>* start = binding != nullptr ? &binding->start : nullptr;
  std::optional<BindingEndpoint>* end = binding != nullptr ? &binding->end : nullptr;
  const bool has_start = start != nullptr && start->has_value();
  const bool has_end = end != nullptr && end->has_value();

  Vec2 start_hint = to_board(orthogonal ? points[1] : points[n - 1], frame);
  Vec2 end_hint = to_board(orthogonal ? points[n - 2] : points[0], frame);
  if (has_end) {
    if (const auto estimate = estimate_end_point(world, state, **end)) start_hint = *estimate;
  }
  if (has_start) {
    if (const auto estimate = estimate_end_point(world, state, **start)) end_hint = *estimate;
  }

  // An elbow connector's automatic sides are its route's choice: while their targets stay where they were,
  // they are kept, and the connector, which already runs from them, is left alone.
  const bool routed_sides = orthogonal && !drag;
  EndState s, e;
  if (has_start) {
    s = resolve_polyline_end(world, state, **start, start_hint, points[0], frame, routed_sides, update.binding_changed);
  }
  if (has_end) {
    e = resolve_polyline_end(world, state, **end, end_hint, points[n - 1], frame, routed_sides, update.binding_changed);
  }

  const std::optional<HandleList> handles = line_element::polyline_handles(polyline);
  const EndTarget start_target = has_start ? read_end_target(world, state, *start) : EndTarget{};
  const EndTarget end_target = has_end ? read_end_target(world, state, *end) : EndTarget{};

  std::optional<CurveCandidate> curve;
  if (!orthogonal && handles && !handles->empty() && !drag && binding != nullptr) {
    curve = search_curve_sides(world, *binding, points, *handles, start_target, end_target);
    if (curve) {
      const auto follow = [&](std::optional<BindingEndpoint>& bound, OptionalSide chosen) {
        if (!bound || bound->anchor != BindingAnchor::AutoCenter || !chosen || bound->side == *chosen) return;
        bound->side = *chosen;
        update.binding_changed = true;
      };
      follow(binding->start, curve->start_side);
      follow(binding->end, curve->end_side);
    }
  }
  if (!s.moved && !e.moved && !curve) return update;

  const Vec2 first = s.moved ? *s.local : points[0];
  const Vec2 last = e.moved ? *e.local : points[n - 1];
  core::PolylineGeometry next = polyline;

  OptionalSide drag_start_side = s.side;
  OptionalSide drag_end_side = e.side;
  if (orthogonal && !drag) {
    std::optional<ElbowRoute> route;
    if (binding != nullptr) {
      RoutePath board_points;
      board_points.reserve(n);
      for (const Vec2 p : points) board_points.push_back(to_board(p, frame));
      route = choose_elbow_route(connector, binding->start, binding->end, world, board_points, false,
                                 start_target.transform, end_target.transform, index);
      ++update.routes_chosen;
    }
    if (route) {
      next.points.clear();
      for (const Vec2 p : route->route) next.points.push_back(to_connector(p, frame));
      // The sides the route leaves and enters by are stored, so that the binding says where the connector
      // runs: a side left behind would read as a moved end on the next frame and route the connector again.
      const auto take_side = [&](std::optional<BindingEndpoint>& bound, std::uint8_t side) {
        if (!bound || bound->anchor != BindingAnchor::AutoCenter) return;
        const auto routed = static_cast<BindingSide>(side);
        if (bound->side != routed) update.binding_changed = true;
        bound->side = routed;
      };
      if (has_start) take_side(*start, route->start_side);
      if (has_end) take_side(*end, route->end_side);
      next.handles.reset();
    } else if (n >= 4) {
      next.points = stretch_and_tidy(points, first, last, s.side, e.side, start_target, end_target, frame);
    } else {
      next.points = build_simple_elbow(first, s.side, start_target.transform, last, e.side, end_target.transform);
      next.handles.reset();
    }
  } else if (orthogonal) {
    Vec2 dragged_first = first;
    Vec2 dragged_last = last;
    if (has_start) rechoose_dragged_side(world, *start, start_target, last, dragged_first, drag_start_side, frame);
    if (has_end) rechoose_dragged_side(world, *end, end_target, first, dragged_last, drag_end_side, frame);
    next.points = build_simple_elbow(dragged_first, drag_start_side, start_target.transform, dragged_last,
                                     drag_end_side, end_target.transform);
    next.handles.reset();
  } else {
    if (s.moved) next.points.front() = *s.local;
    if (e.moved) next.points.back() = *e.local;
    if (!drag && curve) {
      next.points = curve->points;
      next.auto_smooth = false;
      next.handles = curve->handles;
    }
  }

  core::Rect bounds = line_element::polyline_bounds(next);
  widen_to(bounds, start_target.box);
  widen_to(bounds, end_target.box);
  write_polyline(world, connector, std::move(next), core::BoundingBox{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}});

  if (drag && orthogonal) {
    apply_drag_route(world, connector, state, DragRouteEnds{drag_start_side, drag_end_side, start_target, end_target},
                     cache, index, defer_drag_route);
  }
  return update;
}

}  // namespace quillmere::plugins::line
