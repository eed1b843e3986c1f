/*
 * Converts operations between CrdtOp and JSON objects whose "op" member names the kind. Reading
 * hands the document to a shared tagged-record decoder, for which OpCodec supplies the names,
 * shapes, field decoder and builder; FieldValues gathers the decoded fields until build turns them
 * into one variant alternative. Writing visits the variant and appends the members in key order,
 * moving strings and values out when the operation is given up. Decoding failures travel back as
 * messages in std::expected. The kind numbers tie several tables together, so kind_shapes, build
 * and CrdtOp::kind_names have to keep one order.
 */
#include "quillmere/core/crdt/crdt_op.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "components/json_sequence.hpp"
#include "components/tagged_record_json.hpp"
#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;
using Unexpected = std::unexpected<std::string>;

enum class Field { entity, component, field, value, stamp };

constexpr std::string_view field_name(Field field) {
  switch (field) {
    case Field::entity: return "entity";
    case Field::component: return "component";
    case Field::field: return "field";
    case Field::value: return "value";
    case Field::stamp: return "stamp";
  }
  return {};
}

using KindShape = detail::TaggedKindShape<Field>;

// The length of each list is the element count that its message in kind_shapes states, so a field
// added here changes that text too.
constexpr Field set_field_fields[] = {Field::entity, Field::component, Field::field, Field::value, Field::stamp};
constexpr Field set_opaque_fields[] = {Field::entity, Field::component, Field::value, Field::stamp};
constexpr Field remove_component_fields[] = {Field::entity, Field::component, Field::stamp};
constexpr Field create_fields[] = {Field::entity, Field::stamp};
constexpr Field delete_fields[] = {Field::entity, Field::stamp};

// Row order is the kind number that build switches on: 0 is SetField, 4 is Delete. A new kind
// takes the same place here, in build and in CrdtOp::kind_names.
constexpr KindShape kind_shapes[] = {
    {set_field_fields, "struct variant CrdtOp::SetField with 5 elements"},
    {set_opaque_fields, "struct variant CrdtOp::SetOpaque with 4 elements"},
    {remove_component_fields, "struct variant CrdtOp::RemoveComponent with 3 elements"},
    {create_fields, "struct variant CrdtOp::Create with 2 elements"},
    {delete_fields, "struct variant CrdtOp::Delete with 2 elements"},
};

// The field values read so far.
struct FieldValues {
  std::optional<std::uint64_t> entity;
  std::optional<std::string> component;
  std::optional<std::string> field;
  // The outer optional separates an absent member from an explicit null: "value": null stores a
  // null json, and has() then reports the field as present.
  std::optional<json> value;
  std::optional<Stamp> stamp;

  bool has(Field which) const {
    switch (which) {
      case Field::entity: return entity.has_value();
      case Field::component: return component.has_value();
      case Field::field: return field.has_value();
      case Field::value: return value.has_value();
      case Field::stamp: return stamp.has_value();
    }
    return false;
  }
};

// Reads the named form and skips other members: {"actor": 3, "hlc": 7, "x": 1} gives hlc 7 and
// actor 3. A member that is present but malformed wins over one that is missing, so {"actor": "a"}
// reports the bad number and not the absent hlc.
std::expected<Stamp, std::string> decode_stamp_object(const json::object_t& members) {
  // Visited in name order, so a bad "actor" is reported before a bad "hlc"; absent ones in field order.
  std::optional<std::uint64_t> hlc;
  std::optional<std::uint64_t> actor;
  for (const auto& [name, value] : members) {
    if (name != "hlc" && name != "actor") continue;
    auto number = json_decode::decode_u64(value);
    if (!number) return Unexpected(std::move(number.error()));
    (name == "hlc" ? hlc : actor) = *number;
  }
  if (!hlc) return Unexpected(json_decode::missing_field("hlc"));
  if (!actor) return Unexpected(json_decode::missing_field("actor"));
  return Stamp{.hlc = *hlc, .actor = *actor};
}

