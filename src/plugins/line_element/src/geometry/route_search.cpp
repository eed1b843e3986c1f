#include "geometry/route_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <utility>

#include "geometry/vector_math.hpp"

namespace quillmere::plugins::line_element {

using core::Vec2;

namespace {

constexpr float turn_cost = 20.0f;
// Neighbouring boxes this far apart or nearer (and more than 1) get a grid line down their gap's middle.
constexpr float widest_channel = 400.0f;
// The largest grids searched: cells, and cells times inflated obstacles (what building the grid's blocked
// moves costs at worst).
constexpr std::uint64_t most_grid_cells = 65'536;
constexpr std::uint64_t most_grid_cell_obstacles = 4'194'304;
constexpr std::uint64_t no_predecessor = ~std::uint64_t{0};

// The moves in the order they are tried, with the bit each has in a cell's blocked mask.
constexpr std::array<std::uint8_t, 4> move_order{route_pos_x, route_neg_x, route_pos_y, route_neg_y};
constexpr std::uint8_t move_bit(std::uint8_t direction) { return static_cast<std::uint8_t>(1u << (direction - 1)); }

bool reverses(std::uint8_t from, std::uint8_t to) {
  return (from == route_neg_x && to == route_pos_x) || (from == route_pos_x && to == route_neg_x) ||
         (from == route_neg_y && to == route_pos_y) || (from == route_pos_y && to == route_neg_y);
}

bool total_less(float a, float b) { return std::strong_order(a, b) < 0; }

// Sorted by the total order of f32, then each value closer than 0.5 to the last one kept dropped.
void sort_and_thin(std::vector<float>& values) {
  std::sort(values.begin(), values.end(), total_less);
  std::vector<float> kept;
  kept.reserve(values.size());
  for (const float v : values) {
    if (kept.empty() || !(std::abs(v - kept.back()) < 0.5f)) kept.push_back(v);
  }
  values = std::move(kept);
}

// A grid line down the middle of each gap between neighbouring boxes along one axis, when the gap is
// between 1 and 400 wide and the boxes' ranges across the axis (grown by the margin) meet.
template <typename Lo, typename Hi, typename AcrossLo, typename AcrossHi>
void add_channels(std::vector<core::Rect> boxes, std::vector<float>& values, Lo lo, Hi hi, AcrossLo across_lo,
                  AcrossHi across_hi) {
  std::stable_sort(boxes.begin(), boxes.end(),
                   [&](const core::Rect& a, const core::Rect& b) { return total_less(lo(a), lo(b)); });
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
    const core::Rect& a = boxes[i];
    const core::Rect& b = boxes[i + 1];
    const float a_end = hi(a) + route_obstacle_margin;
    const float b_start = lo(b) - route_obstacle_margin;
    const float gap = b_start - a_end;
    const bool facing = across_hi(a) + route_obstacle_margin >= across_lo(b) - route_obstacle_margin &&
                        across_hi(b) + route_obstacle_margin >= across_lo(a) - route_obstacle_margin;
    if (gap > 1 && gap <= widest_channel && facing) values.push_back((a_end + b_start) / 2);
  }
}

// A grid line at no finite place cannot be walked; dropping it keeps the grid's order total.
void push_finite(std::vector<float>& values, float v) {
  if (std::isfinite(v)) values.push_back(v);
}

class Grid {
 public:
  Grid(const RouteGridAxes& axes) : xs_(axes.xs), ys_(axes.ys), nx_(xs_.size()), ny_(ys_.size()) {}

  std::size_t nx() const { return nx_; }
  std::size_t ny() const { return ny_; }
  std::size_t cells() const { return nx_ * ny_; }
  std::uint64_t cell(std::size_t ix, std::size_t iy) const { return iy * nx_ + ix; }
  Vec2 point(std::uint64_t cell) const { return {xs_[cell % nx_], ys_[cell / nx_]}; }
  Vec2 point(std::size_t ix, std::size_t iy) const { return {xs_[ix], ys_[iy]}; }

  // The column and row of the neighbour of (ix, iy) in the direction; none at the grid's edge.
  std::optional<std::pair<std::size_t, std::size_t>> neighbour(std::size_t ix, std::size_t iy,
                                                               std::uint8_t direction) const {
    switch (direction) {
      case route_pos_x: return ix + 1 < nx_ ? std::optional(std::pair{ix + 1, iy}) : std::nullopt;
      case route_neg_x: return ix > 0 ? std::optional(std::pair{ix - 1, iy}) : std::nullopt;
      case route_pos_y: return iy + 1 < ny_ ? std::optional(std::pair{ix, iy + 1}) : std::nullopt;
      case route_neg_y: return iy > 0 ? std::optional(std::pair{ix, iy - 1}) : std::nullopt;
      default: return std::nullopt;
    }
  }

