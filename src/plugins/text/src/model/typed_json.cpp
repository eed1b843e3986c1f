/*
 * Reads parsed JSON nodes into C++ values strictly, without converting between kinds: a string is
 * never taken for a number, nor a number for a boolean. Records are driven by a table of fields,
 * each with its own reader that writes straight into its target, while the scalar readers return a
 * value or an error. Errors are strings tied to a place in the source text and pass upwards
 * unchanged, so the first fault found ends the read.
 */
#include "model/typed_json.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::text::typed_json {
namespace {

std::unexpected<std::string> invalid_type(const Document& document, const Node& node, std::string_view expected) {
  return std::unexpected(document.error(node, fmt::format("invalid type: {}, expected {}", describe(node), expected)));
}

}  // namespace

// Fields are written as they are read, so after an error some targets may already hold new values
// and the caller must discard them. Fields that are optional and absent keep whatever their
// targets held before.
std::expected<void, std::string> read_record(const Document& document, const Node& node, std::string_view what,
                                             std::span<const Field> fields, Duplicates duplicates) {
  if (node.kind == Node::Kind::Array) {
    // Used only in the message for a short array. With three fields of which two are required, an
    // array of one element reports that 2 were expected, while an array of four reports 3.
    const std::size_t required =
        static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const Field& f) { return f.required; }));
    if (node.items.size() > fields.size()) {
      return std::unexpected(document.error(
          node, fmt::format("invalid length {}, expected {} with {} elements", node.items.size(), what, fields.size())));
    }
    // Position alone matches elements to fields, so reordering the field table changes the meaning
    // of the array form.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < node.items.size()) {
        if (auto read = fields[i].read(node.items[i]); !read) return read;
      } else if (fields[i].required) {
        return std::unexpected(document.error(
            node, fmt::format("invalid length {}, expected {} with {} elements", node.items.size(), what, required)));
      }
    }
    return {};
  }
  if (node.kind != Node::Kind::Object) return invalid_type(document, node, what);

  std::vector<bool> seen(fields.size(), false);
  // Holds views into the document's own keys, which outlive this call.
  std::unordered_set<std::string_view> seen_unknown;
  for (const auto& member : node.members) {
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == member.key; });
    if (field == fields.end()) {
      // Only `AnyKey` remembers unknown keys; under `ListedKeys` they may repeat freely.
      if (duplicates == Duplicates::AnyKey && !seen_unknown.insert(member.key).second) {
        return std::unexpected(fmt::format("duplicate field `{}`", member.key) + document.at(member.key_end));
      }
      continue;
    }
    const auto index = static_cast<std::size_t>(field - fields.begin());
    // Checked before the reader runs, so a second value never overwrites the first. The error
    // points at the end of the repeated key, not at its value.
    if (seen[index]) {
      return std::unexpected(fmt::format("duplicate field `{}`", member.key) + document.at(member.key_end));
    }
    seen[index] = true;
    if (auto read = field->read(member.value); !read) return read;
  }
  // Runs after all members are read, so a bad value or a repeated key is reported ahead of a
  // missing field. Among several missing fields, the first in table order is named.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) {
      return std::unexpected(document.error(node, fmt::format("missing field `{}`", fields[i].key)));
    }
  }
  return {};
}

std::expected<std::string, std::string> read_string(const Document& document, const Node& node) {
  if (node.kind != Node::Kind::String) return invalid_type(document, node, "a string");
  return node.string;
}

// Null is a successful read that gives an empty optional, unlike an absent field, whose reader
// never runs.
std::expected<std::optional<std::string>, std::string> read_optional_string(const Document& document,
                                                                            const Node& node) {
  if (node.kind == Node::Kind::Null) return std::optional<std::string>{};
  if (node.kind != Node::Kind::String) return invalid_type(document, node, "a string or null");
  return std::optional<std::string>{node.string};
}

std::expected<bool, std::string> read_bool(const Document& document, const Node& node) {
  if (node.kind != Node::Kind::Boolean) return invalid_type(document, node, "a boolean");
  return node.boolean;
}

namespace {

// Shared range check of the sized readers; `maximum` must fit the type the caller narrows to. For
// example, 70000 passes as u32 but fails as u16, whose limit is 65535.
std::expected<std::uint64_t, std::string> read_unsigned(const Document& document, const Node& node,
                                                        std::uint64_t maximum, std::string_view expected) {
  // The kind alone decides here: an Integer node is refused whatever its number, so non-negative
  // whole numbers must arrive as Unsigned. It is reported as a bad value, whereas a Float node is
  // a bad type.
  if (node.kind == Node::Kind::Integer) {
    return std::unexpected(document.error(node, fmt::format("invalid value: {}, expected {}", describe(node), expected)));
  }
  if (node.kind != Node::Kind::Unsigned) return invalid_type(document, node, expected);
  if (node.unsigned_value > maximum) {
    return std::unexpected(document.error(node, fmt::format("invalid value: {}, expected {}", describe(node), expected)));
  }
  return node.unsigned_value;
}

}  // namespace

std::expected<std::uint32_t, std::string> read_u32(const Document& document, const Node& node) {
  auto value = read_unsigned(document, node, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint32_t>(*value);
}

std::expected<std::uint16_t, std::string> read_u16(const Document& document, const Node& node) {
  auto value = read_unsigned(document, node, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint16_t>(*value);
}

// Accepts all three number kinds. Whole numbers beyond 2^24 may be rounded: 16777217 becomes
// 16777216.
std::expected<float, std::string> read_f32(const Document& document, const Node& node) {
  switch (node.kind) {
    case Node::Kind::Integer:
      return static_cast<float>(node.integer);
    case Node::Kind::Unsigned:
      return static_cast<float>(node.unsigned_value);
    case Node::Kind::Float:
      return utils::narrow_to_f32(node.floating);
    default:
      return invalid_type(document, node, "f32");
  }
}

// The span points into the node's own storage, so the node must outlive it.
std::expected<std::span<const Node>, std::string> read_array(const Document& document, const Node& node,
                                                             std::string_view what) {
  if (node.kind != Node::Kind::Array) return invalid_type(document, node, what);
  return std::span<const Node>(node.items);
}

}  // namespace quillmere::plugins::text::typed_json
