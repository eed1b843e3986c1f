#pragma once

// The obstacles one routing call keeps: each near obstacle's own box, its box grown by the routing margin
// and its outline, borrowed from the caller's list for the length of the call (the caller owns the list and
// keeps it unchanged until the router returns).

#include <span>
#include <vector>

#include "quillmere/plugins/line_element/geometry/routing.hpp"

namespace quillmere::plugins::line_element {

// How far routes keep from the boxes of obstacles (outlines are not grown).
inline constexpr float route_obstacle_margin = 12.0f;

struct KeptObstacle {
  core::Rect box;
  core::Rect inflated;
  const std::vector<core::Vec2>* outline = nullptr;
};

using KeptObstacles = std::vector<KeptObstacle>;

// The obstacle tested as its outline when it has one, else as its box.
bool segment_hits(core::Vec2 a, core::Vec2 b, const core::Rect& box, const std::vector<core::Vec2>* outline);

// The box test alone: only the inside of the box shrunk by 0.5 counts.
bool segment_hits_box(core::Vec2 a, core::Vec2 b, const core::Rect& box);

// route_hits_obstacles over kept obstacles (their boxes for the exemptions, the inflated boxes for the
// tests).
bool route_hits_kept(std::span<const core::Vec2> route, std::span<const KeptObstacle> obstacles, RouteSide start_side,
                     RouteSide end_side);

Route shortcut_kept(std::span<const core::Vec2> route, std::span<const KeptObstacle> obstacles, RouteSide start_side,
                    RouteSide end_side);

}  // namespace quillmere::plugins::line_element
