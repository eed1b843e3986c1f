/*
 * Packs a world transform, a geometry and optional style pointers into the single
 * ShapeElementInstance record that the shape shader reads. Full width and height are derived from
 * the geometry values, the kind is translated to the shader's numbering, and slots shared between
 * features are then filled. A null fill, stroke, shadow or db_style leaves the matching fields at
 * the record's own defaults.
 */
#include "quillmere/plugins/shape_element/render/shape_instance.hpp"

#include <algorithm>

namespace quillmere::plugins::shape_element {
namespace {

std::array<float, 4> rgba(const utils::Color& color) { return {color.r, color.g, color.b, color.a}; }

}  // namespace

// The shader's kind numbers differ from core's for these five kinds. Every other value passes
// through unchanged, so a new core kind must equal the number tested in shape_distance or get a
// case here; unlisted numbers are drawn as an ellipse.
std::uint32_t shader_shape_type(std::uint32_t geometry_kind) {
  switch (geometry_kind) {
    case core::Geometry::arrow_both: return 16;
    case core::Geometry::speech_bubble: return 17;
    case core::Geometry::cloud: return 13;
    case core::Geometry::db: return 15;
    case core::Geometry::cross: return 14;
    default: return geometry_kind;
  }
}

ShapeElementInstance build_shape_instance(const core::Transform& world, const core::Geometry& geometry,
                                          const core::Fill* fill, const core::Stroke* stroke,
                                          const core::Shadow* shadow, const core::DbStrokeStyle* db_style) {
  ShapeElementInstance record;
  record.position = {world.position.x, world.position.y};
  record.scale = {world.scale.x, world.scale.y};
  const auto& v = geometry.values;
  // Circles and ellipses store radii, but size means full extent, because the shader halves it
  // again: a circle with v[0] = 5 becomes 10 by 10.
  switch (geometry.kind) {
    case core::Geometry::circle: record.size = {2.0f * v[0], 2.0f * v[0]}; break;
    case core::Geometry::ellipse: record.size = {2.0f * v[0], 2.0f * v[1]}; break;
    default: record.size = {v[0], v[1]}; break;
  }
  record.rotation = world.rotation;
  record.shape_type = static_cast<float>(shader_shape_type(geometry.kind));
  if (geometry.kind == core::Geometry::rounded_rect) {
    record.corner_radius = v[2];
    record.border_radius = {v[2], v[2], v[2], v[2]};
  } else if (geometry.kind == core::Geometry::document) {
    record.corner_radius = v[1] > 0.0f ? v[2] / v[1] : 0.5f;
  }
  if (stroke) record.stroke_width = stroke->width;
  if (fill) {
    record.fill_color = rgba(fill->start);
    if (fill->is_gradient()) {
      record.stroke_color = rgba(fill->end);
      // The shader tests this slot against 0.5 and 1.5, so 1 selects the linear gradient and 2 the
      // radial one.
      record.packed_params[0] = fill->gradient_kind == core::Fill::radial_gradient ? 2.0f : 1.0f;
      record.packed_params[1] = fill->angle;
    }
  }
  // With a gradient, stroke_color already holds the end colour, so writing the stroke's colour
  // here would corrupt the gradient.
  if (stroke && !(fill && fill->is_gradient())) record.stroke_color = rgba(stroke->color);
  if (shadow) {
    record.shadow_offset = {shadow->offset_x, shadow->offset_y};
    record.shadow_blur_radius = shadow->blur_radius;
    record.shadow_color = rgba(shadow->color);
    record.shadow_top_width = shadow->top_width;
    record.shadow_bottom_width = shadow->bottom_width;
  }
  if (db_style) {
    record.packed_params[2] = static_cast<float>(db_style->pattern);
    record.packed_params[3] = std::max(db_style->spacing, 0.0f);
  }
  return record;
}

}  // namespace quillmere::plugins::shape_element
