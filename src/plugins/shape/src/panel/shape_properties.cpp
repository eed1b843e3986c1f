/*
 * Builds the JSON that the property panel shows for one entity: a "shape" object from Geometry,
 * Fill and PolylineGeometry, and a "text" object from the label's content. The code only reads the
 * world. Each writer adds its keys to a shape object owned by shape_properties and takes a null
 * pointer for an absent component, so the basic fill and stroke keys are written either way, while
 * the end colour and angle appear only for a gradient.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "model/shape_kinds.hpp"
#include "model/shape_values.hpp"
#include "panel/shape_panel.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Entity;
using core::text::TextBoxContent;
using nlohmann::json;

void write_fill(json& shape, const core::Fill* fill) {
  if (fill == nullptr) {
    shape["fillColor"] = "none";
    shape["fillOpacity"] = 0;
    shape["fillType"] = "solid";
    return;
  }
  shape["fillColor"] = format_hex_rgb(fill->start);
  // The opacity comes from the start colour alone, also for gradients: a start alpha of 0.5 gives
  // 50.
  shape["fillOpacity"] = opacity_percent(fill->start.a);
  if (!fill->is_gradient()) {
    shape["fillType"] = "solid";
    return;
  }
  shape["fillType"] = fill->gradient_kind == core::Fill::radial_gradient ? "radial" : "linear";
  shape["fillColorEnd"] = format_hex_rgb(fill->end);
  shape["fillAngle"] = core::f32_to_json(fill->angle);
}

void write_stroke(json& shape, const core::PolylineGeometry* outline) {
  if (outline == nullptr) {
    shape["strokeColor"] = "none";
    shape["strokeOpacity"] = 0;
    shape["strokeWidth"] = 0;
    shape["strokeStyle"] = "solid";
    return;
  }
  // The comparison is false for NaN too, so a negative or NaN thickness is written as 0 and counts
  // as invisible.
  const float width = outline->thickness > 0.0f ? outline->thickness : 0.0f;
  const bool invisible = width == 0.0f || std::clamp(outline->color.a, 0.0f, 1.0f) == 0.0f;
  shape["strokeColor"] = invisible ? json("none") : json(format_hex_rgb(outline->color));
  // The stored alpha is reported even when the colour above says "none": thickness 0 with alpha 1
  // gives "none", opacity 100 and width 0.
  shape["strokeOpacity"] = opacity_percent(outline->color.a);
  shape["strokeWidth"] = core::f32_to_json(width);
  shape["strokeStyle"] = stroke_style_name(outline->pattern);
}

// The box's rectangle around its centre offset, scaled and moved by the transform (rotation left out).
json text_world_bounds(const TextBoxContent& content, const core::Transform& transform) {
  const float half_width = content.width / 2;
  // A box without a height is treated as a square. With width 80, origin 0, position 100 and scale
  // 2, the corners on x become 100 - 80 = 20 and 100 + 80 = 180.
  const float half_height = content.height.value_or(content.width) / 2;
  const auto corner = [&](float x, float y) {
    json point = json::object();
    point["x"] = core::f32_to_json(transform.position.x + transform.scale.x * x);
    point["y"] = core::f32_to_json(transform.position.y + transform.scale.y * y);
    return point;
  };
  json bounds = json::object();
  bounds["min"] = corner(content.origin.x - half_width, content.origin.y - half_height);
  bounds["max"] = corner(content.origin.x + half_width, content.origin.y + half_height);
  return bounds;
}

json label_properties(const core::WorldContext& world, Entity entity, const TextBoxContent& content) {
  json properties;
  if (const auto* shared = world.resource<text::SharedFontLoader>()) {
    // The borrow must outlive the call below, which receives a raw pointer to what it holds.
    const auto fonts = shared->borrow();
    properties = text::text_box_properties_json(content, &*fonts);
  } else {
    properties = text::text_box_properties_json(content, nullptr);
  }
  // Erasing by key throws on a JSON value that is not an object, hence the check.
  if (properties.is_object()) properties.erase("contentTop");
  if (const auto transform = world.get<core::Transform>(entity)) {
    properties["textWorldBounds"] = text_world_bounds(content, *transform);
  }
  return properties;
}

}  // namespace

std::optional<json> shape_properties(const core::WorldContext& world, Entity entity) {
  const auto geometry = world.get<core::Geometry>(entity);
  if (!geometry) return std::nullopt;
  json shape = json::object();
  shape["kind"] = shape_kind_name(geometry->kind);
  {
    const auto fill = world.get<core::Fill>(entity);
    write_fill(shape, fill ? &*fill : nullptr);
  }
  {
    const auto outline = world.get<core::PolylineGeometry>(entity);
    write_stroke(shape, outline ? &*outline : nullptr);
  }
  json result = json::object();
  result["shape"] = std::move(shape);
  // DisableShapeText wins over stored content: such an entity gets no "text" key even if it still
  // has a TextBoxContent.
  if (!world.world.has<core::DisableShapeText>(entity)) {
    if (const auto content = world.get<TextBoxContent>(entity)) {
      result["text"] = label_properties(world, entity, *content);
    }
  }
  return result;
}

}  // namespace quillmere::plugins::shape
