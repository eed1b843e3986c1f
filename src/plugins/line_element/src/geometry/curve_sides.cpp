/*
 * Chooses the sides on which a curved connector leaves and reaches its shapes, together with the
 * points and handles to draw it with. choose_curve_sides tries each pair of candidate sides,
 * builds several curves for it and keeps the best by rectangle crossings, then by alignment with
 * the side normals, then by length. Each candidate is flattened once, and crossings and length are
 * read from that flattening. Since ties keep the earlier candidate, the order in which candidates
 * are offered is part of the result. The remaining functions expose the separate measures and the
 * handle alignment.
 */
#include "quillmere/plugins/line_element/geometry/curve_sides.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"
#include "vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;
using CurveHandleList = std::vector<core::PolylineHandle>;

// Compared with squared lengths, so a handle shorter than 0.001 counts as having no direction.
constexpr float curve_direction_degenerate = 1e-6f;
constexpr std::array<float, 4> curve_handle_lengths{48.0f, 96.0f, 144.0f, 192.0f};
// The one entry in the side list of an unbound end. It keeps the loops running once for that end
// and comes back in the result, but it is not scored, because no_side is passed in its place.
constexpr std::uint8_t curve_unbound_side = 1;

Vec2 unit_or_zero(Vec2 v) {
  const Vec2 u = normalized_or_zero(v);
  return length_squared(u) <= curve_direction_degenerate ? Vec2{} : u;
}

struct CurveScore {
  int crossings = 0;
  float misalignment = 0.0f;
  float length = 0.0f;
};

// Ties keep the earlier candidate; a NaN never wins a comparison.
bool curve_candidate_beats(const CurveScore& candidate, const CurveScore& best) {
  // The measures are compared in strict order, not added up: a curve crossing nothing beats one
  // with a single crossing, however long or badly aligned it is.
  if (candidate.crossings != best.crossings) return candidate.crossings < best.crossings;
  if (candidate.misalignment < best.misalignment) return true;
  if (candidate.misalignment != best.misalignment) return false;
  return candidate.length < best.length;
}

bool route_points_cross(std::span<const Vec2> flat, const core::Rect& rect) {
  for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
    if (segment_crosses_rect(flat[i].x, flat[i].y, flat[i + 1].x, flat[i + 1].y, rect)) return true;
  }
  return false;
}

float route_points_length(std::span<const Vec2> flat) {
  float total = 0.0f;
  for (std::size_t i = 0; i + 1 < flat.size(); ++i) total += distance(flat[i], flat[i + 1]);
  return total;
}

// Everything fixed for one pass of the choice: the targets and which ends can be corrected.
struct CurveChoice {
  const std::optional<core::Transform>& start_target;
  const std::optional<core::Transform>& end_target;
  const std::optional<core::Rect>& start_rect;
  const std::optional<core::Rect>& end_rect;
  bool start_usable = false;
  bool end_usable = false;
  bool start_bound = false;
  bool end_bound = false;

  // One flattening serves the crossing tests and the length.
  CurveScore score(std::span<const Vec2> points, std::optional<std::span<const core::PolylineHandle>> handles,
                   Vec2 start_direction, Vec2 end_direction, std::uint8_t start_side, std::uint8_t end_side) const {
    const Route flat = flatten_polyline(points, handles);
    CurveScore result;
    // Each rectangle adds at most one, however often the curve passes through it, so crossings
    // lies between 0 and 2.
    if (start_rect && route_points_cross(flat, *start_rect)) ++result.crossings;
    if (end_rect && route_points_cross(flat, *end_rect)) ++result.crossings;
    result.misalignment = side_misalignment(start_direction, start_side, start_target) +
                          side_misalignment(end_direction, end_side, end_target);
    result.length = route_points_length(flat);
    return result;
  }
};

// The result runs parallel to `sides`, and the caller uses one index for both. The endpoint must
// be set, as it is dereferenced unchecked. One side without a point makes the whole result none,
// since a gap would shift the indices.
std::optional<std::vector<Vec2>> candidate_points(const std::optional<BindingEndpoint>& endpoint,
                                                  std::span<const std::uint8_t> sides, const core::WorldContext& world,
                                                  const core::InteractionState& interaction,
                                                  const utils::Clock& clock) {
  std::vector<Vec2> out;
  for (const std::uint8_t side : sides) {
    const auto point = bound_end_point_for_side(*endpoint, world, interaction, static_cast<BindingSide>(side), clock);
    if (!point) return std::nullopt;
    out.push_back(*point);
  }
  return out;
}

std::vector<std::uint8_t> side_candidates(const std::optional<BindingEndpoint>& endpoint) {
  if (!endpoint) return {curve_unbound_side};
  // An automatic end may use any of the four sides, and their order here settles ties. Other
  // anchors keep their stored side, so they contribute one candidate.
  if (endpoint->anchor == BindingAnchor::AutoCenter) return {0, 1, 2, 3};
  return {static_cast<std::uint8_t>(endpoint->side)};
}

}  // namespace

