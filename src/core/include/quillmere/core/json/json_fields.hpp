#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

// Typed readers of one member of a JSON object, one reader per rule. Every reader takes any value as
// `object`: a value that is not an object has no members, so each of its keys reads as missing. No reader
// throws. "Integer form" means written without a fraction or exponent (5, not 5.0 or 5e0), judged by the
// value's JSON type, so a programmatically built json(5) counts as much as a parsed 5.
namespace quillmere::core::json_fields {

// --- Members as they are ---

// The member, whatever its type (null included); null when missing.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);
nlohmann::json* member(nlohmann::json& object, std::string_view key);
// The same, where the holder itself may be absent: a null `object` has no members.
const nlohmann::json* member(const nlohmann::json* object, std::string_view key);

// The member unless it is null: null when missing or null, for readers where a key's presence decides the
// form and a removed key is written as null.
const nlohmann::json* non_null_member(const nlohmann::json& object, std::string_view key);

// The member when it is an object; null when missing or of another type.
const nlohmann::json* object_member(const nlohmann::json& object, std::string_view key);

// The member when it is an array; null when missing or of another type.
const nlohmann::json* array_member(const nlohmann::json& object, std::string_view key);

// --- Text ---

// The member's text when it is a string; null when missing or of another type.
const std::string* string_member(const nlohmann::json& object, std::string_view key);

// The member's text when it is a string; none when missing or of another type.
std::optional<std::string> optional_string(const nlohmann::json& object, std::string_view key);

// The member's text when it is a string; `fallback` (by default empty) when missing or of another type.
std::string string_or(const nlohmann::json& object, std::string_view key, std::string_view fallback = {});

// The member's text when it is a string that is not empty; none when missing, empty or of another type.
std::optional<std::string> non_empty_string(const nlohmann::json& object, std::string_view key);

// optional_string as a view into the object, which must outlive it.
std::optional<std::string_view> optional_string_view(const nlohmann::json& object, std::string_view key);

// string_or as a view into the object (or of `fallback`), which must outlive it.
std::string_view string_view_or(const nlohmann::json& object, std::string_view key, std::string_view fallback = {});

// --- Numbers ---

// Any JSON number (integer, unsigned or floating) as a double; none when missing or of another type.
std::optional<double> optional_number(const nlohmann::json& object, std::string_view key);

// Any JSON number as a double; `fallback` when missing or of another type.
double number_or(const nlohmann::json& object, std::string_view key, double fallback);

// Any JSON number as a double when it is finite; `fallback` when missing, of another type, or an infinity
// or NaN (which a built value can hold, a parsed one cannot).
double finite_number_or(const nlohmann::json& object, std::string_view key, double fallback);

// Any JSON number narrowed to a 32-bit float by round-to-nearest: a value beyond the float range becomes an
// infinity of its sign. None when missing or of another type.
std::optional<float> optional_f32(const nlohmann::json& object, std::string_view key);

// optional_f32, or `fallback` when that is none.
float f32_or(const nlohmann::json& object, std::string_view key, float fallback);

// Any JSON number that is finite and, before narrowing, no larger in magnitude than the largest float,
// narrowed to a 32-bit float. Stricter than optional_finite_f32 just past the range: a double a little
// above the largest float, which round-to-nearest takes down to it, is refused here. None when missing or
// of another type.
std::optional<float> optional_f32_within_range(const nlohmann::json& object, std::string_view key);

// Any JSON number narrowed to a 32-bit float when the narrowed value is finite (1e39 overflows a float);
// none when missing, of another type, or not finite once narrowed.
std::optional<float> optional_finite_f32(const nlohmann::json& object, std::string_view key);

// optional_finite_f32, or `fallback` when that is none.
float finite_f32_or(const nlohmann::json& object, std::string_view key, float fallback);

// --- Integers ---

// A non-negative integer in integer form (0 to 2^64 - 1); none when missing, negative, a fraction or
// exponent form (5.0 included), text or any other type.
std::optional<std::uint64_t> optional_unsigned(const nlohmann::json& object, std::string_view key);

// optional_unsigned, or `fallback` when that is none.
std::uint64_t unsigned_or(const nlohmann::json& object, std::string_view key, std::uint64_t fallback);

// The low 32 bits of optional_unsigned: a larger value wraps, as a stored unsigned 32-bit field does.
std::optional<std::uint32_t> optional_u32_low_bits(const nlohmann::json& object, std::string_view key);

// An integer the JSON value holds as unsigned: every non-negative integer in integer form as the parser
// stores it, but not a value built from a signed type (json(std::int64_t{5}) or json(5) is refused, where
// optional_unsigned takes it). None when missing, negative, a fraction or exponent form, or another type.
std::optional<std::uint64_t> optional_stored_unsigned(const nlohmann::json& object, std::string_view key);

// A non-negative integer in integer form as a signed 64-bit value, where one above 2^63 - 1 saturates to
// 2^63 - 1 instead of being refused; none when missing, negative, a fraction or exponent form, or another
// type.
std::optional<std::int64_t> optional_saturated_non_negative_int64(const nlohmann::json& object, std::string_view key);

// An integer in integer form within the signed 64-bit range; none when missing, above 2^63 - 1, a fraction
// or exponent form (5.0 included), text or any other type.
std::optional<std::int64_t> optional_int64(const nlohmann::json& object, std::string_view key);

// optional_int64, or `fallback` when that is none.
std::int64_t int64_or(const nlohmann::json& object, std::string_view key, std::int64_t fallback);

// The entity a member names by its 64-bit id: a non-negative integer in integer form whose high 32 bits
// (the generation) are not zero; none when missing, of another type, or with a zero generation.
std::optional<Entity> entity_id(const nlohmann::json& object, std::string_view key);

// --- Booleans ---

// The member when it is a JSON boolean; none when missing or of another type (1 and "true" included).
std::optional<bool> optional_bool(const nlohmann::json& object, std::string_view key);

// optional_bool, or `fallback` when that is none.
bool bool_or(const nlohmann::json& object, std::string_view key, bool fallback);

// True only for the JSON boolean true: bool_or(object, key, false).
bool is_true(const nlohmann::json& object, std::string_view key);

// --- Holders that may be absent ---

// The readers above for a holder that may itself be absent: a null `object` has no members, so each key
// reads as missing, with the same fallback.
const std::string* string_member(const nlohmann::json* object, std::string_view key);
std::optional<std::string> optional_string(const nlohmann::json* object, std::string_view key);
std::string string_or(const nlohmann::json* object, std::string_view key, std::string_view fallback = {});
std::optional<std::string> non_empty_string(const nlohmann::json* object, std::string_view key);
std::optional<double> optional_number(const nlohmann::json* object, std::string_view key);
double number_or(const nlohmann::json* object, std::string_view key, double fallback);
std::int64_t int64_or(const nlohmann::json* object, std::string_view key, std::int64_t fallback);
bool is_true(const nlohmann::json* object, std::string_view key);

}  // namespace quillmere::core::json_fields
