/*
 * Resizes shapes, keeps a label inside the text area of its shape kind, and answers the frame and
 * editing hooks. The sizing hooks all lead to shape_set_size, which writes Geometry and
 * BoundingBox first and then derives the outline and the label area from the new Geometry, so the
 * order matters. For labelled shapes the editing hooks first bring the label into place and then
 * hand over to the embedded text box behaviour. Components are edited in place through get_mut,
 * and the change is marked separately afterwards.
 */
#include "shape_behavior.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/outline_paths.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Entity;
using core::Geometry;
using core::text::TextBoxContent;

constexpr float width_tolerance = 1.1920929e-7f;
constexpr float layout_scale_tolerance = 1e-4f;

std::optional<Geometry> geometry_of(const core::WorldContext& world, Entity entity) {
  if (const auto stored = world.get<Geometry>(entity)) return *stored;
  return std::nullopt;
}

// Keeps a mirrored axis mirrored. Zero counts as positive, so an axis scaled to 0 comes back as 1.
float unit_sign(float value) { return value < 0.0f ? -1.0f : 1.0f; }

bool is_layout(const core::WorldContext& world, Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == "layout";
}

// Settings the label takes in its area; each reports whether it changed anything.
struct LabelPlacement {
  TextArea area;

  // With only_when_different false every setting is written and the result is always true. With
  // true, only settings that differ are written, and false means the content was left untouched.
  bool apply(TextBoxContent& content, bool only_when_different) const {
    bool changed = false;
    const auto assign = [&](auto& field, const auto& value) {
      if (only_when_different && field == value) return;
      field = value;
      changed = true;
    };
    // Width is compared within a tolerance, the other settings exactly. The negated form makes a
    // NaN difference count as different.
    if (!only_when_different || !(std::abs(content.width - area.width) <= width_tolerance)) {
      content.width = area.width;
      changed = true;
    }
    assign(content.height, std::optional<float>(area.height));
    assign(content.origin, core::text::TextPoint{area.offset.x, area.offset.y});
    assign(content.auto_fit, core::text::AutoFit::None);
    assign(content.resize_mode, core::text::ResizeMode::FixedFont);
    assign(content.overflow_clip, true);
    assign(content.single_line, false);
    return changed;
  }
};

}  // namespace

void set_geometry_size(core::WorldContext& world, Entity entity, float width, float height) {
  const float w = at_least_one(width);
  const float h = at_least_one(height);
  if (auto geometry = world.get_mut<Geometry>(entity)) {
    const Geometry before = *geometry;
    auto& v = geometry->values;
    switch (geometry->kind) {
      case Geometry::circle:
        // Stored as a radius: 120 by 80 gives 40.
        v[0] = std::min(w, h) / 2;
        break;
      case Geometry::ellipse:
        // Stored as half axes: 120 by 80 gives 60 and 40, whereas the default case stores the full
        // sides 120 and 80.
        v[0] = w / 2;
        v[1] = h / 2;
        break;
      default:
        v[0] = w;
        v[1] = h;
        break;
    }
    const bool changed = !(*geometry == before);
    // Ends the mutable access before the change is recorded; the same order is used for the bounds
    // and the scale.
    geometry.reset();
    if (changed) world.changes.mark_changed<Geometry>(entity);
  }
  const core::BoundingBox wanted{{-w / 2, -h / 2}, {w / 2, h / 2}};
  if (auto bounds = world.get_mut<core::BoundingBox>(entity); bounds && !(*bounds == wanted)) {
    *bounds = wanted;
    bounds.reset();
    world.changes.mark_changed<core::BoundingBox>(entity);
  }
}

void reset_scale_to_sign(core::WorldContext& world, Entity entity) {
  auto transform = world.get_mut<core::Transform>(entity);
  if (!transform) return;
  const core::Vec2 wanted{unit_sign(transform->scale.x), unit_sign(transform->scale.y)};
  const float dx = transform->scale.x - wanted.x;
  const float dy = transform->scale.y - wanted.y;
  // A scale of (1.005, 1) is 0.000025 away in squared distance and stays; (1.02, 1) is 0.0004 away
  // and is reset to (1, 1). A NaN distance also returns here without a change.
  if (!(dx * dx + dy * dy > layout_scale_tolerance)) return;
  transform->scale = wanted;
  transform.reset();
  world.changes.mark_changed<core::Transform>(entity);
}

