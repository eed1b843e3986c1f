/*
 * Rebuilds an action's operations from its "forward" commands and one stamp per command, so that
 * the full list need not be stored. derive_command_stamps takes the stamps, derived_stamps_json
 * flattens them into numbers, and action_ops and expand_derived_ops later read them back and
 * regenerate the operations. Commands and stamps are matched by position. append_command_ops
 * dereferences what command_stamp tests, so the conditions of the two have to change together.
 */
#include "quillmere/core/crdt/derived_ops.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

json stamp_json(const Stamp& stamp) {
  json::object_t object;
  object.emplace_hint(object.end(), "actor", stamp.actor);
  object.emplace_hint(object.end(), "hlc", stamp.hlc);
  return json(std::move(object));
}

// One operation object in the wire form of the CRDT codec; members go in in their stored (ascending) order,
// each placed at the end without a search. `field` and `value` are left out when null.
json op_json(std::string_view kind, std::uint64_t entity, const std::string& component, const std::string* field,
             const json* value, const Stamp& stamp) {
  json::object_t object;
  object.emplace_hint(object.end(), "component", component);
  object.emplace_hint(object.end(), "entity", entity);
  if (field != nullptr) object.emplace_hint(object.end(), "field", *field);
  object.emplace_hint(object.end(), "op", kind);
  object.emplace_hint(object.end(), "stamp", stamp_json(stamp));
  if (value != nullptr) object.emplace_hint(object.end(), "value", *value);
  return json(std::move(object));
}

// The stamp one command's operations share, taken in the order the checks allow; none when it yields none.
std::optional<Stamp> command_stamp(const json& command, const StampSource& next_stamp) {
  if (!command.is_object()) return std::nullopt;
  const std::string* type = json_fields::string_member(command, "type");
  const auto entity = command.find("entity");
  // Commands refused up to this point leave the stamp source untouched.
  if (type == nullptr || entity == command.end() || !json_non_negative_integer(*entity)) return std::nullopt;
  if (*type == "add_component" || *type == "set_component") {
    const auto component = command.find("component");
    if (component == command.end()) return std::nullopt;
    // The stamp is spent even when the component turns out to have no type.
    const Stamp stamp = next_stamp();
    if (!component->is_object() || json_fields::string_member(*component, "type") == nullptr) return std::nullopt;
    return stamp;
  }
  if (*type == "remove_component") {
    if (json_fields::string_member(command, "component_type") == nullptr) return std::nullopt;
    // Here the type is checked before the stamp is taken, so unlike a component without a type, a
    // removal without one spends nothing.
    return next_stamp();
  }
  return std::nullopt;
}

// Appends the operations of one command that command_stamp accepted.
void append_command_ops(json::array_t& ops, const json& command, const Stamp& stamp, const WholeSyncedKeys& whole) {
  const std::string& type = command.find("type")->get_ref<const std::string&>();
  const std::uint64_t entity = *json_non_negative_integer(*command.find("entity"));
  if (type == "remove_component") {
    ops.push_back(op_json("remove_component", entity, *json_fields::string_member(command, "component_type"), nullptr,
                          nullptr, stamp));
    return;
  }
  const json& component = *command.find("component");
  const std::string& component_type = *json_fields::string_member(component, "type");
  // Remembered so that the last line can tell whether the loop added anything for this command.
  const std::size_t first = ops.size();
  if (!is_opaque_component(whole, component_type)) {
    for (const auto& [field, value] : component.get_ref<const json::object_t&>()) {
      if (field == "type") continue;
      ops.push_back(op_json("set_field", entity, component_type, &field, &value, stamp));
    }
  }
  // Covers opaque types and also components with nothing but a type: {"type": "a"} becomes one
  // set_opaque holding that whole object, while {"type": "a", "x": 1, "y": 2} of a non-opaque type
  // becomes two set_field operations with the same stamp.
  if (ops.size() == first) ops.push_back(op_json("set_opaque", entity, component_type, nullptr, &component, stamp));
}

}  // namespace

