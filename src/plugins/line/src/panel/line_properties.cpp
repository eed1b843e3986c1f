/*
 * Builds the JSON record that describes a connector to a panel: its stroke under "line" and, while
 * its label is being edited, the label's text box under "text". connector_properties takes the
 * geometry that is present, a stroke function turns it into names and numbers, and the label's
 * settings are then added to the same "line" object. The world is read and not changed, and label
 * parts that are missing are left out of the record.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "geometry/label_placement.hpp"
#include "panel/line_panel.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Entity;
using core::Vec2;
using core::text::TextBoxContent;
using nlohmann::json;

// A name's position is the number stored in the geometry, so the order has to match the tables
// read_connector_change looks names up in: 2 is "dotted" in both.
constexpr std::array<std::string_view, 4> panel_pattern_names{"solid", "dashed", "dotted", "wavy"};
constexpr std::array<std::string_view, 4> panel_arrow_names{"none", "end", "start", "both"};
constexpr std::array<std::string_view, 6> panel_arrow_style_names{"triangle", "angle",  "stealth",
                                                                  "diamond",  "circle", "triangleThin"};
// Label angles of this size or smaller, in either direction, are left out of the record.
constexpr float written_rotation = 0.001f;

// A number outside the table reads as its first name, as the readers take an unknown name.
std::string panel_name(std::span<const std::string_view> names, std::uint32_t number) {
  return std::string(number < names.size() ? names[number] : names[0]);
}

json stroke_object(std::string_view line_type, std::uint32_t pattern, float thickness, const utils::Color& color,
                   std::uint32_t arrow, std::uint32_t arrow_style, std::string_view joint) {
  json line = json::object();
  line["lineType"] = std::string(line_type);
  line["pattern"] = panel_name(panel_pattern_names, pattern);
  line["thickness"] = core::f32_to_json(thickness);
  line["color"] = line_element::color_to_hex(color);
  line["arrow"] = panel_name(panel_arrow_names, arrow);
  line["arrowStyle"] = panel_name(panel_arrow_style_names, arrow_style);
  line["joint"] = std::string(joint);
  return line;
}

json line_stroke(const core::LineGeometry& line) {
  // One control point is enough for the line to count as curved.
  const bool curved = line.ctrl1.has_value() || line.ctrl2.has_value();
  // The joint is fixed here so that a line's record has the same keys as a polyline's.
  return stroke_object(curved ? "curved" : "straight", line.pattern, line.thickness, line.color, line.arrow,
                       line.arrow_style, "sharp");
}

json polyline_stroke(const core::PolylineGeometry& polyline) {
  std::string_view line_type = "curved";
  // Tested before the handles, so an orthogonal polyline that still has handles reads as "elbow".
  // An empty handle list counts the same as none.
  if (polyline.orthogonal) {
    line_type = "elbow";
  } else if (!polyline.handles || polyline.handles->empty()) {
    line_type = "straight";
  }
  return stroke_object(line_type, polyline.pattern, polyline.thickness, polyline.color, polyline.arrow,
                       polyline.arrow_style, polyline.joint == core::LineJoint::Rounded ? "rounded" : "sharp");
}

json text_box_object(const core::WorldContext& world, const TextBoxContent& content) {
  if (const auto* shared = world.resource<text::SharedFontLoader>()) {
    // Held in a named variable so that the borrow lasts through the call below, which gets a
    // pointer into it.
    const auto fonts = shared->borrow();
    return text::text_box_properties_json(content, &*fonts);
  }
  return text::text_box_properties_json(content, nullptr);
}

json point_object(Vec2 point) {
  json object = json::object();
  object["x"] = core::f32_to_json(point.x);
  object["y"] = core::f32_to_json(point.y);
  return object;
}

// The label's box on the board: its text entity's bounds around the anchor, the anchor taken through the
// connector's world transform about the centre of its bounds. None when a part is missing.
std::optional<json> text_world_bounds(const core::WorldContext& world, Entity connector, Entity text, Vec2 anchor) {
  const auto text_box = world.get<core::BoundingBox>(text);
  const auto placement = core::resolve_world_transform(world, connector);
  const auto connector_box = world.get<core::BoundingBox>(connector);
  if (!text_box || !placement || !connector_box) return std::nullopt;
  const Vec2 centre{(connector_box->min.x + connector_box->max.x) / 2,
                    (connector_box->min.y + connector_box->max.y) / 2};
  const Vec2 scale = placement->scale;
  // The offset is scaled, then turned, then added to the scaled centre. With a box from (0, 0) to
  // (100, 40), scale 2, position (10, 10), no rotation and anchor (60, 20): d is (20, 0) and the
  // result is (10 + 100 + 20, 10 + 40 + 0) = (130, 50). A quarter turn moves it to (110, 70).
  const Vec2 d{(anchor.x - centre.x) * scale.x, (anchor.y - centre.y) * scale.y};
  const float cos_r = std::cos(placement->rotation);
  const float sin_r = std::sin(placement->rotation);
  const Vec2 world_anchor{placement->position.x + scale.x * centre.x + cos_r * d.x - sin_r * d.y,
                          placement->position.y + scale.y * centre.y + sin_r * d.x + cos_r * d.y};
  json bounds = json::object();
  // The text entity's bounds are offsets from the anchor and are added as they are; the
  // connector's scale and rotation move the anchor but do not resize or turn this box.
  bounds["min"] = point_object({world_anchor.x + text_box->min.x, world_anchor.y + text_box->min.y});
  bounds["max"] = point_object({world_anchor.x + text_box->max.x, world_anchor.y + text_box->max.y});
  return bounds;
}

// The label's text box properties while it is edited, with where the text entity is and how it turns.
json editing_text(const core::WorldContext& world, Entity connector, const LineLabel& label,
                  const TextBoxContent& content) {
  json text = text_box_object(world, content);
  // Writing a string key into a JSON array, string or number throws, and into a null would make it
  // an object, so such a value is passed on untouched.
  if (!text.is_object()) return text;
  text["textEntityId"] = world.wire_id(label.text_entity);
  const float angle = label_angle(world, connector, label.position_t, label.horizontal);
  // Without an anchor or bounds the "textWorldBounds" key is absent, while the other text
  // properties stand.
  if (const auto anchor = label_anchor(world, connector, label.position_t)) {
    if (auto bounds = text_world_bounds(world, connector, label.text_entity, *anchor)) {
      text["textWorldBounds"] = std::move(*bounds);
    }
  }
  if (std::fabs(angle) > written_rotation) text["rotation"] = core::f32_to_json(angle);
  return text;
}

}  // namespace

std::optional<json> connector_properties(const core::WorldContext& world, Entity entity) {
  // Comes first, so an entity with shape geometry gets no record even if it has connector geometry
  // as well.
  if (world.world.has<core::Geometry>(entity)) return std::nullopt;
  json line;
  // A line is looked for before a polyline, the same order in which change_geometry decides what
  // to edit.
  if (const auto geometry = world.get<core::LineGeometry>(entity)) {
    line = line_stroke(*geometry);
  } else if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    line = polyline_stroke(*polyline);
  } else {
    return std::nullopt;
  }

  json result = json::object();
  const auto label = world.get<LineLabel>(entity);
  if (label) {
    // The orientation belongs to the label itself, so it is written even when the text entity has
    // no content; the font size and colour need that content.
    line["labelHorizontal"] = label->horizontal;
    if (const auto content = world.get<TextBoxContent>(label->text_entity)) {
      line["labelFontSize"] = core::f32_to_json(content->font_size);
      line["labelColor"] = line_element::color_to_hex(content->color);
      if (content->is_editing) result["text"] = editing_text(world, entity, *label, *content);
    }
  }
  // Moved in last, once the label's keys have been added to it.
  result["line"] = std::move(line);
  return result;
}

}  // namespace quillmere::plugins::line