bool shape_set_size(float width, float height, core::WorldContext& world, Entity entity) {
  set_geometry_size(world, entity, width, height);
  // Must come before the outline is synced, since the outline is built for the current scale.
  if (is_layout(world, entity)) reset_scale_to_sign(world, entity);
  // Read again after the resize, so the text area below is computed from the new size.
  const auto geometry = geometry_of(world, entity);
  if (geometry && world.world.has<core::PolylineGeometry>(entity)) {
    sync_shape_outline_polyline(world, entity);
    world.changes.mark_changed<core::PolylineGeometry>(entity);
  }
  if (geometry) {
    if (auto content = world.get_mut<TextBoxContent>(entity)) {
      // Settings are written and the layout is marked dirty even when the size is the same, so
      // every resize asks for a new text layout.
      LabelPlacement{shape_text_area(*geometry)}.apply(*content, false);
      content->layout_dirty = true;
    }
    // Marked whether or not set_geometry_size found a difference, so a resize to the same size
    // still counts as a change.
    world.changes.mark_changed<Geometry>(entity);
    if (world.world.has<TextBoxContent>(entity)) core::text::mark_text_box_content_changed(world, entity);
  }
  return true;
}

void sync_shape_text_box(core::WorldContext& world, Entity entity) {
  const auto geometry = geometry_of(world, entity);
  if (!geometry) return;
  bool changed = false;
  if (auto content = world.get_mut<TextBoxContent>(entity)) {
    changed = LabelPlacement{shape_text_area(*geometry)}.apply(*content, true);
    if (changed) content->layout_dirty = true;
  }
  // The flag is carried out of the block so that the content handle is gone before the change is
  // marked.
  if (changed) core::text::mark_text_box_content_changed(world, entity);
}

core::OrientedRect shape_oriented_bounds(const core::BoundingBox& local, const core::Transform& transform,
                                         const core::WorldContext& world, Entity entity) {
  core::BoundingBox box = local;
  if (const auto geometry = world.get<Geometry>(entity)) {
    const core::Rect own = core::geometry_local_bounds(*geometry);
    box = core::BoundingBox{{own.min_x, own.min_y}, {own.max_x, own.max_y}};
  }
  return core::OrientedRect{core::placed_bounds(box, transform), transform.rotation};
}

core::OrientedRect ShapeBehavior::oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                                  const core::WorldContext& world, Entity entity) const {
  return shape_oriented_bounds(bounds, transform, world, entity);
}

void ShapeBehavior::set_size(float width, float height, bool, core::WorldContext& world, Entity entity) const {
  shape_set_size(width, height, world, entity);
}

bool ShapeBehavior::set_size_from_rect(const core::Rect& rect, bool, core::WorldContext& world, Entity entity) const {
  // Only the rect's width and height are used; its position has no effect and the Transform is not
  // moved.
  return shape_set_size(at_least_one(rect.width()), at_least_one(rect.height()), world, entity);
}

bool ShapeBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t, core::WorldContext& world,
                                   Entity entity) const {
  return shape_set_size(at_least_one(rect.width()), at_least_one(rect.height()), world, entity);
}

std::vector<std::string> ShapeBehavior::snapshot_component_types() const { return {"shape"}; }

std::optional<std::string> ShapeTextBehavior::text_component_type() const { return "shape"; }

std::optional<Entity> ShapeBehavior::text_box_entity(const core::WorldContext&, Entity) const { return std::nullopt; }

void ShapeTextBehavior::begin_editing(core::WorldContext& world, Entity entity,
                                      std::optional<core::Vec2> point) const {
  // Has to run first, so that editing starts on a label that already has the width, origin and
  // resize mode of its text area.
  sync_shape_text_box(world, entity);
  EmbeddedTextBoxBehavior::begin_editing(world, entity, point);
}

void ShapeTextBehavior::select_word_at(core::WorldContext& world, Entity entity, core::Vec2 point) const {
  sync_shape_text_box(world, entity);
  EmbeddedTextBoxBehavior::select_word_at(world, entity, point);
}

// The label's content sits on the shape entity itself, so the shape is its own text box.
std::optional<Entity> ShapeTextBehavior::text_box_entity(const core::WorldContext&, Entity entity) const {
  return entity;
}

// DisableShapeText keeps this match and the plain one apart, so no entity fits both. A Geometry
// with neither that marker nor a TextBoxContent fits neither.
bool matches_text_shape(const core::WorldContext& world, Entity entity) {
  return !world.world.has<core::DisableShapeText>(entity) && world.world.has<TextBoxContent>(entity) &&
         world.world.has<Geometry>(entity);
}

bool matches_plain_shape(const core::WorldContext& world, Entity entity) {
  return world.world.has<Geometry>(entity) && world.world.has<core::DisableShapeText>(entity);
}

}  // namespace quillmere::plugins::shape