  // For every cell, the moves out of it whose segment hits an obstacle. Each obstacle marks only the
  // moves near it, so the search asks one bit per move. A box's reach is exactly the moves that hit it
  // (see box_reach), so they are marked without a test, but for moves along x shorter than 1, which the
  // segment test takes for moves along y: those are tested. An outline's moves are each tested.
  void blocked_moves(std::span<const KeptObstacle> obstacles, std::vector<std::uint8_t>& blocked) const {
    blocked.assign(cells(), 0);
    // Per x edge (column i to i + 1), whether segment_hits_box takes its moves for vertical ones.
    narrow_x_.resize(nx_);
    for (std::size_t ix = 0; ix + 1 < nx_; ++ix) narrow_x_[ix] = std::abs(xs_[ix] - xs_[ix + 1]) < 1 ? 1 : 0;
    for (const KeptObstacle& obstacle : obstacles) {
      if (obstacle.outline) {
        tested_moves(outline_reach(*obstacle.outline), obstacle, blocked);
      } else {
        box_moves(box_reach(obstacle.inflated), obstacle.inflated, blocked);
      }
    }
  }

 private:
  // The rows and the x edges within them (edge i joins column i and i + 1), and the columns and the y
  // edges within them, that can meet one obstacle.
  struct Span {
    std::size_t row_first = 0, row_end = 0, edge_x_first = 0, edge_x_end = 0;
    std::size_t column_first = 0, column_end = 0, edge_y_first = 0, edge_y_end = 0;
  };

  // Every move of the span marked after its own segment test.
  void tested_moves(const Span& reach, const KeptObstacle& obstacle, std::vector<std::uint8_t>& blocked) const {
    const auto hits = [&](Vec2 a, Vec2 b) { return segment_hits(a, b, obstacle.inflated, obstacle.outline); };
    // Moves along x, in the rows that reach through the obstacle.
    for (std::size_t iy = reach.row_first; iy < reach.row_end; ++iy) {
      for (std::size_t ix = reach.edge_x_first; ix < reach.edge_x_end && ix + 1 < nx_; ++ix) {
        if (hits(point(ix, iy), point(ix + 1, iy))) blocked[cell(ix, iy)] |= move_bit(route_pos_x);
        if (hits(point(ix + 1, iy), point(ix, iy))) blocked[cell(ix + 1, iy)] |= move_bit(route_neg_x);
      }
    }
    // Moves along y, in the columns that reach through it.
    for (std::size_t ix = reach.column_first; ix < reach.column_end; ++ix) {
      for (std::size_t iy = reach.edge_y_first; iy < reach.edge_y_end && iy + 1 < ny_; ++iy) {
        if (hits(point(ix, iy), point(ix, iy + 1))) blocked[cell(ix, iy)] |= move_bit(route_pos_y);
        if (hits(point(ix, iy + 1), point(ix, iy))) blocked[cell(ix, iy + 1)] |= move_bit(route_neg_y);
      }
    }
  }

  // The moves of a box's span. Inside it, a move along y, and one along x of 1 or more, has its row (or
  // column) strictly within the box shrunk by 0.5 and its extent overlapping it: segment_hits_box holds.
  void box_moves(const Span& reach, const core::Rect& box, std::vector<std::uint8_t>& blocked) const {
    const std::size_t edge_x_end = std::min(reach.edge_x_end, nx_ > 0 ? nx_ - 1 : 0);
    for (std::size_t iy = reach.row_first; iy < reach.row_end; ++iy) {
      std::uint8_t* row = blocked.data() + iy * nx_;
      for (std::size_t ix = reach.edge_x_first; ix < edge_x_end; ++ix) {
        if (narrow_x_[ix]) {
          if (segment_hits_box(point(ix, iy), point(ix + 1, iy), box)) row[ix] |= move_bit(route_pos_x);
          if (segment_hits_box(point(ix + 1, iy), point(ix, iy), box)) row[ix + 1] |= move_bit(route_neg_x);
          continue;
        }
        row[ix] |= move_bit(route_pos_x);
        row[ix + 1] |= move_bit(route_neg_x);
      }
    }
    const std::size_t edge_y_end = std::min(reach.edge_y_end, ny_ > 0 ? ny_ - 1 : 0);
    for (std::size_t iy = reach.edge_y_first; iy < edge_y_end; ++iy) {
      std::uint8_t* row = blocked.data() + iy * nx_;
      std::uint8_t* next_row = row + nx_;
      for (std::size_t ix = reach.column_first; ix < reach.column_end; ++ix) {
        row[ix] |= move_bit(route_pos_y);
        next_row[ix] |= move_bit(route_neg_y);
      }
    }
  }

