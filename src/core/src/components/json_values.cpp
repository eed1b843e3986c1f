/*
 * Small helpers for reading and writing JSON values. The readers report a missing member, wrong
 * type or out-of-range number as a null pointer or nullopt and leave the error message to the
 * caller. The pointers they return point into the JSON passed in, so it must outlive them. The
 * pair functions build on the single-float ones, so both follow the same finite-only rule.
 */
#include "quillmere/core/components/json_values.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/text/rich_text_json.hpp"

namespace quillmere::core {

const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const nlohmann::json::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

const nlohmann::json* json_type_member(const nlohmann::json& component) {
  if (!component.is_object()) return nullptr;
  const auto& members = component.get_ref<const nlohmann::json::object_t&>();
  if (members.empty()) return nullptr;
  // Members are sorted by key: a last key below "type" means there is none.
  constexpr std::string_view type = "type";
  // Looking at the last key first often saves the search. With "id" and "type" the last key is the
  // answer; with "type" and "width" the last key sorts after it, so the lookup below is still
  // needed.
  const auto& last = *members.rbegin();
  const int order = std::string_view(last.first).compare(type);
  if (order == 0) return &last.second;
  if (order < 0) return nullptr;
  const auto found = members.find(type);
  return found == members.end() ? nullptr : &found->second;
}

const std::string* json_type_name(const nlohmann::json& component) {
  const nlohmann::json* type = json_type_member(component);
  return type != nullptr && type->is_string() ? &type->get_ref<const std::string&>() : nullptr;
}

std::optional<std::uint64_t> json_non_negative_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A non-negative number can also be held as signed, for instance when built from an int, so both
  // storage kinds are accepted. A float such as 5.0 is refused.
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

std::optional<Entity> entity_from_json(const nlohmann::json& value) {
  return entity_from_bits_opt(json_non_negative_integer(value));
}

nlohmann::json f32_to_json(float value) {
  // JSON has no NaN or infinity, so these become null, which finite_f32_from_json reads back as
  // nullopt.
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

std::optional<float> finite_f32_from_json(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  // Explicitly narrowed: a plain cast of a double beyond the float range is undefined.
  const float narrowed = text::json_number_to_f32(value.get<double>());
  if (!std::isfinite(narrowed)) return std::nullopt;
  return narrowed;
}

std::optional<Vec2> f32_pair_from_json(const nlohmann::json& value) {
  // The size is checked before indexing, since a const array must not be indexed past its end.
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  const auto x = finite_f32_from_json(value[0]);
  const auto y = finite_f32_from_json(value[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

nlohmann::json f32_pair_to_json(Vec2 pair) {
  nlohmann::json array(nlohmann::json::value_t::array);
  auto& items = array.get_ref<nlohmann::json::array_t&>();
  items.reserve(2);
  items.push_back(f32_to_json(pair.x));
  items.push_back(f32_to_json(pair.y));
  return array;
}

}  // namespace quillmere::core
