/*
 * Brings each visited button's components into line with its scale, the hovered entity and its
 * children's content. update_world picks the buttons: all of them on the first run, afterwards the
 * handed-over ones plus the one that last had its hover colour. keep_up then does the work for one
 * button: fold the scale, paint the fill, place the icon and the label. The helpers return early
 * when nothing differs and record a change only after a write, so repeated visits settle.
 */
#include "render/button_renderer.hpp"

#include <cmath>
#include <vector>

#include "model/button_values.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::button {
namespace {

using core::Entity;

// Written as a negated "at least the threshold", so a NaN factor alone does not count as a scale
// to fold. A factor of 1.0005 is left in place.
bool is_unit_scale(core::Vec2 scale) {
  return !(std::fabs(scale.x - 1.0f) >= scale_fold_threshold || std::fabs(scale.y - 1.0f) >= scale_fold_threshold);
}

// Scaling becomes size: a rounded rectangle's width, height and corner radius, the bounds and the shadow
// follow; the transform keeps its position and rotation at scale (1, 1).
void fold_scale(core::WorldContext& world, Entity button) {
  core::Vec2 scale;
  {
    auto transform = world.get_mut<core::Transform>(button);
    if (!transform || is_unit_scale(transform->scale)) return;
    scale = transform->scale;
    // Resetting the scale as it is taken keeps the next visit from multiplying the size a second
    // time.
    transform->scale = {1.0f, 1.0f};
  }
  world.changes.mark_changed<core::Transform>(button);
  // A mirrored (negative) scale must still give a positive size.
  const float sx = std::fabs(scale.x);
  const float sy = std::fabs(scale.y);
  float w = 0.0f;
  float h = 0.0f;
  {
    auto geometry = world.get_mut<core::Geometry>(button);
    if (geometry && geometry->kind == core::Geometry::rounded_rect) {
      geometry->values[0] *= sx;
      geometry->values[1] *= sy;
      // The corner has one radius for both axes, so it grows by the mean factor: scale (2, 1)
      // turns 60 × 32 with radius 8 into 120 × 32 with radius 12.
      geometry->values[2] *= (sx + sy) / 2.0f;
      w = geometry->values[0];
      h = geometry->values[1];
      geometry.reset();
      world.changes.mark_changed<core::Geometry>(button);
    }
  }
  if (auto bounds = world.get_mut<core::BoundingBox>(button)) {
    *bounds = core::BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    bounds.reset();
    world.changes.mark_changed<core::BoundingBox>(button);
  }
  if (auto shadow = world.get_mut<core::Shadow>(button)) {
    // The shadow is worked out anew from the shorter side, not multiplied by the scale: a side of
    // 32 gives an offset of 0.96 and a blur of 3.84.
    const float m = std::fmin(w, h);
    shadow->offset_x = 0.0f;
    shadow->offset_y = 0.03f * m;
    shadow->blur_radius = 0.12f * m;
    shadow.reset();
    world.changes.mark_changed<core::Shadow>(button);
  }
}

// The fill's first colour becomes `colour` unless it already is.
void paint(core::WorldContext& world, Entity button, const utils::Color& colour) {
  {
    auto fill = world.get_mut<core::Fill>(button);
    if (!fill || fill->start == colour) return;
    fill->start = colour;
    // A plain fill keeps both of its colours equal; a gradient keeps its own second colour.
    if (!fill->is_gradient()) fill->end = colour;
  }
  world.changes.mark_changed<core::Fill>(button);
}

// Moves the child onto (x, 0) when it still exists and is elsewhere.
void place_child(core::WorldContext& world, Entity child, float x) {
  {
    auto transform = world.get_mut<core::Transform>(child);
    if (!transform) return;
    const core::Vec2 wanted{x, 0.0f};
    // Exact comparison is enough, because an unchanged label gives exactly the same x again.
    if (transform->position == wanted) return;
    transform->position = wanted;
  }
  world.changes.mark_changed<core::Transform>(child);
}

}  // namespace

void ButtonElementRenderer::init_world(core::WorldContext& world) {
  // A record that is already there holds the current hover and must not be overwritten.
  if (world.has_resource<renderer::HoverState>()) return;
  world.insert_resource(renderer::HoverState{.hovered = std::nullopt, .pointer = {0.0f, 0.0f}, .zoom = 0.0f});
}

void ButtonElementRenderer::update_world(core::WorldContext& world, std::span<const Entity> entities) {
  std::optional<Entity> hovered;
  if (const auto* hover = world.resource<renderer::HoverState>()) hovered = hover->hovered_entity();

  if (needs_full_scan) {
    // The entities are copied out first, so that the query has ended before keep_up writes to
    // components.
    std::vector<Entity> buttons;
    {
      auto query = world.query<const core::ButtonMarker>();
      buttons.reserve(query.count());
      for (auto [entity, marker] : query) buttons.push_back(entity);
    }
    for (const Entity button : buttons) keep_up(world, button, hovered);
  } else {
    for (const Entity entity : entities) {
      if (world.world.has<core::ButtonMarker>(entity)) keep_up(world, entity, hovered);
    }
  }

  // The button the pointer has left may not be among the entities, so it is visited here. It may
  // also have been despawned or lost its marker since the last update, hence the check.
  if (hover_coloured_ && hover_coloured_ != hovered && world.world.has<core::ButtonMarker>(*hover_coloured_)) {
    keep_up(world, *hover_coloured_, hovered);
  }
  // Forgotten first, so that hovering nothing, or something that is no button, leaves no stale
  // entity behind.
  hover_coloured_.reset();
  if (hovered && world.world.has<core::ButtonMarker>(*hovered)) hover_coloured_ = hovered;
  needs_full_scan = false;
}

void ButtonElementRenderer::keep_up(core::WorldContext& world, Entity button, std::optional<Entity> hovered) const {
  // Folding comes before the config check, so a button without a config still has its scale turned
  // into size.
  fold_scale(world, button);

  std::optional<Entity> icon;
  std::optional<Entity> label;
  {
    const auto config = world.get<core::ButtonConfig>(button);
    if (!config) return;
    if (hovered == button) {
      paint(world, button, config->hover_color);
    } else if (config->base_color) {
      paint(world, button, *config->base_color);
    }
    icon = config->icon_entity;
    label = config->label_entity;
  }

  // The width comes from the text the label child holds now, so an edited text or font size
  // re-centres the row. A label without text content counts as 0 wide but still keeps the gap
  // beside the icon. The button's own size plays no part, as positions are relative to its centre.
  float label_w = 0.0f;
  if (label) {
    if (const auto text = world.get<core::text::TextContent>(*label)) label_w = button::label_width(text->text, text->font_size);
  }
  const ContentLayout layout = content_layout(icon.has_value(), label.has_value(), label_w);
  if (icon) place_child(world, *icon, layout.icon_x);
  if (label) place_child(world, *label, layout.label_x);
}

bool ButtonElementRenderer::owns(const core::WorldContext& world, Entity entity) const {
  return world.world.has<core::ButtonMarker>(entity);
}

std::span<const core::TypeId> ButtonElementRenderer::owned_with() const {
  // Static, because the returned span only points at the array and must outlive the call.
  static const core::TypeId types[] = {core::TypeId::of<core::ButtonMarker>()};
  return types;
}

std::span<const core::TypeId> ButtonElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::ButtonMarker>()};
  return watched;
}

}  // namespace quillmere::plugins::button