  static std::size_t first_above(const std::vector<float>& v, float value) {
    return static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), value) - v.begin());
  }
  static std::size_t first_at_least(const std::vector<float>& v, float value) {
    return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), value) - v.begin());
  }

  // A box is only hit by a segment that reaches into its inside shrunk by 0.5: a move along x needs its row
  // strictly inside and its x range overlapping; a move along y the same with the axes exchanged.
  Span box_reach(const core::Rect& box) const {
    Span s;
    s.row_first = first_above(ys_, box.min_y + 0.5f);
    s.row_end = std::max(s.row_first, first_at_least(ys_, box.max_y - 0.5f));
    s.edge_x_first = std::max<std::size_t>(first_above(xs_, box.min_x + 0.5f), 1) - 1;
    s.edge_x_end = first_at_least(xs_, box.max_x - 0.5f);
    s.column_first = first_above(xs_, box.min_x + 0.5f);
    s.column_end = std::max(s.column_first, first_at_least(xs_, box.max_x - 0.5f));
    s.edge_y_first = std::max<std::size_t>(first_above(ys_, box.min_y + 0.5f), 1) - 1;
    s.edge_y_end = first_at_least(ys_, box.max_y - 0.5f);
    return s;
  }

  // An outline is only hit by a segment that meets the outline's own box; a little slack covers rounding
  // in the exact test. An outline at no finite place reaches the whole grid.
  Span outline_reach(const std::vector<Vec2>& outline) const {
    float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
    float max_x = -min_x, max_y = -min_x;
    for (const Vec2& p : outline) {
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
    const bool finite = std::all_of(outline.begin(), outline.end(),
                                    [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    Span s;
    if (!finite) return Span{0, ny_, 0, nx_, 0, nx_, 0, ny_};
    if (outline.empty()) return s;
    const float slack = 1e-4f * std::max({1.0f, std::abs(min_x), std::abs(max_x), std::abs(min_y), std::abs(max_y)});
    min_x -= slack;
    min_y -= slack;
    max_x += slack;
    max_y += slack;
    s.row_first = first_at_least(ys_, min_y);
    s.row_end = std::max(s.row_first, first_above(ys_, max_y));
    s.edge_x_first = std::max<std::size_t>(first_at_least(xs_, min_x), 1) - 1;
    s.edge_x_end = first_above(xs_, max_x);
    s.column_first = first_at_least(xs_, min_x);
    s.column_end = std::max(s.column_first, first_above(xs_, max_x));
    s.edge_y_first = std::max<std::size_t>(first_at_least(ys_, min_y), 1) - 1;
    s.edge_y_end = first_above(ys_, max_y);
    return s;
  }

  const std::vector<float>& xs_;
  const std::vector<float>& ys_;
  std::size_t nx_;
  std::size_t ny_;
  mutable std::vector<std::uint8_t> narrow_x_;
};

// The search's tables, kept for the next search on the same thread: the connector system routes many
// connectors a frame, and filling fresh tables for every state of each grid cost more than most searches
// themselves. A state's cost and predecessor count only when its stamp is the running search's.
class SearchTables {
 public:
  void start(std::size_t states) {
    if (stamps_.size() < states) {
      stamps_.resize(states, 0);
      best_g_.resize(states);
      predecessor_.resize(states);
    }
    if (++current_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      current_ = 1;
    }
    queue.clear();
  }
  float best_g(std::uint64_t state) const {
    return stamps_[state] == current_ ? best_g_[state] : std::numeric_limits<float>::infinity();
  }
  std::uint64_t predecessor(std::uint64_t state) const {
    return stamps_[state] == current_ ? predecessor_[state] : no_predecessor;
  }
  void set(std::uint64_t state, float g, std::uint64_t from) {
    stamps_[state] = current_;
    best_g_[state] = g;
    predecessor_[state] = from;
  }

  std::vector<std::uint8_t> blocked;
  std::vector<RouteSearchEntry> queue;

 private:
  std::vector<std::uint32_t> stamps_;
  std::vector<float> best_g_;
  std::vector<std::uint64_t> predecessor_;
  std::uint32_t current_ = 0;
};

SearchTables& search_tables() {
  thread_local SearchTables tables;
  return tables;
}

}  // namespace

std::uint8_t route_axis_of_direction(std::uint8_t direction) {
  switch (direction) {
    case route_pos_x:
    case route_neg_x: return 1;
    case route_pos_y:
    case route_neg_y: return 0;
    default: return 2;
  }
}

void route_queue_sift_up(std::vector<RouteSearchEntry>& heap, std::size_t index) {
  // The entry is carried up through a hole rather than swapped at every level.
  const RouteSearchEntry rising = heap[index];
  while (index > 0) {
    const std::size_t parent = (index - 1) / 2;
    if (route_queue_order(rising, heap[parent]) >= 0) break;
    heap[index] = heap[parent];
    index = parent;
  }
  heap[index] = rising;
}

void route_queue_push(std::vector<RouteSearchEntry>& heap, RouteSearchEntry entry) {
  heap.push_back(entry);
  route_queue_sift_up(heap, heap.size() - 1);
}

std::optional<RouteSearchEntry> route_queue_pop(std::vector<RouteSearchEntry>& heap) {
  if (heap.empty()) return std::nullopt;
  const RouteSearchEntry top = heap.front();
  const RouteSearchEntry sinking = heap.back();
  heap.pop_back();
  const std::size_t size = heap.size();
  if (size == 0) return top;
  std::size_t index = 0;
  for (;;) {
    const std::size_t left = 2 * index + 1;
    if (left >= size) break;
    const std::size_t right = left + 1;
    const std::size_t least = right < size && route_queue_order(heap[right], heap[left]) < 0 ? right : left;
    if (route_queue_order(heap[least], sinking) >= 0) break;
    heap[index] = heap[least];
    index = least;
  }
  heap[index] = sinking;
  return top;
}

std::size_t find_near_coordinate(std::span<const float> values, float value) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::abs(values[i] - value) <= 1) return i;
  }
  return 0;
}

