#include "quillmere/plugins/line/system/route_board.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "geometry/end_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/change_tracker.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/system/route_choice.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;

// A rectangle spanning more cells than this (a frame spans some tens) is listed with every query instead.
constexpr std::int64_t widest_bucketed_span = 1024;
// Cells are at least this wide, and the grid has at most a few cells per rectangle.
constexpr float least_cell = 64.0f;
constexpr double cells_per_rect = 2.0;

bool finite_rect(const core::Rect& r) {
  return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}

bool excluded_entity(std::span<const core::Entity> excluded, core::Entity entity) {
  return std::find(excluded.begin(), excluded.end(), entity) != excluded.end();
}

bool is_connector_entity(const core::WorldContext& world, core::Entity entity) {
  return (world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity)) &&
         !world.world.has<core::Geometry>(entity);
}


}  // namespace

core::Rect grown_rect(const core::Rect& rect, float margin) {
  return {rect.min_x - margin, rect.min_y - margin, rect.max_x + margin, rect.max_y + margin};
}

std::optional<core::Rect> points_box(std::span<const Vec2> points) {
  if (points.empty()) return std::nullopt;
  core::Rect box{points.front().x, points.front().y, points.front().x, points.front().y};
  for (const Vec2 p : points) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  return box;
}

// ---- RectBuckets ----

RectBuckets::Span RectBuckets::span_of(const core::Rect& r) const {
  const auto column = [&](float x) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>((x - origin_x_) / cell_), 0, columns_ - 1);
  };
  const auto row = [&](float y) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>((y - origin_y_) / cell_), 0, rows_ - 1);
  };
  return Span{column(r.min_x), row(r.min_y), column(r.max_x), row(r.max_y)};
}

bool RectBuckets::bucketed_span(const core::Rect& r, Span& span) const {
  if (!finite_rect(r) || r.min_x > r.max_x || r.min_y > r.max_y) return false;
  span = span_of(r);
  return (span.x1 - span.x0 + 1) * (span.y1 - span.y0 + 1) <= widest_bucketed_span;
}

void RectBuckets::build(std::span<const core::Rect> rects) {
  starts_.clear();
  ids_.clear();
  wide_.clear();
  added_.clear();
  seen_.assign(rects.size(), 0);
  stamp_ = 0;
  columns_ = rows_ = 0;

  core::Rect extent{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  std::size_t finite = 0;
  for (const core::Rect& r : rects) {
    if (!finite_rect(r)) continue;
    ++finite;
    extent.min_x = std::min(extent.min_x, r.min_x);
    extent.min_y = std::min(extent.min_y, r.min_y);
    extent.max_x = std::max(extent.max_x, r.max_x);
    extent.max_y = std::max(extent.max_y, r.max_y);
  }
  if (finite == 0) {
    for (std::uint32_t i = 0; i < rects.size(); ++i) wide_.push_back(i);
    return;
  }
  const double width = std::max(1.0, static_cast<double>(extent.max_x) - extent.min_x);
  const double height = std::max(1.0, static_cast<double>(extent.max_y) - extent.min_y);
  const double cell = std::max<double>(least_cell, std::sqrt(width * height / (cells_per_rect * static_cast<double>(finite))));
  cell_ = static_cast<float>(cell);
  origin_x_ = extent.min_x;
  origin_y_ = extent.min_y;
  columns_ = static_cast<std::int64_t>(width / cell) + 1;
  rows_ = static_cast<std::int64_t>(height / cell) + 1;

  const auto bucketed = [&](const core::Rect& r, Span& span) { return bucketed_span(r, span); };

  const std::size_t cells = static_cast<std::size_t>(columns_ * rows_);
  starts_.assign(cells + 1, 0);
  Span span{};
  for (std::uint32_t i = 0; i < rects.size(); ++i) {
    if (!bucketed(rects[i], span)) {
      wide_.push_back(i);
      continue;
    }
    for (std::int64_t y = span.y0; y <= span.y1; ++y) {
      for (std::int64_t x = span.x0; x <= span.x1; ++x) ++starts_[static_cast<std::size_t>(y * columns_ + x) + 1];
    }
  }
  for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
  ids_.resize(starts_[cells]);
  std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (std::uint32_t i = 0; i < rects.size(); ++i) {
    if (!bucketed(rects[i], span)) continue;
    for (std::int64_t y = span.y0; y <= span.y1; ++y) {
      for (std::int64_t x = span.x0; x <= span.x1; ++x) ids_[fill[static_cast<std::size_t>(y * columns_ + x)]++] = i;
    }
  }
}

void RectBuckets::add(std::uint32_t id, const core::Rect& rect) {
  if (id >= seen_.size()) return;
  // Cells are only looked at for areas that meet the grid: a rectangle that leaves it is listed with every
  // query, as one spanning too many cells is.
  Span span{};
  const bool inside = columns_ > 0 && rows_ > 0 && rect.min_x >= origin_x_ && rect.min_y >= origin_y_ &&
                      static_cast<double>(rect.max_x) < origin_x_ + static_cast<double>(cell_) * columns_ &&
                      static_cast<double>(rect.max_y) < origin_y_ + static_cast<double>(cell_) * rows_;
  if (!inside || !bucketed_span(rect, span)) {
    wide_.push_back(id);
    return;
  }
  if (added_.empty()) added_.resize(static_cast<std::size_t>(columns_ * rows_));
  for (std::int64_t y = span.y0; y <= span.y1; ++y) {
    for (std::int64_t x = span.x0; x <= span.x1; ++x) added_[static_cast<std::size_t>(y * columns_ + x)].push_back(id);
  }
}

void RectBuckets::candidates(const core::Rect& area, std::vector<std::uint32_t>& out) const {
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  // A rectangle added again is listed where it was and where it is now: each id once.
  const auto take = [&](std::uint32_t id) {
    if (seen_[id] == stamp_) return;
    seen_[id] = stamp_;
    out.push_back(id);
  };
  for (const std::uint32_t id : wide_) take(id);
  if (columns_ == 0 || rows_ == 0) return;
  // An area not finite may reach anything; NaN reaches nothing, which every test of it says as well.
  if (std::isnan(area.min_x) || std::isnan(area.min_y) || std::isnan(area.max_x) || std::isnan(area.max_y)) return;
  const auto column = [&](float x) {
    const double c = std::floor((static_cast<double>(x) - origin_x_) / cell_);
    return static_cast<std::int64_t>(std::clamp(c, -1.0, static_cast<double>(columns_)));
  };
  const auto row = [&](float y) {
    const double r = std::floor((static_cast<double>(y) - origin_y_) / cell_);
    return static_cast<std::int64_t>(std::clamp(r, -1.0, static_cast<double>(rows_)));
  };
  const std::int64_t x0 = std::max<std::int64_t>(column(area.min_x), 0);
  const std::int64_t x1 = std::min<std::int64_t>(column(area.max_x), columns_ - 1);
  const std::int64_t y0 = std::max<std::int64_t>(row(area.min_y), 0);
  const std::int64_t y1 = std::min<std::int64_t>(row(area.max_y), rows_ - 1);
  if (x0 > x1 || y0 > y1) return;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const std::size_t c = static_cast<std::size_t>(y * columns_ + x);
      for (std::uint32_t k = starts_[c]; k < starts_[c + 1]; ++k) take(ids_[k]);
      if (!added_.empty()) {
        for (const std::uint32_t id : added_[c]) take(id);
      }
    }
  }
}

