#include "quillmere/plugins/eraser/tool/eraser_tool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "geometry/eraser_hits.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/renderer/frame/bounds_index_resource.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::eraser {

namespace te = core::tool_event;
using core::Entity;
using core::Vec2;

namespace {


constexpr core::preview::Rgba trail_grey{0.85f, 0.85f, 0.85f, 0.0f};
constexpr core::preview::Rgba ring_grey{0.5f, 0.5f, 0.5f, 0.8f};
constexpr float trail_width_pixels = 5.0f;
constexpr float ring_radius_pixels = 8.0f;
constexpr float ring_border_pixels = 1.0f;
constexpr float trail_peak_alpha = 0.4f;

// A stroke whose world bounds met the area the eraser is about to sweep, with what its tests need. The
// pointers are into the world's storage, read within one event, during which the world does not change.
struct StrokeCandidate {
  Entity entity;
  const core::StrokeGeometry* stroke = nullptr;  // a pen or highlighter stroke
  const freedraw::FreedrawGeometry* brush = nullptr;  // else a brush stroke
  core::Transform world;
  core::BoundingBox box;
  core::Rect bounds;
};

core::Rect square_around(Vec2 p, float r) { return {p.x - r, p.y - r, p.x + r, p.y + r}; }

core::Rect area_around(const std::vector<Vec2>& points, float r) {
  core::Rect area = square_around(points.front(), r);
  for (const Vec2 p : points) {
    area.min_x = std::min(area.min_x, p.x - r);
    area.min_y = std::min(area.min_y, p.y - r);
    area.max_x = std::max(area.max_x, p.x + r);
    area.max_y = std::max(area.max_y, p.y + r);
  }
  return area;
}

// The index computes its boxes on its own, in another order of float operations than the behaviours: asked
// a little wider, it cannot miss a box that meets the area only at an edge. The behaviours' bounds decide.
core::Rect widened_for_index(const core::Rect& area) {
  const float reach = std::max({std::abs(area.min_x), std::abs(area.min_y), std::abs(area.max_x), std::abs(area.max_y)});
  const float margin = 0.001f + reach * 1e-5f;
  return {area.min_x - margin, area.min_y - margin, area.max_x + margin, area.max_y + margin};
}

// The stroke's world transform and box, and its behaviour's world bounds when they meet the area.
std::optional<StrokeCandidate> placed_candidate(const core::WorldContext& world,
                                                const core::ElementBehaviors& behaviors, Entity entity,
                                                const core::Rect& area) {
  auto transform = core::resolve_world_transform(world, entity);
  if (!transform) return std::nullopt;
  const auto box = world.get<core::BoundingBox>(entity);
  if (!box) return std::nullopt;
  const core::ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return std::nullopt;
  const core::Rect bounds = behavior->world_bounds(*transform, *box);
  if (!core::rects_intersect(area, bounds)) return std::nullopt;
  return StrokeCandidate{entity, nullptr, nullptr, *transform, *box, bounds};
}

template <typename Geometry>
void add_candidate(std::vector<StrokeCandidate>& found, const core::WorldContext& world,
                   const core::ElementBehaviors& behaviors, Entity entity, const Geometry& geometry,
                   const core::Rect& area) {
  auto candidate = placed_candidate(world, behaviors, entity, area);
  if (!candidate) return;
  if constexpr (std::is_same_v<Geometry, freedraw::FreedrawGeometry>) {
    candidate->brush = &geometry;
  } else {
    candidate->stroke = &geometry;
  }
  found.push_back(*candidate);
}

// The strokes of one kind among the index's candidates, in the order the world's query of that kind visits
// them (the dense order of its storage).
template <typename Geometry>
void add_indexed_kind(std::vector<StrokeCandidate>& found, const core::WorldContext& world,
                      const core::ElementBehaviors& behaviors, const std::vector<Entity>& near,
                      const core::Rect& area) {
  const auto* storage = world.world.storage<Geometry>();
  if (storage == nullptr) return;
  std::vector<std::pair<std::uint32_t, Entity>> ordered;
  for (const Entity entity : near) {
    if (storage->contains(entity.index)) ordered.emplace_back(storage->position_of(entity.index), entity);
  }
  std::sort(ordered.begin(), ordered.end());
  for (const auto& [position, entity] : ordered) {
    if (const auto geometry = world.get<Geometry>(entity)) add_candidate(found, world, behaviors, entity, *geometry, area);
  }
}

template <typename Geometry>
void add_walked_kind(std::vector<StrokeCandidate>& found, const core::WorldContext& world,
                     const core::ElementBehaviors& behaviors, const core::Rect& area) {
  for (auto [entity, geometry] : world.query<const Geometry>()) add_candidate(found, world, behaviors, entity, geometry, area);
}

// Every stroke whose world bounds meet the area, pen strokes first, then highlighter and brush strokes, each
// kind in the world's order. The frame loop's index of world boxes narrows the walk to the strokes near the
// area when it can stand in for it; the boxes it keeps hold the rotated boxes the stroke behaviours answer.
std::vector<StrokeCandidate> strokes_meeting(const core::ToolCallContext& context, const core::Rect& area) {
  const core::WorldContext& world = context.world;
  std::vector<StrokeCandidate> found;
  std::optional<std::vector<Entity>> near;
  if (const auto* index = world.resource<renderer::PublishedBoundsIndex>(); index != nullptr && index->tree) {
    near = renderer::indexed_area_candidates(world, context.interaction, widened_for_index(area), index->tree);
  }
  if (near) {
    add_indexed_kind<pen::PenGeometry>(found, world, context.behaviors, *near, area);
    add_indexed_kind<pen::HighlighterGeometry>(found, world, context.behaviors, *near, area);
    add_indexed_kind<freedraw::FreedrawGeometry>(found, world, context.behaviors, *near, area);
  } else {
    add_walked_kind<pen::PenGeometry>(found, world, context.behaviors, area);
    add_walked_kind<pen::HighlighterGeometry>(found, world, context.behaviors, area);
    add_walked_kind<freedraw::FreedrawGeometry>(found, world, context.behaviors, area);
  }
  return found;
}

// Whether the disc of radius r around the world point p touches the stroke. The radius is measured in the
// stroke's own units through the larger of its scale factors.
bool disc_touches(const StrokeCandidate& candidate, Vec2 p, float r) {
  if (!core::rects_intersect(square_around(p, r), candidate.bounds)) return false;
  const Vec2 q = core::world_point_to_element(p, candidate.world, candidate.box);
  const float s = std::max({std::abs(candidate.world.scale.x), std::abs(candidate.world.scale.y), 0.001f});
  if (candidate.stroke != nullptr) {
    return stroke_curve_within(*candidate.stroke, q, candidate.stroke->thickness * 0.5f + r / s);
  }
  return brush_outline_touched(candidate.brush->points, q, r / s);
}

// Deleting is a change like any other: a locked stroke and one that another user holds stay.
bool may_erase(const core::WorldContext& world, Entity entity) {
  return !world.world.has<core::Locked>(entity) && !renderer::is_held_by_other_user(world, entity);
}

}  // namespace

