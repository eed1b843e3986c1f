#pragma once

// The one reader of every Lottie record, from a JSON object or from a JSON array of the field values.
//
// A record is a table of fields in declaration order: each with its key, how its value is read into the
// record, and what happens when it is not given. Object form: keys are matched exactly (byte for byte, case
// included); a key that names no field is skipped with its value, whatever the value, and may repeat; a
// field key met a second time fails before its value is looked at; after the last member the required
// fields are checked in declaration order and the first one missing is named. Array form: the values are
// the fields by position; a short array leaves only defaulted fields out (a required or optional field must
// be written, null standing for none), and values beyond the last field fail.

#include <array>
#include <bitset>
#include <cstddef>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "document/read/value_readers.hpp"
#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::plugins::animation::lottie {

enum class FieldPresence {
  Defaulted,  // left out: the record's own initial value (an object may omit it, an array may end before it)
  Required,   // left out: the reading fails
  Optional,   // left out of an object: none; an array must still hold it (null for none)
};

template <typename Record>
struct RecordField {
  std::string_view key;
  FieldPresence presence;
  LottieRead<void> (*read)(const Document& document, const Node& value, Record& record);
};

// The largest record, the layer, has 21 fields.
inline constexpr std::size_t max_record_fields = 32;

template <typename Record, std::size_t Count>
struct RecordTable {
  static_assert(Count <= max_record_fields);
  std::string_view name;  // "AnimatedProperty": faults expect "struct AnimatedProperty"
  std::array<RecordField<Record>, Count> fields;
};

// A field's reader that stores what `Read` gives into the member `Member`.
template <auto Member, auto Read>
constexpr auto store_field = [](const Document& document, const Node& value, auto& record) -> LottieRead<void> {
  auto read = Read(document, value);
  if (!read) return std::unexpected(std::move(read.error()));
  record.*Member = std::move(*read);
  return {};
};

template <typename Record, std::size_t Count>
LottieRead<Record> read_record_members(const Document& document, const Node& object,
                                       const RecordTable<Record, Count>& table) {
  Record record{};
  std::bitset<Count> seen;
  for (const Node::Member& member : object.members) {
    std::size_t index = 0;
    while (index < Count && table.fields[index].key != member.key) ++index;
    if (index == Count) continue;
    if (seen[index]) return std::unexpected(duplicate_field_error(document, member));
    seen[index] = true;
    if (auto read = table.fields[index].read(document, member.value, record); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  for (std::size_t index = 0; index < Count; ++index) {
    if (!seen[index] && table.fields[index].presence == FieldPresence::Required) {
      return std::unexpected(missing_field_error(document, object, table.fields[index].key));
    }
  }
  return record;
}

// `values` are the field values by position; `at` is the array they came from, where faults point.
template <typename Record, std::size_t Count>
LottieRead<Record> read_record_values(const Document& document, const Node& at, std::span<const Node> values,
                                      const RecordTable<Record, Count>& table) {
  if (values.size() > Count) {
    return std::unexpected(
        invalid_length_error(document, at, values.size(), core::json_decode::elements_in_sequence(Count)));
  }
  Record record{};
  for (std::size_t index = 0; index < Count; ++index) {
    const RecordField<Record>& field = table.fields[index];
    if (index < values.size()) {
      if (auto read = field.read(document, values[index], record); !read) {
        return std::unexpected(std::move(read.error()));
      }
    } else if (field.presence != FieldPresence::Defaulted) {
      return std::unexpected(
          invalid_length_error(document, at, index, fmt::format("struct {} with {} elements", table.name, Count)));
    }
  }
  return record;
}

// A record from a node that must be an object or an array ("struct <name>" otherwise).
template <typename Record, std::size_t Count>
LottieRead<Record> read_record(const Document& document, const Node& node, const RecordTable<Record, Count>& table) {
  if (node.kind == Node::Kind::Object) return read_record_members(document, node, table);
  if (node.kind == Node::Kind::Array) return read_record_values(document, node, node.items, table);
  return std::unexpected(invalid_type_error(document, node, fmt::format("struct {}", table.name)));
}

}  // namespace quillmere::plugins::animation::lottie