// Gives stamp i for command i, or nothing as soon as one command yields none; stamps already drawn
// by then are not returned to the source. An empty list succeeds with an empty result.
std::optional<std::vector<Stamp>> derive_command_stamps(const json& forward, const StampSource& next_stamp) {
  if (!forward.is_array()) return std::nullopt;
  std::vector<Stamp> stamps;
  stamps.reserve(forward.size());
  for (const json& command : forward) {
    const auto stamp = command_stamp(command, next_stamp);
    if (!stamp) return std::nullopt;
    stamps.push_back(*stamp);
  }
  return stamps;
}

json::array_t derived_ops_json(const json& forward, std::span<const Stamp> stamps, const WholeSyncedKeys& whole) {
  json::array_t ops;
  if (!forward.is_array()) return ops;
  // A lower bound: a command gives at least one operation, and one for each field when it is split
  // up.
  ops.reserve(forward.size());
  std::size_t index = 0;
  for (const json& command : forward) {
    // With fewer stamps than commands, the commands left over produce nothing.
    if (index == stamps.size()) break;
    append_command_ops(ops, command, stamps[index++], whole);
  }
  return ops;
}

// Writes hlc then actor for each stamp: {7, 3} and {8, 3} become [7, 3, 8, 3].
json derived_stamps_json(std::span<const Stamp> stamps) {
  json::array_t flat;
  flat.reserve(stamps.size() * 2);
  for (const Stamp& stamp : stamps) {
    flat.emplace_back(stamp.hlc);
    flat.emplace_back(stamp.actor);
  }
  return json(std::move(flat));
}

// Reverses derived_stamps_json. An odd length or a single entry that is not a non-negative integer
// rejects the whole list, since a dropped entry would shift later stamps onto the wrong commands.
std::optional<std::vector<Stamp>> derived_stamps_from_json(const json& stamps) {
  if (!stamps.is_array() || stamps.size() % 2 != 0) return std::nullopt;
  std::vector<Stamp> out;
  out.reserve(stamps.size() / 2);
  for (std::size_t i = 0; i < stamps.size(); i += 2) {
    const auto hlc = json_non_negative_integer(stamps[i]);
    const auto actor = json_non_negative_integer(stamps[i + 1]);
    if (!hlc || !actor) return std::nullopt;
    out.push_back(Stamp{*hlc, *actor});
  }
  return out;
}

std::optional<json> action_ops(const json& action, const WholeSyncedKeys& whole) {
  if (!action.is_object()) return std::nullopt;
  // Stored operations take precedence and are returned as they stand; stamps are looked at only
  // without them.
  if (const auto ops = action.find("ops"); ops != action.end()) return *ops;
  const auto stamps = action.find(derived_stamps_key);
  const auto forward = action.find("forward");
  if (stamps == action.end() || forward == action.end()) return std::nullopt;
  const auto decoded = derived_stamps_from_json(*stamps);
  // The stamps were taken for exactly these commands; a list that does not fit them stands for nothing.
  if (!decoded || !forward->is_array() || decoded->size() != forward->size()) return std::nullopt;
  return json(derived_ops_json(*forward, *decoded, whole));
}

// Tests only that a key is present. Stamps that do not fit the commands still count here, although
// action_ops gives nothing for them.
bool has_action_ops(const json& action) {
  return action.is_object() && (action.contains("ops") || action.contains(derived_stamps_key));
}

// No result means there is nothing to expand, either because `actions` is no array or because no
// action carries derived stamps, so the list is copied only when needed.
std::optional<json> expand_derived_ops(const json& actions, const WholeSyncedKeys& whole) {
  if (!actions.is_array()) return std::nullopt;
  bool any = false;
  for (const json& action : actions) any = any || (action.is_object() && action.contains(derived_stamps_key));
  if (!any) return std::nullopt;
  json expanded = json::array();
  for (const json& action : actions) {
    if (!action.is_object() || !action.contains(derived_stamps_key)) {
      expanded.push_back(action);
      continue;
    }
    json written = action;
    written.erase(std::string(derived_stamps_key));
    if (!written.contains("ops")) {
      // Reads from `action`, because `written` has already lost the stamps. If they cannot be
      // expanded, the action goes out with neither key.
      if (auto ops = action_ops(action, whole)) written["ops"] = std::move(*ops);
    }
    expanded.push_back(std::move(written));
  }
  return expanded;
}

}  // namespace quillmere::core
