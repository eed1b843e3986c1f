// Other users' edits entering the world: the one path from a received batch of events to the world.

#include <algorithm>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/core/crdt/stamp.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

namespace {

// One event of the batch in the form it is applied: its commands as received, or its operations read.
struct ReadEvent {
  std::vector<core::WorldCommand> commands;
  std::vector<core::CrdtOp> ops;
  bool is_ops = false;
};

// Ids first: the last ordinal of the batch wins, and those before a resync stay set. False at a resync.
bool take_ordinals(ClientIdentity& identity, std::span<const RemoteEvent> events) {
  for (const auto& event : events) {
    if (const auto* ordinal = std::get_if<RemoteEvent::IdOrdinal>(&event.value)) {
      identity.set_id_ordinal(ordinal->ordinal);
    } else if (std::holds_alternative<RemoteEvent::Resync>(event.value)) {
      return false;
    }
  }
  return true;
}

template <typename Values>
std::expected<std::vector<core::CrdtOp>, std::string> read_ops(Values&& values) {
  nlohmann::json array = nlohmann::json::array();
  auto& elements = array.get_ref<nlohmann::json::array_t&>();
  elements.reserve(values.size());
  for (auto& value : values) {
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(value)>>) {
      elements.push_back(value);
    } else {
      elements.push_back(std::move(value));
    }
  }
  return core::crdt_ops_from_json(std::move(array));
}

// Reads every event of the batch: commands taken over (copied from a lent batch), operations
// decoded; an event of operations that does not read is logged and left out.
template <typename Events>
std::vector<ReadEvent> read_batch(Events& events, std::size_t& unreadable) {
  std::vector<ReadEvent> read_events;
  read_events.reserve(events.size());
  for (auto& event : events) {
    if (auto* commands = std::get_if<RemoteEvent::Commands>(&event.value)) {
      ReadEvent read_event;
      if constexpr (std::is_const_v<std::remove_reference_t<decltype(event)>>) {
        read_event.commands = commands->commands;
      } else {
        read_event.commands = std::move(commands->commands);
      }
      read_events.push_back(std::move(read_event));
    } else if (auto* ops = std::get_if<RemoteEvent::Ops>(&event.value)) {
      auto read = read_ops(ops->ops);
      if (!read) {
        utils::logger("kavelo::board").warn("remote ops parse failed: {}", read.error());
        ++unreadable;
        continue;
      }
      ReadEvent read_event;
      read_event.ops = std::move(*read);
      read_event.is_ops = true;
      read_events.push_back(std::move(read_event));
    }
  }
  return read_events;
}

// The wire ids the batch spawns: its commands' spawns and its operations' creations, so that a reference to
// an element created anywhere in the batch finds its entity, whichever event comes first.
void reserve_batch_spawns(core::WorldContext& world, std::span<const ReadEvent> read_events) {
  std::vector<core::WorldCommand> created;
  for (const auto& read_event : read_events) {
    if (!read_event.is_ops) {
      core::reserve_spawn_entities(world, read_event.commands);
      continue;
    }
    for (const auto& op : read_event.ops) {
      if (const auto* create = std::get_if<core::CrdtOp::Create>(&op.kind)) {
        const auto entity = core::Entity::from_bits(create->entity);
        if (entity) created.emplace_back(core::WorldCommand::Spawn{*entity, {}});
      }
    }
  }
  if (!created.empty()) core::reserve_spawn_entities(world, created);
}

bool holds_despawn(std::span<const core::WorldCommand> commands) {
  return std::ranges::any_of(commands, [](const core::WorldCommand& command) {
    return std::holds_alternative<core::WorldCommand::Despawn>(command.kind);
  });
}

// Whether the operations' commands hold a despawn: a deletion of a value that names an entity.
bool holds_delete(std::span<const core::CrdtOp> ops) {
  return std::ranges::any_of(ops, [](const core::CrdtOp& op) {
    return std::holds_alternative<core::CrdtOp::Delete>(op.kind) && core::Entity::from_bits(op.entity()).has_value();
  });
}

void add_to(RemoteBatchReport& report, const core::RemoteApplyReport& event_report) {
  report.applied += event_report.applied;
  report.skipped += event_report.skipped;
  report.failed += event_report.failed;
  report.despawned = report.despawned || event_report.despawned;
}

}  // namespace

RemoteBatchReport Host::apply_remote_batch(std::span<RemoteEvent> events) {
  static const core::ComponentRegistry no_components;
  return apply_remote_batch(events, component_registry ? *component_registry : no_components);
}

RemoteBatchReport Host::apply_remote_batch(std::span<RemoteEvent> events, const core::ComponentRegistry& registry) {
  RemoteBatchReport report;
  if (!take_ordinals(identity_, events)) {
    report.resynced = true;
    return report;
  }
  std::vector<ReadEvent> read_events = read_batch(events, report.unreadable);
  std::uint64_t highest_hlc = 0;
  bool despawn_seen = false;
  reserve_batch_spawns(world, read_events);
  // One event at a time: the operations of an event are turned into commands against the world the events
  // before it left, so two events writing different fields of one component both keep their field.
  for (auto& read_event : read_events) {
    if (read_event.is_ops) {
      highest_hlc = std::max(highest_hlc, core::max_op_hlc(read_event.ops));
      despawn_seen = despawn_seen || holds_delete(read_event.ops);
      add_to(report, core::apply_reserved_remote_ops(world, registry, read_event.ops));
      continue;
    }
    despawn_seen = despawn_seen || holds_despawn(read_event.commands);
    add_to(report, core::apply_reserved_remote_commands(world, registry, std::move(read_event.commands)));
  }
  if (despawn_seen) core::despawn_orphans(world);
  identity_.observe_hlc(highest_hlc);
  return report;
}

}  // namespace quillmere::renderer
