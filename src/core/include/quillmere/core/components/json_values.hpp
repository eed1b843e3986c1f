#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// Reading and writing the number forms that component JSON shares: entity identifiers, 32-bit floats and
// pairs of them.
namespace quillmere::core {

// The member `key` of an object, or null when the value is not an object or has no such member.
const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key);

// json_member(component, "type"), looked for from the last member first: the other members of a component
// almost always sort before "type", so it is usually the last one and found without walking the member
// tree, which for a board's worth of components is a memory access per component saved.
const nlohmann::json* json_type_member(const nlohmann::json& component);

// The component's "type" when it is a string, else null.
const std::string* json_type_name(const nlohmann::json& component);

// The value when it is a non-negative integer written in integer form (0 to 2^64 - 1). Judged by value:
// a programmatically built json(5) counts as much as a parsed 5; 5.0, 1e3, -1 and "5" do not.
std::optional<std::uint64_t> json_non_negative_integer(const nlohmann::json& value);

// The entity named by a JSON entity id: a non-negative integer whose high 32 bits (the generation) are
// not zero.
std::optional<Entity> entity_from_json(const nlohmann::json& value);

// A 32-bit float widened exactly to double (0.1f is written as 0.10000000149011612); a value that is not
// finite becomes null.
nlohmann::json f32_to_json(float value);

// A JSON number narrowed to a 32-bit float, or none when the value is not a number or the narrowed value is
// not finite (1e39 overflows a float): components treat such a number as absent.
std::optional<float> finite_f32_from_json(const nlohmann::json& value);

// A pair: an array of exactly two numbers, each narrowed to a finite 32-bit float; anything else is none.
std::optional<Vec2> f32_pair_from_json(const nlohmann::json& value);

// The pair [x, y], each written as by f32_to_json.
nlohmann::json f32_pair_to_json(Vec2 pair);

}  // namespace quillmere::core