CurveHandleList align_curve_end_handles(std::span<const core::PolylineHandle> handles, std::optional<Vec2> start_normal,
                                std::optional<Vec2> end_normal) {
  CurveHandleList out(handles.begin(), handles.end());
  if (out.empty()) return out;
  if (start_normal) {
    const Vec2 ns = *start_normal;
    core::PolylineHandle& first = out.front();
    const Vec2 h = first.out ? *first.out : ns * curve_default_handle;
    const Vec2 u = unit_or_zero(h);
    // A handle close enough to the normal's line, in either direction, is left as it is. One that
    // strays is turned onto the normal but keeps its length, raised to curve_default_handle if
    // shorter, so a long reach survives the correction.
    if ((u.x == 0.0f && u.y == 0.0f) || std::abs(dot(u, ns)) < curve_alignment_limit) {
      first.out = ns * std::max(length(h), curve_default_handle);
    }
  }
  if (end_normal) {
    const Vec2 ne = *end_normal;
    core::PolylineHandle& last = out.back();
    const Vec2 h = last.in ? *last.in : ne * -curve_default_handle;
    const Vec2 u = unit_or_zero(h * -1.0f);
    if ((u.x == 0.0f && u.y == 0.0f) || std::abs(dot(u, ne)) < curve_alignment_limit) {
      last.in = ne * -std::max(length(h), curve_default_handle);
    }
  }
  return out;
}

Vec2 polyline_end_direction(std::span<const Vec2> points, std::optional<std::span<const core::PolylineHandle>> handles,
                            bool at_start) {
  const std::size_t n = points.size();
  if (n < 2) return {};
  if (at_start) {
    if (handles && !handles->empty()) {
      const auto& out = (*handles)[0].out;
      // The direction of travel at the start is the out handle, or the first chord when that
      // handle is missing or too short. It is not normalized; side_misalignment does that.
      if (out && length_squared(*out) > curve_direction_degenerate) return *out;
    }
    return points[1] - points[0];
  }
  if (handles && handles->size() > n - 1) {
    const auto& in = (*handles)[n - 1].in;
    // An in handle points back along the curve, so it is negated to give the direction of travel:
    // an in handle of (-48, 0) means arriving along (48, 0).
    if (in && length_squared(*in) > curve_direction_degenerate) return *in * -1.0f;
  }
  return points[n - 1] - points[n - 2];
}

float side_misalignment(Vec2 direction, std::uint8_t side, const std::optional<core::Transform>& target) {
  if (side == no_side || !target) return 0.0f;
  const Vec2 u = unit_or_zero(direction);
  const Vec2 n = side_normal_world(static_cast<BindingSide>(side), *target);
  // Measures how far the cosine falls short of the limit, so every direction within the limit
  // scores 0 and length decides among them. A direction at right angles to the normal, or one
  // without length, costs the full limit.
  return std::max(0.0f, curve_alignment_limit - std::abs(dot(u, n)));
}

bool curve_crosses_rect(std::span<const Vec2> points, std::optional<std::span<const core::PolylineHandle>> handles,
                        const core::Rect& rect) {
  return route_points_cross(flatten_polyline(points, handles), rect);
}

float flattened_length(std::span<const Vec2> points, std::optional<std::span<const core::PolylineHandle>> handles) {
  return route_points_length(flatten_polyline(points, handles));
}

