/*
 * Parses a connector's JSON object into either a line or a polyline, without touching the world.
 * is_polyline_object picks the form from the keys present, and read_line_object then runs the
 * matching reader. Missing or unusable numbers fall back to defaults, so the readers fail only on
 * a colour: "color" in both forms, and a non-null "fill" in a polyline. Values that depend on
 * others, such as the pattern spacing or the number of handles, are computed after the fields they
 * are based on.
 */
#include "model/line_object.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::ConnectorLine;
using line_element::ConnectorPolyline;
using nlohmann::json;

// Used by both forms when "thickness" is missing or is not a finite number.
constexpr float default_object_thickness = 2.0f;

// A member whose value is null counts as missing where a key's presence decides the form: the field
// operations that carry an edit to the other clients, and undo it, write a removed key as null, and a
// connector changes form (a line made a polyline, a curve made straight) by losing keys.
std::optional<Vec2> object_control_point(const json& object, std::string_view x_key, std::string_view y_key,
                                         Vec2 fallback) {
  // One coordinate is enough for a control point to exist; the fallback is there for the other.
  // With a start of (5, 8) and only ctrl1X set to 30, the first control point is (30, 8).
  if (core::json_fields::non_null_member(object, x_key) == nullptr &&
      core::json_fields::non_null_member(object, y_key) == nullptr) {
    return std::nullopt;
  }
  return line_element::read_control_point(object, x_key, y_key, fallback.x, fallback.y);
}

bool is_elbow_style(std::string_view style) { return style == "elbow" || style == "elbowH" || style == "elbowV"; }

