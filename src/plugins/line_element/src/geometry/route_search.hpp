#pragma once

// The router's best-first grid search. A state is a grid cell together with the direction it was entered
// in (state index = cell · 5 + direction); the tables hold one entry per state.

#include <bit>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry/route_obstacles.hpp"

namespace quillmere::plugins::line_element {

// Runs shorter than this cost extra, up to the full penalty for a run of no length: both the grid search and
// the final scoring prefer fewer, longer runs.
inline constexpr float short_segment_length = 18.0f;
inline constexpr float short_segment_cost = 24.0f;

// 0 none, 1 +x, 2 −x, 3 +y, 4 −y.
enum RouteDirection : std::uint8_t { route_none = 0, route_pos_x = 1, route_neg_x = 2, route_pos_y = 3, route_neg_y = 4 };
inline constexpr std::uint32_t route_direction_count = 5;

// 2 for none, 1 for ±x, 0 for ±y.
std::uint8_t route_axis_of_direction(std::uint8_t direction);

struct RouteSearchEntry {
  std::uint64_t cell = 0;
  float g = 0.0f;  // cost so far
  float f = 0.0f;  // cost so far plus the estimate to the end
  std::uint8_t direction = route_none;
};

// The f32 total order (that of std::strong_order) as unsigned integers: negative values reversed below
// the positive ones, −0 just below +0, NaNs at the ends.
inline std::uint32_t route_total_order_key(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  return (bits & 0x8000'0000u) != 0 ? ~bits : bits | 0x8000'0000u;
}

// By f, then by g, each by the total order of f32.
inline std::strong_ordering route_queue_order(const RouteSearchEntry& a, const RouteSearchEntry& b) {
  const std::uint64_t ka = std::uint64_t{route_total_order_key(a.f)} << 32 | route_total_order_key(a.g);
  const std::uint64_t kb = std::uint64_t{route_total_order_key(b.f)} << 32 | route_total_order_key(b.g);
  return ka <=> kb;
}
// Moves the entry at `index` up the min-heap until its parent is not greater.
void route_queue_sift_up(std::vector<RouteSearchEntry>& heap, std::size_t index);
void route_queue_push(std::vector<RouteSearchEntry>& heap, RouteSearchEntry entry);
// Removes and returns the least entry; none when the heap is empty.
std::optional<RouteSearchEntry> route_queue_pop(std::vector<RouteSearchEntry>& heap);

// The index of the first value within 1 of `value`, 0 when there is none.
std::size_t find_near_coordinate(std::span<const float> values, float value);

// The Manhattan distance from the cell's point to the end stub point.
float route_grid_heuristic(core::Vec2 point, core::Vec2 end);

// The grid's coordinates before the search: the stub points, their middle, every inflated box's edges grown
// by 12 and every outline point, and the middles of the channels between neighbouring boxes; sorted, with
// values closer than 0.5 to the last one kept removed.
struct RouteGridAxes {
  std::vector<float> xs;
  std::vector<float> ys;
};
RouteGridAxes route_grid_axes(core::Vec2 p0, core::Vec2 p1, std::span<const KeptObstacle> obstacles);

// Per grid cell (row by row, as the search numbers them), the moves out of it whose segment hits one of the
// inflated obstacles (segment_hits): bit 1 << (direction − 1) for each blocked direction.
void route_blocked_moves(const RouteGridAxes& axes, std::span<const KeptObstacle> obstacles,
                         std::vector<std::uint8_t>& blocked);

// Whether the grid is small enough to search: a dense neighbourhood multiplies cells by obstacles into
// tables and tests that would not fit a frame, or memory.
bool route_grid_searchable(const RouteGridAxes& axes, std::size_t inflated_count);

// The cheapest grid path from the start stub point p0 (left in the direction `start_direction`) to the end
// stub point p1 that keeps clear of the inflated obstacles, simplified; none when the end cell cannot be
// reached.
std::optional<Route> route_grid_search(const RouteGridAxes& axes, core::Vec2 p0, core::Vec2 p1,
                                       std::uint8_t start_direction, std::span<const KeptObstacle> obstacles,
                                       float deviation_weight);

}  // namespace quillmere::plugins::line_element
