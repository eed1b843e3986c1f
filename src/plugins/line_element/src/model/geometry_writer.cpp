/*
 * Turns connector geometry held in memory into JSON, either as two ends with optional control
 * points or as a list of points with optional handles. write_connector_geometry chooses between
 * the two writers by what the variant holds, and both writers share the helpers for coordinates,
 * colours and named values. Optional members and false flags are left out instead of being written
 * as null or false, so the absence of a key has a meaning of its own. No state is kept between
 * calls, as each writer builds and returns a new object.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/geometry_names.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;
using nlohmann::json;

constexpr std::string_view connector_element_type = "line";

void write_named(json& object, std::string_view key, std::span<const std::string_view> names, std::uint32_t number) {
  // When written_name gives nothing for the number, the key is left out altogether, so neither a
  // null nor the raw number gets into the object.
  if (const auto name = written_name(names, number)) object[std::string(key)] = std::string(*name);
}

void write_point_keys(json& object, std::string_view x_key, std::string_view y_key, Vec2 point) {
  object[std::string(x_key)] = core::f32_to_json(point.x);
  object[std::string(y_key)] = core::f32_to_json(point.y);
}

json write_points(const std::vector<Vec2>& points) {
  json list = json::array();
  // json has no reserve of its own, so the array underneath is reached to allocate once for all
  // the points.
  list.get_ref<json::array_t&>().reserve(points.size());
  for (const Vec2 point : points) list.push_back(core::f32_pair_to_json(point));
  return list;
}

json write_handles(const std::vector<core::PolylineHandle>& handles) {
  json list = json::array();
  list.get_ref<json::array_t&>().reserve(handles.size());
  for (const auto& handle : handles) {
    // Starts as an object, not as the default null, so a handle with neither side is written as {}
    // and entry i still belongs to handle i.
    json entry = json::object();
    if (handle.in) entry["in"] = core::f32_pair_to_json(*handle.in);
    if (handle.out) entry["out"] = core::f32_pair_to_json(*handle.out);
    list.push_back(std::move(entry));
  }
  return list;
}

int hex_channel(float value) {
  // NaN is caught first because clamp would let it through and lround has no defined result for
  // it. Out-of-range values saturate: 1.2 gives 255 and -0.1 gives 0.
  const float unit = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  // lround rounds half away from zero: 0.5 gives 128 (0x80).
  return static_cast<int>(std::clamp(std::lround(unit * 255.0f), 0L, 255L));
}

// Truncated toward zero: 0.5 gives 127 (0x7F). A channel read from "#RRGGBB" (its byte / 255) comes back as
// the same byte, so saving and loading again never darkens a colour.
int truncated_hex_channel(float value) {
  // The clamp comes before the cast because converting a float outside the range of int is
  // undefined. 0.999 scales to 254.745 and gives 254 here, where hex_channel gives 255.
  const float scaled = std::isnan(value) ? 0.0f : std::clamp(value * 255.0f, 0.0f, 255.0f);
  return static_cast<int>(scaled);
}

// The two roundings differ by at most one step per channel: (1, 0.5, 0) becomes "#FF7F00"
// truncated and "#FF8000" rounded.
std::string hex_text(const utils::Color& color, HexDigits digits) {
  if (digits == HexDigits::truncated) {
    return fmt::format("#{:02X}{:02X}{:02X}", truncated_hex_channel(color.r), truncated_hex_channel(color.g),
                       truncated_hex_channel(color.b));
  }
  return color_to_hex(color);
}

}  // namespace

std::string color_to_hex(const utils::Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", hex_channel(color.r), hex_channel(color.g), hex_channel(color.b));
}

std::string color_to_truncated_hex(const utils::Color& color) { return hex_text(color, HexDigits::truncated); }

json write_line_geometry(const ConnectorLine& line, std::string_view type, HexDigits digits) {
  const core::LineGeometry& geometry = line.geometry;
  json object = json::object();
  object["type"] = std::string(type);
  write_point_keys(object, "startX", "startY", geometry.start);
  write_point_keys(object, "endX", "endY", geometry.end);
  object["color"] = hex_text(geometry.color, digits);
  object["thickness"] = core::f32_to_json(geometry.thickness);
  // A control point is written with both coordinates or not at all, and either one may be present
  // without the other.
  if (geometry.ctrl1) write_point_keys(object, "ctrl1X", "ctrl1Y", *geometry.ctrl1);
  if (geometry.ctrl2) write_point_keys(object, "ctrl2X", "ctrl2Y", *geometry.ctrl2);
  write_named(object, "pattern", line_pattern_names, geometry.pattern);
  write_named(object, "arrow", arrow_names, geometry.arrow);
  write_named(object, "arrowStyle", arrow_style_names, geometry.arrow_style);
  if (line.z_index) object["zIndex"] = *line.z_index;
  return object;
}

json write_polyline_geometry(const ConnectorPolyline& polyline, std::string_view type, HexDigits digits) {
  const core::PolylineGeometry& geometry = polyline.geometry;
  json object = json::object();
  object["type"] = std::string(type);
  object["points"] = write_points(geometry.points);
  object["color"] = hex_text(geometry.color, digits);
  object["thickness"] = core::f32_to_json(geometry.thickness);
  // A handle list that is present but empty is still written, as [], which keeps it distinct from
  // no list.
  if (geometry.handles) object["handles"] = write_handles(*geometry.handles);
  if (geometry.auto_smooth) object["autoSmooth"] = true;
  write_named(object, "pattern", line_pattern_names, geometry.pattern);
  // Rounded is the one joint with a written form; any other value leaves the key out.
  if (geometry.joint == core::LineJoint::Rounded) object["joint"] = std::string(rounded_joint_name);
  write_named(object, "arrow", arrow_names, geometry.arrow);
  write_named(object, "arrowStyle", arrow_style_names, geometry.arrow_style);
  if (geometry.orthogonal) object["orthogonal"] = true;
  if (geometry.closed) object["closed"] = true;
  if (geometry.fill_color) object["fill"] = hex_text(*geometry.fill_color, digits);
  if (geometry.round_caps) object["roundCaps"] = true;
  if (polyline.z_index) object["zIndex"] = *polyline.z_index;
  return object;
}

// Both alternatives get the same "type", so the keys tell them apart: a line has "startX" and its
// companions, a polyline has "points".
json write_connector_geometry(const ConnectorGeometry& geometry) {
  if (const auto* line = std::get_if<ConnectorLine>(&geometry)) return write_line_geometry(*line, connector_element_type);
  return write_polyline_geometry(std::get<ConnectorPolyline>(geometry), connector_element_type);
}

}  // namespace quillmere::plugins::line_element
