#pragma once

// The strict typed mapping of the font configuration and the vector atlas metadata onto the core's JSON tree,
// which keeps where each value ended in the text so that a fault names its line and column.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/json/typed_json.hpp"

namespace quillmere::plugins::text::typed_json {

using core::typed_json::describe;
using core::typed_json::Document;
using core::typed_json::Node;
using core::typed_json::parse;

// How a repeated key of a record is judged.
enum class Duplicates {
  AnyKey,      // every key given twice is an error
  ListedKeys,  // only a key of the record's own fields given twice is an error
};

// One field of a typed record: its key, whether it must be present, and how its value is read.
struct Field {
  std::string_view key;
  bool required;
  std::function<std::expected<void, std::string>(const Node&)> read;
};

// A field reader that stores what `reader` reads from the field's node into `target`.
template <typename T, typename Reader>
auto into(T& target, Reader reader, const Document& document) {
  return [&target, reader, &document](const Node& node) -> std::expected<void, std::string> {
    auto value = reader(document, node);
    if (!value) return std::unexpected(std::move(value.error()));
    target = std::move(*value);
    return {};
  };
}

// Reads a record written as an object (keys in any order, unknown keys skipped) or as an array of its field
// values in declared order (optional trailing values may be left out).
std::expected<void, std::string> read_record(const Document& document, const Node& node, std::string_view what,
                                             std::span<const Field> fields, Duplicates duplicates);


std::expected<std::string, std::string> read_string(const Document& document, const Node& node);
std::expected<std::optional<std::string>, std::string> read_optional_string(const Document& document,
                                                                            const Node& node);
std::expected<bool, std::string> read_bool(const Document& document, const Node& node);
std::expected<std::uint32_t, std::string> read_u32(const Document& document, const Node& node);
std::expected<std::uint16_t, std::string> read_u16(const Document& document, const Node& node);
std::expected<float, std::string> read_f32(const Document& document, const Node& node);
// The array's elements, or an error naming the expected element kind.
std::expected<std::span<const Node>, std::string> read_array(const Document& document, const Node& node,
                                                             std::string_view what);

// A JSON array read element by element with `read_element`, stopping at the first element that fails.
template <typename T, typename ReadElement>
std::expected<std::vector<T>, std::string> read_sequence(const Document& document, const Node& node,
                                                         ReadElement read_element) {
  auto items = read_array(document, node, "a sequence");
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<T> values;
  values.reserve(items->size());
  for (const auto& item : *items) {
    auto value = read_element(document, item);
    if (!value) return std::unexpected(std::move(value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

}  // namespace quillmere::plugins::text::typed_json
