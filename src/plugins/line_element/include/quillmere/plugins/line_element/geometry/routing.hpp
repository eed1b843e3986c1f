#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

// Orthogonal routes between two points around the elements near them, for elbow connectors and mind-map
// links. The router tries cheap candidate shapes first (two L routes, two Z routes and, for a bound start, a
// stubbed Z route), then a best-first search over a grid of the coordinates that matter near the obstacles,
// then the candidates again with stubs; stubbed and searched routes are shortened by a shortcut pass, and
// every answer is tested against the obstacles. All coordinates are in one frame chosen by the caller.
//
// A side is 0 top (0, +1), 1 right (+1, 0), 2 bottom (0, −1), 3 left (−1, 0), or free_side for an end bound
// to nothing, which skips every side test, stub and exemption. No other value may be passed to the router.
namespace quillmere::plugins::line_element {

using RouteSide = std::uint8_t;
inline constexpr RouteSide free_side = 255;

using Route = std::vector<core::Vec2>;

// free_side for none, else the side's code.
RouteSide route_side(std::optional<BindingSide> side);

// An element to keep clear of: tested against its outline (a closed polygon) when it has one, else
// against its box.
struct RouteObstacle {
  std::optional<std::vector<core::Vec2>> outline;
  core::Rect box;

  friend bool operator==(const RouteObstacle&, const RouteObstacle&) = default;
};

// A route of horizontal and vertical segments from start to end, leaving a bound start through its side and
// reaching a bound end through its side; none when there is no obstacle within 200 of the ends' box or no
// tried route keeps clear. Stubs are at most `max_stub` long (at least 1); a `deviation_weight` above 0
// runs the grid search even when a candidate is clear, leaning its route towards the line between the ends.
std::optional<Route> route_orthogonal(core::Vec2 start, core::Vec2 end, RouteSide start_side, RouteSide end_side,
                                      std::span<const RouteObstacle> obstacles, float max_stub,
                                      float deviation_weight);

// route_orthogonal with stubs of up to 48 and no deviation weight: what bound elbow connectors use.
std::optional<Route> route_orthogonal_default(core::Vec2 start, core::Vec2 end, RouteSide start_side,
                                              RouteSide end_side, std::span<const RouteObstacle> obstacles);

// The polyline as points for obstacle tests: a curved segment (an out offset at its first point, an in
// offset at its second) becomes 12 points along its cubic, a straight one its end point.
Route flatten_polyline(std::span<const core::Vec2> points,
                       std::optional<std::span<const core::PolylineHandle>> handles);

// The steps of the router, each usable on its own.

// [a, corner, b] with the corner (b.x, a.y) when horizontal first, else (a.x, b.y); [a, b] when a leg is
// shorter than 1.
Route l_route(core::Vec2 a, core::Vec2 b, bool horizontal_first);

// [a, (mx, a.y), (mx, b.y), b] with a vertical middle leg, else [a, (a.x, my), (b.x, my), b].
Route z_route(core::Vec2 a, core::Vec2 b, bool vertical_middle);

// The route with a stub of `length` out of each bound end (inserted only when it moves more than 1): the
// end's first, then the start's. Routes of fewer than two points and sides above 3 get none.
Route add_route_stubs(Route route, RouteSide start_side, RouteSide end_side, float length);

// Drops inner points of straight runs (within 0.5) and then points closer than 0.5 to the last one kept.
Route simplify_route(std::span<const core::Vec2> route);

// Changes between mostly horizontal and mostly vertical segments.
std::size_t route_bend_count(std::span<const core::Vec2> route);

// Length + 20 per bend + a penalty of up to 24 for each inner segment shorter than 18.
float route_cost(std::span<const core::Vec2> route);

// Whether the segment runs through the obstacle: its box shrunk by 0.5 (a segment along an edge does not),
// or its outline.
bool segment_hits_obstacle(core::Vec2 a, core::Vec2 b, const RouteObstacle& obstacle);

// Whether any segment hits any inflated obstacle, except that a segment leaving a bound start through its
// side may cross the kept obstacles that hold the start, and one entering a bound end likewise.
bool route_hits_obstacles(std::span<const core::Vec2> route, std::span<const RouteObstacle> kept,
                          std::span<const RouteObstacle> inflated, RouteSide start_side, RouteSide end_side);

// Moves more than 0.5 along the side's outward direction and less than 0.5 across it.
bool first_segment_leaves_side(core::Vec2 a, core::Vec2 b, RouteSide side);
// Moves more than 0.5 against the side's outward direction and less than 0.5 across it.
bool last_segment_enters_side(core::Vec2 a, core::Vec2 b, RouteSide side);

// The route with stretches replaced by L routes while that leaves fewer bends, fewer points or a cost
// lower by more than 0.5, and keeps clear; the segments out of bound ends stay.
Route shortcut_route(std::span<const core::Vec2> route, std::span<const RouteObstacle> kept,
                     std::span<const RouteObstacle> inflated, RouteSide start_side, RouteSide end_side);

// The even-odd rule over the implicitly closed polygon.
bool point_in_polygon(float x, float y, std::span<const core::Vec2> polygon);

// Inside the box grown by 0.5, bounds included.
bool point_in_padded_box(core::Vec2 point, const core::Rect& box);

// The index of the first obstacle from `from` on whose box overlaps the region (bounds included).
std::optional<std::size_t> first_overlapping_obstacle(std::span<const RouteObstacle> obstacles, std::size_t from,
                                                      const core::Rect& region);

}  // namespace quillmere::plugins::line_element