// Only arrays whose first two elements are numbers give a point; their further elements are ignored.
std::optional<Vec2> listed_point(const json& element) {
  // [3, 4, 9] gives (3, 4), while [3] and ["a", 4] give no point.
  if (!element.is_array() || element.size() < 2) return std::nullopt;
  const auto x = core::finite_f32_from_json(element[0]);
  const auto y = core::finite_f32_from_json(element[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

std::vector<Vec2> object_points(const json& object) {
  const Vec2 start{core::json_fields::finite_f32_or(object, "startX", 0),
                   core::json_fields::finite_f32_or(object, "startY", 0)};
  // The end defaults to (100, 100) here but to (100, 0) in read_line_form, so an object without
  // end keys gets a different end in each form.
  const Vec2 end{core::json_fields::finite_f32_or(object, "endX", 100),
                 core::json_fields::finite_f32_or(object, "endY", 100)};
  const std::string_view style = core::json_fields::string_view_or(object, "style");
  // Elbow styles build their path from start and end alone and ignore any "points" list. From (0,
  // 0) to (100, 50), elbowV turns at (0, 50), going along y first, while elbow and elbowH turn at
  // (100, 0), going along x first.
  if (style == "elbowV") return {start, {start.x, end.y}, end};
  if (is_elbow_style(style)) return {start, {end.x, start.y}, end};
  const json* list = core::json_member(object, "points");
  // With no list, or a null one, the path is the straight segment from start to end.
  if (list == nullptr || !list->is_array()) return {start, end};
  std::vector<Vec2> points;
  points.reserve(list->size());
  for (const json& element : *list) {
    // Unreadable entries are skipped, so the result can be shorter than the list, and is empty
    // when no entry can be read.
    if (const auto point = listed_point(element)) points.push_back(*point);
  }
  return points;
}

// One pair per listed entry, cut or padded with empty pairs to the point count; none without an array.
std::optional<std::vector<core::PolylineHandle>> object_handles(const json& object, std::size_t point_count) {
  const json* list = core::json_member(object, "handles");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  // All pairs exist from the start, so the loop only fills in what is listed: three points with
  // one listed entry give three pairs, the last two empty.
  std::vector<core::PolylineHandle> handles(point_count);
  for (std::size_t i = 0; i < point_count && i < list->size(); ++i) {
    const json& entry = (*list)[i];
    // An entry that is not an object leaves its pair empty and keeps its slot, so later entries
    // stay at their own index.
    if (!entry.is_object()) continue;
    handles[i].in = line_element::read_handle_offset(core::json_member(entry, "in"));
    handles[i].out = line_element::read_handle_offset(core::json_member(entry, "out"));
  }
  return handles;
}

std::expected<ConnectorLine, std::string> read_line_form(const json& object) {
  ConnectorLine line;
  core::LineGeometry& geometry = line.geometry;
  geometry.start = {core::json_fields::finite_f32_or(object, "startX", 0),
                    core::json_fields::finite_f32_or(object, "startY", 0)};
  geometry.end = {core::json_fields::finite_f32_or(object, "endX", 100),
                  core::json_fields::finite_f32_or(object, "endY", 0)};
  // Each control point borrows from the end it belongs to, so start and end must be read before
  // these two lines.
  geometry.ctrl1 = object_control_point(object, "ctrl1X", "ctrl1Y", geometry.start);
  geometry.ctrl2 = object_control_point(object, "ctrl2X", "ctrl2Y", geometry.end);
  auto color = line_element::parse_color_field(core::json_member(object, "color"));
  if (!color) return std::unexpected(std::move(color.error()));
  geometry.color = *color;
  geometry.thickness = core::json_fields::finite_f32_or(object, "thickness", default_object_thickness);
  geometry.pattern = line_element::parse_line_pattern(core::json_fields::optional_string_view(object, "pattern"));
  geometry.arrow = line_element::parse_arrow(core::json_fields::optional_string_view(object, "arrow"));
  geometry.arrow_style = line_element::parse_arrow_style(core::json_fields::optional_string_view(object, "arrowStyle"));
  // The spacing is derived from pattern and thickness, so both have to be set by now; it is not
  // read from the object.
  geometry.pattern_spacing = core::pattern_spacing_for(geometry.pattern, geometry.thickness);
  line.z_index = line_element::read_z_index(object);
  return line;
}

std::expected<ConnectorPolyline, std::string> read_polyline_form(const json& object) {
  ConnectorPolyline polyline;
  core::PolylineGeometry& geometry = polyline.geometry;
  geometry.points = object_points(object);
  // The handle list is sized to the points just read, so this must follow object_points.
  geometry.handles = object_handles(object, geometry.points.size());
  geometry.auto_smooth = core::json_fields::is_true(object, "autoSmooth");
  auto color = line_element::parse_color_field(core::json_member(object, "color"));
  if (!color) return std::unexpected(std::move(color.error()));
  geometry.color = *color;
  geometry.thickness = core::json_fields::finite_f32_or(object, "thickness", default_object_thickness);
  geometry.pattern = line_element::parse_line_pattern(core::json_fields::optional_string_view(object, "pattern"));
  // Only the exact string "rounded" rounds the joints; a missing or different value means sharp.
  geometry.joint = core::json_fields::optional_string_view(object, "joint") == "rounded" ? core::LineJoint::Rounded
                                                                                         : core::LineJoint::Sharp;
  // The polyline geometry stores arrow and arrow style as bytes, hence the casts; the parsers are
  // the same as for a line.
  geometry.arrow =
      static_cast<std::uint8_t>(line_element::parse_arrow(core::json_fields::optional_string_view(object, "arrow")));
  geometry.arrow_style = static_cast<std::uint8_t>(
      line_element::parse_arrow_style(core::json_fields::optional_string_view(object, "arrowStyle")));
  // An elbow style makes the path orthogonal by itself; other styles need "orthogonal" set to
  // true.
  geometry.orthogonal = is_elbow_style(core::json_fields::string_view_or(object, "style")) ||
                        core::json_fields::is_true(object, "orthogonal");
  geometry.closed = core::json_fields::is_true(object, "closed");
  // Unlike the element's own reader, which drops a fill it cannot read, a connector object with one fails.
  if (const json* fill = core::json_member(object, "fill"); fill != nullptr && !fill->is_null()) {
    auto fill_color = line_element::parse_color_field(fill);
    if (!fill_color) return std::unexpected(std::move(fill_color.error()));
    geometry.fill_color = *fill_color;
  }
  geometry.round_caps = core::json_fields::is_true(object, "roundCaps");
  geometry.dash_spacing = core::pattern_spacing_for(geometry.pattern, geometry.thickness);
  polyline.z_index = line_element::read_z_index(object);
  return polyline;
}

}  // namespace

// Presence decides, not the value: {"orthogonal": false} is read as a polyline, whereas {"points":
// null} is a line as long as the other three keys are missing or null too.
bool is_polyline_object(const json& object) {
  for (const std::string_view key : {"points", "style", "orthogonal", "polyline"}) {
    if (core::json_fields::non_null_member(object, key) != nullptr) return true;
  }
  return false;
}

// The choice is made anew on each read from the object alone, so the form the connector had before
// plays no part.
std::expected<line_element::ConnectorGeometry, std::string> read_line_object(const json& object) {
  if (is_polyline_object(object)) return read_polyline_form(object);
  return read_line_form(object);
}

}  // namespace quillmere::plugins::line
