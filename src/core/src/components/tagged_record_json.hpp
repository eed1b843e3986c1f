#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"

// The two JSON forms of a record tagged with its kind, shared by the record codecs (world commands, CRDT
// operations): an object whose tag member names the kind beside the kind's fields, or an array whose first
// element names the kind and whose next elements are the kind's fields in their fixed order.
//
// A codec gives: `Record`; `Field`; `Values`, the field values read so far, with `has(Field)`; `tag`, the tag
// member's name; `kind_names`; `shapes`, each kind's TaggedKindShape by kind index; `expectation`, what a
// value of neither form is reported as wanting; and the functions `field_name(Field)`, `optional(Field)` (a
// field that may be absent), `decode_field(Field, json&&, Values&)` and `build(kind, Values&&)`.
namespace quillmere::core::detail {

// A kind's fields in their fixed order (the order of the array form and of the missing-field check), with
// the expectation a too short array form reports.
template <typename Field>
struct TaggedKindShape {
  std::span<const Field> fields;
  std::string_view short_array_expectation;
};

template <typename Codec>
std::expected<typename Codec::Record, std::string> decode_tagged_object(nlohmann::json::object_t& members) {
  // The members are held sorted by name, so the tag is judged before any field value is looked at, and the
  // fields below are visited in name order: of two bad fields the one whose name sorts first is reported.
  const auto tag = members.find(std::string(Codec::tag));
  if (tag == members.end()) return std::unexpected(json_decode::missing_field(Codec::tag));
  const auto kind = json_decode::decode_variant_tag(tag->second, Codec::kind_names);
  if (!kind) return std::unexpected(std::move(kind.error()));

  const auto& shape = Codec::shapes[*kind];
  typename Codec::Values values;
  for (auto& [name, value] : members) {
    for (const auto field : shape.fields) {
      if (name != Codec::field_name(field)) continue;
      if (auto decoded = Codec::decode_field(field, std::move(value), values); !decoded) {
        return std::unexpected(std::move(decoded.error()));
      }
      break;
    }
  }
  for (const auto field : shape.fields) {
    if (!Codec::optional(field) && !values.has(field)) {
      return std::unexpected(json_decode::missing_field(Codec::field_name(field)));
    }
  }
  return Codec::build(*kind, std::move(values));
}

template <typename Codec>
std::expected<typename Codec::Record, std::string> decode_tagged_array(nlohmann::json::array_t& elements) {
  if (elements.empty()) return std::unexpected(json_decode::missing_field(Codec::tag));
  const auto kind = json_decode::decode_variant_tag(elements.front(), Codec::kind_names);
  if (!kind) return std::unexpected(std::move(kind.error()));

  const auto& shape = Codec::shapes[*kind];
  const std::size_t present = elements.size() - 1;
  typename Codec::Values values;
  for (std::size_t position = 0; position < shape.fields.size(); ++position) {
    const auto field = shape.fields[position];
    if (position >= present) {
      if (Codec::optional(field)) continue;
      return std::unexpected(json_decode::invalid_length(position, shape.short_array_expectation));
    }
    if (auto decoded = Codec::decode_field(field, std::move(elements[position + 1]), values); !decoded) {
      return std::unexpected(std::move(decoded.error()));
    }
  }
  if (present > shape.fields.size()) {
    return std::unexpected(
        json_decode::invalid_length(present, json_decode::elements_in_sequence(shape.fields.size())));
  }
  return Codec::build(*kind, std::move(values));
}

// Either form; a value nested too deeply is refused before it is looked at.
template <typename Codec>
std::expected<typename Codec::Record, std::string> decode_tagged_record(nlohmann::json value) {
  if (auto fault = json_decode::nesting_fault(value)) return std::unexpected(std::move(*fault));
  if (value.is_object()) return decode_tagged_object<Codec>(value.get_ref<nlohmann::json::object_t&>());
  if (value.is_array()) return decode_tagged_array<Codec>(value.get_ref<nlohmann::json::array_t&>());
  return std::unexpected(json_decode::invalid_type(value, Codec::expectation));
}

// A member of a record being encoded: moved out of a record the encoder consumes, else read in place.
template <bool consumed, typename Member>
decltype(auto) take_member(Member& member) {
  if constexpr (consumed) {
    return std::move(member);
  } else {
    return std::as_const(member);
  }
}

}  // namespace quillmere::core::detail
