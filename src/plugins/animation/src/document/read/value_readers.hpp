#pragma once

// The readers of single Lottie field values from the document tree, and the faults they and the record
// reader report. Every fault ends with the position of the value (or key) it concerns.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/read/read_error.hpp"
#include "quillmere/core/json/typed_json.hpp"

namespace quillmere::plugins::animation::lottie {

using core::typed_json::Document;
using core::typed_json::Node;

LottieReadError missing_field_error(const Document& document, const Node& record, std::string_view key);
LottieReadError duplicate_field_error(const Document& document, const Node::Member& member);
LottieReadError invalid_type_error(const Document& document, const Node& value, std::string_view expected);
LottieReadError invalid_value_error(const Document& document, const Node& value, std::string_view expected);
LottieReadError invalid_length_error(const Document& document, const Node& at, std::size_t length,
                                     std::string_view expected);

// A JSON string only; null is a fault too ("a string").
LottieRead<std::string> read_text(const Document& document, const Node& node);
// Integers written without fraction or exponent that fit the type: another kind is an invalid type, an
// integer out of range (a negative one for u32) an invalid value ("i32", "u32").
LottieRead<std::int32_t> read_i32(const Document& document, const Node& node);
LottieRead<std::uint32_t> read_u32(const Document& document, const Node& node);
// Any JSON number, to the nearest 32-bit float ("f32").
LottieRead<float> read_f32(const Document& document, const Node& node);
// true or false ("a boolean").
LottieRead<bool> read_flag(const Document& document, const Node& node);

// An optional field: null is none, anything else is read by `read`.
template <typename Read>
auto read_optional(const Document& document, const Node& node, Read read)
    -> LottieRead<std::optional<typename decltype(read(document, node))::value_type>> {
  using Value = typename decltype(read(document, node))::value_type;
  if (node.kind == Node::Kind::Null) return std::optional<Value>{};
  auto value = read(document, node);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<Value>{std::move(*value)};
}

// A JSON array ("a sequence") read element by element, stopping at the first element that fails.
template <typename T, typename ReadElement>
LottieRead<std::vector<T>> read_list(const Document& document, const Node& node, ReadElement read_element) {
  if (node.kind != Node::Kind::Array) return std::unexpected(invalid_type_error(document, node, "a sequence"));
  std::vector<T> values;
  values.reserve(node.items.size());
  for (const Node& item : node.items) {
    auto value = read_element(document, item);
    if (!value) return std::unexpected(std::move(value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

}  // namespace quillmere::plugins::animation::lottie
