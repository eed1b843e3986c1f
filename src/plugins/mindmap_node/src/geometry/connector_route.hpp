#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"
#include "quillmere/plugins/mindmap_node/geometry/mind_map_connector_path.hpp"
#include "quillmere/utils/color.hpp"

// The steps of a mind-map connector's path: obstacle tests by sampling, routes both ways round the nodes,
// corner rounding and clean-up. All in world coordinates; sides are the router's codes (0 the edge at
// maximum y, 1 at maximum x, 2 at minimum y, 3 at minimum x).
namespace quillmere::plugins::mindmap_node {

using line_element::Route;
using line_element::RouteObstacle;
using line_element::RouteSide;
using ConnectorObstacles = std::span<const RouteObstacle>;

// How far beyond an end its way out must be free, and the longest stub the router may add at an end.
inline constexpr float connector_clearance = 24.0f;
// The router leans its searched routes towards the straight line between the ends this much.
inline constexpr float connector_route_deviation_weight = 1.0f;

// The unit step out of a side: 0 (0, +1), 1 (+1, 0), 2 (0, −1), 3 (−1, 0).
core::Vec2 route_side_step(RouteSide side);

// Whether an obstacle (borders included) holds the point, or the point moved the clearance out of its side.
bool anchor_blocked(core::Vec2 point, RouteSide side, ConnectorObstacles obstacles);

// The polyline's length plus 1.5 times the largest distance of one of its points from the line through
// `from` and `to` (a line of length below 1 divides by 1).
float route_cost(std::span<const core::Vec2> points, core::Vec2 from, core::Vec2 to);

// The router's route from `from` to `to` and its route back, reversed: the cheaper by route_cost (the
// forward one on a tie), the one found when only one is, none when neither is.
std::optional<Route> route_both_ways(core::Vec2 from, RouteSide from_side, core::Vec2 to, RouteSide to_side,
                                     ConnectorObstacles obstacles);

// The child box a route may end on, and a route to the middle of one of its sides with its cost.
struct ConnectorChildBox {
  core::Vec2 center;
  float width = 0.0f;
  float height = 0.0f;
};
struct ConnectorSideRoute {
  Route points;
  core::Vec2 end;
  float cost = 0.0f;
};

// The middle of the side of the box: 1 at x + w/2, 3 at x − w/2, 0 at y + h/2, 2 at y − h/2.
core::Vec2 child_side_middle(const ConnectorChildBox& child, RouteSide side);

// A route from the start to the middle of the child's `side`; none when that point's way out is blocked or
// no route is found.
std::optional<ConnectorSideRoute> route_to_child_side(core::Vec2 start, RouteSide start_side,
                                                      const ConnectorChildBox& child, RouteSide side,
                                                      ConnectorObstacles obstacles);

// A polyline with one handle entry per point (handles are offsets from their point).
struct RoundedPolyline {
  std::vector<core::Vec2> points;
  std::vector<core::PolylineHandle> handles;
};

// Every corner cut by an arc of up to `radius` (at most 0.4 of each leg, at least 1): the corner point is
// replaced by its two tangent points with quarter-circle handles. A corner with a leg shorter than 1 or
// whose legs are nearly straight (|cos| above 0.99) is dropped; fewer than three points stay as they are.
RoundedPolyline round_polyline_corners(std::span<const core::Vec2> points, float radius);

// Each segment as its cubic (a missing handle makes that end straight), through cubic_hits_obstacles.
bool rounded_path_hits_obstacles(std::span<const core::Vec2> points, std::span<const core::PolylineHandle> handles,
                                 ConnectorObstacles obstacles);

// Whether one of the cubic's 49 points at t = i/48 lies in an obstacle (borders included).
bool cubic_hits_obstacles(core::Vec2 p0, core::Vec2 p1, core::Vec2 p2, core::Vec2 p3, ConnectorObstacles obstacles);

// Whether one of the points every 4 units along the segments (both ends included) lies in an obstacle.
bool polyline_hits_obstacles(std::span<const core::Vec2> points, ConnectorObstacles obstacles);

// Drops points within 0.5 of the last one kept, and middle points of horizontal or vertical runs (within 0.5).
std::vector<core::Vec2> simplify_polyline(std::span<const core::Vec2> points);

// A route of axis-aligned legs: every step that moves more than 0.5 in x and in y together gets a corner,
// (b.x, a.y) or (a.x, b.y), whichever keeps its two legs clear of the obstacles; when both or neither do, the
// one that goes on along the leg before it (the first step: out of the start's side).
std::vector<core::Vec2> square_diagonal_steps(std::span<const core::Vec2> points, RouteSide start_side,
                                              ConnectorObstacles obstacles);

// The polyline variant: thickness 3, solid, no arrows, no fill, round caps, with these points, handles,
// colour, joint and orthogonal flag; bounds over the points and the ends of their handles, widened by 8.
MindMapConnectorPolyline connector_polyline_path(std::vector<core::Vec2> points,
                                                 std::optional<std::vector<core::PolylineHandle>> handles,
                                                 utils::Color color, bool joint_rounded, bool orthogonal);

// The curve variant: thickness 3, solid, no arrows; bounds over its four points, widened by 8.
MindMapConnectorCurve connector_curve_path(core::Vec2 start, core::Vec2 control1, core::Vec2 control2,
                                           core::Vec2 end, utils::Color color);

}  // namespace quillmere::plugins::mindmap_node