// ---- RouteBoardIndex ----

struct RouteBoardIndex::Obstacles {
  // In walk order.
  std::vector<core::Rect> rects;
  std::vector<core::Entity> entities;
  RectBuckets buckets;
  std::vector<std::uint32_t> found;
  // Kept for a drag: per box, whether the element has no shown transform this run (it is then no obstacle).
  std::vector<bool> hidden;
  std::size_t hidden_count = 0;
};

struct DragObstacles::Kept {
  RouteBoardIndex::Obstacles obstacles;
  // The overridden elements the boxes were walked for, sorted.
  std::vector<core::Entity> overridden;
  // The boxes placed again every run: those of elements whose shown transform an override decides.
  std::vector<std::uint32_t> moving;
};

DragObstacles::DragObstacles() = default;
DragObstacles::~DragObstacles() = default;

void DragObstacles::clear() {
  kept_.reset();
  walks_ = 0;
}

struct RouteBoardIndex::Paths {
  std::vector<ConnectorPath> paths;
  std::vector<core::Entity> entities;
  // Per path, whether it is the entity's line (else its polyline), and whether it was read again.
  std::vector<bool> lines;
  // Per entity, the ids of its paths: its line's, its polyline's (an entity may have both).
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::unordered_map<core::Entity, std::array<std::uint32_t, 2>> slots;
  // A path read again is added where it now runs.
  RectBuckets buckets;
  std::vector<std::uint32_t> found;
};

RouteBoardIndex::RouteBoardIndex(const core::WorldContext& world, const core::InteractionState* state,
                                 DragObstacles* drag)
    : world_(world), state_(state), drag_(state != nullptr ? drag : nullptr) {}

RouteBoardIndex::~RouteBoardIndex() = default;

