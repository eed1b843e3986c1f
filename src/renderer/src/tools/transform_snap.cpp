#include "quillmere/renderer/tools/transform_snap.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::preview::Point;

// Zooms this close to 0 are not divided by.
constexpr float negligible_zoom = 1.1920929e-7f;
constexpr float unrotated_limit = 0.0001f;

// World units per screen pixel.
float world_per_pixel(const core::InputState& input) { return 1.0f / std::max(std::abs(input.zoom), negligible_zoom); }

double steady_ms(const utils::Clock& clock) {
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

// The part of the board the view shows, as is_rect_in_view measures it, widened by `margin` world units.
core::Rect view_rect(const core::InputState& input, float margin) {
  const float half_w = input.viewport_size.x / 2.0f * world_per_pixel(input) + margin;
  const float half_h = input.viewport_size.y / 2.0f * world_per_pixel(input) + margin;
  const core::Vec2 c = input.view_center;
  return core::Rect{c.x - half_w, c.y - half_h, c.x + half_w, c.y + half_h};
}

// The entities the index finds within pick_reach_pixels of the regions (parts of the view) and those it may
// not know yet, in the order the world's query of BoundingBox visits them; none when only the full walk will
// do.
std::optional<std::vector<Entity>> indexed_entities(const core::ToolCallContext& context, const core::BoundsTree* index,
                                                    std::span<const core::Rect> regions) {
  const core::WorldContext& world = context.world;
  const core::InputState& input = context.input;
  if (index == nullptr || index->empty() || world.changes.structure_changed) return std::nullopt;
  // Without a viewport everything counts as in view: the index would narrow nothing.
  if (!(input.viewport_size.x > 0.0f) || !(input.viewport_size.y > 0.0f)) return std::nullopt;
  const auto* bounds_storage = world.world.storage<core::BoundingBox>();
  if (bounds_storage == nullptr) return std::vector<Entity>{};

  const float margin = pick_reach_pixels * world_per_pixel(input);
  std::vector<Entity> entities;
  for (const core::Rect& region : regions) {
    index->query_rect_into(core::Vec2{region.min_x - margin, region.min_y - margin},
                           core::Vec2{region.max_x + margin, region.max_y + margin}, entities);
  }
  // Whatever changed since the tracker was cleared may sit in the index at an old place, or not at all.
  // (A cleared set keeps its slots, so an empty one is not walked.)
  if (!world.changes.changed.empty()) {
    for (const Entity entity : world.changes.changed) entities.push_back(entity);
  }

  // Sorted by the dense position of each entity's BoundingBox, looked up once per entity.
  std::vector<std::pair<std::uint32_t, Entity>> placed;
  placed.reserve(entities.size());
  for (const Entity entity : entities) {
    if (!world.world.contains(entity)) continue;
    const std::uint32_t position = bounds_storage->position_of(entity.index);
    if (position != core::SparseIndex::npos) placed.emplace_back(position, entity);
  }
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  entities.clear();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (i == 0 || placed[i].first != placed[i - 1].first) entities.push_back(placed[i].second);
  }
  return entities;
}

// The candidate's world bounds when it may be snapped to, leaving the plug-ins' question to the caller.
std::optional<core::Rect> candidate_bounds(const core::ToolCallContext& context,
                                           const std::unordered_set<Entity>& selected, Entity entity) {
  const core::WorldContext& world = context.world;
  if (selected.contains(entity) || world.world.has<core::Parent>(entity) ||
      world.world.has<core::NonSelectable>(entity)) {
    return std::nullopt;
  }
  const auto bounds = core::behavior_world_bounds(context.behaviors, world, entity);
  if (!bounds || !is_rect_in_view(context.input, *bounds)) return std::nullopt;
  return bounds;
}

// One axis of the alignment search: the match so far and the distance it has to beat.
struct AxisSearch {
  explicit AxisSearch(float snap_distance) : best(snap_distance) {}

  float best;
  std::optional<Entity> entity;
  float coordinate = 0.0f;
  float offset = 0.0f;
  std::vector<std::pair<Point, Point>> points;  // (reference, candidate)

  void offer(float candidate_coordinate, float d, Point reference, Point candidate, Entity owner) {
    const float a = std::abs(d);
    if (!(a <= best)) return;
    // The matched element keeps the snap unless another one is more than 10 % closer.
    if (entity && *entity != owner && a >= snap_switch_factor * best) return;
    if (a < best || !entity) {
      if (a < best) points.clear();
      entity = owner;
      coordinate = candidate_coordinate;
      offset = d;
      best = a;
    }
    points.emplace_back(reference, candidate);
  }
};