std::string_view EraserTool::id() const { return scene::tools::eraser.id; }
std::string_view EraserTool::icon() const { return scene::tools::eraser.icon; }
std::optional<std::string_view> EraserTool::shortcut() const { return scene::tools::eraser.shortcut; }

void EraserTool::collect(Entity entity) {
  if (erased_members_.insert(entity).second) erased_.push_back(entity);
}

void EraserTool::erase_along(const core::ToolCallContext& context, const std::vector<Vec2>& points, float radius) {
  if (points.empty()) return;
  const core::WorldContext& world = context.world;
  const std::vector<StrokeCandidate> candidates = strokes_meeting(context, area_around(points, radius));
  if (candidates.empty()) return;
  for (const Vec2 p : points) {
    for (const StrokeCandidate& candidate : candidates) {
      // Testing a collected stroke again could only collect it again.
      if (erased_members_.contains(candidate.entity)) continue;
      if (disc_touches(candidate, p, radius) && may_erase(world, candidate.entity)) collect(candidate.entity);
    }
  }
}

void EraserTool::erase_at(const core::ToolCallContext& context, Vec2 point, float radius) {
  erase_along(context, std::vector<Vec2>{point}, radius);
}

void EraserTool::prune_trail(double now_ms) {
  std::erase_if(trail_, [&](const EraserTrailSegment& segment) { return now_ms - segment.time_ms >= trail_lifetime_ms; });
}