namespace {

std::vector<core::Entity> overridden_entities(const core::InteractionState& state) {
  std::vector<core::Entity> entities;
  entities.reserve(state.transform_overrides.size());
  for (const auto& [entity, transform] : state.transform_overrides) entities.push_back(entity);
  std::sort(entities.begin(), entities.end());
  return entities;
}

// Whether the change record holds anything that can move, add or remove an obstacle box other than through
// the overrides: connectors are no obstacles, and their own writes are left out.
bool obstacles_may_have_changed(const core::WorldContext& world) {
  const core::ChangeTracker& changes = world.changes;
  if (changes.structure_changed || !changes.despawned.empty()) return true;
  for (const core::Entity entity : changes.created) {
    if (!is_connector_entity(world, entity)) return true;
  }
  for (const core::TypeId type :
       {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>(), core::TypeId::of<core::Parent>()}) {
    const auto found = changes.changed_by_type.find(type);
    if (found == changes.changed_by_type.end()) continue;
    for (const core::Entity entity : found->second) {
      if (!is_connector_entity(world, entity)) return true;
    }
  }
  return false;
}

constexpr std::size_t longest_parent_chain = 256;

// Whether the element's shown transform hangs on an override: its own or a parent's, up its chain.
bool under_override(const core::WorldContext& world, const core::InteractionState& state, core::Entity entity) {
  core::Entity current = entity;
  // A chain that loops comes back to elements already asked about, so a bound on its length is enough.
  for (std::size_t steps = 0; steps < longest_parent_chain; ++steps) {
    if (state.transform_overrides.contains(current)) return true;
    const auto parent = world.get<core::Parent>(current);
    if (!parent || parent->entity == current) return false;
    current = parent->entity;
  }
  return false;
}

}  // namespace

RouteBoardIndex::Obstacles& RouteBoardIndex::drag_obstacles() {
  auto& kept = drag_->kept_;
  if (!drag_ready_) {
    drag_ready_ = true;
    std::vector<core::Entity> overridden = overridden_entities(*state_);
    if (kept && (kept->overridden != overridden || obstacles_may_have_changed(world_))) kept.reset();
    if (!kept) {
      ++drag_->walks_;
      kept = std::make_unique<DragObstacles::Kept>();
      kept->overridden = std::move(overridden);
      Obstacles& o = kept->obstacles;
      core::WorldTransformResolver resolver(world_);
      for (auto [entity, box] : world_.query<const core::BoundingBox>()) {
        if (is_connector_entity(world_, entity)) continue;
        // Overrides replace transforms without adding any: an element has a shown transform exactly when
        // it has a committed one.
        const auto transform = resolver.resolve(entity);
        if (!transform) continue;
        if (under_override(world_, *state_, entity)) kept->moving.push_back(static_cast<std::uint32_t>(o.rects.size()));
        o.rects.push_back(core::transformed_aabb(box, *transform));
        o.entities.push_back(entity);
      }
      o.hidden.assign(o.rects.size(), false);
      // The moving boxes are listed with every query and tested where they are shown.
      std::vector<core::Rect> placed = o.rects;
      for (const std::uint32_t id : kept->moving) placed[id] = core::Rect{NAN, NAN, NAN, NAN};
      o.buckets.build(placed);
    }
    Obstacles& o = kept->obstacles;
    for (const std::uint32_t id : kept->moving) {
      const core::Entity entity = o.entities[id];
      const auto box = world_.get<core::BoundingBox>(entity);
      const auto transform = core::world_transform(*state_, world_, entity);
      const bool hide = !box || !transform;
      if (!hide) o.rects[id] = core::transformed_aabb(*box, *transform);
      if (o.hidden[id] != hide) {
        o.hidden[id] = hide;
        o.hidden_count += hide ? 1 : 0;
        o.hidden_count -= hide ? 0 : 1;
      }
    }
  }
  return kept->obstacles;
}

RouteBoardIndex::Obstacles& RouteBoardIndex::obstacles(bool shown) {
  if (shown && drag_ != nullptr) return drag_obstacles();
  std::unique_ptr<Obstacles>& kept = shown && state_ != nullptr ? shown_ : committed_;
  if (kept) return *kept;
  kept = std::make_unique<Obstacles>();
  Obstacles& o = *kept;
  core::WorldTransformResolver resolver(world_);
  const bool with_state = shown && state_ != nullptr;
  if (const auto* storage = world_.world.storage<core::BoundingBox>()) {
    o.rects.reserve(storage->size());
    o.entities.reserve(storage->size());
  }
  for (auto [entity, box] : world_.query<const core::BoundingBox>()) {
    if (is_connector_entity(world_, entity)) continue;
    const auto transform = with_state ? core::world_transform(*state_, world_, entity) : resolver.resolve(entity);
    if (!transform) continue;
    o.rects.push_back(core::transformed_aabb(box, *transform));
    o.entities.push_back(entity);
  }
  o.buckets.build(o.rects);
  return o;
}