// Whether some candidate value lies within `reach` of some reference value: the three distinct coordinates
// of a box's five snap points on one axis against the three of the moving box. Computed as AxisSearch::offer
// does, so a candidate passed over here would have had every pair refused there.
bool any_within(float c0, float c1, float c2, float r0, float r1, float r2, float reach) {
  const auto near = [reach](float c, float r) { return std::abs(c - r) <= reach; };
  return near(c0, r0) || near(c0, r1) || near(c0, r2) || near(c1, r0) || near(c1, r1) || near(c1, r2) ||
         near(c2, r0) || near(c2, r1) || near(c2, r2);
}

// The guide of a resize match: a line through the match coordinate over the extent of its points.
core::PreviewItem resize_guide(SnapAxis axis, const AxisSearch& match) {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  for (const auto& [reference, candidate] : match.points) {
    for (const Point& p : {reference, candidate}) {
      const float across = axis == SnapAxis::x ? p.y : p.x;
      low = std::min(low, across);
      high = std::max(high, across);
    }
  }
  const float c = match.coordinate;
  if (axis == SnapAxis::x) return core::preview::GuideLine{{c, low}, {c, high}, resize_guide_color};
  return core::preview::GuideLine{{low, c}, {high, c}, resize_guide_color};
}

struct ResizeEdges {
  bool left = false;
  bool right = false;
  bool top = false;
  bool bottom = false;
  bool vertical() const { return left || right; }
  bool horizontal() const { return top || bottom; }
};

ResizeEdges moved_edges(std::uint8_t handle) {
  ResizeEdges edges;
  edges.left = handle == 0 || handle == 6 || handle == 7;
  edges.right = handle == 2 || handle == 3 || handle == 4;
  edges.top = handle == 0 || handle == 1 || handle == 2;
  edges.bottom = handle == 4 || handle == 5 || handle == 6;
  return edges;
}

// The distribution snap along one axis with its lines, or none.
std::optional<std::pair<float, std::vector<core::PreviewItem>>> distribution_snap(
    SnapAxis axis, const SnapCandidate& moving, std::span<const SnapCandidate> candidates, float pixel) {
  std::vector<AxisBox> boxes;
  boxes.reserve(candidates.size());
  for (const SnapCandidate& candidate : candidates) boxes.push_back(axis_box(candidate, axis));
  const auto guide = distribution_guides(axis_box(moving, axis), boxes, distribution_tolerance_pixels * pixel);
  if (!guide) return std::nullopt;
  const float cross_center =
      axis == SnapAxis::x ? (moving.min_y + moving.max_y) * 0.5f : (moving.min_x + moving.max_x) * 0.5f;
  return std::pair{guide->offset,
                   distribution_guide_previews(axis, *guide, cross_center, distribution_tick_pixels * pixel)};
}

}  // namespace

namespace {

// snap_candidates for an index narrowed to `regions`: the full walk's list less, at most, candidates that lie
// outside every region.
std::vector<SnapCandidate> snap_candidates_in(core::ToolCallContext& context, const core::BoundsTree* index,
                                              std::span<const core::Rect> regions) {
  const core::WorldContext& world = context.world;
  // A copy: the plug-ins are handed the context and may change the interaction state meanwhile.
  const std::vector<Entity> selection = context.interaction.selection;
  const std::unordered_set<Entity> selected(selection.begin(), selection.end());

  std::vector<SnapCandidate> found;
  const auto consider = [&](Entity entity) {
    if (const auto bounds = candidate_bounds(context, selected, entity)) {
      found.push_back(SnapCandidate{entity, bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y});
    }
  };
  if (const auto listed = indexed_entities(context, index, regions)) {
    for (const Entity entity : *listed) consider(entity);
  } else {
    world.query<const core::BoundingBox>().for_each([&](Entity entity, const core::BoundingBox&) { consider(entity); });
  }
  // Asked last and outside the world's query, so a plug-in only hears of elements that could be snapped to.
  if (context.plugins != nullptr) {
    std::erase_if(found, [&](const SnapCandidate& candidate) {
      return core::plugins_moves_with(*context.plugins, context, selection, candidate.entity);
    });
  }
  return found;
}

bool finite_rect(const core::Rect& rect) {
  return std::isfinite(rect.min_x) && std::isfinite(rect.min_y) && std::isfinite(rect.max_x) && std::isfinite(rect.max_y);
}

// The parts of the view where a candidate can matter to a move snap: the band across the view over the
// moving box's horizontal extent widened by `reach` (its x alignments, and the neighbours of a vertical
// spacing, which must overlap it in x) and the band over its vertical extent (y alignments, horizontal
// spacing). A box with no x coordinate within `reach` of the moving box's, and none of y, touches neither.
std::vector<core::Rect> move_snap_regions(const core::InputState& input, const SnapCandidate& moving, float reach) {
  const core::Rect view = view_rect(input, 0.0f);
  const core::Rect columns{moving.min_x - reach, view.min_y, moving.max_x + reach, view.max_y};
  const core::Rect rows{view.min_x, moving.min_y - reach, view.max_x, moving.max_y + reach};
  if (!finite_rect(columns) || !finite_rect(rows)) return {view};
  return {columns, rows};
}

}  // namespace