// Reads the positional form, hlc first: [7, 3] gives hlc 7 and actor 3. A short array fails before
// an element is looked at, while a long one fails only after both numbers decoded, so ["a", 1, 2]
// reports the bad first element and not the length.
std::expected<Stamp, std::string> decode_stamp_array(const json::array_t& elements) {
  constexpr std::string_view short_expectation = "struct Stamp with 2 elements";
  if (elements.size() < 2) return Unexpected(json_decode::invalid_length(elements.size(), short_expectation));
  auto hlc = json_decode::decode_u64(elements[0]);
  if (!hlc) return Unexpected(std::move(hlc.error()));
  auto actor = json_decode::decode_u64(elements[1]);
  if (!actor) return Unexpected(std::move(actor.error()));
  if (elements.size() > 2) {
    return Unexpected(json_decode::invalid_length(elements.size(), json_decode::elements_in_sequence(2)));
  }
  return Stamp{.hlc = *hlc, .actor = *actor};
}

std::expected<Stamp, std::string> decode_stamp(const json& value) {
  if (value.is_object()) return decode_stamp_object(value.get_ref<const json::object_t&>());
  if (value.is_array()) return decode_stamp_array(value.get_ref<const json::array_t&>());
  return Unexpected(json_decode::invalid_type(value, "struct Stamp"));
}

// Moves the text out of the value instead of copying it. The type check has to come first, because
// get_ref throws when the stored type differs.
std::expected<std::string, std::string> decode_string(json&& value) {
  if (!value.is_string()) return Unexpected(json_decode::invalid_type(value, "a string"));
  return std::move(value.get_ref<std::string&>());
}

// Stores one decoded field in its slot. A slot is written only on success, so after an error it is
// as it was before the call. Text and `value` are moved out of the argument; numbers and stamps
// are only read from it.
std::expected<void, std::string> decode_field(Field which, json&& value, FieldValues& values) {
  switch (which) {
    case Field::entity: {
      auto entity = json_decode::decode_u64(value);
      if (!entity) return Unexpected(std::move(entity.error()));
      values.entity = *entity;
      return {};
    }
    case Field::component:
    case Field::field: {
      auto text = decode_string(std::move(value));
      if (!text) return Unexpected(std::move(text.error()));
      (which == Field::component ? values.component : values.field) = std::move(*text);
      return {};
    }
    case Field::value:
      // Taken as it is, whatever its JSON type, so no error can arise here.
      values.value = std::move(value);
      return {};
    case Field::stamp: {
      auto stamp = decode_stamp(value);
      if (!stamp) return Unexpected(std::move(stamp.error()));
      values.stamp = *stamp;
      return {};
    }
  }
  return {};
}

// Requires that the fields of the kind's shape are present: entity, stamp, component and field are
// dereferenced without a test, and reading an empty optional is undefined. Only `value` is tested.
// Numbers from 4 upwards all build a Delete, so the caller must pass a kind in range.
CrdtOp build(std::size_t kind, FieldValues&& values) {
  const std::uint64_t entity = *values.entity;
  const Stamp stamp = *values.stamp;
  // `value` is the one field with a default: absent reads as null.
  json value = values.value ? std::move(*values.value) : json(nullptr);
  switch (kind) {
    case 0:
      return CrdtOp::SetField{entity, std::move(*values.component), std::move(*values.field), std::move(value), stamp};
    case 1: return CrdtOp::SetOpaque{entity, std::move(*values.component), std::move(value), stamp};
    case 2: return CrdtOp::RemoveComponent{entity, std::move(*values.component), stamp};
    case 3: return CrdtOp::Create{entity, stamp};
    default: return CrdtOp::Delete{entity, stamp};
  }
}

// The operation's tagged forms: "op" names the kind; `value` is the one field that may be absent.
struct OpCodec {
  using Record = CrdtOp;
  using Field = quillmere::core::Field;
  using Values = FieldValues;
  static constexpr std::string_view tag = "op";
  static constexpr std::string_view expectation = "internally tagged enum CrdtOp";
  static constexpr const auto& kind_names = CrdtOp::kind_names;
  static constexpr const auto& shapes = kind_shapes;
  // The qualified name is needed here and in the two forwarders below: inside the struct the bare
  // name finds the member itself, which would call itself without end.
  static constexpr std::string_view field_name(Field field) { return quillmere::core::field_name(field); }
  static constexpr bool optional(Field field) { return field == Field::value; }
  static std::expected<void, std::string> decode_field(Field field, json&& value, FieldValues& values) {
    return quillmere::core::decode_field(field, std::move(value), values);
  }
  static CrdtOp build(std::size_t kind, FieldValues&& values) { return quillmere::core::build(kind, std::move(values)); }
};