float route_grid_heuristic(Vec2 point, Vec2 end) { return std::abs(point.x - end.x) + std::abs(point.y - end.y); }

RouteGridAxes route_grid_axes(Vec2 p0, Vec2 p1, std::span<const KeptObstacle> obstacles) {
  RouteGridAxes axes;
  auto& xs = axes.xs;
  auto& ys = axes.ys;
  for (const float x : {p0.x, (p0.x + p1.x) / 2, p1.x}) push_finite(xs, x);
  for (const float y : {p0.y, (p0.y + p1.y) / 2, p1.y}) push_finite(ys, y);
  std::vector<core::Rect> boxes;
  boxes.reserve(obstacles.size());
  for (const KeptObstacle& obstacle : obstacles) {
    const core::Rect& b = obstacle.inflated;
    boxes.push_back(b);
    push_finite(xs, b.min_x - route_obstacle_margin);
    push_finite(xs, b.max_x + route_obstacle_margin);
    push_finite(ys, b.min_y - route_obstacle_margin);
    push_finite(ys, b.max_y + route_obstacle_margin);
    if (obstacle.outline) {
      for (const Vec2& p : *obstacle.outline) {
        push_finite(xs, p.x);
        push_finite(ys, p.y);
      }
    }
  }
  const std::size_t x_before = xs.size(), y_before = ys.size();
  add_channels(
      boxes, xs, [](const core::Rect& r) { return r.min_x; }, [](const core::Rect& r) { return r.max_x; },
      [](const core::Rect& r) { return r.min_y; }, [](const core::Rect& r) { return r.max_y; });
  add_channels(
      std::move(boxes), ys, [](const core::Rect& r) { return r.min_y; }, [](const core::Rect& r) { return r.max_y; },
      [](const core::Rect& r) { return r.min_x; }, [](const core::Rect& r) { return r.max_x; });
  // Channels between boxes at no finite place are dropped like their edges.
  xs.erase(std::remove_if(xs.begin() + static_cast<std::ptrdiff_t>(x_before), xs.end(),
                          [](float v) { return !std::isfinite(v); }),
           xs.end());
  ys.erase(std::remove_if(ys.begin() + static_cast<std::ptrdiff_t>(y_before), ys.end(),
                          [](float v) { return !std::isfinite(v); }),
           ys.end());
  sort_and_thin(xs);
  sort_and_thin(ys);
  return axes;
}