void EraserTool::redraw_preview(core::InteractionState& interaction, double now_ms, Vec2 at) {
  prune_trail(now_ms);
  interaction.clear_preview_items();
  for (const EraserTrailSegment& segment : trail_) {
    const double age = now_ms - segment.time_ms;
    const float alpha = static_cast<float>(std::max(0.0, 1.0 - age / trail_lifetime_ms)) * trail_peak_alpha;
    if (!(alpha > 0.01f)) continue;
    core::preview::Rgba color = trail_grey;
    color.a = alpha;
    interaction.push_preview_item(core::preview::Segment{
        trail_width_pixels, {segment.from.x, segment.from.y}, {segment.to.x, segment.to.y}, color});
  }
  if (!pressed_) {
    interaction.push_preview_item(core::preview::Ring{ring_radius_pixels, ring_border_pixels, {at.x, at.y}, ring_grey});
  }
  interaction.needs_redraw = true;
}

void EraserTool::abandon() {
  pressed_ = false;
  last_point_.reset();
  erased_.clear();
  erased_members_.clear();
  trail_.clear();
}

core::ToolResponse EraserTool::release(core::InteractionState& interaction) {
  core::ToolResponse response = core::ToolResponse::handled();
  response.commands.reserve(erased_.size());
  for (const Entity entity : erased_) response.commands.emplace_back(core::WorldCommand::Despawn{entity});
  erased_.clear();
  erased_members_.clear();
  pressed_ = false;
  last_point_.reset();
  if (trail_.empty()) {
    interaction.clear_preview_items();
    fading_ = false;
  }
  interaction.set_cursor(core::CursorKind::Named::Crosshair);
  interaction.needs_redraw = true;
  return response;
}

core::ToolResponse EraserTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  core::InteractionState& interaction = context.interaction;
  const Vec2 at = context.input.world_position;
  const float radius = eraser_radius(context.input.zoom);

  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != te::primary_button) return core::ToolResponse::ignored();
    pressed_ = true;
    erased_.clear();
    erased_members_.clear();
    last_point_ = at;
    erase_at(context, at, radius);
    // The ring belongs to the button being up: it goes as soon as the press starts.
    redraw_preview(interaction, core::world_now_ms(context.world), at);
    interaction.set_cursor(core::CursorKind::Named::Crosshair);
    return core::ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    const double now = core::world_now_ms(context.world);
    redraw_preview(interaction, now, at);
    if (!pressed_ || (move->buttons & te::primary_button_bit) == 0) return core::ToolResponse::ignored();
    if (last_point_) {
      erase_along(context, sweep_points(*last_point_, at, radius), radius);
      trail_.push_back({*last_point_, at, now});
      fading_ = true;
    } else {
      erase_at(context, at, radius);
    }
    last_point_ = at;
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (!pressed_ || up->button != te::primary_button) return core::ToolResponse::ignored();
    return release(interaction);
  }
  const auto* key = std::get_if<te::KeyDown>(&event);
  const bool cancel = std::holds_alternative<te::PointerLeave>(event) || (key != nullptr && te::is_escape(*key));
  if (!cancel || !pressed_) return core::ToolResponse::ignored();
  // The press is abandoned: nothing collected so far is deleted.
  abandon();
  interaction.clear_preview_items();
  fading_ = false;
  interaction.needs_redraw = true;
  interaction.set_cursor(core::CursorKind::Named::Default);
  return core::ToolResponse::handled();
}

core::ToolResponse EraserTool::update(core::ToolCallContext& context) {
  core::InteractionState& interaction = context.interaction;
  if (!pressed_ && trail_.empty()) {
    // Once the last piece has faded the preview is taken away, once; after that the update leaves the
    // preview (the ring of the last move) alone.
    if (fading_) {
      interaction.clear_preview_items();
      interaction.needs_redraw = true;
      fading_ = false;
    }
    return core::ToolResponse::ignored();
  }
  redraw_preview(interaction, core::world_now_ms(context.world), context.input.world_position);
  return core::ToolResponse::ignored();
}

void EraserTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void EraserTool::deactivate(core::ToolCallContext& context) {
  abandon();
  fading_ = false;
  context.interaction.clear_preview_items();
  context.interaction.needs_redraw = true;
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

}  // namespace quillmere::plugins::eraser
