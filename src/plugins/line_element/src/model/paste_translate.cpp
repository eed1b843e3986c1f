/*
 * Moves connector positions directly inside component JSON, without building geometry from it. One
 * function shifts the named coordinates of a line, another the point list of a polyline, and both
 * leave malformed parts as they are without reporting an error. A separate check tells whether an
 * element's components lack a transform.
 */
#include <array>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line_element {

namespace {

using nlohmann::json;

// Every x key needs its y partner in the list below, or that point would move along one axis only.
constexpr std::array<std::string_view, 4> line_x_keys{"startX", "endX", "ctrl1X", "ctrl2X"};
constexpr std::array<std::string_view, 4> line_y_keys{"startY", "endY", "ctrl1Y", "ctrl2Y"};

// A number becomes (the number narrowed to a 32-bit float) + delta; anything else stays as it is.
void move_number(json& value, float delta) {
  if (!value.is_number()) return;
  // An integer becomes a floating-point number here, even when delta is 0: 10 moved by 5 is stored
  // as 15.0.
  value = static_cast<double>(core::text::json_number_to_f32(value.get<double>()) + delta);
}

void move_keys(json::object_t& members, std::span<const std::string_view> keys, float delta) {
  for (const std::string_view key : keys) {
    // Absent keys are skipped and never created, so a straight line gains no control points.
    if (const auto found = members.find(key); found != members.end()) move_number(found->second, delta);
  }
}

}  // namespace

void translate_line_json(json& component, float dx, float dy) {
  if (!component.is_object()) return;
  auto& members = component.get_ref<json::object_t&>();
  move_keys(members, line_x_keys, dx);
  move_keys(members, line_y_keys, dy);
}

void translate_polyline_json(json& component, float dx, float dy) {
  if (!component.is_object()) return;
  const auto points = component.find("points");
  if (points == component.end() || !points->is_array()) return;
  for (json& point : *points) {
    // Elements past the first two stay as they are: [1, 2, 7] moved by (10, 20) becomes [11, 22,
    // 7].
    if (!point.is_array() || point.size() < 2) continue;
    move_number(point[0], dx);
    move_number(point[1], dy);
  }
}

// An empty list gives true, and entries that are not objects or have no string "type" do not count
// as a transform.
bool translates_without_transform(std::span<const json> element_components) {
  for (const json& component : element_components) {
    if (!component.is_object()) continue;
    const auto type = component.find("type");
    if (type != component.end() && type->is_string() && type->get_ref<const std::string&>() == "transform") {
      return false;
    }
  }
  return true;
}

}  // namespace quillmere::plugins::line_element
