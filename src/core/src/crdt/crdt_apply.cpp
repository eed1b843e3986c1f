#include "quillmere/core/crdt/crdt_apply.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quillmere/core/component_ordering.hpp"
#include "quillmere/core/component_registry.hpp"
#include "quillmere/core/entity_ref_remap.hpp"
#include "quillmere/core/world_context.hpp"

// GCC 12 reports false -Wmaybe-uninitialized when a WorldCommand variant holding JSON is moved into a vector.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace quillmere::core {

namespace {

using nlohmann::json;

constexpr std::uint64_t first_entity_value = std::uint64_t{1} << 32;

// The working state of one conversion.
struct Conversion {
  const WorldContext& world;
  const ComponentRegistry& registry;
  std::unordered_set<std::uint64_t> created;
  std::vector<std::uint64_t> created_order;
  PendingComponents pending;
  // Registry keys written on each created entity, each once, in order of first write.
  std::unordered_map<std::uint64_t, std::vector<std::string>> created_components;
  std::vector<WorldCommand> commands;
};

Entity entity_of_wire_value(std::uint64_t wire_id) {
  // Only values of at least 2^32 get here, so the generation is never zero.
  return *Entity::from_bits(wire_id);
}

Entity local_entity_of(const WorldContext& world, std::uint64_t wire_id) {
  if (const auto mapped = world.entity_for_wire_id(wire_id)) return *mapped;
  return entity_of_wire_value(wire_id);
}

void collect_created(Conversion& state, std::span<const CrdtOp> ops) {
  for (const CrdtOp& op : ops) {
    const auto* create = std::get_if<CrdtOp::Create>(&op.kind);
    if (create == nullptr) continue;
    if (state.created.insert(create->entity).second) state.created_order.push_back(create->entity);
  }
}

// The component as the world holds it, with its entity references in wire form, or {"type": component}.
json current_component(const Conversion& state, std::uint64_t wire_id, const std::string& component) {
  auto snapshot = state.registry.snapshot_component(state.world, local_entity_of(state.world, wire_id), component);
  if (!snapshot) return json::object({{"type", component}});
  for (const std::string_view path : state.registry.entity_ref_fields(component)) {
    remap_entity_ref_to_wire(*snapshot, path, state.world);
  }
  return std::move(*snapshot);
}

void record_created_component(Conversion& state, std::uint64_t wire_id, const std::string& component) {
  auto& keys = state.created_components[wire_id];
  if (std::find(keys.begin(), keys.end(), component) == keys.end()) keys.push_back(component);
}

// A write on a created entity waits for its Spawn; one on an existing entity replaces the whole component.
void emit_component(Conversion& state, std::uint64_t wire_id, const std::string& component, const json& value) {
  if (state.created.contains(wire_id)) {
    record_created_component(state, wire_id, component);
  } else {
    state.commands.push_back(WorldCommand::SetComponent{entity_of_wire_value(wire_id), value});
  }
}

void convert_set_opaque(Conversion& state, const CrdtOp::SetOpaque& op) {
  json& slot = state.pending[{op.entity, op.component}];
  slot = op.value;
  emit_component(state, op.entity, op.component, slot);
}

void convert_set_field(Conversion& state, const CrdtOp::SetField& op) {
  auto [slot, inserted] = state.pending.try_emplace({op.entity, op.component});
  if (inserted) slot->second = current_component(state, op.entity, op.component);
  json& value = slot->second;
  // A pending value that is not an object (an opaque write of a non-object) cannot take a field.
  if (value.is_object()) {
    value[op.field] = op.value;
    if (!value.contains("type")) value["type"] = op.component;
  }
  emit_component(state, op.entity, op.component, value);
}

void convert(Conversion& state, const CrdtOp& op) {
  if (op.entity() < first_entity_value) return;
  std::visit(
      [&state](const auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, CrdtOp::Delete>) {
          state.commands.push_back(WorldCommand::Despawn{entity_of_wire_value(kind.entity)});
        } else if constexpr (std::is_same_v<K, CrdtOp::RemoveComponent>) {
          // The pending value stays: a later write in the batch builds on it.
          state.commands.push_back(WorldCommand::RemoveComponent{entity_of_wire_value(kind.entity), kind.component});
        } else if constexpr (std::is_same_v<K, CrdtOp::SetOpaque>) {
          convert_set_opaque(state, kind);
        } else if constexpr (std::is_same_v<K, CrdtOp::SetField>) {
          convert_set_field(state, kind);
        }
      },
      op.kind);
}

std::vector<std::string> spawn_component_order(std::vector<std::string> keys) {
  // By name first, then by apply priority (stable): the entity's kind and transform exist before the
  // components whose creation reads them.
  std::sort(keys.begin(), keys.end());
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return component_apply_priority_less(a, b); });
  return keys;
}

std::vector<WorldCommand> spawns(Conversion& state) {
  std::vector<WorldCommand> out;
  out.reserve(state.created_order.size() + state.commands.size());
  for (const std::uint64_t wire_id : state.created_order) {
    if (wire_id < first_entity_value) continue;
    auto found = state.created_components.find(wire_id);
    std::vector<std::string> keys;
    if (found != state.created_components.end()) keys = spawn_component_order(std::move(found->second));
    out.push_back(WorldCommand::Spawn{entity_of_wire_value(wire_id),
                                      take_pending_components(std::move(keys), state.pending, wire_id)});
  }
  return out;
}

}  // namespace

std::vector<WorldCommand> crdt_ops_to_commands(const WorldContext& world, const ComponentRegistry& registry,
                                               std::span<const CrdtOp> ops) {
  Conversion state{.world = world, .registry = registry, .created = {}, .created_order = {}, .pending = {},
                   .created_components = {}, .commands = {}};
  collect_created(state, ops);
  for (const CrdtOp& op : ops) convert(state, op);
  std::vector<WorldCommand> out = spawns(state);
  out.insert(out.end(), std::make_move_iterator(state.commands.begin()), std::make_move_iterator(state.commands.end()));
  return out;
}

std::uint64_t max_op_hlc(std::span<const CrdtOp> ops) {
  std::uint64_t largest = 0;
  for (const CrdtOp& op : ops) largest = std::max(largest, op.stamp().hlc);
  return largest;
}

}  // namespace quillmere::core

#pragma GCC diagnostic pop
