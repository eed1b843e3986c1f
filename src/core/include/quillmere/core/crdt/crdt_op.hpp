#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Operations carry arbitrary JSON values by value, so this header needs the whole JSON type.
#include <nlohmann/json.hpp>

#include "quillmere/core/crdt/stamp.hpp"

namespace quillmere::core {

// The field-level form of one edit, as it travels to and from the service. `entity` is the 64-bit
// generation x 2^32 + index number of a wire id, carried without any check (values below 2^32 name no entity
// and are skipped when operations are applied). A record owns its strings and its value.
struct CrdtOp {
  // Member `field` of component `component` becomes `value`.
  struct SetField {
    std::uint64_t entity = 0;
    std::string component;
    std::string field;
    nlohmann::json value;
    Stamp stamp;
    friend bool operator==(const SetField&, const SetField&) = default;
  };
  // The whole JSON of component `component` becomes `value` (components that are synchronised whole).
  struct SetOpaque {
    std::uint64_t entity = 0;
    std::string component;
    nlohmann::json value;
    Stamp stamp;
    friend bool operator==(const SetOpaque&, const SetOpaque&) = default;
  };
  struct RemoveComponent {
    std::uint64_t entity = 0;
    std::string component;
    Stamp stamp;
    friend bool operator==(const RemoveComponent&, const RemoveComponent&) = default;
  };
  struct Create {
    std::uint64_t entity = 0;
    Stamp stamp;
    friend bool operator==(const Create&, const Create&) = default;
  };
  struct Delete {
    std::uint64_t entity = 0;
    Stamp stamp;
    friend bool operator==(const Delete&, const Delete&) = default;
  };

  // The order is fixed: it is the order of the kind names in the unknown-kind message.
  using Kind = std::variant<SetField, SetOpaque, RemoveComponent, Create, Delete>;
  static constexpr std::array<std::string_view, 5> kind_names = {"set_field", "set_opaque", "remove_component",
                                                                 "create", "delete"};

  Kind kind;

  template <typename K>
    requires std::constructible_from<Kind, K&&> && (!std::same_as<std::remove_cvref_t<K>, CrdtOp>)
  CrdtOp(K&& k) : kind(std::forward<K>(k)) {}  // NOLINT: each kind converts implicitly

  std::uint64_t entity() const;
  const Stamp& stamp() const;
  Stamp& stamp();
  // Its JSON "op": "set_field", "create", ...
  std::string_view kind_name() const;

  friend bool operator==(const CrdtOp&, const CrdtOp&) = default;
};

// The object form of one operation; members are written in ascending name order, "value" even when null.
nlohmann::json crdt_op_to_json(const CrdtOp& op);
// The same, taking the operation's strings and value instead of copying them.
nlohmann::json crdt_op_to_json(CrdtOp&& op);

// A JSON array of the operations' object forms, in list order.
nlohmann::json crdt_ops_to_json(std::span<const CrdtOp> ops);
// The same, consuming the operations; the list is left empty.
nlohmann::json crdt_ops_to_json(std::vector<CrdtOp>&& ops);

// Decodes one operation, consuming the value. Accepts the object form (tag "op") and an array form
// [kind, fields...]; an absent "value" reads as null. The error is the message text of the failed read.
std::expected<CrdtOp, std::string> crdt_op_from_json(nlohmann::json value);

// Decodes an array of operations in order; the first bad element fails the whole read with its message.
std::expected<std::vector<CrdtOp>, std::string> crdt_ops_from_json(nlohmann::json value);

}  // namespace quillmere::core