std::vector<SnapCandidate> snap_candidates(core::ToolCallContext& context, const core::BoundsTree* index) {
  const core::Rect view = view_rect(context.input, 0.0f);
  return snap_candidates_in(context, index, std::span<const core::Rect>(&view, 1));
}

std::vector<SnapCandidate> sorted_by_distance(std::span<const SnapCandidate> candidates, core::Vec2 centre) {
  // (distance, given position): ordering these pairs is the stable sort by distance.
  std::vector<std::pair<float, std::size_t>> order(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const SnapCandidate& c = candidates[i];
    const float dx = (c.min_x + c.max_x) * 0.5f - centre.x;
    const float dy = (c.min_y + c.max_y) * 0.5f - centre.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    order[i] = {std::isnan(d) ? std::numeric_limits<float>::infinity() : d, i};
  }
  std::sort(order.begin(), order.end());
  std::vector<SnapCandidate> sorted;
  sorted.reserve(candidates.size());
  for (const auto& [distance, i] : order) sorted.push_back(candidates[i]);
  return sorted;
}

void clear_move_snap(SelectState& state) {
  state.move_snap_x.reset();
  state.move_snap_y.reset();
  state.last_snap_ms.reset();
}

std::vector<core::PreviewItem> snap_move(core::ToolCallContext& context, SelectState& state, core::Vec2 delta,
                                         const utils::Clock& clock, const core::BoundsTree* index) {
  // The steady clock: a wall clock set back would otherwise hold the remembered offsets until it caught up.
  const double now = steady_ms(clock);
  if (state.last_snap_ms && now - *state.last_snap_ms < move_snap_interval_ms) return {};
  state.last_snap_ms = now;

  const std::optional<core::Rect> start = state.start_union ? state.start_union : state.start_frame;
  if (!start) return {};
  const SnapCandidate moving{Entity{}, start->min_x + delta.x, start->min_y + delta.y, start->max_x + delta.x,
                             start->max_y + delta.y};

  const float pixel = world_per_pixel(context.input);
  // Only candidates with a point pair within the snapping distance can match, and only those within the
  // snapping distance plus the merge distance can add an alignment line; twice that reach keeps every one
  // of them whatever the rounding. Dropping the rest before the stable sort leaves the others' order as it
  // was, so the match and the lines are those of the whole list, without sorting thousands of candidates.
  // The index is asked only about the two bands where such candidates and spacing neighbours lie.
  const float reach = 2.0f * (move_snap_distance_pixels + alignment_merge_pixels) * pixel;
  const std::vector<SnapCandidate> found =
      snap_candidates_in(context, index, move_snap_regions(context.input, moving, reach));
  state.move_snap_x.reset();
  state.move_snap_y.reset();
  if (found.empty()) return {};

  const SnapPoints references = snap_points(moving);
  const Point centre = references[4];
  std::vector<SnapCandidate> near;
  for (const SnapCandidate& candidate : found) {
    const SnapPoints p = snap_points(candidate);
    if (any_within(p[0].x, p[1].x, p[4].x, references[0].x, references[1].x, references[4].x, reach) ||
        any_within(p[0].y, p[2].y, p[4].y, references[0].y, references[2].y, references[4].y, reach)) {
      near.push_back(candidate);
    }
  }
  const std::vector<SnapCandidate> nearest_first = sorted_by_distance(near, core::Vec2{centre.x, centre.y});

  AxisSearch x(move_snap_distance_pixels * pixel);
  AxisSearch y(move_snap_distance_pixels * pixel);
  for (const SnapCandidate& candidate : nearest_first) {
    const SnapPoints points = snap_points(candidate);
    // Most candidates come nowhere near on either axis: their 25 pairs are passed over after 9 checks each.
    const bool near_x = any_within(points[0].x, points[1].x, points[4].x, references[0].x, references[1].x,
                                   references[4].x, x.best);
    const bool near_y = any_within(points[0].y, points[2].y, points[4].y, references[0].y, references[2].y,
                                   references[4].y, y.best);
    if (!near_x && !near_y) continue;
    for (const Point& r : references) {
      for (const Point& c : points) {
        if (near_x) x.offer(c.x, c.x - r.x, r, c, candidate.entity);
        if (near_y) y.offer(c.y, c.y - r.y, r, c, candidate.entity);
      }
    }
  }

  const float merge = alignment_merge_pixels * pixel;
  std::vector<core::PreviewItem> guides;
  std::vector<core::PreviewItem> distribution_lines;
  const auto settle_axis = [&](SnapAxis axis, const AxisSearch& match, std::optional<float>& remembered) {
    if (match.entity) {
      remembered = match.offset;
      const float snapped_center = (axis == SnapAxis::x ? centre.x : centre.y) + match.offset;
      auto lines = alignment_guides(axis, match.offset, snapped_center, references, nearest_first, merge);
      guides.insert(guides.end(), lines.begin(), lines.end());
      return;
    }
    // The distribution search takes the candidates as the world visited them, not nearest first.
    if (auto spacing = distribution_snap(axis, moving, found, pixel)) {
      remembered = spacing->first;
      distribution_lines.insert(distribution_lines.end(), spacing->second.begin(), spacing->second.end());
    }
  };
  settle_axis(SnapAxis::x, x, state.move_snap_x);
  settle_axis(SnapAxis::y, y, state.move_snap_y);
  guides.insert(guides.end(), distribution_lines.begin(), distribution_lines.end());
  return guides;
}

