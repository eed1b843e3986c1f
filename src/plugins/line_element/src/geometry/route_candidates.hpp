#pragma once

// The router's candidate routes and stub lengths, apart for their tests.

#include <vector>

#include "quillmere/plugins/line_element/geometry/routing.hpp"

namespace quillmere::plugins::line_element {

// The first stub length: 48 for ends 160 or more apart (in Manhattan distance), else a quarter of that
// distance within 8..48. The fifth candidate is stubbed with it.
float route_first_stub(core::Vec2 start, core::Vec2 end);

// The stub length of every later step: the first one, at most `max_stub` (itself at least 1).
float route_stub(core::Vec2 start, core::Vec2 end, float max_stub);

// In order: the L routes horizontal first and vertical first, the Z routes with a vertical and with a
// horizontal middle, and for a bound start the Z route whose middle runs across the start's side, stubbed
// with the first stub length and simplified.
std::vector<Route> route_candidates(core::Vec2 start, core::Vec2 end, RouteSide start_side, RouteSide end_side);

}  // namespace quillmere::plugins::line_element
