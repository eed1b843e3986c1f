/*
 * Turns single nodes of the JSON tree into text, numbers and flags, and builds the errors for
 * values that don't fit. Each reader checks the node's kind before it touches the matching member,
 * and returns either the value or an error that carries a kind and a positioned message. The i32
 * and u32 readers share one range-checked template. Nothing is coerced between text, numbers and
 * booleans.
 */
#include "document/read/value_readers.hpp"

#include <limits>

#include <fmt/format.h>

#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::animation::lottie {

namespace json_decode = core::json_decode;
using core::typed_json::describe;

// An absent key has no position of its own, so the error points at the record that lacks it.
LottieReadError missing_field_error(const Document& document, const Node& record, std::string_view key) {
  return {LottieReadErrorKind::MissingField, document.error(record, json_decode::missing_field(key))};
}

// Takes its position from the end of the repeated key, not from a node, which is why the message
// is put together here without document.error.
LottieReadError duplicate_field_error(const Document& document, const Node::Member& member) {
  return {LottieReadErrorKind::DuplicateField, json_decode::duplicate_field(member.key) + document.at(member.key_end)};
}

LottieReadError invalid_type_error(const Document& document, const Node& value, std::string_view expected) {
  return {LottieReadErrorKind::InvalidType,
          document.error(value, fmt::format("invalid type: {}, expected {}", describe(value), expected))};
}

// For a value of an accepted kind that lies outside the range; a wrong kind belongs to
// invalid_type_error.
LottieReadError invalid_value_error(const Document& document, const Node& value, std::string_view expected) {
  return {LottieReadErrorKind::InvalidValue,
          document.error(value, fmt::format("invalid value: {}, expected {}", describe(value), expected))};
}

LottieReadError invalid_length_error(const Document& document, const Node& at, std::size_t length,
                                     std::string_view expected) {
  return {LottieReadErrorKind::InvalidLength, document.error(at, json_decode::invalid_length(length, expected))};
}

LottieRead<std::string> read_text(const Document& document, const Node& node) {
  if (node.kind != Node::Kind::String) return std::unexpected(invalid_type_error(document, node, "a string"));
  return node.string;
}

namespace {

// An integer of the tree within [minimum, maximum]; `Unsigned` holds every integer written without a sign.
template <typename Int>
LottieRead<Int> read_integer(const Document& document, const Node& node, std::string_view expected) {
  // Each bound is widened to the 64-bit type of the node member it is compared with, so no
  // comparison mixes signed and unsigned. For u32 the minimum is 0.
  constexpr auto minimum = static_cast<std::int64_t>(std::numeric_limits<Int>::min());
  constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
  if (node.kind == Node::Kind::Unsigned) {
    // Only the upper bound can be broken here: 2147483648 fails for i32 but passes for u32.
    if (node.unsigned_value > maximum) return std::unexpected(invalid_value_error(document, node, expected));
    return static_cast<Int>(node.unsigned_value);
  }
  if (node.kind == Node::Kind::Integer) {
    // Integers written with a sign arrive here, so the lower bound is enough: -1 is below the u32
    // minimum of 0 and becomes an invalid value, not an invalid type.
    if (node.integer < minimum) return std::unexpected(invalid_value_error(document, node, expected));
    return static_cast<Int>(node.integer);
  }
  return std::unexpected(invalid_type_error(document, node, expected));
}

}  // namespace

LottieRead<std::int32_t> read_i32(const Document& document, const Node& node) {
  return read_integer<std::int32_t>(document, node, "i32");
}

LottieRead<std::uint32_t> read_u32(const Document& document, const Node& node) {
  return read_integer<std::uint32_t>(document, node, "u32");
}

// Large integers are rounded: 16777217 has no exact float and becomes 16777216.
LottieRead<float> read_f32(const Document& document, const Node& node) {
  switch (node.kind) {
    case Node::Kind::Integer:
      return static_cast<float>(node.integer);
    case Node::Kind::Unsigned:
      return static_cast<float>(node.unsigned_value);
    case Node::Kind::Float:
      // Narrowed by the shared helper, as a plain cast of a double beyond float's range is
      // undefined behaviour.
      return utils::narrow_to_f32(node.floating);
    default:
      return std::unexpected(invalid_type_error(document, node, "f32"));
  }
}

LottieRead<bool> read_flag(const Document& document, const Node& node) {
  if (node.kind != Node::Kind::Boolean) return std::unexpected(invalid_type_error(document, node, "a boolean"));
  return node.boolean;
}

}  // namespace quillmere::plugins::animation::lottie