ResizeSnap snap_resize(core::ToolCallContext& context, const core::Rect& rect, std::uint8_t handle,
                       float frame_rotation, const core::BoundsTree* index) {
  if (handle > 7 || !(std::abs(frame_rotation) < unrotated_limit)) return {};
  const ResizeEdges edges = moved_edges(handle);
  const std::vector<SnapCandidate> found = snap_candidates(context, index);
  if (found.empty()) return {};

  const float cx = (rect.min_x + rect.max_x) * 0.5f;
  const float cy = (rect.min_y + rect.max_y) * 0.5f;
  const Point reference{edges.left ? rect.min_x : edges.right ? rect.max_x : cx,
                        edges.top ? rect.min_y : edges.bottom ? rect.max_y : cy};
  const float distance = resize_snap_distance_pixels * world_per_pixel(context.input);
  AxisSearch x(distance);
  AxisSearch y(distance);
  for (const SnapCandidate& candidate : sorted_by_distance(found, core::Vec2{cx, cy})) {
    const float ccx = (candidate.min_x + candidate.max_x) * 0.5f;
    const float ccy = (candidate.min_y + candidate.max_y) * 0.5f;
    const std::array<float, 3> all_x{candidate.min_x, candidate.max_x, ccx};
    const std::array<float, 3> all_y{candidate.min_y, candidate.max_y, ccy};
    const std::span<const float> xs = edges.vertical() ? std::span<const float>(all_x) : std::span<const float>(&all_x[2], 1);
    const std::span<const float> ys = edges.horizontal() ? std::span<const float>(all_y) : std::span<const float>(&all_y[2], 1);
    for (const float px : xs) {
      for (const float py : ys) {
        const Point c{px, py};
        if (edges.vertical()) x.offer(px, px - reference.x, reference, c, candidate.entity);
        if (edges.horizontal()) y.offer(py, py - reference.y, reference, c, candidate.entity);
      }
    }
  }

  ResizeSnap snap;
  if (x.entity) {
    snap.x = x.offset;
    snap.guides.push_back(resize_guide(SnapAxis::x, x));
  }
  if (y.entity) {
    snap.y = y.offset;
    snap.guides.push_back(resize_guide(SnapAxis::y, y));
  }
  return snap;
}

core::Rect apply_resize_snap(const core::Rect& rect, std::uint8_t handle, const ResizeSnap& snap) {
  const ResizeEdges edges = moved_edges(handle);
  core::Rect out = rect;
  if (snap.x) {
    if (edges.left) out.min_x += *snap.x;
    if (edges.right) out.max_x += *snap.x;
  }
  if (snap.y) {
    if (edges.top) out.min_y += *snap.y;
    if (edges.bottom) out.max_y += *snap.y;
  }
  return out;
}

}  // namespace quillmere::renderer
