/*
 * Reads typed values out of JSON objects by key without throwing on a member of the wrong type.
 * Most readers come in layers: a lookup finds the member, an optional_ reader checks its type and
 * converts it, and an _or reader puts a fallback in place of an empty result. Missing and mistyped
 * members therefore look the same to the caller. The overloads taking a pointer treat a null
 * object as one without the member, which lets lookups be chained.
 */
#include "quillmere/core/json/json_fields.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::core::json_fields {

using nlohmann::json;

const json* member(const json& object, std::string_view key) { return json_member(object, key); }

// Hands out a pointer into the object for editing in place. Find is used rather than operator[],
// which would insert a missing key as null.
json* member(json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto& members = object.get_ref<json::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

// Accepts the result of an earlier lookup directly, so a nested member can be reached without a
// null check at each level.
const json* member(const json* object, std::string_view key) {
  return object == nullptr ? nullptr : json_member(*object, key);
}

// Treats an explicit null as if the key were absent.
const json* non_null_member(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

const json* object_member(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const json* array_member(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

// Points at the string inside the JSON value, so it is valid only while that value lives and is
// not changed.
const std::string* string_member(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> optional_string(const json& object, std::string_view key) {
  if (const std::string* text = string_member(object, key)) return *text;
  return std::nullopt;
}

std::string string_or(const json& object, std::string_view key, std::string_view fallback) {
  if (const std::string* text = string_member(object, key)) return *text;
  return std::string(fallback);
}

// An empty string counts as missing here, unlike in optional_string, which returns it.
std::optional<std::string> non_empty_string(const json& object, std::string_view key) {
  const std::string* text = string_member(object, key);
  if (text == nullptr || text->empty()) return std::nullopt;
  return *text;
}

// The view refers to the text held by the object; use optional_string when the text must outlive
// it.
std::optional<std::string_view> optional_string_view(const json& object, std::string_view key) {
  if (const std::string* text = string_member(object, key)) return std::string_view(*text);
  return std::nullopt;
}

// The result refers either to the object's text or to the caller's fallback, so both must outlive
// it.
std::string_view string_view_or(const json& object, std::string_view key, std::string_view fallback) {
  if (const std::string* text = string_member(object, key)) return *text;
  return fallback;
}

// Takes integers as well as floating point values; an integer beyond 2^53 may be rounded by the
// conversion to double.
std::optional<double> optional_number(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

double number_or(const json& object, std::string_view key, double fallback) {
  return optional_number(object, key).value_or(fallback);
}

// An infinity or NaN gives the fallback, as a missing member does, whereas number_or would pass it
// on.
double finite_number_or(const json& object, std::string_view key, double fallback) {
  const auto number = optional_number(object, key);
  return number && std::isfinite(*number) ? *number : fallback;
}

std::optional<float> optional_f32(const json& object, std::string_view key) {
  const auto number = optional_number(object, key);
  if (!number) return std::nullopt;
  return utils::narrow_to_f32(*number);
}

float f32_or(const json& object, std::string_view key, float fallback) {
  return optional_f32(object, key).value_or(fallback);
}

// Refuses what a float cannot hold instead of narrowing it: 1e39 gives no value, while 1e-50
// passes and becomes 0.
std::optional<float> optional_f32_within_range(const json& object, std::string_view key) {
  const auto number = optional_number(object, key);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  // Checked before the cast, because converting a double outside the float range is undefined
  // behaviour.
  if (std::fabs(*number) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*number);
}

std::optional<float> optional_finite_f32(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value == nullptr ? std::nullopt : finite_f32_from_json(*value);
}

float finite_f32_or(const json& object, std::string_view key, float fallback) {
  return optional_finite_f32(object, key).value_or(fallback);
}

std::optional<std::uint64_t> optional_unsigned(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value == nullptr ? std::nullopt : json_non_negative_integer(*value);
}

std::uint64_t unsigned_or(const json& object, std::string_view key, std::uint64_t fallback) {
  return optional_unsigned(object, key).value_or(fallback);
}

// Keeps the lower 32 bits and drops the rest without an error: 4294967297, which is 2^32 + 1,
// becomes 1.
std::optional<std::uint32_t> optional_u32_low_bits(const json& object, std::string_view key) {
  const auto value = optional_unsigned(object, key);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Goes by how the number is stored, not by its value: 5 parsed from text is accepted, but 5.0 is
// not, nor is a 5 that code stored as a signed integer.
std::optional<std::uint64_t> optional_stored_unsigned(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

// Clamps where optional_int64 gives up: 9223372036854775808 becomes 9223372036854775807.
std::optional<std::int64_t> optional_saturated_non_negative_int64(const json& object, std::string_view key) {
  const auto value = optional_unsigned(object, key);
  if (!value) return std::nullopt;
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  return *value > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(*value);
}

// Accepts integers only, so 3.0 gives no value.
std::optional<std::int64_t> optional_int64(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  if (value == nullptr) return std::nullopt;
  // The parser stores every non-negative integer as unsigned, so the signed range is checked on that side.
  if (value->is_number_unsigned()) {
    const auto bits = value->get<std::uint64_t>();
    // Without this check 9223372036854775808 would turn into a negative number in the cast.
    if (bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(bits);
  }
  // This test is also true for unsigned values, which is why they are handled first; only signed
  // storage gets this far.
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

std::int64_t int64_or(const json& object, std::string_view key, std::int64_t fallback) {
  return optional_int64(object, key).value_or(fallback);
}

// An empty result from the number lookup is passed on to the entity conversion, which takes an
// optional.
std::optional<Entity> entity_id(const json& object, std::string_view key) {
  return entity_from_bits_opt(optional_unsigned(object, key));
}

std::optional<bool> optional_bool(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

bool bool_or(const json& object, std::string_view key, bool fallback) {
  return optional_bool(object, key).value_or(fallback);
}

// A missing member and one that is not a boolean, such as the number 1 or the string "true", both
// count as false.
bool is_true(const json& object, std::string_view key) { return bool_or(object, key, false); }

const std::string* string_member(const json* object, std::string_view key) {
  return object == nullptr ? nullptr : string_member(*object, key);
}

std::optional<std::string> optional_string(const json* object, std::string_view key) {
  return object == nullptr ? std::nullopt : optional_string(*object, key);
}

// The fallback is copied into the returned string, so it need not outlive the call.
std::string string_or(const json* object, std::string_view key, std::string_view fallback) {
  return object == nullptr ? std::string(fallback) : string_or(*object, key, fallback);
}

std::optional<std::string> non_empty_string(const json* object, std::string_view key) {
  return object == nullptr ? std::nullopt : non_empty_string(*object, key);
}

std::optional<double> optional_number(const json* object, std::string_view key) {
  return object == nullptr ? std::nullopt : optional_number(*object, key);
}

double number_or(const json* object, std::string_view key, double fallback) {
  return object == nullptr ? fallback : number_or(*object, key, fallback);
}

std::int64_t int64_or(const json* object, std::string_view key, std::int64_t fallback) {
  return object == nullptr ? fallback : int64_or(*object, key, fallback);
}

bool is_true(const json* object, std::string_view key) { return object != nullptr && is_true(*object, key); }

}  // namespace quillmere::core::json_fields