// The fallback for the end comes before the one for the start, and both are Vec2, so swapped
// arguments would compile unnoticed. Without an automatic end there is no side to choose and the
// result is none.
std::optional<CurveRoute> choose_curve_sides(const std::optional<BindingEndpoint>& start,
                                             const std::optional<BindingEndpoint>& end,
                                             const core::WorldContext& world,
                                             const core::InteractionState& interaction, std::span<const Vec2> points,
                                             const std::optional<CurveHandleList>& handles, Vec2 end_fallback,
                                             Vec2 start_fallback, const std::optional<core::Transform>& start_target,
                                             const std::optional<core::Transform>& end_target,
                                             const std::optional<core::Rect>& start_rect,
                                             const std::optional<core::Rect>& end_rect, const utils::Clock& clock) {
  const bool start_auto = start && start->anchor == BindingAnchor::AutoCenter;
  const bool end_auto = end && end->anchor == BindingAnchor::AutoCenter;
  if (!start_auto && !end_auto) return std::nullopt;
  if (points.size() < 2) return std::nullopt;

  const double started = steady_ms(clock);
  struct TimerGuard {
    const utils::Clock& clock;
    double started;
    // Adding the time in the destructor covers the early returns below as well as the normal one.
    ~TimerGuard() { prepare_timers().route_ms += steady_ms(clock) - started; }
  } timer{clock, started};

  const CurveChoice choice{start_target, end_target, start_rect, end_rect, start && start_target.has_value(),
                           end && end_target.has_value(), start.has_value(), end.has_value()};
  const std::vector<std::uint8_t> start_sides = side_candidates(start);
  const std::vector<std::uint8_t> end_sides = side_candidates(end);
  // An unbound end has one side candidate, and this list has one point to match it. A bound end
  // replaces the list with one point per side.
  std::vector<Vec2> start_points{start_fallback};
  std::vector<Vec2> end_points{end_fallback};
  if (start) {
    auto found = candidate_points(start, start_sides, world, interaction, clock);
    if (!found) return std::nullopt;
    start_points = std::move(*found);
  }
  if (end) {
    auto found = candidate_points(end, end_sides, world, interaction, clock);
    if (!found) return std::nullopt;
    end_points = std::move(*found);
  }

  std::optional<CurveScore> best_score;
  CurveRoute best;
  const auto offer = [&](const CurveScore& score, auto&& make) {
    // The first offer is accepted without a comparison. `make` runs only for a winner, so the
    // points and handles of losing candidates are not copied into a route.
    if (best_score && !curve_candidate_beats(score, *best_score)) return;
    best_score = score;
    best = make();
  };

  std::vector<Vec2> q(points.begin(), points.end());
  std::vector<Vec2> detour(3);
  CurveHandleList variant;
  for (std::size_t si = 0; si < start_sides.size(); ++si) {
    const std::uint8_t s = start_sides[si];
    const std::uint8_t start_scoring = choice.start_bound ? s : no_side;
    const Vec2 ns = choice.start_usable ? side_normal_world(static_cast<BindingSide>(s), *start_target) : Vec2{};
    for (std::size_t ei = 0; ei < end_sides.size(); ++ei) {
      const std::uint8_t e = end_sides[ei];
      const std::uint8_t end_scoring = choice.end_bound ? e : no_side;
      const Vec2 ne = choice.end_usable ? side_normal_world(static_cast<BindingSide>(e), *end_target) : Vec2{};
      const Vec2 ps = start_points[si];
      const Vec2 pe = end_points[ei];
      // q keeps the inner points of the given path, and only its two ends are replaced for each
      // pair of sides.
      q.front() = ps;
      q.back() = pe;

      const auto offer_handles = [&](const CurveHandleList& candidate) {
        const std::span<const core::PolylineHandle> view(candidate);
        const CurveScore score = choice.score(q, view, polyline_end_direction(q, view, true),
                                              polyline_end_direction(q, view, false), start_scoring, end_scoring);
        offer(score, [&] { return CurveRoute{q, s, e, candidate}; });
      };
      if (handles) {
        // The connector's own handles, corrected where needed, are offered first, so they win ties
        // against the fixed lengths that follow.
        offer_handles(align_curve_end_handles(*handles, choice.start_usable ? std::optional<Vec2>(ns) : std::nullopt,
                                              choice.end_usable ? std::optional<Vec2>(ne) : std::nullopt));
        for (const float handle_length : curve_handle_lengths) {
          // Starts again from the given handles for each length, so the inner handles and those at
          // an end without a target stay unchanged.
          variant = *handles;
          if (!variant.empty()) {
            if (choice.start_usable) variant.front().out = ns * handle_length;
            if (choice.end_usable) variant.back().in = ne * -handle_length;
          }
          offer_handles(variant);
        }
      }
      {
        const CurveScore score = choice.score(q, std::nullopt, polyline_end_direction(q, std::nullopt, true),
                                              polyline_end_direction(q, std::nullopt, false), start_scoring,
                                              end_scoring);
        // The same points are also offered without handles, which is the first candidate for a
        // pair when the connector has none.
        offer(score, [&] { return CurveRoute{q, s, e, std::nullopt}; });
      }

      const Vec2 middle = (ps + pe) * 0.5f;
      // Each known rectangle gives four detours through a single point beyond one of its sides,
      // level with the middle between the ends. They replace any inner points. With handles and
      // both rectangles a pair has 6 + 8 = 14 candidates, so two automatic ends lead to at most 16
      // · 14 = 224 flattenings.
      for (const auto* rect : {&start_rect, &end_rect}) {
        if (!*rect) continue;
        const core::Rect& r = **rect;
        const std::array<Vec2, 4> vias{Vec2{r.min_x - curve_detour_margin, middle.y},
                                       Vec2{r.max_x + curve_detour_margin, middle.y},
                                       Vec2{middle.x, r.min_y - curve_detour_margin},
                                       Vec2{middle.x, r.max_y + curve_detour_margin}};
        for (const Vec2 via : vias) {
          detour[0] = ps;
          detour[1] = via;
          detour[2] = pe;
          // For three points without handles, the two chords are what polyline_end_direction would
          // return, so they are passed directly.
          const CurveScore score = choice.score(detour, std::nullopt, via - ps, pe - via, start_scoring, end_scoring);
          offer(score, [&] { return CurveRoute{detour, s, e, std::nullopt}; });
        }
      }
    }
  }
  if (!best_score) return std::nullopt;
  return best;
}

}  // namespace quillmere::plugins::line_element