void route_blocked_moves(const RouteGridAxes& axes, std::span<const KeptObstacle> obstacles,
                         std::vector<std::uint8_t>& blocked) {
  Grid(axes).blocked_moves(obstacles, blocked);
}

bool route_grid_searchable(const RouteGridAxes& axes, std::size_t inflated_count) {
  const std::uint64_t cells = static_cast<std::uint64_t>(axes.xs.size()) * axes.ys.size();
  if (cells == 0 || cells > most_grid_cells) return false;
  return cells * inflated_count <= most_grid_cell_obstacles;
}

std::optional<Route> route_grid_search(const RouteGridAxes& axes, Vec2 p0, Vec2 p1, std::uint8_t start_direction,
                                       std::span<const KeptObstacle> obstacles, float deviation_weight) {
  const Grid grid(axes);
  if (grid.cells() == 0) return std::nullopt;
  const std::uint64_t start_cell = grid.cell(find_near_coordinate(axes.xs, p0.x), find_near_coordinate(axes.ys, p0.y));
  const std::uint64_t end_cell = grid.cell(find_near_coordinate(axes.xs, p1.x), find_near_coordinate(axes.ys, p1.y));
  SearchTables& tables = search_tables();
  const std::size_t states = grid.cells() * route_direction_count;
  tables.start(states);
  grid.blocked_moves(obstacles, tables.blocked);
  const std::vector<std::uint8_t>& blocked = tables.blocked;
  std::vector<RouteSearchEntry>& queue = tables.queue;
  tables.set(start_cell * route_direction_count + start_direction, 0, no_predecessor);
  route_queue_push(queue, {start_cell, 0, route_grid_heuristic(grid.point(start_cell), p1), start_direction});

  const float d = std::max(distance(p0, p1), 1.0f);
  const float weight = std::max(deviation_weight, 0.0f);
  while (const auto entry = route_queue_pop(queue)) {
    const std::uint64_t state = entry->cell * route_direction_count + entry->direction;
    if (entry->g > tables.best_g(state)) continue;
    if (entry->cell == end_cell) break;
    // One division per expanded cell: the column and row are carried to the neighbours.
    const std::size_t ix = entry->cell % grid.nx(), iy = entry->cell / grid.nx();
    const Vec2 from = grid.point(ix, iy);
    for (const std::uint8_t move : move_order) {
      if (reverses(entry->direction, move) || (blocked[entry->cell] & move_bit(move)) != 0) continue;
      const auto neighbour = grid.neighbour(ix, iy, move);
      if (!neighbour) continue;
      const std::uint64_t next = grid.cell(neighbour->first, neighbour->second);
      const Vec2 q = grid.point(neighbour->first, neighbour->second);
      const float l = std::abs(q.x - from.x) + std::abs(q.y - from.y);
      const float turn =
          entry->direction != route_none && route_axis_of_direction(move) != route_axis_of_direction(entry->direction)
              ? turn_cost
              : 0.0f;
      const float short_penalty = l < short_segment_length && entry->cell != start_cell && next != end_cell
                                      ? short_segment_cost * std::max(0.0f, 1 - l / short_segment_length)
                                      : 0.0f;
      const float lean =
          std::abs((q.x - p0.x) * (p1.y - p0.y) - (q.y - p0.y) * (p1.x - p0.x)) / d * weight * std::min(l / d, 1.0f);
      const float g = entry->g + l + turn + short_penalty + lean;
      const std::uint64_t next_state = next * route_direction_count + move;
      if (g < tables.best_g(next_state)) {
        tables.set(next_state, g, state);
        route_queue_push(queue, {next, g, g + route_grid_heuristic(q, p1), move});
      }
    }
  }

  std::uint64_t end_state = end_cell * route_direction_count;
  for (std::uint32_t direction = 1; direction < route_direction_count; ++direction) {
    if (tables.best_g(end_cell * route_direction_count + direction) < tables.best_g(end_state)) {
      end_state = end_cell * route_direction_count + direction;
    }
  }
  if (!(tables.best_g(end_state) < std::numeric_limits<float>::infinity())) return std::nullopt;
  Route path;
  // Costs strictly grow along the predecessors, so the walk ends; the bound only guards the tables.
  for (std::uint64_t s = end_state, steps = 0; s != no_predecessor && steps <= states;
       s = tables.predecessor(s), ++steps) {
    path.push_back(grid.point(s / route_direction_count));
  }
  std::reverse(path.begin(), path.end());
  return simplify_route(path);
}

}  // namespace quillmere::plugins::line_element
