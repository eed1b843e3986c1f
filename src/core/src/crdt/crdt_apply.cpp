#include "quillmere/core/crdt/crdt_apply.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_ordering.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"

// GCC 12 reports false -Wmaybe-uninitialized when a WorldCommand variant holding JSON is moved into a vector.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace quillmere::core {

namespace {

using nlohmann::json;

constexpr std::uint64_t first_entity_value = std::uint64_t{1} << 32;
constexpr std::size_t no_command = static_cast<std::size_t>(-1);

// (wire id, registry key) of a pending component. The key views the component name of an operation of the
// batch, which outlives the conversion, so looking a component up allocates nothing.
struct PendingKey {
  std::uint64_t entity = 0;
  std::string_view component;
  friend bool operator==(const PendingKey&, const PendingKey&) = default;
};

struct PendingKeyHash {
  std::size_t operator()(const PendingKey& key) const noexcept {
    return std::hash<std::uint64_t>{}(key.entity) * 0x9E3779B97F4A7C15ULL ^ std::hash<std::string_view>{}(key.component);
  }
};

// The JSON of one component as the batch has built it so far. Once a SetComponent carries it, the value
// lives in that command (moved there, not copied) and comes back as a copy only when a later operation of
// the batch builds on it; so the last write of each component in a batch copies nothing.
struct PendingComponent {
  json value;
  std::size_t command = no_command;  // index of the SetComponent holding the value, or no_command
  bool on_created_entity = false;
};

// The working state of one conversion.
struct Conversion {
  const WorldContext& world;
  const ComponentRegistry& registry;
  std::unordered_set<std::uint64_t> created;
  std::vector<std::uint64_t> created_order;
  std::unordered_map<PendingKey, PendingComponent, PendingKeyHash> pending;
  // Registry keys written on each created entity, each once, in order of first write.
  std::unordered_map<std::uint64_t, std::vector<std::string_view>> created_components;
  std::vector<WorldCommand> commands;
  // The component the previous operation wrote: batches write the fields of one component in a row.
  PendingKey last_key;
  PendingComponent* last_component = nullptr;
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
json current_component(const Conversion& state, std::uint64_t wire_id, std::string_view component) {
  auto snapshot = state.registry.snapshot_component(state.world, local_entity_of(state.world, wire_id), component);
  if (!snapshot) return json::object({{"type", component}});
  for (const std::string_view path : state.registry.entity_ref_fields(component)) {
    remap_entity_ref_to_wire(*snapshot, path, state.world);
  }
  return std::move(*snapshot);
}

// The pending entry of (wire id, component) and whether it was just made.
std::pair<PendingComponent*, bool> find_pending(Conversion& state, std::uint64_t wire_id, std::string_view component) {
  const PendingKey key{wire_id, component};
  if (state.last_component != nullptr && state.last_key == key) return {state.last_component, false};
  auto [found, inserted] = state.pending.try_emplace(key);
  if (inserted) {
    found->second.on_created_entity = state.created.contains(wire_id);
    if (found->second.on_created_entity) {
      state.created_components[wire_id].push_back(found->first.component);
    }
  }
  state.last_key = key;
  state.last_component = &found->second;
  return {&found->second, inserted};
}

// The pending value, ready to be changed: taken back as a copy from the command that carries it.
json& editable_value(Conversion& state, PendingComponent& pending) {
  if (pending.command != no_command) {
    pending.value = std::get<WorldCommand::SetComponent>(state.commands[pending.command].kind).component;
    pending.command = no_command;
  }
  return pending.value;
}

// A write on a created entity waits for its Spawn; one on an existing entity replaces the whole component.
void emit_component(Conversion& state, std::uint64_t wire_id, PendingComponent& pending) {
  if (pending.on_created_entity) return;
  state.commands.push_back(WorldCommand::SetComponent{entity_of_wire_value(wire_id), std::move(pending.value)});
  pending.command = state.commands.size() - 1;
}

void convert_set_opaque(Conversion& state, const CrdtOp::SetOpaque& op) {
  PendingComponent& pending = *find_pending(state, op.entity, op.component).first;
  pending.command = no_command;
  pending.value = op.value;
  emit_component(state, op.entity, pending);
}

void convert_set_field(Conversion& state, const CrdtOp::SetField& op) {
  auto [pending, inserted] = find_pending(state, op.entity, op.component);
  if (inserted) pending->value = current_component(state, op.entity, op.component);
  json& value = editable_value(state, *pending);
  // A pending value that is not an object (an opaque write of a non-object) cannot take a field.
  if (value.is_object()) {
    value[op.field] = op.value;
    if (!value.contains("type")) value["type"] = op.component;
  }
  emit_component(state, op.entity, *pending);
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

void order_spawn_components(std::vector<std::string_view>& keys) {
  // By apply priority, names breaking ties: the entity's kind and transform exist before the components
  // whose creation reads them.
  std::sort(keys.begin(), keys.end(), [](std::string_view a, std::string_view b) {
    const auto rank_a = component_apply_priority(a);
    const auto rank_b = component_apply_priority(b);
    return rank_a != rank_b ? rank_a < rank_b : a < b;
  });
}

std::vector<json> take_spawn_components(Conversion& state, std::uint64_t wire_id) {
  std::vector<json> components;
  const auto found = state.created_components.find(wire_id);
  if (found == state.created_components.end()) return components;
  order_spawn_components(found->second);
  components.reserve(found->second.size());
  for (const std::string_view key : found->second) {
    components.push_back(std::move(state.pending.at(PendingKey{wire_id, key}).value));
  }
  return components;
}

std::vector<WorldCommand> spawns_then_commands(Conversion& state) {
  std::vector<WorldCommand> out;
  out.reserve(state.created_order.size() + state.commands.size());
  for (const std::uint64_t wire_id : state.created_order) {
    if (wire_id < first_entity_value) continue;
    out.push_back(WorldCommand::Spawn{entity_of_wire_value(wire_id), take_spawn_components(state, wire_id)});
  }
  out.insert(out.end(), std::make_move_iterator(state.commands.begin()), std::make_move_iterator(state.commands.end()));
  return out;
}

}  // namespace

std::vector<WorldCommand> crdt_ops_to_commands(const WorldContext& world, const ComponentRegistry& registry,
                                               std::span<const CrdtOp> ops) {
  Conversion state{.world = world, .registry = registry, .created = {}, .created_order = {}, .pending = {},
                   .created_components = {}, .commands = {}, .last_key = {}, .last_component = nullptr};
  collect_created(state, ops);
  state.commands.reserve(ops.size());
  for (const CrdtOp& op : ops) convert(state, op);
  return spawns_then_commands(state);
}

std::uint64_t max_op_hlc(std::span<const CrdtOp> ops) {
  std::uint64_t largest = 0;
  for (const CrdtOp& op : ops) largest = std::max(largest, op.stamp().hlc);
  return largest;
}

}  // namespace quillmere::core

#pragma GCC diagnostic pop
