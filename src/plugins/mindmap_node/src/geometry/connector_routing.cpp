/*
 * Picks how a connector gets from its start to a child box, leaving the path search itself to the
 * line element's orthogonal router. For a chosen side of the child, the end point is tested for a
 * free way out, the router is asked in both directions, and the cheaper answer is returned with
 * its end and cost. Nothing is kept between calls.
 */
#include <algorithm>
#include <utility>

#include "geometry/connector_route.hpp"

namespace quillmere::plugins::mindmap_node {

using core::Vec2;

Vec2 route_side_step(RouteSide side) {
  switch (side) {
    case 0: return {0.0f, 1.0f};
    case 1: return {1.0f, 0.0f};
    case 2: return {0.0f, -1.0f};
    case 3: return {-1.0f, 0.0f};
    default: return {};
  }
}

std::optional<Route> route_both_ways(Vec2 from, RouteSide from_side, Vec2 to, RouteSide to_side,
                                     ConnectorObstacles obstacles) {
  std::optional<Route> forward = line_element::route_orthogonal(from, to, from_side, to_side, obstacles,
                                                                connector_clearance, connector_route_deviation_weight);
  std::optional<Route> backward = line_element::route_orthogonal(to, from, to_side, from_side, obstacles,
                                                                 connector_clearance, connector_route_deviation_weight);
  // The backward search starts at the child, so its points are turned round; callers then get a
  // route that runs from start to child whichever search won.
  if (backward) std::ranges::reverse(*backward);
  if (forward && backward) {
    return route_cost(*backward, from, to) < route_cost(*forward, from, to) ? std::move(backward) : std::move(forward);
  }
  // With neither route found this moves an empty backward, so the caller gets no route.
  return forward ? std::move(forward) : std::move(backward);
}

Vec2 child_side_middle(const ConnectorChildBox& child, RouteSide side) {
  const Vec2 c = child.center;
  switch (side) {
    case 0: return {c.x, c.y + child.height * 0.5f};
    case 1: return {c.x + child.width * 0.5f, c.y};
    case 2: return {c.x, c.y - child.height * 0.5f};
    case 3: return {c.x - child.width * 0.5f, c.y};
    default: return c;
  }
}

std::optional<ConnectorSideRoute> route_to_child_side(Vec2 start, RouteSide start_side, const ConnectorChildBox& child,
                                                      RouteSide side, ConnectorObstacles obstacles) {
  const Vec2 end = child_side_middle(child, side);
  if (anchor_blocked(end, side, obstacles)) return std::nullopt;
  auto route = route_both_ways(start, start_side, end, side, obstacles);
  if (!route) return std::nullopt;
  // Taken before the return moves the points out of route; the initialiser evaluates left to
  // right, so a cost computed there would read a moved-from route.
  const float cost = route_cost(*route, start, end);
  return ConnectorSideRoute{std::move(*route), end, cost};
}

}  // namespace quillmere::plugins::mindmap_node
