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
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/crdt/derived_ops.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using quillmere::core::json_fields::string_member;

constexpr std::uint64_t first_entity_value = std::uint64_t{1} << 32;

bool creates_or_deletes(const json& forward) {
  if (!forward.is_array()) return false;
  for (const json& command : forward) {
    if (!command.is_object()) continue;
    const std::string* type = string_member(command, "type");
    if (type && (*type == "spawn" || *type == "despawn")) return true;
  }
  return false;
}

// The forward list an action's operations are to be derived from; null when there is nothing to derive. An
// action that spawns or despawns travels as commands only, so whatever operations it came with are dropped.
const json* forward_to_derive(json& action) {
  if (!action.is_object()) return nullptr;
  const auto forward = action.find("forward");
  if (forward != action.end() && creates_or_deletes(*forward)) {
    action.erase("ops");
    action.erase("inverse_ops");
    action.erase(std::string(core::derived_stamps_key));
    return nullptr;
  }
  if (core::has_action_ops(action)) return nullptr;
  if (forward == action.end() || !forward->is_array() || forward->empty()) return nullptr;
  return &*forward;
}

class WireIds {
 public:
  WireIds(const core::WorldContext& world, const core::ComponentRegistry* registry)
      : world_(world), registry_(registry), mapping_([&world](std::uint64_t value) { return world.to_wire_id(value); }) {}

  // A command's own entity: only a local entity the world has given a wire id changes.
  void command_entity(json& command) const {
    const auto found = command.find("entity");
    if (found == command.end()) return;
    const auto value = core::json_non_negative_integer(*found);
    if (!value || *value < first_entity_value) return;
    const auto entity = core::Entity::from_bits(*value);
    if (!entity) return;
    if (const auto wire = world_.mapped_wire_id(*entity)) *found = *wire;
  }

  void op_entity(json& op) const {
    const auto found = op.find("entity");
    if (found == op.end()) return;
    if (const auto value = core::json_non_negative_integer(*found)) *found = world_.to_wire_id(*value);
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

void derive_action_ops(json& action, const core::StampSource& next_stamp, const core::WholeSyncedKeys& whole) {
  const json* forward = forward_to_derive(action);
  if (forward == nullptr) return;
  auto stamps = core::derive_command_stamps(*forward, next_stamp);
  if (!stamps) return;  // stamps already taken stay spent
  action["ops"] = json(core::derived_ops_json(*forward, *stamps, whole));
}

void note_action_ops(json& action, const core::StampSource& next_stamp) {
  const json* forward = forward_to_derive(action);
  if (forward == nullptr) return;
  auto stamps = core::derive_command_stamps(*forward, next_stamp);
  if (!stamps) return;  // stamps already taken stay spent
  action[std::string(core::derived_stamps_key)] = core::derived_stamps_json(*stamps);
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