void RouteBoardIndex::obstacles_meeting(const core::Rect& area, std::span<const core::Entity> excluded, bool shown,
                                        std::vector<core::Rect>& out) {
  Obstacles& o = obstacles(shown);
  o.found.clear();
  o.buckets.candidates(area, o.found);
  // Walk order: the router keeps its obstacles in the order given, and its channels between equal boxes
  // follow that order.
  std::sort(o.found.begin(), o.found.end());
  for (const std::uint32_t id : o.found) {
    if (o.hidden_count > 0 && o.hidden[id]) continue;
    if (!core::rects_intersect(o.rects[id], area)) continue;
    if (!excluded.empty() && excluded_entity(excluded, o.entities[id])) continue;
    out.push_back(o.rects[id]);
  }
}

std::size_t RouteBoardIndex::obstacle_count(std::span<const core::Entity> excluded, bool shown) {
  Obstacles& o = obstacles(shown);
  std::size_t count = o.rects.size() - o.hidden_count;
  for (const core::Entity entity : excluded) {
    // A connector is never an obstacle: only other entities need looking for.
    if (is_connector_entity(world_, entity)) continue;
    for (std::size_t id = 0; id < o.entities.size(); ++id) {
      if (o.entities[id] == entity && !(o.hidden_count > 0 && o.hidden[id])) --count;
    }
  }
  return count;
}

namespace {

std::optional<ConnectorPath> read_connector_path(const core::WorldContext& world, core::Entity entity, bool line) {
  RoutePath points;
  if (line) {
    const auto geometry = world.get<core::LineGeometry>(entity);
    if (!geometry) return std::nullopt;
    points = flatten_line_path(*geometry);
  } else {
    const auto geometry = world.get<core::PolylineGeometry>(entity);
    if (!geometry) return std::nullopt;
    points = flatten_polyline_path(geometry->points, line_element::polyline_handles(*geometry));
  }
  if (points.empty()) return std::nullopt;
  const auto transform = core::resolve_world_transform(world, entity);
  if (!transform) return std::nullopt;
  for (Vec2& p : points) p = to_world(p, *transform);
  const core::Rect box = *points_box(points);
  return ConnectorPath{std::move(points), box};
}

}  // namespace

RouteBoardIndex::Paths& RouteBoardIndex::paths() {
  if (paths_) return *paths_;
  paths_ = std::make_unique<Paths>();
  Paths& p = *paths_;
  // Every connector gets a slot for each geometry it has, even one without a path yet, so that a path it
  // gains during the run is found. Lines first, then polylines, as collect_connector_paths lists them.
  const auto keep = [&](core::Entity entity, bool line) {
    if (world_.world.has<core::Geometry>(entity)) return;
    auto path = read_connector_path(world_, entity, line);
    auto [slot, created] = p.slots.try_emplace(entity, std::array<std::uint32_t, 2>{Paths::none, Paths::none});
    slot->second[line ? 0 : 1] = static_cast<std::uint32_t>(p.paths.size());
    p.paths.push_back(path ? std::move(*path) : ConnectorPath{});
    p.entities.push_back(entity);
    p.lines.push_back(line);
  };
  for (auto [entity, line] : world_.query<const core::LineGeometry>()) keep(entity, true);
  for (auto [entity, polyline] : world_.query<const core::PolylineGeometry>()) keep(entity, false);
  std::vector<core::Rect> boxes;
  boxes.reserve(p.paths.size());
  for (const ConnectorPath& path : p.paths) boxes.push_back(path.box);
  p.buckets.build(boxes);
  return p;
}

void RouteBoardIndex::connector_paths_meeting(const core::Rect& area, core::Entity connector,
                                              std::span<const core::Entity> targets, std::vector<ConnectorPath>& out) {
  Paths& p = paths();
  p.found.clear();
  p.buckets.candidates(area, p.found);
  std::sort(p.found.begin(), p.found.end());
  for (const std::uint32_t id : p.found) {
    const core::Entity entity = p.entities[id];
    if (entity == connector || excluded_entity(targets, entity)) continue;
    const ConnectorPath& path = p.paths[id];
    if (path.points.empty() || !core::rects_intersect(path.box, area)) continue;
    out.push_back(path);
  }
}

void RouteBoardIndex::connector_changed(core::Entity connector) {
  if (!paths_) return;
  Paths& p = *paths_;
  const auto found = p.slots.find(connector);
  if (found == p.slots.end()) return;
  for (const std::uint32_t id : found->second) {
    if (id == Paths::none) continue;
    auto path = read_connector_path(world_, connector, p.lines[id]);
    p.paths[id] = path ? std::move(*path) : ConnectorPath{};
    if (!p.paths[id].points.empty()) p.buckets.add(id, p.paths[id].box);
  }
}

std::size_t RouteBoardIndex::walks() const {
  return static_cast<std::size_t>(committed_ != nullptr) + static_cast<std::size_t>(shown_ != nullptr) +
         static_cast<std::size_t>(paths_ != nullptr);
}

}  // namespace quillmere::plugins::line
