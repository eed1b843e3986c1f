#include "document/model/property_conversion.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using nlohmann::json;
using core::json_fields::member;

// Every number is taken as a double first and then narrowed, whatever its JSON kind.
std::optional<float> number_value(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return utils::narrow_to_f32(value->get<double>());
}

const json* array_item(const json& array, std::size_t index) {
  if (!array.is_array() || index >= array.size()) return nullptr;
  return &array[index];
}

// Item `index` of an array when it is a number, else 0.
float array_component(const json& array, std::size_t index) {
  return number_value(array_item(array, index)).value_or(0.0f);
}

Vec2 point_from(const json& item) { return {array_component(item, 0), array_component(item, 1)}; }

std::vector<Vec2> point_list(const json& path, std::string_view key) {
  std::vector<Vec2> points;
  const json* list = member(path, key);
  if (list == nullptr || !list->is_array()) return points;
  points.reserve(list->size());
  for (const json& item : *list) points.push_back(point_from(item));
  return points;
}

// A handle coordinate: a number, or an array whose first item is a number; else 0.
float handle_coordinate(const json& handle, std::string_view key) {
  const json* coordinate = member(handle, key);
  if (auto number = number_value(coordinate)) return *number;
  if (coordinate != nullptr) return number_value(array_item(*coordinate, 0)).value_or(0.0f);
  return 0.0f;
}

std::optional<KeyframeEasing> keyframe_easing(const json& keyframe) {
  const json* out_handle = member(keyframe, "o");
  const json* in_handle = member(keyframe, "i");
  if (out_handle == nullptr || in_handle == nullptr) return std::nullopt;
  // member() finds nothing in a handle that is not an object, so its coordinates are 0.
  return KeyframeEasing{handle_coordinate(*out_handle, "x"), handle_coordinate(*out_handle, "y"),
                        handle_coordinate(*in_handle, "x"), handle_coordinate(*in_handle, "y")};
}

// Only the JSON integer 1 marks a hold: 1.0 and true do not.
bool is_hold(const json& keyframe) {
  const json* hold = member(keyframe, "h");
  return hold != nullptr && hold->is_number_integer() && hold->get<std::int64_t>() == 1;
}

// How each kind reads its static value from "k" and a keyframe's value from "s" (none drops the keyframe).
struct ScalarKind {
  using Value = float;
  static Value static_value(const json& k) {
    if (auto number = number_value(&k)) return *number;
    return array_component(k, 0);
  }
  static std::optional<Value> keyframe_value(const json* start) {
    // A keyframe without a usable "s" is still kept, at 0.
    return start == nullptr ? 0.0f : array_component(*start, 0);
  }
};

struct Vec2Kind {
  using Value = Vec2;
  static Value static_value(const json& k) { return {array_component(k, 0), array_component(k, 1)}; }
  static std::optional<Value> keyframe_value(const json* start) {
    if (start == nullptr || !start->is_array()) return std::nullopt;
    return static_value(*start);
  }
};

struct Vec3Kind {
  using Value = Vec3;
  static Value static_value(const json& k) {
    return {array_component(k, 0), array_component(k, 1), array_component(k, 2)};
  }
  static std::optional<Value> keyframe_value(const json* start) {
    if (start == nullptr || !start->is_array()) return std::nullopt;
    return static_value(*start);
  }
};

struct PathKind {
  using Value = BezierPath;
  static Value static_value(const json& k) { return read_bezier_path(k); }
  static std::optional<Value> keyframe_value(const json* start) {
    if (start == nullptr || !start->is_array()) return std::nullopt;
    if (start->empty()) return BezierPath{};
    return read_bezier_path((*start)[0]);
  }
};

template <typename Kind>
std::optional<Keyframe<typename Kind::Value>> keyframe_from(const json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto time = number_value(member(item, "t"));
  if (!time) return std::nullopt;
  auto value = Kind::keyframe_value(member(item, "s"));
  if (!value) return std::nullopt;
  Keyframe<typename Kind::Value> keyframe{*time, std::move(*value), keyframe_easing(item), false};
  if (is_hold(item)) {
    keyframe.hold = true;
    keyframe.easing.reset();
  }
  return keyframe;
}

template <typename Kind>
std::variant<typename Kind::Value, std::vector<Keyframe<typename Kind::Value>>> convert_property(
    const AnimatedProperty& property) {
  using Value = typename Kind::Value;
  if (property.a == 0) return Kind::static_value(property.k);
  if (!property.k.is_array()) return Value{};
  std::vector<Keyframe<Value>> keyframes;
  keyframes.reserve(property.k.size());
  for (const json& item : property.k) {
    if (auto keyframe = keyframe_from<Kind>(item)) keyframes.push_back(std::move(*keyframe));
  }
  if (keyframes.empty()) return Value{};
  return keyframes;
}

}  // namespace

AnimatedScalar animated_scalar_from_property(const AnimatedProperty& property) {
  return convert_property<ScalarKind>(property);
}

AnimatedVec2 animated_vec2_from_property(const AnimatedProperty& property) {
  return convert_property<Vec2Kind>(property);
}

AnimatedVec3 animated_vec3_from_property(const AnimatedProperty& property) {
  return convert_property<Vec3Kind>(property);
}

AnimatedPath animated_path_from_property(const AnimatedProperty& property) {
  return convert_property<PathKind>(property);
}

BezierPath read_bezier_path(const json& value) {
  const json* path = nullptr;
  if (value.is_object()) {
    path = &value;
  } else if (value.is_array() && !value.empty()) {
    path = &value[0];
  }
  BezierPath result;
  if (path == nullptr) return result;
  // member() finds nothing in a first item that is not an object: three empty lists.
  result.vertices = point_list(*path, "v");
  result.in_tangents = point_list(*path, "i");
  result.out_tangents = point_list(*path, "o");
  const json* closed = member(*path, "c");
  result.closed = closed != nullptr && closed->is_boolean() && closed->get<bool>();
  return result;
}

}  // namespace quillmere::plugins::animation::lottie
