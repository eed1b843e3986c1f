#include "quillmere/renderer/host/commit_ops.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_id_rewrite.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

constexpr std::uint64_t first_entity_value = std::uint64_t{1} << 32;

const std::string* string_member(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

std::optional<std::uint64_t> unsigned_value(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

bool creates_or_deletes(const json& forward) {
  if (!forward.is_array()) return false;
  for (const json& command : forward) {
    if (!command.is_object()) continue;
    const std::string* type = string_member(command, "type");
    if (type && (*type == "spawn" || *type == "despawn")) return true;
  }
  return false;
}

json stamp_json(const core::Stamp& stamp) {
  json::object_t object;
  object.emplace_hint(object.end(), "actor", stamp.actor);
  object.emplace_hint(object.end(), "hlc", stamp.hlc);
  return json(std::move(object));
}

// One operation object in the wire form of the CRDT codec; members go in in their stored (ascending) order,
// each placed at the end without a search. `field` and `value` are left out when null.
json op_json(std::string_view kind, std::uint64_t entity, const std::string& component, const std::string* field,
             const json* value, const core::Stamp& stamp) {
  json::object_t object;
  object.emplace_hint(object.end(), "component", component);
  object.emplace_hint(object.end(), "entity", entity);
  if (field != nullptr) object.emplace_hint(object.end(), "field", *field);
  object.emplace_hint(object.end(), "op", kind);
  object.emplace_hint(object.end(), "stamp", stamp_json(stamp));
  if (value != nullptr) object.emplace_hint(object.end(), "value", *value);
  return json(std::move(object));
}

// Appends the operations of one forward command, written straight as JSON: one field set per member of a
// component synchronised by fields, the whole component for one synchronised whole (or one with no member
// but its type), a removal for a removed component; all of one command share one stamp. False, with nothing
// appended, when the command yields none.
bool append_command_ops(json::array_t& ops, const json& command, const core::StampSource& next_stamp) {
  if (!command.is_object()) return false;
  const std::string* type = string_member(command, "type");
  const auto entity_member = command.find("entity");
  if (type == nullptr || entity_member == command.end()) return false;
  const auto entity = unsigned_value(*entity_member);
  if (!entity) return false;

  if (*type == "add_component" || *type == "set_component") {
    const auto component = command.find("component");
    if (component == command.end()) return false;
    // The stamp is spent even when the component turns out to have no type.
    const core::Stamp stamp = next_stamp();
    const std::string* component_type = component->is_object() ? string_member(*component, "type") : nullptr;
    if (component_type == nullptr) return false;
    const std::size_t first = ops.size();
    if (!core::is_opaque_component(*component_type)) {
      for (const auto& [field, value] : component->get_ref<const json::object_t&>()) {
        if (field == "type") continue;
        ops.push_back(op_json("set_field", *entity, *component_type, &field, &value, stamp));
      }
    }
    if (ops.size() == first) ops.push_back(op_json("set_opaque", *entity, *component_type, nullptr, &*component, stamp));
    return true;
  }
  if (*type == "remove_component") {
    const std::string* component_type = string_member(command, "component_type");
    if (component_type == nullptr) return false;
    ops.push_back(op_json("remove_component", *entity, *component_type, nullptr, nullptr, next_stamp()));
    return true;
  }
  return false;
}

class WireIds {
 public:
  WireIds(const core::WorldContext& world, const core::ComponentRegistry* registry)
      : world_(world), registry_(registry), mapping_([&world](std::uint64_t value) { return world.to_wire_id(value); }) {}

  // A command's own entity: only a local entity the world has given a wire id changes.
  void command_entity(json& command) const {
    const auto found = command.find("entity");
    if (found == command.end()) return;
    const auto value = unsigned_value(*found);
    if (!value || *value < first_entity_value) return;
    const auto entity = core::Entity::from_bits(*value);
    if (!entity) return;
    if (const auto wire = world_.mapped_wire_id(*entity)) *found = *wire;
  }

  void op_entity(json& op) const {
    const auto found = op.find("entity");
    if (found == op.end()) return;
    if (const auto value = unsigned_value(*found)) *found = world_.to_wire_id(*value);
  }

  void component(json& component) const {
    if (registry_ == nullptr || !component.is_object()) return;
    const std::string* type = string_member(component, "type");
    if (type == nullptr) return;
    for (const std::string_view path : reference_fields(*type)) core::rewrite_json_entity_ids(component, path, mapping_);
  }

  // A "set_field" whose field is (or leads to) an entity-reference path of its component.
  void field_value(json& op) const {
    if (registry_ == nullptr) return;
    const std::string* component = string_member(op, "component");
    if (component == nullptr) return;
    // Most components name no entity: their fields are left without looking at them.
    const auto paths = reference_fields(*component);
    if (paths.empty()) return;
    const std::string* field = string_member(op, "field");
    const auto value = op.find("value");
    if (field == nullptr || value == op.end()) return;
    bool names_reference = false;
    for (const std::string_view path : paths) {
      if (path == *field || (path.size() > field->size() && path.starts_with(*field) && path[field->size()] == '.')) {
        names_reference = true;
        break;
      }
    }
    if (!names_reference) return;
    json holder = json::object();
    holder[*field] = std::move(*value);
    for (const std::string_view path : paths) core::rewrite_json_entity_ids(holder, path, mapping_);
    *value = std::move(holder[*field]);
  }

 private:
  // The registry's answers, remembered for the next asks: a commit's actions name a handful of component
  // types over and over (a spawn's list of components cycles through the same few), and asking the registry
  // means hashing the type's name.
  std::span<const std::string_view> reference_fields(const std::string& type) const {
    for (const auto& [known, fields] : known_fields_) {
      if (known == type) return fields;
    }
    const std::span<const std::string_view> fields = registry_->entity_ref_fields(type);
    // Past a few types the list would cost more to search than the registry; the newest replace the rest.
    if (known_fields_.size() >= max_known_types) known_fields_.pop_back();
    known_fields_.emplace(known_fields_.begin(), type, fields);
    return fields;
  }

  static constexpr std::size_t max_known_types = 16;
  const core::WorldContext& world_;
  const core::ComponentRegistry* registry_;
  core::EntityIdMapping mapping_;
  mutable std::vector<std::pair<std::string, std::span<const std::string_view>>> known_fields_;
};

json* array_member(json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

}  // namespace

void derive_action_ops(json& action, const core::StampSource& next_stamp) {
  if (!action.is_object()) return;
  const auto forward = action.find("forward");
  if (forward != action.end() && creates_or_deletes(*forward)) {
    action.erase("ops");
    action.erase("inverse_ops");
    return;
  }
  if (action.contains("ops")) return;
  if (forward == action.end() || !forward->is_array() || forward->empty()) return;

  json::array_t ops;
  ops.reserve(forward->size());
  for (const json& command : *forward) {
    if (!append_command_ops(ops, command, next_stamp)) return;  // stamps already taken stay spent
  }
  action["ops"] = json(std::move(ops));
}

namespace {

void translate_with(json& action, const WireIds& ids) {
  if (!action.is_object()) return;
  for (const std::string_view key : {"forward", "inverse"}) {
    json* commands = array_member(action, key);
    if (commands == nullptr) continue;
    for (json& command : *commands) {
      if (!command.is_object()) continue;
      ids.command_entity(command);
      if (const auto component = command.find("component"); component != command.end()) ids.component(*component);
      if (json* components = array_member(command, "components")) {
        for (json& component : *components) ids.component(component);
      }
    }
  }
  for (const std::string_view key : {"ops", "inverse_ops"}) {
    json* ops = array_member(action, key);
    if (ops == nullptr) continue;
    for (json& op : *ops) {
      if (!op.is_object()) continue;
      ids.op_entity(op);
      const std::string* kind = string_member(op, "op");
      if (kind == nullptr) continue;
      if (*kind == "set_opaque") {
        if (const auto value = op.find("value"); value != op.end() && value->is_object()) ids.component(*value);
      } else if (*kind == "set_field") {
        ids.field_value(op);
      }
    }
  }
}

}  // namespace

void translate_action_entities(json& action, const core::WorldContext& world, const core::ComponentRegistry* registry) {
  translate_with(action, WireIds(world, registry));
}

void translate_actions_entities(json& actions, const core::WorldContext& world, const core::ComponentRegistry* registry) {
  if (!actions.is_array()) return;
  translate_actions_entities(std::span<json>(actions.get_ref<json::array_t&>()), world, registry);
}

void translate_actions_entities(std::span<json> actions, const core::WorldContext& world,
                                const core::ComponentRegistry* registry) {
  const WireIds ids(world, registry);
  for (json& action : actions) translate_with(action, ids);
}

}  // namespace quillmere::renderer
