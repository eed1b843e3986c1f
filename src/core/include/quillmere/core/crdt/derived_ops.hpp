#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/crdt/crdt_derive.hpp"

// The operations an edit's forward commands stand for, and their compact form. An add or set yields one
// "set_field" per member of a component synchronised by fields (the whole component as one "set_opaque"
// for one synchronised whole or one with no member but its type), a removal one "remove_component"; all
// operations of one command share one stamp. Given the commands, the stamps alone say everything, so an
// action may carry just those until its operations are written out.
namespace quillmere::core {

// The member under which an action keeps the stamps of its derived operations: a flat list of numbers, hlc
// then actor for each forward command. It never leaves the engine: what is sent and replayed carries "ops".
inline constexpr std::string_view derived_stamps_key = "derived_op_stamps";

// The stamps of the operations of a forward list, one per command, taken from `next_stamp` in order. None
// when a command yields no operation (a missing or ill-typed member, an unknown type); the stamps taken up to
// it stay spent, as a set or add spends its stamp before its component's type is looked at.
std::optional<std::vector<Stamp>> derive_command_stamps(const nlohmann::json& forward, const StampSource& next_stamp);

// The operations (CrdtOp JSON) of a forward list under the stamps derive_command_stamps gave for it.
nlohmann::json::array_t derived_ops_json(const nlohmann::json& forward, std::span<const Stamp> stamps,
                                         const WholeSyncedKeys& whole);

// The compact list stored under derived_stamps_key, and back; none for a list that is not one.
nlohmann::json derived_stamps_json(std::span<const Stamp> stamps);
std::optional<std::vector<Stamp>> derived_stamps_from_json(const nlohmann::json& stamps);

// The operations one action carries: its "ops" member, else those its derived stamps stand for. None when it
// has neither (or is not an object).
std::optional<nlohmann::json> action_ops(const nlohmann::json& action, const WholeSyncedKeys& whole);
// Whether the action carries operations in either form.
bool has_action_ops(const nlohmann::json& action);

// A list of actions with every compact set of stamps written out as "ops"; none when no action holds one,
// so the list can be read as it is.
std::optional<nlohmann::json> expand_derived_ops(const nlohmann::json& actions, const WholeSyncedKeys& whole);

}  // namespace quillmere::core
