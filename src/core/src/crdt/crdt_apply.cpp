#include "quillmere/core/crdt/crdt_apply.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_field_run.hpp"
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

void order_spawn_components(const ComponentRegistry& registry, std::vector<std::string_view>& keys) {
  // By the factories' received ranks, names breaking ties: the entity's kind and transform exist before the
  // components whose creation reads them. Each key's factory is asked once, not per comparison.
  thread_local std::vector<std::pair<int, std::string_view>> ranked;
  ranked.clear();
  ranked.reserve(keys.size());
  for (const std::string_view key : keys) ranked.emplace_back(component_apply_priority(registry, key), key);
  std::sort(ranked.begin(), ranked.end());
  for (std::size_t index = 0; index < keys.size(); ++index) keys[index] = ranked[index].second;
}

std::vector<json> take_spawn_components(Conversion& state, std::uint64_t wire_id) {
  std::vector<json> components;
  const auto found = state.created_components.find(wire_id);
  if (found == state.created_components.end()) return components;
  order_spawn_components(state.registry, found->second);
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

// ---- Field writes held as runs ----
//
// A commit of live editing is a few field writes on components of existing entities. Converted, each write
// is a SetComponent carrying the whole component's JSON: the snapshot built, the field set, the JSON copied
// for the run's first command, parsed by the factory's replace and dropped, for every commit. A batch whose
// every write is such a field write is carried out on runs instead, one per component written: the same
// commands (the first and the last of every run), each applied as its SetComponent would be, with the
// value that SetComponent's JSON reads as. Where the component's factory holds its runs as typed values
// (ComponentFactory::begin_field_run) no JSON is built at all; elsewhere the run keeps the component's
// snapshot and the latest value of each member written, and builds the JSON of the commands that are kept
// only. Anything else in the batch (a creation, a deletion, a removal, an opaque write, an unmapped wire
// id, a field the typed value cannot tell) sends the whole batch through the commands, before anything of
// it is applied.

// The members a run wrote, each with its latest value (viewed in the batch's operations).
using WrittenMembers = std::vector<std::pair<std::string_view, const json*>>;

void write_member(WrittenMembers& members, std::string_view field, const json& value) {
  const auto found = std::ranges::find(members, field, &WrittenMembers::value_type::first);
  if (found == members.end()) {
    members.emplace_back(field, &value);
  } else {
    found->second = &value;
  }
}

// A run held as JSON: the component's snapshot (in wire form, with its "type") and the members written since.
struct JsonRun {
  json base;
  WrittenMembers members;
  WrittenMembers first_members;

  // The JSON of a kept command; the run's last command is the snapshot's last use.
  json component(bool first_value) {
    json value;
    if (first_value) {
      value = base;
    } else {
      value = std::move(base);
    }
    for (const auto& [field, member] : first_value ? first_members : members) value[std::string(field)] = *member;
    return value;
  }
};

// One run of the batch's writes on a component of an existing entity, typed or held as JSON.
struct FieldRun {
  PendingKey key;
  const ComponentFactory* factory = nullptr;
  std::unique_ptr<ComponentFieldRun> typed;
  std::unique_ptr<JsonRun> as_json;
  std::size_t first = no_command;
  std::size_t open = no_command;

  bool set_field(std::string_view field, const json& value) {
    if (typed) return typed->set_field(field, value);
    write_member(as_json->members, field, value);
    return true;
  }
  void keep_first() {
    if (typed) {
      typed->keep_first();
    } else {
      as_json->first_members = as_json->members;
    }
  }
};

// A SetComponent the conversion would emit: its run, and whether it carries the run's first value.
struct FieldCommand {
  std::size_t run = 0;
  bool first = false;
  bool superseded = false;
};

// Kept by a thread across batches, emptied, as the conversion's tables are.
struct FieldRunTables {
  std::vector<FieldRun> runs;
  // The runs by key, filled once there are too many runs for a walk over them to be the quicker search.
  std::unordered_map<PendingKey, std::size_t, PendingKeyHash> run_by_key;
  std::vector<FieldCommand> commands;

  static constexpr std::size_t walked_runs = 16;

  bool worth_keeping() const {
    constexpr std::size_t kept_entries = 256;
    return runs.capacity() <= kept_entries && run_by_key.bucket_count() <= kept_entries &&
           commands.capacity() <= kept_entries;
  }
  void clear() {
    runs.clear();
    run_by_key.clear();
    commands.clear();
  }
};

// The thread's kept tables for one batch, emptied when it ends; a batch applied from within an
// after-command notification of another gets tables of its own.
class FieldRunTablesLease {
 public:
  FieldRunTablesLease() : tables_(in_use_ ? own_ : kept_), leased_(!in_use_) { in_use_ = true; }
  ~FieldRunTablesLease() {
    if (!leased_) return;
    // The runs view the batch's operations: nothing of them may outlive it. A large batch's tables are
    // dropped, as clearing them would cost their size every time.
    if (tables_.worth_keeping()) {
      tables_.clear();
    } else {
      tables_ = FieldRunTables{};
    }
    in_use_ = false;
  }
  FieldRunTablesLease(const FieldRunTablesLease&) = delete;
  FieldRunTablesLease& operator=(const FieldRunTablesLease&) = delete;

  FieldRunTables& tables() { return tables_; }

 private:
  static thread_local FieldRunTables kept_;
  static thread_local bool in_use_;
  FieldRunTables own_;
  FieldRunTables& tables_;
  bool leased_;
};

thread_local FieldRunTables FieldRunTablesLease::kept_;
thread_local bool FieldRunTablesLease::in_use_ = false;

std::optional<std::size_t> find_field_run(FieldRunTables& tables, const PendingKey& key) {
  if (!tables.runs.empty() && tables.runs.back().key == key) return tables.runs.size() - 1;
  if (tables.run_by_key.empty()) {
    if (tables.runs.size() < FieldRunTables::walked_runs) {
      for (std::size_t index = 0; index < tables.runs.size(); ++index) {
        if (tables.runs[index].key == key) return index;
      }
      return std::nullopt;
    }
    for (std::size_t index = 0; index < tables.runs.size(); ++index) {
      tables.run_by_key.emplace(tables.runs[index].key, index);
    }
  }
  const auto found = tables.run_by_key.find(key);
  if (found == tables.run_by_key.end()) return std::nullopt;
  return found->second;
}

// Starts the run of its key from the world's component; false when the run cannot stand for it.
bool begin_field_run(FieldRun& run, const WorldContext& world, const ComponentRegistry& registry) {
  // An unmapped wire id is read at its own value by the conversion and skipped by the application.
  const auto entity = world.entity_for_wire_id(run.key.entity);
  if (!entity) return false;
  run.factory = registry.factory_for_name(run.key.component);
  if (run.factory == nullptr) return false;
  run.typed = run.factory->begin_field_run(world, *entity);
  if (run.typed) return true;
  // As the conversion builds it: a value that is no object takes no field, so its commands are the batch's.
  auto snapshot = registry.snapshot_component(world, *entity, run.key.component);
  run.as_json = std::make_unique<JsonRun>();
  if (!snapshot) {
    run.as_json->base = json::object({{"type", run.key.component}});
    return true;
  }
  if (!snapshot->is_object()) return false;
  for (const std::string_view path : registry.entity_ref_fields(run.key.component)) {
    remap_entity_ref_to_wire(*snapshot, path, world);
  }
  if (!snapshot->contains("type")) (*snapshot)["type"] = run.key.component;
  run.as_json->base = std::move(*snapshot);
  return true;
}

std::optional<std::size_t> field_run_for(FieldRunTables& tables, const WorldContext& world,
                                         const ComponentRegistry& registry, const CrdtOp::SetField& write) {
  const PendingKey key{write.entity, write.component};
  if (const auto found = find_field_run(tables, key)) return found;
  FieldRun& run = tables.runs.emplace_back();
  run.key = key;
  if (!begin_field_run(run, world, registry)) return std::nullopt;
  if (!tables.run_by_key.empty()) tables.run_by_key.emplace(key, tables.runs.size() - 1);
  return tables.runs.size() - 1;
}

// The conversion's steps for one write (before_write, the field set, emit_component) on the run.
bool hold_field_write(FieldRunTables& tables, std::size_t index, const CrdtOp::SetField& write) {
  FieldRun& run = tables.runs[index];
  if (run.open != no_command) {
    if (run.open == run.first) {
      run.keep_first();
      tables.commands[run.open].first = true;
    } else {
      tables.commands[run.open].superseded = true;
    }
    run.open = no_command;
  }
  if (!run.set_field(write.field, write.value)) return false;
  tables.commands.push_back(FieldCommand{index});
  run.open = tables.commands.size() - 1;
  if (run.first == no_command) run.first = run.open;
  return true;
}

// Reads the whole batch into runs, the world only read; false when it must go through the commands.
bool hold_field_writes(FieldRunTables& tables, const WorldContext& world, const ComponentRegistry& registry,
                       std::span<const CrdtOp> ops) {
  for (const CrdtOp& op : ops) {
    if (op.entity() < first_entity_value) continue;
    const auto* write = std::get_if<CrdtOp::SetField>(&op.kind);
    if (write == nullptr) return false;
    const auto run = field_run_for(tables, world, registry, *write);
    if (!run || !hold_field_write(tables, *run, *write)) return false;
  }
  return true;
}

// A kept command of a typed run, as remap_command_entities, apply_world_command and notify_command_applied
// carry its SetComponent out: the factory is the one its JSON's "type" names.
void apply_typed_command(RemoteApplyReport& report, WorldContext& world, FieldRun& run, bool first) {
  const auto entity = world.entity_for_wire_id(run.key.entity);
  if (!entity) {
    ++report.skipped;
    return;
  }
  ComponentResult replaced = run.typed->replace(world, *entity, first);
  count_remote_result(report, replaced ? CommandResult{}
                                       : CommandResult(std::unexpected(CommandError::component(std::move(replaced.error())))));
  run.factory->after_command(world, *entity);
}

// A kept command of a run held as JSON: the SetComponent itself, carried out as apply_remote_commands does.
void apply_json_command(RemoteApplyReport& report, WorldContext& world, const ComponentRegistry& registry,
                        FieldRun& run, bool first) {
  auto local = remap_command_entities(
      world, registry,
      WorldCommand(WorldCommand::SetComponent{entity_of_wire_value(run.key.entity), run.as_json->component(first)}));
  if (!local) {
    ++report.skipped;
    return;
  }
  count_remote_result(report, apply_world_command(world, registry, *local));
  registry.notify_command_applied(world, *local);
}

RemoteApplyReport apply_field_commands(FieldRunTables& tables, WorldContext& world, const ComponentRegistry& registry) {
  RemoteApplyReport report;
  for (const FieldCommand& command : tables.commands) {
    if (command.superseded) continue;
    FieldRun& run = tables.runs[command.run];
    if (run.typed) {
      apply_typed_command(report, world, run, command.first);
    } else {
      apply_json_command(report, world, registry, run, command.first);
    }
  }
  return report;
}

// The batch carried out on runs, or none (nothing applied) when it must go through the commands.
std::optional<RemoteApplyReport> apply_field_runs(WorldContext& world, const ComponentRegistry& registry,
                                                  std::span<const CrdtOp> ops) {
  FieldRunTablesLease lease;
  std::optional<RemoteApplyReport> report;
  if (hold_field_writes(lease.tables(), world, registry, ops)) {
    report = apply_field_commands(lease.tables(), world, registry);
  }
  return report;
}

}  // namespace

RemoteApplyReport apply_remote_ops(WorldContext& world, const ComponentRegistry& registry,
                                   std::span<const CrdtOp> ops) {
  if (auto report = apply_field_runs(world, registry, ops)) return *report;
  return apply_remote_commands(world, registry, crdt_ops_to_commands(world, registry, ops));
}

RemoteApplyReport apply_reserved_remote_ops(WorldContext& world, const ComponentRegistry& registry,
                                            std::span<const CrdtOp> ops) {
  if (auto report = apply_field_runs(world, registry, ops)) return *report;
  return apply_reserved_remote_commands(world, registry, crdt_ops_to_commands(world, registry, ops));
}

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