// Writes the object form that decode_stamp_object accepts, for example {"actor": 3, "hlc": 7}.
json stamp_to_json(const Stamp& stamp) {
  // Members go in in their stored (ascending) order, each placed at the end without a search.
  json::object_t object;
  object.emplace_hint(object.end(), "actor", stamp.actor);
  object.emplace_hint(object.end(), "hlc", stamp.hlc);
  return json(std::move(object));
}

}  // namespace

// Works without naming the kinds because each alternative has an `entity` member; a new kind
// without one does not compile.
std::uint64_t CrdtOp::entity() const {
  return std::visit([](const auto& op) { return op.entity; }, kind);
}

const Stamp& CrdtOp::stamp() const {
  // The spelled-out return type matters: a plain lambda would return a copy, and the function
  // would hand out a reference to a temporary.
  return std::visit([](const auto& op) -> const Stamp& { return op.stamp; }, kind);
}

Stamp& CrdtOp::stamp() {
  return std::visit([](auto& op) -> Stamp& { return op.stamp; }, kind);
}

std::string_view CrdtOp::kind_name() const { return kind_names[kind.index()]; }

namespace {

// The object form of one operation; a consumed operation gives up its strings and its value instead of
// having them copied.
template <typename Op>
json op_to_json(Op&& op) {
  // For an lvalue argument Op deduces to a reference type, for an rvalue to plain CrdtOp, so the
  // deduced type alone tells whether the members may be moved from.
  constexpr bool consumed = !std::is_lvalue_reference_v<Op>;
  const auto take = [](auto& member) -> decltype(auto) { return detail::take_member<consumed>(member); };
  // Members go in in their stored (ascending) order, each placed at the end without a search.
  json::object_t object;
  // The order of the calls below is the key order component, entity, field, op, stamp, value.
  // Appending out of order would still give a correct map, but the end hint would no longer save
  // the search.
  const auto append = [&object](const char* key, auto&& value) {
    object.emplace_hint(object.end(), key, std::forward<decltype(value)>(value));
  };
  std::visit(
      [&](auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        // These must be compile-time tests: Create and Delete have no `component` member, so a
        // runtime branch naming it would not compile for them.
        constexpr bool has_component = !std::is_same_v<K, CrdtOp::Create> && !std::is_same_v<K, CrdtOp::Delete>;
        constexpr bool has_value = std::is_same_v<K, CrdtOp::SetField> || std::is_same_v<K, CrdtOp::SetOpaque>;
        if constexpr (has_component) append("component", take(kind.component));
        append("entity", kind.entity);
        if constexpr (std::is_same_v<K, CrdtOp::SetField>) append("field", take(kind.field));
        // Depends only on the variant's index, so it still gives the right name after the strings
        // above were moved out.
        append("op", op.kind_name());
        append("stamp", stamp_to_json(kind.stamp));
        if constexpr (has_value) append("value", take(kind.value));
      },
      op.kind);
  return json(std::move(object));
}

}  // namespace

json crdt_op_to_json(const CrdtOp& op) { return op_to_json(op); }

// The named parameter is itself an lvalue; without std::move this would pick the copying path.
json crdt_op_to_json(CrdtOp&& op) { return op_to_json(std::move(op)); }

json crdt_ops_to_json(std::span<const CrdtOp> ops) {
  return detail::encode_json_sequence(ops, [](const CrdtOp& op) { return crdt_op_to_json(op); });
}

// Each operation gives up its strings and value as it is encoded, so the caller must not rely on
// the contents of `ops` afterwards.
json crdt_ops_to_json(std::vector<CrdtOp>&& ops) {
  return detail::encode_consumed_json_sequence(std::move(ops),
                                               [](CrdtOp&& op) { return op_to_json(std::move(op)); });
}

// Takes the document by value: a caller that moves it in lets the decoder reuse its strings, one
// that passes an lvalue keeps its own copy.
std::expected<CrdtOp, std::string> crdt_op_from_json(json value) {
  return detail::decode_tagged_record<OpCodec>(std::move(value));
}

std::expected<std::vector<CrdtOp>, std::string> crdt_ops_from_json(json value) {
  return detail::decode_json_sequence<CrdtOp>(std::move(value),
                                              [](json element) { return crdt_op_from_json(std::move(element)); });
}

}  // namespace quillmere::core
