#pragma once

// What elbow routing reads of the board during one run of the connector system, gathered once for the run
// and looked up by place: the boxes of the elements the routes keep clear of, as committed and as shown
// during a drag, and the paths of the connectors that routes are not to cross. Each kind is gathered at its
// first use, walking the board once and resolving every board transform once; a route then asks for what
// meets the rectangle it can reach instead of walking the board itself. The answers are those the walks of
// collect_obstacle_rects and collect_connector_paths give, cut to the rectangle asked for: every obstacle
// or path that meets it (edges included), obstacles in the order the walk lists them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

struct ConnectorPath;

// Rectangles numbered by their place in a list, bucketed in the cells of a uniform grid over them, for
// queries by rectangle.
class RectBuckets {
 public:
  // Buckets the rectangles; rectangle i gets id i.
  void build(std::span<const core::Rect> rects);
  // The ids of the rectangles whose cells meet `area`, each once, in no order, appended to `out`; the
  // rectangles that are not finite or span too many cells are always listed. The caller tests the
  // rectangles themselves.
  void candidates(const core::Rect& area, std::vector<std::uint32_t>& out) const;
  // Rectangle `id` (one of those built) is found also where `rect` lies, from now on; where it was is still
  // answered too.
  void add(std::uint32_t id, const core::Rect& rect);

 private:
  struct Span {
    std::int64_t x0, y0, x1, y1;
  };
  // The cells a rectangle lies in, clamped to the grid.
  Span span_of(const core::Rect& r) const;
  // Whether the rectangle goes into cells (finite, ordered, spanning few enough), with its span.
  bool bucketed_span(const core::Rect& r, Span& span) const;

  float origin_x_ = 0;
  float origin_y_ = 0;
  float cell_ = 1;
  std::int64_t columns_ = 0;
  std::int64_t rows_ = 0;
  std::vector<std::uint32_t> starts_;  // per cell, where its ids begin in ids_; one more at the end
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> wide_;
  // Per cell, the ids added there since the build; empty until the first add.
  std::vector<std::vector<std::uint32_t>> added_;
  mutable std::vector<std::uint32_t> seen_;  // per id, the query stamp that last listed it
  mutable std::uint32_t stamp_ = 0;
};

class RouteBoardIndex;

// The shown obstacle boxes of one drag, kept from one run of the connector system to the next: the board is
// walked once for the drag, and each later run places again only the elements whose shown place the
// drag's overrides decide (those overridden and those under them). They are walked again when the set of
// overridden elements changes, or when the world's change record holds an element (other than a
// connector) spawned, despawned, or with a changed box, transform or parent, or a structural change.
class DragObstacles {
 public:
  DragObstacles();
  ~DragObstacles();
  DragObstacles(const DragObstacles&) = delete;
  DragObstacles& operator=(const DragObstacles&) = delete;

  // Forgets the boxes; the next drag walks the board afresh.
  void clear();
  // How many times the board was walked for them since the last clear.
  std::size_t walks() const { return walks_; }

 private:
  friend class RouteBoardIndex;
  struct Kept;
  std::unique_ptr<Kept> kept_;
  std::size_t walks_ = 0;
};

class RouteBoardIndex {
 public:
  // Reads the world (and, for the shown boxes, the interaction state) only when asked; both must outlive it
  // and stay as they are, but for connectors reported by connector_changed. With `drag`, the shown boxes
  // come from what it kept of the drag's earlier runs, brought up to date.
  RouteBoardIndex(const core::WorldContext& world, const core::InteractionState* state,
                  DragObstacles* drag = nullptr);
  ~RouteBoardIndex();
  RouteBoardIndex(const RouteBoardIndex&) = delete;
  RouteBoardIndex& operator=(const RouteBoardIndex&) = delete;

  // The obstacle boxes that meet `area`, but those of the excluded entities, in walk order, appended to
  // `out`: `shown` reads elements where the interaction state shows them (collect_obstacle_rects with the
  // state), otherwise where they are committed (without one).
  void obstacles_meeting(const core::Rect& area, std::span<const core::Entity> excluded, bool shown,
                         std::vector<core::Rect>& out);

  // How many obstacle boxes there are on the board, but those of the excluded entities.
  std::size_t obstacle_count(std::span<const core::Entity> excluded, bool shown);

  // The paths of the connectors (collect_connector_paths' paths) whose boxes meet `area`, but the connector's
  // own and its targets', appended to `out`.
  void connector_paths_meeting(const core::Rect& area, core::Entity connector, std::span<const core::Entity> targets,
                               std::vector<ConnectorPath>& out);

  // The connector's geometry may have changed since the paths were gathered: its path is read again.
  void connector_changed(core::Entity connector);

  // How many times each kind was gathered (0 or 1 for the index's life).
  std::size_t walks() const;

 private:
  struct Obstacles;
  struct Paths;
  Obstacles& obstacles(bool shown);
  Paths& paths();

  friend class DragObstacles;
  Obstacles& drag_obstacles();

  const core::WorldContext& world_;
  const core::InteractionState* state_;
  DragObstacles* drag_;
  bool drag_ready_ = false;
  std::unique_ptr<Obstacles> committed_;
  std::unique_ptr<Obstacles> shown_;
  std::unique_ptr<Paths> paths_;
};

// The rectangle grown by `margin` on every side.
core::Rect grown_rect(const core::Rect& rect, float margin);

// The box around the points; none for no points.
std::optional<core::Rect> points_box(std::span<const core::Vec2> points);

}  // namespace quillmere::plugins::line
