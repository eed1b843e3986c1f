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
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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

// The JSON of one component as the batch has built it so far.
//
// Every write on an existing entity yields a SetComponent carrying the whole component, which would make the
// commands grow with the square of a run of writes on one component. Within a run (the writes of one
// component up to a removal of it) only the first and the last command are kept: a later SetComponent of the
// same component replaces what the ones in between set, so they change nothing the batch leaves behind. The
// first command gets a copy of its value when the second write comes; the last one gets the value itself
// when the conversion ends. A removal ends the run, and the command before it keeps the value of its moment.
struct PendingComponent {
  json value;
  std::size_t first = no_command;  // the run's first SetComponent, or no_command before the run starts
  std::size_t open = no_command;   // the SetComponent still waiting for its value, or no_command
  bool on_created_entity = false;
};

// The tables of one conversion. Live editing sends every commit as its own batch of a few operations, so
// a thread keeps the tables of its last small conversion (emptied, with their buckets and capacity) for
// the next one instead of allocating them again; a large batch's are dropped, as clearing them would cost
// their size every time.
struct ConversionTables {
  std::unordered_set<std::uint64_t> created;
  std::vector<std::uint64_t> created_order;
  std::unordered_map<PendingKey, PendingComponent, PendingKeyHash> pending;
  // Registry keys written on each created entity, each once, in order of first write.
  std::unordered_map<std::uint64_t, std::vector<std::string_view>> created_components;
  std::vector<WorldCommand> commands;
  // Commands of a run that a later one of the same component replaced; left out of the result.
  std::vector<bool> superseded;

  // Whether emptied tables are cheap enough to keep for the next conversion.
  bool worth_keeping() const {
    constexpr std::size_t kept_entries = 256;
    return created.bucket_count() <= kept_entries && pending.bucket_count() <= kept_entries &&
           created_components.bucket_count() <= kept_entries && commands.capacity() <= kept_entries;
  }
  void clear() {
    created.clear();
    created_order.clear();
    pending.clear();
    created_components.clear();
    commands.clear();
    superseded.clear();
  }
};

// The working state of one conversion.
struct Conversion : ConversionTables {
  const WorldContext& world;
  const ComponentRegistry& registry;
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

json& command_value(Conversion& state, std::size_t command) {
  return std::get<WorldCommand::SetComponent>(state.commands[command].kind).component;
}

// Before the pending value changes: the command waiting for it is the run's first (it keeps a copy of the
// value it set) or one in the middle (superseded by the write to come).
void before_write(Conversion& state, PendingComponent& pending) {
  if (pending.open == no_command) return;
  if (pending.open == pending.first) {
    command_value(state, pending.open) = pending.value;
  } else {
    state.superseded[pending.open] = true;
  }
  pending.open = no_command;
}

// A write on a created entity waits for its Spawn; one on an existing entity replaces the whole component.
void emit_component(Conversion& state, std::uint64_t wire_id, PendingComponent& pending) {
  if (pending.on_created_entity) return;
  state.commands.push_back(WorldCommand::SetComponent{entity_of_wire_value(wire_id), json()});
  state.superseded.push_back(false);
  pending.open = state.commands.size() - 1;
  if (pending.first == no_command) pending.first = pending.open;
}

// A removal of the component ends its run: the command before it keeps the value of that moment.
void end_run(Conversion& state, std::uint64_t wire_id, std::string_view component) {
  const auto found = state.pending.find(PendingKey{wire_id, component});
  if (found == state.pending.end()) return;
  PendingComponent& pending = found->second;
  if (pending.open != no_command) command_value(state, pending.open) = pending.value;
  pending.open = no_command;
  pending.first = no_command;
}

void convert_set_opaque(Conversion& state, const CrdtOp::SetOpaque& op) {
  PendingComponent& pending = *find_pending(state, op.entity, op.component).first;
  before_write(state, pending);
  pending.value = op.value;
  emit_component(state, op.entity, pending);
}

void convert_set_field(Conversion& state, const CrdtOp::SetField& op) {
  auto [pending, inserted] = find_pending(state, op.entity, op.component);
  if (inserted) pending->value = current_component(state, op.entity, op.component);
  before_write(state, *pending);
  json& value = pending->value;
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
          state.superseded.push_back(false);
        } else if constexpr (std::is_same_v<K, CrdtOp::RemoveComponent>) {
          // The pending value stays: a later write in the batch builds on it.
          end_run(state, kind.entity, kind.component);
          state.commands.push_back(WorldCommand::RemoveComponent{entity_of_wire_value(kind.entity), kind.component});
          state.superseded.push_back(false);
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
  // The last command of every run takes the value the batch left.
  for (auto& [key, pending] : state.pending) {
    if (pending.open != no_command) command_value(state, pending.open) = std::move(pending.value);
  }
  std::vector<WorldCommand> out;
  out.reserve(state.created_order.size() + state.commands.size());
  for (const std::uint64_t wire_id : state.created_order) {
    if (wire_id < first_entity_value) continue;
    out.push_back(WorldCommand::Spawn{entity_of_wire_value(wire_id), take_spawn_components(state, wire_id)});
  }
  for (std::size_t index = 0; index < state.commands.size(); ++index) {
    if (!state.superseded[index]) out.push_back(std::move(state.commands[index]));
  }
  return out;
}

}  // namespace

std::vector<WorldCommand> crdt_ops_to_commands(const WorldContext& world, const ComponentRegistry& registry,
                                               std::span<const CrdtOp> ops) {
  thread_local ConversionTables kept;
  Conversion state{std::move(kept), world, registry, {}, nullptr};
  collect_created(state, ops);
  state.commands.reserve(ops.size());
  state.superseded.reserve(ops.size());
  for (const CrdtOp& op : ops) convert(state, op);
  auto commands = spawns_then_commands(state);
  if (state.worth_keeping()) {
    // The pending keys view the batch's operations: nothing of them may outlive this call.
    state.clear();
    kept = std::move(static_cast<ConversionTables&>(state));
  }
  return commands;
}

std::uint64_t max_op_hlc(std::span<const CrdtOp> ops) {
  std::uint64_t largest = 0;
  for (const CrdtOp& op : ops) largest = std::max(largest, op.stamp().hlc);
  return largest;
}

}  // namespace quillmere::core

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
